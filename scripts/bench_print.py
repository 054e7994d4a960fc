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

  scripts/bench_print.py [--orders 200] [--idle 60] [--bin DIR] [--keep]

Needs the Wine set-up of scripts/wine-env.sh (kesto_wine_start) in the environment, as for the
end-to-end tests; KESTO_BIN_DIR (or --bin) names the built program folder.
"""
import argparse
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
    """The emulator, with the host time of each connection's first byte, by job number."""

    def __init__(self, out_dir):
        from escpos_emulator import Emulator
        stamps = self.first_byte = {}
        lock = self.lock = threading.Lock()

        class FirstByte:
            def __init__(self, conn, number):
                self._conn, self._number = conn, number

            def recv(self, *args):
                data = self._conn.recv(*args)
                if data:
                    with lock:
                        stamps.setdefault(self._number, time.time())
                return data

            def __getattr__(self, name):
                return getattr(self._conn, name)

        class Stamping(Emulator):
            def _serve(self, conn, source, number):
                super()._serve(FirstByte(conn, number), source, number)

        self.emu = Stamping(out_dir, columns=42, png=False)

    def stamps(self):
        with self.lock:
            return dict(self.first_byte)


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


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--orders", type=int, default=200)
    ap.add_argument("--idle", type=int, default=60, help="seconds of the idle measurement (0: none)")
    ap.add_argument("--bin", default=os.environ.get("KESTO_BIN_DIR", os.path.join(ROOT, "build", "x86_64", "bin")))
    ap.add_argument("--keep", action="store_true", help="keep the program folder and the emulator's jobs")
    args = ap.parse_args()
    os.environ["KESTO_BIN_DIR"] = args.bin
    import kesto_harness as kh

    out = tempfile.mkdtemp(prefix="kesto-bench-")
    printer = StampingEmulator(os.path.join(out, "printer"))
    port = printer.emu.listen()
    day = datetime.date.today()
    config = {
        "POS": {"Vestrim": "1234567890", "StoreId": "POS01"},
        "STORE": {"Name": "케스토 분식"},
        "ORDER": {"StartNo": "1", "LastNo": "1", "LastDate": day.strftime("%Y%m%d")},
        "PRINTER": dict(kh.lan_printer(1, port, 1, 0, "주방"), PrintCnt=1),
    }
    with open(os.path.join(ROOT, "printing", "tests", "orders", "pickup.json"), encoding="utf-8") as f:
        template = json.load(f)
    template.pop("waitNo", None)
    folder = kh.ProgramFolder(config=config, keep=args.keep)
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
        if args.keep:
            print("kept:", folder.dir, out)
        else:
            folder.cleanup()
            shutil.rmtree(out, ignore_errors=True)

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
