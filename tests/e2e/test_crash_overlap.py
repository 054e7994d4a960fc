"""Crashes that meet something end to end under Wine: two crashes at once, a crash while the notice's
box stands, a crash while the program ends normally (KestoOrder.exe as the agent library ends, the
launcher while its run goes on), a dump library whose dump function faults, and abort(),
std::terminate and an exception that nothing catches. Each crash gets its dump and its
"CrashDmp.log" record (or a record saying the dump was not written), the main program's first crash
its one notice, and the process ends as a crashed one: once the box is answered, never before."""
import os
import shutil
import time
import unittest

from kesto_harness import free_loopback_port, probe, read_ini, wait_until, wine_path, write_ini
from launcher_support import HOLD_LAUNCHER, LauncherFolder
from test_crash import (ACCESS_VIOLATION, DAY, RECORD_WAIT, SLOW_DBGHELP, CrashCase, dump_exception_code,  # noqa: F401
                        screenshot, setUpModule, tearDownModule)
import test_reports as reports
from kesto_shard import load_tests  # noqa: F401  (run as shards side by side)

KEYS = ["Prefix", "DumpPath", "ProcessId", "CrashModulePath", "SuccessWriteDump"]
FILTER = "[CSelfDump::CbTopLevelExceptionFilter] "
SKIPPED = "[INFO ] " + FILTER + "KestoOrder App crash occured. Skipped customize function."
BOX_END = "[INFO ] " + FILTER + "ErrorMessageBox End..."
END_WAITS = "[WARN ] [CSelfDump::AwaitCrashInProgress] The program's end waits for the crash in progress"
DUMP_FAULT = "[ERROR] " + FILTER + "Fault on the crash path inside the dump function: no other dump started"
# abort() ends the process with this exit code. (Under Wine the crash dialog's stand-in ends a crashed
# process, and with an exit code of its own: a healthy end is told by the log's last line instead.)
ABORT_EXIT = 3
STOP = "========== CSimpleLog STOP ==========="
ABORT_CODE = 0x40000015  # the exception code abort() and std::terminate are recorded with
CONFIG = {"POS": {"Vestrim": "1234567890", "StoreId": "POS01"},
          "ORDER": {"StartNo": "1", "LastNo": "40", "LastDate": DAY}}
ORDER = {"no": "ORD1", "serviceType": "PICKUP", "menus": [{"menuName": "김밥", "cnt": 1}]}


class OverlapCase(CrashCase):
    def sections(self, folder):
        """The complete sections of CrashDmp.log (the last key written), in file order."""
        path = os.path.join(folder, "CrashDmp.log")
        return [k for k in read_ini(path).values() if "SuccessWriteDump" in k]

    def wait_sections(self, folder, count, timeout=RECORD_WAIT):
        """At least count complete sections."""
        def done():
            s = self.sections(folder)
            return s if len(s) >= count else None
        return wait_until(done, timeout=timeout, what="%d records in CrashDmp.log" % count)

    def wait_written(self, folder, count):
        """count sections that each say their dump was written (a dump is on record as not written
        until it is; on a loaded machine a dump takes half a minute)."""
        def done():
            s = self.sections(folder)
            return s if len(s) >= count and all(k["SuccessWriteDump"] == "yes" for k in s) else None
        return wait_until(done, timeout=RECORD_WAIT, what="%d dumps on record as written" % count)

    def check_records(self, folder, prefix, written, exception=ACCESS_VIOLATION):
        """The records of the day folder, one per entry of written in any order: "yes", "no" (naming its
        dump file) or "none" (no dump tried, no file named); each dump written is a minidump of the
        crash's exception, and every dump is a file of its own."""
        record = read_ini(os.path.join(folder, "CrashDmp.log"))
        kinds, paths = [], []
        for section, keys in record.items():
            self.assertEqual(list(keys), KEYS, record)
            self.assertEqual(keys["Prefix"], prefix)
            if keys["DumpPath"] == "":
                self.assertEqual(keys["SuccessWriteDump"], "no")
                kinds.append("none")
                continue
            kinds.append(keys["SuccessWriteDump"])
            name = prefix + "_" + section[:8] + section[9:15] + ".dmp"
            self.assertEqual(keys["DumpPath"], wine_path(os.path.join(folder, name)))
            paths.append(os.path.join(folder, name))
            if keys["SuccessWriteDump"] == "yes":
                with open(paths[-1], "rb") as fh:
                    self.assertEqual(fh.read(4), b"MDMP")
                if exception is not None:
                    self.assertEqual(dump_exception_code(paths[-1]), exception)
        self.assertEqual(sorted(kinds), sorted(written), record)
        self.assertEqual(len(set(paths)), len(paths))
        dumps = sorted(n for n in os.listdir(folder) if n.endswith(".dmp"))
        self.assertEqual(dumps, sorted(os.path.basename(p) for p in paths))
        return record

    def wait_end(self, proc, timeout=RECORD_WAIT):
        wait_until(lambda: proc.poll() is not None or None, timeout=timeout, what="process end")
        return proc.poll()

    def run_one_box_at_a_time(self, modes, has_box, start, check):
        """start(mode) for each mode, then check(mode, *what start gave): the runs without a notice's box
        at once, those with one after the other, each checked (its box answered) before the next
        starts, since the press finds a box by its title alone."""
        runs = {}
        for mode in sorted(modes, key=has_box):
            runs[mode] = start(mode)
            if has_box(mode):
                check(mode, *runs[mode])
        for mode in modes:
            if not has_box(mode):
                check(mode, *runs[mode])

    def answer(self, f, proc):
        """Presses OK on the notice until the process ends: a press while the box is being made is lost."""
        end = time.monotonic() + 120
        while proc.poll() is None:
            self.assertLess(time.monotonic(), end, "the process did not end after its notice was answered")
            probe("press-ok", "KestoOrder")
            time.sleep(1.0)


class TwoCrashesTest(OverlapCase):
    """Two threads crash at the same moment, with each program's handler."""

    def test_two_crashes_at_once_each_leave_their_dump_and_one_notice(self):
        s = self.serve()
        runs = {}
        for mode in ("two", "launcher-two"):
            f = self.folder_with_driver(s)
            runs[mode] = (f, self.run_driver(f, mode))
        f, proc = runs["two"]
        # Both dumps come with their records, and the box stands until it is answered.
        self.wait_written(self.day_folder(f), 2)
        self.check_notice(f, s, "crash_notice_two_crashes")
        self.wait_end(proc, 60)
        for mode, (f, proc) in runs.items():
            with self.subTest(mode):
                self.wait_end(proc)
                prefix = "KestoOrderLauncher" if mode.startswith("launcher") else "KestoOrder"
                self.check_records(self.day_folder(f), prefix, ["yes", "yes"])
                log = f.log()
                self.assertNotIn("loader's lock", log)
                self.assertNotIn("Fault on the crash path", log)
                if mode == "two":
                    self.assertEqual(log.count(SKIPPED), 1)
                    self.assertEqual(log.count(BOX_END), 1)
                    self.assertEqual(len(s.recorded()), 1)
                else:
                    self.assertNotIn("CbTopLevelExceptionFilter", log)

    def test_dumps_are_written_one_after_the_other(self):
        # A dump slower than the wait after which a crashed thread writes its own (3 s): the second
        # waits for the first, whichever thread writes it.
        s = self.serve()
        runs = {}
        for mode in ("two", "launcher-two"):
            f = self.slow_dump_folder(s, DelaySeconds=5)
            runs[mode] = (f, self.run_driver(f, mode, env=self.slow_dump_env()))
        self.answer_when_up(runs["two"])
        for mode, (f, proc) in runs.items():
            with self.subTest(mode):
                self.wait_end(proc)
                self.assertEqual(self.dump_calls(f), ["DumpStart", "DumpEnd", "DumpStart", "DumpEnd"])
                prefix = "KestoOrderLauncher" if mode.startswith("launcher") else "KestoOrder"
                self.check_records(self.day_folder(f), prefix, ["yes", "yes"])

    def answer_when_up(self, run):
        f, proc = run
        wait_until(lambda: self.notice_up(f) or proc.poll() is not None, timeout=RECORD_WAIT, what="the notice")
        self.answer(f, proc)

    def test_a_crash_behind_a_dump_held_up_is_recorded_as_not_written(self):
        # The first dump waits without end, using no processor: the second crash does not start a dump
        # beside it, and its record says so within the bound of a dump held up.
        f = self.slow_dump_folder(self.serve(), Stuck=1)
        started = time.monotonic()
        proc = self.run_driver(f, "launcher-two", env=self.slow_dump_env())
        self.wait_end(proc, 150)
        self.assertLess(time.monotonic() - started, 90)
        self.assertEqual(self.dump_calls(f), ["DumpStart"])
        self.check_records(self.day_folder(f), "KestoOrderLauncher", ["no", "no"])
        self.assertIn("[ERROR] " + FILTER + "Dump not written: another crash's dump held the dump library past its "
                      "bound", f.log())


class CrashWhileTheNoticeStandsTest(OverlapCase):
    def test_a_second_crash_waits_with_the_notice_until_it_is_answered(self):
        s = self.serve()
        f = self.folder_with_driver(s)
        proc = self.run_driver(f, "during-notice")
        folder = self.day_folder(f)
        wait_until(lambda: self.notice_up(f), timeout=RECORD_WAIT, what="the notice")
        # The second crash writes its own dump and record while the box stands...
        self.wait_sections(folder, 2)
        wait_until(lambda: SKIPPED in f.log(), timeout=60, what="the second crash's skip line")
        # ...and the process waits for the staff's answer: before, it ended within 5 s of the skip line.
        time.sleep(8)
        self.assertIsNone(proc.poll(), "the process ended before the notice was answered")
        self.assertTrue(self.notice_up(f))
        screenshot("crash_notice_after_a_second_crash")
        self.assertNotIn(BOX_END, f.log())
        self.answer(f, proc)
        self.check_records(folder, "KestoOrder", ["yes", "yes"])
        log = f.log()
        self.assertEqual(log.count(BOX_END), 1)
        self.assertLess(log.index(SKIPPED), log.index(BOX_END))
        self.assertEqual(len(s.recorded()), 1)
        self.assertEqual(len(self.tool_calls(f)), 1)


class CrashAtTheEndTest(OverlapCase):
    """A thread crashes while the program ends normally: the end waits for the crash, which leaves
    its record and dump, and the process ends as a crashed one."""

    def check_on_record_while_dumping(self, f, folder):
        """While the helper's dump is being written, the crash is already on record as not written."""
        wait_until(lambda: self.dump_calls(f), timeout=60, what="the dump's start")
        sections = self.sections(folder)
        self.assertEqual(self.dump_calls(f), ["DumpStart"], "the dump ended before its record was looked at")
        self.assertEqual([(k["SuccessWriteDump"], k["DumpPath"] != "") for k in sections], [("no", True)])

    def test_kestoorder_ends_with_the_crash_of_the_agent_librarys_thread(self):
        # (case, the dump library's [Dump] keys beside the program or None for the system's): a dump
        # slow enough that the program's end would come first. One program at a time: it keeps to one
        # instance.
        cases = [("system dump library", None), ("slow dump library", {"DelaySeconds": 6})]
        s = self.serve()
        for name, dump in cases:
            with self.subTest(name):
                # ProcessEnd answers 1, as the library does once the agent ends: the stand-in's own
                # answer says whether it found the agent simulator's window and saw it end in 5 s, which
                # a loaded machine can miss, and an end that failed keeps the notice, whose box then
                # stands in the end.
                f = self.folder(config=CONFIG, webhook=reports.endpoints(s.port),
                                agent_results={"Result": {"CrashThreadAtProcessEnd": 0, "ProcessEnd": 1}})
                env = None
                if dump:
                    shutil.copy2(SLOW_DBGHELP, f.path("DbgHelp.dll"))
                    write_ini(f.path("DbgHelp.ini"), {"Dump": dump})
                    env = self.slow_dump_env()
                f.start(env=env)
                f.post(3026)  # the program's normal end
                if dump:
                    self.check_on_record_while_dumping(f, self.day_folder(f))
                f.wait_exit(timeout=RECORD_WAIT)
                self.assertEqual([c["call"] for c in f.calls("ProcessEnd")], ["ProcessEnd"])
                self.check_records(self.day_folder(f), "KestoOrder", ["yes"])
                log = f.log()
                self.assertNotIn(STOP, log, "ended as if healthy")
                # The agent library's end limited the handler to the dump: no notice.
                self.assertIn(SKIPPED, log)
                self.assertEqual(self.tool_calls(f), [])
                if dump:
                    self.assertIn(END_WAITS, log)
                    self.assertEqual(self.dump_calls(f), ["DumpStart", "DumpEnd"])
                f.end_agent()
        self.assertEqual(s.recorded(), [])

    def test_the_launcher_ends_with_the_crash_of_a_thread_of_its_own(self):
        # As above; the launcher too keeps to one instance.
        cases = [("system dump library", None), ("slow dump library", {"DelaySeconds": 8})]
        for name, dump in cases:
            with self.subTest(name):
                f = LauncherFolder(base_url="https://127.0.0.1:%d" % free_loopback_port())
                self.addCleanup(f.cleanup)
                f.use_build(HOLD_LAUNCHER)
                env = {}
                if dump:
                    shutil.copy2(SLOW_DBGHELP, f.path("DbgHelp.dll"))
                    write_ini(f.path("DbgHelp.ini"), {"Dump": dump})
                    env = {"WINEDLLOVERRIDES": os.environ.get("WINEDLLOVERRIDES", "") + ";dbghelp=n,b"}
                f.start(crash_ms=300, extra_env=env)
                if dump:
                    self.check_on_record_while_dumping(f, f.path("Log", "WiltanLog", DAY))
                f.wait_exit(timeout=RECORD_WAIT)
                self.check_records(f.path("Log", "WiltanLog", DAY), "KestoOrderLauncher", ["yes"])
                self.assertNotIn(STOP, f.log(), "ended as if healthy")
                if dump:
                    # The run went on meanwhile, and its end waited for the crash.
                    self.assertIn(END_WAITS, f.log())
                    self.assertEqual(self.dump_calls(f), ["DumpStart", "DumpEnd"])


class DumpFunctionFaultTest(OverlapCase):
    """The dump library's dump function faults: the crash in hand is recorded as not written, no
    other dump is started, and the way of the crash goes on (notice, end)."""
    # mode: (dump prefix, records, the notice's box comes up)
    CASES = {
        "main": ("KestoOrder", ["no"], True),
        # The crashed thread holds the heap and writes its dump itself: the fault is on its own way.
        "heap": ("KestoOrder", ["no"], True),
        "launcher": ("KestoOrderLauncher", ["no"], False),
        "launcher-heap": ("KestoOrderLauncher", ["no"], False),
        # After the fault no dump is tried again: the second crash's record names none.
        "launcher-two": ("KestoOrderLauncher", ["no", "none"], False),
    }

    def test_a_fault_inside_the_dump_function_starts_no_other_dump(self):
        s = self.serve()

        def start(mode):
            f = self.slow_dump_folder(s, Fault=1)
            return f, self.run_driver(f, mode, env=self.slow_dump_env()), time.monotonic()
        self.run_one_box_at_a_time(self.CASES, lambda mode: self.CASES[mode][2], start, self.check_run)

    def check_run(self, mode, f, proc, started):
        prefix, records, box = self.CASES[mode]
        with self.subTest(mode):
            folder = self.day_folder(f)
            self.wait_sections(folder, len(records), timeout=120)
            # Before: the real crash's record came at 75 s, after 16 others.
            self.assertLess(time.monotonic() - started, 40)
            if box:
                wait_until(lambda: self.notice_up(f), timeout=60, what="the notice")
                self.answer(f, proc)
            self.wait_end(proc, 120)
            self.check_records(folder, prefix, records)
            self.assertEqual(self.dump_calls(f), ["DumpStart"])
            log = f.log()
            self.assertEqual(log.count(DUMP_FAULT), 1)
            if box:
                self.assertIn(BOX_END, log)


class RuntimeEndTest(OverlapCase):
    """abort(), std::terminate and an exception that nothing catches are crashes too."""
    # mode: (dump prefix, exit code or None, the notice comes)
    CASES = {
        "abort": ("KestoOrder", ABORT_EXIT, True),
        "terminate": ("KestoOrder", ABORT_EXIT, True),
        "uncaught": ("KestoOrder", None, True),
        "launcher-abort": ("KestoOrderLauncher", ABORT_EXIT, False),
        "launcher-terminate": ("KestoOrderLauncher", ABORT_EXIT, False),
        "launcher-uncaught": ("KestoOrderLauncher", None, False),
    }

    def test_each_gets_the_record_the_dump_and_the_notice(self):
        def start(mode):
            s = self.serve()
            f = self.folder_with_driver(s)
            return f, s, self.run_driver(f, mode)
        self.run_one_box_at_a_time(self.CASES, lambda mode: self.CASES[mode][2], start, self.check_run)

    def check_run(self, mode, f, s, proc):
        prefix, code, notice = self.CASES[mode]
        with self.subTest(mode):
            folder = self.day_folder(f)
            self.wait_written(folder, 1)
            if notice:
                self.check_notice(f, s, "crash_notice_" + mode)
                self.answer(f, proc)
            end = self.wait_end(proc, 60)
            if code is not None:
                self.assertEqual(end, code)
            # An exception nothing catches may reach the filter as the runtime's own exception.
            self.check_records(folder, prefix, ["yes"], exception=ABORT_CODE if code is not None else None)
            log = f.log()
            if mode.endswith("abort"):
                self.assertIn("[ERROR] " + FILTER + "abort() called: a crash", log)
            if mode.endswith("terminate"):
                self.assertIn("[ERROR] " + FILTER + "std::terminate called (an exception nothing caught): a crash", log)
            if not notice:
                self.assertEqual(self.tool_calls(f), [])

    def test_kestoorder_aborted_by_the_agent_library(self):
        s = self.serve()
        f = self.folder(config=CONFIG, webhook=reports.endpoints(s.port),
                        agent_results={"Result": {"AbortSendData": 1}})
        f.start()
        f.send_event(36001, [ORDER])
        keys = self.check_dump_and_record(f, "KestoOrder")
        self.assertEqual(keys["CrashModulePath"], wine_path(f.path("KestoOrder.exe")))
        self.check_notice(f, s, "crash_notice_kestoorder_abort")
        self.assertEqual(f.wait_exit(timeout=60), ABORT_EXIT)
        self.assertIn("[ERROR] " + FILTER + "abort() called: a crash", f.log())
        self.assertIn(BOX_END, f.log())


if __name__ == "__main__":
    unittest.main()
