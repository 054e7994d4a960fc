"""A request that crashes the program is not tried at every start: KestoOrder.exe under Wine, the stand-in
agent library crashing inside every "SHOW_POPUP" job, which a sales summary with no printer set for receipts
asks for on the print worker's thread. An acknowledged order owed on a kitchen printer that refused prints
once at the next start, before the summary is tried again; the summary, in hand at a second crash, is given
up at the third start, named at ERROR and in a report, and the program stays up and prints new orders."""
import datetime
import json
import os
import re
import subprocess
import time
import unittest

from kesto_harness import ProgramFolder, free_loopback_port, lan_printer, probe, read_ini, wait_until
from test_order_road import sheet_numbers
from test_printing import IDLE, REGISTERED, REPORT, STORE, TODAY, load_order
from escpos_emulator import Emulator

STARTED = "KestoAgentStartProcess Success"
SALES = {"shopName": "케스토 분식", "datetime": "202403052330", "from": "20240305", "to": "20240305",
         "totalOrderAmount": 7000, "totalOrderSalesAmount": 7000}
GIVEN_UP = "[ERROR] [COwedPrintWork::Open] Request [%d:36105 [sales summary]] was in hand at [2] crashes of the program"
GIVEN_UP_REPORT = REPORT + "0 strMsg : [COwedPrintWork::Open] 출력 중 프로그램 비정상 종료 2회, 출력 중단 (매출 내역)"
# A dump of a loaded machine under Wine has taken over a minute; the crash path waits up to five for it
# before the process ends.
RECORD_WAIT = 330
TRIED_LAST = "[COwedPrintWork::Open] In hand when the last run crashed, tried again once the rest of what it left " \
             "owed has had its turn: [%d:36105 [sales summary]]"


def order(no):
    o = load_order("pickup.json", no=no)
    del o["waitNo"]
    return o


class CrashingRequestTest(unittest.TestCase):
    def setUp(self):
        self.kitchen_port = free_loopback_port()
        self.f = ProgramFolder(config={"POS": REGISTERED, "STORE": STORE,
                                       "PRINTER": dict(lan_printer(1, self.kitchen_port, 1, 0, "주방"), PrintCnt=1),
                                       "ORDER": {"StartNo": "1", "LastNo": "1", "LastDate": TODAY}},
                               agent_results={"Result": {"CrashRequestJob": "SHOW_POPUP"}})
        self.addCleanup(self.f.cleanup)

    def acknowledged(self):
        return [(a["orderNo"], a["waitNo"]) for c in self.f.calls("SendData") if c["args"][0] == "ACCEPTED"
                for a in json.loads(c["args"][1])]

    def popups(self):
        return [c for c in self.f.calls("RequestJob") if c["args"][0] == "SHOW_POPUP"]

    def start(self):
        before = self.f.log().count(STARTED)
        self.f.start(wait_for=None)
        wait_until(lambda: self.f.log().count(STARTED) > before, timeout=60, what="the start")

    def dump_records(self):
        path = self.f.path(os.path.join("Log", "WiltanLog", datetime.date.today().strftime("%Y%m%d"), "CrashDmp.log"))
        return [k for k in read_ini(path).values() if "SuccessWriteDump" in k]

    def crash_ends_the_run(self, crashes):
        """The crash in the agent library: its notice is answered and, once its dump has its record, the
        process ends."""
        wait_until(lambda: len(self.dump_records()) >= crashes, timeout=RECORD_WAIT, what="the dump of crash %d" % crashes)
        wait_until(lambda: any(w["class"] == "#32770" and w["title"] == "KestoOrder" and w["visible"]
                               for w in self.f.windows()), timeout=120, what="the crash notice")
        # Pressed again until the process ends: a press that comes while the box is still being made is lost.
        deadline = time.monotonic() + 120
        while True:
            time.sleep(2.0)
            probe("press-ok", "KestoOrder")
            try:
                self.f.proc.wait(timeout=10)
                break
            except subprocess.TimeoutExpired:
                if time.monotonic() > deadline:
                    self.fail("KestoOrder.exe did not end after its crash notice was answered")
        self.f.end_agent()

    def test_a_request_that_crashes_the_program_is_given_up_and_the_rest_prints(self):
        f = self.f
        # Run 1: the kitchen printer refuses, so order C1 is owed when the summary crashes the program.
        f.start()
        self.assertIn("result 1", f.send_event(36001, [order("C1")]))
        wait_until(lambda: "[CPrintCtrlProcess::PrintOrderData] 프린터(1) 오픈 실패" in f.log(), timeout=30,
                   what="the kitchen printer's first failed pass")
        self.assertIn("result 1", f.send_event(36105, SALES))
        self.crash_ends_the_run(1)
        self.assertEqual(len(self.popups()), 1)
        with open(f.path("PrintJournal.dat"), "rb") as journal:
            sales_id = int(re.search(rb"KJ1 T (\d+) 36105 ", journal.read()).group(1))

        # Run 2: the printer is mended; C1 prints before the summary is tried again, which crashes again.
        kitchen = Emulator(os.path.join(f.dir, "kitchen"), columns=42, png=False)
        kitchen.listen(port=self.kitchen_port)
        self.addCleanup(kitchen.stop)
        self.start()
        number = self.acknowledged()[0][1]
        self.assertIn(TRIED_LAST % sales_id, f.log())
        self.crash_ends_the_run(2)
        self.assertEqual(sheet_numbers(kitchen, list(kitchen.jobs)), [number])
        self.assertEqual(len(self.popups()), 2)

        # Run 3: the summary is given up, said at ERROR and in a report; the program stays up.
        self.start()
        wait_until(lambda: GIVEN_UP_REPORT in f.log(), timeout=60, what="the report of the summary given up")
        self.assertEqual(f.log().count(GIVEN_UP % sales_id), 1)
        self.assertIn("result 1", f.send_event(36001, [order("C2")]))
        wait_until(lambda: len(self.acknowledged()) == 2, what="the new order's acknowledgement")
        numbers = [number, self.acknowledged()[1][1]]
        wait_until(lambda: sheet_numbers(kitchen, list(kitchen.jobs)) == numbers, timeout=30,
                   what="the new order's sheet")
        wait_until(lambda: IDLE in f.log().split(GIVEN_UP_REPORT)[-1], what="the end of the owed work")
        time.sleep(1)
        self.assertTrue(f.running())
        self.assertEqual(len(self.dump_records()), 2)
        self.assertEqual(len(self.popups()), 2)
        self.assertEqual(sheet_numbers(kitchen, list(kitchen.jobs)), numbers)
        # Nothing is owed any more: the summary was closed in the journal.
        f.stop()
        before = len(f.log())
        self.start()
        self.assertNotIn("[COwedPrintWork::Open]", f.log()[before:])
        f.stop()


if __name__ == "__main__":
    unittest.main()
