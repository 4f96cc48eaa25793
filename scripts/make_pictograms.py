#!/usr/bin/env python3
"""Writes the program's pictograms: app/pictograms/<name>.svg, compiled into the program as resources.

One style for every picture: a 32 x 32 grid, 2 px outlines in dark slate on even coordinates (so
the lines fall on whole pixels at 16 and 32 px), saturated fills that read on light and on dark
backgrounds. Names starting with "mv-" are the program's own commands; the others carry the
freedesktop name of a generic command and stand in when no icon theme has that name.

Run it again after changing a picture: python3 scripts/make_pictograms.py
"""
import cmath
import math
import os
import re

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, '..', 'app', 'pictograms')

INK = '#1f2a36'      # outlines
PAPER = '#f4f6f8'    # document and window bodies
BLUE = '#3b7bd4'
SKY = '#8fc1ff'
GREEN = '#3aa655'
LEAF = '#7fd36b'
ORANGE = '#f08a24'
RED = '#e0443a'
PURPLE = '#8a4fd8'
YELLOW = '#f5c518'
GREY = '#8d99a6'
TEAL = '#1fb0b0'

pictures = {}


def picture(name):
    def wrap(fn):
        pictures[name] = fn
        return fn
    return wrap


def halo(body):
    """The same drawing as a pale rim under every line: dark outlines stay readable on dark backgrounds
    and the rim disappears on light ones."""
    rim = re.sub(r'fill="[^"]*"', 'fill="none"', body)
    rim = re.sub(r'stroke="(?!none)[^"]*"', 'stroke="#ffffff" stroke-opacity="0.6"', rim)
    rim = re.sub(r'stroke-width="([0-9.]+)"', lambda m: 'stroke-width="%s"' % f(float(m.group(1)) + 2), rim)
    rim = re.sub(r' transform="[^"]*"', lambda m: m.group(0), rim)
    return '<g>' + rim + '</g>'


def svg(body, defs=''):
    body = halo(body) + body
    head = '<svg xmlns="http://www.w3.org/2000/svg" width="32" height="32" viewBox="0 0 32 32">'
    if defs:
        head += '<defs>' + defs + '</defs>'
    return head + body + '</svg>\n'


def f(v):
    s = ('%.2f' % v).rstrip('0').rstrip('.')
    return '0' if s in ('-0', '') else s


def path_of(points, close=True):
    d = 'M' + ' L'.join('%s %s' % (f(x), f(y)) for x, y in points)
    return d + (' Z' if close else '')


def shape(d, fill='none', stroke=INK, width=2, extra=''):
    return '<path d="%s" fill="%s" stroke="%s" stroke-width="%s" stroke-linejoin="round" stroke-linecap="round"%s/>' % (
        d, fill, stroke, f(width), extra)


def rect(x, y, w, h, fill=PAPER, stroke=INK, width=2, r=0):
    return '<rect x="%s" y="%s" width="%s" height="%s" rx="%s" fill="%s" stroke="%s" stroke-width="%s"/>' % (
        f(x), f(y), f(w), f(h), f(r), fill, stroke, f(width))


def circle(cx, cy, r, fill=PAPER, stroke=INK, width=2):
    return '<circle cx="%s" cy="%s" r="%s" fill="%s" stroke="%s" stroke-width="%s"/>' % (
        f(cx), f(cy), f(r), fill, stroke, f(width))


def dot(cx, cy, r, fill=INK):
    # A hair-thin stroke of its own colour, so that the halo below gives dots a rim too.
    return '<circle cx="%s" cy="%s" r="%s" fill="%s" stroke="%s" stroke-width="0.01"/>' % (f(cx), f(cy), f(r), fill,
                                                                                              fill)


def line(x1, y1, x2, y2, stroke=INK, width=2):
    return shape('M%s %s L%s %s' % (f(x1), f(y1), f(x2), f(y2)), stroke=stroke, width=width)


def arrow(x1, y1, x2, y2, stroke=INK, width=2, head=4.5):
    """A line from (x1, y1) with a filled head at (x2, y2)."""
    a = math.atan2(y2 - y1, x2 - x1)
    bx, by = x2 - head * math.cos(a), y2 - head * math.sin(a)
    left = (bx + head * 0.6 * math.sin(a), by - head * 0.6 * math.cos(a))
    right = (bx - head * 0.6 * math.sin(a), by + head * 0.6 * math.cos(a))
    return line(x1, y1, bx, by, stroke, width) + shape(path_of([(x2, y2), left, right]), fill=stroke, stroke=stroke,
                                                       width=1)


def transform(body, dx=0, dy=0, scale=1):
    return '<g transform="translate(%s %s) scale(%s)">%s</g>' % (f(dx), f(dy), f(scale), body)


# ---- shared motifs ------------------------------------------------------------------------

def mandelbrot_outline(cx=16, cy=16, size=13):
    """The main cardioid and the period-2 bulb, as one outline: c = w/2 - w^2/4 on |w| = 1."""
    pts = []
    for i in range(64):
        t = 2 * math.pi * i / 64
        w = cmath.exp(1j * t)
        c = w / 2 - w * w / 4
        pts.append(c)
    # the set spans x from -1.25 (the bulb's tip) to 0.25; the antenna reaches further left
    scale = size / 0.8
    mid = -0.55
    body = shape(path_of([(cx + (c.real - mid) * scale, cy - c.imag * scale) for c in pts]), fill=PURPLE)
    bulb = circle(cx + (-1 - mid) * scale, cy, 0.25 * scale, fill=PURPLE)
    tip = line(cx + (-1.25 - mid) * scale, cy, cx + (-1.55 - mid) * scale, cy, width=1.5)
    return tip + bulb + body


def fern(cx=16, bottom=29, height=26, colour=GREEN, leaf=LEAF):
    """A frond: a curved stem with leaflets that shrink towards the tip."""
    out = []
    stem = []
    n = 9
    for i in range(n + 1):
        t = i / n
        stem.append((cx + 3 * math.sin(t * 2.2) - 1, bottom - t * height))
    out.append(shape(path_of(stem, close=False), stroke=colour, width=2))
    for i in range(1, n):
        t = i / n
        x, y = stem[i]
        length = 8 * (1 - t) + 2
        for side in (-1, 1):
            tipx, tipy = x + side * length, y - length * 0.45
            out.append(shape('M%s %s Q%s %s %s %s Q%s %s %s %s Z' % (
                f(x), f(y), f(x + side * length * 0.5), f(y - length * 0.7), f(tipx), f(tipy),
                f(x + side * length * 0.6), f(y + 0.2), f(x), f(y)), fill=leaf, stroke=colour, width=1))
    return ''.join(out)


def attractor_loop(cx=16, cy=16, sx=11, sy=8, colour=ORANGE):
    """Two interlaced lobes, the picture of a strange attractor."""
    pts = []
    for i in range(240):
        t = 2 * math.pi * i / 240 * 3
        r = 1 + 0.12 * math.sin(t * 1.7)
        x = math.sin(t) * r
        y = math.sin(2 * t) / 2 * r + 0.08 * math.cos(t * 3)
        pts.append((cx + x * sx, cy + y * sy * 1.6))
    return shape(path_of(pts, close=False), stroke=INK, width=3.2) + shape(path_of(pts, close=False), stroke=colour,
                                                                            width=1.6)


def quaternion_body(cx=16, cy=16, r=11):
    grad = ('<radialGradient id="q" cx="0.38" cy="0.35" r="0.75">'
            '<stop offset="0" stop-color="#f3e6ff"/><stop offset="0.5" stop-color="%s"/>'
            '<stop offset="1" stop-color="#3b1c6b"/></radialGradient>' % PURPLE)
    pts = []
    for i in range(72):
        t = 2 * math.pi * i / 72
        rr = r * (1 + 0.07 * math.cos(5 * t + 0.3) + 0.04 * math.cos(9 * t))
        pts.append((cx + rr * math.cos(t), cy + rr * math.sin(t)))
    return grad, shape(path_of(pts), fill='url(#q)')


def orbit_dots(cx=16, cy=16, size=12, colour=RED):
    out = []
    for i in range(22):
        t = i * 2.39996
        r = size * math.sqrt((i + 1) / 22)
        out.append(dot(cx + r * math.cos(t), cy + r * math.sin(t), 1.2 + 0.6 * (i % 3 == 0), colour if i % 2 else BLUE))
    return ''.join(out)


def palette_strip(x=3, y=10, w=26, h=10, gid='p'):
    stops = [(0, RED), (0.25, YELLOW), (0.5, GREEN), (0.75, BLUE), (1, PURPLE)]
    defs = '<linearGradient id="%s" x1="0" y1="0" x2="1" y2="0">%s</linearGradient>' % (
        gid, ''.join('<stop offset="%s" stop-color="%s"/>' % (f(o), c) for o, c in stops))
    return defs, rect(x, y, w, h, fill='url(#%s)' % gid, r=1)


def film_strip(x=2, y=6, w=28, h=20):
    out = [rect(x, y, w, h, fill='#2d3742', r=1.5)]
    for i in range(6):
        hx = x + 2 + i * (w - 4) / 6 + 0.8
        out.append(rect(hx, y + 1.5, 2.4, 2, fill=PAPER, stroke='none', width=0))
        out.append(rect(hx, y + h - 3.5, 2.4, 2, fill=PAPER, stroke='none', width=0))
    out.append(rect(x + 3, y + 5, w - 6, h - 10, fill=SKY, stroke='none', width=0))
    return ''.join(out)


def document(x=6, y=3, w=20, h=26, fold=6, fill=PAPER):
    d = path_of([(x, y), (x + w - fold, y), (x + w, y + fold), (x + w, y + h), (x, y + h)])
    return shape(d, fill=fill) + shape(path_of([(x + w - fold, y), (x + w - fold, y + fold), (x + w, y + fold)],
                                               close=False), width=1.5)


def window_frame(x=3, y=5, w=26, h=22, title=BLUE):
    return rect(x, y, w, h, fill=PAPER) + rect(x, y, w, 5, fill=title)


def plus_badge(cx=25, cy=25):
    return circle(cx, cy, 5.5, fill=GREEN, stroke=INK, width=1.5) + line(cx - 3, cy, cx + 3, cy, stroke='#ffffff',
                                                                         width=2) + line(cx, cy - 3, cx, cy + 3,
                                                                                         stroke='#ffffff', width=2)


def magnifier(cx=20, cy=20, r=6, sign=''):
    out = line(cx + r * 0.7, cy + r * 0.7, cx + r * 1.6, cy + r * 1.6, width=3.5) + circle(cx, cy, r, fill='#e8f3ff')
    if sign in ('+', '-'):
        out += line(cx - r / 2, cy, cx + r / 2, cy)
    if sign == '+':
        out += line(cx, cy - r / 2, cx, cy + r / 2)
    return out


def circular_arrow(cx=16, cy=16, r=9, start=-60, sweep=290, colour=INK, width=2.5):
    a0, a1 = math.radians(start), math.radians(start + sweep)
    x0, y0 = cx + r * math.cos(a0), cy + r * math.sin(a0)
    x1, y1 = cx + r * math.cos(a1), cy + r * math.sin(a1)
    large = 1 if sweep > 180 else 0
    body = shape('M%s %s A%s %s 0 %d 1 %s %s' % (f(x0), f(y0), f(r), f(r), large, f(x1), f(y1)), stroke=colour,
                 width=width)
    tangent = a1 + math.pi / 2
    tip = (x1 + 4 * math.cos(tangent), y1 + 4 * math.sin(tangent))
    back = (x1 - 1 * math.cos(tangent), y1 - 1 * math.sin(tangent))
    left = (back[0] + 3.5 * math.cos(a1), back[1] + 3.5 * math.sin(a1))
    right = (back[0] - 3.5 * math.cos(a1), back[1] - 3.5 * math.sin(a1))
    return body + shape(path_of([tip, left, right]), fill=colour, stroke=colour, width=1)


def julia_dust(cx=16, cy=16, size=10, colour=BLUE):
    """A connected Julia set outline (c = -0.12 + 0.75i, the rabbit), by a few inverse iterations."""
    c = complex(-0.122, 0.745)
    pts = [complex(1.5, 0)]
    for _ in range(7):
        nxt = []
        for z in pts:
            w = cmath.sqrt(z - c)
            nxt += [w, -w]
        pts = nxt
    return ''.join(dot(cx + p.real * size / 1.6, cy - p.imag * size / 1.6, 0.9, colour) for p in pts)


def mountains():
    return (shape(path_of([(2, 27), (11, 10), (16, 17), (21, 8), (30, 27)]), fill=GREEN) +
            shape(path_of([(11, 10), (8.5, 15), (11, 14), (13, 15.5)]), fill='#ffffff', width=1) +
            shape(path_of([(21, 8), (18.5, 13), (21, 12), (23.5, 13.5)]), fill='#ffffff', width=1))


def image_tile(x=4, y=6, w=24, h=20):
    return (rect(x, y, w, h, fill=SKY) + shape(path_of([(x, y + h), (x + w * 0.35, y + h * 0.45),
                                                          (x + w * 0.6, y + h * 0.75), (x + w * 0.75, y + h * 0.55),
                                                          (x + w, y + h)]), fill=GREEN, width=1.5) +
            circle(x + w * 0.75, y + h * 0.3, 2.5, fill=YELLOW, width=1.5))


# ---- the program's own commands -----------------------------------------------------------

@picture('mv-new-escape')
def _():
    return svg(mandelbrot_outline(15, 14, 11) + plus_badge())


@picture('mv-new-ifs')
def _():
    return svg(fern(14, 29, 26) + plus_badge())


@picture('mv-new-attractor')
def _():
    return svg(attractor_loop(14, 13, 11, 7) + plus_badge())


@picture('mv-new-quaternion')
def _():
    g, body = quaternion_body(14, 14, 11)
    return svg(body + plus_badge(), g)


@picture('mv-new-orbit')
def _():
    return svg(orbit_dots(14, 14, 12) + plus_badge())


@picture('mv-select-fractal')
def _():
    pointer = path_of([(18, 14), (18, 30), (22, 26), (25, 31), (28, 29.5), (25, 24.5), (30, 24)])
    return svg(mandelbrot_outline(14, 12, 10) + shape(pointer, fill='#ffffff'))


@picture('mv-color-control')
def _():
    d, strip = palette_strip(3, 8, 26, 10)
    sliders = ''.join(shape(path_of([(x, 20), (x - 3.5, 26), (x + 3.5, 26)]), fill=PAPER, width=1.5)
                      for x in (8, 16, 24))
    return svg(strip + sliders, d)


@picture('mv-load-palette')
def _():
    d, strip = palette_strip(3, 18, 26, 10)
    return svg(strip + arrow(16, 2, 16, 16, stroke=BLUE, width=3, head=6), d)


@picture('mv-save-palette')
def _():
    d, strip = palette_strip(3, 4, 26, 10)
    tray = shape(path_of([(5, 22), (5, 29), (27, 29), (27, 22)], close=False), width=2.5)
    return svg(strip + tray + arrow(16, 15, 16, 27, stroke=GREEN, width=3, head=6), d)


@picture('mv-landscape')
def _():
    return svg(mountains())


@picture('mv-julia-window')
def _():
    return svg(window_frame(2, 3, 28, 26) + julia_dust(16, 18, 11))


@picture('mv-textures')
def _():
    out = [rect(3, 3, 26, 26, fill=PAPER)]
    for i in range(4):
        for j in range(4):
            colour = ORANGE if (i + j) % 2 else '#ffd9a8'
            out.append(rect(4 + i * 6, 4 + j * 6, 6, 6, fill=colour, stroke='none', width=0))
    for k in range(1, 4):
        out.append(line(4, 4 + k * 6, 28, 4 + k * 6, stroke='#b25d12', width=1))
        out.append(line(4 + k * 6, 4, 4 + k * 6, 28, stroke='#b25d12', width=1))
    out.append(rect(3, 3, 26, 26, fill='none'))
    return svg(''.join(out))


@picture('mv-filters')
def _():
    funnel = path_of([(3, 5), (29, 5), (19, 17), (19, 27), (13, 30), (13, 17)])
    drops = dot(9, 9, 1.5, RED) + dot(16, 9, 1.5, GREEN) + dot(23, 9, 1.5, BLUE)
    return svg(shape(funnel, fill=SKY) + drops)


@picture('mv-smoothing')
def _():
    grad = ('<linearGradient id="s" x1="0" y1="0" x2="1" y2="0"><stop offset="0" stop-color="#1b2a6b"/>'
            '<stop offset="1" stop-color="#9fd0ff"/></linearGradient>')
    steps = ''.join(rect(3 + i * 4.33, 4, 4.33, 10, fill=c, stroke='none', width=0) for i, c in enumerate(
        ['#1b2a6b', '#2d4a94', '#456ab8', '#6390d8', '#80b0ee', '#9fd0ff']))
    return svg(steps + rect(3, 4, 26, 10, fill='none') + rect(3, 18, 26, 10, fill='url(#s)'), grad)


@picture('mv-centering')
def _():
    return svg(circle(16, 16, 11, fill='none') + circle(16, 16, 5, fill=RED) + line(16, 1, 16, 8) +
               line(16, 24, 16, 31) + line(1, 16, 8, 16) + line(24, 16, 31, 16))


def sample_grid(points):
    out = [rect(4, 4, 24, 24, fill=PAPER)]
    for k in (12, 20):
        out.append(line(4, k, 28, k, stroke=GREY, width=1))
        out.append(line(k, 4, k, 28, stroke=GREY, width=1))
    out += [dot(x, y, 2.2, RED) for x, y in points]
    return svg(''.join(out))


@picture('mv-aa-none')
def _():
    return sample_grid([(16, 16)])


@picture('mv-aa-three')
def _():
    return sample_grid([(10, 10), (22, 13), (13, 22)])


@picture('mv-aa-four')
def _():
    return sample_grid([(10, 10), (22, 10), (10, 22), (22, 22)])


@picture('mv-aa-nine')
def _():
    return sample_grid([(8 + 8 * i, 8 + 8 * j) for i in range(3) for j in range(3)])


@picture('mv-histogram')
def _():
    heights = [6, 12, 20, 24, 17, 10, 14, 5]
    bars = ''.join(rect(3 + i * 3.25, 28 - h, 3.25, h, fill=TEAL, width=1) for i, h in enumerate(heights))
    return svg(bars + line(2, 29, 30, 29))


@picture('mv-color-balance')
def _():
    d = ('<linearGradient id="b" x1="0" y1="0" x2="1" y2="0"><stop offset="0" stop-color="#000000"/>'
         '<stop offset="1" stop-color="#ffffff"/></linearGradient>')
    marks = (shape(path_of([(4, 20), (0.5, 27), (7.5, 27)]), fill='#000000', stroke=INK, width=1.5) +
             shape(path_of([(16, 20), (12.5, 27), (19.5, 27)]), fill=GREY, stroke=INK, width=1.5) +
             shape(path_of([(28, 20), (24.5, 27), (31.5, 27)]), fill='#ffffff', stroke=INK, width=1.5))
    return svg(rect(3, 5, 26, 11, fill='url(#b)') + marks, d)


@picture('mv-attractor-iterations')
def _():
    return svg(circular_arrow(16, 16, 12, -60, 290, BLUE, 2.5) + attractor_loop(16, 16, 6, 4))


@picture('mv-point-size')
def _():
    return svg(dot(6, 20, 2) + dot(14, 18, 3.2) + dot(25, 15.5, 5.5, ORANGE) + circle(25, 15.5, 5.5, fill='none'))


def film_with(overlay, defs=''):
    return svg(film_strip() + overlay, defs)


@picture('mv-anim-zoom')
def _():
    return film_with(magnifier(16, 15, 5, '+'))


@picture('mv-anim-iterations')
def _():
    return film_with(circular_arrow(16, 16, 5.5, -60, 290, INK, 2))


@picture('mv-anim-params')
def _():
    return film_with(julia_dust(16, 16, 6, '#16306b'))


@picture('mv-anim-ifs')
def _():
    return film_with(transform(fern(16, 28, 24), 8, 8, 0.5))


@picture('mv-anim-quat-rotation')
def _():
    g, body = quaternion_body(16, 16, 5)
    return film_with(body + circular_arrow(16, 16, 8, 200, 140, ORANGE, 1.5), g)


@picture('mv-anim-attr-rotation')
def _():
    return film_with(attractor_loop(16, 16, 7, 2.6) + circular_arrow(16, 16, 8, 200, 140, RED, 1.5))


@picture('mv-anim-attr-morph')
def _():
    return film_with(attractor_loop(16, 16, 7, 2.6, GREEN) + arrow(20, 12, 26, 12, stroke=INK, width=1.5, head=3))


@picture('mv-play-movie')
def _():
    return film_with(shape(path_of([(12, 10), (22, 16), (12, 22)]), fill=GREEN))


@picture('mv-image-size')
def _():
    return svg(rect(3, 6, 26, 20, fill=PAPER) + arrow(11, 19, 7, 23, head=4) + arrow(21, 13, 25, 9, head=4) +
               line(11, 19, 21, 13))


@picture('mv-custom-size')
def _():
    return svg(rect(3, 6, 20, 16, fill=PAPER, stroke=GREY) + rect(3, 6, 26, 22, fill='none') +
               arrow(16, 16, 26, 25, stroke=BLUE, width=2.5, head=5))


@picture('mv-last-size')
def _():
    return svg(rect(3, 6, 26, 22, fill=PAPER, stroke=GREY) + rect(3, 6, 16, 12, fill='none') +
               shape('M24 24 C24 14 20 12 12 12', stroke=BLUE, width=2.5) +
               shape(path_of([(7, 12), (13, 7.5), (13, 16.5)]), fill=BLUE, stroke=BLUE, width=1))


@picture('mv-statusbar')
def _():
    return svg(window_frame(2, 4, 28, 24) + rect(2, 22, 28, 6, fill=GREY) + line(14, 22, 14, 28, width=1.5))


@picture('mv-rotation-tools')
def _():
    cube = (shape(path_of([(10, 12), (19, 12), (19, 21), (10, 21)]), fill=SKY) +
            shape(path_of([(10, 12), (14, 8), (23, 8), (19, 12)]), fill='#cfe6ff') +
            shape(path_of([(19, 12), (23, 8), (23, 17), (19, 21)]), fill=BLUE))
    return svg(cube + circular_arrow(16, 15, 13, 30, 120, ORANGE, 2) + circular_arrow(16, 15, 13, 210, 120, ORANGE, 2))


@picture('mv-file-browser')
def _():
    folder = shape(path_of([(2, 8), (11, 8), (14, 11), (30, 11), (30, 28), (2, 28)]), fill=YELLOW)
    return svg(folder + image_tile(9, 15, 15, 10))


@picture('mv-window-list')
def _():
    out = [window_frame(2, 3, 28, 26)]
    for k in range(3):
        y = 12 + k * 5.5
        out.append(rect(5, y, 3, 3, fill=[PURPLE, GREEN, ORANGE][k], width=1))
        out.append(line(11, y + 1.5, 26, y + 1.5, width=2))
    return svg(''.join(out))


@picture('mv-batch')
def _():
    return svg(rect(10, 2, 20, 16, fill='#d9e2ec') + rect(6, 7, 20, 16, fill='#e9eef3') + image_tile(2, 12, 20, 16))


@picture('mv-reset-toolbar')
def _():
    bar = rect(2, 4, 28, 9, fill=PAPER) + ''.join(rect(4 + i * 6.5, 6, 4.5, 5, fill=c, width=1)
                                                   for i, c in enumerate([BLUE, GREEN, ORANGE, RED]))
    return svg(bar + circular_arrow(16, 23, 6, -200, 270, INK, 2))


@picture('mv-close-inactive')
def _():
    return svg(window_frame(2, 2, 18, 15, GREY) + window_frame(12, 14, 18, 15) + line(4, 19, 10, 25, stroke=RED,
                                                                                     width=2.5) +
               line(10, 19, 4, 25, stroke=RED, width=2.5))


@picture('mv-cascade')
def _():
    return svg(window_frame(2, 2, 18, 15, GREY) + window_frame(7, 8, 18, 15, GREY) + window_frame(12, 14, 18, 15))


@picture('mv-tile')
def _():
    return svg(window_frame(2, 3, 13, 26) + window_frame(17, 3, 13, 26, GREY))


@picture('mv-jpeg-quality')
def _():
    star = []
    for i in range(10):
        a = -math.pi / 2 + i * math.pi / 5
        r = 6 if i % 2 == 0 else 2.6
        star.append((23 + r * math.cos(a), 22 + r * math.sin(a)))
    return svg(image_tile(2, 3, 22, 18) + shape(path_of(star), fill=YELLOW, width=1.5))


def wallpaper(inner):
    screen = rect(2, 3, 28, 20, fill='#2d3742') + shape(path_of([(12, 23), (10, 29), (22, 29), (20, 23)]), fill=GREY,
                                                         width=1.5)
    return svg(screen + inner)


@picture('mv-wallpaper-tile')
def _():
    return wallpaper(''.join(rect(4 + i * 6.5, 5 + j * 5.5, 5.5, 4.5, fill=ORANGE, width=1)
                             for i in range(4) for j in range(3)))


@picture('mv-wallpaper-center')
def _():
    return wallpaper(rect(11, 8, 10, 10, fill=ORANGE, width=1.5))


@picture('mv-wallpaper-stretch')
def _():
    return wallpaper(rect(4, 5, 24, 16, fill=ORANGE, width=1.5) + arrow(10, 13, 5.5, 13, head=3, width=1.5) +
                     arrow(22, 13, 26.5, 13, head=3, width=1.5))


@picture('mv-attractor-formula')
def _():
    return svg(attractor_loop(16, 16, 13, 8.5, BLUE))


@picture('mv-attractor-light')
def _():
    rays = ''.join(line(16 + 8 * math.cos(a), 14 + 8 * math.sin(a), 16 + 12 * math.cos(a), 14 + 12 * math.sin(a),
                        stroke=ORANGE, width=2) for a in [k * math.pi / 4 for k in range(8)])
    return svg(rays + circle(16, 14, 6, fill=YELLOW))


# The rotation bar: arrows in the eight directions and a centring mark in the middle.
ROTATIONS = {
    'up-left': (-1, -1), 'up': (0, -1), 'up-right': (1, -1),
    'left': (-1, 0), 'right': (1, 0),
    'down-left': (-1, 1), 'down': (0, 1), 'down-right': (1, 1),
}
for _name, (_dx, _dy) in ROTATIONS.items():
    def _make(dx=_dx, dy=_dy):
        n = math.hypot(dx, dy)
        ux, uy = dx / n, dy / n
        return svg(circle(16, 16, 14, fill='#e8f3ff', stroke=GREY, width=1.5) +
                   arrow(16 - ux * 9, 16 - uy * 9, 16 + ux * 11, 16 + uy * 11, stroke=BLUE, width=3.5, head=8))
    pictures['mv-rotate-' + _name] = _make


@picture('mv-rotate-center')
def _():
    return svg(circle(16, 16, 14, fill='#e8f3ff', stroke=GREY, width=1.5) + circle(16, 16, 6, fill=BLUE) +
               dot(16, 16, 2, '#ffffff'))


# ---- generic commands (used when the icon theme has no such name) -------------------------

@picture('document-new')
def _():
    return svg(document() + plus_badge(24, 24))


@picture('document-open')
def _():
    folder = shape(path_of([(2, 8), (11, 8), (14, 11), (26, 11), (26, 27), (2, 27)]), fill=YELLOW)
    flap = shape(path_of([(6, 15), (30, 15), (26, 27), (2, 27)]), fill='#ffe27a')
    return svg(folder + flap)


def floppy(label=BLUE):
    body = shape(path_of([(4, 4), (24, 4), (28, 8), (28, 28), (4, 28)]), fill=label)
    shutter = rect(9, 4, 13, 8, fill=PAPER, width=1.5)
    paper = rect(8, 17, 16, 11, fill=PAPER, width=1.5)
    return body + shutter + paper


@picture('document-save')
def _():
    return svg(floppy())


@picture('document-save-as')
def _():
    pencil = shape(path_of([(30, 14), (33, 17), (21, 29), (17, 30), (18, 26)]), fill=YELLOW, width=1.5)
    return svg(transform(floppy(), 0, 0, 0.85) + pencil)


@picture('document-properties')
def _():
    text = ''.join(line(10, y, 22, y, width=1.5) for y in (11, 15, 19))
    return svg(document() + text + circle(23, 23, 5.5, fill=BLUE, width=1.5) + line(23, 22, 23, 26, stroke='#ffffff') +
               dot(23, 19.8, 1, '#ffffff'))


@picture('image-x-generic')
def _():
    return svg(image_tile(3, 5, 26, 22))


@picture('document-export')
def _():
    return svg(document(3, 3, 18, 26) + arrow(14, 18, 30, 18, stroke=GREEN, width=3, head=6))


@picture('document-print')
def _():
    return svg(rect(8, 3, 16, 10, fill=PAPER) + rect(3, 12, 26, 11, fill=GREY, r=2) + rect(8, 19, 16, 10, fill=PAPER) +
               line(11, 23, 21, 23, width=1.5) + line(11, 26, 19, 26, width=1.5))


@picture('document-page-setup')
def _():
    return svg(document() + rect(10, 9, 12, 14, fill='none', stroke=BLUE, width=1.5))


@picture('application-exit')
def _():
    door = rect(4, 3, 14, 26, fill='#c98a4b')
    return svg(door + dot(15, 17, 1.4) + arrow(14, 16, 30, 16, stroke=RED, width=3, head=6))


@picture('edit-undo')
def _():
    return svg(shape('M26 26 C27 14 20 10 10 11', stroke=BLUE, width=3) +
               shape(path_of([(3, 11), (11, 5), (11, 17)]), fill=BLUE, stroke=BLUE, width=1))


@picture('edit-redo')
def _():
    return svg(shape('M6 26 C5 14 12 10 22 11', stroke=BLUE, width=3) +
               shape(path_of([(29, 11), (21, 5), (21, 17)]), fill=BLUE, stroke=BLUE, width=1))


@picture('zoom-original')
def _():
    return svg(magnifier(13, 13, 9) + line(9, 11, 11, 9, width=1.5) + line(11, 9, 11, 17, width=1.5) +
               line(15, 11, 17, 9, width=1.5) + line(17, 9, 17, 17, width=1.5))


@picture('zoom-in')
def _():
    return svg(magnifier(13, 13, 9, '+'))


@picture('zoom-out')
def _():
    return svg(magnifier(13, 13, 9, '-'))


@picture('edit-copy')
def _():
    return svg(document(3, 2, 16, 21, 5) + document(13, 9, 16, 21, 5))


@picture('edit-cut')
def _():
    return svg(line(10, 3, 21, 21) + line(22, 3, 11, 21) + circle(9, 25, 4, fill=RED) + circle(23, 25, 4, fill=RED))


@picture('edit-paste')
def _():
    return svg(rect(4, 5, 20, 24, fill='#c98a4b', r=2) + rect(10, 2, 8, 6, fill=GREY, r=1) + document(14, 13, 15, 17, 4))


@picture('edit-delete')
def _():
    return svg(rect(7, 9, 18, 20, fill=GREY, r=2) + line(4, 7, 28, 7) + rect(12, 3, 8, 4, fill='none') +
               line(12, 13, 12, 25, width=1.5) + line(16, 13, 16, 25, width=1.5) + line(20, 13, 20, 25, width=1.5))


@picture('window-new')
def _():
    return svg(window_frame(2, 3, 24, 20) + plus_badge(24, 24))


@picture('media-playback-start')
def _():
    return svg(shape(path_of([(8, 4), (27, 16), (8, 28)]), fill=GREEN))


@picture('media-playback-stop')
def _():
    return svg(rect(6, 6, 20, 20, fill=RED, r=2))


@picture('help-contents')
def _():
    book = shape(path_of([(16, 7), (4, 4), (4, 26), (16, 29), (28, 26), (28, 4)]), fill=BLUE)
    return svg(book + line(16, 7, 16, 29) + line(7, 10, 13, 11.5, stroke='#ffffff', width=1.5) +
               line(19, 11.5, 25, 10, stroke='#ffffff', width=1.5))


@picture('help-about')
def _():
    return svg(circle(16, 16, 13, fill=BLUE) + line(16, 14, 16, 23, stroke='#ffffff', width=3) +
               dot(16, 9.5, 2, '#ffffff'))


@picture('preferences-system')
def _():
    teeth = []
    for i in range(16):
        a = i * math.pi / 8
        r = 13 if i % 2 == 0 else 10
        teeth.append((16 + r * math.cos(a), 16 + r * math.sin(a)))
    return svg(shape(path_of(teeth), fill=GREY) + circle(16, 16, 4.5, fill=PAPER))


@picture('system-file-manager')
def _():
    return svg(shape(path_of([(2, 7), (11, 7), (14, 10), (30, 10), (30, 27), (2, 27)]), fill=YELLOW))


@picture('view-list-details')
def _():
    return svg(''.join(rect(3, y, 4, 4, fill=BLUE, width=1) + line(10, y + 2, 29, y + 2) for y in (5, 14, 23)))


@picture('view-preview')
def _():
    return svg(image_tile(2, 4, 18, 14) + rect(2, 21, 28, 8, fill=PAPER) + line(5, 25, 20, 25, width=1.5))


@picture('list-add')
def _():
    return svg(line(16, 5, 16, 27, stroke=GREEN, width=4) + line(5, 16, 27, 16, stroke=GREEN, width=4))


@picture('list-remove')
def _():
    return svg(line(5, 16, 27, 16, stroke=RED, width=4))


@picture('window-close')
def _():
    return svg(window_frame(2, 3, 28, 26) + line(10, 13, 22, 25, stroke=RED, width=3) +
               line(22, 13, 10, 25, stroke=RED, width=3))


@picture('go-up')
def _():
    return svg(arrow(16, 28, 16, 4, stroke=BLUE, width=4, head=11))


@picture('folder-new')
def _():
    return svg(shape(path_of([(2, 7), (11, 7), (14, 10), (28, 10), (28, 26), (2, 26)]), fill=YELLOW) + plus_badge())


@picture('edit-rename')
def _():
    field = rect(2, 10, 28, 12, fill=PAPER) + line(6, 16, 15, 16, width=2)
    cursor = line(19, 7, 19, 25, stroke=BLUE, width=2) + line(16, 7, 22, 7, stroke=BLUE) + line(16, 25, 22, 25,
                                                                                                  stroke=BLUE)
    return svg(field + cursor)


# ---- tool windows -------------------------------------------------------------------------

def die(pips, colour=PAPER):
    spots = {1: [(16, 16)], 2: [(10, 10), (22, 22)], 3: [(9, 9), (16, 16), (23, 23)],
             4: [(10, 10), (22, 10), (10, 22), (22, 22)], 5: [(9, 9), (23, 9), (16, 16), (9, 23), (23, 23)],
             6: [(10, 8), (22, 8), (10, 16), (22, 16), (10, 24), (22, 24)]}[pips]
    return rect(3, 3, 26, 26, fill=colour, r=5) + ''.join(dot(x, y, 2.6, RED if pips == 1 else INK) for x, y in spots)


for _n in range(2, 7):
    pictures['mv-random-%d' % _n] = (lambda n=_n: svg(die(n)))


@picture('mv-random')
def _():
    return svg(transform(die(5), 0, 0, 0.7) + transform(die(3, '#ffe27a'), 10, 10, 0.7))


@picture('mv-allow-random')
def _():
    return svg(transform(die(3), 0, 0, 0.75) + circle(23, 23, 7, fill=GREEN, width=1.5) +
               shape(path_of([(19.5, 23), (22, 25.5), (26.5, 20.5)], close=False), stroke='#ffffff', width=2.2))


@picture('mv-axes')
def _():
    return svg(arrow(5, 27, 5, 3, head=5) + arrow(5, 27, 29, 27, head=5) + shape('M7 24 C12 8 18 8 26 12', stroke=RED,
                                                                                width=2))


@picture('mv-selected-color')
def _():
    return svg(rect(3, 3, 18, 18, fill=RED) + rect(11, 11, 18, 18, fill=BLUE) + rect(11, 11, 10, 10, fill='none',
                                                                                     stroke='#ffffff', width=1.5))


@picture('mv-ifs-constructor')
def _():
    grid = rect(2, 3, 28, 26, fill=PAPER) + ''.join(line(2, y, 30, y, stroke=GREY, width=1) for y in (10, 16, 22))
    grid += ''.join(line(x, 3, x, 29, stroke=GREY, width=1) for x in (11, 20))
    return svg(grid + rect(2, 3, 28, 26, fill='none') + transform(fern(16, 28, 24), 17, 12, 0.5))


@picture('mv-batch-add')
def _():
    return svg(rect(10, 2, 18, 14, fill='#d9e2ec') + image_tile(2, 8, 20, 16) + plus_badge())


@picture('mv-batch-remove-finished')
def _():
    return svg(image_tile(2, 4, 22, 17) + circle(24, 24, 6.5, fill=GREEN, width=1.5) +
               shape(path_of([(20.5, 24), (23, 26.5), (27.5, 21.5)], close=False), stroke='#ffffff', width=2.2) +
               line(3, 29, 13, 29, stroke=RED, width=3))


@picture('mv-schedule')
def _():
    return svg(circle(16, 16, 13, fill=PAPER) + line(16, 16, 16, 7, width=2.5) + line(16, 16, 22, 19, width=2.5) +
               dot(16, 16, 2))


@picture('mv-draw-spot')
def _():
    return svg(window_frame(2, 3, 28, 26) + transform(mandelbrot_outline(16, 16, 11), 2, 5, 0.85))


@picture('mv-defaults')
def _():
    teeth = []
    for i in range(16):
        a = i * math.pi / 8
        r = 9 if i % 2 == 0 else 7
        teeth.append((21 + r * math.cos(a), 21 + r * math.sin(a)))
    return svg(document(2, 2, 17, 22, 5) + shape(path_of(teeth), fill=GREY) + circle(21, 21, 3, fill=PAPER))


def node_strip(extra, highlight=None):
    out = [line(2, 16, 30, 16, stroke=GREY, width=2)]
    for i, x in enumerate((6, 16, 26)):
        out.append(circle(x, 16, 4, fill=ORANGE if highlight == i else PAPER))
    return svg(''.join(out) + extra)


@picture('mv-node-add')
def _():
    return node_strip(plus_badge(25, 25), 2)


@picture('mv-node-insert')
def _():
    return node_strip(arrow(16, 3, 16, 10, stroke=GREEN, width=2.5, head=4.5), 1)


@picture('mv-node-middle')
def _():
    return node_strip(line(6, 24, 26, 24, stroke=BLUE, width=1.5) + line(6, 21, 6, 27, stroke=BLUE, width=1.5) +
                      line(26, 21, 26, 27, stroke=BLUE, width=1.5) + dot(16, 24, 2.5, BLUE), 1)


@picture('mv-node-delete')
def _():
    return node_strip(line(12, 6, 20, 14, stroke=RED, width=3) + line(20, 6, 12, 14, stroke=RED, width=3), 1)


@picture('mv-frames-count')
def _():
    return svg(rect(2, 9, 28, 14, fill='#2d3742', r=1.5) + ''.join(rect(4 + i * 6.6, 12, 5, 8, fill=SKY, width=1)
                                                                     for i in range(4)) +
               line(4, 27, 28, 27, stroke=BLUE, width=1.5) + line(4, 25, 4, 29, stroke=BLUE, width=1.5) +
               line(28, 25, 28, 29, stroke=BLUE, width=1.5))


@picture('mv-compile')
def _():
    return svg(document(2, 2, 18, 24, 5) + ''.join(line(6, y, 14, y, width=1.5) for y in (11, 15, 19)) +
               shape(path_of([(17, 15), (30, 22.5), (17, 30)]), fill=GREEN))


@picture('mv-compile-window')
def _():
    return svg(window_frame(2, 3, 28, 26) + ''.join(line(6, y, 22, y, width=1.5) for y in (13, 17)) +
               circle(23, 23, 5.5, fill=GREEN, width=1.5) +
               shape(path_of([(20, 23), (22.2, 25.2), (26.2, 20.8)], close=False), stroke='#ffffff', width=2))


@picture('mv-parser')
def _():
    return svg(document(2, 2, 16, 22, 5) + arrow(16, 16, 24, 16, stroke=BLUE, width=2.5, head=5) +
               rect(22, 8, 8, 20, fill='#ffe27a', width=1.5) + line(24, 13, 28, 13, width=1.2) +
               line(24, 17, 28, 17, width=1.2) + line(24, 21, 28, 21, width=1.2))


@picture('mv-edit-window')
def _():
    pencil = shape(path_of([(27, 9), (30, 12), (18, 24), (14, 25), (15, 21)]), fill=YELLOW, width=1.5)
    return svg(window_frame(2, 3, 24, 26) + line(5, 14, 14, 14, width=1.5) + line(5, 18, 12, 18, width=1.5) + pencil)


@picture('mv-save-skeleton')
def _():
    return svg(document(2, 2, 18, 24, 5) + ''.join(line(6, y, 14, y, stroke=GREY, width=1.5) for y in (11, 15, 19)) +
               transform(floppy(), 15, 15, 0.5))


@picture('edit-clear')
def _():
    eraser = shape(path_of([(4, 20), (16, 6), (28, 14), (17, 27), (10, 27)]), fill='#f2a0b5')
    return svg(eraser + line(10, 13, 22, 22, width=2) + line(4, 29, 28, 29, stroke=GREY, width=1.5))


@picture('edit-select-all')
def _():
    return svg(rect(3, 3, 26, 26, fill='#cfe6ff', stroke=BLUE, width=1.5) +
               ''.join(line(7, y, 25, y, width=2) for y in (10, 16, 22)))


@picture('mv-slot-save')
def _():
    d, strip = palette_strip(2, 3, 20, 8)
    return svg(strip + rect(6, 17, 24, 12, fill=PAPER, r=2) + line(10, 23, 26, 23, width=1.5) +
               arrow(12, 10, 12, 21, stroke=GREEN, width=2.5, head=5), d)


@picture('mv-slot-load')
def _():
    d, strip = palette_strip(10, 21, 20, 8)
    return svg(rect(2, 3, 24, 12, fill=PAPER, r=2) + line(6, 9, 22, 9, width=1.5) + strip +
               arrow(20, 12, 20, 23, stroke=BLUE, width=2.5, head=5), d)


@picture('mv-formula-info')
def _():
    return svg(attractor_loop(13, 12, 10, 6) + circle(23, 23, 6.5, fill=BLUE, width=1.5) +
               line(23, 22, 23, 27, stroke='#ffffff', width=2) + dot(23, 19.3, 1.2, '#ffffff'))


def main():
    os.makedirs(OUT, exist_ok=True)
    for old in os.listdir(OUT):
        if old.endswith('.svg'):
            os.remove(os.path.join(OUT, old))
    names = sorted(pictures)
    for name in names:
        with open(os.path.join(OUT, name + '.svg'), 'w', encoding='ascii', newline='\n') as fh:
            fh.write(pictures[name]())
    print('%d pictograms written to %s' % (len(names), os.path.normpath(OUT)))


if __name__ == '__main__':
    main()
