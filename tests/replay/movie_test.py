#!/usr/bin/env python3
"""talwern-replay --movie read by a decoder of this test's own: the APNG's
chunks and their CRCs, the animation's control (frames, plays), each frame's
control (its size, place, time, operations) with the sequence numbers of
the frames' chunks one after another, and each frame's rows unpacked by
Python's zlib.

A frame each time a sweep ends or is stopped: two sweeps, two frames, the
second a plot of other columns than the first; a sweep stopped by a key is
a frame too. Each frame is the --screen PNG of its moment: with --crop plot
the last frame shows what the screen's plot still shows at the end, so its
data is byte for byte the IDAT of --screen's PNG of the same run. The
frame time, the options that need --movie, and a run with no sweep: one
frame, the --screen picture of its end.

usage: movie_test.py REPLAY WORK_FOLDER [EMULATOR...]
"""
import os
import shutil
import struct
import subprocess
import sys
import zlib

REPLAY, WORK = (os.path.abspath(argument) for argument in sys.argv[1:3])
EMULATOR = sys.argv[3:]
failures = []


def fail(message):
    failures.append(message)
    print("FAIL: " + message)


def run(arguments, script):
    return subprocess.run(EMULATOR + [REPLAY] + arguments, input=script.encode(), capture_output=True, timeout=120)


def chunks(data):
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise ValueError("no PNG signature")
    at, found = 8, []
    while at < len(data):
        length, kind = struct.unpack(">I4s", data[at:at + 8])
        body = data[at + 8:at + 8 + length]
        (crc,) = struct.unpack(">I", data[at + 8 + length:at + 12 + length])
        if zlib.crc32(kind + body) != crc:
            raise ValueError("bad CRC in " + kind.decode())
        found.append((kind.decode(), body))
        at += 12 + length
    return found


def read_movie(path):
    """The canvas size, the number of plays and the frames: each a dict of
    its control and its zlib stream."""
    found = chunks(open(path, "rb").read())
    if found[0][0] != "IHDR" or found[-1][0] != "IEND":
        raise ValueError("IHDR first and IEND last: " + str([k for k, _ in found]))
    width, height = struct.unpack(">II", found[0][1][:8])
    if found[0][1][8:] != b"\x08\x02\x00\x00\x00":
        raise ValueError("not 8-bit RGB")
    control = [body for kind, body in found if kind == "acTL"]
    if len(control) != 1:
        raise ValueError("one acTL")
    frame_count, plays = struct.unpack(">II", control[0])
    frames, sequence = [], 0
    for kind, body in found:
        if kind == "fcTL":
            (seq, w, h, x, y, num, den, dispose, blend) = struct.unpack(">IIIIIHHBB", body)
            if seq != sequence:
                raise ValueError("fcTL sequence %d, not %d" % (seq, sequence))
            sequence += 1
            frames.append({"size": (w, h), "at": (x, y), "ms": num * 1000 / den, "ops": (dispose, blend), "data": b""})
        elif kind == "IDAT" and frames:
            frames[-1]["data"] += body
        elif kind == "fdAT":
            (seq,) = struct.unpack(">I", body[:4])
            if seq != sequence:
                raise ValueError("fdAT sequence %d, not %d" % (seq, sequence))
            sequence += 1
            frames[-1]["data"] += body[4:]
    if len(frames) != frame_count:
        raise ValueError("%d frames, acTL says %d" % (len(frames), frame_count))
    return (width, height), plays, frames


def png_data(path):
    return b"".join(body for kind, body in chunks(open(path, "rb").read()) if kind == "IDAT")


def rows(frame):
    w, h = frame["size"]
    raw = zlib.decompress(frame["data"])
    if len(raw) != h * (3 * w + 1) or any(raw[y * (3 * w + 1)] != 0 for y in range(h)):
        raise ValueError("rows not %d unfiltered rows of %d pixels" % (h, w))
    return [raw[y * (3 * w + 1) + 1:(y + 1) * (3 * w + 1)] for y in range(h)]


def path(name):
    return os.path.join(WORK, name)


def main():
    shutil.rmtree(WORK, ignore_errors=True)
    os.makedirs(WORK)

    # Two sweeps, the second of 30 columns: two frames of the plot at 4:3 in
    # amber, each shown 250 ms, played over and over.
    two = "go\n{idle}npts\n30\ngo\n{idle}"
    options = ["--crop", "plot", "--aspect", "--palette", "amber"]
    result = run(["--movie", path("two.png"), "--screen", path("two-screen.png"), "--frame-ms", "250"] + options, two)
    if result.returncode != 0:
        fail("two sweeps: exit %d, %r" % (result.returncode, result.stderr))
        return
    try:
        size, plays, frames = read_movie(path("two.png"))
        colours = set()
        for frame in frames:
            for row in rows(frame):
                colours.update(bytes(row[i:i + 3]) for i in range(0, len(row), 3))
    except ValueError as error:
        fail("two sweeps: " + str(error))
        return
    # The plot's 630 x 266 pixels, 266 rows of the 540 of the whole: 412.76.
    if size != (630, 413) or plays != 0 or len(frames) != 2:
        fail("two sweeps: canvas %r, plays %d, %d frames" % (size, plays, len(frames)))
    for number, frame in enumerate(frames):
        if frame["size"] != size or frame["at"] != (0, 0) or frame["ms"] != 250 or frame["ops"] != (0, 0):
            fail("frame %d: %r" % (number, {k: v for k, v in frame.items() if k != "data"}))
    if colours != {b"\xff\xb0\x00", b"\x00\x00\x00"}:
        fail("the frames are not amber and black alone: %r" % colours)
    if len(frames) == 2 and frames[0]["data"] == frames[1]["data"]:
        fail("the two sweeps' frames are the same")
    if frames and frames[-1]["data"] != png_data(path("two-screen.png")):
        fail("the last frame is not the --screen picture of the same plot")

    # A sweep stopped by a key is a frame too; the default framing is the
    # plane's, white on black.
    result = run(["--movie", path("stopped.png")], "npts\n2000\ngo\n{polls 300}x{idle}")
    try:
        size, _, frames = read_movie(path("stopped.png"))
        if result.returncode != 0 or size != (720, 348) or len(frames) != 1 or frames[0]["ms"] != 500:
            fail("a stopped sweep: exit %d, %r, %d frames" % (result.returncode, size, len(frames)))
    except (OSError, ValueError) as error:
        fail("a stopped sweep: %s (%r)" % (error, result.stderr))

    # No sweep: one frame, the screen at the end, as --screen draws it.
    result = run(["--movie", path("none.png"), "--screen", path("none-screen.png"), "--aspect"], "{idle}")
    try:
        _, _, frames = read_movie(path("none.png"))
        if result.returncode != 0 or len(frames) != 1 or frames[0]["data"] != png_data(path("none-screen.png")):
            fail("no sweep: exit %d, %d frames, %r" % (result.returncode, len(frames), result.stderr))
    except (OSError, ValueError) as error:
        fail("no sweep: %s (%r)" % (error, result.stderr))

    for arguments, message in [
        (["--frame-ms", "100"], b"--frame-ms times the frames of --movie; give --movie"),
        (["--movie", path("m.png"), "--frame-ms", "0"], b"--frame-ms 0: give a whole number of milliseconds"),
        (["--movie", path("m.png"), "--frame-ms", "65536"], b"--frame-ms 65536: give a whole number"),
        (["--aspect"], b"--scale, --aspect and --crop shape the --screen and --movie pictures"),
    ]:
        result = run(arguments, "{idle}")
        first = result.stderr.split(b"\n")[0]
        if result.returncode != 2 or not first.startswith(b"talwern-replay: " + message):
            fail("%s: exit %d, %r" % (" ".join(arguments), result.returncode, first))


main()
if failures:
    sys.exit("%d movie checks failed" % len(failures))
print("movie checks passed")
