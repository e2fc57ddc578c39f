#!/usr/bin/env python3
"""Draws the pictures of the side panels (cover sheet and spotlight buttons,
gallery tabs, arrows, category pictures, corner flips, tray icon) into
resources/. Plain shapes in flat colours; run once when a picture changes,
the images are kept in the repository."""
import math
import os
import struct
import zlib

ROOT = os.path.join(os.path.dirname(__file__), '..', 'resources')


def png(path, w, h, pixel):
    rows = b''
    for y in range(h):
        rows += b'\x00' + b''.join(bytes(pixel(x, y)) for x in range(w))

    def chunk(kind, data):
        c = kind + data
        return struct.pack('>I', len(data)) + c + struct.pack('>I', zlib.crc32(c) & 0xffffffff)

    data = b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', w, h, 8, 6, 0, 0, 0))
    data += chunk(b'IDAT', zlib.compress(rows, 9)) + chunk(b'IEND', b'')
    full = os.path.join(ROOT, path)
    os.makedirs(os.path.dirname(full), exist_ok=True)
    with open(full, 'wb') as f:
        f.write(data)


def disc(w, h, colour, glyph=None):
    cx, cy, r = (w - 1) / 2, (h - 1) / 2, min(w, h) / 2 - 0.5

    def pixel(x, y):
        d = math.hypot(x - cx, y - cy)
        if d > r:
            return (0, 0, 0, 0)
        if glyph and glyph(x - cx, y - cy, r):
            return (255, 255, 255, 255)
        return colour + (255,)
    return pixel


def cross(dx, dy, r):
    return abs(abs(dx) - abs(dy)) < 1.6 and max(abs(dx), abs(dy)) < r * 0.55


def bars(dx, dy, r):
    return abs(dx) < r * 0.55 and any(abs(dy - k) < 1.1 for k in (-r * 0.35, 0, r * 0.35))


def plus(dx, dy, r):
    return (abs(dx) < 1.5 or abs(dy) < 1.5) and max(abs(dx), abs(dy)) < r * 0.6


def arrow(w, h, left):
    def pixel(x, y):
        u = (w - 1 - x) if left else x
        half = (h - 1) / 2
        if abs(y - half) <= half * (1 - u / (w - 1)) + 0.5 and u < w - 1:
            return (90, 91, 93, 255)
        return (0, 0, 0, 0)
    return pixel


def tab(w, h, down):
    def pixel(x, y):
        t = y / (h - 1) if down else 1 - y / (h - 1)
        inset = int(8 * t) if down else int(8 * (1 - t))
        if x < inset or x >= w - inset:
            return (0, 0, 0, 0)
        if abs(x - w / 2) < 12 and y in (h // 2 - 3, h // 2, h // 2 + 3):
            return (220, 220, 220, 255)
        c = 110 - int(50 * t)
        return (c, c + 9, c + 17, 229)
    return pixel


def flip(w, h, bottom):
    def pixel(x, y):
        yy = (h - 1 - y) if bottom else y
        # The turned-up corner: a triangle at the right, its fold shaded.
        if x + (h - 1 - yy) * w / h < w - 1:
            return (0, 0, 0, 0)
        fold = (x - (w - 1)) + yy * w / h
        if fold > 0:
            return (255, 255, 255, 0)
        shade = 200 + int(55 * (x / w))
        return (shade, shade, min(255, shade + 10), 230)
    return pixel


def main():
    png('images/spotlight_options.png', 23, 23, disc(23, 23, (60, 70, 79), bars))
    png('images/spotlight_close.png', 23, 23, disc(23, 23, (170, 40, 40), cross))
    png('images/palette.png', 32, 32, disc(32, 32, (255, 195, 19), plus))
    png('Gallery/images/dismiss.png', 35, 35, disc(35, 35, (90, 91, 93), cross))
    png('Gallery/images/prvPageArw.png', 15, 28, arrow(15, 28, True))
    png('Gallery/images/nxtPageArw.png', 15, 28, arrow(15, 28, False))
    png('Gallery/images/GalleryTabBtm.png', 90, 20, tab(90, 20, False))
    png('Gallery/images/GalleryTabTop.png', 90, 20, tab(90, 20, True))
    png('Gallery/images/cornerFlip.png', 107, 104, flip(107, 104, False))
    png('Gallery/images/cornerFlipBtm.png', 107, 104, flip(107, 104, True))
    png('Gallery/images/flash_icon.png', 80, 80, disc(80, 80, (200, 30, 30), plus))
    categories = [
        ('art', (230, 90, 60)), ('geography', (60, 150, 80)), ('health', (220, 60, 90)),
        ('history', (150, 110, 60)), ('literature', (90, 90, 180)), ('math', (40, 120, 200)),
        ('music', (160, 60, 170)), ('sports', (240, 150, 30)), ('science', (30, 170, 170)),
        ('classroomtools', (120, 120, 120)), ('backgrounds', (100, 170, 230)),
        ('dynamicContent', (240, 200, 40)), ('tipstricks', (80, 200, 120)),
    ]
    for name, colour in categories:
        png('Gallery/images/%s.png' % name, 30, 30, disc(30, 30, colour))


if __name__ == '__main__':
    main()
