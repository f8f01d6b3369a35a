"""The chunks of a PNG file, for the tests that decode the runner's pictures."""
import struct
import zlib


def png_chunks(name):
    """The IHDR fields, the PLTE colours (None without one) and the IDAT
    bytes joined of the PNG file `name`; its signature, every chunk's CRC
    and its end at IEND checked."""
    data = open(name, "rb").read()
    assert data[:8] == b"\x89PNG\r\n\x1a\n", name + ": no PNG signature"
    at, idat, header, palette = 8, b"", None, None
    while at < len(data):
        (length,) = struct.unpack(">I", data[at:at + 4])
        kind = data[at + 4:at + 8]
        body = data[at + 8:at + 8 + length]
        (crc,) = struct.unpack(">I", data[at + 8 + length:at + 12 + length])
        assert zlib.crc32(kind + body) == crc, "%s: bad CRC in %s" % (name, kind)
        if kind == b"IHDR":
            header = struct.unpack(">IIBBBBB", body)
        elif kind == b"PLTE":
            palette = [tuple(body[i:i + 3]) for i in range(0, len(body), 3)]
        elif kind == b"IDAT":
            idat += body
        at += 12 + length
        if kind == b"IEND":
            break
    assert at == len(data), name + ": bytes after IEND"
    return header, palette, idat
