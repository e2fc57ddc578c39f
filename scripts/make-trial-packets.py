#!/usr/bin/env python3
"""Writes the packet file that stands in for a receiver in the README's trial:

    scripts/make-trial-packets.py [resources/replay/pen-trial.raw]

Each record is 16 bytes: the delay in milliseconds since the previous record
(signed 64-bit little-endian, 0 in the first), then the 8 bytes of one
receiver packet. A position packet (type 3):

    byte 0    3
    bytes 1-2 y * 4, little-endian          (y: 0 .. 16383.75 board units)
    bytes 3-4 (x + 4096) * 4, little-endian, top bit of byte 4 clear
                                            (x: -4096 .. 4095.75 board units)
    byte 5    0
    byte 6    pen status: 0x60 tip down, 0x61 lifted (hovering),
              0x69 lifted with the barrel button held
    byte 7    0

A record whose packet type (byte 0) is 0 carries nothing: it only waits.

The pen stays inside the board area 0..4000 by 0..3000, which
scripts/driver-replay.py maps onto the whole screen. The file: a pause, a
hover to the start of a stroke, a stroke from (1000, 1000) to (3000, 2000),
a rest at its end, two barrel-button presses at (2000, 1500) (the wheel hides,
then shows under the pen) and a pause before the replay starts over.
Standard library only.
"""
import struct
import sys


def record(delay_ms, packet):
    return struct.pack("<q", delay_ms) + bytes(packet)


def pen(x, y, status, delay_ms=15):
    xr = int(round((x + 4096) * 4))
    yr = int(round(y * 4))
    return record(delay_ms, [3, yr & 0xFF, yr >> 8, xr & 0xFF, (xr >> 8) & 0x7F, 0, status, 0])


def pause(delay_ms):
    return record(delay_ms, [0] * 8)


def line(start, end, status, steps):
    out = b""
    for i in range(steps + 1):
        x = start[0] + (end[0] - start[0]) * i / steps
        y = start[1] + (end[1] - start[1]) * i / steps
        out += pen(x, y, status)
    return out


def barrel_press(at):
    return b"".join(pen(at[0], at[1], 0x69, 20) for _ in range(3)) + pen(at[0], at[1], 0x61, 20)


def trial():
    data = record(0, [0] * 8) + pause(2000)
    data += line((500, 500), (1000, 1000), 0x61, 10)          # hover to the stroke
    data += line((1000, 1000), (3000, 2000), 0x60, 60)        # the stroke, tip down
    data += pen(3000, 2000, 0x61) + pen(3000, 2000, 0x61, 30)  # lifted at its end
    data += pause(1500)                                       # the pointer rests there
    data += line((3000, 2000), (2000, 1500), 0x61, 10)
    data += barrel_press((2000, 1500)) + pause(1000)          # the wheel hides
    data += barrel_press((2000, 1500)) + pause(3000)          # and shows under the pen
    return data


def main():
    path = sys.argv[1] if len(sys.argv) > 1 else "resources/replay/pen-trial.raw"
    with open(path, "wb") as f:
        f.write(trial())
    return 0


if __name__ == "__main__":
    sys.exit(main())
