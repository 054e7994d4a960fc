#!/usr/bin/python3
"""Draws the printer-settings window's PNG pictures into resources/pictures/<id>.png.

Run again after changing a colour or a label:  /usr/bin/python3 resources/draw_print_setting_pictures.py
Uses the canvas, fonts and charcoal theme of draw_pictures.py (Pillow and fonts-nanum).
The port page (template 164) draws its own pictures; the window leaves its rectangle plain.
"""
from draw_pictures import (ACCENT, ACCENT_DARK, BG_BOTTOM, BG_TOP, CARD, CARD_LINE, DIM, KEY, KEY_LINE, LABEL,
                           MUTED, SS, TEXT, Canvas, font)

W, H = 650, 438
OFF_FILL, OFF_LINE = (48, 48, 52), (64, 64, 68)  # a choice that is not selected
# Left and right label columns of the owner page, and its rows (the controls' pixel rectangles).
LEFT_LABEL_X, RIGHT_LABEL_X = 50, 332
COUNT_ROWS = ((123, "배달"), (168, "포장 · 매장"))
OPTION_ROWS_LEFT = ((251, "메뉴명 크기"), (287, "옵션 분류명"), (323, "원산지 정보"))
OPTION_ROWS_RIGHT = ((251, "고객 요청사항"), (287, "기사님 전달사항"), (323, "원산지 글자"))


def window_base():
    """The skin both pages share: gradient, brand line, the content card and the footer."""
    c = Canvas(W, H)
    for y in range(H * SS):
        t = y / (H * SS - 1)
        col = tuple(int(BG_TOP[i] + (BG_BOTTOM[i] - BG_TOP[i]) * t) for i in range(3))
        c.d.line([(0, y), (W * SS, y)], fill=col)
    c.box(24, 22, 56, 54, 8, fill=ACCENT)
    c.text(40, 38, "K", font(20, rounded=True), TEXT, "mm")
    c.text(68, 22, "설정", font(20), TEXT)
    c.text(69, 45, "프린터와 출력 옵션", font(11, bold=False), MUTED)
    c.line([(24, 68), (626, 68)], CARD_LINE)
    return c


def printer_background():
    c = window_base()
    # The tabs sit on the top edge of the port page, which draws its own face below them.
    c.text(46, 334, "프린터를 연결하고 설정한 뒤", font(12, bold=False), MUTED)
    c.text(46, 351, "'프린트 테스트'로 출력을 확인하세요.", font(12, bold=False), MUTED)
    c.text(46, 386, "포트 · 주소 · 줄바꿈을 바꾼 뒤에는", font(12, bold=False), DIM)
    c.text(46, 403, "저장을 눌러야 출력에 쓰입니다.", font(12, bold=False), DIM)
    c.save(197)


def owner_background():
    c = window_base()
    # Copy counts: order sheets on the left, receipts on the right; delivery above, the rest below.
    c.box(32, 78, 618, 210, 12, fill=CARD, outline=CARD_LINE)
    c.text(LEFT_LABEL_X, 90, "인쇄 매수", font(14), TEXT)
    c.text(238, 104, "주방 주문서", font(12), LABEL, "mm")
    c.text(521, 104, "영수증", font(12), LABEL, "mm")
    for y, label in COUNT_ROWS:
        c.text(LEFT_LABEL_X, y + 15, label, font(13), LABEL, "lm")
        c.text(RIGHT_LABEL_X, y + 15, label, font(13), LABEL, "lm")
    c.line([(320, 116), (320, 200)], CARD_LINE)
    # Print options and text sizes.
    c.box(32, 220, 618, 360, 12, fill=CARD, outline=CARD_LINE)
    c.text(LEFT_LABEL_X, 230, "출력 옵션", font(14), TEXT)
    for y, label in OPTION_ROWS_LEFT:
        c.text(LEFT_LABEL_X, y + 14.5, label, font(13), LABEL, "lm")
    for y, label in OPTION_ROWS_RIGHT:
        c.text(RIGHT_LABEL_X, y + 14.5, label, font(13), LABEL, "lm")
    c.line([(320, 248), (320, 354)], CARD_LINE)
    c.text(46, 378, "매수는 0~999장, 0이면 인쇄하지 않습니다.", font(12, bold=False), MUTED)
    c.text(46, 395, "원산지 정보를 출력할 때만 글자 크기를 고릅니다.", font(12, bold=False), DIM)
    c.save(198)


def choice(res_id, label, w, h, selected, size=13, radius=8):
    """A button of a group of choices: accent when selected, quiet grey otherwise."""
    c = Canvas(w, h)
    if selected:
        c.box(0, 0, w, h, radius, fill=ACCENT_DARK)
        c.box(0, 0, w, h - 1, radius, fill=ACCENT)
        c.text(w / 2, h / 2, label, font(size), TEXT, "mm")
    else:
        c.box(0, 0, w, h, radius, fill=OFF_FILL, outline=OFF_LINE)
        c.text(w / 2, h / 2, label, font(size, bold=False), MUTED, "mm")
    c.save(res_id)


def tab(res_id, label, selected, w=92, h=37):
    """A printer tab: open at the bottom, where the port page continues it."""
    c = Canvas(w, h)
    fill = ACCENT if selected else OFF_FILL
    c.box(0, 0, w, h + 12, 10, fill=fill, outline=None if selected else OFF_LINE)
    c.text(w / 2, h / 2 + 1, label, font(14, bold=selected), TEXT if selected else MUTED, "mm")
    c.save(res_id)


def step(res_id, sign, w=35, h=31):
    c = Canvas(w, h)
    c.box(0, 0, w, h, 8, fill=KEY_LINE)
    c.box(1, 1, w - 1, h - 1, 7, fill=KEY)
    cx, cy = w / 2, h / 2
    c.line([(cx - 7, cy), (cx + 7, cy)], TEXT, 3)
    if sign == "+":
        c.line([(cx, cy - 7), (cx, cy + 7)], TEXT, 3)
    c.save(res_id)


def close_mark(w=34, h=26):
    c = Canvas(w, h)
    c.box(0, 0, w, h, 8, fill=(52, 52, 56))
    cx, cy = w / 2, h / 2
    c.line([(cx - 6, cy - 6), (cx + 6, cy + 6)], LABEL, 2)
    c.line([(cx - 6, cy + 6), (cx + 6, cy - 6)], LABEL, 2)
    c.save(159)


def save_button(w=142, h=41):
    c = Canvas(w, h)
    c.box(0, 2, w, h, 10, fill=(0, 0, 0, 90))
    c.box(0, 0, w, h - 2, 10, fill=ACCENT_DARK)
    c.box(0, 0, w, h - 4, 10, fill=ACCENT)
    c.text(w / 2, (h - 4) / 2, "저장", font(17), TEXT, "mm")
    c.save(134)


def test_button(w=101, h=29):
    c = Canvas(w, h)
    c.box(0, 0, w, h, h // 2, fill=(46, 46, 50), outline=ACCENT)
    # A small printer: body, paper and output slot.
    x, y = 17, h / 2
    c.box(x - 7, y - 3, x + 7, y + 4, 2, outline=ACCENT, width=2)
    c.line([(x - 4, y - 3), (x - 4, y - 7), (x + 4, y - 7), (x + 4, y - 3)], ACCENT, 2)
    c.line([(x - 3, y + 7), (x + 3, y + 7)], ACCENT, 2)
    c.text(w / 2 + 10, y, "프린트 테스트", font(11), LABEL, "mm")
    c.save(133)


def main():
    printer_background()
    owner_background()
    choice(199, "기본환경", 101, 40, True, size=15, radius=10)
    choice(227, "기본환경", 101, 40, False, size=15, radius=10)
    choice(230, "사장님설정", 101, 40, True, size=15, radius=10)
    choice(229, "사장님설정", 101, 40, False, size=15, radius=10)
    tab(167, "프린터1", False)
    tab(168, "프린터1", True)
    tab(169, "프린터2", False)
    tab(170, "프린터2", True)
    close_mark()
    save_button()
    test_button()
    step(160, "-")
    step(161, "+")
    choice(292, "작게", 49, 29, False)
    choice(293, "작게", 49, 29, True)
    choice(294, "기본", 51, 29, False)
    choice(295, "기본", 51, 29, True)
    choice(296, "크게", 49, 29, False)
    choice(297, "크게", 49, 29, True)
    choice(298, "출력", 74, 29, False)
    choice(299, "출력", 74, 29, True)
    choice(300, "출력안함", 74, 29, False)
    choice(301, "출력안함", 74, 29, True)


if __name__ == "__main__":
    main()
