"""The print worker end to end: KestoOrder.exe under Wine gets agent events from the simulator,
acknowledges them through the stand-in agent library and prints on LAN printers played by the
printer emulator on 127.0.0.1. Kitchen sheets are compared with the layout goldens where the
order and settings are the goldens' own; receipts are checked by their titles and copy counts.
Failing printers are played by a small link in front of an emulator that resets connections
on cue, or by a closed port."""
import datetime
import json
import os
import shutil
import socket
import struct
import sys
import tempfile
import threading
import time
import unittest

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
sys.path.insert(0, os.path.join(ROOT, "printing", "tests"))

from escpos_emulator import Emulator  # noqa: E402
from kesto_harness import BIN_DIR, ProgramFolder, free_loopback_port, lan_printer, log_times, wait_until  # noqa: E402
# The goldens' orders, traces and shop; only these names, so that the golden tests do not run here.
from test_layouts_golden import GOLDEN, ORDERS, STORE  # noqa: E402
from kesto_shard import load_tests  # noqa: F401  (run as shards side by side)

TODAY = datetime.date.today().strftime("%Y%m%d")

REGISTERED = {"Vestrim": "1234567890", "StoreId": "POS01"}

SENTINEL = "[CPrintCtrlProcess::PrintProcess] EventType [36002] Data [[]]"
# The print worker owes nothing any more: every pass put off has run or been given up.
IDLE = "[CPrintCtrlProcess::ThreadPrintCtrlProcess] Nothing owed"
TOAST = "[CPrintCtrlProcess::ShowPrintFailToast] Toast Request"
REPORT = "[CToastCtrlProcess::ToastRequest_Blocked] nLevel : "
OPEN_FAIL_REPORT = REPORT + "1 strMsg : [%s] 프린터 포트 오픈 실패 (%s)\r\n"
GIVEN_UP = REPORT + "0 strMsg : [CPrintCtrlProcess::PrintOrderData] %s 4회 출력 실패, 출력 중단 (%s)\r\n"
ORDER_SHEET_MISSING = "주문서 프린터 설정을 확인해주세요."
PAYMENT_MISSING = "영수증 프린터 설정을 확인해주세요."


def load_order(name, **changes):
    with open(os.path.join(ORDERS, name), encoding="utf-8") as f:
        order = json.load(f)
    order.update(changes)
    return order


def golden(name):
    with open(os.path.join(GOLDEN, name + ".trace"), encoding="utf-8") as f:
        return f.read()


class FlakyLink:
    """A printer port in front of an emulator that fails on cue. Each connection takes the next
    step of the script: "drop" (the printer resets the connection at once and prints nothing),
    an int N (the printer prints the job's first N bytes, then resets: it died in the middle of the
    job), ("lose-end", N) (the printer prints the job's first N bytes, takes the next ones without
    printing them, then resets: the job's last bytes were lost), "hold" (the printer prints the job
    but holds the connection open, never ending it from its side), "cut" (it holds the connection and
    the job never prints) or "pass" (the default)."""

    def __init__(self, upstream):
        self.upstream = upstream
        self.lock = threading.Lock()
        self.script = []       # guarded by lock
        self.connections = 0   # guarded by lock
        self.held = []         # connections held open; guarded by lock
        self.port = 0
        self.sock = None
        self.listen()

    def listen(self):
        """Takes connections (again) on the link's port."""
        self.stopping = threading.Event()
        if self.sock is None:
            self.sock = socket.socket()
            self.sock.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
            self.sock.bind(("127.0.0.1", self.port))
        self.sock.listen(8)
        self.sock.settimeout(0.1)
        self.port = self.sock.getsockname()[1]
        self.acceptor = threading.Thread(target=self._accept, args=(self.sock, self.stopping), daemon=True)
        self.acceptor.start()

    def plan(self, *steps):
        with self.lock:
            self.script = list(steps)
            self.connections = 0

    def count(self):
        with self.lock:
            return self.connections

    def _accept(self, sock, stopping):
        while not stopping.is_set():
            try:
                conn, _ = sock.accept()
            except socket.timeout:
                continue
            except OSError:
                break
            with self.lock:
                step = self.script.pop(0) if self.script else "pass"
                self.connections += 1
            threading.Thread(target=self._serve, args=(conn, step), daemon=True).start()

    @staticmethod
    def _reset(conn):
        conn.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
        conn.close()

    def _serve(self, conn, step):
        if step == "drop":
            self._reset(conn)
            return
        if step in ("hold", "cut"):
            self._hold(conn, step == "hold")
            return
        lose_end = isinstance(step, tuple) and step[0] == "lose-end"
        limit = None if step == "pass" else step[1] if lose_end else int(step)
        up = socket.create_connection(("127.0.0.1", self.upstream))
        sent = 0
        try:
            while limit is None or sent < limit:
                data = conn.recv(65536 if limit is None else min(65536, limit - sent))
                if not data:
                    break
                up.sendall(data)
                sent += len(data)
            if lose_end:
                # Reset only once the sender sent what follows: its own wait for that send's answer
                # is what sees the reset.
                conn.recv(65536)
            if limit is None:
                # The printer's close after ours tells the sender that everything arrived.
                up.shutdown(socket.SHUT_WR)
                while up.recv(65536):
                    pass
                conn.close()
            else:
                self._reset(conn)
        finally:
            up.close()

    def _hold(self, conn, prints):
        up = socket.create_connection(("127.0.0.1", self.upstream)) if prints else None
        try:
            while True:
                data = conn.recv(65536)
                if not data:
                    break
                if up:
                    up.sendall(data)
            if up:
                up.shutdown(socket.SHUT_WR)
                while up.recv(65536):
                    pass
        except OSError:
            pass
        finally:
            if up:
                up.close()
        with self.lock:
            self.held.append(conn)

    def release(self):
        """Closes the connections held open."""
        with self.lock:
            held, self.held = self.held, []
        for conn in held:
            conn.close()

    def stop(self, keep_port=False):
        """Closes the port: connections are refused until listen(). With keep_port the port stays
        bound (not listening), so that no other socket, nor a connection to itself, can take it."""
        self.stopping.set()
        self.acceptor.join()
        self.release()
        self.sock.close()
        self.sock = None
        if keep_port:
            self.sock = socket.socket()
            self.sock.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
            self.sock.bind(("127.0.0.1", self.port))


# The program as shipped but for a pause of 0.5 s between two passes of a failing printer.
FAST_RETRY = os.path.join(BIN_DIR, "..", "tests", "KestoOrderFastRetry.exe")


class Printers:
    """Emulators by name, with a job count mark per case."""

    def __init__(self, names, png=True):
        self.dir = tempfile.mkdtemp(prefix="kesto-printing-")
        self.emus = {n: Emulator(os.path.join(self.dir, n), columns=42, png=png) for n in names}
        self.ports = {n: e.listen() for n, e in self.emus.items()}

    def counts(self):
        return {n: len(e.jobs) for n, e in self.emus.items()}

    def new_jobs(self, before, expected):
        """The jobs each emulator recorded since before; waits for the expected counts, then a
        moment longer so that an extra job would show."""
        for n, count in expected.items():
            try:
                self.emus[n].wait_jobs(before[n] + count, timeout=10)
            except TimeoutError:
                pass
        time.sleep(0.3)
        return {n: e.jobs[before[n]:] for n, e in self.emus.items()}

    def stop(self):
        for e in self.emus.values():
            e.stop()
        if not os.environ.get("KESTO_KEEP"):
            shutil.rmtree(self.dir, ignore_errors=True)


class Program:
    """One running KestoOrder; run() sends an event and returns what it caused once the print
    worker is past it (a completed event without orders follows it as a marker) and owes nothing
    more (the passes it put off have run)."""

    def __init__(self, printer_keys, exe=None):
        config = {"POS": REGISTERED, "STORE": STORE,
                  "ORDER": {"StartNo": "1", "LastNo": "40", "LastDate": TODAY}}
        if printer_keys:
            config["PRINTER"] = printer_keys
        self.f = ProgramFolder(config=config)
        if exe:
            shutil.copy2(exe, self.f.path("KestoOrder.exe"))
        self.f.start()
        self.markers = 0

    def run(self, event_id, payload):
        f = self.f
        log_before, calls_before = len(f.log()), len(f.calls())
        for sent in (f.send_event(event_id, payload), f.send_event(36002, [])):
            # Both must be taken, or the log cut at the marker would not hold what the event caused.
            if not sent.startswith("sent ") or not sent.rstrip().endswith(" result 1"):
                raise AssertionError("event not taken: %r" % sent)
        self.markers += 1
        f.wait_log(SENTINEL, timeout=60, count=self.markers)

        def settled():
            text = f.log()[log_before:]
            end = text.find(IDLE, text.index(SENTINEL))
            return text[:end] if end >= 0 else None
        log = wait_until(settled, timeout=120, what="the print worker to owe nothing")
        calls = [c for c in f.calls()[calls_before:]
                 if not (c["call"] == "SendData" and c["args"] == ["COMPLETED", "[]\n"])]
        return log, calls

    def stop(self):
        self.f.stop()
        self.f.cleanup()


def sends(calls):
    return [(c["args"][0], json.loads(c["args"][1])) for c in calls if c["call"] == "SendData"]


def popups(calls):
    return [json.loads(c["args"][1]) for c in calls if c["call"] == "RequestJob" and c["args"][0] == "SHOW_POPUP"]


def toasts(log):
    return [l for l in log.split("\r\n") if TOAST in l]


class PrintingTest(unittest.TestCase):
    """Printer 1 prints kitchen sheets, printer 2 receipts; every event kind once."""

    @classmethod
    def setUpClass(cls):
        cls.p = Printers(["kitchen", "receipt"])
        keys = {"PrintCnt": 2, "DeliveryPrintCnt": 1, "PickupPaymentPrintCnt": 1, "DeliveryPaymentPrintCnt": 2}
        keys.update(lan_printer(1, cls.p.ports["kitchen"], 1, 0, "주방"))
        keys.update(lan_printer(2, cls.p.ports["receipt"], 0, 1, "카운터"))
        cls.k = Program(keys)

    @classmethod
    def tearDownClass(cls):
        cls.k.stop()
        cls.p.stop()

    def check_jobs(self, jobs, expected):
        """expected: {printer: [(cuts, words every trace has, golden or None), ...]} per job."""
        for name, wanted in expected.items():
            got = jobs[name]
            self.assertEqual(len(got), len(wanted), "%s jobs: %r" % (name, got))
            for job, (cuts, words, gold) in zip(got, wanted):
                trace = self.p.emus[name].job_text(job)
                self.assertEqual(job["ended"], "eof", name)
                self.assertEqual(job["flag_details"], [], name + "\n" + trace)
                self.assertEqual(job["cuts"], cuts, name + "\n" + trace)
                for w in words:
                    self.assertIn(w, trace, name)
                if gold:
                    self.assertEqual(trace, golden(gold), name)

    def test_events_print_their_sheets(self):
        pickup = load_order("pickup.json")               # keeps its own number 105
        fresh = load_order("pickup.json", no="202403051430150002")
        del fresh["waitNo"]                              # gets the next number
        delivery = load_order("delivery.json")
        table = load_order("table_qr.json")
        app = load_order("delivery.json", no="202403051850220045", sourceType="BAEMIN_APP")
        done = dict(pickup, status="COMPLETED")
        cancelled = dict(pickup, status="canceled")
        sales = {"shopName": "케스토 분식", "datetime": "202403052330", "from": "20240305", "to": "20240305",
                 "orderCount": 12, "totalOrderAmount": 150000, "orderAmount": 140000, "orderDeliveryAmount": 10000,
                 "totalOrderDiscountAmount": 3000, "orderDiscountCouponAmount": 2000,
                 "orderDiscountTakeoutAmount": 1000, "totalOrderSalesAmount": 147000, "cancelCount": 1,
                 "totalCancelAmount": 9000, "previousTotalOrderAmount": 0, "greenDeposit": 0}
        # (name, event, payload, acknowledgement command or None, {printer: [(cuts, words, golden)]})
        cases = [
            # first, so that the number it gets is the file's LastNo
            ("accepted automatically, numbered here", 36003, [fresh], "ACCEPTED_AUTO",
             {"kitchen": [(2, ["주문번호:40"], None)], "receipt": [(1, ["영수증"], None)]}),
            ("accepted", 36001, [pickup], "ACCEPTED",
             {"kitchen": [(2, [], "pickup_two_copies_42")], "receipt": [(1, ["영수증", "주문번호:105"], None)]}),
            ("completed prints nothing", 36002, [pickup], "COMPLETED", {"kitchen": [], "receipt": []}),
            ("delivery gets the delivery receipt", 36001, [delivery], "ACCEPTED",
             {"kitchen": [(1, [], "delivery_42")], "receipt": [(2, ["조심히 오세요"], None)]}),
            ("delivery app order is not printed", 36001, [app], "ACCEPTED", {"kitchen": [], "receipt": []}),
            ("cancelled before completion: cancel sheet", 36006, [table], None,
             {"kitchen": [(1, [], "cancel_table_42")], "receipt": []}),
            ("cancelled after completion: cancel receipt", 36006, [done], None,
             {"kitchen": [], "receipt": [(1, ["취소"], None)]}),
            ("cancel print", 36101, [table], None, {"kitchen": [(1, [], "cancel_table_42")], "receipt": []}),
            ("order sheet reprint", 36102, [pickup], None,
             {"kitchen": [(1, [], "reprint_pickup_42")], "receipt": []}),
            ("reprint of a cancelled order sheet", 36102, [cancelled], None,
             {"kitchen": [(1, ["재출력", "취소"], None)], "receipt": []}),
            ("receipt reprint", 36103, [pickup], None, {"kitchen": [], "receipt": [(1, ["영수증", "재출력"], None)]}),
            ("table receipt reprint", 36103, [table], None, {"kitchen": [], "receipt": [(1, ["영수증"], None)]}),
            ("cancel receipt reprint", 36104, [delivery], None,
             {"kitchen": [], "receipt": [(1, ["취소", "재출력"], None)]}),
            ("sales summary on the receipt printer only", 36105, sales, None,
             {"kitchen": [], "receipt": [(1, ["매출", "150,000", "147,000"], None)]}),
        ]
        for name, event, payload, command, expected in cases:
            with self.subTest(name):
                before = self.p.counts()
                log, calls = self.k.run(event, payload)
                jobs = self.p.new_jobs(before, {n: len(v) for n, v in expected.items()})
                acks = sends(calls)
                if command:
                    self.assertEqual([c for c, _ in acks], [command])
                    self.assertEqual([a["orderNo"] for a in acks[0][1]], [o["no"] for o in payload])
                else:
                    self.assertEqual(acks, [])
                self.check_jobs(jobs, expected)
                self.assertEqual(toasts(log), [], name)
                self.assertEqual(popups(calls), [], name)
                self.assertNotIn("[ERROR] [CPrintCtrlProcess", log, name)

    def test_two_orders_print_in_one_pass(self):
        a = load_order("pickup.json", no="202403051430150011", waitNo="211")
        b = load_order("delivery.json", no="202403051850220012", waitNo="212")
        before = self.p.counts()
        log, calls = self.k.run(36001, [a, b])
        jobs = self.p.new_jobs(before, {"kitchen": 2, "receipt": 2})
        # One job per order on each printer: two copies of the pickup sheet, one of the delivery
        # sheet; one pickup receipt, two delivery receipts.
        self.check_jobs(jobs, {"kitchen": [(2, ["주문번호:211"], None), (1, ["주문서 (배달"], None)],
                               "receipt": [(1, ["주문번호:211"], None), (2, ["조심히 오세요"], None)]})
        self.assertEqual(log.count("[CPrintCtrlProcess::PrintOrderData] 프린터(1) 출력 요청"), 1)
        self.assertEqual(log.count("[CPrintCtrlProcess::PrintOrderData] 프린터(2) 출력 요청"), 1)


class NoPrinterTest(unittest.TestCase):
    """No printer record complete: reprints and sales summaries ask the agent to show a pop-up."""

    @classmethod
    def setUpClass(cls):
        cls.k = Program(None)

    @classmethod
    def tearDownClass(cls):
        cls.k.stop()

    def test_show_popup_for_requests_without_a_printer(self):
        order = load_order("pickup.json")
        sales = {"shopName": "케스토 분식", "totalOrderAmount": 1000}
        # (event, payload, pop-up messages); every pop-up counts as a failing pass with an open failure
        cases = [
            (36102, [order], [ORDER_SHEET_MISSING]),
            (36103, [order], [PAYMENT_MISSING]),
            (36104, [order], [PAYMENT_MISSING]),
            (36105, sales, [PAYMENT_MISSING]),
            (36102, [dict(order, status="CANCELED")], [ORDER_SHEET_MISSING]),
            (36001, [order], []),
        ]
        reports = 0
        for i, (event, payload, messages) in enumerate(cases):
            with self.subTest(event=event, case=i):
                log, calls = self.k.run(event, payload)
                self.assertEqual(popups(calls), [{"message": m, "type": ""} for m in messages])
                self.assertEqual(toasts(log), [])
                if messages:
                    self.assertIn("NOTIFY_MESSAGE RequestJob Type [%d] Start" %
                                  (1 if messages[0] == ORDER_SHEET_MISSING else 2), log)
                else:
                    self.assertIn("[CPrintCtrlProcess::PrintOrderData] Printer(1) Delete Try List", log)
                    self.assertIn("[CPrintCtrlProcess::PrintOrderData] Printer(2) Delete Try List", log)
                if i == 4:
                    # the fifth pop-up is the fifth failing pass: one report, then the count starts again
                    self.k.f.wait_log(OPEN_FAIL_REPORT % ("CPrintCtrlProcess::PrintOrderData",
                                                          "주문서 프린트 요청 [취소재출력] ") + "No : " + order["no"])
                    reports += 1
        self.assertEqual(self.k.f.log().count(REPORT), reports)
        self.assertIn("Print Open Fail... FailCount [4]", self.k.f.log())


class PrinterDownTest(unittest.TestCase):
    """The kitchen printer's port is closed: four passes per request, a toast per pass, one report
    per five failing passes; once the printer is back the next order prints."""

    @classmethod
    def setUpClass(cls):
        cls.port = free_loopback_port()
        keys = {"PrintCnt": 1}
        keys.update(lan_printer(1, cls.port, 1, 0, "주방"))
        cls.k = Program(keys)

    @classmethod
    def tearDownClass(cls):
        cls.k.stop()

    def test_down_then_back(self):
        title = '<b><font face="verdana" size="10" weight="900" color="#2F76DE">케스토오더</font></b>'
        twenty = "가나다라마바사아자차카타파하가나다라마바"
        # (order fields, toast's order kind, menu and time)
        cases = [
            ({"serviceType": "PICKUP", "hms": "093015", "desc": "아메리카노 외 1건"}, "픽업주문", "아메리카노 외 1건", "09:30"),
            ({"serviceType": "DELIVERY", "hms": "930", "desc": twenty}, "배달주문", "가나다라마바사아...", "확인불가"),
            ({"serviceType": "TABLE", "desc": "가나다라마바사아자차카타"}, "테이블주문", "가나다라마바사아자차카타", "확인불가"),
            ({"serviceType": "2", "hms": "235959"}, "확인불가", "확인불가", "23:59"),
        ]
        passes = 0
        for i, (fields, kind, menu, at) in enumerate(cases):
            with self.subTest(kind=kind):
                order = dict({"no": "D%d" % i, "waitNo": str(500 + i), "menus": [{"menuName": "김밥", "cnt": 1}]},
                             **fields)
                log, calls = self.k.run(36001, [order])
                failed = "[CPrintCtrlProcess::PrintOrderData] 프린터(1) 오픈 실패. 포트 타입(1)"
                self.assertEqual(log.count(failed), 4)
                # The shipped program waits 5 s before the next pass of a failing printer.
                tried = log_times(log, failed)
                self.assertTrue(all(b - a >= 4.9 for a, b in zip(tried, tried[1:])), tried)
                body = ('<font face="verdana" size="7" color="#000000">주문서 출력 실패 (주문번호 %s)<br><br>'
                        '<b>주문방식 </b>%s<br><b>주문메뉴 </b>%s<br><b>주문시간 </b>%s</font><br><br>'
                        '<font face="verdana" size="7" color="#666666">※자동접수 시 다른 주문도 확인 필요</font>'
                        % (order["waitNo"], kind, menu, at))
                shown = toasts(log)
                self.assertEqual(len(shown), 4)
                for line in shown:
                    self.assertIn("Title [%s] Body [%s] AutoClose [5]" % (title, body), line)
                self.assertEqual(popups(calls), [])
                # Given up after the last pass: one report names the order that did not print.
                self.k.f.wait_log(GIVEN_UP % ("주방", "주문서/영수증 프린트 요청") + "No : " + order["no"] + " ")
                passes += 4
        # One level-1 report for every five failing passes, counted across requests, besides the
        # give-up report of each request.
        wait_until(lambda: self.k.f.log().count(REPORT) >= passes // 5 + len(cases), what="reports")
        log = self.k.f.log()
        self.assertEqual(log.count(REPORT), passes // 5 + len(cases))
        self.assertEqual(log.count(OPEN_FAIL_REPORT % ("CPrintCtrlProcess::PrintOrderData", "주문서/영수증 프린트 요청")),
                         passes // 5)
        self.assertIn("Print Open Fail... FailCount [%d]" % (passes % 5), log)

        # The printer is back: the next order prints at once and the failure count starts again.
        out = tempfile.mkdtemp(prefix="kesto-printing-")
        self.addCleanup(shutil.rmtree, out, True)
        emu = Emulator(out, columns=42)
        emu.listen(port=self.port)
        try:
            log, calls = self.k.run(36001, [load_order("pickup.json")])
            jobs = emu.wait_jobs(1, timeout=10)
            self.assertEqual([(j["cuts"], j["flags"]) for j in jobs], [(1, [])])
            self.assertEqual(toasts(log), [])
            self.assertNotIn("오픈 실패", log)
            # A receipt reprint nobody set a printer for falls back to the complete kitchen printer.
            log, calls = self.k.run(36103, [load_order("pickup.json")])
            jobs = emu.wait_jobs(2, timeout=10)
            self.assertIn("영수증", emu.job_text(jobs[1]))
        finally:
            emu.stop()
        log, calls = self.k.run(36001, [load_order("pickup.json")])
        self.assertIn("Print Open Fail... FailCount [1]", log)
        self.assertIn("Print Open Fail... FailCount [4]", log)


class FailingPrinterTest(unittest.TestCase):
    """Printers that fail within a request and print in a later pass: what was printed is not
    printed again, what failed is not lost, and a printer that is done is not tried again."""

    @classmethod
    def setUpClass(cls):
        cls.p = Printers(["kitchen", "receipt"], png=False)
        cls.links = {n: FlakyLink(port) for n, port in cls.p.ports.items()}
        keys = {"PrintCnt": 1, "PickupPaymentPrintCnt": 1}
        keys.update(lan_printer(1, cls.links["kitchen"].port, 1, 0, "주방"))
        keys.update(lan_printer(2, cls.links["receipt"].port, 0, 1, "카운터"))
        # What prints in which pass is the subject here, not the pause between passes (5 s as
        # shipped, measured in PrinterDownTest): the program with a 0.5 s pause.
        cls.k = Program(keys, exe=FAST_RETRY)

    @classmethod
    def tearDownClass(cls):
        cls.k.stop()
        for link in cls.links.values():
            link.stop()
        cls.p.stop()

    def run_with(self, plans, event, payload):
        for name, steps in plans.items():
            self.links[name].plan(*steps)
        for name in self.links:
            if name not in plans:
                self.links[name].plan()
        before = self.p.counts()
        log, calls = self.k.run(event, payload)
        return before, log

    def sheets(self, name, jobs):
        """Order numbers of the whole (cut) sheets over all jobs, in order."""
        numbers = []
        for job in jobs:
            for copy in self.p.emus[name].job_text(job).split("CUT\n")[:-1]:
                numbers += [l.split("주문번호:")[1].rstrip("|") for l in copy.splitlines() if "주문번호:" in l]
        return numbers

    def test_retry_prints_only_what_failed(self):
        orders = [load_order("pickup.json", no="F%d" % i, waitNo=str(300 + i)) for i in (1, 2, 3)]
        every = ["301", "302", "303"]
        # (name, link scripts by connection, whole kitchen sheets over all jobs, toasts, connections,
        #  passes per printer); each order is a job of its own
        cases = [
            ("kitchen printer dies in the middle of the second order", {"kitchen": ["pass", 100]},
             every, 1, {"kitchen": 4, "receipt": 3}, {1: 2, 2: 1}),
            ("kitchen printer drops the last order", {"kitchen": ["pass", "pass", "drop"]},
             every, 1, {"kitchen": 4, "receipt": 3}, {1: 2, 2: 1}),
            ("kitchen printer drops the first order", {"kitchen": ["drop"]},
             every, 1, {"kitchen": 4, "receipt": 3}, {1: 2, 2: 1}),
            ("receipt printer drops the first order", {"receipt": ["drop"]},
             every, 1, {"kitchen": 3, "receipt": 4}, {1: 1, 2: 2}),
            ("kitchen printer back in the fourth pass", {"kitchen": ["drop"] * 3},
             every, 3, {"kitchen": 6, "receipt": 3}, {1: 4, 2: 1}),
            ("kitchen printer never back: given up after four passes", {"kitchen": ["drop"] * 4},
             [], 4, {"kitchen": 4, "receipt": 3}, {1: 4, 2: 1}),
        ]
        for name, plans, kitchen, toast_count, connections, passes in cases:
            with self.subTest(name):
                before, log = self.run_with(plans, 36001, orders)
                jobs = self.p.new_jobs(before, {"kitchen": len(kitchen), "receipt": 3})
                self.assertEqual(self.sheets("kitchen", jobs["kitchen"]), kitchen)
                self.assertEqual(self.sheets("receipt", jobs["receipt"]), every)
                self.assertEqual(len(toasts(log)), toast_count)
                self.assertEqual({n: l.count() for n, l in self.links.items()}, connections)
                for printer, count in passes.items():
                    self.assertEqual(log.count("[CPrintCtrlProcess::PrintOrderData] 프린터(%d) 출력 요청" % printer),
                                     count, printer)
                # Only a printer given up is reported, by the numbers of the orders it still owed.
                given_up = GIVEN_UP % ("주방", "주문서/영수증 프린트 요청") + "No : F1, F2, F3 "
                if not kitchen:
                    self.k.f.wait_log(given_up)
                self.assertEqual(self.k.f.log().count(given_up), 0 if kitchen else 1)

    def test_sales_summary_whose_job_end_fails_is_printed_again(self):
        # The printer takes the whole summary and its cut, then resets the connection before the
        # job's closing ESC @: the job did not end, so the pass failed and a later one prints it.
        sales = {"shopName": "케스토 분식", "datetime": "202403052330", "from": "20240305", "to": "20240305",
                 "totalOrderAmount": 7000, "totalOrderSalesAmount": 7000}
        before, log = self.run_with({}, 36105, sales)
        whole = self.p.new_jobs(before, {"receipt": 1})["receipt"]
        self.assertEqual([(j["cuts"], j["flags"]) for j in whole], [(1, [])])
        before, log = self.run_with({"receipt": [("lose-end", whole[0]["bytes"] - 2)]}, 36105, sales)
        self.assertEqual(log.count("[CPrintCtrlProcess::PrintSalesData] PrinterCommunicate Printer_Send_End"), 1,
                         "log up to the marker:\n" + log)
        self.assertEqual(len(toasts(log)), 1)
        self.assertEqual(self.links["receipt"].count(), 2)
        jobs = self.p.new_jobs(before, {"receipt": 2})["receipt"]
        # The cut-off job holds the summary without its end; the next pass's job is whole.
        self.assertEqual([j["bytes"] for j in jobs], [whole[0]["bytes"] - 2, whole[0]["bytes"]])
        self.assertEqual(jobs[1]["flags"], [])

    def test_sales_summary_retried_and_printed_once_the_printer_is_back(self):
        sales = {"shopName": "케스토 분식", "datetime": "202403052330", "from": "20240305", "to": "20240305",
                 "totalOrderAmount": 5000, "totalOrderSalesAmount": 5000}
        link = self.links["receipt"]
        link.stop(keep_port=True)
        try:
            before, log = self.run_with({}, 36105, sales)
        finally:
            link.listen()
        self.assertEqual(log.count("[CPrintCtrlProcess::PrintSalesData] 프린터(2) 오픈 실패. 포트 타입(1)"), 4,
                         "log up to the marker:\n" + log)
        shown = toasts(log)
        self.assertEqual(len(shown), 4)
        # The last pass gives the summary up and says so, in its toast and in a report.
        for line in shown[:3]:
            self.assertIn("매출전표 출력 실패<br>잠시 후 다시 시도해주세요.", line)
        self.assertIn("매출전표 출력 실패<br>4회 실패하여 출력을 중단했습니다.<br>프린터 확인 후 다시 요청해주세요.", shown[3])
        given_up = REPORT + "0 strMsg : [CPrintCtrlProcess::PrintSalesData] 카운터 4회 출력 실패, 출력 중단 (매출 내역)"
        self.k.f.wait_log(given_up)
        self.assertEqual(self.k.f.log().count(given_up), 1)
        self.assertEqual(self.p.new_jobs(before, {}), {"kitchen": [], "receipt": []})
        before, log = self.run_with({}, 36105, sales)
        jobs = self.p.new_jobs(before, {"receipt": 1})
        self.assertEqual(jobs["kitchen"], [])
        self.assertEqual([(j["cuts"], j["flags"]) for j in jobs["receipt"]], [(1, [])])
        self.assertEqual(toasts(log), [])


if __name__ == "__main__":
    unittest.main()
