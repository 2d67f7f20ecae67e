#!/usr/bin/env python3
"""Writes the launcher's pictures into <out>/assets/img: the cover, the
controller, the brand mark, the verdict icons, the cartridge and pak
pictures, the memory card and the 26 x 26 cell flag sheet.

All of it is simple art drawn here from shapes (no outside images); the
cover's title is set in the launcher's own Latin font, read with fontTools.

usage: make_launcher_assets.py OUT_DIR FONT
"""
import logging
import math
import os
import struct
import sys
import zlib

from fontTools.pens.basePen import BasePen
from fontTools.ttLib import TTFont


class Canvas:
    def __init__(self, w, h, fill=(0, 0, 0, 0)):
        self.w, self.h = w, h
        self.px = [list(fill) for _ in range(w * h)]

    def put(self, x, y, c):
        if 0 <= x < self.w and 0 <= y < self.h:
            a = c[3] / 255.0
            d = self.px[y * self.w + x]
            if a >= 1.0 or d[3] == 0:
                self.px[y * self.w + x] = list(c)
                return
            for i in range(3):
                d[i] = int(c[i] * a + d[i] * (1 - a))
            d[3] = max(d[3], c[3])

    def rect(self, x0, y0, x1, y1, c):
        for y in range(max(0, int(y0)), min(self.h, int(y1))):
            for x in range(max(0, int(x0)), min(self.w, int(x1))):
                self.put(x, y, c)

    def round_rect(self, x0, y0, x1, y1, r, c):
        for y in range(max(0, int(y0)), min(self.h, int(y1))):
            for x in range(max(0, int(x0)), min(self.w, int(x1))):
                cx = min(max(x + 0.5, x0 + r), x1 - r)
                cy = min(max(y + 0.5, y0 + r), y1 - r)
                if (x + 0.5 - cx) ** 2 + (y + 0.5 - cy) ** 2 <= r * r:
                    self.put(x, y, c)

    def circle(self, cx, cy, r, c):
        for y in range(max(0, int(cy - r - 1)), min(self.h, int(cy + r + 2))):
            for x in range(max(0, int(cx - r - 1)), min(self.w, int(cx + r + 2))):
                if (x + 0.5 - cx) ** 2 + (y + 0.5 - cy) ** 2 <= r * r:
                    self.put(x, y, c)

    def line(self, x0, y0, x1, y1, width, c):
        n = int(max(abs(x1 - x0), abs(y1 - y0)) * 2) + 1
        for i in range(n + 1):
            t = i / n
            self.circle(x0 + (x1 - x0) * t, y0 + (y1 - y0) * t, width / 2.0, c)

    def triangle(self, pts, c):
        (ax, ay), (bx, by), (qx, qy) = pts
        lo_y, hi_y = int(min(ay, by, qy)), int(max(ay, by, qy)) + 1
        lo_x, hi_x = int(min(ax, bx, qx)), int(max(ax, bx, qx)) + 1

        def side(px, py, x0, y0, x1, y1):
            return (px - x1) * (y0 - y1) - (x0 - x1) * (py - y1)

        for y in range(max(0, lo_y), min(self.h, hi_y)):
            for x in range(max(0, lo_x), min(self.w, hi_x)):
                p = (x + 0.5, y + 0.5)
                d1 = side(*p, ax, ay, bx, by)
                d2 = side(*p, bx, by, qx, qy)
                d3 = side(*p, qx, qy, ax, ay)
                neg = d1 < 0 or d2 < 0 or d3 < 0
                pos = d1 > 0 or d2 > 0 or d3 > 0
                if not (neg and pos):
                    self.put(x, y, c)

    def tga(self, path):
        # 32-bit uncompressed, rows from the top (descriptor bit 5), 8 alpha bits.
        head = struct.pack('<BBBHHBHHHHBB', 0, 0, 2, 0, 0, 0, 0, 0, self.w, self.h, 32, 0x28)
        body = bytearray()
        for r, g, b, a in self.px:
            body += bytes((b, g, r, a))
        with open(path, 'wb') as f:
            f.write(head + bytes(body))

    def png(self, path):
        raw = bytearray()
        for y in range(self.h):
            raw.append(0)
            for p in self.px[y * self.w:(y + 1) * self.w]:
                raw += bytes(p)

        def chunk(tag, data):
            c = struct.pack('>I', len(data)) + tag + data
            return c + struct.pack('>I', zlib.crc32(tag + data) & 0xFFFFFFFF)

        data = b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', self.w, self.h, 8, 6, 0, 0, 0))
        data += chunk(b'IDAT', zlib.compress(bytes(raw), 9)) + chunk(b'IEND', b'')
        with open(path, 'wb') as f:
            f.write(data)


class _FlatPen(BasePen):
    """Collects a glyph's contours as polygons, curves cut into short lines."""

    STEPS = 12

    def __init__(self, glyph_set, scale, x0, y0):
        super().__init__(glyph_set)
        self.scale, self.x0, self.y0 = scale, x0, y0
        self.contours, self.points = [], []

    def _xy(self, p):  # font units (y up) to picture pixels (y down)
        return (self.x0 + p[0] * self.scale, self.y0 - p[1] * self.scale)

    def _moveTo(self, p):
        self.points = [p]

    def _lineTo(self, p):
        self.points.append(p)

    def _curveToOne(self, p1, p2, p3):
        p0 = self._getCurrentPoint()
        for i in range(1, self.STEPS + 1):
            t = i / self.STEPS
            u = 1 - t
            self.points.append(tuple(u ** 3 * a + 3 * u * u * t * b + 3 * u * t * t * c + t ** 3 * d
                                     for a, b, c, d in zip(p0, p1, p2, p3)))

    def _qCurveToOne(self, p1, p2):
        p0 = self._getCurrentPoint()
        for i in range(1, self.STEPS + 1):
            t = i / self.STEPS
            u = 1 - t
            self.points.append(tuple(u * u * a + 2 * u * t * b + t * t * c for a, b, c in zip(p0, p1, p2)))

    def _closePath(self):
        if len(self.points) > 2:
            self.contours.append([self._xy(p) for p in self.points])
        self.points = []

    _endPath = _closePath


def fill_text(c, font_path, text, box, colour, spacing=0.08):
    """Sets `text` in one line, as large as fits, centred in box (x0, y0, x1,
    y1): glyph outlines filled by the non-zero rule, antialiased by sampling
    eight rows per pixel and covering each row's spans exactly."""
    logging.getLogger('fontTools').setLevel(logging.ERROR)  # old head dates are harmless
    font = TTFont(font_path)
    glyphs, cmap = font.getGlyphSet(), font.getBestCmap()
    names = [cmap[ord(ch)] for ch in text]
    upem = font['head'].unitsPerEm
    cap = getattr(font['OS/2'], 'sCapHeight', 0) or int(upem * 0.7)
    gap = spacing * upem
    width_units = sum(glyphs[n].width for n in names) + gap * (len(names) - 1)
    x0, y0, x1, y1 = box
    scale = min((x1 - x0) * 0.88 / width_units, (y1 - y0) * 0.5 / cap)
    pen_x = x0 + ((x1 - x0) - width_units * scale) / 2
    baseline = y0 + ((y1 - y0) + cap * scale) / 2
    edges = []
    for n in names:
        pen = _FlatPen(glyphs, scale, pen_x, baseline)
        glyphs[n].draw(pen)
        for poly in pen.contours:
            for a, b in zip(poly, poly[1:] + poly[:1]):
                if a[1] != b[1]:
                    edges.append((a, b))
        pen_x += (glyphs[n].width + gap) * scale
    rows = 8
    top, bottom = int(y0), int(math.ceil(y1))
    left, right = int(x0), int(math.ceil(x1))
    for y in range(top, bottom):
        cover = [0.0] * (right - left)
        for r in range(rows):
            sy = y + (r + 0.5) / rows
            hits = []
            for (ax, ay), (bx, by) in edges:
                if (ay <= sy < by) or (by <= sy < ay):
                    hits.append((ax + (sy - ay) * (bx - ax) / (by - ay), 1 if by > ay else -1))
            hits.sort()
            winding = 0
            for i, (hx, d) in enumerate(hits):
                winding += d
                if winding == 0 or i + 1 == len(hits):
                    continue
                sa, sb = max(hx, left), min(hits[i + 1][0], right)
                px = int(sa)
                while px < sb:
                    cover[px - left] += (min(px + 1, sb) - max(px, sa)) / rows
                    px += 1
        for i, v in enumerate(cover):
            if v > 0:
                c.put(left + i, y, colour[:3] + (int(round(min(1.0, v) * colour[3])),))


def boxart(font_path):
    w, h = 240, 336
    c = Canvas(w, h)
    for y in range(h):  # dusk sky to moor
        t = y / (h - 1)
        col = (int(40 + 70 * t), int(30 + 40 * t), int(80 + 30 * (1 - t)), 255)
        c.rect(0, y, w, y + 1, col)
    c.circle(170, 90, 34, (250, 214, 140, 255))
    c.triangle(((0, 250), (90, 150), (180, 250)), (54, 70, 60, 255))
    c.triangle(((80, 250), (170, 170), (240, 250)), (44, 58, 52, 255))
    c.rect(0, 250, w, h, (36, 48, 40, 255))
    for i in range(12):  # thistles
        x = 14 + i * 19
        c.line(x, 330, x + 3, 290 - (i % 3) * 8, 2, (60, 110, 70, 255))
        c.circle(x + 3, 288 - (i % 3) * 8, 5, (170, 90, 200, 255))
    c.round_rect(20, 20, w - 20, 62, 8, (20, 18, 40, 200))
    fill_text(c, font_path, 'THISTLEMOOR', (20, 20, w - 20, 62), (240, 230, 250, 255))
    return c


def pad():
    w, h = 256, 112
    c = Canvas(w, h)
    body = (200, 200, 210, 255)
    c.circle(56, 56, 52, body)
    c.circle(200, 56, 52, body)
    c.rect(56, 10, 200, 102, body)
    dark = (60, 60, 70, 255)
    c.rect(34, 48, 78, 64, dark)
    c.rect(48, 34, 64, 78, dark)
    for (x, y, col) in ((200, 34, (60, 90, 200, 255)), (222, 56, (200, 50, 50, 255)),
                        (178, 56, (60, 170, 80, 255)), (200, 78, (220, 190, 40, 255))):
        c.circle(x, y, 10, col)
    c.round_rect(106, 62, 124, 70, 3, dark)
    c.round_rect(132, 62, 150, 70, 3, dark)
    return c


def brand():
    c = Canvas(64, 48)
    c.triangle(((32, 2), (62, 24), (2, 24)), (154, 92, 255, 255))
    c.triangle(((2, 24), (62, 24), (32, 46)), (110, 63, 207, 255))
    c.circle(32, 24, 7, (255, 255, 255, 255))
    return c


def verdict(kind):
    c = Canvas(48, 48)
    colours = {'ok': (70, 227, 155, 255), 'warn': (245, 178, 60, 255), 'bad': (241, 82, 82, 255),
               'none': (135, 144, 168, 255)}
    c.circle(24, 24, 22, colours[kind])
    white = (255, 255, 255, 255)
    if kind == 'ok':
        c.line(13, 25, 21, 33, 5, white)
        c.line(21, 33, 36, 16, 5, white)
    elif kind == 'warn':
        c.line(24, 11, 24, 28, 5, white)
        c.circle(24, 36, 3, white)
    elif kind == 'bad':
        c.line(15, 15, 33, 33, 5, white)
        c.line(33, 15, 15, 33, 5, white)
    else:
        c.line(14, 24, 34, 24, 5, white)
    return c


def cart(colour):
    c = Canvas(64, 72)
    c.round_rect(2, 2, 62, 70, 6, (110, 112, 122, 255))
    c.rect(12, 14, 52, 52, colour)
    for x in (16, 28, 40):
        c.rect(x, 60, x + 6, 70, (80, 80, 90, 255))
    return c


def memcard():
    c = Canvas(48, 64)
    c.round_rect(2, 2, 46, 62, 4, (70, 74, 90, 255))
    c.rect(8, 8, 40, 30, (200, 200, 210, 255))
    c.rect(8, 50, 40, 62, (214, 180, 70, 255))
    return c


# Flags by two-letter code: a few simple layouts (stripes, crosses, discs).
H3 = 'h3'  # three horizontal bands
V3 = 'v3'  # three vertical bands
FLAGS = {
    'DE': (H3, (0, 0, 0), (221, 0, 0), (255, 206, 0)),
    'FR': (V3, (0, 85, 164), (255, 255, 255), (239, 65, 53)),
    'IT': (V3, (0, 146, 70), (255, 255, 255), (206, 43, 55)),
    'NL': (H3, (174, 28, 40), (255, 255, 255), (33, 70, 139)),
    'AT': (H3, (237, 41, 57), (255, 255, 255), (237, 41, 57)),
    'IE': (V3, (22, 155, 98), (255, 255, 255), (255, 136, 62)),
    'BE': (V3, (0, 0, 0), (253, 218, 36), (239, 51, 64)),
    'RU': (H3, (255, 255, 255), (0, 57, 166), (213, 43, 30)),
    'ES': (H3, (170, 21, 27), (241, 191, 0), (170, 21, 27)),
    'JP': ('disc', (255, 255, 255), (188, 0, 45)),
    'SE': ('cross', (0, 106, 167), (254, 204, 0)),
    'FI': ('cross', (255, 255, 255), (0, 53, 128)),
    'DK': ('cross', (200, 16, 46), (255, 255, 255)),
    'NO': ('cross', (186, 12, 47), (255, 255, 255)),
    'GB': ('union', (1, 33, 105), (255, 255, 255), (200, 16, 46)),
    'US': ('stripes', (178, 34, 52), (255, 255, 255), (60, 59, 110)),
    'CA': (V3, (216, 6, 33), (255, 255, 255), (216, 6, 33)),
    'BR': ('diamond', (0, 156, 59), (255, 223, 0), (0, 39, 118)),
}


def flag_cell(c, x0, y0, cw, ch, spec):
    kind = spec[0]
    cols = [tuple(v) + (255,) for v in spec[1:]]
    if kind == H3:
        for i in range(3):
            c.rect(x0, y0 + ch * i // 3, x0 + cw, y0 + ch * (i + 1) // 3, cols[i])
    elif kind == V3:
        for i in range(3):
            c.rect(x0 + cw * i // 3, y0, x0 + cw * (i + 1) // 3, y0 + ch, cols[i])
    elif kind == 'disc':
        c.rect(x0, y0, x0 + cw, y0 + ch, cols[0])
        c.circle(x0 + cw / 2, y0 + ch / 2, ch * 0.3, cols[1])
    elif kind == 'cross':
        c.rect(x0, y0, x0 + cw, y0 + ch, cols[0])
        c.rect(x0 + cw * 5 // 16, y0, x0 + cw * 8 // 16, y0 + ch, cols[1])
        c.rect(x0, y0 + ch * 7 // 16, x0 + cw, y0 + ch * 10 // 16, cols[1])
    elif kind == 'union':
        c.rect(x0, y0, x0 + cw, y0 + ch, cols[0])
        c.line(x0, y0, x0 + cw - 1, y0 + ch - 1, 3, cols[1])
        c.line(x0 + cw - 1, y0, x0, y0 + ch - 1, 3, cols[1])
        c.rect(x0 + cw * 2 // 5, y0, x0 + cw * 3 // 5, y0 + ch, cols[1])
        c.rect(x0, y0 + ch * 2 // 5, x0 + cw, y0 + ch * 3 // 5, cols[1])
        c.rect(x0 + cw * 9 // 20, y0, x0 + cw * 11 // 20, y0 + ch, cols[2])
        c.rect(x0, y0 + ch * 9 // 20, x0 + cw, y0 + ch * 11 // 20, cols[2])
    elif kind == 'stripes':
        for i in range(7):
            c.rect(x0, y0 + ch * i // 7, x0 + cw, y0 + ch * (i + 1) // 7, cols[i % 2])
        c.rect(x0, y0, x0 + cw * 2 // 5, y0 + ch * 4 // 7, cols[2])
    elif kind == 'diamond':
        c.rect(x0, y0, x0 + cw, y0 + ch, cols[0])
        c.triangle(((x0 + 2, y0 + ch / 2), (x0 + cw / 2, y0 + 2), (x0 + cw - 2, y0 + ch / 2)), cols[1])
        c.triangle(((x0 + 2, y0 + ch / 2), (x0 + cw - 2, y0 + ch / 2), (x0 + cw / 2, y0 + ch - 2)), cols[1])
        c.circle(x0 + cw / 2, y0 + ch / 2, ch * 0.22, cols[2])


def flags():
    cw, ch = 24, 18
    c = Canvas(26 * cw, 26 * ch)
    for code, spec in FLAGS.items():
        r, col = ord(code[0]) - 65, ord(code[1]) - 65
        flag_cell(c, col * cw, r * ch, cw, ch, spec)
    return c


def main():
    if len(sys.argv) != 3:
        sys.stderr.write(__doc__)
        return 2
    out = os.path.join(sys.argv[1], 'assets', 'img')
    os.makedirs(out, exist_ok=True)
    boxart(sys.argv[2]).tga(os.path.join(out, 'boxart.tga'))
    pad().tga(os.path.join(out, 'pad.tga'))
    brand().tga(os.path.join(out, 'brand_mark.tga'))
    for kind in ('ok', 'warn', 'bad', 'none'):
        verdict(kind).tga(os.path.join(out, 'verdict_%s.tga' % kind))
    for name, colour in (('empty', (90, 92, 100, 255)), ('red', (200, 50, 50, 255)), ('blue', (60, 90, 200, 255)),
                         ('yellow', (220, 190, 40, 255)), ('green', (60, 170, 80, 255))):
        cart(colour).tga(os.path.join(out, 'cart_%s.tga' % name))
    cart((90, 92, 100, 255)).tga(os.path.join(out, 'tpak_empty.tga'))
    memcard().tga(os.path.join(out, 'memcard.tga'))
    flags().png(os.path.join(out, 'flags.png'))
    return 0


if __name__ == '__main__':
    sys.exit(main())
