"""The order road under odd input and odd neighbours, end to end: an order the printer cannot
read between good ones, WM_COPYDATA from senders that are not the agent, a hung or blocked first
instance. KestoOrder.exe runs under Wine with the agent simulator and the printer emulator."""
import os
import shutil
import subprocess
import time
import unittest

from kesto_harness import WINE64, ProgramFolder, kitchen_and_receipt
from test_printing import REPORT, TODAY, Printers, Program, load_order, toasts

DATA_FAIL = REPORT + "0 strMsg : [CPrintCtrlProcess::PrintOrderData] %s Jsondata 세팅 실패"
GIVEN_UP = "[CPrintCtrlProcess::PrintOrderData] 프린터(%d) 4회 출력 실패, 출력 중단... No [%s]"


def sheet_numbers(emu, jobs):
    """The 주문번호 of every whole (cut) sheet in the jobs, in order."""
    numbers = []
    for job in jobs:
        for copy in emu.job_text(job).split("CUT\n")[:-1]:
            numbers += [l.split("주문번호:")[1].rstrip("|").strip() for l in copy.splitlines() if "주문번호:" in l]
    return numbers


class UnreadableOrderTest(unittest.TestCase):
    """An order the print worker cannot read does not keep the orders after it from printing."""

    @classmethod
    def setUpClass(cls):
        cls.p = Printers(["kitchen", "receipt"], png=False)
        cls.k = Program(kitchen_and_receipt(cls.p.ports["kitchen"], cls.p.ports["receipt"], PrintCnt=1,
                                            PickupPaymentPrintCnt=1))

    @classmethod
    def tearDownClass(cls):
        cls.k.stop()
        cls.p.stop()

    def test_good_orders_around_an_unreadable_one_print_once(self):
        good = [load_order("pickup.json", no="G%d" % i, waitNo=str(700 + i)) for i in (1, 2)]
        # (name, event, payload); the orders keep their own numbers, so the accepted event's data
        # reaches the print worker as the agent sent it, the unreadable element included
        cases = [
            ("accepted", 36001, [good[0], "not an order", good[1]]),
            ("order sheet reprint", 36102, [good[0], ["not", "an", "order"], good[1]]),
        ]
        for i, (name, event, payload) in enumerate(cases):
            with self.subTest(name):
                before = self.p.counts()
                log, calls = self.k.run(event, payload)
                expected = {"kitchen": 2, "receipt": 2 if event == 36001 else 0}
                jobs = self.p.new_jobs(before, expected)
                # Both good orders in the first pass, each once, whatever the retries of the bad one.
                self.assertEqual(sheet_numbers(self.p.emus["kitchen"], jobs["kitchen"]), ["701", "702"])
                self.assertEqual(len(jobs["receipt"]), expected["receipt"])
                if expected["receipt"]:
                    self.assertEqual(sheet_numbers(self.p.emus["receipt"], jobs["receipt"]), ["701", "702"])
                # The unreadable order is tried again in every pass (and only it), then given up.
                self.assertEqual(len(toasts(log)), 4)
                self.assertIn(GIVEN_UP % (1, "확인불가"), log)
                self.k.f.wait_log(DATA_FAIL % "주방", count=4 * (i + 1))


class CopyDataSenderTest(unittest.TestCase):
    """WM_COPYDATA names a sender handle that any local program can make up."""

    def test_made_up_sender_handles_cost_no_memory(self):
        f = ProgramFolder(config={"POS": {"Vestrim": "1234567890", "StoreId": "POS01"},
                                  "ORDER": {"StartNo": "1", "LastNo": "1", "LastDate": TODAY}})
        self.addCleanup(f.cleanup)
        f.start()
        # Warm up with the same messages from one sender, so that the heap and the log settle.
        out = f.send_event(36004, [], "--count", 3000)
        self.assertEqual(out.count("result 1") + out.count("result 0"), 3000)
        _, before = f.memory()
        # 30000 senders that do not exist: each handle would otherwise be wrapped for good.
        out = f.send_event(36004, [], "--count", 30000, "--wparam-from", 0x7000000, timeout=300)
        self.assertEqual(out.count("result 1") + out.count("result 0"), 30000)
        _, after = f.memory()
        self.assertLess(after - before, 1 << 20, "private bytes %d -> %d" % (before, after))
        # Still taking events and handling them.
        done = "[CEventCtrlProcess::ThreadEventCtrlProcess] Event Type [36002] Success"
        handled = f.log().count(done)
        out = f.send_event(36002, [])
        self.assertIn("result 1", out)
        f.wait_log(done, timeout=60, count=handled + 1)
        f.stop()
        self.assertEqual(f.proc.returncode, 0)


class SingleInstanceTest(unittest.TestCase):
    """A second start never hangs on the first one, and a start without its mutex does not run."""

    def folder(self):
        f = ProgramFolder(config={"POS": {"Vestrim": "1234567890", "StoreId": "POS01"}})
        self.addCleanup(f.cleanup)
        # A copy of the simulator under another name: a running "Wiltan.exe" would send the second
        # start to the agent instead of the window.
        shutil.copy(f.path("Wiltan.exe"), f.path("Holder.exe"))
        return f

    def hold(self, f, command, seconds):
        p = subprocess.Popen([WINE64, "Holder.exe", command, str(seconds)], cwd=f.dir, stdout=subprocess.PIPE,
                             stderr=subprocess.DEVNULL)
        self.addCleanup(p.wait)
        self.addCleanup(p.kill)
        self.assertEqual(p.stdout.readline().strip(), b"ready")
        return p

    def test_second_start_does_not_hang_on_a_hung_first_instance(self):
        f = self.folder()
        self.hold(f, "hang", 120)
        t0 = time.monotonic()
        # Would wait for the hung window for its two minutes without a bounded send.
        self.assertEqual(f.start_second(timeout=60), 0)
        self.assertLess(time.monotonic() - t0, 60)
        self.assertEqual(f.log_files(), [])
        self.assertEqual(f.calls(), [])

    def test_start_that_cannot_create_its_mutex_ends_with_a_log_line(self):
        f = self.folder()
        self.hold(f, "squat", 120)
        self.assertEqual(f.start_second(timeout=60), 0)
        log = f.log()
        self.assertIn("[ERROR] [CKestoOrderApp::InitInstance] CreateMutex [hMutex_KestoOrder.exe] Fail [6]", log)
        self.assertIn("Process End", log)
        # Never ran as an unguarded first instance: no agent start, no window, no workers.
        self.assertEqual(f.calls(), [])
        self.assertNotIn("Process Start", log)
        self.assertFalse([w for w in f.windows() if w["class"] == "KestoOrder"])


if __name__ == "__main__":
    unittest.main()
