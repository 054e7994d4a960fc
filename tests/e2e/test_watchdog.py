"""The agent watchdog end to end, at a 3 s period: the program's test build KestoOrderFastWatchDog.exe
(identical to KestoOrder.exe but for the period) runs as KestoOrder.exe with the stand-in agent,
whose simulator is killed again and again."""
import datetime
import os
import shutil
import unittest

import desktop_shell as ds
from kesto_harness import BIN_DIR, ProgramFolder, wait_until

FAST_BUILD = os.path.join(BIN_DIR, "..", "tests", "KestoOrderFastWatchDog.exe")
TODAY = datetime.date.today().strftime("%Y%m%d")
REGISTERED = {"POS": {"Vestrim": "1234567890", "StoreId": "POS01"}, "ORDER": {"LastDate": TODAY}}
GIVE_UP = "케스토오더 실행에 문제가 발생했습니다.\r\n프로그램 종료 후 고객센터(1600-0000)로 연락주세요."
IDOK = 1


class WatchDogTest(unittest.TestCase):
    def setUp(self):
        self.f = ProgramFolder(config=REGISTERED)
        self.addCleanup(self.f.cleanup)
        shutil.copy2(FAST_BUILD, self.f.path("KestoOrder.exe"))

    def runs(self):
        return [c["call"] for c in self.f.calls() if c["call"] in ("ProcessRun", "DailyRun")]

    def kill_agent_and_wait_for(self, starts):
        wait_until(self.f.agent_running, timeout=30, interval=0.5, what="agent simulator running")
        self.f.end_agent()
        wait_until(lambda: len(self.runs()) >= starts, timeout=60, interval=0.5, what="agent start %d" % starts)

    def test_misses_restart_the_agent_then_a_day_run_then_the_program_gives_up(self):
        f = self.f
        f.start()
        f.wait_log("Process [Wiltan.exe] CheckTime [3]")
        self.assertEqual(self.runs(), ["ProcessRun"])

        # Misses 1 and 2: a same-day restart each.
        self.kill_agent_and_wait_for(2)
        self.kill_agent_and_wait_for(3)
        self.assertEqual(self.runs(), ["ProcessRun"] * 3)
        # Miss 3: LastDate deleted, so the restart is the day's first run; the remembered date goes back.
        self.kill_agent_and_wait_for(4)
        self.assertEqual(self.runs(), ["ProcessRun"] * 3 + ["DailyRun"])
        log = f.log()
        self.assertLess(log.index("[CKestoOrderDlg::ThreadProcessWatchDog] Try to run Wiltan.exe with dailyrun."),
                        log.index("[CWiltanDllMngr::Call_DailyRun]"))
        self.assertEqual(f.config()["ORDER"]["LastDate"], TODAY)
        for n in (1, 2, 3):
            self.assertIn("Wiltan.exe execute count : %d (100 is defined exit code)." % n, log)

        # Miss 4: the failure message, and the program runs on until it is answered.
        wait_until(f.agent_running, timeout=30, interval=0.5, what="agent simulator running")
        f.end_agent()
        wait_until(lambda: GIVE_UP in ds.dialog_text("KestoOrder"), timeout=60, interval=0.5,
                   what="the failure message")
        ds.screenshot("watchdog_give_up")
        self.assertTrue(f.running())
        self.assertEqual(f.calls("ProcessEnd"), [])
        self.assertEqual([c[0] for c in ds.dialog("KestoOrder") if c[1] == "Button"], [IDOK])

        self.assertEqual(ds.shell("press", "KestoOrder", IDOK), "1")
        f.wait_exit()
        log = f.log()
        confirmed = log.index("[CKestoOrderDlg::ThreadProcessWatchDog] 케스토오더 종료메세지 창 확인.")
        self.assertLess(log.index("Wiltan.exe execute count : 100 (100 is defined exit code)."), confirmed)
        self.assertLess(confirmed, log.index("[CKestoOrderDlg::Msg_KestoorderEnd] Call"))
        self.assertEqual(self.runs(), ["ProcessRun"] * 3 + ["DailyRun"], "no start after giving up")
        self.assertEqual(f.calls()[-1]["call"], "ProcessEnd")
        self.assertNotIn("TerminateThread", log)
        self.assertIn("========== CSimpleLog STOP ===========", log)

    def test_a_restart_that_fails_ends_the_program(self):
        f = self.f
        f.start()
        f.wait_log("Process [Wiltan.exe] CheckTime [3]")
        with open(f.path("Wiltan_IF.ini"), "w") as ini:
            ini.write("[Result]\r\nProcessRun=0\r\n")
        wait_until(f.agent_running, timeout=30, interval=0.5, what="agent simulator running")
        f.end_agent()
        f.wait_exit(timeout=60)
        self.assertIn("[CKestoOrderDlg::KestoAgentStartProcess] RunWiltanProcess Fail!!! Result [0] ", f.log())
        self.assertEqual(self.runs(), ["ProcessRun", "ProcessRun"])

    def test_stopping_the_program_stops_the_watchdog_by_request(self):
        f = self.f
        f.start()
        f.wait_log("Process [Wiltan.exe] CheckTime [3]")
        f.stop()
        log = f.log()
        self.assertIn("[CKestoOrderDlg::ThreadProcessWatchDog] Stop Requested, WatchDog Thread End", log)
        self.assertNotIn("TerminateThread", log)
        self.assertLess(log.index("Stop Requested, WatchDog Thread End"), log.index("CSimpleLog STOP"))


if __name__ == "__main__":
    unittest.main()
