#!/usr/bin/env python3
"""Writes assets/demo.mid: a short electric-piano phrase (a ii-V-I in F with a
melody on top and a pedalled ending) that scripts/run renders where there is
no display. Run it again only to change the phrase; the .mid is committed."""

import pathlib
import struct

PPQ = 480
TEMPO_US = 600000  # 100 bpm


def var_len(value):
    out = [value & 0x7F]
    value >>= 7
    while value:
        out.insert(0, (value & 0x7F) | 0x80)
        value >>= 7
    return bytes(out)


def track(events):
    """events: (tick, bytes) in any order; returns an MTrk chunk."""
    data = bytearray()
    last = 0
    for tick, payload in sorted(events, key=lambda e: (e[0], e[1][0] & 0xF0 != 0x80)):
        data += var_len(tick - last) + payload
        last = tick
    data += var_len(0) + b"\xFF\x2F\x00"
    return b"MTrk" + struct.pack(">I", len(data)) + bytes(data)


def note(events, start, length, key, velocity):
    events.append((start, bytes([0x90, key, velocity])))
    events.append((start + length, bytes([0x80, key, 64])))


def main():
    beat = PPQ
    events = [(0, b"\xFF\x51\x03" + TEMPO_US.to_bytes(3, "big"))]
    chords = [
        (0, [55, 60, 64, 65], 4),       # Gm9 voicing
        (4, [53, 59, 60, 64], 4),       # C13
        (8, [52, 57, 60, 64], 6),       # Fmaj9
    ]
    for bar, keys, beats in chords:
        for i, key in enumerate(keys):
            note(events, bar * beat + i * 12, beats * beat - 30, key, 70 + 6 * i)
        note(events, bar * beat, beats * beat - 30, keys[0] - 12 - (5 if bar == 4 else 0), 80)

    melody = [(0, 74, 1), (1, 72, 1), (2, 70, 1.5), (3.5, 69, 0.5),
              (4, 70, 1), (5, 72, 1), (6, 76, 2), (8, 77, 3), (11, 81, 3)]
    for start, key, length in melody:
        note(events, int(start * beat), int(length * beat) - 20, key, 96)

    # Sustain pedal over the last chord so the tail rings.
    events.append((8 * beat, bytes([0xB0, 64, 127])))
    events.append((14 * beat, bytes([0xB0, 64, 0])))

    header = b"MThd" + struct.pack(">IHHH", 6, 0, 1, PPQ)
    out = pathlib.Path(__file__).resolve().parent.parent / "assets" / "demo.mid"
    out.write_bytes(header + track(events))
    print(out)


if __name__ == "__main__":
    main()
