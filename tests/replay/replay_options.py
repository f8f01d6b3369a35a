#!/usr/bin/env python3
"""talwern-replay's own options: --help, --version, the refusals of a bad
command line, and the picture options checked against the plain picture.

The plain 720 x 348 PBM of a run is what the end-to-end journeys check
against the program's rules; here each framed picture of the same run is
decoded independently (PNG through Python's zlib, every chunk's CRC and the
stream's Adler-32 checked) and compared pixel for pixel with what the plain
picture gives: every pixel repeated N times for --scale N, rows sampled at
their centres for the 4:3 stretch, the plot with its labels (text rows 1
to 19, columns 1 to 70) for --crop plot, and the palette's two colours.

The files' modes: a new one gets what the umask leaves of 0666, on the
browser build's runner too, and a replaced one keeps its own.

The README's zoom recipe (docs/period-3-window.keys) is run too: in its
first step every column of the period-3 window lights at most three points
inside the frame, and the chaos to the left of it many more.

usage: replay_options.py REPLAY VERSION WORK_FOLDER [EMULATOR...]
"""
import os
import shutil
import subprocess
import sys
import zlib

from png_chunks import png_chunks

REPLAY, VERSION, WORK = sys.argv[1:4]
EMULATOR = sys.argv[4:]
failures = []

BLACK = (0, 0, 0)
COLOURS = {"white": (255, 255, 255), "amber": (0xFF, 0xB0, 0x00), "green": (0x33, 0xFF, 0x33),
           "afterglow": (0x99, 0xFF, 0x33)}


# "0" and "1" to the bytes 0 and 1.
BITS = bytes.maketrans(b"01", b"\x00\x01")


def as_rgb(bits, lit, dark):
    """A row of 0 and 1 bytes in two colours (dark holds no byte 1)."""
    return bits.replace(b"\x00", dark).replace(b"\x01", lit)


def fail(what):
    failures.append(what)
    print("FAIL:", what, file=sys.stderr)


def run(arguments, keys=""):
    return subprocess.run(EMULATOR + [REPLAY] + arguments, input=keys.encode(), capture_output=True, timeout=60)


def path(name):
    return os.path.join(WORK, name)


def read_pbm(name):
    data = open(name, "rb").read()
    fields = data.split(b"\n", 2)
    assert fields[0] == b"P4", name
    width, height = map(int, fields[1].split())
    bits = fields[2]
    row_bytes = (width + 7) // 8
    assert len(bits) == row_bytes * height, name
    rows = []
    for y in range(height):
        row = bits[y * row_bytes:(y + 1) * row_bytes]
        bits_text = "".join(format(byte, "08b") for byte in row)[:width]
        rows.append(bits_text.encode().translate(BITS))
    return width, height, rows


def read_png(name):
    """The pixels of an 8-bit grey or RGB PNG as rows of (r, g, b)."""
    header, _, idat = png_chunks(name)
    width, height, depth, colour, _, _, interlace = header
    assert depth == 8 and colour in (0, 2) and interlace == 0, name + ": unexpected format %s" % (header,)
    channels = 3 if colour == 2 else 1
    raw = zlib.decompress(idat)  # checks the Adler-32
    stride = width * channels
    assert len(raw) == (stride + 1) * height, name
    rows, previous = [], bytearray(stride)
    for y in range(height):
        kind = raw[y * (stride + 1)]
        line = bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride if kind != 0 else 0):
            a = line[i - channels] if i >= channels else 0
            b, c = previous[i], previous[i - channels] if i >= channels else 0
            if kind == 1:
                line[i] = (line[i] + a) & 255
            elif kind == 2:
                line[i] = (line[i] + b) & 255
            elif kind == 3:
                line[i] = (line[i] + (a + b) // 2) & 255
            elif kind == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        previous = line
        if channels == 1:
            rows.append(bytes(line).replace(b"\xff", b"\xff" * 3).replace(b"\x00", b"\x00" * 3))
            assert len(rows[-1]) == width * 3, name + ": grey other than black and white"
        else:
            rows.append(bytes(line))
    return width, height, rows


def expected_rows(plain, scale, aspect, crop, palette):
    """The framed picture worked out from the plain one, as RGB rows."""
    width, height, rows = plain
    left, top, shown_w, shown_h = (0, 0, 70 * 9, 19 * 14) if crop else (0, 0, width, height)
    out_h = shown_h * scale
    if aspect:
        # The whole plane becomes 3/4 of its width high; a crop its share.
        out_h = int(shown_h * scale * width * 3 / (4 * height) + 0.5)
    lit = bytes(COLOURS[palette]) * scale
    dark = bytes(BLACK) * scale
    out, made = [], {}
    for y in range(out_h):
        source = top + int((y + 0.5) * shown_h / out_h)
        if source not in made:
            made[source] = as_rgb(rows[source][left:left + shown_w], lit, dark)
        out.append(made[source])
    return shown_w * scale, out_h, out


def check_options():
    help_run = run(["--help"])
    if help_run.returncode != 0 or not help_run.stdout.startswith(b"usage: talwern-replay") or help_run.stderr:
        fail("--help: status %d, stdout %r, stderr %r" % (help_run.returncode, help_run.stdout[:40], help_run.stderr))
    for option in [b"--scale N", b"--aspect", b"--palette", b"--crop plot", b"--version"]:
        if option not in help_run.stdout:
            fail("--help does not mention %s" % option.decode())
    version = run(["--version"])
    if (version.returncode, version.stdout, version.stderr) != (0, ("talwern-replay %s\n" % VERSION).encode(), b""):
        fail("--version: status %d, stdout %r, stderr %r" % (version.returncode, version.stdout, version.stderr))

    # A fault of the command line: one line naming it, then the usage.
    usage = help_run.stdout.split(b"\nRuns ")[0] + b"\n"
    refused = [
        (["--bogus"], "unknown option --bogus"),
        (["-h"], "unknown option -h"),
        (["--scale"], "--scale needs a value"),
        (["--screen", path("r.png"), "--scale", "0"], "--scale 0: give a whole number from 1 to 8"),
        (["--screen", path("r.png"), "--scale", "9"], "--scale 9: give a whole number from 1 to 8"),
        (["--screen", path("r.png"), "--scale", "2x"], "--scale 2x: give a whole number from 1 to 8"),
        (["--screen", path("r.png"), "--palette", "red"], "--palette red: give amber, green, white or afterglow"),
        (["--screen", path("r.png"), "--crop", "all"], '--crop all: the one crop is "plot"'),
        (["--screen", path("r.png"), "--aspect", "--aspect"], "--aspect given twice"),
        (["--aspect=yes"], "--aspect takes no value"),
        (["--keys", path("a.keys"), "--keys", path("b.keys")], "--keys given twice"),
        (["--log=" + path("a.log"), "--log", path("b.log")], "--log given twice"),
        (["--console", "--no-graphics", "--console"], "--console given twice"),
        (["--no-graphics", "--no-graphics"], "--no-graphics given twice"),
        (["--screen=" + path("r.png"), "--palette=red"], "--palette red: give amber, green, white or afterglow"),
        (["--scale", "2"], "--scale, --aspect and --crop shape the --screen and --movie pictures; give one"),
    ]
    for arguments, message in refused:
        result = run(arguments, "go\n{idle}")
        want = ("talwern-replay: %s\n" % message).encode() + usage
        if result.returncode != 2 or result.stderr != want or result.stdout:
            fail("%s: status %d, stderr %r" % (arguments, result.returncode, result.stderr))

    # A name the runner cannot tell the type of is refused, and nothing is written.
    for name, message in [
        ("shot.jpg", "--screen %s: unknown picture type; name it .png or .pbm"),
        ("shot", "--screen %s: unknown picture type; name it .png or .pbm"),
        ("shot.png.txt", "--screen %s: unknown picture type; name it .png or .pbm"),
    ]:
        result = run(["--screen", path(name), "--log", path(name + ".log")], "go\n{idle}")
        want = ("talwern-replay: " + message % path(name) + "\n").encode()
        if result.returncode != 2 or result.stderr != want:
            fail("--screen %s: status %d, stderr %r" % (name, result.returncode, result.stderr))
        if os.path.exists(path(name)) or os.path.exists(path(name + ".log")):
            fail("--screen %s: a refused run wrote a file" % name)
    # Two outputs named for one file, however the names are spelled: refused
    # before the run, with nothing written.
    os.symlink("same.log", path("link.log"))
    for arguments, first, second, named in [
        (["--screen", path("same.pbm"), "--log", path("same.pbm")], "--screen", "--log", path("same.pbm")),
        (["--text", path("same.log"), "--log", os.path.join(WORK, ".", "same.log")], "--text", "--log",
         os.path.join(WORK, ".", "same.log")),
        (["--log", path("link.log"), "--text", path("same.log")], "--text", "--log", path("link.log")),
    ]:
        result = run(arguments, "go\n{idle}")
        want = ("talwern-replay: %s and %s name the same file, %s\n" % (first, second, named)).encode()
        if result.returncode != 2 or result.stderr != want or result.stdout:
            fail("%s: status %d, stderr %r" % (arguments, result.returncode, result.stderr))
        if os.path.exists(path("same.pbm")) or os.path.exists(path("same.log")):
            fail("%s: a refused run wrote a file" % arguments)
    # A script's name echoed in its message: control bytes quoted (U+009B,
    # a C1 control, is the two bytes C2 9B in UTF-8), so that the terminal
    # is not retitled, and a long name cut after 64 bytes.
    for keys, message in [
        ("{\x1b]0;owned\x07}", "key script on standard input: byte 0: unknown name {\\x1B]0;owned\\x07}"),
        ("ab{\x9b2J\u00e9}", "key script on standard input: byte 2: unknown name {\\xC2\\x9B2J\u00e9}"),
        ("{" + "n" * 70 + "}", "key script on standard input: byte 0: unknown name {" + "n" * 64 + "...}"),
        ("{Code \x1b[31m}", "key script on standard input: byte 0: bad number in {Code \\x1B[31m} (1 to 255)"),
    ]:
        result = run([], keys)
        want = ("talwern-replay: %s\n" % message).encode()
        if result.returncode != 2 or result.stderr != want:
            fail("script %r: status %d, stderr %r" % (keys, result.returncode, result.stderr))
    long_name = run([], "{" + "n" * (60 << 20) + "}")
    if long_name.returncode != 2 or len(long_name.stderr) > 200:
        fail("a name of 60 MiB: status %d, a line of %d bytes" % (long_name.returncode, len(long_name.stderr)))
    result = run(["--screen", path("p.pbm"), "--palette", "green"], "go\n{idle}")
    if result.returncode != 2 or result.stderr != b"talwern-replay: --palette green: a PBM picture has no colours; name it .png\n":
        fail("--palette with a PBM: status %d, stderr %r" % (result.returncode, result.stderr))


def check_pictures(keys, what, plain_size):
    plain_name = path(what + "-plain.pbm")
    result = run(["--screen", plain_name], keys)
    if result.returncode != 0:
        fail("%s: the plain run exited %d: %r" % (what, result.returncode, result.stderr))
        return
    plain = read_pbm(plain_name)
    if plain[:2] != plain_size:
        fail("%s: the plain picture is %d x %d" % ((what,) + plain[:2]))
        return

    # (options, the size worked out by hand, scale, aspect, crop, palette)
    cases = [
        ([], plain_size, 1, False, False, "white"),
        (["--scale", "3", "--palette", "amber"], (2160, plain_size[1] * 3), 3, False, False, "amber"),
        (["--aspect", "--palette", "green"], (720, 540), 1, True, False, "green"),
        # The afterglow's colour, and no glow: a picture is lit and dark.
        (["--palette", "afterglow"], plain_size, 1, False, False, "afterglow"),
        (["--aspect", "--scale=2"], (1440, 1080), 2, True, False, "white"),
        (["--crop", "plot"], (630, 266), 1, False, True, "white"),
        # 266 of the plane's rows of the 540 (or 2 x 540) of the whole: 412.76 and 825.5.
        (["--crop", "plot", "--aspect", "--palette", "amber"], (630, 413) if plain_size[1] == 348 else (630, 410),
         1, True, True, "amber"),
        # The largest scale there is.
        (["--crop", "plot", "--scale", "8"], (5040, 2128), 8, False, True, "white"),
    ]
    for number, (options, size, scale, aspect, crop, palette) in enumerate(cases):
        for kind in ["png", "PNG", "pbm"]:
            if kind != "png" and number not in (1, 4, 5):
                continue
            if kind == "pbm" and palette != "white":
                options = [o for o in options if o not in ("--palette", palette)]
            name = path("%s-%d.%s" % (what, number, kind))
            run_result = run(["--screen", name] + options, keys)
            label = "%s %s (%s)" % (what, " ".join(options), kind)
            if run_result.returncode != 0:
                fail("%s: exited %d: %r" % (label, run_result.returncode, run_result.stderr))
                continue
            width, height, rows = expected_rows(plain, scale, aspect, crop, palette if kind != "pbm" else "white")
            if (width, height) != size:
                fail("%s: the expectation is %d x %d, not %d x %d" % ((label, width, height) + size))
            if kind == "pbm":
                got_w, got_h, bits = read_pbm(name)
                got = [as_rgb(row, bytes(COLOURS["white"]), bytes(BLACK)) for row in bits]
            else:
                got_w, got_h, got = read_png(name)
            if (got_w, got_h) != size:
                fail("%s: %d x %d, expected %d x %d" % ((label, got_w, got_h) + size))
                continue
            for y in range(height):
                if got[y] != rows[y]:
                    x = next(i for i in range(len(rows[y])) if got[y][i] != rows[y][i]) // 3
                    fail("%s: first difference at (%d, %d)" % (label, x, y))
                    break


def check_zoom_recipe():
    recipe = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "docs", "period-3-window.keys")
    keys = open(recipe).read()
    first_step = keys[:keys.index("{idle}") + len("{idle}")]
    result = run(["--screen", path("period-3.pbm"), "--log", path("period-3.log")], first_step)
    log = open(path("period-3.log")).read()
    if result.returncode != 0 or log != "mode graphics\ntone 70 33\nsilence\nmode text\nend fault 62\n":
        fail("the zoom recipe's first step: status %d, log %r" % (result.returncode, log))
        return
    _, _, rows = read_pbm(path("period-3.pbm"))
    # c from -1.8 (pixel column 50) to -1.74 (500) in 450 steps; x from -2
    # (row 222) to 2 (row 0). Rows 8 to 214 lie clear of the frame and its
    # ticks. The 3-cycle lives from c = -1.75 to its doubling near -1.768,
    # columns 290 to 410; left of c = -1.79 (column 125) is chaos.
    def lit_inside(column):
        return sum(rows[y][column] for y in range(8, 215))

    for column in range(300, 401):
        if not 1 <= lit_inside(column) <= 3:
            fail("the zoom recipe: column %d lights %d points, not a 3-cycle" % (column, lit_inside(column)))
            break
    chaotic = [column for column in range(55, 121) if lit_inside(column) > 20]
    if len(chaotic) < 60:
        fail("the zoom recipe: only %d columns of chaos left of the window" % len(chaotic))


def run_with_umask(mask, arguments, keys):
    old = os.umask(mask)
    try:
        return run(arguments, keys)
    finally:
        os.umask(old)


def check_file_modes():
    """A new output gets the mode the umask leaves of 0666, on every build;
    a replaced one keeps its own, and a second run into it works."""
    new, kept = path("new.txt"), path("kept.txt")
    for name in (new, kept):
        if os.path.exists(name):
            os.remove(name)
    open(kept, "w").write("old\n")
    os.chmod(kept, 0o604)  # no umask leaves it
    for round in (1, 2):
        result = run_with_umask(0o027, ["--text", new, "--log", kept], "stop\n")
        if result.returncode != 0:
            fail("file modes, run %d: exit %d: %s" % (round, result.returncode, result.stderr.decode()))
            return
        new_mode, kept_mode = os.stat(new).st_mode & 0o7777, os.stat(kept).st_mode & 0o7777
        if new_mode != 0o640:
            fail("file modes, run %d: a new file under umask 027 has mode %o, not 640" % (round, new_mode))
        if kept_mode != 0o604:
            fail("file modes, run %d: the replaced file has mode %o, not its own 604" % (round, kept_mode))
    if open(kept).read() != "mode graphics\nmode text\nend stop\n":
        fail("file modes: the replaced log holds %r" % open(kept).read())


def main():
    shutil.rmtree(WORK, ignore_errors=True)
    os.makedirs(WORK)
    check_options()
    check_file_modes()
    # The default diagram in the graphics mode; the help page's last screen
    # (the script runs out there) in the text mode.
    check_pictures("go\n{idle}", "graphics", (720, 348))
    check_pictures("help\n", "text", (720, 350))
    check_zoom_recipe()
    if failures:
        print("%d failures" % len(failures), file=sys.stderr)
        return 1
    print("all picture options and refusals as expected")
    return 0


sys.exit(main())
