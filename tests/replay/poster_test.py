#!/usr/bin/env python3
"""talwern-replay --poster against a poster worked out here from the map,
its stepping and its mapping alone, pixel for pixel, in every build (the x87's, the software type's,
ARM's under its emulator, WebAssembly's under node): so every build draws
the same poster.

The reference does the arithmetic exactly with fractions and rounds where
the program rounds: an iterate x*x + c is the product rounded to a 64-bit
significand, the sum rounded so too, then rounded to a double; a point is
its iterate rounded to single; the step of c is (xlow - xhigh) / WIDTH in
extended precision stored to double, c advanced by repeated addition, the
first WIDTH passes the columns (from the right edge when c falls); a row is
(top - y) * scale rounded half to even, the window's edges the singles of
ylow and yhigh and the scale (HEIGHT - 1) / (top - bottom) stored to double.
No cycle is looked for: every iterate is computed and placed. A pixel's
level is 0 without points, else 1 + 254 (n - 1) / (most - 1) rounded
(linear) or 1 + 254 log n / log most rounded (log), and its colour the
ramp's brightness 256 L / 255 between the palette's dark and lit colours.

The runner's PNG is decoded here (its chunks and their CRCs by
png_chunks.py, the palette, zlib's stream and its Adler-32). Also: the view is the last one the prompt
showed, the sizes refused with one line and no file, and the options that
need --poster.

usage: poster_test.py REPLAY WORK_FOLDER [EMULATOR...]
"""
import math
import os
import shutil
import subprocess
import sys
import zlib
from fractions import Fraction

from png_chunks import png_chunks

REPLAY, WORK = (os.path.abspath(argument) for argument in sys.argv[1:3])
EMULATOR = sys.argv[3:]
failures = []

START = {"xlow": -2.0, "xhigh": 0.25, "ylow": -4.0, "yhigh": 4.0, "from": 50, "to": 75}
COLOURS = {"white": (255, 255, 255), "amber": (0xFF, 0xB0, 0x00), "green": (0x33, 0xFF, 0x33)}


def fail(what):
    failures.append(what)
    print("FAIL:", what, file=sys.stderr)


def round_to_bits(value, bits):
    """value rounded to the nearest number of a `bits`-bit significand, ties
    to even (no exponent limits: the reference's values stay well inside)."""
    if value == 0:
        return Fraction(0)
    numerator, denominator = abs(value.numerator), value.denominator
    exponent = numerator.bit_length() - denominator.bit_length()
    if (numerator << max(-exponent, 0)) < (denominator << max(exponent, 0)):
        exponent -= 1
    shift = bits - 1 - exponent
    whole, rest = divmod(numerator << max(shift, 0), denominator << max(-shift, 0))
    unit = denominator << max(-shift, 0)
    if 2 * rest > unit or (2 * rest == unit and whole % 2 == 1):
        whole += 1
    rounded = Fraction(whole << max(-shift, 0), 1 << max(shift, 0))
    return rounded if value > 0 else -rounded


def extended(value):
    return round_to_bits(value, 64)


def double(value):
    return round_to_bits(value, 53)


def single(value):
    return round_to_bits(value, 24)


def half_even(value):
    whole = math.floor(value)
    rest = value - whole
    if rest > Fraction(1, 2) or (rest == Fraction(1, 2) and whole % 2 == 1):
        whole += 1
    return whole


def reference_counts(view, width, height):
    """counts[x][y] of the poster of the view."""
    xlow, xhigh = Fraction(view["xlow"]), Fraction(view["xhigh"])
    step = double(extended(xlow - xhigh) / width)
    top = max(single(Fraction(view["ylow"])), single(Fraction(view["yhigh"])))
    bottom = min(single(Fraction(view["ylow"])), single(Fraction(view["yhigh"])))
    scale = double(Fraction(height - 1) / extended(top - bottom))
    counts = [[0] * height for _ in range(width)]
    c, passes = xhigh, 0
    while passes < width and ((c >= xlow) if step < 0 else (c <= xlow)):
        column = counts[width - 1 - passes] if step <= 0 else counts[passes]
        x = Fraction(0)
        for j in range(1, view["to"] + 1):
            x = double(extended(extended(x * x) + c))
            if j <= view["from"]:
                continue
            row = half_even(extended(extended(top - single(x)) * scale))
            if 0 <= row < height:
                column[row] += 1
        c = double(extended(c + step))
        passes += 1
    return counts


def levels_of(most, shade):
    levels = [0] * (most + 1)
    for n in range(1, most + 1):
        if most == 1:
            levels[n] = 255
        elif shade == "linear":
            levels[n] = 1 + (2 * 254 * (n - 1) + (most - 1)) // (2 * (most - 1))
        else:
            step = 254 * math.log(n) / math.log(most) + 0.5
            if abs(step - round(step)) < 1e-9:
                raise AssertionError("the log level of %d of %d lies on a half: no reference" % (n, most))
            levels[n] = 1 + math.floor(step)
    return levels


def colour_of(level, palette):
    brightness = (level * 256 + 127) // 255
    lit, dark = COLOURS[palette], (0, 0, 0)
    return tuple((l * brightness + d * (256 - brightness) + 128) >> 8 for l, d in zip(lit, dark))


def read_indexed_png(name):
    """width, height, the palette and the rows of indices of an indexed PNG."""
    header, palette, idat = png_chunks(name)
    width, height, depth, colour, _, _, interlace = header
    assert (depth, colour, interlace) == (8, 3, 0), name + ": not 8-bit indexed: %s" % (header,)
    raw = zlib.decompress(idat)
    assert len(raw) == (width + 1) * height, name
    rows = []
    for y in range(height):
        line = raw[y * (width + 1):(y + 1) * (width + 1)]
        assert line[0] == 0, name + ": a filtered row"
        rows.append(line[1:])
    return width, height, palette, rows


def run(arguments, keys):
    return subprocess.run(EMULATOR + [REPLAY] + arguments, input=keys.encode(), capture_output=True, timeout=120)


def check_poster(what, keys, view, size, shade="linear", palette="white"):
    name = os.path.join(WORK, what.replace(" ", "-") + ".png")
    width, height = size
    options = ["--poster", "%dx%d" % size, name]
    if shade != "linear":
        options += ["--shade", shade]
    if palette != "white":
        options += ["--palette", palette]
    result = run(options, keys)
    if result.returncode != 0:
        fail("%s: exit status %d: %s" % (what, result.returncode, result.stderr.decode(errors="replace")))
        return
    got_width, got_height, got_palette, rows = read_indexed_png(name)
    if (got_width, got_height) != size:
        fail("%s: %dx%d, not %dx%d" % (what, got_width, got_height, width, height))
        return
    counts = reference_counts(view, width, height)
    most = max(max(column) for column in counts)
    levels = levels_of(most, shade)
    wrong = []
    for y in range(height):
        for x in range(width):
            want = colour_of(levels[counts[x][y]], palette)
            if got_palette[rows[y][x]] != want:
                wrong.append((x, y, counts[x][y], got_palette[rows[y][x]], want))
    if wrong:
        fail("%s: %d pixels differ, the first (x, y, count, got, expected): %s" % (what, len(wrong), wrong[:3]))
    lit = sum(1 for column in counts for n in column if n)
    if lit < width:
        fail("%s: only %d pixels lit: the case shows too little" % (what, lit))


def edits(**changes):
    """The keys that give each parameter its value, each at the prompt."""
    keys = ""
    for name, value in changes.items():
        keys += "%s\n%s\n{idle}" % (name.rstrip("_"), value)
    return keys


def check_refusals():
    refused = {
        "a size of no columns": (["--poster", "0x100", "p.png"], "at least 1 column and 2 rows"),
        "a size of one row": (["--poster", "100x1", "p.png"], "at least 1 column and 2 rows"),
        "a size past a GiB": (["--poster", "20000x20000", "p.png"], "more than the 1024 MiB"),
        "more columns than npts counts": (["--poster", "32768x10", "p.png"], "at most 32767 columns"),
        "a size that is no size": (["--poster", "4096*4096", "p.png"], "WIDTHxHEIGHT"),
        "a size without a file": (["--poster", "64x64"], "needs"),
        "an unknown shade": (["--poster", "64x64", "p.png", "--shade", "gamma"], "linear or log"),
        "a shade without a poster": (["--shade", "log"], "--poster"),
        "a palette without a picture": (["--palette", "green"], "give one of them"),
        "a poster twice": (["--poster", "64x64", "p.png", "--poster", "8x8", "q.png"], "given twice"),
    }
    for what, (options, said) in refused.items():
        for name in ("p.png", "q.png"):
            if os.path.exists(os.path.join(WORK, name)):
                os.remove(os.path.join(WORK, name))
        result = subprocess.run(EMULATOR + [REPLAY] + options, input=b"go\n{idle}", capture_output=True,
                                cwd=WORK, timeout=60)
        first = result.stderr.decode(errors="replace").split("\n")[0]
        if result.returncode != 2:
            fail("%s: exit status %d, not 2" % (what, result.returncode))
        if said not in first or not first.startswith("talwern-replay: "):
            fail("%s: the first line says %r, not %r" % (what, first, said))
        if os.path.exists(os.path.join(WORK, "p.png")):
            fail("%s: a poster was written" % what)


def main():
    shutil.rmtree(WORK, ignore_errors=True)
    os.makedirs(WORK)
    # The start range on 90 x 64 at to 150: fixed points, the doublings,
    # the chaotic band with its windows; and the same in the log shade,
    # amber.
    default_view = dict(START, to=150)
    keys = edits(to=150) + "go\n{idle}"
    check_poster("the start range", keys, default_view, (90, 64))
    check_poster("the start range in log shade", keys, default_view, (90, 64), "log", "amber")
    # A zoom into the period-3 window, reversed in y; the script's last
    # edit makes xhigh equal to xlow, which faults at its redraw before any
    # prompt, so the poster is of the view before it.
    zoom = edits(xlow="-1.796875", xhigh="-1.75", ylow="0.25", yhigh="-0.25", from_="100", to="400")
    zoom_view = {"xlow": -1.796875, "xhigh": -1.75, "ylow": 0.25, "yhigh": -0.25, "from": 100, "to": 400}
    check_poster("the period-3 window", zoom + "xhigh\n-1.796875\n", zoom_view, (64, 40), "log", "green")
    # Without the graphics mode the program never shows its prompt: there
    # is no view to draw, and nothing is written.
    name = os.path.join(WORK, "no-view.png")
    result = run(["--no-graphics", "--poster", "16x16", name], "go\n")
    if result.returncode != 4 or os.path.exists(name) or b"prompt" not in result.stderr:
        fail("a run without a prompt: exit status %d, stderr %r" % (result.returncode, result.stderr))
    check_refusals()
    if failures:
        sys.exit("%d poster checks failed" % len(failures))
    print("poster_test: every poster is the reference's, pixel for pixel")


main()
