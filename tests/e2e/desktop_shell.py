"""The Wine desktop as the shop staff meet it: the notification area, mouse clicks, pop-up menus,
dialog windows and screenshots, through tests/kesto_shell_probe.exe and ImageMagick.

Without a window manager's notification area, Wine's shell keeps its taskbar window
("Shell_TrayWnd") hidden and shows the icons in a small window of its own at the top left of the
screen; each icon there is a window, listed in the order the shell placed them.
"""
import os
import subprocess

from kesto_harness import BIN_DIR, WINE64

SHELL_PROBE = os.path.join(BIN_DIR, "..", "tests", "kesto_shell_probe.exe")
SCREENSHOTS = os.path.normpath(os.path.join(BIN_DIR, "..", "screenshots"))


def shell(*args):
    out = subprocess.run([WINE64, SHELL_PROBE] + [str(a) for a in args], capture_output=True, timeout=60).stdout
    return out.decode("utf-8", "replace").strip()


def rects(prefix, text):
    return [tuple(int(v) for v in line.split()[1:5]) for line in text.splitlines() if line.startswith(prefix + " ")]


def has_taskbar():
    return "shell 1" in shell("tray").splitlines()


def tray_icons():
    """Rectangles (left, top, right, bottom) of the icons in the notification area."""
    return rects("icon", shell("tray"))


def shell_has_main_icon():
    return shell("icon") == "1"


def centre(rect):
    return (rect[0] + rect[2]) // 2, (rect[1] + rect[3]) // 2


def open_menus():
    return rects("menu", shell("menus"))


def dialog(title):
    """The controls of the visible dialog window with that title: [(id, class, text)]."""
    rows = []
    for line in shell("dialog", title).splitlines():
        parts = line.split("\t")
        if len(parts) == 3:
            rows.append((int(parts[0]), parts[1], parts[2].replace("\\r", "\r").replace("\\n", "\n")))
    return rows


def dialog_text(title):
    return "\n".join(text for _, cls, text in dialog(title) if cls == "Static" and text)


def screenshot(name):
    """Saves the whole screen as SCREENSHOTS/name.png and returns the path."""
    os.makedirs(SCREENSHOTS, exist_ok=True)
    path = os.path.join(SCREENSHOTS, name + ".png")
    subprocess.run(["import", "-display", os.environ["DISPLAY"], "-window", "root", path], check=True, timeout=60)
    return path


def pixels(png, rect):
    """The RGB pixels of rect (left, top, right, bottom) of a PNG file, row by row."""
    left, top, right, bottom = rect
    w, h = right - left, bottom - top
    ppm = subprocess.run(["convert", png, "-crop", "%dx%d+%d+%d" % (w, h, left, top), "+repage", "-depth", "8",
                          "ppm:-"], capture_output=True, check=True, timeout=60).stdout
    # P6 header: magic, width, height, maximum, then the raw bytes.
    fields, at = [], 0
    while len(fields) < 4:
        while ppm[at:at + 1].isspace():
            at += 1
        end = at
        while not ppm[end:end + 1].isspace():
            end += 1
        fields.append(ppm[at:end])
        at = end
    data = ppm[at + 1:]
    cw, ch = int(fields[1]), int(fields[2])
    return [[tuple(data[(y * cw + x) * 3:(y * cw + x) * 3 + 3]) for x in range(cw)] for y in range(ch)]


def share_of(png, rect, predicate):
    rows = pixels(png, rect)
    flat = [p for row in rows for p in row]
    return sum(1 for p in flat if predicate(p)) / max(1, len(flat))


def is_kesto_orange(p):
    r, g, b = p
    return r > 200 and 60 < g < 160 and b < 80
