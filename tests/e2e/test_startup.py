"""Start-up, second start and stop of KestoOrder.exe under Wine, with the stand-in agent."""
import datetime
import os
import re
import shutil
import subprocess
import tempfile
import time
import unittest

from kesto_harness import BIN_DIR, WINE64, ProgramFolder, WM_CLOSE, today_yymmdd, wait_until, wine_path

REGISTERED = {"POS": {"Vestrim": "1234567890", "StoreId": "POS01"}}
# These folders set no printer, so each start asks the agent to show that once.
NO_PRINTER_POPUP = ["SHOW_POPUP", '{\n   "message" : "주문서 프린터 설정을 확인해주세요.",\n   "type" : ""\n}\n']


class StartupTest(unittest.TestCase):
    def folder(self, **kw):
        f = ProgramFolder(**kw)
        self.addCleanup(f.cleanup)
        return f

    def test_start_lines_come_first_and_stop_line_last(self):
        f = self.folder(config={"POS": {"Vestrim": "1234567890", "StoreId": "POS01"}, "PRINTER": {"Note": "한글 값"}})
        f.start()
        f.stop()
        self.assertEqual(f.proc.returncode, 0)
        files = f.log_files()
        self.assertEqual(len(files), 1)
        day = today_yymmdd()
        self.assertTrue(files[0].endswith(os.path.join("20" + day, "KESTOORDER_EXE_20" + day + ".log")), files[0])
        lines = [l for l in f.log_lines() if l]
        self.assertIn("========== CSimpleLog Start ===========", lines[0])
        for line in lines:
            if re.match(r"^\[\d", line):
                self.assertRegex(line, r"^\[\d\d:\d\d:\d\d\.\d\d\d\]\[(ERROR|WARN |INFO |DEBUG|TRACE)\] ")
        exe = f.path("KestoOrder.exe")
        self.assertRegex(lines[1], r"\[INFO \] \[CKestoOrderApp::InitInstance\] Process Start\. File \[Z:.*\\KestoOrder\.exe\] Hash \[%s\]$" % f.md5("KestoOrder.exe"))
        self.assertIn("Process Version Info : 1.0.0.1", lines[2])
        self.assertRegex(lines[3], r"Process Build Info : (Sun|Mon|Tue|Wed|Thu|Fri|Sat) [A-Z][a-z]{2} [ \d]\d \d\d:\d\d:\d\d \d{4}$")
        self.assertRegex(lines[4], r"\[INFO \] Config\.ini Information \[Path : Z:.*\\Config\.ini\]$")
        text = f.log()
        self.assertIn("[POS]\r\nVestrim=1234567890\r\nStoreId=POS01\r\n[PRINTER]\r\nNote=한글 값\r\n", text)
        self.assertTrue(lines[-1].endswith("[TRACE] ========== CSimpleLog STOP ==========="), lines[-1])
        self.assertIn("[CWiltanDllMngr::Call_ProcessEnd]", text)
        self.assertEqual([c["call"] for c in f.calls() if c["call"] == "ProcessEnd"], ["ProcessEnd"])

    def test_registration_values_go_to_the_agent_before_the_day_run(self):
        f = self.folder(config={"POS": {"Vestrim": "1234567890", "StoreId": "POS01", "UserId": "owner"}})
        f.start()
        calls = [(c["call"], c["args"]) for c in f.calls() if c["call"] in ("SetData", "ProcessRun", "DailyRun")]
        self.assertEqual([c[:1] + (tuple(c[1]),) for c in calls[:6]][:6], [
            ("SetData", ("userid", "owner")),
            ("SetData", ("registernumber", "1234567890")),
            ("SetData", ("posid", "POS01")),
            ("SetData", ("orgno", "1")),
            ("SetData", ("pos_type", "install")),
            ("DailyRun", (calls[5][1][0],)),
        ])
        wait_until(f.agent_running, what="agent simulator running")

    def test_same_day_start_uses_process_run(self):
        today = datetime.date.today().strftime("%Y%m%d")
        f = self.folder(config={"POS": {"UserId": "owner"}, "ORDER": {"LastDate": today}})
        f.start()
        runs = [c["call"] for c in f.calls() if c["call"] in ("ProcessRun", "DailyRun")]
        self.assertEqual(runs, ["ProcessRun"])
        self.assertEqual([c["args"][0] for c in f.calls("SetData")], ["userid", "orgno", "pos_type"])

    def test_agent_start_failure_ends_the_program(self):
        f = self.folder(config=REGISTERED, agent_results={"Result": {"DailyRun": "0"}})
        f.start(wait_for=None)
        f.wait_exit()
        self.assertIn("[CKestoOrderDlg::KestoAgentStartProcess] RunWiltanProcess Fail!!! Result [0] ", f.log())
        self.assertIn("========== CSimpleLog STOP ===========", f.log())

    def test_second_start_while_agent_runs_hands_over_widget_init(self):
        f = self.folder(config=REGISTERED)
        f.start()
        wait_until(f.agent_running, what="agent simulator running")
        before = f.log()
        f.start_second()
        self.assertEqual([c["args"] for c in f.calls("RequestJob")], [NO_PRINTER_POPUP, ["WIDGET_INIT", ""]])
        self.assertTrue(f.running())
        time.sleep(0.5)
        self.assertEqual(f.log(), before, "a second start must not log")

    def test_second_start_without_agent_restarts_it_through_the_running_window(self):
        f = self.folder(config=REGISTERED)
        f.start()
        wait_until(f.agent_running, what="agent simulator running")
        f.end_agent()
        wait_until(lambda: not f.agent_running(), what="agent simulator ended")
        f.start_second()
        f.wait_log("[CKestoOrderDlg::Msg_WiltanRun] Call")
        runs = lambda: [c["call"] for c in f.calls() if c["call"] in ("ProcessRun", "DailyRun")]
        wait_until(lambda: len(runs()) == 2, what="second agent start")
        # The first start of the day stored LastDate, so the restart is a same-day run.
        self.assertEqual(runs(), ["DailyRun", "ProcessRun"])
        self.assertEqual([c["args"] for c in f.calls("RequestJob")], [NO_PRINTER_POPUP])
        wait_until(f.agent_running, what="agent simulator restarted")

    def test_missing_agent_library_shows_message_and_ends(self):
        f = self.folder(config=REGISTERED, omit=("Wiltan_IF.dll",))
        f.start(wait_for=None)
        box = wait_until(lambda: [w for w in f.windows() if w["title"] == "KestoOrder" and w["visible"]],
                         what="message box")
        self.assertTrue(box)
        self.assertEqual(f.log_files(), [])
        f.kill()

    def test_agent_library_comes_only_from_the_program_folder(self):
        # Copies of the library in the folder the program is started from and on the search path are
        # never loaded: without the program folder's own the program stops as without any.
        for what, omit in (("library in the program folder", ()), ("library missing", ("Wiltan_IF.dll",))):
            with self.subTest(what):
                f = self.folder(config=REGISTERED, omit=omit)
                planted = []
                for _ in range(2):
                    d = tempfile.mkdtemp(prefix="kesto-planted-")
                    self.addCleanup(shutil.rmtree, d, True)
                    shutil.copy2(os.path.join(BIN_DIR, "Wiltan_IF.dll"), d)
                    planted.append(d)
                env = dict(os.environ, WINEPATH=wine_path(planted[1]))
                f.proc = subprocess.Popen([WINE64, f.path("KestoOrder.exe")], cwd=planted[0], env=env,
                                          stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
                if omit:
                    wait_until(lambda: [w for w in f.windows() if w["title"] == "KestoOrder" and w["visible"]],
                               what="message box")
                    self.assertEqual(f.log_files(), [])
                    f.kill()
                else:
                    f.wait_log("KestoAgentStartProcess Success")
                    f.stop()
                    with open(f.path("Wiltan_IF.loaded"), "rb") as loaded:
                        self.assertIn(wine_path(f.path("KestoOrder.exe")).encode(), loaded.read())
                for d in planted:
                    self.assertEqual(sorted(os.listdir(d)), ["Wiltan_IF.dll"], d)

    def test_wm_close_ends_without_question(self):
        f = self.folder(config=REGISTERED)
        f.start()
        f.post(WM_CLOSE)
        f.wait_exit()
        self.assertIn("[CKestoOrderDlg::OnClose] Catched WM_CLOSE message.", f.log())
        self.assertIn("========== CSimpleLog STOP ===========", f.log())

    def test_main_window_stays_hidden(self):
        f = self.folder(config=REGISTERED)
        f.start()
        mine = [w for w in f.windows() if w["class"] == "KestoOrder"]
        self.assertEqual(len(mine), 1)
        self.assertEqual(mine[0]["title"], "케스토오더")
        self.assertFalse(mine[0]["visible"])


if __name__ == "__main__":
    unittest.main()
