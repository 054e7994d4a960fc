"""The shipped KestoOrder.exe's watchdog at its real period: a killed agent is running again within
125 s. Takes about two minutes."""
import datetime
import time
import unittest

from kesto_harness import ProgramFolder, wait_until

TODAY = datetime.date.today().strftime("%Y%m%d")
REGISTERED = {"POS": {"Vestrim": "1234567890", "StoreId": "POS01"}, "ORDER": {"LastDate": TODAY}}


class WatchDogPeriodTest(unittest.TestCase):
    def test_killed_agent_runs_again_within_125_seconds(self):
        f = ProgramFolder(config=REGISTERED)
        self.addCleanup(f.cleanup)
        f.start()
        f.wait_log("Process [Wiltan.exe] CheckTime [120]")
        wait_until(f.agent_running, timeout=30, interval=0.5, what="agent simulator running")
        f.end_agent()
        killed = time.monotonic()
        self.assertFalse(f.agent_running())
        runs = lambda: [c["call"] for c in f.calls() if c["call"] in ("ProcessRun", "DailyRun")]
        self.assertEqual(runs(), ["ProcessRun"])
        wait_until(lambda: time.monotonic() - killed > 125 or f.agent_running(), timeout=140, interval=1,
                   what="the agent to run again")
        self.assertLess(time.monotonic() - killed, 125, "the agent was not restarted within 125 s")
        # The stand-in library records the call only once the agent it started runs: the record is
        # waited for, not read the moment the agent is seen.
        wait_until(lambda: len(runs()) >= 2, timeout=30, what="the restart's record")
        self.assertEqual(runs(), ["ProcessRun", "ProcessRun"])
        self.assertIn("[CKestoOrderDlg::ThreadProcessWatchDog] Wiltan.exe execute count : 1 (100 is defined exit code).",
                      f.log())
        f.stop()


if __name__ == "__main__":
    unittest.main()
