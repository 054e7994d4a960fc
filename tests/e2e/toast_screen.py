"""The toast window as the tests meet it on the 1024x768 test screen: found through the UI driver,
waited for until it has slid in and painted, clicked with the real mouse, and read back from
screenshots of the Xvfb screen."""
import re

from desktop_shell import pixels
from kesto_harness import log_times, wait_until  # noqa: F401  (log_times for the toast tests)
from ui_driver import screenshot

TITLE_VIEW, BODY_VIEW, BUTTON = 1063, 1062, 1029
# Where the toast ends on the 1024x768 test screen: flush right, its bottom edge 40 pixels above the
# screen's bottom. Tests take the place from the screen size they find (where_on).
WITH_TITLE = [724, 487, 300, 241]
BODY_ONLY = [724, 648, 300, 80]


def where_on(ui, layout):
    """The place of a layout (WITH_TITLE or BODY_ONLY) on the screen the driver finds. The test
    display is 1024x768; a Wine virtual desktop that another program opened in the same session
    changes the size every program sees."""
    width, height = ui.screen()
    w, h = layout[2], layout[3]
    return [width - w, height - 40 - h, w, h]


# Client pixels of the layout with a title: the button, and a spot of the white face beside it.
BUTTON_CENTRE = (150, 206)
FACE_OUTSIDE_BUTTON = (45, 206)


def find_toast(ui, timeout_ms=60000):
    """The toast's window (both markup views are in every layout); its window rectangle."""
    return ui.find_window(BODY_VIEW, TITLE_VIEW, timeout_ms)


def wait_slid_in(ui, layout, timeout=60):
    """Waits until the toast of that layout stands at its place and has painted everything; the place."""
    expected = where_on(ui, layout)
    wait_until(lambda: ui.window_rect() == expected, timeout=timeout, interval=0.05,
               what="toast at %r (now %r)" % (expected, ui.window_rect()))
    assert ui.painted(), "toast still painting"
    return expected


def is_black(p):
    return max(p) < 40


def is_white(p):
    return min(p) > 235


def is_dark_text(p):
    return max(p) < 110


def is_title_blue(p):
    r, g, b = p
    return b > 150 and r < 140 and b - r > 60


def count(rows, box, predicate):
    left, top, right, bottom = box
    return sum(1 for y in range(top, bottom) for x in range(left, right) if predicate(rows[y][x]))


def text_rows(rows, box):
    """The pixel rows of box that hold dark text, as (first, last) runs."""
    left, top, right, bottom = box
    runs, start = [], None
    for y in range(top, bottom):
        dark = any(is_dark_text(rows[y][x]) for x in range(left, right))
        if dark and start is None:
            start = y
        if not dark and start is not None:
            runs.append((start, y - 1))
            start = None
    if start is not None:
        runs.append((start, bottom - 1))
    return runs


def body_lines(rows, client):
    """The dark text rows of the body view of the layout with a title, as (first, last) runs."""
    x, y = client[0], client[1]
    return text_rows(rows, (x + 20, y + 46, x + 290, y + 186))


def ink_at_line_start(rows, client, run, width):
    """Dark pixels of the first width pixels of a body line, from its first dark pixel: the same
    glyphs in a bolder weight hold more of them."""
    x = client[0]
    top, bottom = run
    dark = [px for px in range(x + 20, x + 290) if any(is_dark_text(rows[py][px]) for py in range(top, bottom + 1))]
    start = dark[0]
    return count(rows, (start, top, start + width, bottom + 1), is_dark_text)


def assert_bold_labels(test, rows, client):
    """The three labels of the body ("주문방식", "주문메뉴", "주문시간") are bold: their first two
    characters, the same as those that open the regular first line ("주문서 출력 실패"), hold more
    ink there, and as much in each label."""
    lines = body_lines(rows, client)
    # The failure, the three labelled lines and the grey note (whose marks may part its rows).
    test.assertGreaterEqual(len(lines), 5, lines)
    width = 26  # two characters of the 18-pixel body font
    regular = ink_at_line_start(rows, client, lines[0], width)
    labels = [ink_at_line_start(rows, client, run, width) for run in lines[1:4]]
    print("ink of the body's first two characters: regular %d, labels %r" % (regular, labels))
    for ink in labels:
        test.assertGreater(ink, regular * 1.15, (regular, labels))
        test.assertLess(abs(ink - labels[1]), labels[1] * 0.1, labels)


def face_and_frame(rows, client):
    """The toast's look: a black frame and edge around a white face. client: [x, y, w, h] of the
    client area within the window's rows."""
    x, y, w, h = client
    mid = y + h // 2
    return (is_black(rows[mid][0]) and is_black(rows[0][len(rows[0]) // 2]) and is_black(rows[mid][x + 3]) and
            is_white(rows[mid][x + 10]) and is_white(rows[y + h - 10][x + w // 2]))


def shot(name, ui, check):
    """Saves a screenshot of the toast's window as name and returns its pixel rows, once the pixels
    on the screen pass check(rows, client): the X server shows Wine's drawing a moment after the
    paint, so the picture is taken again until it does."""
    window = ui.window_rect()
    cx, cy, cw, ch = ui.client_rect()
    client = [cx - window[0], cy - window[1], cw, ch]
    seen = {}

    def take():
        path = screenshot(name, window)
        rows = pixels(path, (0, 0, window[2], window[3]))
        seen["rows"] = rows
        return rows if check(rows, client) else None

    try:
        return wait_until(take, timeout=30, interval=0.3, what="toast pixels of " + name), client
    except AssertionError:
        raise AssertionError("screenshot %s never showed the expected toast" % name)


def click_client(ui, point):
    """A real click at a client pixel of the toast found last."""
    cx, cy, _, _ = ui.client_rect()
    ui.mouse(cx + point[0], cy + point[1])
