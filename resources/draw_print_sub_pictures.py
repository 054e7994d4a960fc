#!/usr/bin/python3
"""Draws the printer port page's PNG pictures into resources/pictures/<id>.png.

Run again after changing a colour or a label:  /usr/bin/python3 resources/draw_print_sub_pictures.py
Shapes, fonts and theme colours are those of draw_pictures.py (the registration window's pictures).
The page is 561 x 209 pixels; every position below is a pixel position of the page.
"""
from draw_pictures import ACCENT, ACCENT_DARK, BG_BOTTOM, CARD, CARD_LINE, DIM, LABEL, MUTED, TEXT, Canvas, font

PAGE_W, PAGE_H = 561, 209
INPUT_TEXT = (40, 40, 44)      # the lists draw their text in the system's window-text colour (black)
SEGMENT_OFF, SEGMENT_LINE = (48, 48, 52), (64, 64, 68)
# The two cards of the page: what the printer prints (left) and how it is reached (right).
LEFT_CARD = (16, 8, 251, 203)
RIGHT_CARD = (276, 8, 556, 203)


def background():
    c = Canvas(PAGE_W, PAGE_H, fill=BG_BOTTOM + (255,))
    for x0, y0, x1, y1 in (LEFT_CARD, RIGHT_CARD):
        c.box(x0, y0, x1, y1, 12, fill=CARD, outline=CARD_LINE)
    # Left card: one row of use buttons for each sheet (buttons at y 75 and 161).
    c.text(38, 22, "출력 용도", font(14), TEXT)
    c.text(229, 24, "이 프린터로 출력할 용지", font(11, bold=False), DIM, "ra")
    c.line([(38, 44), (229, 44)], CARD_LINE)
    c.text(38, 56, "주방 주문서", font(12), LABEL)
    c.text(38, 142, "영수증", font(12), LABEL)
    c.line([(38, 124), (229, 124)], CARD_LINE)
    # Right card: connection caption over the type buttons (y 39), rows at 86, 124 and 163.
    c.text(292, 14, "연결 방식", font(12), LABEL)
    c.text(549, 16, "시리얼 · USB · 네트워크", font(11, bold=False), DIM, "ra")
    c.line([(292, 78), (549, 78)], CARD_LINE)
    c.save(302)


def label(res_id, text):
    c = Canvas(68, 15)
    c.text(0, 7.5, text, font(11), LABEL, "lm")
    c.save(res_id)


def segment(res_id, text, selected, w, h=31, mark=False):
    """One half of an on/off pair or one port-type button; the selected one carries the accent."""
    c = Canvas(w, h, fill=CARD + (255,))
    if selected:
        c.box(0, 1, w, h, 8, fill=ACCENT_DARK)
        c.box(0, 0, w, h - 1, 8, fill=ACCENT)
        if mark:
            x, y = 16, h / 2
            c.line([(x - 5, y), (x - 1, y + 4), (x + 6, y - 4)], TEXT, 2)
            c.text(w / 2 + 7, y, text, font(13), TEXT, "mm")
        else:
            c.text(w / 2, h / 2, text, font(13), TEXT, "mm")
    else:
        c.box(0, 0, w, h, 8, fill=SEGMENT_OFF, outline=SEGMENT_LINE)
        c.text(w / 2, h / 2, text, font(13, bold=False), MUTED, "mm")
    c.save(res_id)


def lookup_button():
    w, h = 81, 31
    c = Canvas(w, h, fill=CARD + (255,))
    c.box(0, 0, w, h, 8, fill=(62, 62, 67), outline=(84, 84, 90))
    # A magnifier before the word.
    x, y = 22, h / 2 - 1
    c.d.ellipse([(x - 5) * 4, (y - 5) * 4, (x + 5) * 4, (y + 5) * 4], outline=TEXT, width=2 * 4)
    c.line([(x + 3.5, y + 3.5), (x + 7.5, y + 7.5)], TEXT, 2)
    c.text(w / 2 + 9, h / 2, "조회", font(13), TEXT, "mm")
    c.save(132)


def list_face(res_id, w, h=31):
    """The closed list: a white field with a chevron; the list draws its text from x 6 to w - 18."""
    c = Canvas(w, h, fill=CARD + (255,))
    c.box(0, 0, w, h, 6, fill=(255, 255, 255))
    x, y = w - 11, h / 2
    c.line([(x - 4, y - 2), (x, y + 2), (x + 4, y - 2)], ACCENT, 2)
    c.save(res_id)


def main():
    background()
    label(276, "프린터 포트")
    label(278, "프린터 속도")
    label(270, "프린터 IP")
    label(272, "포트 번호")
    label(282, "프린터 조회")
    label(284, "프린터 선택")
    label(274, "하단 줄바꿈")
    segment(215, "사용", True, 91, mark=True)
    segment(216, "사용", False, 91)
    segment(288, "사용 안함", True, 91)
    segment(289, "사용 안함", False, 91)
    segment(206, "시리얼", True, 81)
    segment(205, "시리얼", False, 81)
    segment(210, "USB", True, 81)
    segment(209, "USB", False, 81)
    segment(208, "네트워크", True, 81)
    segment(207, "네트워크", False, 81)
    lookup_button()
    list_face(260, 79)
    list_face(262, 162)


if __name__ == "__main__":
    main()
