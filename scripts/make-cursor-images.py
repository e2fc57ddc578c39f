#!/usr/bin/env python3
"""Draws vellumo's marker and tool cursor images (32 x 32, black with a white
outline) into resources/images. Run once when a cursor changes; the images
are kept in the repository."""
import math
import os
import struct
import zlib

SIZE = 32
OUT = os.path.join(os.path.dirname(__file__), '..', 'resources', 'images')


def blank():
    return [[0] * SIZE for _ in range(SIZE)]


def dot(img, x, y, r=1.0):
    for yy in range(int(y - r - 1), int(y + r + 2)):
        for xx in range(int(x - r - 1), int(x + r + 2)):
            if 0 <= xx < SIZE and 0 <= yy < SIZE and (xx - x) ** 2 + (yy - y) ** 2 <= r * r:
                img[yy][xx] = 1


def line(img, x0, y0, x1, y1, r=1.0):
    n = int(max(abs(x1 - x0), abs(y1 - y0)) * 2) + 1
    for i in range(n + 1):
        t = i / n
        dot(img, x0 + (x1 - x0) * t, y0 + (y1 - y0) * t, r)


def arrow_head(img, x, y, dx, dy, length=6):
    a = math.atan2(dy, dx)
    for side in (-1, 1):
        b = a + math.pi - side * math.pi / 4
        line(img, x, y, x + length * math.cos(b), y + length * math.sin(b))


def double_arrow(img, x0, y0, x1, y1):
    line(img, x0, y0, x1, y1)
    arrow_head(img, x1, y1, x1 - x0, y1 - y0)
    arrow_head(img, x0, y0, x0 - x1, y0 - y1)


def magnifier(img, plus):
    for i in range(72):
        a = i * math.pi / 36
        dot(img, 13 + 8 * math.cos(a), 13 + 8 * math.sin(a))
    line(img, 19, 19, 28, 28, 1.6)
    line(img, 9, 13, 17, 13)
    if plus:
        line(img, 13, 9, 13, 17)


def text(img):
    line(img, 16, 6, 16, 26)
    line(img, 11, 5, 14, 6)
    line(img, 21, 5, 18, 6)
    line(img, 11, 27, 14, 26)
    line(img, 21, 27, 18, 26)


def rotate(img):
    for i in range(0, 58):
        a = math.radians(-60 + i * 5)
        dot(img, 16 + 10 * math.cos(a), 16 + 10 * math.sin(a))
    a = math.radians(-60 + 57 * 5)
    arrow_head(img, 16 + 10 * math.cos(a), 16 + 10 * math.sin(a), -math.sin(a), math.cos(a))


def png(img, path):
    rows = b''
    for y in range(SIZE):
        row = bytearray([0])
        for x in range(SIZE):
            if img[y][x]:
                row += bytes((0, 0, 0, 255))
            elif any(0 <= y + j < SIZE and 0 <= x + i < SIZE and img[y + j][x + i]
                     for j in (-1, 0, 1) for i in (-1, 0, 1)):
                row += bytes((255, 255, 255, 255))
            else:
                row += bytes((0, 0, 0, 0))
        rows += bytes(row)

    def chunk(kind, data):
        body = kind + data
        return struct.pack('>I', len(data)) + body + struct.pack('>I', zlib.crc32(body) & 0xffffffff)

    data = b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', SIZE, SIZE, 8, 6, 0, 0, 0))
    data += chunk(b'IDAT', zlib.compress(rows, 9)) + chunk(b'IEND', b'')
    with open(path, 'wb') as f:
        f.write(data)


def make(name, draw):
    img = blank()
    draw(img)
    png(img, os.path.join(OUT, name + '.png'))


make('textCursor', text)
make('rotateCursor', rotate)
make('scaleAngle1Cursor', lambda i: double_arrow(i, 7, 7, 25, 25))
make('scaleAngle2Cursor', lambda i: double_arrow(i, 25, 7, 7, 25))
make('scaleHorzCursor', lambda i: double_arrow(i, 4, 16, 28, 16))
make('scaleVertCursor', lambda i: double_arrow(i, 16, 4, 16, 28))
make('zoominCursor', lambda i: magnifier(i, True))
make('zoomoutCursor', lambda i: magnifier(i, False))
