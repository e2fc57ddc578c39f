#!/usr/bin/env python3
"""Draws penaligner's placeholder images (plain shapes, no artwork):
grey_dot.png 16x16, target_yellow.png 232x232, Orvix_tech_logo.png 200x55.
Run from the repository root; writes into resources/images."""
import math
import struct
import zlib


def png(path, width, height, pixel):
    rows = b""
    for y in range(height):
        rows += b"\x00" + b"".join(bytes(pixel(x, y)) for x in range(width))

    def chunk(kind, data):
        return (struct.pack(">I", len(data)) + kind + data
                + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF))

    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n")
        f.write(chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)))
        f.write(chunk(b"IDAT", zlib.compress(rows, 9)))
        f.write(chunk(b"IEND", b""))


def grey_dot(x, y):
    r = math.hypot(x + 0.5 - 8, y + 0.5 - 8)
    return (150, 150, 150, 255) if r <= 7 else (0, 0, 0, 0)


def target(x, y):
    c = 116
    r = math.hypot(x + 0.5 - c, y + 0.5 - c)
    if r > 112:
        return (0, 0, 0, 0)
    ring = int(r) // 14
    if abs(x + 0.5 - c) < 1.5 or abs(y + 0.5 - c) < 1.5:
        return (0, 0, 0, 255)
    return (255, 220, 0, 255) if ring % 2 == 0 else (60, 50, 0, 255)


def logo(x, y):
    # A white frame and three bars: a stand-in, not a trade mark.
    if x < 2 or y < 2 or x >= 198 or y >= 53:
        return (255, 255, 255, 255)
    if 14 <= y < 41 and any(a <= x < a + 40 for a in (20, 80, 140)):
        return (90, 170, 255, 255)
    return (0, 0, 0, 0)


png("resources/images/grey_dot.png", 16, 16, grey_dot)
png("resources/images/target_yellow.png", 232, 232, target)
png("resources/images/Orvix_tech_logo.png", 200, 55, logo)
