#!/usr/bin/env python3
"""Draws the command pictures of vellumo and the wheel's icon grids from the
table resources/pictures.tsv. Run from anywhere after changing the table or a
drawing below; the pictures are kept in the repository, so builds and tests
need neither the icon theme nor this script.

Each table row names a resource (a path under resources/; "name.png:c,r" is
cell c,r of a grid declared by a row whose variant is "grid"), the picture it
shows (an icon of the Breeze theme, Debian package breeze-icon-theme, or
"own:NAME" for a drawing of this script), its size and its variant:

  plain       the icon in its own colours, for menus on a light background
  active      a white icon on a blue button, for the dark tool bars
  disabled    a pale icon on a grey button
  up          a light icon on nothing, for the wheel's dark ring
  ring        the icon in its own dark ink on nothing, for the wheel's light
              outer ring (a light icon would vanish on its grey)
  updisabled  a dim grey icon on nothing, the ring's disabled look
  centre      a white icon on a blue disc, for the middle of the wheel

Every picture is written as one SVG document and rasterised by rsvg-convert
(package librsvg2-bin). Usage: make-pictures.py [--theme DIR] [--check]
--check only reports the rows whose icon the theme lacks."""
import argparse
import base64
import os
import subprocess
import sys
import tempfile

ROOT = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'resources'))
TABLE = os.path.join(ROOT, 'pictures.tsv')
CONTEXTS = ('actions', 'devices', 'places', 'apps', 'categories', 'mimetypes', 'status', 'preferences')
SIZES = ('32', '22', '48', '64', '16')

INK = '#232629'       # the theme's text colour
ACCENT = '#3daee9'    # the theme's highlight colour


def read_table(path):
    rows = []
    with open(path, encoding='utf-8') as f:
        for number, line in enumerate(f, 1):
            line = line.rstrip('\n')
            if not line.strip() or line.startswith('#'):
                continue
            fields = line.split('\t')
            if len(fields) != 4:
                sys.exit('%s:%d: want 4 tab-separated fields, got %d' % (path, number, len(fields)))
            name, icon, size, variant = fields
            w, h = (int(v) for v in size.split('x'))
            rows.append((name, icon, w, h, variant))
    return rows


def theme_file(theme, icon):
    for context in CONTEXTS:
        for size in SIZES:
            path = os.path.join(theme, context, size, icon + '.svg')
            if os.path.exists(path):
                return path
    return None


# --- Own drawings, in a 24 by 24 box unless said otherwise ------------------

def shape_square(fill, hatch=False):
    outline = '<rect x="4" y="5" width="16" height="14" rx="1" fill="%s" stroke="%s" stroke-width="1.6"/>'
    if not hatch:
        return outline % (fill, INK)
    # A see-through fill: a faint tint crossed by thin diagonal lines.
    lines = ''.join('<line x1="%g" y1="19" x2="%g" y2="5" stroke="%s" stroke-width="1"/>' % (x, x + 8, INK)
                    for x in (-4, 0, 4, 8, 12, 16, 20))
    return ('<clipPath id="hc"><rect x="4" y="5" width="16" height="14"/></clipPath>'
            '<rect x="4" y="5" width="16" height="14" fill="%s" opacity="0.3"/>'
            '<g clip-path="url(#hc)">%s</g>' % (INK, lines)) + outline % ('none', INK)


def arrow_both():
    return ('<line x1="5" y1="19" x2="19" y2="5" stroke="%s" stroke-width="1.8"/>'
            '<path d="M19 5 L12.5 6.5 L17.5 11.5 Z M5 19 L11.5 17.5 L6.5 12.5 Z" fill="%s"/>' % (INK, INK))


def arrow_to():
    return ('<line x1="5" y1="19" x2="18" y2="6" stroke="%s" stroke-width="1.8"/>'
            '<path d="M19.5 4.5 L12.5 6.5 L17.5 11.5 Z" fill="%s"/>' % (INK, INK))


def cover_sheet():
    # A page whose lower part a sheet hides, with the sheet's grip.
    return ('<rect x="4" y="2.5" width="16" height="19" rx="1" fill="none" stroke="%s" stroke-width="1.4"/>'
            '<path d="M7 6.5 H17 M7 9.5 H14" stroke="%s" stroke-width="1.2"/>'
            '<rect x="4" y="12" width="16" height="9.5" rx="1" fill="%s"/>'
            '<path d="M9.5 14.5 H14.5 M9.5 16.5 H14.5" stroke="#ffffff" stroke-width="1"/>' % (INK, INK, INK))


def width_line(k):
    return '<line x1="4" y1="20" x2="20" y2="4" stroke="%s" stroke-width="%g" stroke-linecap="round"/>' % (
        INK, 1.2 + 1.6 * (k - 1))


def label(text):
    size = 11 if len(text) <= 3 else 8.5
    return ('<text x="12" y="%g" font-family="DejaVu Sans" font-weight="bold" font-size="%g" '
            'text-anchor="middle" fill="%s">%s</text>' % (12 + size * 0.36, size, INK, text))


def annotate():
    return ('<rect x="2.5" y="3.5" width="19" height="13" rx="1" fill="none" stroke="%s" stroke-width="1.4"/>'
            '<path d="M9 19 L15 19 M12 16.5 L12 19" stroke="%s" stroke-width="1.4"/>'
            '<path d="M5 13 C7 8, 9 14, 11 9 S 15 7, 17 10" fill="none" stroke="%s" stroke-width="1.6" '
            'stroke-linecap="round"/>' % (INK, INK, ACCENT))


def logo():
    # A board on its easel with a stroke of ink: the whiteboard program.
    return ('<rect x="2" y="3" width="20" height="14" rx="1.5" fill="#ffffff" stroke="#31363b" stroke-width="1.4"/>'
            '<path d="M8 17 L6 22 M16 17 L18 22 M12 17 L12 21" stroke="#31363b" stroke-width="1.4" '
            'stroke-linecap="round"/>'
            '<path d="M5 12.5 C7.5 6, 9.5 14, 12 8.5 S 16.5 6.5, 19 9" fill="none" stroke="#f67400" '
            'stroke-width="2" stroke-linecap="round"/>')


def wheel_logo():
    # The wheel itself: a ring of four slots around a pen tip.
    parts = ['<circle cx="12" cy="12" r="10" fill="#31363b" stroke="#eff0f1" stroke-width="1"/>']
    for i, colour in enumerate(('#f67400', '#27ae60', '#3daee9', '#fdbc4b')):
        parts.append('<path d="M12 12 L%s Z" fill="%s" transform="rotate(%d 12 12)"/>' % (
            '12 3 A9 9 0 0 1 18.36 5.64', colour, 90 * i))
    parts.append('<circle cx="12" cy="12" r="4.5" fill="#31363b" stroke="#eff0f1" stroke-width="0.8"/>')
    parts.append('<path d="M10.2 14.2 L10.6 11.4 L13.8 8.2 L15.8 10.2 L12.6 13.4 Z" fill="#eff0f1"/>')
    return ''.join(parts)


def toggle(on, w, h):
    r = h / 2
    fill = '#27ae60' if on else '#7f8c8d'
    knob = w - r if on else r
    text_x = (w - h) / 2 if on else (w + h) / 2 - 1
    return ('<rect x="0.5" y="0.5" width="%g" height="%g" rx="%g" fill="%s" stroke="#31363b"/>'
            '<circle cx="%g" cy="%g" r="%g" fill="#fcfcfc" stroke="#31363b" stroke-width="0.8"/>'
            '<text x="%g" y="%g" font-family="DejaVu Sans" font-weight="bold" font-size="9" fill="#ffffff" '
            'text-anchor="middle">%s</text>' % (
                w - 1, h - 1, r - 0.5, fill, knob, r, r - 2.5, text_x, r + 3.2, 'ON' if on else 'OFF'))


def tab(pointing_left, w, h):
    x0, x1 = (w * 0.65, w * 0.3) if pointing_left else (w * 0.3, w * 0.65)
    return ('<defs><linearGradient id="tg" x1="0" y1="0" x2="1" y2="0">'
            '<stop offset="0" stop-color="#6e777f"/><stop offset="1" stop-color="#3c464f"/></linearGradient></defs>'
            '<path d="M%g 0 L%g %g Q0 %g 0 %g L0 %g Q0 %g %g %g L%g %g Z" fill="url(#tg)" stroke="#232629"/>'
            '<path d="M%g %g L%g %g L%g %g" fill="none" stroke="#ffffff" stroke-width="2.2" '
            'stroke-linecap="round" stroke-linejoin="round"/>' % (
                w, w * 0.4, 0, 6, 12, h - 12, h - 6, w * 0.4, h, w, h,
                x0, h / 2 - 7, x1, h / 2, x0, h / 2 + 7))


def dot(on, w, h):
    return '<circle cx="%g" cy="%g" r="%g" fill="%s"/>' % (w / 2, h / 2, min(w, h) / 2, ACCENT if on else '#9aa0a6')


GLYPHS = {
    'square-filled': lambda: shape_square(INK),
    'square-shaded': lambda: shape_square('none', hatch=True),
    'ellipse-filled': lambda: '<ellipse cx="12" cy="12" rx="9" ry="7" fill="%s" stroke="%s" stroke-width="1.6"/>'
    % (INK, INK),
    # Outlines and a line drawn bold enough to read on the wheel's light
    # outer ring, where the theme's thin ones fade into its grey.
    'square-outline': lambda: '<rect x="4" y="5" width="16" height="14" rx="1" fill="none" stroke="%s" '
    'stroke-width="2.2"/>' % INK,
    'ellipse-outline': lambda: '<ellipse cx="12" cy="12" rx="8.5" ry="6.5" fill="none" stroke="%s" '
    'stroke-width="2.2"/>' % INK,
    # Short enough to fit the ring's band whole, and slanting across it in
    # its slot (lower left) so that it does not pass for a slot separator.
    'line': lambda: '<line x1="5.5" y1="8" x2="18.5" y2="16" stroke="%s" stroke-width="2.6" '
    'stroke-linecap="round"/>' % INK,
    'arrow-both': arrow_both,
    'arrow-to': arrow_to,
    'cover-sheet': cover_sheet,
    'annotate': annotate,
    'logo': logo,
    'wheel-logo': wheel_logo,
}
for k in range(1, 5):
    GLYPHS['width-%d' % k] = (lambda k=k: width_line(k))
for percent in (50, 100, 200, 300, 500):
    GLYPHS['zoom-%d' % percent] = (lambda p=percent: label('%d%%' % p))

# Drawings that fill the whole picture and keep their colours in every variant.
WHOLE = {
    'toggle-on': lambda w, h: toggle(True, w, h),
    'toggle-off': lambda w, h: toggle(False, w, h),
    'tab-expand': lambda w, h: tab(True, w, h),
    'tab-collapse': lambda w, h: tab(False, w, h),
    'dot-on': lambda w, h: dot(True, w, h),
    'dot-off': lambda w, h: dot(False, w, h),
}
COLOURED = {'logo', 'wheel-logo'}


# --- Variants -----------------------------------------------------------------

FILTERS = (
    '<filter id="white" x="0" y="0" width="1" height="1" color-interpolation-filters="sRGB">'
    '<feColorMatrix type="matrix" values="0 0 0 0 1  0 0 0 0 1  0 0 0 0 1  0 0 0 1 0"/></filter>'
    '<filter id="light" x="0" y="0" width="1" height="1" color-interpolation-filters="sRGB">'
    '<feColorMatrix type="matrix" values="0 0 0 0 0.94  0 0 0 0 0.95  0 0 0 0 0.96  0 0 0 1 0"/></filter>'
    '<filter id="pale" x="0" y="0" width="1" height="1" color-interpolation-filters="sRGB">'
    '<feColorMatrix type="matrix" values="0 0 0 0 0.93  0 0 0 0 0.94  0 0 0 0 0.95  0 0 0 0.75 0"/></filter>'
    '<filter id="dim" x="0" y="0" width="1" height="1" color-interpolation-filters="sRGB">'
    '<feColorMatrix type="matrix" values="0 0 0 0 0.42  0 0 0 0 0.44  0 0 0 0 0.46  0 0 0 1 0"/></filter>'
    '<filter id="shadow" x="-0.2" y="-0.2" width="1.4" height="1.4">'
    '<feGaussianBlur in="SourceAlpha" stdDeviation="0.8"/><feOffset dx="0.6" dy="0.8" result="b"/>'
    '<feFlood flood-color="#000000" flood-opacity="0.8"/><feComposite in2="b" operator="in"/>'
    '<feMerge><feMergeNode/><feMergeNode in="SourceGraphic"/></feMerge></filter>'
    '<linearGradient id="blue" x1="0" y1="0" x2="0" y2="1">'
    '<stop offset="0" stop-color="#62b7ea"/><stop offset="1" stop-color="#1d6aa5"/></linearGradient>'
    '<linearGradient id="grey" x1="0" y1="0" x2="0" y2="1">'
    '<stop offset="0" stop-color="#c4c8cc"/><stop offset="1" stop-color="#8c949a"/></linearGradient>'
    '<radialGradient id="disc" cx="0.5" cy="0.35" r="0.65">'
    '<stop offset="0" stop-color="#7cc8f2"/><stop offset="1" stop-color="#165a8f"/></radialGradient>'
)


def glyph_element(kind, source, x, y, size, uid):
    """The icon placed in the square (x, y, size)."""
    if kind == 'theme':
        with open(source, 'rb') as f:
            data = base64.b64encode(f.read()).decode('ascii')
        return ('<image x="%g" y="%g" width="%g" height="%g" preserveAspectRatio="xMidYMid meet" '
                'xlink:href="data:image/svg+xml;base64,%s"/>' % (x, y, size, size, data))
    body = GLYPHS[source]().replace('id="hc"', 'id="hc%s"' % uid).replace('url(#hc)', 'url(#hc%s)' % uid)
    return '<svg x="%g" y="%g" width="%g" height="%g" viewBox="0 0 24 24">%s</svg>' % (x, y, size, size, body)


def picture(kind, source, variant, x, y, w, h, uid):
    """SVG of one picture in the rectangle (x, y, w, h)."""
    if kind == 'whole':
        return '<svg x="%g" y="%g" width="%g" height="%g">%s</svg>' % (x, y, w, h, WHOLE[source](w, h))
    side = min(w, h)
    keep = kind == 'own' and source in COLOURED
    if variant == 'plain':
        m = side * 0.06
        return glyph_element(kind, source, x + m, y + m, side - 2 * m, uid)
    if variant in ('active', 'disabled'):
        m = side * 0.2
        plate = '<rect x="%g" y="%g" width="%g" height="%g" rx="%g" fill="url(#%s)" stroke="%s"/>' % (
            x + 1, y + 1, w - 2, h - 2, side * 0.2, 'blue' if variant == 'active' else 'grey',
            '#134a75' if variant == 'active' else '#6d7378')
        tint = 'white' if variant == 'active' else 'pale'
        glyph = glyph_element(kind, source, x + (w - side) / 2 + m, y + (h - side) / 2 + m, side - 2 * m, uid)
        if keep:
            return plate + glyph
        return plate + '<g filter="url(#%s)">%s</g>' % (tint, glyph)
    if variant == 'ring':
        m = side * 0.08
        return glyph_element(kind, source, x + m, y + m, side - 2 * m, uid)
    if variant in ('up', 'updisabled'):
        m = side * 0.08
        glyph = glyph_element(kind, source, x + m, y + m, side - 2 * m, uid)
        if variant == 'updisabled':
            return '<g filter="url(#dim)">%s</g>' % glyph
        if keep:
            return '<g filter="url(#shadow)">%s</g>' % glyph
        return '<g filter="url(#shadow)"><g filter="url(#light)">%s</g></g>' % glyph
    if variant == 'centre':
        disc = '<circle cx="%g" cy="%g" r="%g" fill="url(#disc)" stroke="#0d3a5c" stroke-width="1.5"/>' % (
            x + w / 2, y + h / 2, side / 2 - 1.5)
        m = side * 0.22
        glyph = glyph_element(kind, source, x + m, y + m, side - 2 * m, uid)
        if keep:
            return disc + glyph
        return disc + '<g filter="url(#white)">%s</g>' % glyph
    sys.exit('unknown variant %r' % variant)


def document(w, h, body):
    return ('<svg xmlns="http://www.w3.org/2000/svg" xmlns:xlink="http://www.w3.org/1999/xlink" '
            'width="%d" height="%d" viewBox="0 0 %d %d"><defs>%s</defs>%s</svg>' % (w, h, w, h, FILTERS, body))


def rasterise(svg, w, h, out):
    os.makedirs(os.path.dirname(out), exist_ok=True)
    with tempfile.NamedTemporaryFile('w', suffix='.svg', delete=False, encoding='utf-8') as f:
        f.write(svg)
        name = f.name
    try:
        subprocess.run(['rsvg-convert', '-w', str(w), '-h', str(h), '-f', 'png', '-o', out, name], check=True)
    finally:
        os.unlink(name)


def resolve(theme, icon):
    if icon.startswith('own:'):
        name = icon[4:]
        if name in WHOLE:
            return 'whole', name
        if name in GLYPHS:
            return 'own', name
        sys.exit('no drawing named %r' % name)
    path = theme_file(theme, icon)
    return ('theme', path) if path else (None, icon)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument('--theme', default='/usr/share/icons/breeze')
    parser.add_argument('--check', action='store_true')
    args = parser.parse_args()
    rows = read_table(TABLE)

    missing = [icon for _, icon, _, _, _ in rows if icon != '-' and resolve(args.theme, icon)[0] is None]
    if missing:
        sys.exit('the theme in %s lacks: %s (apt-get install breeze-icon-theme)' % (
            args.theme, ', '.join(sorted(set(missing)))))
    if args.check:
        return

    grids = {}
    for name, icon, w, h, variant in rows:
        if variant == 'grid':
            grids[name] = (w, h, [])
    for uid, (name, icon, w, h, variant) in enumerate(rows):
        if variant == 'grid':
            continue
        kind, source = resolve(args.theme, icon)
        if ':' in name:
            grid, cell = name.split(':')
            if grid not in grids:
                sys.exit('%s: no grid row for %s' % (name, grid))
            col, row = (int(v) for v in cell.split(','))
            grids[grid][2].append(picture(kind, source, variant, col * w, row * h, w, h, uid))
        else:
            rasterise(document(w, h, picture(kind, source, variant, 0, 0, w, h, uid)), w, h,
                      os.path.join(ROOT, name))
    for grid, (w, h, cells) in grids.items():
        rasterise(document(w, h, ''.join(cells)), w, h, os.path.join(ROOT, grid))


if __name__ == '__main__':
    main()
