#!/usr/bin/env python3
"""Works out, from the program's rules alone, which pixels of the plot area
(columns 50 to 500, rows 0 to 222) are lit after a journey, and writes them
as the journey's expected plot.txt, with the pixel row below the area (row
223), which nothing may light: a point is drawn only inside the viewport,
and no text stands in that row's columns.

Each journey that checks its plot has a plot.recipe beside its key script:
the steps that shape the plot area, one a line, the parameters starting at
their start values:

    set NAME VALUE        a parameter changed by the value editor
                          (xlow, xhigh, ylow, yhigh as decimals; npts, from,
                          to as integers)
    frame                 a full redraw: the area is cleared, then the frame
                          and the ticks of the current window are drawn
    clear                 the clear that starts a full redraw, alone (the
                          redraw faulted before it drew anything)
    sweep                 a complete sweep through the window of the last
                          frame
    sweep key-at-poll N   a sweep whose N-th key poll takes a key: the
                          iterate of that pass is still plotted, then the
                          sweep ends
    scroll                the text rows scroll up by one and the pixels of
                          their cells with them: 14 pixel rows a text row,
                          so the area's pixels move up 14 rows (the recipe's
                          author makes sure that nothing lit comes in from
                          below the area and the row under it: no text
                          stands there)

Usage:
    reference_diagram.py RECIPE...          write plot.txt beside each recipe
    reference_diagram.py --check RECIPE...  compare with the plot.txt there

Nothing here comes from the program: the arithmetic is done exactly with
fractions and rounded where the program's stores round. Intermediates of an expression
are held with a 64-bit significand (extended precision) and rounded to a
double at a store and to a single when handed to a drawing operation. For
every rounding to a pixel the tool also works the value out exactly and in
plain double arithmetic and stops when the three disagree: such a pixel
would depend on the precision of an intermediate that no store fixes. Any other store that
would come out differently through extended precision than rounded once to
a double (a loop variable, a step, a scale) stops it too.

An iterate x*x + c is formed in extended precision (the product rounded to
64 bits, then the sum) and rounded to a double when stored. Where that sum
lands exactly halfway between two doubles, the result is one unit off the
exact x*x + c rounded once (a double-rounding tie); the default sweep has
twelve such iterates. The tool follows the extended path, as the program does,
carries a once-rounded orbit beside it, and lists on standard error every
iterate where the two paths part and every plotted pixel at which the two
orbits differ, so that a reader who computes the diagram the simple way
knows where to look.

Python 3 standard library only.
"""

import math
import os
import sys
from fractions import Fraction

DOUBLE_BITS = 53
SINGLE_BITS = 24
EXTENDED_BITS = 64

VIEWPORT = (50, 0, 500, 222)  # left, top, right, bottom, edges included

START_VALUES = {
    "xlow": Fraction(-2), "xhigh": Fraction(1, 4), "ylow": Fraction(-4), "yhigh": Fraction(4),
    "npts": 150, "from": 50, "to": 75,
}


class Ambiguous(Exception):
    """A result that the stores' roundings do not fix to one pixel or one value."""


def round_to_bits(value, bits):
    """value rounded to the nearest number with a `bits`-bit significand,
    ties to even (no exponent limits: range checks are check_normal's)."""
    if value == 0:
        return Fraction(0)
    numerator, denominator = abs(value.numerator), value.denominator
    # The exponent e with 2**e <= |value| < 2**(e + 1).
    exponent = numerator.bit_length() - denominator.bit_length()
    if (numerator << max(-exponent, 0)) < (denominator << max(exponent, 0)):
        exponent -= 1
    shift = bits - 1 - exponent
    whole, rest = divmod(numerator << max(shift, 0), denominator << max(-shift, 0))
    unit_denominator = denominator << max(-shift, 0)
    if 2 * rest > unit_denominator or (2 * rest == unit_denominator and whole % 2 == 1):
        whole += 1
    rounded = Fraction(whole << max(-shift, 0), 1 << max(shift, 0))
    return rounded if value > 0 else -rounded


def check_normal(value, bits, what):
    limits = {DOUBLE_BITS: (1024, -1022), SINGLE_BITS: (128, -126)}
    top, bottom = limits[bits]
    if value != 0 and not (Fraction(2) ** bottom <= abs(value) < Fraction(2) ** top):
        raise Ambiguous(f"{what} = {float(value)!r} leaves the normal range of its format")
    return value


def extended(value):
    return round_to_bits(value, EXTENDED_BITS)


def store_double(exact_value, what="a stored value"):
    """The store of an expression whose last operation had the exact result
    exact_value: rounded to extended first, then to double. Stops where that
    differs from one rounding to double."""
    through_extended = round_to_bits(extended(exact_value), DOUBLE_BITS)
    if through_extended != round_to_bits(exact_value, DOUBLE_BITS):
        raise Ambiguous(f"{what}: double rounding of {float(exact_value)!r}")
    return check_normal(through_extended, DOUBLE_BITS, what)


def to_single(value, what="a coordinate"):
    """A world coordinate handed to a drawing operation; value is already the
    extended result of its expression (or a stored double)."""
    return check_normal(round_to_bits(value, SINGLE_BITS), SINGLE_BITS, what)


def round_half_even(value):
    whole = math.floor(value)
    rest = value - whole
    if rest > Fraction(1, 2) or (rest == Fraction(1, 2) and whole % 2 == 1):
        whole += 1
    return whole


class Window:
    """The viewport (50, 0) to (500, 222) and the world window given to it."""

    def __init__(self, xlow, ylow, xhigh, yhigh):
        x1, y1, x2, y2 = (to_single(v, "a window corner") for v in (xlow, ylow, xhigh, yhigh))
        if x1 == x2 or y1 == y2:
            raise Ambiguous("a window with equal edges faults; use `clear` in the recipe")
        self.x_min, self.x_max = min(x1, x2), max(x1, x2)
        self.y_min, self.y_max = min(y1, y2), max(y1, y2)
        left, top, right, bottom = VIEWPORT
        width, height = right - left, bottom - top
        self.x_scale = store_double(Fraction(width) / extended(self.x_max - self.x_min), "x scale")
        self.y_scale = store_double(Fraction(height) / extended(self.y_max - self.y_min), "y scale")
        self.doubles = tuple(float(v) for v in (self.x_min, self.y_max, self.x_scale, self.y_scale))

    def to_pixel(self, x, y):
        """world_to_pixel of single-precision x and y."""
        dx = self._offset(x - self.x_min, self.x_scale, float(x) - self.doubles[0], self.doubles[2])
        dy = self._offset(self.y_max - y, self.y_scale, self.doubles[1] - float(y), self.doubles[3])
        return VIEWPORT[0] + dx, VIEWPORT[1] + dy

    @staticmethod
    def _offset(difference, scale, double_difference, double_scale):
        exact = round_half_even(difference * scale)
        in_extended = round_half_even(extended(extended(difference) * scale))
        in_double = round_half_even(Fraction(double_difference * double_scale))
        if not exact == in_extended == in_double:
            raise Ambiguous(f"pixel offset of {float(difference * scale)!r} depends on the precision")
        return exact


def inside(point):
    left, top, right, bottom = VIEWPORT
    return left <= point[0] <= right and top <= point[1] <= bottom


def segment_pixels(p, q):
    """The pixels of a segment between two pixel points inside the viewport."""
    if not (inside(p) and inside(q)):
        raise Ambiguous(f"segment {p}-{q} needs clipping, which this tool does not do")
    if p[1] == q[1]:
        return {(x, p[1]) for x in range(min(p[0], q[0]), max(p[0], q[0]) + 1)}
    start, end = (p, q) if p[0] <= q[0] else (q, p)
    dx, dy = end[0] - start[0], end[1] - start[1]
    x_major = abs(dx) > abs(dy)
    major, minor = (abs(dx), abs(dy)) if x_major else (abs(dy), abs(dx))
    step_major = (1 if dx >= 0 else -1) if x_major else (1 if dy >= 0 else -1)
    step_minor = (1 if dy >= 0 else -1) if x_major else (1 if dx >= 0 else -1)
    pixels = set()
    for k in range(major + 1):
        moved = (4 * k * minor + 3 * major) // (4 * major)
        if x_major:
            pixels.add((start[0] + k * step_major, start[1] + moved * step_minor))
        else:
            pixels.add((start[0] + moved * step_minor, start[1] + k * step_major))
    return pixels


def stepped(start, limit, step, what):
    """The values of a stepped loop: repeated addition, each sum stored."""
    descending = step < 0
    v = start
    while (v >= limit) if descending else (v <= limit):
        yield v
        v = store_double(v + step, what)


class Plot:
    def __init__(self):
        self.parameters = dict(START_VALUES)
        self.lit = set()
        self.window = None
        self.notes = []

    def line(self, x1, y1, x2, y2):
        p = self.window.to_pixel(to_single(x1), to_single(y1))
        q = self.window.to_pixel(to_single(x2), to_single(y2))
        self.lit |= segment_pixels(p, q)

    def clear(self):
        self.lit = set()

    def frame(self):
        """A full redraw: the clear, then the plot frame and the ticks."""
        self.clear()
        p = self.parameters
        xlow, xhigh, ylow, yhigh = p["xlow"], p["xhigh"], p["ylow"], p["yhigh"]
        tick_dy = store_double(extended(yhigh - ylow) / 40, "tick_dy")
        tick_dx = store_double(extended(xhigh - xlow) / 40, "tick_dx")
        self.window = Window(xlow, ylow, xhigh, yhigh)

        corner1 = self.window.to_pixel(to_single(xlow), to_single(ylow))
        corner2 = self.window.to_pixel(to_single(xhigh), to_single(yhigh))
        for a, b in (((corner1[0], corner2[1]), (corner2[0], corner2[1])),
                     ((corner1[0], corner1[1]), (corner2[0], corner1[1])),
                     ((corner2[0], corner1[1]), (corner2[0], corner2[1])),
                     ((corner1[0], corner1[1]), (corner1[0], corner2[1]))):
            self.lit |= segment_pixels(a, b)

        major_x = store_double(extended(xhigh - xlow) / 5, "major x step")
        minor_x = store_double(Fraction(major_x) / 2, "minor x step")
        major_y = store_double(extended(yhigh - ylow) / 5, "major y step")
        minor_y = store_double(Fraction(major_y) / 2, "minor y step")
        half_dy = extended(Fraction(tick_dy) / 2)
        half_dx = extended(Fraction(tick_dx) / 2)
        for v in stepped(xlow, xhigh, major_x, "major x tick"):
            self.line(v, ylow, v, extended(ylow + tick_dy))
            self.line(v, yhigh, v, extended(yhigh - tick_dy))
        for v in stepped(xlow, xhigh, minor_x, "minor x tick"):
            self.line(v, ylow, v, extended(ylow + half_dy))
            self.line(v, yhigh, v, extended(yhigh - half_dy))
        for v in stepped(ylow, yhigh, major_y, "major y tick"):
            self.line(xlow, v, extended(xlow + tick_dx), v)
            self.line(xhigh, v, extended(xhigh - tick_dx), v)
        for v in stepped(ylow, yhigh, minor_y, "minor y tick"):
            self.line(xlow, v, extended(xlow + half_dx), v)
            self.line(xhigh, v, extended(xhigh - half_dx), v)

    def sweep(self, key_at_poll=None):
        """The orbit run through the window of the last frame."""
        p = self.parameters
        c_step = store_double(extended(p["xlow"] - p["xhigh"]) / p["npts"], "c_step")
        polls = 0
        for c in stepped(p["xhigh"], p["xlow"], c_step, "c"):
            x = once_rounded = Fraction(0)
            for j in range(1, p["to"] + 1):
                where = f"c = {float(c)!r}, iterate {j}"
                once = round_to_bits(x * x + c, DOUBLE_BITS)
                in_extended = extended(extended(x * x) + c)
                x = check_normal(round_to_bits(in_extended, DOUBLE_BITS), DOUBLE_BITS, where)
                if x != once:
                    halfway = round_to_bits(in_extended, DOUBLE_BITS + 1) == in_extended
                    self.notes.append(f"{where}: " + ("double-rounding tie" if halfway else
                                                      "the product's rounding to extended moves the double"))
                once_rounded = round_to_bits(once_rounded * once_rounded + c, DOUBLE_BITS)
                polls += 1
                if j > p["from"]:
                    point = self.window.to_pixel(to_single(c), to_single(x))
                    if inside(point):
                        self.lit.add(point)
                    if once_rounded != x and self.window.to_pixel(to_single(c), to_single(once_rounded)) != point:
                        self.notes.append(f"{where}: the once-rounded orbit lights another pixel")
                if polls == key_at_poll:
                    return

    def scroll(self):
        pitch = 14
        self.lit = {(x, y - pitch) for x, y in self.lit if y >= VIEWPORT[1] + pitch}

    def set(self, name, text):
        if name not in self.parameters:
            raise ValueError(f"unknown parameter {name}")
        if name in ("npts", "from", "to"):
            self.parameters[name] = int(text)
        else:
            # The answers in the recipes are short decimals, read exactly and
            # rounded once to the nearest double.
            self.parameters[name] = round_to_bits(Fraction(text), DOUBLE_BITS)

    def rows(self):
        left, top, right, bottom = VIEWPORT
        lines = []
        for y in range(top, bottom + 2):
            xs = sorted(x for x, row in self.lit if row == y)
            runs = []
            for x in xs:
                if runs and runs[-1][1] == x - 1:
                    runs[-1][1] = x
                else:
                    runs.append([x, x])
            text = "".join(f" {a}" if a == b else f" {a}-{b}" for a, b in runs)
            lines.append(f"{y}:{text}\n")
        return "".join(lines)


def plot_of(recipe_path, notes=True):
    plot = Plot()
    with open(recipe_path, encoding="ascii") as recipe:
        for number, line in enumerate(recipe, 1):
            words = line.split("#", 1)[0].split()
            if not words:
                continue
            try:
                if words[0] == "set" and len(words) == 3:
                    plot.set(words[1], words[2])
                elif words == ["frame"]:
                    plot.frame()
                elif words == ["clear"]:
                    plot.clear()
                elif words == ["scroll"]:
                    plot.scroll()
                elif words == ["sweep"]:
                    plot.sweep()
                elif words[:2] == ["sweep", "key-at-poll"] and len(words) == 3:
                    plot.sweep(int(words[2]))
                else:
                    raise ValueError(f"cannot read {line.strip()!r}")
            except (Ambiguous, ValueError) as problem:
                raise SystemExit(f"{recipe_path}:{number}: {problem}")
    for note in plot.notes if notes else ():
        print(f"{recipe_path}: {note}", file=sys.stderr)
    return plot.rows()


def main(arguments):
    check = arguments[:1] == ["--check"]
    recipes = arguments[1:] if check else arguments
    if not recipes:
        raise SystemExit(__doc__)
    differing = []
    for recipe in recipes:
        expected_path = os.path.join(os.path.dirname(recipe), "plot.txt")
        text = plot_of(recipe, notes=not check)
        if check:
            try:
                with open(expected_path, encoding="ascii") as committed:
                    if committed.read() != text:
                        differing.append(expected_path)
            except FileNotFoundError:
                differing.append(expected_path)
        else:
            with open(expected_path, "w", encoding="ascii") as output:
                output.write(text)
    if differing:
        raise SystemExit("not what the recipe gives: " + ", ".join(differing))


if __name__ == "__main__":
    main(sys.argv[1:])
