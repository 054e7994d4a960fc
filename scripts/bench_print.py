"""Benchmark, not a test: how fast an accepted order is acknowledged and reaches the printer.

KestoOrder.exe runs under Wine with the stand-in agent and one LAN kitchen printer played by the
printer emulator on 127.0.0.1. The agent simulator sends N accepted orders one after the other
(each waits for the one before to be printed); for each order the script takes

  send   the main window's WM_COPYDATA log line for the event (KestoOrder's log clock, ms)
  ack    the stand-in agent library's SendData record tick (GetTickCount64, put on the log's
         clock by the event worker's DEBUG line written right before each SendData call)
  byte   the first byte of the order's job at the emulator (host clock, which Wine's local time
         follows)

and prints median and 95th percentile of ack - send and byte - send in milliseconds. Then the
program is left idle and the CPU time that KestoOrder.exe and the prefix's wineserver use over
--idle seconds (from /proc, both processes found by their WINEPREFIX) is printed as a share of
one core, beside the wineserver's share over as long before the program started: Wine 8's
wineserver wakes every 16 ms on its own, which no program of the prefix can lower.

Targets on this machine: acknowledgement p95 at most 10 ms, first byte p95 at most 40 ms, idle
below 0.1% of one core.

With --outage, printer 1 (receipts) refuses every connection and printer 2 (kitchen sheets) is healthy;
--orders orders (default 20) come --gap seconds apart (default 2). The script prints the 95th
percentile of acknowledgement -> printer 2's first byte (target: at most 100 ms), printer 1's passes,
toasts and reports per order as the log shows them, and then brings printer 1 back: every receipt
still owed must print once, in the order the orders were acknowledged.

After that, still printer 1 refusing and printer 2 healthy with real toasts, the outage mode times orders
that come while a toast closes: --closing orders (default 10), each sent the moment the log shows a
toast's automatic close, and as many sent while a toast stands, each on its own, none closing. For both
it prints the time from the event (the moment the stand-in agent sends its WM_COPYDATA) to printer 2's
first byte (target: 95th at most 300 ms), and how long each slide-out took from the automatic close to
"토스트창 소멸".

Last, the outage mode runs a rush in a program folder of its own (--rush alone runs only the rush):
--rush-orders accepted orders (default 150) --rush-gap seconds apart (default 0.7), printer 1 refusing and
printer 2 healthy as above. It prints how many orders were taken, acknowledged and printed on printer 2,
the 95th percentile of the event -> printer 2's first byte and of acknowledgement -> first byte
(target: every order acknowledged and on printer 2, first byte p95 at most 300 ms), the journal's size
and the program's private bytes, and then brings printer 1 back: every receipt still owed prints once,
in order.

With --restart, the owed work after a power cut: --restart-owed accepted orders (default 150) come
--restart-owed-gap seconds apart (default 0.4) while printer 2 (kitchen) refuses every connection and
printer 1 (receipts) prints. The program is then killed, printer 2 is mended as a printer that takes
--sheet-seconds (default 0.5) for each sheet, and the program is started again. From 1 s after the start,
--restart-orders new orders (default 20) come --restart-gap seconds apart (default 1) while the old sheets
print. It prints the time from each new order's event (the moment the stand-in agent sends its
WM_COPYDATA) to its acknowledgement (target: 95th at most 50 ms), median, 95th and max, and how many old
sheets printer 2 had begun before each new order's acknowledgement; then, once all has printed, whether
printer 2 printed every sheet once and in the order the orders were acknowledged.

With --test-box alone, the outage set-up and the printer-settings window: the test print of printer 1
shows its box that the printer cannot be reached, and --orders orders (default 5) come --gap seconds apart
(default 2) while it stands; the box is answered once every kitchen sheet came, or 10 s after the last
order. It prints for each order the time from the event to printer 2's first byte and whether the sheet
came while the box stood (target: every one, as the other orders').

With --lanes alone, one printer's waits must not hold the other's sheets: printer 1 (receipts) is first
stalled (it accepts connections and never reads), then switched off (its connections are never answered:
a full listen queue drops them), while printer 2 (kitchen) is healthy; in each case --orders orders (default
20) come --gap seconds apart (default 1). It prints the time from each event (the moment the stand-in agent
sends its WM_COPYDATA) to printer 2's first byte (target: 95th at most 300 ms).

With --next-byte alone, --orders orders (default 40) come --order-gap-ms apart (default 50) from one run of
the stand-in agent, on one LAN kitchen printer that ends each job as the emulator does (it closes a moment
after the job's last bytes). It prints the time from each event to the first byte of its job (target: 95th
at most 40 ms): a new order's first byte goes out once the printer is free of the last job's bytes, not
after that job's end.

With --held-ends alone, --orders orders (default 30) come --order-gap-ms apart (default 50) from one run of
the stand-in agent; printer 1 (kitchen) is a LAN printer that takes every byte of a job but keeps the
connection open after the program's end of its side, until the program closes it (so that each job's end
waits the whole 3 s close wait), printer 2 (receipts) a normal one. It prints the time from each kitchen
sheet's last byte at the printer to its record in the print journal ("KJ1 P", the journal looked at every
5 ms; target: 95th at most 3.5 s), median, 95th and max: the ends of a printer wait side by side, so a
sheet's record waits one close wait, not the waits of the sheets before it.

  scripts/bench_print.py [--orders 200] [--idle 60] [--bin DIR] [--keep]
  scripts/bench_print.py --outage [--orders 20] [--gap 2] [--closing 10] [--rush-orders 150] [--rush-gap 0.7] [--bin DIR] [--keep]
  scripts/bench_print.py --rush [--rush-orders 150] [--rush-gap 0.7] [--bin DIR] [--keep]
  scripts/bench_print.py --restart [--restart-owed 150] [--restart-owed-gap 0.4] [--sheet-seconds 0.5]
                         [--restart-orders 20] [--restart-gap 1] [--bin DIR] [--keep]
  scripts/bench_print.py --test-box [--orders 5] [--gap 2] [--bin DIR] [--keep]
  scripts/bench_print.py --lanes [--orders 20] [--gap 1] [--bin DIR] [--keep]
  scripts/bench_print.py --next-byte [--orders 40] [--order-gap-ms 50] [--bin DIR] [--keep]
  scripts/bench_print.py --held-ends [--orders 30] [--order-gap-ms 50] [--bin DIR] [--keep]

Needs the Wine set-up of scripts/wine-env.sh (kesto_wine_start) in the environment, as for the
end-to-end tests; KESTO_BIN_DIR (or --bin) names the built program folder.
"""
import argparse
import collections
import datetime
import json
import os
import re
import shutil
import statistics
import sys
import tempfile
import threading
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path[:0] = [os.path.join(ROOT, "tests", "lib"), os.path.join(ROOT, "tools")]

LOG_TIME = re.compile(r"^\[(\d\d):(\d\d):(\d\d)\.(\d\d\d)\]")


class StampingEmulator:
    """The emulator, with the host time of each connection's first byte, by job number (and of its
    last byte, in last_byte). With delay, a slow printer: each connection waits that many seconds before
    the printer reads its first byte. at_end: how the printer answers the program's end of a job (the
    emulator's at_end)."""

    def __init__(self, out_dir, delay=0.0, at_end="close"):
        from escpos_emulator import Emulator
        stamps = self.first_byte = {}
        lasts = self.last_byte = {}
        lock = self.lock = threading.Lock()

        class FirstByte:
            def __init__(self, conn, number):
                self._conn, self._number = conn, number

            def recv(self, *args):
                data = self._conn.recv(*args)
                if data:
                    with lock:
                        stamps.setdefault(self._number, time.time())
                        lasts[self._number] = time.time()
                return data

            def __getattr__(self, name):
                return getattr(self._conn, name)

        class Stamping(Emulator):
            def _serve(self, conn, source, number):
                if delay:
                    time.sleep(delay)
                super()._serve(FirstByte(conn, number), source, number)

        self.emu = Stamping(out_dir, columns=42, png=False, at_end=at_end)

    def stamps(self):
        with self.lock:
            return dict(self.first_byte)

    def last_stamps(self):
        with self.lock:
            return dict(self.last_byte)


class JournalWatch:
    """The host time at which each sheets record ("KJ1 P") of the program folder's print journal first
    showed, by (request id, printer index), looked for every few milliseconds while it runs."""

    def __init__(self, path):
        self.path, self.seen, self._stop = path, {}, threading.Event()
        self._thread = threading.Thread(target=self._run, daemon=True)
        self._thread.start()

    def _run(self):
        while not self._stop.is_set():
            try:
                with open(self.path, "rb") as f:
                    text = f.read()
            except OSError:
                text = b""
            now = time.time()
            for line in text.split(b"\n"):
                parts = line.split(b" ")
                if len(parts) >= 5 and parts[0] == b"KJ1" and parts[1] == b"P":
                    self.seen.setdefault((int(parts[2]), int(parts[3])), now)
            self._stop.wait(0.005)

    def stop(self):
        self._stop.set()
        self._thread.join()


def log_epoch(line, day):
    m = LOG_TIME.match(line)
    if not m:
        return None
    h, mi, s, ms = (int(g) for g in m.groups())
    moment = datetime.datetime.combine(day, datetime.time(h, mi, s, ms * 1000))
    return moment.timestamp()


def prefix_processes(names):
    """pid by name of the processes of this Wine prefix with those command names."""
    prefix = os.environ.get("WINEPREFIX", "").encode()
    found = {}
    for pid in os.listdir("/proc"):
        if not pid.isdigit():
            continue
        try:
            with open("/proc/%s/comm" % pid, "rb") as f:
                comm = f.read().strip().decode("utf-8", "replace")
            with open("/proc/%s/environ" % pid, "rb") as f:
                env = f.read().split(b"\0")
        except OSError:
            continue
        if comm in names and b"WINEPREFIX=" + prefix in env:
            found[comm] = int(pid)
    return found


def cpu_seconds(pid):
    with open("/proc/%d/stat" % pid) as f:
        fields = f.read().rsplit(")", 1)[1].split()
    # utime and stime are fields 14 and 15 of the whole line; fields[0] here is field 3
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def idle_share(seconds, names):
    """CPU share of one core (percent) of the prefix's processes of those names over seconds."""
    pids = prefix_processes(set(names) | {"wineserver64"})
    if "wineserver64" in pids:
        pids["wineserver"] = pids.pop("wineserver64")
    if set(pids) != set(names):
        sys.exit("idle: processes not found: %r" % pids)
    before = {n: cpu_seconds(p) for n, p in pids.items()}
    t0 = time.monotonic()
    time.sleep(seconds)
    after = {n: cpu_seconds(p) for n, p in pids.items()}
    wall = time.monotonic() - t0
    return {n: (after[n] - before[n]) / wall * 100 for n in pids}


def percentile(values, p):
    ordered = sorted(values)
    k = max(0, min(len(ordered) - 1, int(round(p / 100.0 * (len(ordered) - 1)))))
    return ordered[k]


def ack_times(folder, lines, day, command="ACCEPTED"):
    """The acknowledgement of each order on the log's clock (see the module's text)."""
    calls = [c for c in folder.calls("SendData") if c["args"][0] == command]
    before_ack = [log_epoch(l, day) for l in lines
                  if "[CEventCtrlProcess::EventProcess] Call_SendData [0], EventType [36001] Command [ACCEPTED]" in l]
    ticks = [c["tick"] / 1000.0 for c in calls]
    if len(before_ack) != len(ticks):
        sys.exit("unexpected record counts: SendData lines %d, SendData records %d" % (len(before_ack), len(ticks)))
    offset = max(b - t for b, t in zip(before_ack, ticks))
    return [t + offset for t in ticks], calls


def outage_folder(args, kh):
    """The outage set-up: printer 1 (receipts) at a port nobody listens on, printer 2 (kitchen) the
    stamping emulator; the program folder, not yet started. Returns (scratch folder, kitchen printer,
    printer 1's port, today, the order template, program folder)."""
    out = tempfile.mkdtemp(prefix="kesto-bench-")
    kitchen = StampingEmulator(os.path.join(out, "kitchen"))
    kitchen_port = kitchen.emu.listen()
    receipt_port = kh.free_loopback_port()
    day, template, folder = receipts_and_kitchen_folder(args, kh, receipt_port, kitchen_port)
    return out, kitchen, receipt_port, day, template, folder


def program_folder(args, kh, printers):
    """A registered program folder of today with the [PRINTER] keys given, not yet started. Returns
    (today, the pickup order's template, program folder)."""
    day = datetime.date.today()
    config = {
        "POS": {"Vestrim": "1234567890", "StoreId": "POS01"},
        "STORE": {"Name": "케스토 분식"},
        "ORDER": {"StartNo": "1", "LastNo": "1", "LastDate": day.strftime("%Y%m%d")},
        "PRINTER": printers,
    }
    with open(os.path.join(ROOT, "printing", "tests", "orders", "pickup.json"), encoding="utf-8") as f:
        template = json.load(f)
    template.pop("waitNo", None)
    return day, template, kh.ProgramFolder(config=config, keep=args.keep)


def receipts_and_kitchen_folder(args, kh, receipt_port, kitchen_port):
    """A program folder with printer 1 (receipts) and printer 2 (kitchen) at the LAN ports given, not yet
    started. Returns (today, the order template, program folder)."""
    printers = dict(kh.lan_printer(1, receipt_port, 0, 1, "카운터"), PrintCnt=1, PickupPaymentPrintCnt=1)
    printers.update(kh.lan_printer(2, kitchen_port, 1, 0, "주방"))
    return program_folder(args, kh, printers)


def end_outage(args, out, kitchen, receipts, folder):
    """Stops what outage_folder set up (and printer 1's emulator, once it came back); keeps the
    folders with --keep."""
    folder.stop()
    kitchen.emu.stop()
    if receipts:
        receipts.stop()
    put_away(args, out, folder)


def put_away(args, out, folder):
    """Keeps the program folder and the scratch folder with --keep, else removes both."""
    if args.keep:
        print("kept:", folder.dir, out)
    else:
        folder.cleanup()
        shutil.rmtree(out, ignore_errors=True)


def outage(args, kh):
    from escpos_emulator import Emulator
    from test_order_road import sheet_numbers
    from test_printing import TOAST
    out, kitchen, receipt_port, day, template, folder = outage_folder(args, kh)
    receipts = None
    try:
        folder.start()
        n = args.orders
        for i in range(n):
            started = time.monotonic()
            folder.send_event(36001, [dict(template, no="O%05d" % i)])
            time.sleep(max(0.0, args.gap - (time.monotonic() - started)))
        # Every kitchen sheet (the start-up check stops at printer 1, so printer 2 sees no empty
        # connection). A worker that waits out printer 1's passes before the next order takes about
        # 20 s an order.
        kh.wait_until(lambda: len(kitchen.stamps()) >= n, timeout=60 + 30 * n, interval=0.5, what="the kitchen sheets")
        lines = folder.log_lines()
        acks, calls = ack_times(folder, lines, day)
        numbers = [json.loads(c["args"][1])[0]["waitNo"] for c in calls]
        orders = [json.loads(c["args"][1])[0]["orderNo"] for c in calls]
        # Printer 1 comes back: what it still owes prints.
        receipts = Emulator(os.path.join(out, "receipt"), columns=42, png=False)
        receipts.listen(port=receipt_port)
        given_up_line = "[CPrintCtrlProcess::PrintOrderData] 프린터(1) 4회 출력 실패, 출력 중단... No ["
        time.sleep(args.gap + 6)
        lines = folder.log_lines()
        given_up = [l.split(given_up_line)[1].rstrip("]") for l in lines if given_up_line in l]
        owed = len(orders) - len(given_up)
        receipts.wait_jobs(owed, timeout=60)
        time.sleep(2)
        lines = folder.log_lines()
        printed = sheet_numbers(receipts, list(receipts.jobs))
    finally:
        end_outage(args, out, kitchen, receipts, folder)
    stamps = kitchen.stamps()
    firsts = [stamps[number] for number in sorted(stamps)]
    byte_ms = [(b - a) * 1000 for b, a in zip(firsts, acks)]
    opens = sum(1 for l in lines if "[CPrintCtrlProcess::PrintOrderData] 프린터(1) 오픈 실패" in l)
    toasts = sum(1 for l in lines if TOAST in l)
    reports = sum(1 for l in lines if "[CToastCtrlProcess::ToastRequest_Blocked] nLevel : 1 strMsg : " in l
                  and "프린터 포트 오픈 실패" in l)
    print("%d accepted orders %.1f s apart; printer 1 (receipts) refuses connections, printer 2 (kitchen) healthy"
          % (len(acks), args.gap))
    print("  acknowledgement -> printer 2's first byte : median %8.1f ms   95th %8.1f ms   (target: 95th <= 100 ms)"
          % (statistics.median(byte_ms), percentile(byte_ms, 95)))
    print("  printer 1: %d failed opens (%.1f per order), %d toasts, %d open-failure reports (one per 5 failing rounds),"
          " %d orders given up after 4 passes and reported" % (opens, opens / float(len(acks)), toasts, reports,
                                                               len(given_up)))
    # The toast of a failing pass names the first order still owed: the passes each order got.
    passes = collections.Counter(m.group(1) for l in lines if TOAST in l
                                 for m in [re.search(r"\(주문번호 (\d+)\)", l)] if m)
    print("  printer 1's failing passes by wait number (each with its toast): %s"
          % " ".join("%s:%d" % (w, passes[w]) for w in numbers if passes[w]))
    expected = [w for w, o in zip(numbers, orders) if o not in given_up]
    print("  printer 1 back: %d receipts owed, %d printed, in order and once each: %s"
          % (len(expected), len(printed), "yes" if printed == expected else "NO %r != %r" % (printed, expected)))


def add_rush_arguments(ap):
    ap.add_argument("--rush", action="store_true", help="only the outage mode's rush (see above)")
    ap.add_argument("--rush-orders", type=int, default=150, help="orders of the rush")
    ap.add_argument("--rush-gap", type=float, default=0.7, help="seconds between the rush's orders")


def rush(args, kh):
    """The rush: many orders close together while printer 1 (receipts) refuses every connection."""
    from escpos_emulator import Emulator
    from test_order_road import sheet_numbers
    out, kitchen, receipt_port, day, template, folder = outage_folder(args, kh)
    receipts = None
    n = args.rush_orders
    taken = 0
    sent_of = {}  # order number -> the moment the agent sent it
    try:
        folder.start()
        _, private_before = folder.memory()
        started = time.monotonic()
        for i in range(n):
            due = started + i * args.rush_gap
            time.sleep(max(0.0, due - time.monotonic()))
            taken_now, sent_of["R%05d" % i] = send_timed(folder, dict(template, no="R%05d" % i))
            taken += taken_now
        took = time.monotonic() - started

        def acked():
            return [c for c in folder.calls("SendData") if c["args"][0] == "ACCEPTED"]
        # What the rush left: every order taken acknowledged and on printer 2, or what there is 30 s after the last.
        deadline = time.monotonic() + 30
        while time.monotonic() < deadline:
            if len(acked()) == taken and len(kitchen.stamps()) >= taken:
                break
            time.sleep(0.5)
        time.sleep(1)
        lines = folder.log_lines()
        calls = acked()
        acks, _ = ack_times(folder, lines, day) if calls else ([], [])
        _, private_after = folder.memory()
        journal = os.path.getsize(folder.path("PrintJournal.dat"))
        stamps = kitchen.stamps()
        kitchen_sheets = [(job["job"], sheet_numbers(kitchen.emu, [job])) for job in kitchen.emu.jobs]
        # Printer 1 comes back: what it still owes prints.
        receipts = Emulator(os.path.join(out, "receipt"), columns=42, png=False)
        receipts.listen(port=receipt_port)
        given_up_line = "[CPrintCtrlProcess::PrintOrderData] 프린터(1) "
        kh.wait_until(lambda: len(acked()) == taken, timeout=600, interval=1, what="every order acknowledged")
        mark = len(folder.log_lines())
        kh.wait_until(lambda: "Nothing owed" in "".join(folder.log_lines()[mark:]), timeout=600, interval=1,
                      what="printer 1's owed receipts")
        time.sleep(1)
        after = folder.log_lines()
        every = acked()
        printed = sheet_numbers(receipts, list(receipts.jobs))
    finally:
        end_outage(args, out, kitchen, receipts, folder)
    number_of = {}   # wait number -> order number
    for c in calls:
        for a in json.loads(c["args"][1]):
            number_of[a["waitNo"]] = a["orderNo"]
    ack_of = {json.loads(c["args"][1])[0]["orderNo"]: t for c, t in zip(calls, acks)}
    byte_of = {}
    for job, numbers in kitchen_sheets:
        for w in numbers:
            if job in stamps and w in number_of:
                byte_of.setdefault(number_of[w], stamps[job])
    from_event = [(byte_of[o] - sent_of[o]) * 1000 for o in byte_of if o in sent_of]
    from_ack = [(byte_of[o] - ack_of[o]) * 1000 for o in byte_of if o in ack_of]
    print("rush: %d accepted orders %.1f s apart (%.0f s); printer 1 (receipts) refuses connections, printer 2 "
          "(kitchen) healthy" % (n, args.rush_gap, took))
    print("  taken %d, acknowledged %d, on printer 2 %d   (target: all %d)" % (taken, len(calls), len(byte_of), n))
    if from_event:
        print("  event -> printer 2's first byte           : median %8.1f ms   95th %8.1f ms   max %8.1f ms"
              "   (target: 95th <= 300 ms)" % (statistics.median(from_event), percentile(from_event, 95),
                                               max(from_event)))
        print("  acknowledgement -> printer 2's first byte : median %8.1f ms   95th %8.1f ms   max %8.1f ms"
              % (statistics.median(from_ack), percentile(from_ack, 95), max(from_ack)))
    held = sum(1 for l in lines if "events wait in the event queue" in l)
    ceiling = sum(1 for l in lines if "[COwedPrintWork::" in l and "ceiling" in l)
    print("  intake held for room: %d times; owed-work ceiling lines: %d" % (held, ceiling))
    print("  journal %d bytes; private bytes %.1f MiB -> %.1f MiB" % (journal, private_before / 1048576.0,
                                                                     private_after / 1048576.0))
    given_up = [o for l in after if given_up_line in l and "출력 중단... No [" in l
                for o in l.split("출력 중단... No [")[1].rstrip("]").split(", ")]
    expected = [a["waitNo"] for c in every for a in json.loads(c["args"][1]) if a["orderNo"] not in given_up]
    print("  printer 1 back: %d receipts given up and reported, %d owed, %d printed, in order and once each: %s"
          % (len(given_up), len(expected), len(printed), "yes" if printed == expected else
             "NO (%d missing, %d extra)" % (len(set(expected) - set(printed)), len(printed) - len(set(printed)))))


def add_restart_arguments(ap):
    ap.add_argument("--restart", action="store_true", help="the owed work after a power cut (see above)")
    ap.add_argument("--restart-owed", type=int, default=150, help="orders owed on printer 2 at the power cut")
    ap.add_argument("--restart-owed-gap", type=float, default=0.4, help="seconds between those orders")
    ap.add_argument("--sheet-seconds", type=float, default=0.5, help="seconds printer 2 takes for a sheet once mended")
    ap.add_argument("--restart-orders", type=int, default=20, help="new orders after the restart")
    ap.add_argument("--restart-gap", type=float, default=1.0, help="seconds between the new orders")


def restart(args, kh):
    """Owed work after a power cut holds no new order up (see the module's text)."""
    from test_order_road import sheet_numbers
    out = tempfile.mkdtemp(prefix="kesto-bench-")
    receipts = StampingEmulator(os.path.join(out, "receipt"))
    receipt_port = receipts.emu.listen()
    kitchen_port = kh.free_loopback_port()
    kitchen = None
    day, template, folder = receipts_and_kitchen_folder(args, kh, receipt_port, kitchen_port)

    def acked():
        return [c for c in folder.calls("SendData") if c["args"][0] == "ACCEPTED"]
    sent_of = {}
    try:
        folder.start()
        started = time.monotonic()
        for i in range(args.restart_owed):
            time.sleep(max(0.0, started + i * args.restart_owed_gap - time.monotonic()))
            send_timed(folder, dict(template, no="P%05d" % i))
        kh.wait_until(lambda: len(acked()) == args.restart_owed, timeout=120, interval=0.5,
                      what="every order acknowledged before the power cut")
        owed_before = len(acked())
        # The power cut: nothing of the program's own end runs.
        folder.proc.kill()
        folder.proc.wait()
        folder.end_agent()
        journal = os.path.getsize(folder.path("PrintJournal.dat"))
        kitchen = StampingEmulator(os.path.join(out, "kitchen"), delay=args.sheet_seconds)
        kitchen.emu.listen(port=kitchen_port)
        starts = folder.log().count("KestoAgentStartProcess Success")
        restarted_at = len(folder.log_lines())
        folder.start(wait_for=None)
        kh.wait_until(lambda: folder.log().count("KestoAgentStartProcess Success") > starts, timeout=60,
                      what="the restart")
        time.sleep(1.0)
        first = time.monotonic()
        for i in range(args.restart_orders):
            time.sleep(max(0.0, first + i * args.restart_gap - time.monotonic()))
            _, sent_of["N%05d" % i] = send_timed(folder, dict(template, no="N%05d" % i))
        kh.wait_until(lambda: len(acked()) >= owed_before + args.restart_orders, timeout=120, interval=0.5,
                      what="the new orders' acknowledgements")
        lines = folder.log_lines()
        calls = acked()
        acks, _ = ack_times(folder, lines, day)
        # Every sheet owed and new on printer 2, then the end of the owed work.
        kh.wait_until(lambda: "Nothing owed" in "".join(folder.log_lines()[len(lines):]), timeout=600, interval=1,
                      what="the end of the owed work")
        time.sleep(1)
        after = folder.log_lines()
        kitchen_sheets = [(job["job"], sheet_numbers(kitchen.emu, [job])) for job in kitchen.emu.jobs]
        stamps = kitchen.stamps()
    finally:
        folder.stop()
        receipts.emu.stop()
        if kitchen:
            kitchen.emu.stop()
        put_away(args, out, folder)
    wait_of = {}
    ack_of = {}
    for c, t in zip(calls, acks):
        for a in json.loads(c["args"][1]):
            wait_of[a["orderNo"]] = a["waitNo"]
            ack_of[a["orderNo"]] = t
    new = sorted(sent_of)
    ack_ms = [(ack_of[o] - sent_of[o]) * 1000 for o in new if o in ack_of]
    old_numbers = {wait_of[o] for o in wait_of if o.startswith("P")}
    old_starts = sorted(stamps[job] for job, numbers in kitchen_sheets if job in stamps
                        and any(n in old_numbers for n in numbers))
    before_each = [sum(1 for s in old_starts if s <= ack_of[o]) for o in new if o in ack_of]
    held = [l for l in lines[restarted_at:] if "events wait in the event queue" in l]
    print("restart: %d orders %.1f s apart while printer 2 (kitchen) refused and printer 1 (receipts) printed, then a "
          "power cut (journal %d bytes); printer 2 mended at %.1f s a sheet" % (args.restart_owed,
                                                                             args.restart_owed_gap, journal,
                                                                             args.sheet_seconds))
    print("  %d new orders %.1f s apart from 1 s after the start; acknowledged %d" % (args.restart_orders,
                                                                                     args.restart_gap, len(ack_ms)))
    if ack_ms:
        print("  event -> acknowledgement : median %8.1f ms   95th %8.1f ms   max %8.1f ms   (target: 95th <= 50 ms)"
              % (statistics.median(ack_ms), percentile(ack_ms, 95), max(ack_ms)))
        print("  old sheets printer 2 had begun before each new acknowledgement: %s"
              % " ".join(str(n) for n in before_each))
    print("  intake held for room: %d times%s" % (len(held), (": " + held[0][14:]) if held else ""))
    printed = [n for _, numbers in kitchen_sheets for n in numbers]
    given_up = [o for l in after if "출력 중단... No [" in l
                for o in l.split("출력 중단... No [")[1].rstrip("]").split(", ")]
    expected = [a["waitNo"] for c in calls for a in json.loads(c["args"][1]) if a["orderNo"] not in given_up]
    print("  printer 2: %d sheets printed, %d given up; once each and in the order acknowledged: %s"
          % (len(printed), len(given_up), "yes" if printed == expected else
             "NO (%d missing, %d extra)" % (len(set(expected) - set(printed)), len(printed) - len(set(printed)))))


TOAST_ARMED = "[CToastDialog::OnInitComplete] 토스트창 자동 소멸 옵션 적용"
TOAST_CLOSING = "[CToastDialog::OnTimer] 토스트창 자동 소멸."
TOAST_GONE = "[CToastDialog::OnCloseToast] 토스트창 소멸."


def send_timed(folder, order):
    """Sends one accepted order: (taken, the moment the stand-in agent sent its WM_COPYDATA, on the
    host's clock, which Wine's follows)."""
    answer = folder.send_event(36001, [order], "--stamp")
    m = re.search(r"result (-?\d+) at (\d+)", answer)
    if not m:
        sys.exit("unexpected answer from the agent simulator: %r" % answer)
    return m.group(1) == "1", int(m.group(2)) / 1000.0


def slide_outs(lines, day):
    """(automatic close, gone) on the log's clock for each toast that slid out after its automatic close."""
    out, closing = [], None
    for line in lines:
        if TOAST_CLOSING in line:
            closing = log_epoch(line, day)
        elif TOAST_GONE in line and closing is not None:
            out.append((closing, log_epoch(line, day)))
            closing = None
    return out


def toast_closing(args, kh):
    """Orders that come while a toast closes, and as many while a toast stands (see the module's text)."""
    out, kitchen, receipt_port, day, template, folder = outage_folder(args, kh)
    sent = []  # (kind, host time of the event), in the order of the kitchen sheets
    try:
        folder.start()
        for i in range(args.closing):
            if i:
                # A toast stands: the last order's failing pass put one up, and it has not closed yet.
                kh.wait_until(lambda: folder.log().count(TOAST_ARMED) > folder.log().count(TOAST_CLOSING),
                              timeout=60, interval=0.05, what="a toast up")
                time.sleep(1.0)
            closing = folder.log().count(TOAST_CLOSING)
            sent.append(("standing", send_timed(folder, dict(template, no="S%05d" % i))[1]))
            kitchen.emu.wait_jobs(len(sent), timeout=60)
            # The next automatic close: an order the moment it is logged.
            kh.wait_until(lambda: folder.log().count(TOAST_CLOSING) > closing, timeout=60, interval=0.005,
                          what="a toast's automatic close")
            sent.append(("closing", send_timed(folder, dict(template, no="C%05d" % i))[1]))
            kitchen.emu.wait_jobs(len(sent), timeout=60)
        time.sleep(8)  # the last toast's close
        lines = folder.log_lines()
    finally:
        end_outage(args, out, kitchen, None, folder)
    stamps = kitchen.stamps()
    firsts = [stamps[number] for number in sorted(stamps)]
    slides = slide_outs(lines, day)
    # When the main window took each order sent at a close, after that close began (log clock).
    taken = [log_epoch(l, day) for l in lines
             if "[CKestoOrderDlg::OnCopyData] EventCtrlProcess Push Data Success Type [36001]" in l]
    after_close = [(t - max(a for a, _ in slides if a <= t)) * 1000
                   for (kind, _), t in zip(sent, taken) if kind == "closing" and any(a <= t for a, _ in slides)]
    print("%d orders sent the moment a toast's automatic close was logged, %d while a toast stood; printer 1 "
          "refuses connections, printer 2 healthy" % (args.closing, args.closing))
    for kind in ("closing", "standing"):
        ms = [(b - e) * 1000 for (k, e), b in zip(sent, firsts) if k == kind]
        print("  %-8s event -> printer 2's first byte : median %7.1f ms   95th %7.1f ms   max %7.1f ms"
              "   (target: 95th <= 300 ms)" % (kind, statistics.median(ms), percentile(ms, 95), max(ms)))
    if slides:
        lengths = [(b - a) * 1000 for a, b in slides]
        print("  slide-out, automatic close -> 토스트창 소멸 : %d toasts, median %.0f ms, max %.0f ms"
              % (len(slides), statistics.median(lengths), max(lengths)))
    if after_close:
        print("  orders sent at a close, taken by the main window after the close began : median %.0f ms, max %.0f ms"
              % (statistics.median(after_close), max(after_close)))
    if len(taken) == len(sent):
        ms = [(b - t) * 1000 for (k, _), t, b in zip(sent, taken, firsts) if k == "closing"]
        print("  orders sent at a close, taken by the main window -> printer 2's first byte : median %.1f ms, 95th %.1f ms"
              % (statistics.median(ms), percentile(ms, 95)))


def test_box(args, kh):
    """Orders while the test print's box of printer 1 stands (see the module's text)."""
    from test_print_setting import MESSAGES, PAGE_OWNER, PAGE_PRINTER, TEST
    from ui_driver import IDOK, UiDriver
    out, kitchen, receipt_port, day, template, folder = outage_folder(args, kh)
    ui = None
    sent = []  # the moment the agent sent each order
    try:
        folder.start()
        ui = UiDriver(folder)
        # The start-up check finds printer 1 down and says so first.
        if ui.box() != MESSAGES[110]:
            sys.exit("no box of the start-up check")
        ui.answer(IDOK)
        folder.send_event(36603, "")
        ui.find_window(PAGE_PRINTER, PAGE_OWNER)
        ui.painted()
        ui.click(PAGE_PRINTER)
        ui.click(TEST)
        if ui.box() != MESSAGES[103] % 1:
            sys.exit("no box of the test print")
        started = time.monotonic()
        for i in range(args.orders):
            time.sleep(max(0.0, started + i * args.gap - time.monotonic()))
            sent.append(send_timed(folder, dict(template, no="T%05d" % i))[1])
        deadline = time.monotonic() + 10
        while time.monotonic() < deadline and len(kitchen.stamps()) < args.orders:
            time.sleep(0.05)
        answered = time.time()
        ui.answer(IDOK)
        kh.wait_until(lambda: len(kitchen.stamps()) >= args.orders, timeout=120, interval=0.2,
                      what="the kitchen sheets")
    finally:
        if ui:
            ui.close()
        end_outage(args, out, kitchen, None, folder)
    stamps = kitchen.stamps()
    firsts = [stamps[number] for number in sorted(stamps)]
    standing = sum(1 for b in firsts if b < answered)
    print("%d accepted orders %.1f s apart while the test print's box of printer 1 (refusing) stood; printer 2 "
          "(kitchen) healthy" % (len(sent), args.gap))
    print("  kitchen sheets on printer 2 while the box stood: %d of %d; the box was answered %.1f s after the "
          "last order" % (standing, len(sent), answered - sent[-1]))
    for i, (e, b) in enumerate(zip(sent, firsts)):
        print("  order %d: event -> printer 2's first byte %8.1f ms%s"
              % (i + 1, (b - e) * 1000, "" if b < answered else "   (after the box was answered)"))


def lanes(args, kh):
    """One printer's waits do not hold the other's sheets (see the module's text)."""
    from escpos_emulator import Emulator, SwitchedOffPrinter
    print("%d accepted orders %.1f s apart; printer 2 (kitchen) healthy" % (args.orders, args.gap))
    for case in ("stalled", "switched off"):
        out = tempfile.mkdtemp(prefix="kesto-bench-")
        kitchen = StampingEmulator(os.path.join(out, "kitchen"))
        kitchen_port = kitchen.emu.listen()
        if case == "stalled":
            receipts = Emulator(os.path.join(out, "receipt"), columns=42, png=False, fault="stall")
            receipt_port = receipts.listen()
        else:
            receipts = SwitchedOffPrinter()
            receipt_port = receipts.port
        day, template, folder = receipts_and_kitchen_folder(args, kh, receipt_port, kitchen_port)
        sent = []
        try:
            folder.start()
            first = time.monotonic()
            for i in range(args.orders):
                time.sleep(max(0.0, first + i * args.gap - time.monotonic()))
                sent.append(send_timed(folder, dict(template, no="L%05d" % i))[1])
            kh.wait_until(lambda: len(kitchen.stamps()) >= args.orders, timeout=60 + 10 * args.orders, interval=0.2,
                          what="the kitchen sheets")
            lines = folder.log_lines()
        finally:
            folder.stop()
            kitchen.emu.stop()
            receipts.stop()
            put_away(args, out, folder)
        stamps = kitchen.stamps()
        firsts = [stamps[number] for number in sorted(stamps)][-args.orders:]
        ms = [(b - e) * 1000 for e, b in zip(sent, firsts)]
        opens = sum(1 for l in lines if "[CPrintCtrlProcess::PrintOrderData] 프린터(1) 오픈 실패" in l)
        ends = sum(1 for l in lines if "Printer Did Not Close Within" in l)
        print("  printer 1 %-12s event -> printer 2's first byte : median %7.1f ms   95th %7.1f ms   max %7.1f ms"
              "   (target: 95th <= 300 ms); printer 1: %d failed opens, %d jobs not closed by the printer"
              % (case, statistics.median(ms), percentile(ms, 95), max(ms), opens, ends))


def one_kitchen_printer_folder(args, kh):
    """A program folder of today with one LAN kitchen printer (a stamping emulator), and the pickup order
    to send: (output folder, printer, day, order template, program folder)."""
    out = tempfile.mkdtemp(prefix="kesto-bench-")
    printer = StampingEmulator(os.path.join(out, "printer"))
    printers = dict(kh.lan_printer(1, printer.emu.listen(), 1, 0, "주방"), PrintCnt=1)
    day, template, folder = program_folder(args, kh, printers)
    return out, printer, day, template, folder


def next_byte(args, kh):
    """Orders close together on one LAN printer: each job's first byte (see the module's text)."""
    out, printer, day, template, folder = one_kitchen_printer_folder(args, kh)
    sent = []
    try:
        folder.start()
        time.sleep(1.0)
        answers = folder.send_list([(36001, [dict(template, no="G%05d" % i)]) for i in range(args.orders)],
                                   gap_ms=args.order_gap_ms, stamps=sent)
        if answers != [1] * args.orders:
            sys.exit("orders not taken: %r" % answers)
        kh.wait_until(lambda: len(printer.stamps()) >= args.orders, timeout=120, interval=0.2, what="the sheets")
        time.sleep(1.0)
        lines = folder.log_lines()
    finally:
        folder.stop()
        printer.emu.stop()
        put_away(args, out, folder)
    stamps = printer.stamps()
    firsts = [stamps[number] for number in sorted(stamps)][-args.orders:]
    ms = [(b - e) * 1000 for e, b in zip(sent, firsts)]
    gaps = [(b - a) * 1000 for a, b in zip(sent, sent[1:])]
    failed = sum(1 for l in lines if "Printer_Send_End 실패" in l or "오픈 실패" in l)
    print("%d accepted orders %d ms apart (sent: median gap %.1f ms) on one LAN kitchen printer"
          % (args.orders, args.order_gap_ms, statistics.median(gaps)))
    print("  event -> first byte : median %7.1f ms   95th %7.1f ms   max %7.1f ms   (target: 95th <= 40 ms); "
          "failed jobs: %d" % (statistics.median(ms), percentile(ms, 95), max(ms), failed))


def held_ends(args, kh):
    """A kitchen printer that keeps each connection after the job until the program closes it, beside a
    normal receipt printer: each sheet's record delay (see the module's text)."""
    from escpos_emulator import Emulator
    out = tempfile.mkdtemp(prefix="kesto-bench-")
    kitchen = StampingEmulator(os.path.join(out, "kitchen"), at_end="hold")
    receipts = Emulator(os.path.join(out, "receipt"), columns=42, png=False)
    printers = kh.kitchen_and_receipt(kitchen.emu.listen(), receipts.listen(), PrintCnt=1, PickupPaymentPrintCnt=1)
    day, template, folder = program_folder(args, kh, printers)
    watch = None
    try:
        folder.start()
        # The start-up check's connections.
        kitchen.emu.wait_jobs(1, timeout=30)
        time.sleep(1.0)
        watch = JournalWatch(folder.path("PrintJournal.dat"))
        answers = folder.send_list([(36001, [dict(template, no="H%05d" % i)]) for i in range(args.orders)],
                                   gap_ms=args.order_gap_ms)
        if answers != [1] * args.orders:
            sys.exit("orders not taken: %r" % answers)
        kh.wait_until(lambda: len([k for k in watch.seen if k[1] == 0]) >= args.orders, timeout=300, interval=0.2,
                      what="the kitchen sheets' records")
        lines = folder.log_lines()
    finally:
        if watch:
            watch.stop()
        folder.stop()
        kitchen.emu.stop()
        receipts.stop()
        put_away(args, out, folder)
    # The requests come in the order of the orders, and the kitchen printer's connections too (the
    # start-up check's first).
    records = [watch.seen[k] for k in sorted(k for k in watch.seen if k[1] == 0)][-args.orders:]
    lasts = kitchen.last_stamps()
    last_bytes = [lasts[number] for number in sorted(lasts)][-args.orders:]
    delays = [(r - b) * 1000 for b, r in zip(last_bytes, records)]
    held = sum(1 for l in lines if "Printer Did Not Close Within" in l)
    print("%d accepted orders %d ms apart; the kitchen printer keeps each connection until the program closes it,"
          " the receipt printer is normal" % (args.orders, args.order_gap_ms))
    print("  kitchen sheet's last byte -> its record in the journal : median %7.0f ms   95th %7.0f ms   max %7.0f ms"
          "   (target: 95th <= 3500 ms); ends that waited the whole close wait: %d"
          % (statistics.median(delays), percentile(delays, 95), max(delays), held))
    print("  last order's sheet recorded %.1f s after the first order's last byte" % (records[-1] - last_bytes[0]))


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--orders", type=int, default=None)
    ap.add_argument("--outage", action="store_true", help="printer 1 down, printer 2 healthy (see above)")
    ap.add_argument("--gap", type=float, default=None,
                    help="seconds between orders in the outage and test-box modes (2) and with --lanes (1)")
    ap.add_argument("--idle", type=int, default=60, help="seconds of the idle measurement (0: none)")
    ap.add_argument("--bin", default=os.environ.get("KESTO_BIN_DIR", os.path.join(ROOT, "build", "x86_64", "bin")))
    ap.add_argument("--keep", action="store_true", help="keep the program folder and the emulator's jobs")
    ap.add_argument("--closing", type=int, default=10,
                    help="orders sent as a toast closes (and as many while one stands) in the outage mode; 0: none")
    add_rush_arguments(ap)
    add_restart_arguments(ap)
    ap.add_argument("--test-box", action="store_true", help="only orders while a test print's box stands (see above)")
    ap.add_argument("--lanes", action="store_true", help="only a stalled and a switched-off printer beside a healthy one")
    ap.add_argument("--next-byte", action="store_true", help="only orders close together on one LAN printer")
    ap.add_argument("--order-gap-ms", type=int, default=50,
                    help="milliseconds between the orders of --next-byte and --held-ends")
    ap.add_argument("--held-ends", action="store_true",
                    help="only orders close together on a LAN printer that keeps each connection (see above)")
    args = ap.parse_args()
    os.environ["KESTO_BIN_DIR"] = args.bin
    sys.path.insert(0, os.path.join(ROOT, "tests", "e2e"))
    sys.path.insert(0, os.path.join(ROOT, "printing", "tests"))
    # The harness takes the program folder when it is first imported: only now, once --bin is known.
    import kesto_harness as kh
    kh.without_aslr()
    if args.gap is None:
        args.gap = 1.0 if args.lanes else 2.0
    if args.rush:
        rush(args, kh)
        return
    if args.restart:
        restart(args, kh)
        return
    if args.test_box:
        if args.orders is None:
            args.orders = 5
        test_box(args, kh)
        return
    if args.lanes:
        if args.orders is None:
            args.orders = 20
        lanes(args, kh)
        return
    if args.next_byte:
        if args.orders is None:
            args.orders = 40
        next_byte(args, kh)
        return
    if args.held_ends:
        if args.orders is None:
            args.orders = 30
        held_ends(args, kh)
        return
    if args.outage:
        if args.orders is None:
            args.orders = 20
        outage(args, kh)
        if args.closing > 0:
            toast_closing(args, kh)
        rush(args, kh)
        return
    if args.orders is None:
        args.orders = 200

    out, printer, day, template, folder = one_kitchen_printer_folder(args, kh)
    floor = None
    if args.idle > 0:
        # Wine's own idle cost, before the program runs: the wineserver keeps its clock ticking.
        floor = idle_share(args.idle, {"wineserver"})["wineserver"]
    try:
        folder.start()
        started = time.time()
        for i in range(args.orders):
            order = dict(template, no="B%05d" % i)
            folder.send_event(36001, [order])
            printer.emu.wait_jobs(i + 1, timeout=30)
            if (i + 1) % 50 == 0:
                print("  %d orders, %.1f s" % (i + 1, time.time() - started), flush=True)
        lines = folder.log_lines()
        calls = [c for c in folder.calls("SendData") if c["args"][0] == "ACCEPTED"]
        idle = None
        if args.idle > 0:
            time.sleep(5)  # the last job's end and the log's flush
            idle = idle_share(args.idle, {"KestoOrder.exe", "wineserver"})
    finally:
        folder.stop()
        printer.emu.stop()
        put_away(args, out, folder)

    sends = [log_epoch(l, day) for l in lines
             if "[CKestoOrderDlg::OnCopyData] EventCtrlProcess Push Data Success Type [36001]" in l]
    before_ack = [log_epoch(l, day) for l in lines
                  if "[CEventCtrlProcess::EventProcess] Call_SendData [0], EventType [36001] Command [ACCEPTED]" in l]
    ticks = [c["tick"] / 1000.0 for c in calls]
    stamps = printer.stamps()
    n = args.orders
    if not (len(sends) == len(before_ack) == len(ticks) == n and len(stamps) == n):
        sys.exit("unexpected record counts: sends %d, SendData lines %d, SendData records %d, jobs %d"
                 % (len(sends), len(before_ack), len(ticks), len(stamps)))
    # The tick clock on the log's clock: each record is written after its DEBUG line, so the
    # offset is at least every line's time minus its record's tick; the largest is the estimate.
    offset = max(b - t for b, t in zip(before_ack, ticks))
    acks = [t + offset for t in ticks]
    firsts = [stamps[number] for number in sorted(stamps)]
    ack_ms = [(a - s) * 1000 for a, s in zip(acks, sends)]
    byte_ms = [(b - s) * 1000 for b, s in zip(firsts, sends)]
    print("%d accepted orders, one LAN kitchen printer on 127.0.0.1" % n)
    print("  WM_COPYDATA -> acknowledgement : median %6.1f ms   95th %6.1f ms" %
          (statistics.median(ack_ms), percentile(ack_ms, 95)))
    print("  WM_COPYDATA -> first byte      : median %6.1f ms   95th %6.1f ms" %
          (statistics.median(byte_ms), percentile(byte_ms, 95)))
    print("  (log and tick clocks have 1 ms resolution; the log's lines of one event are written in order)")
    if idle is not None:
        print("  idle over %d s, share of one core: KestoOrder.exe %.3f%%, wineserver %.3f%%, together %.3f%%"
              % (args.idle, idle["KestoOrder.exe"], idle["wineserver"], sum(idle.values())))
        print("  wineserver before the program ran: %.3f%%; the program's own share (KestoOrder.exe plus "
              "the wineserver's rise): %.3f%%" % (floor, idle["KestoOrder.exe"] + idle["wineserver"] - floor))
        print("  (CPU time from /proc at the clock tick's resolution, %d Hz)" % os.sysconf("SC_CLK_TCK"))


if __name__ == "__main__":
    main()
