"""Drives the program's windows under Wine with real window messages, and takes screenshots.

UiDriver runs build/x86_64/tests/kesto_ui_driver.exe in the program folder and speaks its line
protocol (see standins/KestoUiDriver.cpp). screenshot() saves the window's part of the Xvfb screen
in build/x86_64/screenshots/<name>.png for review.
"""
import os
import select
import subprocess

from kesto_harness import BIN_DIR, WINE64

TESTS_DIR = os.path.join(BIN_DIR, "..", "tests")
SCREENSHOT_DIR = os.path.abspath(os.path.join(BIN_DIR, "..", "screenshots"))

VK_RETURN, VK_ESCAPE, VK_F4 = 0x0D, 0x1B, 0x73
IDOK, IDCANCEL, IDYES, IDNO = 1, 2, 6, 7


class UiDriver:
    def __init__(self, folder):
        self.proc = subprocess.Popen([WINE64, os.path.join(TESTS_DIR, "kesto_ui_driver.exe")], cwd=folder.dir,
                                     stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        self.rect = None

    def ask(self, line, timeout=90):
        self.proc.stdin.write((line + "\n").encode("utf-8"))
        self.proc.stdin.flush()
        ready, _, _ = select.select([self.proc.stdout], [], [], timeout)
        if not ready:
            raise AssertionError("ui driver did not answer %r" % line)
        return self.proc.stdout.readline().decode("utf-8").rstrip("\r\n")

    def close(self):
        if self.proc.poll() is None:
            try:
                self.proc.stdin.write(b"quit\n")
                self.proc.stdin.flush()
                self.proc.wait(timeout=10)
            except (OSError, subprocess.TimeoutExpired):
                self.proc.kill()
                self.proc.wait()

    # ---- the registration window ----
    def find(self, timeout_ms=40000):
        answer = self.ask("find %d" % timeout_ms)
        if not answer.startswith("ok "):
            raise AssertionError("registration window not shown")
        self.rect = [int(v) for v in answer.split()[2:]]
        return self.rect

    def count(self):
        """The registration windows shown now."""
        return int(self.ask("count").split()[1])

    # ---- other windows: the dialog holding two given controls, and its child pages ----
    def find_window(self, first, second, timeout_ms=40000):
        answer = self.ask("findwin %d %d %d" % (timeout_ms, first, second))
        if not answer.startswith("ok "):
            raise AssertionError("window with controls %d and %d not shown" % (first, second))
        self.rect = [int(v) for v in answer.split()[2:]]
        return self.rect

    def find_page(self, control):
        """Makes the visible child dialog holding control the window the next commands address."""
        answer = self.ask("findpage %d" % control)
        if not answer.startswith("ok "):
            raise AssertionError("no visible page with control %d" % control)
        return [int(v) for v in answer.split()[2:]]

    def enabled(self, control):
        return self.ask("enabled %d" % control) == "enabled 1"

    def click(self, control):
        assert self.ask("click %d" % control) == "ok"

    def press(self, *controls):
        for c in controls:
            self.click(c)

    def down(self, control):
        assert self.ask("down %d" % control) == "ok"

    def up(self, control):
        assert self.ask("up %d" % control) == "ok"

    def chars(self, control, text):
        assert self.ask("chars %d %s" % (control, text)) == "ok"

    def key(self, control, vk):
        assert self.ask("key %d %d" % (control, vk)) == "ok"

    def syskey(self, control, vk):
        assert self.ask("syskey %d %d" % (control, vk)) == "ok"

    def text(self, control):
        return self.ask("text %d" % control)[len("text "):]

    def sel(self, control):
        return tuple(int(v) for v in self.ask("sel %d" % control).split()[1:])

    def setsel(self, control, start, end):
        assert self.ask("setsel %d %d %d" % (control, start, end)) == "ok"

    def visible(self, control):
        return self.ask("visible %d" % control) == "visible 1"

    def pwchar(self, control):
        return int(self.ask("pwchar %d" % control).split()[1])

    def focus(self):
        return int(self.ask("focus").split()[1])

    def topmost(self):
        return self.ask("topmost") == "topmost 1"

    def box(self, timeout_ms=20000):
        answer = self.ask("box %d" % timeout_ms)
        return None if answer == "none" else answer[len("box "):].replace("\\n", "\n")

    def answer(self, button):
        assert self.ask("answer %d" % button) == "ok"

    def window_rect(self):
        return [int(v) for v in self.ask("rect").split()[1:]]

    def client_rect(self):
        """The window's client area on the screen, [x, y, w, h]."""
        return [int(v) for v in self.ask("client").split()[1:]]

    def screen(self):
        """(width, height) of the desktop the program's windows are placed on."""
        return tuple(int(v) for v in self.ask("screen").split()[1:])

    def mouse(self, x, y):
        """A real left click at screen pixel (x, y), through the system's input."""
        assert self.ask("mouse %d %d" % (x, y)) == "ok"

    def painted(self, timeout_ms=20000):
        """True once the window and its children have nothing left to paint and stand still."""
        return self.ask("painted %d" % timeout_ms) == "painted"

    def gone(self, timeout_ms=20000):
        return self.ask("gone %d" % timeout_ms) == "gone"


def screenshot(name, rect=None):
    """Saves the screen (or the part rect = [x, y, w, h]) as screenshots/<name>.png; returns the path."""
    os.makedirs(SCREENSHOT_DIR, exist_ok=True)
    path = os.path.join(SCREENSHOT_DIR, name + ".png")
    display = os.environ.get("DISPLAY", ":0")
    raw = path + ".full.png"
    subprocess.run(["import", "-display", display, "-window", "root", raw], check=True, timeout=60)
    if rect:
        x, y, w, h = rect
        subprocess.run(["convert", raw, "-crop", "%dx%d+%d+%d" % (w, h, x, y), "+repage", path], check=True, timeout=60)
        os.unlink(raw)
    else:
        os.replace(raw, path)
    return path
