"""A Windows shutdown or logoff while KestoOrder.exe runs under Wine, with the stand-in agent: the
system asks first, then ends the session or calls it off."""
import os
import shutil
import subprocess
import time
import unittest

from kesto_harness import BIN_DIR, WINE64, ProgramFolder, wait_until
from kesto_shard import load_tests  # noqa: F401  (each test in a Wine set-up of its own: see CMakeLists)

REGISTERED = {"POS": {"Vestrim": "1234567890", "StoreId": "POS01"}}
FAST_BUILD = os.path.join(BIN_DIR, "..", "tests", "KestoOrderFastWatchDog.exe")
WM_QUERYENDSESSION, WM_ENDSESSION = 0x0011, 0x0016
QUERY_LINE = "[CKestoOrderDlg::OnQueryEndSession] Session end allowed, waiting for its end"
END_LINE = "[CKestoOrderDlg::OnEndSession] Exiting Process."


class SessionEndTest(unittest.TestCase):
    def folder(self, fast=False):
        f = ProgramFolder(config=REGISTERED)
        self.addCleanup(f.cleanup)
        if fast:
            shutil.copy2(FAST_BUILD, f.path("KestoOrder.exe"))
        f.start()
        wait_until(f.agent_running, what="agent simulator running")
        return f

    def check_ended_at_the_session_end(self, f, began):
        self.assertEqual(f.wait_exit(timeout=30), 1)
        self.assertLess(time.monotonic() - began, 15)
        log = f.log()
        self.assertLess(log.index(QUERY_LINE), log.index(END_LINE))
        self.assertIn("[CKestoOrderDlg::OnEndSession] SelfDump customized function disabled. "
                      "(Only create dumpfile)", log)

    def test_the_program_says_yes_to_the_query_and_ends_at_the_session_end(self):
        f = self.folder()
        began = time.monotonic()
        self.assertEqual(f.call(WM_QUERYENDSESSION), 1)
        # Saying yes is not the end: another program may still call the session end off.
        time.sleep(1)
        self.assertTrue(f.running())
        f.post(WM_ENDSESSION, 1, 0)
        self.check_ended_at_the_session_end(f, began)

    def test_wines_own_session_end_ends_the_program(self):
        # Wine's own session end, which sends both to every window as Windows does. It may wait long
        # for other processes after this one has ended, so it is not waited for; cut off, it leaves
        # the Wine set-up with every later process start held up for half a minute or more, which is
        # why each test of this file runs in a set-up of its own.
        f = self.folder()
        began = time.monotonic()
        boot = subprocess.Popen([WINE64, "wineboot", "--end-session"], stdout=subprocess.DEVNULL,
                                stderr=subprocess.DEVNULL)
        # Before the folder's clean-up, whose agent kill is a process start: the set-up's server ends
        # what still runs in it (the agent simulator too), and the next start gets a server afresh.
        self.addCleanup(lambda: subprocess.run([os.environ.get("WINESERVER", "/usr/lib/wine/wineserver"), "-k"],
                                               capture_output=True, timeout=60))
        self.addCleanup(lambda: boot.poll() is None and (boot.kill(), boot.wait()))
        self.check_ended_at_the_session_end(f, began)

    def test_a_session_end_called_off_runs_on_and_watches_the_agent_again(self):
        # The watchdog at 3 s: it rests from the query on, and starts the agent again once the end is off.
        f = self.folder(fast=True)
        f.wait_log("Process [Wiltan.exe] CheckTime [3]")
        self.assertEqual(f.call(WM_QUERYENDSESSION), 1)
        runs = lambda: [c["call"] for c in f.calls() if c["call"] in ("ProcessRun", "DailyRun")]
        before = len(runs())
        f.end_agent()
        resting = "GetProcessWatchDogThreadRun FALSE... Not Check WatchDogThread"
        wait_until(lambda: f.log()[f.log().index(QUERY_LINE):].count(resting) >= 2, timeout=30,
                   what="two periods at rest")
        self.assertEqual(len(runs()), before)
        f.post(WM_ENDSESSION, 0, 0)
        f.wait_log("[CKestoOrderDlg::OnEndSession] Session end cancelled, running on")
        wait_until(lambda: len(runs()) == before + 1, timeout=30, what="the agent started again")
        wait_until(f.agent_running, what="agent simulator running again")
        self.assertTrue(f.running())
        self.assertNotIn(END_LINE, f.log())
        f.stop()
        self.assertEqual(f.proc.returncode, 0)



if __name__ == "__main__":
    unittest.main()
