"""What the shop changes, the printing follows: KestoOrder.exe under Wine, orders from the agent simulator,
LAN printers played by the printer emulator on 127.0.0.1 (behind a link that refuses or holds on cue).
What an order still owes is its kinds of sheet, not a printer slot: after the printers are swapped across a
restart, or the kitchen sheets moved while the program runs, each owed sheet prints once on the printer
that prints its kind now and nothing printed comes again; a kind that no printer prints any more is said
and closed. Each printer prints on its own: a printer that stopped reading holds none of the other's
sheets, and a LAN printer slow to end a job does not hold the next order's job."""
import json
import os
import sys
import time
import unittest

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
sys.path.insert(0, os.path.join(ROOT, "printing", "tests"))

from escpos_emulator import Emulator, SwitchedOffPrinter  # noqa: E402
from kesto_harness import IDLE, ProgramFolder, lan_printer, log_times, read_ini, wait_until, write_ini  # noqa: E402
from test_order_road import sheet_numbers  # noqa: E402
from test_print_setting import CLOSE, SettingsWindow  # noqa: E402
from test_printing import (REGISTERED, STORE, TODAY, FlakyLink, Printers, load_order,  # noqa: E402
                           popups)

ORDER_SHEET_MISSING = "주문서 프린터 설정을 확인해주세요."
KITCHEN_DONE = "[CPrintCtrlProcess::PrintOrderData] Printer(%d) Success. Delete Try List"
OPEN_FAILED = "[CPrintCtrlProcess::PrintOrderData] 프린터(%d) 오픈 실패"
PRINTS = "[CPrintCtrlProcess::PrintOrderData] 프린터(%d) 출력 요청"
NO_PRINTER = "[CPrintCtrlProcess::PrintOrderData] 출력할 프린터 없음, 출력 중단... Type(00000001) "
STOPPED_OWED = "[CPrintCtrlProcess::ThreadPrintCtrlProcess] Stopped with requests owed, kept for the next start"
STARTED = "KestoAgentStartProcess Success"


def folder(printers):
    """A registered program folder with those [PRINTER] keys (one copy of each sheet), started."""
    keys = dict(printers, PrintCnt=1, PickupPaymentPrintCnt=1)
    f = ProgramFolder(config={"POS": REGISTERED, "STORE": STORE, "PRINTER": keys,
                              "ORDER": {"StartNo": "1", "LastNo": "60", "LastDate": TODAY}})
    f.start()
    return f


def set_printers(f, printers):
    """Config.ini's printer records replaced by those keys, the rest of the file kept."""
    ini = read_ini(f.path("Config.ini"))
    section = ini.setdefault("PRINTER", {})
    section.update({k: str(v) for k, v in printers.items()})
    write_ini(f.path("Config.ini"), ini)


def push_printers(test, f, printers):
    """The agent pushes new printer settings (event 36604); the settings window, opened and closed by the
    staff, reads them in."""
    items = [{"section": "PRINTER", "key": k, "value": str(v)} for k, v in printers.items()]
    test.assertTrue(f.send_event(36604, items).rstrip().endswith("result 1"))
    w = SettingsWindow(test, f)
    w.open_by_event()
    w.ui.click(CLOSE)
    w.ui.close()


def order(no):
    """A pickup order without a wait number: the program gives it the next one."""
    o = load_order("pickup.json", no=no)
    del o["waitNo"]
    return o


def restart(f):
    """Starts the program again once the last run has ended; returns once the new run is up."""
    f.end_agent()
    f.start_after_kill(f.log().count(STARTED) + 1)


def acknowledged_number(f, order_no):
    """The wait number the program gave the order, once it is acknowledged."""
    def number():
        for c in f.calls("SendData"):
            for a in json.loads(c["args"][1]):
                if a.get("orderNo") == order_no:
                    return a["waitNo"]
        return None
    return wait_until(number, timeout=30, what="the acknowledgement of " + order_no)


def kitchen_printed_receipt_owed(test, p, link, f, order_no):
    """Once both printers have taken the start's first job, printer 2 (receipts) goes off and an order
    comes: its kitchen sheet prints on printer 1 and its receipt is owed. Returns its wait number."""
    p.emus["kitchen"].wait_jobs(1, timeout=30)
    p.emus["receipt"].wait_jobs(1, timeout=30)
    link.stop(keep_port=True)
    test.assertTrue(f.send_event(36001, [order(order_no)]).rstrip().endswith("result 1"))
    number = acknowledged_number(f, order_no)
    f.wait_log(KITCHEN_DONE % 1, timeout=30)
    f.wait_log(OPEN_FAILED % 2, timeout=30)
    return number


class SwappedAcrossARestartTest(unittest.TestCase):
    """Printer 1 prints kitchen sheets, printer 2 receipts; an order's kitchen sheet prints and its receipt
    is owed (printer 2 is off) when the run ends. The shop swaps the printers' slots, and the next start
    prints the receipt once on the printer that prints receipts now, and not the kitchen sheet again."""

    def test_what_printed_stays_printed_and_what_is_owed_goes_to_the_printer_that_prints_it_now(self):
        for how in ("killed", "agent end"):
            with self.subTest(how):
                p = Printers(["kitchen", "receipt"], png=False)
                link = FlakyLink(p.ports["receipt"])
                f = folder(dict(lan_printer(1, p.ports["kitchen"], 1, 0, "주방"),
                                **lan_printer(2, link.port, 0, 1, "카운터")))
                # A case that failed leaves nothing running for the next one.
                try:
                    self.swap_across_a_restart(how, p, link, f)
                finally:
                    f.cleanup()
                    link.stop()
                    p.stop()

    def swap_across_a_restart(self, how, p, link, f):
        kitchen, receipt = p.emus["kitchen"], p.emus["receipt"]
        number = kitchen_printed_receipt_owed(self, p, link, f, "W01")
        if how == "killed":
            f.proc.kill()
            f.proc.wait()
        else:
            self.assertTrue(f.send_event(36602, "").rstrip().endswith("result 1"))
            self.assertEqual(f.wait_exit(timeout=30), 0)
            self.assertIn(STOPPED_OWED, f.log())
        self.assertEqual(sheet_numbers(kitchen, list(kitchen.jobs)), [number])
        # The swap: slot 1 is the receipt printer now, slot 2 the kitchen printer.
        set_printers(f, dict(lan_printer(1, link.port, 0, 1, "카운터"), **lan_printer(2, p.ports["kitchen"], 1, 0, "주방")))
        link.listen()
        mark = len(f.log())
        restart(f)
        receipt.wait_jobs(3, timeout=60)
        # Nothing owed in the new run: whatever it would print again has printed by then.
        wait_until(lambda: IDLE in f.log()[mark:], timeout=30, what="the new run to owe nothing")
        self.assertEqual(sheet_numbers(receipt, list(receipt.jobs)), [number])
        self.assertEqual(sheet_numbers(kitchen, list(kitchen.jobs)), [number])
        log = f.log()[mark:]
        self.assertIn(PRINTS % 1, log)
        self.assertNotIn(PRINTS % 2, log)
        f.stop()


class ChangedWhileRunningTest(unittest.TestCase):
    """Printer 1 prints kitchen sheets and is off; printer 2 prints receipts. The shop changes the printers
    while the kitchen sheet is owed."""

    def setUp(self):
        self.p = Printers(["kitchen", "receipt"], png=False)
        self.addCleanup(self.p.stop)
        self.link = FlakyLink(self.p.ports["kitchen"])
        self.addCleanup(self.link.stop)
        self.f = folder(dict(lan_printer(1, self.link.port, 1, 0, "주방"),
                             **lan_printer(2, self.p.ports["receipt"], 0, 1, "카운터")))
        self.addCleanup(self.f.cleanup)
        self.p.emus["kitchen"].wait_jobs(1, timeout=30)
        self.p.emus["receipt"].wait_jobs(1, timeout=30)
        self.link.stop(keep_port=True)

    def owe_the_kitchen_sheet(self, no):
        f = self.f
        self.assertTrue(f.send_event(36001, [order(no)]).rstrip().endswith("result 1"))
        number = acknowledged_number(f, no)
        self.p.emus["receipt"].wait_jobs(2, timeout=30)
        f.wait_log(OPEN_FAILED % 1, timeout=30)
        return number

    def test_kitchen_sheets_moved_to_the_other_printer_print_there_once(self):
        f, receipt, kitchen = self.f, self.p.emus["receipt"], self.p.emus["kitchen"]
        number = self.owe_the_kitchen_sheet("M01")
        self.assertEqual(sheet_numbers(receipt, list(receipt.jobs)), [number])
        # Printer 2 prints the kitchen sheets too from now on, printer 1 nothing.
        mark = len(f.log())
        push_printers(self, f, {"Printer1Use": 0, "Printer2Use": 1})
        receipt.wait_jobs(3, timeout=30)
        # Printer 1 back: it owes nothing any more. Its next pass would have come 5 s after its failed one;
        # once the print worker owes nothing at all, none can come.
        connections = self.link.count()
        self.link.listen()
        wait_until(lambda: IDLE in f.log()[mark:], timeout=30, what="the print worker to owe nothing")
        self.assertEqual(sheet_numbers(receipt, list(receipt.jobs)), [number, number])
        # The receipt, then the kitchen sheet.
        self.assertIn("영수증", receipt.job_text(receipt.jobs[1]))
        self.assertNotIn("영수증", receipt.job_text(receipt.jobs[2]))
        self.assertEqual(sheet_numbers(kitchen, list(kitchen.jobs)), [])
        self.assertEqual(self.link.count(), connections)
        self.assertNotIn(NO_PRINTER, f.log())

    def test_a_kind_no_printer_prints_any_more_is_said_and_closed(self):
        f, kitchen = self.f, self.p.emus["kitchen"]
        self.owe_the_kitchen_sheet("N01")
        push_printers(self, f, {"Printer1Use": 0})
        f.wait_log(NO_PRINTER, timeout=30)
        # The orders are named by their numbers, as in the other reports of sheets not printed.
        line = [l for l in f.log().split("\r\n") if NO_PRINTER in l][0]
        self.assertTrue(line.endswith("(주문서/영수증 프린트 요청) No [N01]"), line)
        wait_until(lambda: {"message": ORDER_SHEET_MISSING, "type": ""} in popups(f.calls()), timeout=30,
                   what="the pop-up of a sheet without a printer")
        f.wait_log(IDLE, timeout=30)
        # Closed: the kitchen printer back and printing kitchen sheets again prints nothing of it, in this run
        # or the next (whose start returns before what it owes prints).
        self.link.listen()
        push_printers(self, f, {"Printer1Use": 1})
        f.wait_owes_nothing()
        f.stop()
        restart(f)
        f.wait_owes_nothing()
        self.assertEqual(sheet_numbers(kitchen, list(kitchen.jobs)), [])
        self.assertEqual(len([l for l in f.log().split("\r\n") if NO_PRINTER in l]), 1)


class SwappedWhileRunningTest(unittest.TestCase):
    """Printer 1 prints kitchen sheets, printer 2 receipts and is off; an order's kitchen sheet prints and
    its receipt is owed. While the program runs the shop swaps the two slots (a settings push, then the
    settings window opened and closed): the owed receipt goes to the slot that prints receipts now, on the
    receipt printer, and nothing comes out of the kitchen printer again."""

    def test_the_owed_receipt_follows_the_swap_to_the_receipt_printer(self):
        p = Printers(["kitchen", "receipt"], png=False)
        self.addCleanup(p.stop)
        link = FlakyLink(p.ports["receipt"])
        self.addCleanup(link.stop)
        f = folder(dict(lan_printer(1, p.ports["kitchen"], 1, 0, "주방"), **lan_printer(2, link.port, 0, 1, "카운터")))
        self.addCleanup(f.cleanup)
        kitchen, receipt = p.emus["kitchen"], p.emus["receipt"]
        number = kitchen_printed_receipt_owed(self, p, link, f, "R01")
        kitchen_jobs = len(kitchen.jobs)
        mark = len(f.log())
        push_printers(self, f, dict(lan_printer(1, link.port, 0, 1, "카운터"),
                                    **lan_printer(2, p.ports["kitchen"], 1, 0, "주방")))
        # Slot 1 owes the receipt now and tries it on the receipt printer, still off.
        wait_until(lambda: OPEN_FAILED % 1 in f.log()[mark:], timeout=30, what="the receipt owed on slot 1")
        link.listen()
        receipt.wait_jobs(2, timeout=30)
        wait_until(lambda: IDLE in f.log()[mark:], timeout=30, what="the print worker to owe nothing")
        self.assertEqual(sheet_numbers(receipt, list(receipt.jobs)), [number])
        self.assertIn("영수증", receipt.job_text(receipt.jobs[1]))
        self.assertEqual(len(kitchen.jobs), kitchen_jobs, "the kitchen printer printed again after the swap")
        self.assertEqual(sheet_numbers(kitchen, list(kitchen.jobs)), [number])
        self.assertNotIn(NO_PRINTER, f.log())
        f.stop()


class PauseTest(unittest.TestCase):
    def test_the_pause_after_a_failed_pass_counts_from_the_passs_end(self):
        # Printer 1 is switched off: each pass waits out the connect's 3 s before it fails, then the printer
        # pauses 5 s before its next pass.
        off = SwitchedOffPrinter()
        self.addCleanup(off.stop)
        p = Printers(["receipt"], png=False)
        self.addCleanup(p.stop)
        f = folder(dict(lan_printer(1, off.port, 1, 0, "주방"), **lan_printer(2, p.ports["receipt"], 0, 1, "카운터")))
        self.addCleanup(f.cleanup)
        mark = len(f.log())
        self.assertTrue(f.send_event(36001, [order("P01")]).rstrip().endswith("result 1"))
        f.wait_log(PRINTS % 1, timeout=30, count=2)
        log = f.log()[mark:]
        passes, failures = log_times(log, PRINTS % 1), log_times(log, OPEN_FAILED % 1)
        self.assertGreater(failures[0] - passes[0], 2.5, "the connect's wait")
        self.assertGreater(passes[1] - failures[0], 4.5, "the pause, from the failed pass's end")
        f.stop()


class IndependentPrintersTest(unittest.TestCase):
    def test_a_printer_that_stopped_reading_holds_none_of_the_others_sheets(self):
        # Printer 1 (kitchen) accepts connections and never reads: each of its jobs waits out its end.
        stalled = Emulator(os.path.join(self.tmp(), "stalled"), columns=42, png=False, fault="stall")
        stalled_port = stalled.listen()
        self.addCleanup(stalled.stop)
        p = Printers(["receipt"], png=False)
        self.addCleanup(p.stop)
        receipt = p.emus["receipt"]
        f = folder(dict(lan_printer(1, stalled_port, 1, 0, "주방"), **lan_printer(2, p.ports["receipt"], 0, 1, "카운터")))
        self.addCleanup(f.cleanup)
        receipt.wait_jobs(1, timeout=30)
        for i in range(4):
            self.assertTrue(f.send_event(36001, [order("S%02d" % i)]).rstrip()
                            .endswith("result 1"))
            sent = time.monotonic()
            receipt.wait_jobs(2 + i, timeout=30)
            # The receipt's job, ended by the emulator a moment after its last byte; printer 1's jobs each
            # wait 3 s for a close that never comes.
            self.assertLess(time.monotonic() - sent, 2.0, "receipt %d" % i)
        self.assertEqual(len(sheet_numbers(receipt, list(receipt.jobs))), 4)
        f.stop()

    def test_the_next_orders_job_goes_out_while_the_last_one_still_ends(self):
        # The kitchen printer holds each connection open after its job: the job's end waits for its close.
        p = Printers(["kitchen"], png=False)
        self.addCleanup(p.stop)
        link = FlakyLink(p.ports["kitchen"])
        self.addCleanup(link.stop)
        f = folder(lan_printer(1, link.port, 1, 0, "주방"))
        self.addCleanup(f.cleanup)
        kitchen = p.emus["kitchen"]
        kitchen.wait_jobs(1, timeout=30)
        link.plan("hold", "hold")
        self.assertTrue(f.send_event(36001, [order("H01")]).rstrip().endswith("result 1"))
        wait_until(lambda: link.count() == 1, timeout=30, interval=0.02, what="the first order's job")
        self.assertTrue(f.send_event(36001, [order("H02")]).rstrip().endswith("result 1"))
        sent = time.monotonic()
        wait_until(lambda: link.count() == 2, timeout=30, interval=0.02, what="the second order's job")
        self.assertLess(time.monotonic() - sent, 1.0, "the second job waited for the first one's end")
        f.wait_log("[CPrintCtrlProcess::ThreadPrintCtrlProcess] Nothing owed", timeout=30)
        # Both counted printed once their ends came (the printer's close not awaited past its wait).
        time.sleep(1)
        self.assertEqual(len(sheet_numbers(kitchen, list(kitchen.jobs))), 2)
        log = f.log()
        for failure in ("오픈 실패", "Printer_Send_End 실패", "[CPrintCtrlProcess::ShowPrintFailToast]"):
            self.assertNotIn(failure, log)
        f.stop()

    def tmp(self):
        import tempfile
        import shutil
        d = tempfile.mkdtemp(prefix="kesto-printing-")
        self.addCleanup(shutil.rmtree, d, True)
        return d


if __name__ == "__main__":
    unittest.main()
