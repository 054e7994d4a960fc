#!/usr/bin/env python3
"""Draws the program icon (resources/KestoOrder.ico): a white K on an orange rounded square.

Pure Python, no imaging library: each size is rendered with 4x4 supersampling into a 32-bit
BGRA image with alpha and written as one icon file holding 16, 24, 32 and 48 pixel images
(the notification area uses the small ones). Run it again after changing the drawing:
    python3 resources/make_icon.py
"""
import os
import struct

ORANGE = (255, 106, 0)
WHITE = (255, 255, 255)
SIZES = (16, 24, 32, 48)
SAMPLES = 4

# Shapes on a unit square (0..1, y down).
CORNER = 0.22  # radius of the square's corners
# The K: a vertical bar and two strokes meeting at its middle.
BAR = [(0.29, 0.20), (0.43, 0.20), (0.43, 0.80), (0.29, 0.80)]
UPPER_ARM = [(0.40, 0.50), (0.66, 0.20), (0.83, 0.20), (0.50, 0.58)]
LOWER_ARM = [(0.44, 0.53), (0.55, 0.43), (0.85, 0.80), (0.67, 0.80)]


def in_rounded_square(x, y):
    lo, hi = CORNER, 1.0 - CORNER
    cx = min(max(x, lo), hi)
    cy = min(max(y, lo), hi)
    return (x - cx) ** 2 + (y - cy) ** 2 <= CORNER ** 2 and 0.0 <= x <= 1.0 and 0.0 <= y <= 1.0


def in_polygon(x, y, poly):
    inside = False
    j = len(poly) - 1
    for i in range(len(poly)):
        xi, yi = poly[i]
        xj, yj = poly[j]
        if (yi > y) != (yj > y) and x < (xj - xi) * (y - yi) / (yj - yi) + xi:
            inside = not inside
        j = i
    return inside


def render(size):
    """Rows top to bottom of (r, g, b, a)."""
    rows = []
    n = SAMPLES * SAMPLES
    for py in range(size):
        row = []
        for px in range(size):
            square = letter = 0
            for sy in range(SAMPLES):
                for sx in range(SAMPLES):
                    x = (px + (sx + 0.5) / SAMPLES) / size
                    y = (py + (sy + 0.5) / SAMPLES) / size
                    if in_rounded_square(x, y):
                        square += 1
                        if any(in_polygon(x, y, p) for p in (BAR, UPPER_ARM, LOWER_ARM)):
                            letter += 1
            if square == 0:
                row.append((0, 0, 0, 0))
                continue
            t = letter / square
            rgb = tuple(round(o + (w - o) * t) for o, w in zip(ORANGE, WHITE))
            row.append(rgb + (round(255 * square / n),))
        rows.append(row)
    return rows


def dib(size, rows):
    """BITMAPINFOHEADER, bottom-up BGRA pixels and the 1-bit AND mask, as an icon image holds them."""
    header = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 32, 0, 0, 0, 0, 0, 0)
    pixels = b"".join(bytes((b, g, r, a)) for row in reversed(rows) for (r, g, b, a) in row)
    stride = ((size + 31) // 32) * 4
    mask = bytearray()
    for row in reversed(rows):
        bits = bytearray(stride)
        for x, (_, _, _, a) in enumerate(row):
            if a == 0:
                bits[x // 8] |= 0x80 >> (x % 8)
        mask += bits
    return header + pixels + bytes(mask)


def icon_file(images):
    out = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    body = b""
    for size, data in images:
        out += struct.pack("<BBBBHHII", size % 256, size % 256, 0, 0, 1, 32, len(data), offset)
        offset += len(data)
        body += data
    return out + body


def main():
    images = [(s, dib(s, render(s))) for s in SIZES]
    path = os.path.join(os.path.dirname(os.path.abspath(__file__)), "KestoOrder.ico")
    with open(path, "wb") as f:
        f.write(icon_file(images))
    print("wrote", path)


if __name__ == "__main__":
    main()
