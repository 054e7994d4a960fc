"""A flood end to end: the agent simulator sends 1000 events as fast as it can (150 accepted orders
back to back first, then accepted orders, repeats of earlier orders, settings pushes and garbage
mixed), while the kitchen printer's link drops now and then. What the agent was told must hold:
every event answered TRUE is handled, every accepted order answered TRUE is acknowledged once with
the next wait number and printed exactly once on each printer, and nothing answered FALSE is
acknowledged. The program's memory stays where it was and it still answers afterwards."""
import collections
import json
import multiprocessing
import random
import re
import shutil
import socket
import struct
import threading
import time
import unittest

from kesto_harness import ProgramFolder, kitchen_and_receipt, wait_until
# FAST_RETRY: the program with a 0.5 s pause between passes of a failing printer, since the link's
# drops would cost 5 s each.
from test_printing import FAST_RETRY, REGISTERED, STORE, TODAY, Printers, load_order
from test_order_road import sheet_numbers
from kesto_shard import load_tests  # noqa: F401  (run as shards side by side)

ACCEPTED = (36001, 36003)
COMMANDS = {36001: "ACCEPTED", 36003: "ACCEPTED_AUTO"}
QUEUE_REFUSED = "[CBaseCtrlProcess::PushQueueCtrlData] Queue Put Fail..."
HANDLED = "[CEventCtrlProcess::EventProcess] EventInfo ["
JOURNAL = "PrintJournal.dat"
PRINTER_INDEX = {"kitchen": 0, "receipt": 1}   # the journal's printer index of each emulator


def is_drop(connection):
    """The kitchen link's script: now and then the printer resets the connection as it comes in;
    never more than two in a row, so no order runs out of passes."""
    return connection % 11 == 3 or connection % 17 == 9


def run_link(upstream, ready, connections):
    """A printer port in front of the kitchen emulator, in a process of its own so that the test's
    polling never delays a reset past the sender's checks: each connection is reset at once when
    the script says so, else passed through to the emulator and closed after it."""
    sock = socket.socket()
    sock.bind(("127.0.0.1", 0))
    sock.listen(16)
    ready.send(sock.getsockname()[1])

    def serve(conn):
        up = socket.create_connection(("127.0.0.1", upstream))
        try:
            while True:
                data = conn.recv(65536)
                if not data:
                    break
                up.sendall(data)
            up.shutdown(socket.SHUT_WR)
            while up.recv(65536):
                pass
            conn.close()
        finally:
            up.close()

    while True:
        conn, _ = sock.accept()
        with connections.get_lock():
            number = connections.value
            connections.value += 1
        if is_drop(number):
            conn.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
            conn.close()
        else:
            threading.Thread(target=serve, args=(conn,), daemon=True).start()


def acknowledged_orders(journal):
    """The orders of each acknowledgement record of the journal, by request id: their ("no", "waitNo")."""
    unescape = lambda raw: re.sub(rb"\\(.)", lambda m: {b"n": b"\n", b"r": b"\r"}.get(m.group(1), m.group(1)), raw)
    orders = {}
    for line in journal.split(b"\n"):
        parts = line.split(b" ", 4)
        if len(parts) == 5 and parts[0] == b"KJ1" and parts[1] == b"A":
            try:
                data = json.loads(unescape(parts[4].rsplit(b" ", 1)[0]).decode("cp949"))
            except ValueError:   # torn by the kill: the program skips it too
                continue
            orders[int(parts[2])] = [(o.get("no"), o.get("waitNo")) for o in data]
    return orders


def unrecorded_sheets(journal, printer):
    """The wait numbers of the orders the journal holds as acknowledged and not yet printed on printer
    (its index): no sheets record for them and their request not closed."""
    orders = {rid: [n for _, n in found] for rid, found in acknowledged_orders(journal).items()}
    printed, closed = set(), set()
    for line in journal.split(b"\n"):
        parts = line.split(b" ", 4)
        if len(parts) < 4 or parts[0] != b"KJ1":
            continue
        kind, rid = parts[1], int(parts[2])
        if kind == b"P" and int(parts[3]) == printer:
            printed.add((rid, int(parts[4].split()[0])))
        elif kind == b"C":
            closed.add(rid)
    return {n for rid, numbers in orders.items() if rid not in closed
            for k, n in enumerate(numbers) if (rid, k) not in printed}


class Flood:
    """The events of one flood and what each is expected to cause."""

    def __init__(self, seed, count, backlog, prefix):
        rng = random.Random(seed)
        template = load_order("pickup.json")
        del template["waitNo"]
        self.events = []      # (event id, payload)
        self.orders = {}      # index -> order "no" of an accepted event with readable data
        sent = []
        for i in range(count):
            r = rng.random()
            if i < backlog or r < 0.2:
                no = "%s%04d" % (prefix, i)
                order = dict(template, no=no)
                sent.append(order)
                self.add(ACCEPTED[i % 2], [order], no)
            elif r < 0.35:
                # The agent hands over an order it sent before: acknowledged and printed again.
                order = rng.choice(sent)
                self.add(36001, [order], order["no"])
            elif r < 0.55:
                self.add(36604, [{"section": "FLOOD", "key": "K%d" % (i % 20), "value": str(i)}])
            else:
                kind = rng.randrange(6)
                if kind == 0:
                    self.add(36001, b"\xff\xfe{not json" + bytes(rng.randrange(256) for _ in range(20)))
                elif kind == 1:
                    self.add(40000 + rng.randrange(1000), bytes(rng.randrange(1, 256) for _ in range(64)))
                elif kind == 2:
                    self.add(36102, "[1, 2")
                elif kind == 3:
                    self.add(36006, '[{"no": 5')
                elif kind == 4:
                    self.add(0, b"")
                else:
                    self.add(36002, [])

    def add(self, event_id, payload, order_no=None):
        if order_no is not None:
            self.orders[len(self.events)] = order_no
        self.events.append((event_id, payload))


class FloodCase(unittest.TestCase):
    """The emulators, the link that drops the kitchen printer's connections now and then, and a
    program folder with the fast-retry program, for a class's flood."""

    @classmethod
    def setUpClass(cls):
        cls.p = Printers(["kitchen", "receipt"], png=False)
        cls.connections = multiprocessing.Value("i", 0)
        ours, theirs = multiprocessing.Pipe()
        cls.link = multiprocessing.Process(target=run_link, args=(cls.p.ports["kitchen"], theirs, cls.connections),
                                           daemon=True)
        cls.link.start()
        keys = kitchen_and_receipt(ours.recv(), cls.p.ports["receipt"], PrintCnt=1, PickupPaymentPrintCnt=1)
        cls.f = ProgramFolder(config={"POS": REGISTERED, "STORE": STORE, "PRINTER": keys,
                                      "ORDER": {"StartNo": "1", "LastNo": "1", "LastDate": TODAY}})
        shutil.copy2(FAST_RETRY, cls.f.path("KestoOrder.exe"))

    @classmethod
    def tearDownClass(cls):
        cls.f.cleanup()
        cls.link.terminate()
        cls.link.join()
        cls.p.stop()


class FloodTest(FloodCase):
    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.f.start()

    def acks(self):
        """(command, order number, wait number) of every order acknowledgement, in order."""
        out = []
        for c in self.f.calls("SendData"):
            if c["args"][0] in COMMANDS.values():
                for a in json.loads(c["args"][1]):
                    out.append((c["args"][0], a["orderNo"], int(a["waitNo"])))
        return out

    def sheets(self):
        return {n: sheet_numbers(e, list(e.jobs)) for n, e in self.p.emus.items()}

    def run_flood(self, flood):
        """Sends the flood and waits until every acknowledged order has printed. Returns the
        answers, the acknowledgements of the flood and the log it wrote."""
        f = self.f
        acks_before, log_before = len(self.acks()), len(f.log())
        answers = f.send_list(flood.events)
        taken = [i for i, a in enumerate(answers) if a == 1]
        self.assertEqual(len(taken) + answers.count(0), len(flood.events), "every event answered")
        # Light polls: the log and the records are read once a second, the traces only at the end.
        handled = lambda: f.log()[log_before:].count(HANDLED)
        wait_until(lambda: handled() >= len(taken), timeout=300, interval=1, what="events handled")
        acked = [(COMMANDS[flood.events[i][0]], flood.orders[i]) for i in taken if i in flood.orders]
        wait_until(lambda: len(self.acks()) - acks_before >= len(acked), timeout=300, interval=1,
                   what="acknowledgements")
        total = len(self.acks())
        try:
            # One job per order on each printer; a dropped connection leaves no job, and the
            # start-up printer check an empty one, which is not counted.
            wait_until(lambda: all(sum(1 for j in e.jobs if j["bytes"]) >= total for e in self.p.emus.values()),
                       timeout=300, interval=1, what="sheets printed")
        except AssertionError:
            given_up = [l for l in f.log().split("\r\n") if "출력 중단" in l]
            raise AssertionError("sheets %r of %d acknowledged; given up: %r" % (
                {n: len(s) for n, s in self.sheets().items()}, len(self.acks()), given_up[:5]))
        time.sleep(1)
        log = f.log()[log_before:]
        # Every event the agent was told was taken is handled, once; every other one was refused
        # by the full queue, with its line.
        self.assertEqual(log.count(HANDLED), len(taken))
        self.assertEqual(log.count(QUEUE_REFUSED), answers.count(0))
        # Each accepted order answered TRUE is acknowledged once, in order, and nothing else is.
        self.assertEqual([(c, no) for c, no, _ in self.acks()[acks_before:]], acked)
        return answers, log

    def test_flood_keeps_every_promise(self):
        f = self.f
        # A smaller flood first, so that the heap has grown to its working size before the figures.
        self.run_flood(Flood(seed=7, count=300, backlog=50, prefix="W"))
        working_before, private_before = f.memory()

        answers, log = self.run_flood(Flood(seed=11, count=1000, backlog=150, prefix="F"))
        # The printers are the slow end: the print queue filled, the event worker held the events
        # back instead of dropping acknowledged orders, and the full event queue refused the rest.
        self.assertGreater(answers.count(0), 0)
        self.assertTrue("Print queue full, [100] of [100] places taken" in log, "no hold line")
        # Wait numbers follow each other without a gap or a repeat, across both floods.
        numbers = [n for _, _, n in self.acks()]
        self.assertEqual(numbers, list(range(1, len(numbers) + 1)))
        # Every acknowledged order printed exactly once on each printer, link drops and all.
        for name, printed in self.sheets().items():
            self.assertEqual(collections.Counter(printed), collections.Counter(str(n) for n in numbers), name)
        # The link dropped now and then: more connections than jobs, the drops tried again.
        self.assertGreater(self.connections.value, len(self.p.emus["kitchen"].jobs))

        working_after, private_after = f.memory()
        self.assertLess(working_after - working_before, 4 << 20, "working set %d -> %d, private %d -> %d" %
                        (working_before, working_after, private_before, private_after))

        # Still answering: the next order is taken, acknowledged with the next number and printed.
        out = f.send_event(36001, [dict(load_order("pickup.json", no="AFTER"), waitNo="")])
        self.assertIn("result 1", out)
        wait_until(lambda: len(self.acks()) == len(numbers) + 1, what="acknowledgement after the flood")
        self.assertEqual(self.acks()[-1], ("ACCEPTED", "AFTER", len(numbers) + 1))
        wait_until(lambda: all(str(len(numbers) + 1) in s for s in self.sheets().values()), what="last sheet")
        f.stop()
        self.assertEqual(f.proc.returncode, 0)


class FloodKillTest(FloodCase):
    """The same flood of orders, with the program killed in its middle and started again."""

    def test_a_kill_in_the_middle_loses_no_acknowledged_order_and_prints_none_twice(self):
        f = self.f
        f.start()
        flood = Flood(seed=23, count=400, backlog=250, prefix="K")
        answers = f.send_list(flood.events)
        taken = [i for i, a in enumerate(answers) if a == 1]
        # Killed with orders still owed: some printed, some acknowledged and waiting, some not yet
        # acknowledged.
        kitchen = self.p.emus["kitchen"]
        wait_until(lambda: len(kitchen.jobs) >= 40, timeout=300, interval=0.2, what="the first sheets")
        f.proc.kill()
        f.proc.wait()
        f.end_agent()
        # A job cut by the kill is on record once its printer has seen the connection end. A connection
        # the program had opened without sending a byte yet may stay open in the Wine server long after
        # the kill (seen under load, over a minute; Windows closes it with the process): it carries
        # nothing to count.
        for e in self.p.emus.values():
            e.wait_settled(timeout=60, silent_after=5)
        printed_before = len(kitchen.jobs)
        sheets_before = {n: sheet_numbers(e, list(e.jobs)) for n, e in self.p.emus.items()}
        with open(f.path(JOURNAL), "rb") as journal:
            journal_at_kill = journal.read()

        def acks():
            out = []
            for c in f.calls("SendData"):
                if c["args"][0] in COMMANDS.values():
                    out += [(a["orderNo"], int(a["waitNo"])) for a in json.loads(c["args"][1])]
            return out
        accepted = [flood.orders[i] for i in taken if i in flood.orders]
        acked_at_kill = acks()
        # The acknowledgement is on record before it leaves, and the agent is never told twice: a kill
        # between the two leaves that one order, the one the event worker had in hand, printed from the
        # record but not acknowledged.
        sent = collections.Counter((no, str(n)) for no, n in acked_at_kill)
        unsent = [o for found in acknowledged_orders(journal_at_kill).values() for o in found if not sent[o]]
        self.assertLessEqual(len(unsent), 1, unsent)
        if unsent:
            self.assertEqual(accepted[len(acked_at_kill)], unsent[0][0], "the order in hand at the kill")
            del accepted[len(acked_at_kill)]
        f.start_after_kill(2)
        wait_until(lambda: len(acks()) >= len(accepted), timeout=300, interval=1, what="every acknowledgement")
        numbers = [n for _, n in acks()]
        printing = numbers + [int(n) for _, n in unsent]
        wait_until(lambda: all(len(e.jobs) >= len(printing) for e in self.p.emus.values()), timeout=400,
                   interval=1, what="every sheet")
        time.sleep(2)
        self.assertLess(printed_before, len(printing), "the kill came after everything had printed")
        # Every order the agent was told was taken is acknowledged once, in the order it was sent.
        self.assertEqual([no for no, _ in acks()], accepted)
        # Wait numbers only go up; none is given twice.
        self.assertEqual(numbers, sorted(set(numbers)))
        self.assertEqual(sorted(printing), sorted(set(printing)))
        for name, e in self.p.emus.items():
            printed = collections.Counter(sheet_numbers(e, list(e.jobs)))
            expected = collections.Counter(str(n) for n in printing)
            self.assertEqual(expected - printed, collections.Counter(), name + ": sheets missing")
            # A sheet prints twice only when the kill came between its last byte and the journal's record
            # of it, which follows the job's end. A job's end runs beside the next job, so the sheets
            # that print again are the last few that printer printed before the kill, each unrecorded
            # in the journal.
            twice = list((printed - expected).elements())
            if twice:
                unrecorded = unrecorded_sheets(journal_at_kill, PRINTER_INDEX[name])
                # The program's own account of failed ends and sends, for a sheet printed again elsewhere.
                failures = [l for l in f.log().splitlines()
                            if "[ERROR]" in l and ("CSocketPort" in l or "Printer_Send_End" in l)][:30]
                detail = "%s: printed again %s; its last sheets before the kill %s, unrecorded of them %s; %s" % (
                    name, twice, sheets_before[name][-6:], [n for n in sheets_before[name][-6:] if n in unrecorded],
                    "\n".join(failures))
                self.assertEqual(sorted(twice), sorted(sheets_before[name][-len(twice):]), detail)
                self.assertLessEqual(set(twice), unrecorded, detail)
        self.assertIn("[COwedPrintWork::Open] Owed from the last run", f.log())
        f.stop()
        self.assertEqual(f.proc.returncode, 0)


if __name__ == "__main__":
    unittest.main()
