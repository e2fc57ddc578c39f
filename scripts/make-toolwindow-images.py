#!/usr/bin/env python3
"""Draws the pictures of the tool windows and display modes (text tool
buttons, background scale modes, snapshot buttons, insert menu, full-screen
bar, saved-to-page picture) into resources/images. Flat shapes with a simple
glyph each; run once when a picture changes, the images are kept in the
repository."""
import os
import struct
import zlib

ROOT = os.path.join(os.path.dirname(__file__), '..', 'resources', 'images')


def png(name, w, h, pixel):
    rows = b''
    for y in range(h):
        rows += b'\x00' + b''.join(bytes(pixel(x, y)) for x in range(w))

    def chunk(kind, data):
        c = kind + data
        return struct.pack('>I', len(data)) + c + struct.pack('>I', zlib.crc32(c) & 0xffffffff)

    data = b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', w, h, 8, 6, 0, 0, 0))
    data += chunk(b'IDAT', zlib.compress(rows, 9)) + chunk(b'IEND', b'')
    with open(os.path.join(ROOT, name), 'wb') as f:
        f.write(data)


def button(colour, glyph, size=32):
    def pixel(x, y):
        if x in (0, size - 1) and y in (0, size - 1):
            return (0, 0, 0, 0)
        if glyph(x / (size - 1), y / (size - 1)):
            return (255, 255, 255, 255)
        return colour + (255,)
    return pixel


def hbars(*rows_and_widths):
    def g(u, v):
        return any(abs(v - r) < 0.05 and a <= u <= b for r, a, b in rows_and_widths)
    return g


def box(a, b, c, d):
    return lambda u, v: a <= u <= c and b <= v <= d


def union(*gs):
    return lambda u, v: any(g(u, v) for g in gs)


def outline(a, b, c, d, t=0.06):
    return lambda u, v: box(a, b, c, d)(u, v) and not box(a + t, b + t, c - t, d - t)(u, v)


def bowl(top, bottom, left, right, t):
    """The right-hand round of a letter: bars from the stem at left out to
    where a half ring of thickness t closes them between top and bottom."""
    cy, ry = (top + bottom) / 2, (bottom - top) / 2
    rx = min(ry, right - left)
    cx = right - rx

    def g(u, v):
        if not top <= v <= bottom:
            return False
        if u <= cx:
            return left <= u and (v <= top + t or v >= bottom - t)
        outer = ((u - cx) / rx) ** 2 + ((v - cy) / ry) ** 2 <= 1
        inner = ((u - cx) / (rx - t)) ** 2 + ((v - cy) / (ry - t)) ** 2 <= 1
        return outer and not inner
    return g


def bold_b():
    # A heavy "B": the stem and two rounds, the lower one wider, so that
    # it reads as bold and not as an "E".
    t = .13
    return union(box(.27, .18, .27 + t, .82), bowl(.18, .5 + t / 2, .27, .66, t), bowl(.5 - t / 2, .82, .27, .73, t))


BLUE, GREEN, GREY, RED, ORANGE = (45, 95, 160), (50, 130, 80), (90, 91, 93), (170, 50, 50), (200, 120, 30)

ICONS = {
    'text_align_left.png': hbars((.25, .2, .8), (.45, .2, .6), (.65, .2, .8), (.8, .2, .55)),
    'text_align_center.png': hbars((.25, .2, .8), (.45, .3, .7), (.65, .2, .8), (.8, .35, .65)),
    'text_align_right.png': hbars((.25, .2, .8), (.45, .4, .8), (.65, .2, .8), (.8, .45, .8)),
    'text_indent_left.png': union(hbars((.25, .2, .8), (.5, .45, .8), (.75, .2, .8)), box(.2, .42, .3, .58)),
    'text_indent_right.png': union(hbars((.25, .2, .8), (.5, .2, .55), (.75, .2, .8)), box(.7, .42, .8, .58)),
    'text_bullets.png': union(hbars((.3, .4, .8), (.5, .4, .8), (.7, .4, .8)),
                              box(.2, .26, .28, .34), box(.2, .46, .28, .54), box(.2, .66, .28, .74)),
    'text_bold.png': bold_b(),
    'text_italic.png': lambda u, v: .2 <= v <= .8 and abs(u - (0.62 - 0.25 * v)) < .08,
    'text_underline.png': union(box(.3, .2, .38, .65), box(.62, .2, .7, .65), box(.3, .58, .7, .65), box(.25, .78, .75, .84)),
    'text_big.png': union(box(.25, .2, .75, .3), box(.45, .2, .55, .8)),
    'text_small.png': union(box(.35, .45, .65, .52), box(.46, .45, .54, .8)),
    'text_subscript.png': union(box(.2, .2, .5, .3), box(.3, .2, .4, .65), box(.6, .65, .8, .8)),
    'text_superscript.png': union(box(.2, .35, .5, .45), box(.3, .35, .4, .8), box(.6, .15, .8, .3)),
    'text_color2.png': union(box(.25, .75, .75, .85), box(.42, .2, .58, .65)),
    'text_bg_color2.png': outline(.2, .2, .8, .8, .12),
    'text_border_color2.png': outline(.2, .2, .8, .8),
    'text_osk.png': union(outline(.15, .3, .85, .75), hbars((.45, .25, .75), (.6, .3, .7))),
    'text_symbols.png': union(outline(.25, .25, .75, .75), box(.45, .35, .55, .65), box(.35, .45, .65, .55)),
    'bgropt_dontscale.png': outline(.35, .35, .65, .65, .08),
    'bgropt_scaleprop.png': outline(.15, .3, .85, .7, .08),
    'bgropt_scale_to_fit.png': outline(.1, .1, .9, .9, .08),
    'bgropt_scale_tile.png': union(outline(.1, .1, .5, .5, .08), outline(.5, .5, .9, .9, .08),
                                   outline(.5, .1, .9, .5, .08), outline(.1, .5, .5, .9, .08)),
    'capture_screen.png': union(outline(.15, .2, .85, .7), box(.4, .7, .6, .82)),
    'capture_selection.png': lambda u, v: outline(.2, .2, .8, .8)(u, v) and int((u + v) * 10) % 2 == 0,
    'close_button.png': lambda u, v: .2 <= u <= .8 and (abs(u - v) < .07 or abs(u + v - 1) < .07),
    'insert_textbox.png': union(box(.25, .2, .75, .3), box(.45, .2, .55, .8)),
    'insert_image.png': union(outline(.15, .2, .85, .8), lambda u, v: v > .5 and v >= .8 - abs(u - .45) * 1.2 and v < .8),
    'insert_snapshot.png': union(outline(.15, .3, .85, .8), box(.4, .2, .6, .3), outline(.4, .45, .6, .65)),
    'insert_flash.png': lambda u, v: (.2 <= v <= .55 and abs(u - (.65 - .5 * (v - .2))) < .08)
                                     or (.45 <= v <= .85 and abs(u - (.6 - .5 * (v - .45))) < .08),
    'insert_button.png': union(box(.45, .2, .55, .8), box(.2, .45, .8, .55)),
}

COLOURS = {'insert_': ORANGE, 'bgropt_': GREEN, 'capture_': BLUE, 'close_': RED}


def colour_of(name):
    for prefix, colour in COLOURS.items():
        if name.startswith(prefix):
            return colour
    return GREY


def main():
    for name, glyph in ICONS.items():
        png(name, 32, 32, button(colour_of(name), glyph))

    # The full-screen bar: a dark rounded band, slightly lighter at the top.
    def bar(x, y):
        r = 10
        cx = min(max(x, r), 379 - r)
        cy = min(max(y, r), 51 - r)
        if (x - cx) ** 2 + (y - cy) ** 2 > r * r:
            return (0, 0, 0, 0)
        c = 70 - y // 2
        return (c, c + 4, c + 10, 230)
    png('fstoolbar_bg.png', 380, 52, bar)

    # The saved-to-page picture: a page with a tick.
    def saved(x, y):
        u, v = x / 127, y / 127
        if not box(.15, .08, .85, .92)(u, v):
            return (0, 0, 0, 0)
        tick = (abs(v - (u + .25)) < .05 and .3 <= u <= .45) or (abs(v - (1.15 - u)) < .05 and .45 <= u <= .75)
        if tick:
            return (40, 150, 70, 255)
        if outline(.15, .08, .85, .92, .03)(u, v):
            return (90, 91, 93, 255)
        return (250, 250, 250, 240)
    png('save_to_vellumo.png', 128, 128, saved)


if __name__ == '__main__':
    main()
