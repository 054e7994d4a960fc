"""Renders a decoded receipt job as text and as a PNG picture, the way the printer lays it out."""

import os

try:
    from PIL import Image, ImageDraw, ImageFont
except ImportError:   # the text rendering works without it
    Image = None

MODE_BOLD, MODE_TALL, MODE_WIDE = 0x08, 0x10, 0x20

CELL_W, CELL_H = 12, 24     # one column of the printer's 12x24 font
LINE_GAP = 6                # default line spacing leaves 6 dots between rows
MARGIN = 12
FONT_SIZE = 22
FONT_DIR = "/usr/share/fonts/truetype/nanum"
FONTS = (("NanumGothicCoding.ttf", "NanumGothicCodingBold.ttf"),
         ("NanumGothic.ttf", "NanumGothicBold.ttf"))


class Row:
    """One printed row: cells (column, glyph) already justified; height 2 with double height."""

    def __init__(self, kind, cells=(), tall=False):
        self.kind = kind     # text, feed or cut
        self.cells = list(cells)
        self.tall = tall


def layout(decoded):
    """Turns the job's events into printed rows; a line wider than the paper wraps as on the printer."""
    columns = decoded.columns
    rows = []
    for e in decoded.events:
        kind = getattr(e, "kind", None)
        if kind == "FEED":
            rows.append(Row("feed"))
        elif kind == "CUT":
            rows.append(Row("cut"))
        elif kind in ("TEXT", "TAIL"):
            pieces, used = [[]], 0
            for g in e.glyphs:
                if g.width == 0:
                    continue
                if used + g.width > columns and used:
                    pieces.append([])
                    used = 0
                pieces[-1].append(g)
                used += g.width
            for piece in pieces:
                width = sum(g.width for g in piece)
                col = {0: 0, 1: (columns - width) // 2, 2: columns - width}.get(e.align, 0)
                cells = []
                for g in piece:
                    cells.append((max(col, 0), g))
                    col += g.width
                rows.append(Row("text", cells, any(g.mode & MODE_TALL for g in piece)))
    return rows


def _shown(glyph):
    return "?" if glyph.bad else glyph.text


def render_text(decoded):
    """The receipt as text between borders; marks after a row: B emphasised, H double height, W double width."""
    columns = decoded.columns
    edge = "+" + "-" * columns + "+"
    out = [edge]
    for row in layout(decoded):
        if row.kind == "cut":
            label = " cut "
            dashes = ("- " * columns)[:columns]
            mid = (columns - len(label)) // 2
            out.append("|" + dashes[:mid] + label + dashes[mid + len(label):] + "|")
            continue
        text, used, modes = [], 0, 0
        for col, g in row.cells:
            text.append(" " * (col - used))
            text.append(_shown(g) + " " * (g.width - g.cols))
            used = col + g.width
            modes |= g.mode
        line = "".join(text) + " " * max(0, columns - used)
        marks = "".join(m for bit, m in ((MODE_BOLD, "B"), (MODE_TALL, "H"), (MODE_WIDE, "W")) if modes & bit)
        out.append(f"|{line}|" + (f" {marks}" if marks else ""))
    out.append(edge)
    return "\n".join(out) + "\n"


def png_available():
    return Image is not None


def find_fonts(font=None):
    """(regular, bold) font paths; bold is None when only a regular face exists."""
    if font:
        return font, None
    for regular, bold in FONTS:
        path = os.path.join(FONT_DIR, regular)
        if os.path.exists(path):
            bold_path = os.path.join(FONT_DIR, bold)
            return path, bold_path if os.path.exists(bold_path) else None
    return None, None


class GlyphPainter:
    """Draws single characters into column cells, cached, scaled like the printer doubles dots."""

    def __init__(self, font=None):
        regular, bold = find_fonts(font)
        if regular:
            self.fonts = {False: ImageFont.truetype(regular, FONT_SIZE),
                          True: ImageFont.truetype(bold or regular, FONT_SIZE)}
        else:
            self.fonts = {False: ImageFont.load_default(), True: ImageFont.load_default()}
        self.fake_bold = regular is not None and bold is None
        self.cache = {}

    def glyph(self, text, cols, mode):
        key = (text, cols, mode & (MODE_BOLD | MODE_TALL | MODE_WIDE))
        img = self.cache.get(key)
        if img is None:
            bold = bool(mode & MODE_BOLD)
            font = self.fonts[bold]
            w = cols * CELL_W
            img = Image.new("L", (w, CELL_H), 255)
            draw = ImageDraw.Draw(img)
            x = (w - font.getlength(text)) / 2
            draw.text((x, 0), text, font=font, fill=0,
                      stroke_width=1 if bold and self.fake_bold else 0, stroke_fill=0)
            sx = 2 if mode & MODE_WIDE else 1
            sy = 2 if mode & MODE_TALL else 1
            if sx != 1 or sy != 1:
                img = img.resize((w * sx, CELL_H * sy), Image.NEAREST)
            self.cache[key] = img
        return img


def render_png(decoded, path, font=None, painter=None):
    """Writes the receipt picture: white paper, black print, a dashed line at each cut."""
    painter = painter or GlyphPainter(font)
    rows = layout(decoded)
    heights = [CELL_H * (2 if r.tall else 1) + LINE_GAP for r in rows]
    width = decoded.columns * CELL_W + 2 * MARGIN
    img = Image.new("L", (width, sum(heights) + 2 * MARGIN), 255)
    draw = ImageDraw.Draw(img)
    y = MARGIN
    for row, h in zip(rows, heights):
        if row.kind == "cut":
            mid = y + h // 2
            for x in range(0, width, 12):
                draw.line((x, mid, x + 6, mid), fill=0, width=2)
        for col, g in row.cells:
            shown = _shown(g)
            if shown == " ":
                continue
            cell = painter.glyph(shown, g.cols, g.mode)
            # The printer lines up characters of mixed heights on the bottom of the row.
            img.paste(cell, (MARGIN + col * CELL_W, y + h - LINE_GAP - cell.height))
        y += h
    img.save(path, "PNG")
