"""Crashes end to end under Wine: a test program that crashes with the crash handler installed as
each program has it, and KestoOrder.exe crashing inside the stand-in agent library. Each leaves the
dump and its "CrashDmp.log" section; the main program's first crash also leaves the crash log
tool's command line, the red report at the local HTTPS test server and its message box, after
which the process ends by itself (no Wine crash dialog holds it)."""
import datetime
import json
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import time
import unittest

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
sys.path.insert(0, os.path.join(ROOT, "tools"))
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import https_test_server as hts  # noqa: E402
from kesto_harness import BIN_DIR, WINE64, probe, read_ini, wait_until, wine_path, write_ini  # noqa: E402
import test_reports as reports  # noqa: E402
from kesto_shard import load_tests  # noqa: F401  (run as shards side by side)

DAY = datetime.date.today().strftime("%Y%m%d")
CRASH_TEXT = "[CSelfDump::CbTopLevelExceptionFilter] KestoOrder App crash occured."
TOOL_ARGS = 'WEEK -et "APP CRASH" -ed "비정상적인 종료가 발견 됨."'
SCREENSHOTS = os.path.join(BIN_DIR, "..", "screenshots")
ACCESS_VIOLATION, STACK_OVERFLOW = 0xC0000005, 0xC00000FD
SLOW_DBGHELP = os.path.join(BIN_DIR, "..", "tests", "slow-dbghelp", "DbgHelp.dll")
# A dump of a loaded machine under Wine has taken over a minute; the crash path waits up to five
# for it before it records the dump as not written.
RECORD_WAIT = 330
SALES = {"shopName": "케스토 분식", "datetime": "202403052330", "from": "20240305", "to": "20240305",
         "totalOrderAmount": 7000, "totalOrderSalesAmount": 7000}
STARTED = "KestoAgentStartProcess Success"
ORDER = {"no": "ORD1", "serviceType": "PICKUP", "menus": [{"menuName": "김밥", "cnt": 1}]}


def dump_exception_code(path):
    """The exception code of a minidump's exception stream, or None without one."""
    with open(path, "rb") as fh:
        data = fh.read()
    streams, directory = struct.unpack_from("<II", data, 8)
    for i in range(streams):
        kind, _size, rva = struct.unpack_from("<III", data, directory + 12 * i)
        if kind == 6:  # the exception stream: thread id, alignment, then the exception record
            return struct.unpack_from("<I", data, rva + 8)[0]
    return None


def setUpModule():
    reports.setUpModule()


def tearDownModule():
    reports.tearDownModule()


def screenshot(name):
    os.makedirs(SCREENSHOTS, exist_ok=True)
    subprocess.run(["import", "-display", os.environ.get("DISPLAY", ":0"), "-window", "root",
                    os.path.join(SCREENSHOTS, name + ".png")], timeout=30, capture_output=True)


class CrashCase(reports.ReportCase):
    def day_folder(self, f):
        return f.path(os.path.join("Log", "WiltanLog", DAY))

    def dumps(self, f, prefix):
        d = self.day_folder(f)
        if not os.path.isdir(d):
            return []
        return sorted(n for n in os.listdir(d) if n.startswith(prefix + "_") and n.endswith(".dmp"))

    def check_dump_and_record(self, f, prefix, pid_known=True):
        try:
            dumps = wait_until(lambda: self.dumps(f, prefix), timeout=120, what="dump file")
        except AssertionError:
            self.fail("no dump file; the log ends:\n" + f.log()[-3000:])
        self.assertEqual(len(dumps), 1)
        record = self.record(f, written=True)
        self.assertEqual(len(record), 1)
        (section, keys), = record.items()
        self.assertEqual(list(keys), ["Prefix", "DumpPath", "ProcessId", "CrashModulePath", "SuccessWriteDump"])
        self.assertEqual(keys["Prefix"], prefix)
        self.assertEqual(keys["DumpPath"], wine_path(os.path.join(self.day_folder(f), dumps[0])))
        self.assertEqual(keys["SuccessWriteDump"], "yes")
        self.assertTrue(keys["ProcessId"].isdigit())
        self.assertEqual(prefix + "_" + section[:8] + section[9:15] + ".dmp", dumps[0])
        with open(os.path.join(self.day_folder(f), dumps[0]), "rb") as fh:
            self.assertEqual(fh.read(4), b"MDMP")
        keys["exception"] = dump_exception_code(os.path.join(self.day_folder(f), dumps[0]))
        return keys

    def record(self, f, written=False):
        """CrashDmp.log once a section is complete: its last key is written. A dump is on record as not
        written until it is: with written, once every section says it was (or, failing that, as it
        stands at the wait's end)."""
        path = os.path.join(self.day_folder(f), "CrashDmp.log")

        def complete():
            sections = [k for k in read_ini(path).values() if "SuccessWriteDump" in k]
            if not sections or written and any(k["SuccessWriteDump"] != "yes" for k in sections):
                return None
            return read_ini(path)
        try:
            return wait_until(complete, timeout=RECORD_WAIT, what="CrashDmp.log")
        except AssertionError:
            if written and os.path.exists(path):
                return read_ini(path)
            raise

    def folder_with_driver(self, s):
        """A program folder whose reports go to the webhook server s."""
        return self.folder(webhook=reports.endpoints(s.port))

    def run_driver(self, f, mode, *waits, env=None):
        """kesto_worker_driver crash MODE [NOTICE_MS END_MS] in f, killed at the test's end if it still runs."""
        proc = subprocess.Popen([WINE64, "kesto_worker_driver.exe", "crash", mode] + [str(w) for w in waits],
                                cwd=f.dir, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.addCleanup(lambda: proc.poll() is None and proc.kill())
        return proc

    def slow_dump_folder(self, s, **dump):
        """A driver folder reporting to s whose DbgHelp.dll is the slow stand-in, set by dump (its [Dump]
        keys); run it with slow_dump_env(), which lets Wine load that library."""
        f = self.folder_with_driver(s)
        shutil.copy2(SLOW_DBGHELP, f.path("DbgHelp.dll"))
        write_ini(f.path("DbgHelp.ini"), {"Dump": dump})
        return f

    def slow_dump_env(self):
        """The environment that lets Wine load a DbgHelp.dll beside the program before its own (read
        when the test runs: the module's set-up adds to the environment)."""
        return dict(os.environ, WINEDLLOVERRIDES=os.environ.get("WINEDLLOVERRIDES", "") + ";dbghelp=n,b")

    def notice_up(self, f, pid=None):
        """The crash notice's message box stands (of process pid, if given)."""
        return any(w["class"] == "#32770" and w["title"] == "KestoOrder" and w["visible"]
                   and (pid is None or w["pid"] == pid) for w in f.windows())

    def dump_calls(self, f):
        """The stand-in dump library's calls, in order."""
        path = f.path("DbgHelp.calls.jsonl")
        if not os.path.exists(path):
            return []
        with open(path, encoding="utf-8") as fh:
            return [json.loads(l)["call"] for l in fh if l.strip()]

    def tool_calls(self, f):
        path = f.path("Wiltan_LOG.calls.jsonl")
        if not os.path.exists(path):
            return []
        with open(path, encoding="utf-8") as fh:
            return [json.loads(l) for l in fh if l.strip()]

    def check_notice(self, f, s, shot):
        calls = wait_until(lambda: self.tool_calls(f), timeout=60, what="crash log tool")
        self.assertEqual(len(calls), 1)
        self.assertEqual(calls[0]["args"][1], TOOL_ARGS)
        self.assertEqual(calls[0]["args"][0], '"%s" %s' % (wine_path(f.path("Wiltan_LOG.exe")), TOOL_ARGS))
        (c,) = s.wait_connections(1, timeout=60)
        got = reports.report_json(c)
        self.assertEqual(got["text"], CRASH_TEXT + "\r\nHash : " + f.md5("KestoOrder.exe"))
        self.assertEqual(got["attachments"][0]["color"], "red")
        self.assertEqual(got["attachments"][0]["title"], "케스토 강남점(S123)")
        self.assertEqual(c.path(), reports.HOOK)
        # The message box is up on the crashing thread until it is answered.
        wait_until(lambda: self.notice_up(f), timeout=30, what="message box")
        time.sleep(2.0)  # the listing program's console window goes away
        screenshot(shot)
        self.assertEqual(probe("press-ok", "KestoOrder"), "1")


class TestProgramCrashTest(CrashCase):
    def test_main_program_handler(self):
        s = self.serve()
        f = self.folder_with_driver(s)
        proc = self.run_driver(f, "main")
        self.assertEqual(self.check_dump_and_record(f, "KestoOrder")["exception"], ACCESS_VIOLATION)
        self.check_notice(f, s, "crash_notice_test_program")
        self.assertIsNotNone(wait_until(lambda: proc.poll() is not None or None, timeout=60, what="process end"))
        log = f.log()
        self.assertIn("[INFO ] [CSelfDump::CbTopLevelExceptionFilter] ErrorMessageBox End...", log)
        self.assertNotIn("Skipped customize function", log)
        self.assertEqual(len(s.recorded()), 1)
        self.assert_no_secret_logged(f)

    def test_dump_only_handlers(self):
        # (driver mode, dump prefix, the filter's only log line or None)
        cases = [("disabled", "KestoOrder", "[INFO ] [CSelfDump::CbTopLevelExceptionFilter] KestoOrder App crash "
                                            "occured. Skipped customize function."),
                 ("launcher", "KestoOrderLauncher", None)]
        for mode, prefix, line in cases:
            with self.subTest(mode):
                s = self.serve()
                f = self.folder_with_driver(s)
                proc = self.run_driver(f, mode)
                self.check_dump_and_record(f, prefix)
                wait_until(lambda: proc.poll() is not None or None, timeout=60, what="process end")
                filter_lines = [l for l in f.log_lines() if "CbTopLevelExceptionFilter" in l]
                self.assertEqual([l[14:] for l in filter_lines], [line] if line else [])
                self.assertEqual(self.tool_calls(f), [])
                self.assertEqual(s.recorded(), [])


    def test_crashes_that_hold_up_the_crash_path_still_leave_dump_record_and_report(self):
        # (driver mode, exception in the dump): a stack overflow on the main thread and on a thread
        # an outside library made, a crash inside the log writer while it holds its lock, and one
        # on the report worker's own thread. Each still leaves the dump, its record, the report at
        # the server, the crash log tool and the box, and the process ends once it is answered.
        cases = [("overflow", STACK_OVERFLOW), ("overflow-thread", STACK_OVERFLOW), ("logger", ACCESS_VIOLATION),
                 ("worker", ACCESS_VIOLATION)]
        for mode, exception in cases:
            with self.subTest(mode):
                s = self.serve()
                f = self.folder_with_driver(s)
                proc = self.run_driver(f, mode)
                keys = self.check_dump_and_record(f, "KestoOrder")
                self.assertEqual(keys["exception"], exception)
                self.check_notice(f, s, "crash_notice_" + mode.replace("-", "_"))
                wait_until(lambda: proc.poll() is not None or None, timeout=60, what="process end")
                # The crash report only: the report that crashed the worker never went out.
                self.assertEqual(len(s.recorded()), 1)
                self.assert_no_secret_logged(f)

    def test_without_a_usable_dbghelp_the_record_has_no_dump(self):
        # Wine's own DbgHelp is kept out, so only a library beside the program could be loaded.
        env = dict(os.environ, WINEDLLOVERRIDES=os.environ.get("WINEDLLOVERRIDES", "") + ";dbghelp=n")
        # (name, library put beside the program as DbgHelp.dll)
        cases = [("no DbgHelp at all", None), ("DbgHelp without MiniDumpWriteDump", "Wiltan_IF.dll")]
        for name, fake in cases:
            with self.subTest(name):
                s = self.serve()
                f = self.folder_with_driver(s)
                if fake:
                    shutil.copy2(f.path(fake), f.path("DbgHelp.dll"))
                before = datetime.datetime.now().strftime("%Y%m%d_%H%M%S")
                proc = self.run_driver(f, "disabled", env=env)
                (section, keys), = self.record(f).items()
                # Named by the time of the crash, to the millisecond.
                self.assertGreaterEqual(section[:15], before)
                self.assertEqual(len(section), 18)
                self.assertEqual((keys["Prefix"], keys["DumpPath"], keys["SuccessWriteDump"]), ("KestoOrder", "", "no"))
                self.assertEqual(self.dumps(f, "KestoOrder"), [])
                wait_until(lambda: proc.poll() is not None or None, timeout=60, what="process end")


class HeldLockCrashTest(CrashCase):
    """Crashes that would hold the crash path up for good, with each program's handler: the crashed
    thread holds the process heap's lock (as heap corruption shows, inside HeapAlloc or HeapFree),
    another thread holds the loader's lock for good (a library whose start never ends), the crash
    comes inside a profile write, holding the profile functions' lock, or another thread holds that
    lock while it waits for the heap the crashed thread holds. The record always comes, with the dump
    or saying it was not written, and the process always ends: by itself, or once the notice is
    answered where its box can come up. All eight run at once, each with a webhook server of its own."""
    # mode: (dump prefix, SuccessWriteDump, the notice's box comes up, the crash report reaches the
    # server; None: not told)
    CASES = {
        "heap": ("KestoOrder", "yes", True, True),
        "loader": ("KestoOrder", "no", False, None),
        "profile": ("KestoOrder", "yes", True, None),
        "profile-held": ("KestoOrder", "yes", None, None),
        "launcher-heap": ("KestoOrderLauncher", "yes", False, False),
        "launcher-loader": ("KestoOrderLauncher", "no", False, False),
        "launcher-profile": ("KestoOrderLauncher", "yes", False, False),
        "launcher-profile-held": ("KestoOrderLauncher", "yes", False, False),
    }
    # Far beyond the crash path's own bounds (about a minute at most here): before, none of these
    # ended within 180 s.
    END_WAIT = 300

    def section(self, f):
        path = os.path.join(self.day_folder(f), "CrashDmp.log")
        done = [k for k in read_ini(path).values() if "SuccessWriteDump" in k]
        return done[0] if done else None

    def test_the_record_and_the_end_always_come(self):
        runs = {}
        for mode in self.CASES:
            s = self.serve()
            f = self.folder_with_driver(s)
            proc = self.run_driver(f, mode)
            runs[mode] = {"f": f, "s": s, "proc": proc, "box": False}
        # Every box is answered as it comes up, by whichever run it belongs to (its process id).
        end = time.monotonic() + self.END_WAIT
        while time.monotonic() < end and any(r["proc"].poll() is None for r in runs.values()):
            windows = None
            for mode, r in runs.items():
                keys = self.section(r["f"])
                if r["proc"].poll() is not None or keys is None or self.CASES[mode][2] is False:
                    continue
                windows = windows if windows is not None else r["f"].windows()
                if any(w["class"] == "#32770" and w["title"] == "KestoOrder" and w["visible"]
                       and w["pid"] == keys["ProcessId"] for w in windows):
                    if not r["box"]:
                        screenshot("crash_notice_" + mode)
                    r["box"] = True
                    probe("press-ok", "KestoOrder")
            time.sleep(1.0)
        for mode, (prefix, written, box, report) in self.CASES.items():
            r = runs[mode]
            f = r["f"]
            with self.subTest(mode):
                self.assertIsNotNone(r["proc"].poll(), "the process did not end; the log ends:\n" + f.log()[-3000:])
                record = read_ini(os.path.join(self.day_folder(f), "CrashDmp.log"))
                self.assertEqual(len(record), 1, record)
                (section, keys), = record.items()
                self.assertEqual(list(keys), ["Prefix", "DumpPath", "ProcessId", "CrashModulePath", "SuccessWriteDump"])
                self.assertEqual(keys["Prefix"], prefix)
                self.assertEqual(keys["SuccessWriteDump"], written)
                dumps = self.dumps(f, prefix)
                self.assertEqual(len(dumps), 1)
                self.assertEqual(keys["DumpPath"], wine_path(os.path.join(self.day_folder(f), dumps[0])))
                self.assertEqual(prefix + "_" + section[:8] + section[9:15] + ".dmp", dumps[0])
                if written == "yes":
                    self.assertEqual(dump_exception_code(os.path.join(self.day_folder(f), dumps[0])), ACCESS_VIOLATION)
                if box is not None:
                    self.assertEqual(r["box"], box)
                if report is not None:
                    self.assertEqual(len(r["s"].recorded()), 1 if report else 0)
                log = f.log()
                if mode.endswith("loader"):
                    self.assertIn("[ERROR] [CSelfDump::CbTopLevelExceptionFilter] Dump not written: another thread "
                                  "holds the loader's lock", log)
                if mode == "loader":
                    self.assertIn("[ERROR] [CSelfDump::CbTopLevelExceptionFilter] Crash notice not shown: another "
                                  "thread holds the loader's lock", log)
                self.assert_no_secret_logged(f)


class SlowDumpTest(CrashCase):
    """The dump library beside the program is slow or never ends, as Wine's was on a loaded machine:
    the notice does not wait for it past its own wait, and the process does not end before the dump
    has its record. Each program's handler runs at once, with the notice's wait cut to one second."""
    MODES = ("main", "disabled", "launcher")
    PREFIX = {"main": "KestoOrder", "disabled": "KestoOrder", "launcher": "KestoOrderLauncher"}

    def start_crashes(self, delay, end_ms):
        s = self.serve()
        runs = {}
        for mode in self.MODES:
            f = self.slow_dump_folder(s, DelaySeconds=delay)
            runs[mode] = (f, self.run_driver(f, mode, 1000, end_ms, env=self.slow_dump_env()))
        return runs

    def answer_notice(self, f):
        wait_until(lambda: self.notice_up(f), timeout=60, what="the crash notice")
        self.assertEqual(probe("press-ok", "KestoOrder"), "1")

    def test_a_dump_slower_than_the_notice_still_ends_with_its_record(self):
        runs = self.start_crashes(delay=20, end_ms=300000)
        f, proc = runs["main"]
        # The notice comes while the dump is still being written: the crash is on record by then, as
        # not written yet, should the process end before the dump does. The notice is answered at once.
        wait_until(lambda: self.notice_up(f), timeout=60, what="the crash notice")
        (section, keys), = read_ini(os.path.join(self.day_folder(f), "CrashDmp.log")).items()
        self.assertEqual(keys["SuccessWriteDump"], "no")
        self.assertEqual(keys["DumpPath"], wine_path(os.path.join(self.day_folder(f), self.dumps(f, "KestoOrder")[0])))
        self.answer_notice(f)
        # The helper may record its start only after the notice is up: its start is waited for, and
        # its end comes no sooner than 20 s after it.
        wait_until(lambda: self.dump_calls(f), timeout=60, what="the dump's start")
        self.assertEqual(self.dump_calls(f), ["DumpStart"])
        for mode, (f, proc) in runs.items():
            with self.subTest(mode):
                wait_until(lambda: proc.poll() is not None or None, timeout=RECORD_WAIT, what="process end")
                # The process ended only once the dump had ended and its record was written.
                self.assertEqual(self.dump_calls(f), ["DumpStart", "DumpEnd"])
                keys = self.check_dump_and_record(f, self.PREFIX[mode])
                self.assertEqual(keys["SuccessWriteDump"], "yes")
                self.assertEqual(keys["exception"], ACCESS_VIOLATION)

    def test_a_dump_held_up_is_recorded_as_not_written_without_waiting_for_the_end_wait(self):
        # The dump library waits without end, using no processor, as one held up by a lock does: the
        # process does not keep it for the five minutes a dump still being written gets.
        f = self.slow_dump_folder(self.serve(), Stuck=1)
        proc = self.run_driver(f, "launcher", env=self.slow_dump_env())
        # Well within the end wait of 300 s: the wait for a held-up dump is 15 s after it last moved.
        wait_until(lambda: proc.poll() is not None or None, timeout=150, what="process end")
        (section, keys), = self.record(f).items()
        dumps = self.dumps(f, "KestoOrderLauncher")
        self.assertEqual(len(dumps), 1)
        self.assertEqual(keys["DumpPath"], wine_path(os.path.join(self.day_folder(f), dumps[0])))
        self.assertEqual(keys["SuccessWriteDump"], "no")
        self.assertEqual(self.dump_calls(f), ["DumpStart"])
        self.assertIn("[ERROR] [CSelfDump::CbTopLevelExceptionFilter] Dump held up, its writer stands still: "
                      "recorded as not written", f.log())

    def test_a_dump_that_never_ends_is_recorded_as_not_written(self):
        runs = self.start_crashes(delay=-1, end_ms=8000)
        self.answer_notice(runs["main"][0])
        for mode, (f, proc) in runs.items():
            with self.subTest(mode):
                wait_until(lambda: proc.poll() is not None or None, timeout=120, what="process end")
                (section, keys), = self.record(f).items()
                dumps = self.dumps(f, self.PREFIX[mode])
                self.assertEqual(len(dumps), 1)
                self.assertEqual(keys["DumpPath"], wine_path(os.path.join(self.day_folder(f), dumps[0])))
                self.assertEqual(keys["SuccessWriteDump"], "no")
                self.assertEqual(list(keys), ["Prefix", "DumpPath", "ProcessId", "CrashModulePath", "SuccessWriteDump"])
                self.assertEqual(self.dump_calls(f), ["DumpStart"])
                self.assertIn("[ERROR] [CSelfDump::CbTopLevelExceptionFilter] Dump not finished 8 s after the crash: "
                              "recorded as not written", f.log())


class CrashedThreadDumpTest(CrashCase):
    """The crashed thread holds the heap, so it writes its dump itself; nothing else can watch that dump.
    One that never ends (the dump library spins, as in a heap it cannot walk) ends with the process once
    the crash path's end wait has passed, its record saying it was not written. A stack overflow on a
    thread that holds the heap, the notice disabled: the notice helper cannot log its line, and the
    process still ends with its record. All run at once."""

    def test_crashes_whose_evidence_never_ends_still_end(self):
        # mode: (dump prefix, a dump file is made, the dump library's start is recorded)
        cases = {"heap": ("KestoOrder", True, True), "launcher-heap": ("KestoOrderLauncher", True, True),
                 "disabled-overflow-heap": ("KestoOrder", False, False)}
        runs = {}
        for mode in cases:
            f = self.slow_dump_folder(self.serve(), DelaySeconds=-1)
            # The notice's wait as in the program, the end wait cut to 8 s.
            runs[mode] = (f, self.run_driver(f, mode, 60000, 8000, env=self.slow_dump_env()))
        for mode, (prefix, dumped, started) in cases.items():
            f, proc = runs[mode]
            with self.subTest(mode):
                # Well within the end wait a dump really being written gets (300 s in the program).
                wait_until(lambda: proc.poll() is not None or None, timeout=150, what="process end")
                record = read_ini(os.path.join(self.day_folder(f), "CrashDmp.log"))
                self.assertEqual(len(record), 1, "%r; the log ends:\n%s" % (record, f.log()[-3000:]))
                (section, keys), = record.items()
                self.assertEqual(list(keys), ["Prefix", "DumpPath", "ProcessId", "CrashModulePath", "SuccessWriteDump"])
                self.assertEqual(keys["Prefix"], prefix)
                self.assertEqual(keys["SuccessWriteDump"], "no")
                dumps = self.dumps(f, prefix)
                self.assertEqual(len(dumps), 1 if dumped else 0)
                self.assertEqual(keys["DumpPath"], wine_path(os.path.join(self.day_folder(f), dumps[0])) if dumped else "")
                calls = self.dump_calls(f)
                self.assertEqual(calls, ["DumpStart"] if started else [])
                self.assertEqual(self.tool_calls(f), [])


class KestoOrderCrashTest(CrashCase):
    """The stand-in agent library crashes inside SendData, on the event worker's thread."""

    def test_crash_in_the_agent_library(self):
        s = self.serve()
        config = {"POS": {"Vestrim": "1234567890", "StoreId": "POS01"},
                  "ORDER": {"StartNo": "1", "LastNo": "40", "LastDate": DAY}}
        f = self.folder(config=config, webhook=reports.endpoints(s.port),
                        agent_results={"Result": {"CrashSendData": 1}})
        f.start()
        f.send_event(36001, [{"no": "ORD1", "serviceType": "PICKUP", "menus": [{"menuName": "김밥", "cnt": 1}]}])
        keys = self.check_dump_and_record(f, "KestoOrder")
        self.assertEqual(keys["CrashModulePath"], wine_path(f.path("KestoOrder.exe")))
        self.assertEqual(keys["exception"], ACCESS_VIOLATION)
        wait_until(lambda: self.tool_calls(f), timeout=60, what="crash log tool")
        self.assertEqual([c["call"] for c in f.calls("SendData")], ["SendData"])
        self.check_notice(f, s, "crash_notice_kestoorder")
        f.wait_exit(timeout=60)
        self.assertIn("[INFO ] [CSelfDump::CbTopLevelExceptionFilter] ErrorMessageBox End...", f.log())
        self.assertEqual(len(s.recorded()), 1)
        self.assert_no_secret_logged(f)

    def test_a_crash_holding_the_heap_on_the_print_worker_ends_and_a_new_start_takes_orders(self):
        # A sales summary with no printer set for receipts asks the agent for "SHOW_POPUP" on the print
        # worker's thread, where the stand-in library crashes holding the process heap's lock.
        s = self.serve()
        config = {"POS": {"Vestrim": "1234567890", "StoreId": "POS01"},
                  "ORDER": {"StartNo": "1", "LastNo": "40", "LastDate": DAY}}
        f = self.folder(config=config, webhook=reports.endpoints(s.port))
        f.start()
        # No printer is set at all, which the start has the agent show first: the crash is for the summary's.
        wait_until(lambda: f.calls("RequestJob"), what="the start's missing-printer message")
        write_ini(f.path("Wiltan_IF.ini"), {"Result": {"CrashRequestJob": "SHOW_POPUP", "CrashHeapLocked": 1}})
        f.send_event(36105, SALES)
        # The notice comes once the record is final.
        wait_until(lambda: self.notice_up(f), timeout=RECORD_WAIT, what="the crash notice")
        keys = self.check_dump_and_record(f, "KestoOrder")
        self.assertEqual(keys["exception"], ACCESS_VIOLATION)
        # While it is on its way out, the program takes no event: the agent keeps this order.
        self.assertEqual(f.send_list([(36001, [ORDER])]), [0])
        self.assertIn("[WARN ] [CKestoOrderDlg::OnCopyData] Crashing, event not taken Type [36001]", f.log())
        self.assertEqual(len(s.wait_connections(1, timeout=60)), 1)
        self.answer_until_ended(f)
        self.assertEqual([c["call"] for c in f.calls("SendData")], [])
        # The library mended, a new start takes the order and acknowledges it.
        write_ini(f.path("Wiltan_IF.ini"), {"Result": {}})
        started = f.log().count(STARTED)
        f.start(wait_for=None)
        wait_until(lambda: f.log().count(STARTED) > started, timeout=60, what="the new start")
        self.assertIn("result 1", f.send_event(36001, [ORDER]))
        wait_until(lambda: [c["args"][0] for c in f.calls("SendData")] == ["ACCEPTED"], timeout=30,
                   what="the order's acknowledgement")
        f.stop()

    def answer_until_ended(self, f):
        """Presses OK on the notice until the process ends: a press that comes while the box is still
        being made is lost."""
        end = time.monotonic() + 120
        while f.proc.poll() is None:
            self.assertLess(time.monotonic(), end, "KestoOrder.exe did not end after its notice was answered")
            probe("press-ok", "KestoOrder")
            try:
                f.proc.wait(timeout=5)
            except subprocess.TimeoutExpired:
                pass
        f.end_agent()


if __name__ == "__main__":
    unittest.main()
