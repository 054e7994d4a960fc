"""Benchmark, not a test: how long a crash keeps each program, whatever lock the crashed thread holds,
and whatever else it meets (a second crash, the notice's box, the program's end, a faulting dump).

Each case crashes a program under Wine with the crash handler as that program installs it, one case
after the other, and the script takes, from the moment of the crash:

  record   the first complete section of "CrashDmp.log" (its SuccessWriteDump as first written, and
           as it stands at the end; several sections are shown one after the other)
  settled  the last change of "CrashDmp.log" (its records final)
  box      the crash notice's message box on the screen (answered at once, or as the case says, when
           the time of the answer is shown too; main program only)
  end      the process gone, and its exit code's low byte (5: an access violation, 3: abort(); 0 is a
           healthy end)

The worker driver's cases (the report worker running, as in the program):
  heap, loader, profile, profile-held      the main program's handler: the crashed thread holds the
                                           process heap's lock; another thread holds the loader's lock
                                           for good; the crash comes inside a profile write; the
                                           crashed thread holds the heap while another thread holds
                                           the profile functions' lock and waits for the heap
  launcher-heap ... launcher-profile-held  the same with the launcher's handler
  overflow-heap                            a stack overflow on a thread that holds the heap, the
                                           notice disabled
  two, launcher-two                        two threads crash at the same moment
  during-notice                            a second thread crashes once the box has stood for 1 s; the
                                           box is answered 10 s after the second record comes
  dump-fault, launcher-dump-fault          the dump library's dump function faults (its stand-in)
  abort, terminate, launcher-abort         abort(), std::terminate()
and the programs themselves:
  kestoorder-heap                          a sales summary whose "SHOW_POPUP" job crashes the print
                                           worker's thread with the heap's lock held (the stand-in
                                           agent library), then a new start that takes an order
  kestoorder-end                           KestoOrder.exe ended normally; a thread of the agent library
                                           crashes as its end call returns (timed from the end's
                                           request)
  launcher-end                             the launcher's test build; a thread of its own crashes
                                           300 ms after its start (timed from the crash)

A case that has not ended after --limit seconds (default 330: beyond the crash path's longest wait,
5 minutes for a dump still being written) is ended by the script and shown as "none".

  scripts/bench_crash.py [--cases heap,kestoorder-heap,...] [--limit 330] [--bin DIR] [--keep]

Needs the Wine set-up of scripts/wine-env.sh (kesto_wine_start) in the environment, as for the
end-to-end tests; KESTO_BIN_DIR (or --bin) names the built program folder, whose ../tests holds the
test programs.
"""
import argparse
import datetime
import os
import shutil
import subprocess
import sys
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path[:0] = [os.path.join(ROOT, "tests", "lib"), os.path.join(ROOT, "tests", "e2e"), os.path.join(ROOT, "tools")]

DRIVER_CASES = ["heap", "loader", "profile", "profile-held", "launcher-heap", "launcher-loader", "launcher-profile",
                "launcher-profile-held", "overflow-heap", "two", "launcher-two", "during-notice", "dump-fault",
                "launcher-dump-fault", "abort", "terminate", "launcher-abort"]
# The driver's mode of a case, where the two differ.
DRIVER_MODE = {"overflow-heap": "disabled-overflow-heap", "dump-fault": "main", "launcher-dump-fault": "launcher"}
# The cases whose dump library beside the program is the stand-in, with its [Dump] keys.
SLOW_DUMP = {"dump-fault": {"Fault": 1}, "launcher-dump-fault": {"Fault": 1}}
CASES = DRIVER_CASES + ["kestoorder-heap", "kestoorder-end", "launcher-end"]
SALES = {"shopName": "케스토 분식", "datetime": "202403052330", "from": "20240305", "to": "20240305",
         "totalOrderAmount": 7000, "totalOrderSalesAmount": 7000}
LIST_TIMEOUT = 3.0
ORDER = {"no": "ORD1", "serviceType": "PICKUP", "menus": [{"menuName": "김밥", "cnt": 1}]}


class Watch:
    """Polls one crashed process: its records, the box (answered once answer_after() says so, at once
    by default) and the end."""

    def __init__(self, kh, folder, proc, pid_of_box, day_folder=None, answer_after=None):
        self.kh, self.f, self.proc, self.pid_of_box = kh, folder, proc, pid_of_box
        self.day_folder = day_folder or folder.path(os.path.join("Log", "WiltanLog",
                                                                 datetime.date.today().strftime("%Y%m%d")))
        self.answer_after = answer_after or (lambda sections, now: True)
        self.record = self.box = self.answered = self.end = self.settled = self.exit = None
        self.first, self.final = [], []
        self.seen = None
        self.slow_lists = 0

    def sections(self):
        path = os.path.join(self.day_folder, "CrashDmp.log")
        if not os.path.exists(path):
            return []
        return [k for k in self.kh.read_ini(path).values() if "SuccessWriteDump" in k]

    def box_up(self, pid):
        """Whether the notice's box stands. A listing now and then stays stuck for a minute while the
        crashed process writes its dump: it is cut short and tried again, which costs at most its
        time-out in the figure."""
        try:
            out = subprocess.run([self.kh.WINE64, "Wiltan.exe", "windows"], cwd=self.f.dir, capture_output=True,
                                 timeout=LIST_TIMEOUT).stdout.decode("utf-8", "replace")
        except subprocess.TimeoutExpired:
            self.slow_lists += 1
            return False
        rows = [line.split("\t") for line in out.splitlines()]
        return any(len(r) == 4 and r[0] == "#32770" and r[1] == "KestoOrder" and r[2] == "1" and r[3] == pid
                   for r in rows)

    def run(self, crash_at, limit):
        while time.time() - crash_at < limit:
            now = time.time()
            sections = self.sections()
            if sections and self.record is None:
                self.record = now
            if len(sections) > len(self.first):
                self.first += [k["SuccessWriteDump"] for k in sections[len(self.first):]]
            if sections and sections != self.seen:
                self.seen, self.settled = sections, now
            if self.proc.poll() is not None:
                self.end, self.exit = now, self.proc.returncode
                break
            # The notice comes after the record; until then the window list is not asked for (a
            # listing can wait on the crashed process's windows).
            if self.box is None and self.pid_of_box and sections:
                if self.box_up(sections[0]["ProcessId"]):
                    self.box = now
            if self.box is not None and self.answer_after(sections, now):
                self.answered = self.answered or now
                try:
                    self.kh.probe("press-ok", "KestoOrder")
                except subprocess.TimeoutExpired:
                    pass
            time.sleep(0.5)
        if self.proc.poll() is None:
            self.proc.kill()
            self.proc.wait()
        self.final = [k["SuccessWriteDump"] for k in self.sections()]


def answer_after_second_record(delay):
    """The box is answered delay seconds after a second record has come."""
    came = []

    def ready(sections, now):
        if len(sections) >= 2 and not came:
            came.append(now)
        return bool(came) and now - came[0] >= delay
    return ready


def crash_moment(kh, folder, day, marker):
    """The log's time of the first line holding marker, as a host time (the log's clock is the host's)."""
    times = kh.log_times(folder.log(), marker)
    return datetime.datetime.combine(day, datetime.time()).timestamp() + times[0] if times else None


def slow_dump(kh, folder, keys):
    """The dump library stand-in beside the program, set by keys; the environment that loads it."""
    shutil.copy2(os.path.join(os.environ["KESTO_BIN_DIR"], "..", "tests", "slow-dbghelp", "DbgHelp.dll"),
                 folder.path("DbgHelp.dll"))
    kh.write_ini(folder.path("DbgHelp.ini"), {"Dump": keys})
    return dict(os.environ, WINEDLLOVERRIDES=os.environ.get("WINEDLLOVERRIDES", "") + ";dbghelp=n,b")


def driver_case(args, kh, reports, hts_server, mode):
    f = reports.Folder(webhook=reports.endpoints(hts_server.port), keep=args.keep)
    env = slow_dump(kh, f, SLOW_DUMP[mode]) if mode in SLOW_DUMP else None
    proc = subprocess.Popen([kh.WINE64, "kesto_worker_driver.exe", "crash", DRIVER_MODE.get(mode, mode)], cwd=f.dir,
                            env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    day = datetime.date.today()
    kh.wait_until(lambda: crash_moment(kh, f, day, "[WorkerDriver] crashing now"), timeout=60, what="the crash")
    crash_at = crash_moment(kh, f, day, "[WorkerDriver] crashing now")
    w = Watch(kh, f, proc, not mode.startswith("launcher") and mode != "overflow-heap",
              answer_after=answer_after_second_record(10) if mode == "during-notice" else None)
    w.run(crash_at, args.limit)
    return f, w, crash_at, None


def registered_folder(args, reports, hts_server, results):
    """A KestoOrder.exe folder registered with the agent, reporting to hts_server, whose stand-in agent
    library answers as results ([Result] keys) say."""
    config = {"POS": {"Vestrim": "1234567890", "StoreId": "POS01"},
              "ORDER": {"StartNo": "1", "LastNo": "40", "LastDate": datetime.date.today().strftime("%Y%m%d")}}
    return reports.Folder(config=config, webhook=reports.endpoints(hts_server.port), keep=args.keep,
                          agent_results={"Result": results})


def kestoorder_end_case(args, kh, reports, hts_server):
    f = registered_folder(args, reports, hts_server, {"CrashThreadAtProcessEnd": 0})
    f.start()
    crash_at = time.time()
    f.post(kh.WM_KESTOORDER_END)
    w = Watch(kh, f, f.proc, False)
    w.run(crash_at, args.limit)
    f.end_agent()
    return f, w, crash_at, None


def launcher_end_case(args, kh):
    import launcher_support as ls
    f = ls.LauncherFolder(base_url="https://127.0.0.1:%d" % kh.free_loopback_port())
    f.use_build(ls.HOLD_LAUNCHER)
    proc = f.start(crash_ms=300)
    crash_at = time.time() + 0.3
    w = Watch(kh, f, proc, False, day_folder=f.path("Log", "WiltanLog", datetime.date.today().strftime("%Y%m%d")))
    w.run(crash_at, args.limit)
    return f, w, crash_at, None


def kestoorder_case(args, kh, reports, hts_server):
    f = registered_folder(args, reports, hts_server, {"CrashRequestJob": "SHOW_POPUP", "CrashHeapLocked": 1})
    f.start()
    crash_at = time.time()
    f.send_event(36105, SALES)
    w = Watch(kh, f, f.proc, True)
    w.run(crash_at, args.limit)
    f.end_agent()
    # A new start, the library mended: the time from its start to an order's acknowledgement.
    kh.write_ini(f.path("Wiltan_IF.ini"), {"Result": {}})
    started = time.time()
    f.start(wait_for=None)
    taken = None
    try:
        kh.wait_until(lambda: f.log().count("KestoAgentStartProcess Success") >= 2, timeout=60, what="the new start")
        answer = f.send_event(36001, [ORDER])
        kh.wait_until(lambda: [c for c in f.calls("SendData") if c["args"][0] == "ACCEPTED"], timeout=30,
                      what="the order's acknowledgement")
        taken = (time.time() - started, "result 1" in answer)
    except AssertionError:
        taken = None
    finally:
        f.stop()
    return f, w, crash_at, taken


def seconds(at, crash_at):
    return "%7.1f s" % (at - crash_at) if at is not None else "   none"


def main():
    ap = argparse.ArgumentParser(description="How long a crash keeps each program (see the module's text).")
    ap.add_argument("--cases", default=",".join(CASES), help="comma-separated cases (default: all)")
    ap.add_argument("--limit", type=float, default=330.0, help="seconds after which a case is ended by the script")
    ap.add_argument("--bin", default=os.environ.get("KESTO_BIN_DIR", os.path.join(ROOT, "build", "x86_64", "bin")))
    ap.add_argument("--keep", action="store_true", help="keep the program folders")
    args = ap.parse_args()
    os.environ["KESTO_BIN_DIR"] = os.path.abspath(args.bin)
    import kesto_harness as kh
    kh.without_aslr()
    import https_test_server as hts
    import test_reports as reports
    reports.setUpModule()
    cases = [c for c in args.cases.split(",") if c]
    for c in cases:
        if c not in CASES:
            sys.exit("unknown case %r (cases: %s)" % (c, ", ".join(CASES)))
    print("%-22s %-9s %-18s %-9s %-9s %-9s %-4s %s" % ("case", "record", "SuccessWrite", "settled", "box", "end",
                                                        "exit", "after"))
    for case in cases:
        server = hts.HttpsTestServer(reports.PKI)
        server.start()
        try:
            if case == "kestoorder-heap":
                f, w, crash_at, taken = kestoorder_case(args, kh, reports, server)
            elif case == "kestoorder-end":
                f, w, crash_at, taken = kestoorder_end_case(args, kh, reports, server)
            elif case == "launcher-end":
                f, w, crash_at, taken = launcher_end_case(args, kh)
            else:
                f, w, crash_at, taken = driver_case(args, kh, reports, server, case)
        finally:
            server.stop()
        written = ",".join("%s->%s" % (a, b) if a != b else b for a, b in zip(w.first, w.final)) or "none"
        after = ""
        if case == "kestoorder-heap":
            after = ("new start took an order in %.1f s" % taken[0]) if taken else "new start took NO order"
        if case == "during-notice":
            after = "box answered at %s" % seconds(w.answered, crash_at).strip()
        if w.slow_lists:
            after += " (%d window listings cut short)" % w.slow_lists
        exit_code = "%d" % (w.exit & 0xFF) if w.exit is not None else "-"
        print("%-22s %s %-18s %s %s %s %-4s %s" % (case, seconds(w.record, crash_at), written,
                                                   seconds(w.settled, crash_at), seconds(w.box, crash_at),
                                                   seconds(w.end, crash_at), exit_code, after))
        if args.keep:
            print("  kept:", f.dir)
        else:
            f.cleanup()


if __name__ == "__main__":
    main()
