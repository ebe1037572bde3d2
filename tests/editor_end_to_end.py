#!/usr/bin/env python3
"""Helpers of editor-end-to-end.sh, standard library only.

  png SHOT.xwd OUT.png               the screenshot as a PNG, for a look
  near SHOT.xwd X Y RRGGBB TOLERANCE prints the pixel's colour as RRGGBB;
                                     status 1 when a channel differs from
                                     RRGGBB by more than TOLERANCE
  find-red SHOT.xwd X0 Y0 X1 Y1      prints the centre "X Y" of the reddish
                                     pixels in the box (the title bar's close
                                     cross); status 1 when there are none
  state SORVANE.settings OUT         writes the standalone's saved
                                     filterState as a host state file
  midi OUT.mid                       writes a MIDI file with no notes
  compare REF_STATE STATE            prints "section PARAM=VALUE ...": the
                                     surface section of STATE and every
                                     parameter that differs from REF_STATE
"""

import struct
import sys
import xml.etree.ElementTree as ElementTree
import zlib


def load_xwd(path):
    """Width, height and a function giving (r, g, b) of a pixel of an xwd dump
    of a TrueColor screen (what xwd -root writes for Xvfb's 24-bit screen)."""
    data = open(path, "rb").read()
    header = struct.unpack(">25I", data[:100])
    header_size, depth, width, height = header[0], header[3], header[4], header[5]
    byte_order, bits_per_pixel, bytes_per_line, ncolors = header[7], header[11], header[12], header[19]
    if depth != 24 or bits_per_pixel not in (24, 32):
        sys.exit("unexpected screen format: depth %d, %d bits per pixel" % (depth, bits_per_pixel))
    step = bits_per_pixel // 8
    start = header_size + ncolors * 12
    # Least significant byte first: blue, green, red in memory order.
    blue, green, red = (0, 1, 2) if byte_order == 0 else (step - 1, step - 2, step - 3)

    def pixel(x, y):
        at = start + y * bytes_per_line + x * step
        return data[at + red], data[at + green], data[at + blue]

    def row(y):
        line = data[start + y * bytes_per_line: start + y * bytes_per_line + width * step]
        out = bytearray(width * 3)
        out[0::3] = line[red::step]
        out[1::3] = line[green::step]
        out[2::3] = line[blue::step]
        return bytes(out)

    return width, height, pixel, row


def write_png(path, width, height, rows):
    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body) & 0xFFFFFFFF)

    raw = b"".join(b"\0" + r for r in rows)
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n")
        f.write(chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)))
        f.write(chunk(b"IDAT", zlib.compress(raw, 6)))
        f.write(chunk(b"IEND", b""))


def juce_base64_decode(text):
    """The framework's MemoryBlock::toBase64Encoding: "SIZE." then six bits a
    character, least significant bits first, from its own alphabet."""
    alphabet = ".ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+"
    size_text, _, body = text.partition(".")
    size = int(size_text)
    value = 0
    for i, c in enumerate(body):
        value |= alphabet.index(c) << (6 * i)
    return (value & ((1 << (8 * size)) - 1)).to_bytes(size, "little")


def state_xml(block):
    """The XML inside the framework's binary state block (magic, size, text)."""
    magic, size = struct.unpack("<II", block[:8])
    if magic != 0x21324356:
        sys.exit("not a framework state block")
    return ElementTree.fromstring(block[8:8 + size].rstrip(b"\0").decode("utf-8"))


def parameters(root):
    values = {}
    for element in root.iter():
        if "id" in element.attrib and "value" in element.attrib:
            values[element.attrib["id"]] = float(element.attrib["value"])
    return values


def main(args):
    command = args[0]
    if command == "png":
        width, height, _, row = load_xwd(args[1])
        write_png(args[2], width, height, [row(y) for y in range(height)])
    elif command == "near":
        _, _, pixel, _ = load_xwd(args[1])
        colour = pixel(int(args[2]), int(args[3]))
        print("%02X%02X%02X" % colour)
        if max(abs(a - b) for a, b in zip(colour, bytes.fromhex(args[4]))) > int(args[5]):
            return 1
    elif command == "find-red":
        _, _, pixel, _ = load_xwd(args[1])
        x0, y0, x1, y1 = (int(a) for a in args[2:6])
        hits = [(x, y) for y in range(y0, y1) for x in range(x0, x1)
                for r, g, b in [pixel(x, y)] if r > 120 and g < 80 and b < 80]
        if not hits:
            return 1
        print(sum(x for x, _ in hits) // len(hits), sum(y for _, y in hits) // len(hits))
    elif command == "state":
        root = ElementTree.parse(args[1]).getroot()
        blob = [v.attrib["val"] for v in root.iter("VALUE") if v.attrib.get("name") == "filterState"]
        if not blob:
            print("no filterState in " + args[1], file=sys.stderr)
            return 1
        with open(args[2], "wb") as f:
            f.write(juce_base64_decode(blob[0]))
    elif command == "midi":
        track = b"\x00\xff\x2f\x00"  # end of track at time 0
        with open(args[1], "wb") as f:
            f.write(b"MThd" + struct.pack(">IHHH", 6, 0, 1, 480) + b"MTrk" + struct.pack(">I", len(track)) + track)
    elif command == "compare":
        reference = state_xml(open(args[1], "rb").read())
        state = state_xml(open(args[2], "rb").read())
        before, after = parameters(reference), parameters(state)
        section = dict(p.split("=") for p in state.attrib.get("surface", "").split(";") if "=" in p).get("section", "?")
        changed = ["%s=%g" % (k, after[k]) for k in sorted(after) if k not in before or abs(after[k] - before[k]) > 1e-6]
        print(" ".join(["section=" + section] + changed))
    else:
        sys.exit("unknown command " + command)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
