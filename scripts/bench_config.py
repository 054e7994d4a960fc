"""Benchmark, not a test: what a held "Config.ini" costs an order's acknowledgement.

KestoOrder.exe runs under Wine with the stand-in agent and no printer. In each of three cases --orders
accepted orders (default 10) come one after the other, each once the one before was acknowledged:

  free   nothing holds the file
  file   another program holds "Config.ini" open, shared for reading and writing but not for deleting,
         as an editor or a virus scanner does (tests/profile_holder.exe file)
  lock   a writer of "Config.ini" hangs while it holds the writers' lock (tests/profile_holder.exe lock)

For each order the script takes the moment the stand-in agent sent its WM_COPYDATA and the stand-in
agent library's SendData record of the acknowledgement (put on the log's clock as scripts/bench_print.py
does), and prints median, 95th percentile and max of the difference in milliseconds, the program's
WARN and ERROR lines about "Config.ini" writes, and whether [ORDER] LastNo holds the next wait number
once the holder let go (what the next start goes on from). Target: with the file or the lock held, 95th
at most about 500 ms; every order's wait number once.

  scripts/bench_config.py [--orders 10] [--case free|file|lock] [--bin DIR] [--keep]

Needs the Wine set-up of scripts/wine-env.sh (kesto_wine_start) in the environment, as for the
end-to-end tests; KESTO_BIN_DIR (or --bin) names the built program folder.
"""
import argparse
import json
import os
import statistics
import subprocess
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path[:0] = [os.path.join(ROOT, "scripts"), os.path.join(ROOT, "tests", "lib"), os.path.join(ROOT, "tools")]

WRITE_LINES = ("[WriteProfileWhole]", "WritePrivateProfileString")


class Holder:
    """tests/profile_holder.exe holding the file or its writers' lock until it is stopped."""

    def __init__(self, kh, what, path):
        exe = os.path.join(kh.BIN_DIR, "..", "tests", "profile_holder.exe")
        self.proc = subprocess.Popen([kh.WINE64, exe, what, kh.wine_path(path)], stdin=subprocess.PIPE,
                                     stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        if self.proc.stdout.readline().strip() != b"held":
            self.proc.kill()
            sys.exit("profile_holder could not hold %s" % path)

    def stop(self):
        self.proc.stdin.close()
        self.proc.wait(timeout=30)


def run_case(args, kh, bp, case):
    day, template, folder = bp.program_folder(args, kh, {})
    holder = None
    try:
        folder.start()
        # The first order writes the day's keys; the measured ones each take one wait number.
        bp.send_timed(folder, dict(template, no="W0"))
        if case != "free":
            holder = Holder(kh, case, folder.path("Config.ini"))
        log_start = len(folder.log_lines())
        sent = []
        for i in range(args.orders):
            taken, at = bp.send_timed(folder, dict(template, no="B%03d" % i))
            if not taken:
                sys.exit("order %d not taken" % i)
            sent.append(at)
            kh.wait_until(lambda: len(folder.calls("SendData")) >= i + 2, timeout=60, interval=0.02,
                          what="the acknowledgement of order %d" % i)
        lines = folder.log_lines()
        acks, calls = bp.ack_times(folder, lines, day)
        if holder:
            holder.stop()
            holder = None
        numbers = [int(a["waitNo"]) for c in calls for a in json.loads(c["args"][1])]
        last_no = folder.config().get("ORDER", {}).get("LastNo")
    finally:
        if holder:
            holder.stop()
        folder.stop()
        if args.keep:
            print("kept:", folder.dir)
        else:
            folder.cleanup()
    ms = [(a - s) * 1000 for a, s in zip(acks[1:], sent)]
    notes = [l for l in lines[log_start:] if ("[WARN ]" in l or "[ERROR]" in l) and any(w in l for w in WRITE_LINES)]
    print("%-5s %d orders: event -> acknowledgement  median %7.1f ms   95th %7.1f ms   max %7.1f ms"
          % (case, len(ms), statistics.median(ms), bp.percentile(ms, 95), max(ms)))
    print("      wait numbers %s, each once: %s; [ORDER] LastNo afterwards %s (next: %d)"
          % (" ".join(str(n) for n in numbers), "yes" if len(set(numbers)) == len(numbers) else "NO",
             last_no, numbers[-1] + 1))
    print("      WARN/ERROR lines about Config.ini writes: %d%s" % (len(notes), (", first: " + notes[0][14:]) if notes else ""))


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--orders", type=int, default=10)
    ap.add_argument("--case", choices=("free", "file", "lock"), action="append", help="only these cases")
    ap.add_argument("--bin", default=os.environ.get("KESTO_BIN_DIR", os.path.join(ROOT, "build", "x86_64", "bin")))
    ap.add_argument("--keep", action="store_true", help="keep the program folders")
    args = ap.parse_args()
    os.environ["KESTO_BIN_DIR"] = args.bin
    # The harness takes the program folder when it is first imported: only now, once --bin is known.
    import kesto_harness as kh
    kh.without_aslr()
    import bench_print as bp
    for case in args.case or ("free", "file", "lock"):
        run_case(args, kh, bp, case)


if __name__ == "__main__":
    main()
