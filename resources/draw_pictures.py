#!/usr/bin/python3
"""Draws the registration window's PNG pictures into resources/pictures/<id>.png.

Run again after changing a colour or a label:  /usr/bin/python3 resources/draw_pictures.py
Needs Pillow (python3-pil) and the NanumBarunGothic and NanumSquareRound fonts (fonts-nanum).
Every shape is drawn at four times its size and scaled down, so edges and text are smooth.
"""
import os

from PIL import Image, ImageDraw, ImageFont

OUT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "pictures")
FONTS = "/usr/share/fonts/truetype/nanum"
SS = 4  # supersampling factor

# Charcoal theme with one accent; the keypad is shown in grey scale, so its keys are neutral.
BG_TOP, BG_BOTTOM = (20, 20, 22), (30, 30, 33)
CARD, CARD_LINE = (38, 38, 41), (50, 50, 54)
FIELD = (68, 68, 68)  # the edit fields' own background
KEY, KEY_LINE = (56, 56, 60), (72, 72, 76)
ACCENT, ACCENT_DARK = (255, 110, 30), (232, 88, 12)
TEXT, LABEL, MUTED, DIM = (255, 255, 255), (214, 214, 218), (150, 150, 156), (112, 112, 118)


def font(size, bold=True, rounded=False):
    if rounded:
        name = "NanumSquareRoundB.ttf" if bold else "NanumSquareRoundR.ttf"
    else:
        name = "NanumBarunGothicBold.ttf" if bold else "NanumBarunGothic.ttf"
    return ImageFont.truetype(os.path.join(FONTS, name), size * SS)


class Canvas:
    """A picture drawn at SS times its size; coordinates are given in final pixels."""

    def __init__(self, w, h, fill=(0, 0, 0, 0)):
        self.w, self.h = w, h
        self.img = Image.new("RGBA", (w * SS, h * SS), fill)
        self.d = ImageDraw.Draw(self.img)

    def box(self, x0, y0, x1, y1, r, fill=None, outline=None, width=1):
        self.d.rounded_rectangle([x0 * SS, y0 * SS, x1 * SS - 1, y1 * SS - 1], radius=r * SS, fill=fill,
                                 outline=outline, width=width * SS)

    def text(self, x, y, s, f, fill, anchor="la"):
        self.d.text((x * SS, y * SS), s, font=f, fill=fill, anchor=anchor)

    def poly(self, pts, fill=None, outline=None, width=1):
        scaled = [(x * SS, y * SS) for x, y in pts]
        if fill:
            self.d.polygon(scaled, fill=fill)
        if outline:
            self.d.line(scaled + scaled[:1], fill=outline, width=width * SS, joint="curve")

    def line(self, pts, fill, width=1):
        self.d.line([(x * SS, y * SS) for x, y in pts], fill=fill, width=width * SS)

    def save(self, res_id):
        out = self.img.resize((self.w, self.h), Image.LANCZOS)
        out.save(os.path.join(OUT, "%d.png" % res_id), dpi=(96, 96), optimize=True)


def background():
    c = Canvas(1024, 768)
    for y in range(768 * SS):
        t = y / (768 * SS - 1)
        col = tuple(int(BG_TOP[i] + (BG_BOTTOM[i] - BG_TOP[i]) * t) for i in range(3))
        c.d.line([(0, y), (1024 * SS, y)], fill=col)
    # Brand line: logo mark, name, and the help-desk number on the right.
    c.box(60, 34, 100, 74, 10, fill=ACCENT)
    c.text(80, 54, "K", font(26, rounded=True), TEXT, "mm")
    c.text(114, 35, "케스토오더", font(22), TEXT)
    c.text(115, 62, "KestoOrder  주문 연동 프로그램", font(12, bold=False), MUTED)
    c.text(944, 46, "고객센터", font(12, bold=False), MUTED, "ra")
    c.text(944, 62, "1600-0000", font(15), LABEL, "ra")
    # Login card (left) and keypad card (right).
    c.box(60, 110, 520, 650, 18, fill=CARD, outline=CARD_LINE)
    c.box(530, 110, 944, 650, 18, fill=CARD, outline=CARD_LINE)
    c.text(100, 132, "가맹점 로그인", font(20), TEXT)
    c.text(483, 138, "로그인 방식을 선택하세요", font(12, bold=False), DIM, "ra")
    c.line([(100, 228), (483, 228)], CARD_LINE)
    c.line([(100, 562), (511, 562)], CARD_LINE)
    c.text(100, 584, "로그인이 되지 않나요?", font(12, bold=False), DIM)
    c.text(100, 602, "고객센터로 문의해 주세요.", font(12, bold=False), DIM)
    c.text(512, 690, "© KestoOrder. 모바일 주문 접수와 영수증 출력을 한 번에.", font(12, bold=False), DIM, "ma")
    c.save(158)


def mode_picture(res_id, first_label, second_label, hint):
    c = Canvas(400, 250)
    c.text(12, 8, first_label, font(15), LABEL)
    c.box(9, 34, 392, 86, 10, fill=FIELD)
    c.text(12, 108, second_label, font(15), LABEL)
    c.box(9, 134, 392, 186, 10, fill=FIELD)
    c.text(12, 206, hint, font(13, bold=False), MUTED)
    c.save(res_id)


def key(res_id, label=None, icon=None, w=118, h=90):
    c = Canvas(w, h)
    c.box(0, 2, w, h, 14, fill=(0, 0, 0, 90))  # soft drop shadow
    c.box(0, 0, w, h - 2, 14, fill=KEY_LINE)
    c.box(1, 1, w - 1, h - 3, 13, fill=KEY)
    cx, cy = w / 2, (h - 2) / 2
    if label and len(label) == 1:
        c.text(cx, cy + 1, label, font(36, rounded=True), TEXT, "mm")
    elif label:
        c.text(cx, cy, label, font(19), TEXT, "mm")
    if icon == "backspace":
        pts = [(cx - 26, cy), (cx - 12, cy - 15), (cx + 24, cy - 15), (cx + 24, cy + 15), (cx - 12, cy + 15)]
        c.poly(pts, outline=TEXT, width=3)
        c.line([(cx - 3, cy - 7), (cx + 11, cy + 7)], TEXT, 3)
        c.line([(cx - 3, cy + 7), (cx + 11, cy - 7)], TEXT, 3)
    c.save(res_id)


def action(res_id, label, w, h, fill, shade, size):
    c = Canvas(w, h)
    c.box(0, 2, w, h, 12, fill=(0, 0, 0, 90))
    c.box(0, 0, w, h - 2, 12, fill=shade)
    c.box(0, 0, w, h - 4, 12, fill=fill)
    c.text(w / 2, (h - 4) / 2, label, font(size), TEXT, "mm")
    c.save(res_id)


def tab(res_id, label, selected):
    c = Canvas(182, 35)
    if selected:
        c.box(0, 0, 182, 35, 9, fill=ACCENT)
        c.text(91, 17.5, label, font(15), TEXT, "mm")
    else:
        c.box(0, 0, 182, 35, 9, fill=(48, 48, 52), outline=(60, 60, 64))
        c.text(91, 17.5, label, font(15, bold=False), MUTED, "mm")
    c.save(res_id)


def pill(res_id, label, w, h=31, icon=None):
    c = Canvas(w, h)
    c.box(0, 0, w, h, h // 2, fill=(46, 46, 50), outline=(66, 66, 70))
    if icon == "trash":
        x, y = 24, h / 2
        c.line([(x - 6, y - 5), (x + 6, y - 5)], MUTED, 2)
        c.line([(x - 2, y - 8), (x + 2, y - 8)], MUTED, 2)
        c.poly([(x - 5, y - 3), (x + 5, y - 3), (x + 4, y + 7), (x - 4, y + 7)], outline=MUTED, width=2)
        c.text(w / 2 + 10, y, label, font(13, bold=False), LABEL, "mm")
    else:
        c.text(w / 2, h / 2, label, font(12, bold=False), LABEL, "mm")
    c.save(res_id)


def main():
    os.makedirs(OUT, exist_ok=True)
    background()
    mode_picture(180, "사업자등록번호", "POS 번호", "사업자등록번호 10자리를 '-' 없이 숫자로 입력하세요.")
    mode_picture(181, "상점관리자 아이디", "비밀번호", "상점관리자 계정의 아이디와 비밀번호를 입력하세요.")
    for digit in range(10):
        key(146 + digit, str(digit))
    key(156, "전체지움")
    key(157, icon="backspace")
    action(144, "취소", 118, 60, (70, 70, 75), (52, 52, 56), 20)
    action(145, "확인", 246, 60, ACCENT, ACCENT_DARK, 22)
    tab(182, "사업자번호", False)
    tab(183, "사업자번호", True)
    tab(184, "상점관리자", False)
    tab(185, "상점관리자", True)
    pill(186, "아이디 찾기", 93)
    pill(187, "비밀번호 찾기", 107)
    pill(305, "프로그램 삭제", 169, icon="trash")


if __name__ == "__main__":
    main()
