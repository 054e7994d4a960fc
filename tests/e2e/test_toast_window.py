"""The toast window in its test host under Wine, clicked with the real mouse: both layouts and where
they end on the 1024x768 screen, the white face with its black edge and frame, the bold labels of the
body, the click rules (with the button shown only a click on it counts; without it any click on the
toast), a click during the slide-in, the automatic close counted from the slide-in with a slide-out
that never holds the UI thread, a second toast while one is up, the thread asked to quit while a toast
waits, and the text drawn where the families the markup asks for do not exist."""
import glob
import os
import select
import shutil
import subprocess
import tempfile
import time
import unittest

from kesto_harness import BIN_DIR, WINE64, wait_until, wine_path
from toast_screen import (BODY_ONLY, BODY_VIEW, BUTTON_CENTRE, FACE_OUTSIDE_BUTTON, WITH_TITLE, assert_bold_labels,
                          body_lines, click_client, count, face_and_frame, find_toast, is_dark_text, is_title_blue,
                          log_times, shot, text_rows, wait_slid_in, where_on)
from ui_driver import UiDriver

HOST = os.path.normpath(os.path.join(BIN_DIR, "..", "tests", "kesto_toast_host.exe"))
TITLE = '<b><font face="verdana" size="10" weight="900" color="#2F76DE">케스토오더</font></b>'
BODY = ('<font face="verdana" size="7" color="#000000">주문서 출력 실패 (주문번호 17)<br><br><b>주문방식 </b>픽업주문'
        '<br><b>주문메뉴 </b>아메리카노 외 1건<br><b>주문시간 </b>09:30</font><br><br>'
        '<font face="verdana" size="7" color="#666666">※자동접수 시 다른 주문도 확인 필요</font>')
SHORT_BODY = '<font face="verdana" size="7" color="#000000">매출전표 출력 실패</font>'


class ToastHost:
    """kesto_toast_host.exe with its own folder and log."""

    def __init__(self):
        self.dir = tempfile.mkdtemp(prefix="kesto-toast-")
        self.proc = subprocess.Popen([WINE64, HOST, wine_path(self.dir)], cwd=self.dir, stdin=subprocess.PIPE,
                                     stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        assert self.reply(60) == "ready"
        self.files = 0

    def reply(self, timeout):
        ready, _, _ = select.select([self.proc.stdout], [], [], timeout)
        if not ready:
            raise AssertionError("toast host did not answer")
        return self.proc.stdout.readline().decode("utf-8").rstrip("\r\n")

    def text_file(self, text):
        if not text:
            return "-"
        self.files += 1
        path = os.path.join(self.dir, "text%d.txt" % self.files)
        with open(path, "w", encoding="utf-8") as f:
            f.write(text)
        return wine_path(path)

    def toast(self, tag, seconds, title, body, early=None, probe=False):
        """Starts a ShowToastDialog call; its answer comes with returned(). With probe the host's other
        thread sends the UI thread WM_COPYDATA all along the call, as the agent does."""
        line = "toast %s %d %s %s" % (tag, seconds, self.text_file(title), self.text_file(body))
        if early:
            line += " early %d %d" % early
        if probe:
            line += " probe"
        self.proc.stdin.write((line + "\n").encode("utf-8"))
        self.proc.stdin.flush()

    def returned(self, tag, timeout=60):
        """(result, milliseconds) of the call tagged tag, and with a probe the longest milliseconds a
        WM_COPYDATA waited for the UI thread meanwhile."""
        parts = self.reply(timeout).split()
        assert parts[:2] == ["returned", tag], parts
        return tuple(int(p) for p in parts[2:])

    def quit(self):
        if self.proc.poll() is None:
            self.proc.stdin.write(b"quit\n")
            self.proc.stdin.flush()

    def log(self):
        return "".join(open(f, "rb").read().decode("cp949", "replace")
                       for f in sorted(glob.glob(os.path.join(self.dir, "*", "*.log"))))

    def wait_log(self, text, timeout=30, count=1):
        wait_until(lambda: self.log().count(text) >= count, timeout=timeout, what="log line %r" % text)

    def close(self):
        self.quit()
        try:
            self.proc.wait(timeout=30)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            self.proc.wait()
        shutil.rmtree(self.dir, ignore_errors=True)


class ToastWindowTest(unittest.TestCase):
    def setUp(self):
        self.fresh_host()

    def fresh_host(self):
        """A host of its own, so that a toast left up by a failed case meets no later one."""
        self.host = ToastHost()
        self.addCleanup(self.host.close)
        self.ui = UiDriver(self.host)
        self.addCleanup(self.ui.close)

    def show(self, tag, seconds, title, body, where, early=None):
        """Shows a toast and waits until it stands at the place of its layout (where)."""
        self.host.toast(tag, seconds, title, body, early)
        result, ms = self.host.returned(tag) if seconds == 0 else (None, None)
        find_toast(self.ui)
        wait_slid_in(self.ui, where)
        return result, ms

    def test_layouts_and_their_look(self):
        # (layout, title, body, where it ends)
        cases = [("with_title", TITLE, BODY, WITH_TITLE), ("body_only", "", SHORT_BODY, BODY_ONLY)]
        for case, (name, title, body, where) in enumerate(cases):
            with self.subTest(layout=name):
                if case:
                    self.fresh_host()
                # 0 seconds: the call returns without waiting (the toast never closes by itself) and
                # the toast stays until it is clicked.
                result, ms = self.show(name, 0, title, body, where)
                # Each test has a 1024x768 display of its own: the toast ends at its fixed place.
                self.assertEqual(self.ui.screen(), (1024, 768))
                self.assertEqual(self.ui.window_rect(), where)
                self.assertEqual(result, 1)
                self.assertLess(ms, 30000)
                self.assertEqual(self.ui.text(BODY_VIEW), body)
                self.assertTrue(self.ui.topmost())
                if title:
                    rows, client = shot("toast_window_with_title", self.ui, lambda rows, c: face_and_frame(rows, c) and
                                        count(rows, (c[0] + 20, c[1] + 20, c[0] + 280, c[1] + 45), is_title_blue) > 20)
                    x, y = client[0], client[1]
                    self.assertGreater(count(rows, (x + 20, y + 46, x + 290, y + 186), is_dark_text), 200)
                    assert_bold_labels(self, rows, client)
                    # The button's blue face.
                    self.assertGreater(count(rows, (x + 110, y + 191, x + 190, y + 221), is_title_blue), 800)
                else:
                    rows, client = shot("toast_window_body_only", self.ui, face_and_frame)
                    x, y = client[0], client[1]
                    # Centred both ways in its box: one line in the middle of the 50-pixel box, starting
                    # at the left because the box spans the width.
                    runs = text_rows(rows, (x + 15, y + 15, x + 285, y + 65))
                    self.assertEqual(len(runs), 1, runs)
                    middle = (runs[0][0] + runs[0][1]) / 2.0 - y
                    self.assertLess(abs(middle - 40), 5, runs)
                    dark_x = [px for px in range(x + 15, x + 285)
                              if any(is_dark_text(rows[py][px]) for py in range(runs[0][0], runs[0][1] + 1))]
                    self.assertLess(dark_x[0] - x, 30)
                    self.assertEqual(count(rows, (x + 15, y + 15, x + 285, y + 65), is_title_blue), 0, "no button")
                # Without the button any click on the toast counts; with it only a click on it.
                click_client(self.ui, BUTTON_CENTRE if title else (6, 70))
                self.assertTrue(self.ui.gone(20000))
                self.host.wait_log("[CToastDialog::OnLButtonDown] 토스트창 소멸.")

    def test_only_a_click_on_the_button_closes_it(self):
        self.show("t", 0, TITLE, BODY, WITH_TITLE)
        click_client(self.ui, FACE_OUTSIDE_BUTTON)
        self.host.wait_log("[CToastDialog::OnLButtonDown] Click outside the button, ignored")
        find_toast(self.ui, 5000)
        self.assertEqual(self.ui.window_rect(), where_on(self.ui, WITH_TITLE))
        shot("toast_window_click_outside", self.ui, face_and_frame)
        # The button is disabled: the click on it reaches the toast, which counts it.
        click_client(self.ui, BUTTON_CENTRE)
        self.assertTrue(self.ui.gone(20000))
        log = self.host.log()
        self.assertIn("[CToastDialog::OnLButtonDown] 토스트창 소멸.", log)
        self.assertNotIn("토스트창 자동 소멸", log)

    def test_click_during_the_slide_in_is_only_logged(self):
        self.show("t", 0, TITLE, BODY, WITH_TITLE, early=BUTTON_CENTRE)
        self.assertIn("[CToastDialog::OnLButtonDown] Not Initialize....", self.host.log())
        self.assertNotIn("토스트창 소멸.", self.host.log())
        click_client(self.ui, BUTTON_CENTRE)
        self.assertTrue(self.ui.gone(20000))

    def test_closes_by_itself_counted_from_the_slide_in(self):
        start = time.monotonic()
        # The host's other thread stands in for the agent: its WM_COPYDATA keeps coming all along.
        self.host.toast("t", 5, TITLE, BODY, probe=True)
        find_toast(self.ui)
        wait_slid_in(self.ui, WITH_TITLE)
        shot("toast_window_auto_close", self.ui, face_and_frame)
        # The call returns only once the toast is gone.
        result, ms, longest_wait = self.host.returned("t", timeout=120)
        self.assertEqual(result, 1)
        self.assertGreaterEqual(ms, 5000)
        self.assertLess(time.monotonic() - start, 60)
        self.assertTrue(self.ui.gone(1000))
        log = self.host.log()
        armed = log_times(log, "[CToastDialog::OnInitComplete] 토스트창 자동 소멸 옵션 적용 : 5 sec.")
        fired = log_times(log, "[CToastDialog::OnTimer] 토스트창 자동 소멸.")
        gone = log_times(log, "[CToastDialog::OnCloseToast] 토스트창 소멸.")
        self.assertEqual((len(armed), len(fired), len(gone)), (1, 1, 1), log)
        self.assertGreaterEqual(fired[0] - armed[0], 4.9)
        self.assertLess(fired[0] - armed[0], 15)
        # Six 50-pixel steps take tens of milliseconds; no step holds the UI thread, so an event
        # sent while the toast slides in, stands or slides out is answered at once.
        print("slide-out %.0f ms; longest wait of a WM_COPYDATA during the toast %d ms"
              % ((gone[0] - fired[0]) * 1000, longest_wait))
        self.assertLess(gone[0] - fired[0], 1.0)
        self.assertLess(longest_wait, 1000)

    def test_second_toast_only_raises_the_first(self):
        self.show("first", 0, TITLE, BODY, WITH_TITLE)
        self.host.toast("second", 0, TITLE, SHORT_BODY)
        self.assertEqual(self.host.returned("second")[0], 2)
        self.assertIn("[ShowToastDialog] Toast already shown", self.host.log())
        find_toast(self.ui, 5000)
        self.assertEqual(self.ui.window_rect(), where_on(self.ui, WITH_TITLE))
        self.assertEqual(self.ui.text(BODY_VIEW), BODY)
        self.assertTrue(self.ui.topmost())
        shot("toast_window_raised", self.ui, face_and_frame)

    def test_quit_while_a_toast_waits_ends_the_wait(self):
        self.host.toast("long", 600, TITLE, BODY)
        find_toast(self.ui)
        wait_slid_in(self.ui, WITH_TITLE)
        self.host.quit()
        result, ms = self.host.returned("long", timeout=30)
        self.assertEqual(result, 1)
        self.assertLess(ms, 30000)
        self.assertEqual(self.host.reply(30), "bye")
        self.assertEqual(self.host.proc.wait(timeout=30), 0)
        self.assertIn("[ShowToastDialog] Program ending, toast closed", self.host.log())


# The tests' Wine set-up has the families the markup asks for drawn with the machine's Korean font.
REPLACEMENTS = r"HKCU\Software\Wine\Fonts\Replacements"


def reg(*args):
    return subprocess.run([WINE64, "reg"] + list(args), capture_output=True, timeout=120)


class FontFallbackCase:
    """A Wine set-up of the test's own with only the font replacements of KEEP: the toast still says
    what failed, in a face that holds Hangul."""
    KEEP = {}
    FALLBACK_LINE = ""

    @classmethod
    def setUpClass(cls):
        listed = reg("query", REPLACEMENTS).stdout.decode("utf-8", "replace").splitlines()
        saved = [tuple(part.strip() for part in line.split("REG_SZ")) for line in listed if "REG_SZ" in line]
        assert saved, "no font replacements to remove: %r" % listed
        cls.addClassCleanup(lambda: [reg("add", REPLACEMENTS, "/v", name, "/d", value, "/f") for name, value in saved])
        assert reg("delete", REPLACEMENTS, "/f").returncode == 0
        for name, value in cls.KEEP.items():
            assert reg("add", REPLACEMENTS, "/v", name, "/d", value, "/f").returncode == 0

    def test_title_and_body_are_drawn(self):
        host = ToastHost()
        self.addCleanup(host.close)
        ui = UiDriver(host)
        self.addCleanup(ui.close)
        host.toast("t", 0, TITLE, BODY)
        self.assertEqual(host.returned("t")[0], 1)
        find_toast(ui)
        wait_slid_in(ui, WITH_TITLE)

        def title_and_body(rows, c):
            return (face_and_frame(rows, c) and count(rows, (c[0] + 20, c[1] + 20, c[0] + 280, c[1] + 45),
                                                      is_title_blue) > 20 and len(body_lines(rows, c)) >= 5)

        shot(self.SHOT, ui, title_and_body)
        log = host.log()
        self.assertIn(self.FALLBACK_LINE, log)
        self.assertNotIn("which has no Hangul", log)
        self.assertNotIn("[ERROR]", log)
        click_client(ui, BUTTON_CENTRE)
        self.assertTrue(ui.gone(20000))


class ToastWithoutFontReplacementsTest(FontFallbackCase, unittest.TestCase):
    """Neither "malgun gothic" nor "verdana" exists, nor a family GDI+'s own fallback asks for: the
    text is in the face GDI maps its font to."""
    SHOT = "toast_window_without_font_replacements"
    FALLBACK_LINE = 'No font family "malgun gothic" or "verdana": text in "'


class ToastWithVerdanaAloneTest(FontFallbackCase, unittest.TestCase):
    """"verdana" exists without Hangul (here Wine's own Latin Tahoma), "malgun gothic" does not, as on
    an older Windows: "verdana" would draw no Hangul, so the text is in the face GDI maps its font to."""
    KEEP = {"verdana": "DejaVu Sans"}
    SHOT = "toast_window_verdana_alone"
    FALLBACK_LINE = 'No font family "malgun gothic": text in "'


if __name__ == "__main__":
    unittest.main()
