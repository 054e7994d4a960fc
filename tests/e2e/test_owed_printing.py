"""What the program owes the printers survives a stop: KestoOrder.exe under Wine, orders from the agent
simulator, LAN printers played by the printer emulator behind a link that holds or refuses on cue.
Orders acknowledged before a kill, a clean exit from the tray menu or a Windows session end print
exactly once after the next start; a journal with a garbled or torn entry still prints what its other
entries owe; an app end behind a hundred held print requests ends the program at once and the held
requests print at the next start; far more than a hundred events that print nothing (completed,
unreadable, refused, not for printing) leave room for the next order and nothing owed. A rush of orders
while one printer is down is taken and printed on the other as it comes. A journal that cannot be
written still prints what it owes and says so at every start, and a job that outlasts the stop's wait
still gets its record."""
import collections
import json
import os
import shutil
import socket
import subprocess
import time
import unittest
import zlib

from kesto_harness import (WM_KESTOORDER_END, ProgramFolder, free_loopback_port, kitchen_and_receipt, lan_printer,
                           wait_until, wine_path, write_ini)
from test_order_road import sheet_numbers
from test_printing import (FAST_RETRY, IDLE, REGISTERED, REPORT, STORE, TODAY, FlakyLink, Printers, load_order,
                           toasts)
from escpos_emulator import Emulator
import desktop_shell as ds
from kesto_shard import load_tests  # noqa: F401  (its case of the immutable flag runs apart: see CMakeLists)

JOURNAL = "PrintJournal.dat"
STARTED = "KestoAgentStartProcess Success"
HELD = "events wait in the event queue"
HELD_FOR_ROOM = "[CEventCtrlProcess::ThreadEventCtrlProcess] Print queue full, [100] of [100] places taken by " \
                "requests still to print on a printer that works, events wait in the event queue ["
# The event worker's line for an event that is no JSON, when it takes that event in its turn.
NOT_JSON_TAKEN = "[CEventCtrlProcess::MakeSendJsonDataFormat] SetRecvDataLocal Fail, RecvData [%s]"
OWED_LINE = "[COwedPrintWork::Open] Owed from the last run, each printer prints it ahead of new requests: requests ["
WM_COMMAND, WM_QUERYENDSESSION, WM_ENDSESSION, ID_TRAY_CLOSE, IDYES = 0x0111, 0x0011, 0x0016, 32773, 6
CLOSE_QUESTION = "KestoOrder 프로그램을 종료하시겠습니까?"
# The receipt printer's pass over a request ended with all of it printed.
RECEIPTS_DONE = "[CPrintCtrlProcess::PrintOrderData] Printer(2) Success. Delete Try List"
GIVEN_UP_LOG = "[CPrintCtrlProcess::PrintOrderData] 프린터(%d) 4회 출력 실패, 출력 중단... No ["
UNWRITABLE = "[CPrintJournal::Open] Journal [%s] cannot be written [5] "
UNWRITABLE_REPORT = REPORT + "0 strMsg : [CPrintJournal::Open] 출력 기록 파일 쓰기 실패 ("


def journal_line(kind, rid, *fields, data=None):
    """One journal line as the program writes it (code page 949 bytes, LF not included)."""
    head = "KJ1 %s %d" % (kind, rid) + "".join(" %d" % f for f in fields)
    text = head.encode("cp949")
    if data is not None:
        raw = data.encode("cp949").replace(b"\\", b"\\\\").replace(b"\r", b"\\r").replace(b"\n", b"\\n")
        text += b" " + raw
    return text + b" %08x" % zlib.crc32(text)


def order(no, wait_no=None):
    o = load_order("pickup.json", no=no)
    if wait_no is None:
        del o["waitNo"]
    else:
        o["waitNo"] = str(wait_no)
    return o


def request(no, wait_no):
    """The data of an acknowledged request of one order with its wait number, as the journal holds it."""
    return json.dumps([order(no, wait_no)], ensure_ascii=False)


def kitchen_and_receipt_folder(test):
    """Healthy kitchen printer 1 and receipt printer 2, and a program folder whose next number is 50."""
    p = Printers(["kitchen", "receipt"], png=False)
    test.addCleanup(p.stop)
    keys = kitchen_and_receipt(p.ports["kitchen"], p.ports["receipt"], PrintCnt=1, PickupPaymentPrintCnt=1)
    f = ProgramFolder(config={"POS": REGISTERED, "STORE": STORE, "PRINTER": keys,
                              "ORDER": {"StartNo": "1", "LastNo": "50", "LastDate": TODAY}})
    test.addCleanup(f.cleanup)
    return p, f


def acknowledged(f):
    """(order number, wait number) of every acceptance the agent was given, in order."""
    return [(a["orderNo"], a["waitNo"]) for c in f.calls("SendData") if c["args"][0] == "ACCEPTED"
            for a in json.loads(c["args"][1])]


def immutable(test, path):
    """Makes path read-only for root too (the tests run as root); skips the test where the file system
    has no such flag."""
    if subprocess.run(["chattr", "+i", path], capture_output=True).returncode != 0:
        test.skipTest("the file system has no immutable flag")
    test.addCleanup(subprocess.run, ["chattr", "-i", path], capture_output=True)


class OwedAcrossStopsTest(unittest.TestCase):
    """Kitchen printer 1 behind a link, receipt printer 2 healthy."""

    def setUp(self):
        self.p = Printers(["kitchen", "receipt"], png=False)
        self.addCleanup(self.p.stop)
        self.link = FlakyLink(self.p.ports["kitchen"])
        self.addCleanup(self.link.stop)
        keys = kitchen_and_receipt(self.link.port, self.p.ports["receipt"], PrintCnt=1, PickupPaymentPrintCnt=1)
        self.f = ProgramFolder(config={"POS": REGISTERED, "STORE": STORE, "PRINTER": keys,
                                       "ORDER": {"StartNo": "1", "LastNo": "1", "LastDate": TODAY}})
        self.addCleanup(self.f.cleanup)

    def starts(self):
        return self.f.log().count(STARTED)

    def restart(self):
        self.f.end_agent()
        before = self.starts()
        self.f.start(wait_for=None)
        wait_until(lambda: self.starts() > before, timeout=60, what="the restart")

    def sheets(self):
        return {n: sheet_numbers(e, list(e.jobs)) for n, e in self.p.emus.items()}

    def stop_by_tray(self):
        self.f.post(WM_COMMAND, ID_TRAY_CLOSE, 0)
        wait_until(lambda: CLOSE_QUESTION in ds.dialog_text("KestoOrder"), timeout=30, interval=0.3,
                   what="the close question")
        ds.screenshot("owed_tray_close_question")
        self.assertEqual(ds.shell("press", "KestoOrder", IDYES), "1")
        return self.f.wait_exit(timeout=60)

    def test_acknowledged_orders_print_once_after_the_next_start(self):
        # (how the run ends, what the kitchen printer does with the job in progress, exit code)
        cases = [
            ("killed", "cut", None),
            ("tray close", "hold", 0),
            ("session end", "hold", 1),
        ]
        for i, (how, held, code) in enumerate(cases):
            with self.subTest(how):
                orders = [order("K%d%d" % (i, k)) for k in range(5)]
                before_sheets = self.sheets()
                # The restart that ended the case before left the program running.
                if not self.f.running():
                    self.f.start()
                calls_before = len(self.f.calls("SendData"))
                self.link.plan(held, "drop", "drop", "drop")
                connections = self.link.count()
                receipts_done = self.f.log().count(RECEIPTS_DONE)
                out = self.f.send_event(36001, orders)
                self.assertIn("result 1", out)
                # Acknowledged, and the kitchen printer holds the first order's job.
                wait_until(lambda: len(self.f.calls("SendData")) > calls_before, what="the acknowledgement")
                wait_until(lambda: self.link.count() > connections, interval=0.02, what="the held job")
                if how == "killed":
                    # The receipt printer does not wait for the held kitchen job: the kill comes once it
                    # has printed and recorded its receipts (a kill in the middle of a job may print that
                    # job again; that is not what this case is about).
                    wait_until(lambda: self.f.log().count(RECEIPTS_DONE) > receipts_done, what="the receipts")
                    self.f.proc.kill()
                    self.f.proc.wait()
                elif how == "tray close":
                    self.assertEqual(self.stop_by_tray(), code)
                else:
                    # The system asks, then ends the session.
                    self.assertEqual(self.f.call(WM_QUERYENDSESSION), 1)
                    self.f.post(WM_ENDSESSION, 1, 0)
                    self.assertEqual(self.f.wait_exit(timeout=60), code)
                self.link.release()
                self.assertTrue(os.path.exists(self.f.path(JOURNAL)))
                acked = json.loads(self.f.calls("SendData")[calls_before]["args"][1])
                numbers = [a["waitNo"] for a in acked]
                self.link.plan()
                mark = len(self.f.log())
                self.restart()
                expected = {n: numbers for n in self.p.emus}
                wait_until(lambda: all(collections.Counter(s[len(before_sheets[n]):]) ==
                                       collections.Counter(expected[n]) for n, s in self.sheets().items()),
                           timeout=90, what="every owed sheet")
                # Once the new run owes nothing, no sheet can print again.
                wait_until(lambda: IDLE in self.f.log()[mark:], timeout=60, what="the end of the owed work")
                after = self.sheets()
                for name in self.p.emus:
                    # Exactly once each, in the order they were acknowledged.
                    self.assertEqual(after[name][len(before_sheets[name]):], numbers, name)
                log = self.f.log()
                self.assertIn(OWED_LINE, log)
                owed = log[log.rindex(OWED_LINE):].split("\r\n")[0]
                for o in orders[1:]:
                    self.assertIn(o["no"], owed)
                # Nothing of this run is acknowledged again.
                self.assertEqual(len(self.f.calls("SendData")), calls_before + 1)
        self.f.stop()


class TornJournalTest(unittest.TestCase):
    def test_garbled_and_torn_entries_are_skipped_and_the_others_print(self):
        p, f = kitchen_and_receipt_folder(self)
        taken = json.dumps([order("J6")], ensure_ascii=False)
        lines = [
            journal_line("A", 1, 36001, data=request("J1", 31)),          # owed on both printers
            journal_line("A", 2, 36001, data=request("J2", 32)),          # kitchen printed before the stop
            journal_line("P", 2, 0, 0, 1),
            journal_line("A", 3, 36001, data=request("J3", 33)),          # done before the stop
            journal_line("P", 3, 0, 0, 1),
            journal_line("P", 3, 1, 0, 6),
            journal_line("C", 3),
            journal_line("A", 4, 36001, data=request("J4", 34))[:-3] + b"zzz",   # garbled
            journal_line("A", 5, 36001, data=request("J5", 35)),
            journal_line("T", 6, 36001, data=taken),                      # taken, never acknowledged
            journal_line("A", 7, 36001, data=request("J7", 37))[:40],     # torn by a power cut
        ]
        with open(f.path(JOURNAL), "wb") as out:
            out.write(b"\n".join(lines))
        f.start()
        wait_until(lambda: sheet_numbers(p.emus["receipt"], list(p.emus["receipt"].jobs)) == ["31", "32", "35", "50"],
                   timeout=60, what="the owed receipts")
        wait_until(lambda: sheet_numbers(p.emus["kitchen"], list(p.emus["kitchen"].jobs)) == ["31", "35", "50"],
                   timeout=60, what="the owed kitchen sheets")
        f.wait_owes_nothing()
        self.assertEqual(sheet_numbers(p.emus["kitchen"], list(p.emus["kitchen"].jobs)), ["31", "35", "50"])
        self.assertEqual(sheet_numbers(p.emus["receipt"], list(p.emus["receipt"].jobs)), ["31", "32", "35", "50"])
        log = f.log()
        self.assertIn("[CPrintJournal::Open] Entry [8] torn or garbled", log)
        self.assertIn("[CPrintJournal::Open] Entry [11] torn or garbled", log)
        # The event taken but never acknowledged is acknowledged now, with the next number.
        acks = [(c["args"][0], json.loads(c["args"][1])) for c in f.calls("SendData")
                if c["args"] != ["COMPLETED", "[]\n"]]   # the marker event's
        self.assertEqual([(cmd, [a["orderNo"] for a in data]) for cmd, data in acks], [("ACCEPTED", ["J6"])])
        self.assertEqual(acks[0][1][0]["waitNo"], "50")
        # The journal starts again with only what is owed: nothing, once all has printed.
        f.stop()
        self.assertEqual(f.proc.returncode, 0)
        before = len(f.log())
        f.start(wait_for=None)
        wait_until(lambda: f.log().count(STARTED) == 2, timeout=60, what="the second start")
        self.assertNotIn(OWED_LINE, f.log()[before:])
        self.assertNotIn("torn or garbled", f.log()[before:])
        f.stop()


class RestoredSalesSummaryTest(unittest.TestCase):
    def test_an_owed_summary_prints_whole_and_once_and_is_named_as_a_summary(self):
        p, f = kitchen_and_receipt_folder(self)
        sales = {"shopName": "케스토 분식", "datetime": "202403052330", "from": "20240305", "to": "20240305",
                 "totalOrderAmount": 7000, "totalOrderSalesAmount": 7000}
        text = json.dumps(sales, ensure_ascii=False)
        with open(f.path(JOURNAL), "wb") as out:
            out.write(b"\n".join([
                journal_line("T", 1, 36105, data=text),           # taken, never printed
                journal_line("T", 2, 36105, data=text),           # printed on the receipt printer before the stop
                journal_line("P", 2, 1, 0, 0x100),
            ]) + b"\n")
        f.start()
        receipt = p.emus["receipt"]
        wait_until(lambda: IDLE in f.log(), timeout=60, what="the end of the owed work")
        # The same summary now, as a run prints it: the owed one came out as whole.
        mark = len(f.log())
        f.send_event(36105, sales)

        def printed(emu):
            return [j for j in emu.jobs if j["bytes"]]   # the start's check of the printers sends nothing
        wait_until(lambda: len(printed(receipt)) == 2, timeout=30, what="the summary of this run")
        wait_until(lambda: IDLE in f.log()[mark:], what="the end of its request")
        self.assertEqual(len(printed(receipt)), 2)
        owed, fresh = printed(receipt)
        self.assertEqual((owed["cuts"], owed["flags"]), (1, []))
        self.assertEqual(receipt.job_bytes(owed), receipt.job_bytes(fresh))
        self.assertEqual(printed(p.emus["kitchen"]), [])
        log = f.log()
        self.assertIn(OWED_LINE + "2:36105 [sales summary]] events not handled yet [1:36105 [sales summary]]", log)
        self.assertNotIn("root is empty", log)
        f.stop()


class AppEndBehindHeldRequestsTest(unittest.TestCase):
    def test_app_end_is_not_held_and_the_held_requests_print_at_the_next_start(self):
        # The kitchen printer works, but far more orders come at once than it prints meanwhile: the
        # print requests fill the room, and the events behind them wait.
        p = Printers(["kitchen"], png=False)
        self.addCleanup(p.stop)
        emu = p.emus["kitchen"]
        f = ProgramFolder(config={"POS": REGISTERED, "STORE": STORE,
                                  "PRINTER": dict(lan_printer(1, p.ports["kitchen"], 1, 0, "주방"), PrintCnt=1),
                                  "ORDER": {"StartNo": "1", "LastNo": "1", "LastDate": TODAY}})
        self.addCleanup(f.cleanup)
        f.start()
        events = [(36001, [order("H%03d" % i)]) for i in range(250)] + [(36602, [])]
        started = time.monotonic()
        answers = f.send_list(events)
        self.assertEqual(answers[-1], 1)
        taken = [i for i, a in enumerate(answers[:-1]) if a == 1]
        self.assertGreater(len(taken), 100)
        # The end event is handled at once, whatever waits for the printer.
        self.assertEqual(f.wait_exit(timeout=30), 0)
        elapsed = time.monotonic() - started
        self.assertLess(elapsed, 30)
        log = f.log()
        self.assertIn(HELD_FOR_ROOM, log)
        self.assertIn("[CEventCtrlProcess::EventProcess] KestoOrder End Event...", log)
        acked_before = len(f.calls("SendData"))
        self.assertLess(acked_before, len(taken))
        f.end_agent()

        # At the next start every event taken prints, once, in order.
        f.start(wait_for=None)
        wait_until(lambda: sum(1 for j in emu.jobs if j["bytes"]) >= len(taken), timeout=240, interval=1,
                   what="the held requests")
        f.wait_owes_nothing()
        acks = []
        for c in f.calls("SendData"):
            if c["args"][0] == "ACCEPTED":
                acks += [(a["orderNo"], a["waitNo"]) for a in json.loads(c["args"][1])]
        self.assertEqual([no for no, _ in acks], [events[i][1][0]["no"] for i in taken])
        self.assertEqual([int(n) for _, n in acks], list(range(1, len(taken) + 1)))
        self.assertEqual(sheet_numbers(emu, list(emu.jobs)), [n for _, n in acks])
        f.stop()


class RequestsThatPrintNothingTest(unittest.TestCase):
    def test_many_events_that_print_nothing_leave_room_and_nothing_owed(self):
        p = Printers(["kitchen"], png=False)
        self.addCleanup(p.stop)
        f = ProgramFolder(config={"POS": REGISTERED, "STORE": STORE,
                                  "PRINTER": dict(lan_printer(1, p.ports["kitchen"], 1, 0, "주방"), PrintCnt=1),
                                  "ORDER": {"StartNo": "1", "LastNo": "1", "LastDate": TODAY}})
        self.addCleanup(f.cleanup)
        f.start()
        app = dict(order("B0"), sourceType="BAEMIN_APP", serviceType="DELIVERY")
        # (what the agent answers, events): each kind ends before printing, and together they are well
        # over the hundred print requests that may be owed at once.
        kinds = [
            ({}, [(36002, [order("C%03d" % i)]) for i in range(120)]),     # completed: forwarded, prints nothing
            ({}, [(36001, "not json %d" % i) for i in range(40)]),         # answered FAILED
            ({}, [(36006, [app]) for _ in range(40)]),                     # a delivery app's cancel: not printed
            ({"SendData": {"ACCEPTED": "0"}}, [(36001, [order("R%03d" % i)]) for i in range(40)]),  # refused
        ]
        chunks = 0
        for answers, events in kinds:
            write_ini(f.path("Wiltan_IF.ini"), answers)
            for start in range(0, len(events), 60):
                chunks += 1
                end = "end of chunk %d" % chunks
                chunk = events[start:start + 60] + [(36001, end)]
                self.assertEqual(f.send_list(chunk), [1] * len(chunk))
                # The event worker takes the order events one at a time, in the order they came: once
                # it takes the one sent after the chunk, every event of the chunk is done, its numbers
                # taken and its answer sent under the agent's answers of this kind. (A menu event would
                # not do: it is no print request and goes ahead of those still queued. The end event,
                # answered FAILED, never prints under any answers.)
                wait_until(lambda: NOT_JSON_TAKEN % end in f.log(), timeout=60, what="the end of chunk %d" % chunks)
        write_ini(f.path("Wiltan_IF.ini"), {})
        # An order after all of them is acknowledged and printed at once.
        number = f.config()["ORDER"]["LastNo"]
        before = len(f.log())
        f.send_event(36001, [order("LAST")])
        emu = p.emus["kitchen"]
        wait_until(lambda: sheet_numbers(emu, list(emu.jobs)) == [number], timeout=30, what="the order's sheet")
        wait_until(lambda: IDLE in f.log()[before:], what="the end of the order's request")
        self.assertNotIn(HELD, f.log())
        f.stop()
        # Every one of them was closed in the journal: nothing is owed at the next start.
        before = len(f.log())
        f.start()
        self.assertNotIn(OWED_LINE, f.log()[before:])
        f.stop()


class RushWhilePrinterDownTest(unittest.TestCase):
    """Receipt printer 1 refuses every connection and kitchen printer 2 prints, while orders come one
    after the other, far more than the hundred print requests that may wait for a printer that works."""

    def test_every_order_is_taken_and_printed_on_the_working_printer(self):
        p = Printers(["kitchen"], png=False)
        self.addCleanup(p.stop)
        kitchen = p.emus["kitchen"]
        receipt_port = free_loopback_port()
        keys = dict(lan_printer(1, receipt_port, 0, 1, "카운터"), PrintCnt=1, PickupPaymentPrintCnt=1)
        keys.update(lan_printer(2, p.ports["kitchen"], 1, 0, "주방"))
        f = ProgramFolder(config={"POS": REGISTERED, "STORE": STORE, "PRINTER": keys,
                                  "ORDER": {"StartNo": "1", "LastNo": "1", "LastDate": TODAY}})
        self.addCleanup(f.cleanup)
        # The program as shipped: a dead printer gives up one request every four passes 5 s apart, so
        # it owes more than a hundred at the end of this rush however long the machine takes for it
        # (more than a hundred given up would take over half an hour). With the test build's 0.5 s
        # pause a slow machine would give up most of the rush while it came.
        f.start()
        orders = [order("U%03d" % i) for i in range(150)]
        for k, o in enumerate(orders):
            self.assertIn("result 1", f.send_event(36001, [o]))
            # Acknowledged as it comes, not once printer 1 has given up the orders before it.
            wait_until(lambda: len(acknowledged(f)) == k + 1, timeout=10, interval=0.05,
                       what="the acknowledgement of order %d" % k)
        numbers = [n for _, n in acknowledged(f)]
        self.assertEqual([no for no, _ in acknowledged(f)], [o["no"] for o in orders])
        wait_until(lambda: sheet_numbers(kitchen, list(kitchen.jobs)) == numbers, timeout=30,
                   what="every kitchen sheet")
        log = f.log()
        self.assertFalse(HELD in log, "orders waited for room")
        given_up = log.count(GIVEN_UP_LOG % 1)
        self.assertLess(given_up, len(orders) - 100, "printer 1 did not owe more than the room")
        # Printer 1 goes on with its passes meanwhile, a toast for each failing one.
        wait_until(lambda: f.log().count(GIVEN_UP_LOG % 1) >= 3, timeout=90, interval=0.5,
                   what="printer 1's third order given up")
        idle = f.log().count(IDLE)

        # Printer 1 is back: what it still owes prints once each, in the order the orders came, and each
        # order it gave up after its four passes is named in the log and in a report.
        receipts = Emulator(os.path.join(p.dir, "receipt"), columns=42, png=False)
        receipts.listen(port=receipt_port)
        self.addCleanup(receipts.stop)
        wait_until(lambda: receipts.jobs, timeout=30, interval=0.05, what="printer 1's first receipt")
        # Its catch-up runs beside printer 2, on a lane of its own: an order now is on printer 2 long before
        # printer 1's backlog is done.
        self.assertIn("result 1", f.send_event(36001, [order("V000")]))
        wait_until(lambda: len(acknowledged(f)) == len(orders) + 1, interval=0.05, what="its acknowledgement")
        number = acknowledged(f)[-1][1]
        wait_until(lambda: sheet_numbers(kitchen, list(kitchen.jobs)) == numbers + [number], timeout=10,
                   interval=0.05, what="the kitchen sheet of an order during printer 1's catch-up")
        self.assertLess(len(receipts.jobs), len(orders) // 2)
        wait_until(lambda: f.log().count(IDLE) > idle, timeout=120, interval=0.5, what="printer 1's owed receipts")
        time.sleep(1)
        log = f.log()
        given_up = [l.split(GIVEN_UP_LOG % 1)[1].rstrip("]") for l in log.split("\r\n") if GIVEN_UP_LOG % 1 in l]
        self.assertLess(len(given_up), 100)
        self.assertEqual(sheet_numbers(receipts, list(receipts.jobs)),
                         [n for no, n in acknowledged(f) if no not in given_up])
        self.assertEqual(sheet_numbers(kitchen, list(kitchen.jobs)), numbers + [number])
        self.assertGreaterEqual(len(toasts(log)), 4 * len(given_up))
        report = REPORT + "0 strMsg : [CPrintCtrlProcess::PrintOrderData] 카운터 4회 출력 실패, 출력 중단"
        wait_until(lambda: f.log().count(report) == len(given_up), what="a report of each order given up")
        f.stop()


class UnwritableJournalTest(unittest.TestCase):
    """A journal that can be read but not written (read-only for everyone): what prints cannot be
    recorded."""

    def test_the_owed_work_prints_at_every_start_said_each_time_and_the_run_loses_nothing(self):
        p, f = kitchen_and_receipt_folder(self)
        journal = b"\n".join([
            journal_line("A", 1, 36001, data=request("W1", 31)),      # owed on both printers
            journal_line("A", 2, 36001, data=request("W2", 32)),      # kitchen printed before the stop
            journal_line("P", 2, 0, 0, 1),
        ]) + b"\n"
        path = f.path(JOURNAL)
        with open(path, "wb") as out:
            out.write(journal)
        immutable(self, path)

        def sheets():
            return {n: sheet_numbers(e, list(e.jobs)) for n, e in p.emus.items()}

        def run(expected, new_order, number):
            """One start: the owed sheets print, then a new order's; the file stays as it was."""
            # Counted before the start: the owed work may be over by the time the start returns.
            idle = f.log().count(IDLE)
            f.start()
            wait_until(lambda: sheets() == expected, timeout=60, what="the owed sheets")
            wait_until(lambda: f.log().count(IDLE) > idle, what="the end of the owed work")
            f.send_event(36001, [order(new_order)])
            expected = {n: s + [number] for n, s in expected.items()}
            wait_until(lambda: sheets() == expected, timeout=30, what="the new order's sheets")
            wait_until(lambda: f.log().count(IDLE) > idle + 1, what="the end of the new order")
            time.sleep(1)
            self.assertEqual(sheets(), expected)
            with open(path, "rb") as got:
                self.assertEqual(got.read(), journal)
            return expected

        owed = {"kitchen": ["31"], "receipt": ["31", "32"]}
        printed = run(owed, "W3", "50")
        log = f.log()
        # At ERROR and in a report, so that support mends the file.
        self.assertEqual(log.count("[ERROR] " + UNWRITABLE % wine_path(path)), 1)
        self.assertEqual(log.count(UNWRITABLE_REPORT), 1)
        f.stop()
        # The next start prints what the file owes again (and only that), and says so again.
        printed = run({n: printed[n] + owed[n] for n in owed}, "W4", "51")
        log = f.log()
        self.assertEqual(log.count("[ERROR] " + UNWRITABLE % wine_path(path)), 2)
        self.assertEqual(log.count(UNWRITABLE_REPORT), 2)
        # Mended while it runs: the stop writes what the run kept, and the next start owes nothing.
        subprocess.run(["chattr", "-i", path], capture_output=True, check=True)
        f.stop()
        self.assertIn("[CPrintJournal::CatchUp] Journal [%s] written again, [0] requests owed" % wine_path(path),
                      f.log())
        # (start() would return on the last run's start line)
        starts = f.log().count(STARTED)
        f.start(wait_for=None)
        f.wait_log(STARTED, timeout=60, count=starts + 1)
        f.wait_owes_nothing()
        self.assertEqual(sheets(), printed)
        self.assertEqual(f.log().count(UNWRITABLE_REPORT), 2)
        f.stop()


class PausingLink(FlakyLink):
    """A FlakyLink with one more step, a number of seconds: the printer takes the connection and reads
    nothing for that long (a job larger than the sockets' buffers waits meanwhile), then prints the job
    and holds the connection open, as "hold" does."""

    def __init__(self, upstream):
        super().__init__(upstream)
        # Little room on the printer's side, so that a large job waits for its reading.
        self.sock.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 4096)

    def _serve(self, conn, step):
        if isinstance(step, float):
            time.sleep(step)
            step = "hold"
        super()._serve(conn, step)


class JobOutlastingTheStopTest(unittest.TestCase):
    """At the program's end the print worker is still in a job after the stop's wait: the program waits
    for that job a while longer, whether or not the report worker still sends a report on its way out."""

    def test_the_job_still_gets_its_record_and_does_not_print_again(self):
        for slow_report in (True, False):
            with self.subTest(slow_report=slow_report):
                self.check(slow_report)

    def check(self, slow_report):
        import https_test_server as hts
        from test_reports import SHOP, endpoints
        p = Printers(["kitchen"], png=False)
        self.addCleanup(p.stop)
        kitchen = p.emus["kitchen"]
        link = PausingLink(p.ports["kitchen"])
        self.addCleanup(link.stop)
        f = ProgramFolder(config={"POS": REGISTERED, "STORE": STORE,
                                  "PRINTER": dict(lan_printer(1, link.port, 1, 0, "주방"), PrintCnt=1),
                                  "ORDER": {"StartNo": "1", "LastNo": "1", "LastDate": TODAY}})
        self.addCleanup(f.cleanup)
        write_ini(f.path("WILTAN_SHOPINFO.ini"), {"COMMON": SHOP})
        if slow_report:
            pki = hts.shared_pki()
            os.environ["SSL_CERT_FILE"] = wine_path(pki.ca_file)
            self.addCleanup(os.environ.pop, "SSL_CERT_FILE", None)
            server = hts.HttpsTestServer(pki)
            server.start()
            self.addCleanup(server.stop)
            server.plan(*[hts.slow(9.5)] * 4)
            write_ini(f.path("KestoEndpoints.ini"), endpoints(server.port))
        # The stop waits 1 s for the print worker's job in this build (20 s as shipped), then 15 s more
        # at the program's end (40 s as shipped).
        shutil.copy2(FAST_RETRY, f.path("KestoOrder.exe"))
        f.start()
        # The element that is no order is reported at once; with the webhook it waits there, without one
        # it is logged as not sent. The order's sheet, far larger than the sockets' buffers, then waits
        # 4 s for the printer to read it, and the printer keeps the connection open after it: the job ends
        # well, 7 s after it began, past the stop's wait.
        big = order("S1", 701)
        big["menus"] = big["menus"] * 800
        link.plan(4.0)
        f.send_event(36001, ["not an order", big])
        wait_until(lambda: link.count() >= 1, interval=0.02, what="the order's job")
        f.post(WM_KESTOORDER_END)
        f.wait_exit(timeout=60)
        f.end_agent()
        link.release()
        log = f.log()
        if slow_report:
            self.assertTrue(REPORT + "0 strMsg : [CPrintCtrlProcess::PrintOrderData] 주방 Jsondata 세팅 실패" in log,
                            "no report on the way out")
        self.assertTrue("[WARN ] [CBaseCtrlProcess::~CBaseCtrlProcess] Thread did not end within 1000 ms" in log,
                        "the job ended within the stop's wait")
        wait_until(lambda: sheet_numbers(kitchen, list(kitchen.jobs)) == ["701"], what="the job at the printer")
        with open(f.path(JOURNAL), "rb") as got:
            self.assertTrue(journal_line("P", 1, 0, 1, 1) + b"\n" in got.read(), "no record of the job's sheet")
        self.assertIn("[StopWorkers] Print worker ended its job after the stop's wait, journal closed", log)
        # The next start owes only the element that is no order: the sheet does not print again.
        link.plan()
        before = len(f.log())
        f.start()
        wait_until(lambda: IDLE in f.log()[before:], timeout=60, what="the end of the owed work")
        self.assertEqual(sheet_numbers(kitchen, list(kitchen.jobs)), ["701"])
        f.stop()


if __name__ == "__main__":
    unittest.main()
