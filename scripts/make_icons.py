#!/usr/bin/env python3
"""Writes data/mvicons.ico: the icons of the program's file kinds (48 x 48, 32-bit), one
small escape-time picture per icon in its own colours. Icon numbers:
0 fractal spot, 1 3D spot (attractor, quaternion, orbit), 2 IFS, 3 program, 4 palette,
5 zoom-animation project."""
import os, struct, sys

SIZE = 48
# (hue base colour as r, g, b), one per icon number
COLOURS = [(40, 90, 220), (200, 60, 160), (40, 170, 70), (230, 150, 20), (220, 40, 40), (20, 170, 190)]


def pixel(i, x, y):
    # A little Mandelbrot picture, coloured by escape count, on a document-like frame.
    if x in (0, SIZE - 1) or y in (0, SIZE - 1):
        return (60, 60, 60, 255)
    cx = -2.1 + 2.8 * x / SIZE
    cy = -1.4 + 2.8 * y / SIZE
    zx = zy = 0.0
    n = 0
    while n < 40 and zx * zx + zy * zy < 4.0:
        zx, zy = zx * zx - zy * zy + cx, 2 * zx * zy + cy
        n += 1
    r, g, b = COLOURS[i]
    if n == 40:
        return (0, 0, 0, 255)
    t = min(1.0, n / 12.0)
    return (int(255 - (255 - r) * t), int(255 - (255 - g) * t), int(255 - (255 - b) * t), 255)


def icon_bitmap(i):
    header = struct.pack('<IiiHHIIiiII', 40, SIZE, SIZE * 2, 1, 32, 0, 0, 0, 0, 0, 0)
    rows = []
    for y in range(SIZE - 1, -1, -1):  # bottom-up
        row = bytearray()
        for x in range(SIZE):
            r, g, b, a = pixel(i, x, y)
            row += bytes((b, g, r, a))
        rows.append(bytes(row))
    mask = bytes(((SIZE + 31) // 32) * 4 * SIZE)
    return header + b''.join(rows) + mask


def main(out):
    images = [icon_bitmap(i) for i in range(len(COLOURS))]
    data = struct.pack('<HHH', 0, 1, len(images))
    offset = 6 + 16 * len(images)
    for img in images:
        data += struct.pack('<BBBBHHII', SIZE, SIZE, 0, 0, 1, 32, len(img), offset)
        offset += len(img)
    data += b''.join(images)
    with open(out, 'wb') as f:
        f.write(data)


if __name__ == '__main__':
    here = os.path.dirname(os.path.abspath(__file__))
    main(sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, '..', 'data', 'mvicons.ico'))
