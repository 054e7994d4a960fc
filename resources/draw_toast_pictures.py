#!/usr/bin/python3
"""Draws the toast window's PNG picture into resources/pictures/<id>.png.

Run again after changing a colour or a label:  /usr/bin/python3 resources/draw_toast_pictures.py
Shapes and fonts are those of draw_pictures.py. The toast is white with a black edge and its title
is drawn in its accent blue, so the button is that blue on the toast's white.
"""
from draw_pictures import TEXT, Canvas, font

TOAST_FACE = (255, 255, 255, 255)
TOAST_BLUE, TOAST_BLUE_DARK = (47, 118, 222), (31, 92, 184)


def close_button():
    # Opaque: the button is drawn over whatever its parent showed at its first paint, and the
    # toast may not have painted its face by then while it slides in.
    c = Canvas(80, 30, fill=TOAST_FACE)
    c.box(0, 0, 80, 30, 8, fill=TOAST_BLUE_DARK)
    c.box(0, 0, 80, 28, 8, fill=TOAST_BLUE)
    c.text(40, 14, "확인", font(13), TEXT, "mm")
    c.save(306)


def main():
    close_button()


if __name__ == "__main__":
    main()
