"""A LAN kitchen printer that takes every byte of a job but keeps the connection open after the
program's end of its side, until the program closes it: each job's end waits the whole close wait
(3 s). The ends of a rush wait side by side, so every sheet is on record one close wait after its
last byte however many sheets came before it; a clean end waits for the open ends and leaves nothing
owed, a kill leaves owed exactly the sheets whose end was still open, and a test page waits for the
printer's open ends and prints."""
import collections
import json
import os
import shutil
import sys
import tempfile
import time
import unittest

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
sys.path.insert(0, os.path.join(ROOT, "printing", "tests"))

from escpos_emulator import Emulator  # noqa: E402
from kesto_harness import ProgramFolder, kitchen_and_receipt, wait_until  # noqa: E402
from test_flood import JOURNAL, unrecorded_sheets  # noqa: E402
from test_order_road import sheet_numbers  # noqa: E402
from test_print_setting import MESSAGES, PAGE_PRINTER, TEST, SettingsWindow  # noqa: E402
from test_printing import REGISTERED, STORE, TODAY, load_order  # noqa: E402
from ui_driver import IDOK  # noqa: E402

KITCHEN, RECEIPT = 0, 1     # the journal's printer index of each
GAP_MS = 50
CLOSE_WAIT = "Printer Did Not Close Within [3000] ms"
# Generous against one close wait (3 s and the settle) on a loaded machine, far below the sum of the
# waits of a rush's ends one after another (3 s a sheet).
RECORD_BOUND = 15


class HeldEndsTest(unittest.TestCase):
    def setUp(self):
        out = tempfile.mkdtemp(prefix="kesto-held-ends-")
        self.addCleanup(shutil.rmtree, out, True)
        self.kitchen = Emulator(os.path.join(out, "kitchen"), columns=42, png=False, at_end="hold")
        self.receipt = Emulator(os.path.join(out, "receipt"), columns=42, png=False)
        self.addCleanup(self.kitchen.stop)
        self.addCleanup(self.receipt.stop)
        keys = kitchen_and_receipt(self.kitchen.listen(), self.receipt.listen(), PrintCnt=1, PickupPaymentPrintCnt=1)
        self.f = ProgramFolder(config={"POS": REGISTERED, "STORE": STORE, "PRINTER": keys,
                                       "ORDER": {"StartNo": "1", "LastNo": "1", "LastDate": TODAY}})
        self.addCleanup(self.f.cleanup)
        self.template = load_order("pickup.json")
        del self.template["waitNo"]
        self.f.start()
        # The start-up check's connections, with nothing printed.
        self.kitchen.wait_jobs(1, timeout=30)
        self.receipt.wait_jobs(1, timeout=30)

    def rush(self, prefix, count):
        """count orders GAP_MS apart; returns once the kitchen printer has read every sheet whole (the
        ends of its connections may still be open), with the orders' wait numbers in order."""
        before = self.kitchen.read_whole()
        answers = self.f.send_list([(36001, [dict(self.template, no="%s%02d" % (prefix, i))]) for i in range(count)],
                                   gap_ms=GAP_MS)
        self.assertEqual(answers, [1] * count)
        self.kitchen.wait_read(before + count, timeout=60)
        acknowledged = self.acknowledged()
        return [str(acknowledged["%s%02d" % (prefix, i)]) for i in range(count)]

    def journal(self):
        with open(self.f.path(JOURNAL), "rb") as f:
            return f.read()

    def restart_and_mark(self, starts):
        """Starts the program again and sends one order after the start: what the last run left owed
        prints before it. Returns each printer's sheets (wait numbers) since the start, the marker's
        last, and the marker's wait number."""
        before = {"kitchen": len(self.kitchen.jobs), "receipt": len(self.receipt.jobs)}
        self.f.start_after_kill(starts)
        answers = self.f.send_list([(36001, [dict(self.template, no="MARK")])])
        self.assertEqual(answers, [1])
        wait_until(lambda: "MARK" in self.acknowledged(), timeout=30, what="the marker's acknowledgement")
        mark = str(self.acknowledged()["MARK"])
        printed = {}
        for name, emu in (("kitchen", self.kitchen), ("receipt", self.receipt)):
            wait_until(lambda: mark in sheet_numbers(emu, emu.jobs[before[name]:]), timeout=60,
                       what="the marker on the " + name + " printer")
            printed[name] = sheet_numbers(emu, emu.jobs[before[name]:])
        return printed, mark

    def acknowledged(self):
        found = {}
        for c in self.f.calls("SendData"):
            if c["args"][0] == "ACCEPTED":
                found.update((a["orderNo"], a["waitNo"]) for a in json.loads(c["args"][1]))
        return found

    def test_a_rush_is_on_record_one_close_wait_after_its_last_sheet_and_a_kill_then_prints_none_again(self):
        numbers = self.rush("R", 30)
        read = time.monotonic()
        # Ends one after another would take 3 s a sheet, 90 s for the rush.
        wait_until(lambda: not unrecorded_sheets(self.journal(), KITCHEN), timeout=RECORD_BOUND, interval=0.1,
                   what="the record of every kitchen sheet")
        took = time.monotonic() - read
        self.f.kill()
        self.assertEqual(self.f.log().count(CLOSE_WAIT), 30 + 1, "each sheet's end and the start-up check's")
        printed, mark = self.restart_and_mark(2)
        self.assertEqual(printed["kitchen"], [mark], "kitchen sheets printed again, %.1f s after the rush" % took)
        self.assertEqual(sorted(set(numbers)), sorted(numbers))

    def test_a_kill_while_ends_are_open_prints_again_exactly_the_sheets_whose_end_was_open(self):
        self.rush("K", 10)
        # At once: the sheets' ends are open.
        self.f.kill()
        for e in (self.kitchen, self.receipt):
            e.wait_settled(timeout=60, silent_after=2)
        journal = self.journal()
        open_ends = unrecorded_sheets(journal, KITCHEN)
        receipts_owed = unrecorded_sheets(journal, RECEIPT)
        self.assertTrue(open_ends, "every end was over at the kill")
        printed, mark = self.restart_and_mark(2)
        again = collections.Counter(printed["kitchen"][:-1])
        self.assertEqual(sorted(again.elements()), sorted(open_ends), "kitchen sheets printed again")
        self.assertEqual(sorted(printed["receipt"][:-1]), sorted(receipts_owed), "receipts printed again")

    def test_a_clean_end_after_a_rush_waits_for_the_open_ends_and_leaves_nothing_owed(self):
        self.rush("E", 20)
        # The agent's end request.
        self.assertTrue(self.f.send_event(36602, "").rstrip().endswith("result 1"))
        self.f.wait_exit(timeout=RECORD_BOUND)
        self.f.end_agent()
        log = self.f.log()
        self.assertEqual(log.count(CLOSE_WAIT), 20 + 1, "each sheet's end waited for, and the start-up check's")
        self.assertFalse("Thread did not end within" in log)
        journal = self.journal()
        self.assertEqual((unrecorded_sheets(journal, KITCHEN), unrecorded_sheets(journal, RECEIPT)), (set(), set()))
        printed, mark = self.restart_and_mark(2)
        self.assertEqual(printed, {"kitchen": [mark], "receipt": [mark]})
        self.assertNotIn("[COwedPrintWork::Open] Owed from the last run", self.f.log())

    def test_a_test_page_after_a_rush_waits_for_the_open_ends_and_prints(self):
        w = SettingsWindow(self, self.f)
        w.open_by_event()
        w.ui.click(PAGE_PRINTER)
        numbers = self.rush("T", 20)
        w.ui.click(TEST)
        self.assertEqual(w.ui.box(30000), MESSAGES[104])
        w.ui.answer(IDOK)
        self.assertFalse("test print refused" in self.f.log())
        sheets = sheet_numbers(self.kitchen, self.kitchen.jobs)
        self.assertEqual(sheets[-len(numbers):], numbers)
        self.assertIn("테스트 출력입니다.", self.kitchen.job_text(self.kitchen.jobs[-1]))


if __name__ == "__main__":
    unittest.main()
