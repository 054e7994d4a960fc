"""The toast of a failed print in KestoOrder.exe under Wine: a LAN printer that refuses connections and
an order from the agent simulator bring up the toast with the failure text, flush right on the
1024x768 screen, gone about 5 s later; a second failing order while it is up only raises it; an order
sent the moment a toast closes is taken at once; an order with hostile fields shows them as plain text
while the program keeps answering the agent; and the program ends at once, cleanly, while a toast is
up. Nothing here depends on the pause between the print worker's passes."""
import datetime
import time
import unittest

from kesto_harness import WM_KESTOORDER_END, ProgramFolder, free_loopback_port, lan_printer, wait_until
from test_printing import REGISTERED, STORE, TODAY, load_order
from toast_screen import (BODY_VIEW, WITH_TITLE, assert_bold_labels, face_and_frame, is_dark_text, log_times, shot,
                          text_rows, wait_slid_in, where_on)
from ui_driver import UiDriver
from kesto_shard import load_tests  # noqa: F401  (run as shards side by side)

REQUEST = "[CPrintCtrlProcess::ShowPrintFailToast] Toast Request"
ARMED = "[CToastDialog::OnInitComplete] 토스트창 자동 소멸 옵션 적용 : 5 sec."
FIRED = "[CToastDialog::OnTimer] 토스트창 자동 소멸."
SLID_OUT = "[CToastDialog::OnCloseToast] 토스트창 소멸."
TAKEN = "[CKestoOrderDlg::OnCopyData] EventCtrlProcess Push Data Success Type [36001]"
RAISED = "[ShowToastDialog] Toast already shown"
# Outside text that would be markup if it were not escaped: a table, a link, a picture, an unclosed font.
HOSTILE_NUMBER = '<table><a href="http://x/"><font'
HOSTILE_MENU = "<bmp file=a>"


def program():
    keys = {"PrintCnt": 1}
    keys.update(lan_printer(1, free_loopback_port(), 1, 0, "주방"))
    f = ProgramFolder(config={"POS": REGISTERED, "STORE": STORE, "PRINTER": keys,
                              "ORDER": {"StartNo": "1", "LastNo": "1", "LastDate": TODAY}})
    f.start()
    return f


def find_toast(ui, timeout_ms=60000):
    """(window handle, rectangle) of the toast, as the UI driver finds it."""
    parts = ui.ask("findwin %d %d %d" % (timeout_ms, BODY_VIEW, 1063)).split()
    if parts[0] != "ok":
        raise AssertionError("no toast shown")
    ui.rect = [int(v) for v in parts[2:]]
    return parts[1], ui.rect


def all_handled(f):
    """Every toast request of the worker was shown or only raised the one up."""
    log = f.log()
    return log.count(REQUEST) == log.count(ARMED) + log.count(RAISED)


# The lines that end a toast's window.
GONE = ("토스트창 소멸.", "[ShowToastDialog] Program ending")


def never_two_at_once(log):
    """True when every toast made (ARMED) went before the next one was made."""
    made = [i for i in range(len(log)) if log.startswith(ARMED, i)]
    for this, after in zip(made, made[1:]):
        if not any(0 <= log.find(g, this, after) for g in GONE):
            return False
    return True


class ToastTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.f = program()
        cls.ui = UiDriver(cls.f)

    @classmethod
    def tearDownClass(cls):
        cls.ui.close()
        cls.f.stop()
        cls.f.cleanup()

    def settle(self, before, requests):
        """Waits until the print worker made the requests expected since before (its passes may or
        may not pause), each was handled, and no toast is up; the log since before."""
        wait_until(lambda: self.f.log()[before:].count(REQUEST) >= requests and all_handled(self.f), timeout=180,
                   what="%d toast requests handled" % requests)
        wait_until(lambda: self.ui.ask("findwin 0 %d 1063" % BODY_VIEW) == "none" or self.ui.gone(60000),
                   timeout=120, what="no toast up")
        log = self.f.log()[before:]
        self.assertEqual(log.count(REQUEST), requests)
        self.assertTrue(never_two_at_once(log), "two toasts at once")
        return log

    def standing(self):
        """True while the toast found last stands at its place, slid in and not sliding out."""
        try:
            return self.ui.window_rect() == where_on(self.ui, WITH_TITLE)
        except (ValueError, AssertionError):
            return False

    def reprint(self, no, **fields):
        """An order-sheet reprint (no acknowledgement, straight to the failing printer)."""
        out = self.f.send_event(36102, [load_order("pickup.json", no=no, waitNo=no, **fields)])
        self.assertIn("result 1", out)

    def test_failed_print_shows_the_toast_and_it_closes_by_itself(self):
        before = len(self.f.log())
        out = self.f.send_event(36001, [load_order("pickup.json", no="T1", waitNo="")])
        self.assertIn("result 1", out)
        find_toast(self.ui)
        wait_slid_in(self.ui, WITH_TITLE)
        body = self.ui.text(BODY_VIEW)
        self.assertIn("주문서 출력 실패 (주문번호 ", body)
        self.assertIn("<b>주문방식 </b>픽업주문", body)
        rows, client = shot("toast_print_failure", self.ui, lambda rows, c: face_and_frame(rows, c) and
                            len(text_rows(rows, (c[0] + 20, c[1] + 46, c[0] + 290, c[1] + 186))) >= 4)
        # The body the print worker writes: every label bold, the first one too.
        assert_bold_labels(self, rows, client)
        self.assertTrue(self.ui.gone(60000))
        # Four failing passes, four requests; the print worker never waited for a toast.
        log = self.settle(before, 4)
        armed, fired = log_times(log, ARMED), log_times(log, FIRED)
        self.assertGreaterEqual(len(fired), 1)
        self.assertGreaterEqual(fired[0] - armed[0], 4.9)
        self.assertLess(fired[0] - armed[0], 15)
        self.assertNotIn("m_pTray NULL", self.f.log())
        self.assertNotIn("[ERROR] [CKestoOrderDlg::Msg_TrayShowToastNotify]", self.f.log())

    def test_second_request_while_up_only_raises_it(self):
        before = len(self.f.log())
        self.reprint("A1")
        first, _ = find_toast(self.ui)
        self.reprint("B2")
        # While the first toast is up, a request only raises it (as many as came meanwhile; how
        # many depends on the pause between the worker's passes).
        raised_while_up = False
        while self.ui.ask("findwin 0 %d 1063" % BODY_VIEW).startswith("ok " + first + " "):
            if RAISED in self.f.log()[before:]:
                raised_while_up = True
                # The raise comes about when the toast closes by itself (both follow the first
                # request by about 5 s), so it may be sliding out by now. While it still stands it
                # is on top and shows the first order; the toast host test shows a raise for sure.
                if self.standing():
                    self.assertTrue(self.ui.topmost())
                    self.assertIn("주문번호 A1)", self.ui.text(BODY_VIEW))
                    try:
                        shot("toast_print_failure_raised", self.ui, face_and_frame)
                    except AssertionError:
                        if self.standing():
                            raise
                break
            time.sleep(0.1)
        log = self.settle(before, 8)
        # Each request made a toast when none was up, else raised the one up: never two at once.
        self.assertEqual(log.count(ARMED) + log.count(RAISED), 8)
        if raised_while_up:
            self.assertLess(log.count(ARMED), 8)

    def test_order_sent_as_a_toast_closes_is_taken_at_once(self):
        before = len(self.f.log())
        self.reprint("C6")
        find_toast(self.ui)
        wait_until(lambda: FIRED in self.f.log()[before:], timeout=60, interval=0.01, what="the automatic close")
        now = datetime.datetime.now()
        sent = now.hour * 3600 + now.minute * 60 + now.second + now.microsecond / 1e6
        out = self.f.send_event(36001, [load_order("pickup.json", no="C7", waitNo="")])
        self.assertIn("result 1", out)
        self.assertTrue(self.ui.gone(60000))
        log = self.settle(before, 8)
        fired, gone, taken = log_times(log, FIRED)[0], log_times(log, SLID_OUT)[0], log_times(log, TAKEN)[0]
        # Six 50-pixel steps take tens of milliseconds, and the UI thread takes the agent's event
        # meanwhile; the event's own time includes Wine's start of the sending process.
        print("slide-out %.0f ms; order sent %.0f ms after the automatic close, taken %.0f ms after it was sent"
              % ((gone - fired) * 1000, (sent - fired) * 1000, (taken - sent) * 1000))
        self.assertLess(gone - fired, 1.0)
        self.assertLess(taken - sent, 1.5)

    def test_hostile_fields_are_drawn_as_text(self):
        before = len(self.f.log())
        self.reprint("N3", desc="김밥 외 1건")
        find_toast(self.ui)
        # The program keeps answering the agent while the toast is up.
        out = self.f.send_event(36001, [load_order("pickup.json", no="K4", waitNo="")])
        self.assertIn("result 1", out)
        wait_slid_in(self.ui, WITH_TITLE)
        normal, client = shot("toast_print_failure_plain", self.ui, face_and_frame)
        self.assertTrue(self.ui.gone(60000))
        log = self.settle(before, 8)
        taken = log.index("[CKestoOrderDlg::OnCopyData] EventCtrlProcess Push Data Success Type [36001]")
        self.assertLess(log.index(ARMED), taken)
        self.assertLess(taken, log.index(FIRED))

        before = len(self.f.log())
        self.reprint(HOSTILE_NUMBER, desc=HOSTILE_MENU)
        find_toast(self.ui)
        wait_slid_in(self.ui, WITH_TITLE)
        # Escaped once: every "<" of the order's text is doubled, so the renderer draws it.
        body = self.ui.text(BODY_VIEW)
        self.assertIn("(주문번호 <<table><<a href=\"http://x/\"><<font)", body)
        self.assertIn("<b>주문메뉴 </b><<bmp file=a><br>", body)
        rows, client = shot("toast_print_failure_hostile", self.ui, face_and_frame)
        # The hostile text takes room as text: a longer first line, or more lines, than the plain order.
        box = (client[0] + 20, client[1] + 46, client[0] + 290, client[1] + 186)

        def first_line_end(pixels):
            top, bottom = text_rows(pixels, box)[0]
            return max(x for y in range(top, bottom + 1) for x in range(box[0], box[2]) if is_dark_text(pixels[y][x]))

        self.assertTrue(len(text_rows(rows, box)) > len(text_rows(normal, box)) or
                        first_line_end(rows) > first_line_end(normal) + 40)
        self.assertTrue(self.ui.gone(60000))
        self.settle(before, 4)


class ToastEndTest(unittest.TestCase):
    def test_program_ends_at_once_while_a_toast_is_up(self):
        f = program()
        self.addCleanup(f.cleanup)
        ui = UiDriver(f)
        self.addCleanup(ui.close)
        f.send_event(36102, [load_order("pickup.json", no="E1", waitNo="E1")])
        find_toast(ui)
        wait_slid_in(ui, WITH_TITLE)
        shot("toast_before_program_end", ui, face_and_frame)
        start = time.monotonic()
        f.post(WM_KESTOORDER_END)
        self.assertEqual(f.wait_exit(timeout=30), 0)
        self.assertLess(time.monotonic() - start, 20)
        log = f.log()
        self.assertIn("[ShowToastDialog] Program ending, toast closed", log)
        # The toast went with the program, before its own close.
        self.assertNotIn(FIRED, log[log.index("[CKestoOrderDlg::Msg_KestoorderEnd] Call"):])
        self.assertNotIn("m_pTray NULL", log)


if __name__ == "__main__":
    unittest.main()
