"""What the program owes the printers survives a stop: KestoOrder.exe under Wine, orders from the agent
simulator, LAN printers played by the printer emulator behind a link that holds or refuses on cue.
Orders acknowledged before a kill, a clean exit from the tray menu or a Windows session end print
exactly once after the next start; a journal with a garbled or torn entry still prints what its other
entries owe; an app end behind a hundred held print requests ends the program at once and the held
requests print at the next start; far more than a hundred events that print nothing (completed,
unreadable, refused, not for printing) leave room for the next order and nothing owed."""
import collections
import json
import os
import time
import unittest
import zlib

from kesto_harness import ProgramFolder, free_loopback_port, kitchen_and_receipt, lan_printer, wait_until, write_ini
from test_order_road import sheet_numbers
from test_printing import IDLE, REGISTERED, STORE, TODAY, FlakyLink, Printers, load_order
import desktop_shell as ds

JOURNAL = "PrintJournal.dat"
STARTED = "KestoAgentStartProcess Success"
HELD = "Print queue full or print worker not running, events wait"
OWED_LINE = "[COwedPrintWork::Open] Owed from the last run, printed before new events: requests ["
WM_COMMAND, WM_QUERYENDSESSION, ID_TRAY_CLOSE, IDYES = 0x0111, 0x0011, 32773, 6
CLOSE_QUESTION = "KestoOrder 프로그램을 종료하시겠습니까?"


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
                out = self.f.send_event(36001, orders)
                self.assertIn("result 1", out)
                # Acknowledged, and the kitchen printer holds the first order's job.
                wait_until(lambda: len(self.f.calls("SendData")) > calls_before, what="the acknowledgement")
                wait_until(lambda: self.link.count() > connections, interval=0.02, what="the held job")
                if how == "killed":
                    self.f.proc.kill()
                    self.f.proc.wait()
                elif how == "tray close":
                    self.assertEqual(self.stop_by_tray(), code)
                else:
                    self.f.post(WM_QUERYENDSESSION, 0, 0)
                    self.assertEqual(self.f.wait_exit(timeout=60), code)
                self.link.release()
                self.assertTrue(os.path.exists(self.f.path(JOURNAL)))
                acked = json.loads(self.f.calls("SendData")[calls_before]["args"][1])
                numbers = [a["waitNo"] for a in acked]
                self.link.plan()
                self.restart()
                expected = {n: numbers for n in self.p.emus}
                wait_until(lambda: all(collections.Counter(s[len(before_sheets[n]):]) ==
                                       collections.Counter(expected[n]) for n, s in self.sheets().items()),
                           timeout=90, what="every owed sheet")
                time.sleep(1.5)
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
        p = Printers(["kitchen", "receipt"], png=False)
        self.addCleanup(p.stop)
        keys = kitchen_and_receipt(p.ports["kitchen"], p.ports["receipt"], PrintCnt=1, PickupPaymentPrintCnt=1)
        f = ProgramFolder(config={"POS": REGISTERED, "STORE": STORE, "PRINTER": keys,
                                  "ORDER": {"StartNo": "1", "LastNo": "50", "LastDate": TODAY}})
        self.addCleanup(f.cleanup)

        def request(no, wait_no):
            return json.dumps([order(no, wait_no)], ensure_ascii=False)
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
        time.sleep(1.5)
        self.assertEqual(sheet_numbers(p.emus["kitchen"], list(p.emus["kitchen"].jobs)), ["31", "35", "50"])
        self.assertEqual(sheet_numbers(p.emus["receipt"], list(p.emus["receipt"].jobs)), ["31", "32", "35", "50"])
        log = f.log()
        self.assertIn("[CPrintJournal::Open] Entry [8] torn or garbled", log)
        self.assertIn("[CPrintJournal::Open] Entry [11] torn or garbled", log)
        # The event taken but never acknowledged is acknowledged now, with the next number.
        acks = [(c["args"][0], json.loads(c["args"][1])) for c in f.calls("SendData")]
        self.assertEqual([(cmd, [a["orderNo"] for a in data]) for cmd, data in acks], [("ACCEPTED", ["J6"])])
        self.assertEqual(acks[0][1][0]["waitNo"], "50")
        # The journal starts again with only what is owed: nothing, once all has printed.
        wait_until(lambda: "Nothing owed" in f.log(), what="the end of the owed work")
        f.stop()
        self.assertEqual(f.proc.returncode, 0)
        before = len(f.log())
        f.start(wait_for=None)
        wait_until(lambda: f.log().count(STARTED) == 2, timeout=60, what="the second start")
        self.assertNotIn(OWED_LINE, f.log()[before:])
        self.assertNotIn("torn or garbled", f.log()[before:])
        f.stop()


class AppEndBehindHeldRequestsTest(unittest.TestCase):
    def test_app_end_is_not_held_and_the_held_requests_print_at_the_next_start(self):
        port = free_loopback_port()     # the kitchen printer is off: every print request stays owed
        f = ProgramFolder(config={"POS": REGISTERED, "STORE": STORE,
                                  "PRINTER": dict(lan_printer(1, port, 1, 0, "주방"), PrintCnt=1),
                                  "ORDER": {"StartNo": "1", "LastNo": "1", "LastDate": TODAY}})
        self.addCleanup(f.cleanup)
        f.start()
        events = [(36001, [order("H%03d" % i)]) for i in range(150)] + [(36602, [])]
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
        self.assertIn("Print queue full or print worker not running, events wait", log)
        self.assertIn("[CEventCtrlProcess::EventProcess] KestoOrder End Event...", log)
        acked_before = len(f.calls("SendData"))
        self.assertLess(acked_before, len(taken))
        f.end_agent()

        # The printer is back: at the next start every event taken prints, once, in order.
        from escpos_emulator import Emulator
        import tempfile
        out = tempfile.mkdtemp(prefix="kesto-owed-")
        emu = Emulator(out, columns=42, png=False)
        emu.listen(port=port)
        self.addCleanup(emu.stop)
        f.start(wait_for=None)
        wait_until(lambda: len(emu.jobs) >= len(taken), timeout=240, interval=1, what="the held requests")
        time.sleep(2)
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
        handled = 0
        for answers, events in kinds:
            write_ini(f.path("Wiltan_IF.ini"), answers)
            for start in range(0, len(events), 60):
                chunk = events[start:start + 60]
                self.assertEqual(f.send_list(chunk), [1] * len(chunk))
                handled += len(chunk)
                wait_until(lambda: f.log().count("[CEventCtrlProcess::EventProcess] EventInfo [") >= handled,
                           timeout=60, what="%d events handled" % handled)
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


if __name__ == "__main__":
    unittest.main()
