#!/usr/bin/env python3
"""Checks of the window's pictures for the smoke tests, read through
ImageMagick's convert as binary PPM.

  pictures.py shots SHOWN.png PLANE.png RRGGBB
      Print Screen's two files: the plane 720 x 348 (or 720 x 350) of white
      and black only, some of it lit; the picture as shown 720 x 540 of the
      palette's colour and black only, each of its rows the plane's row
      under the row's centre.
  pictures.py same WINDOW.png REPLAY.png
      Two planes alike pixel for pixel but for the line editor's cursor
      mark: the window's screen waits at the prompt with the mark's cell
      inverted, the replay's ended when its script ran out, which takes the
      mark away. The two must differ in that one cell of 9 x 14 (or its
      lower half) and nowhere else.
  pictures.py outline BEFORE.ppm DURING.ppm
      Two screenshots of the window, the second with a box drawn over the
      picture: the pixels that differ are the outline of one rectangle,
      at most 2 pixels thick, and there are enough of them for one of at
      least 3 x 3 of the picture's pixels.
  pictures.py tint SHOT.ppm RRGGBB
      The window's lit pixels are of that hue: at least one pixel in 200
      is, and none of the other palettes' is.
"""
import subprocess
import sys

PALETTES = {"ffb000": (0xFF, 0xB0, 0x00), "33ff33": (0x33, 0xFF, 0x33), "ffffff": (0xFF, 0xFF, 0xFF),
            "99ff33": (0x99, 0xFF, 0x33)}


def read(path):
    data = subprocess.run(["convert", path, "-depth", "8", "ppm:-"], check=True, capture_output=True).stdout
    fields, at = [], 0
    while len(fields) < 4:
        while data[at : at + 1].isspace():
            at += 1
        if data[at : at + 1] == b"#":
            at = data.index(b"\n", at) + 1
            continue
        end = at
        while not data[end : end + 1].isspace():
            end += 1
        fields.append(data[at:end])
        at = end
    at += 1
    if fields[0] != b"P6" or fields[3] != b"255":
        sys.exit(f"{path}: not an 8-bit RGB picture")
    width, height = int(fields[1]), int(fields[2])
    pixels = data[at : at + width * height * 3]
    rows = [[tuple(pixels[(y * width + x) * 3 : (y * width + x) * 3 + 3]) for x in range(width)] for y in range(height)]
    return width, height, rows


def fail(message):
    print(message, file=sys.stderr)
    sys.exit(1)


def shots(shown_path, plane_path, colour):
    lit_colour = PALETTES[colour]
    pw, ph, plane = read(plane_path)
    if pw != 720 or ph not in (348, 350):
        fail(f"the plane is {pw} x {ph}")
    colours = {p for row in plane for p in row}
    if not colours <= {(0, 0, 0), (255, 255, 255)} or (255, 255, 255) not in colours:
        fail(f"the plane has the colours {sorted(colours)}")
    sw, sh, shown = read(shown_path)
    if (sw, sh) != (720, 540):
        fail(f"the picture as shown is {sw} x {sh}, not 720 x 540")
    for y in range(sh):
        source = plane[(2 * y + 1) * ph // (2 * sh)]
        for x in range(sw):
            want = lit_colour if source[x] == (255, 255, 255) else (0, 0, 0)
            if shown[y][x] != want:
                fail(f"the picture as shown at {x},{y} is {shown[y][x]}, not {want}")
    print(f"shots: {plane_path} {pw} x {ph}, {shown_path} {sw} x {sh} in #{colour}")


def same(window_path, replay_path):
    ww, wh, window = read(window_path)
    rw, rh, replay = read(replay_path)
    if (ww, wh) != (rw, rh):
        fail(f"the window's plane is {ww} x {wh}, the replay's {rw} x {rh}")
    differ = {(x, y) for y in range(wh) for x in range(ww) if window[y][x] != replay[y][x]}
    cells = {(x // 9, y // 14) for x, y in differ}
    if len(cells) != 1:
        fail(f"{len(differ)} pixels differ, in {len(cells)} cells: {sorted(cells)[:10]}")
    (cx, cy), = cells
    shown_rows = min(14, wh - cy * 14)
    full = {(cx * 9 + dx, cy * 14 + dy) for dx in range(9) for dy in range(shown_rows)}
    lower = {(x, y) for x, y in full if y - cy * 14 >= shown_rows // 2}
    if differ not in (full, lower):
        fail(f"the pixels that differ in cell {cx + 1},{cy + 1} are not the cell inverted")
    lit = sum(1 for row in replay for p in row if p != (0, 0, 0))
    print(f"same: {ww} x {wh}, {lit} pixels lit, alike but for the cursor mark in column {cx + 1}, row {cy + 1}")


def outline(before_path, during_path):
    bw, bh, before = read(before_path)
    dw, dh, during = read(during_path)
    if (bw, bh) != (dw, dh):
        fail(f"the screenshots are {bw} x {bh} and {dw} x {dh}")
    differ = {(x, y) for y in range(bh) for x in range(bw) if before[y][x] != during[y][x]}
    if len(differ) < 12:
        fail(f"{len(differ)} pixels differ: no box is drawn")
    left, right = min(x for x, _ in differ), max(x for x, _ in differ)
    top, bottom = min(y for _, y in differ), max(y for _, y in differ)
    inside = [(x, y) for x, y in differ if left + 2 <= x <= right - 2 and top + 2 <= y <= bottom - 2]
    if inside:
        fail(f"{len(inside)} pixels inside the box from {left},{top} to {right},{bottom} differ too")
    edges = sum(1 for x in range(left, right + 1) for y in (top, bottom) if (x, y) in differ)
    edges += sum(1 for y in range(top, bottom + 1) for x in (left, right) if (x, y) in differ)
    if edges < (right - left + bottom - top) * 2:
        fail(f"the pixels that differ from {left},{top} to {right},{bottom} are no closed outline")
    print(f"outline: a box from {left},{top} to {right},{bottom} of the window")


def tint(shot_path, colour):
    width, height, shot = read(shot_path)
    def hue(p):
        top = max(p)
        return None if top < 64 else tuple(round(c * 255 / top) for c in p)
    counts = {}
    for row in shot:
        for p in row:
            h = hue(p)
            if h is None:
                continue
            for name, c in PALETTES.items():
                ch = tuple(round(v * 255 / max(c)) for v in c)
                if all(abs(a - b) <= 24 for a, b in zip(h, ch)):
                    counts[name] = counts.get(name, 0) + 1
    if counts.get(colour, 0) * 200 < width * height:
        fail(f"too few pixels of #{colour}: {counts}")
    others = {k: v for k, v in counts.items() if k != colour}
    if others:
        fail(f"pixels of other palettes: {others}")
    print(f"tint: {counts[colour]} pixels of #{colour}")


if __name__ == "__main__":
    command, *arguments = sys.argv[1:]
    {"shots": shots, "same": same, "outline": outline, "tint": tint}[command](*arguments)
