"""Logout, shop lock and shop update end to end, with the stand-in agent: the registration window
they open (one at a time, once the agent has ended, and with the watchdog counting no miss while it
stands), the login in it, and the wait numbers through all of it and the restart after."""
import contextlib
import datetime
import os
import shutil
import time
import unittest

import desktop_shell as ds
from kesto_harness import BIN_DIR, ProgramFolder, read_ini, wait_until, write_ini
from test_events import Session, order
from ui_driver import UiDriver, screenshot
from kesto_shard import load_tests  # noqa: F401  (run as shards side by side)

FAST_BUILD = os.path.join(BIN_DIR, "..", "tests", "KestoOrderFastWatchDog.exe")
TODAY = datetime.date.today().strftime("%Y%m%d")
YESTERDAY = (datetime.date.today() - datetime.timedelta(days=1)).strftime("%Y%m%d")
SHOP, POS_ID, OTHER_SHOP = "1234567890", "POS01", "2208100001"
REGISTERED = {"Vestrim": SHOP, "StoreId": POS_ID}
GIVE_UP = "케스토오더 실행에 문제가 발생했습니다."
FIRST, SECOND, OK, CANCEL, MODE_ADMIN = 1000, 1001, 1029, 1028, 1044
LOGOUT, SHOP_LOCK, SHOP_UPDATE = 36605, 36600, 36601
STARTED = "KestoAgentStartProcess Success !!!"
NOT_CHECKED = "[CKestoOrderDlg::ThreadProcessWatchDog] Agent start or registration in progress... Not Check WatchDogThread"


def runs(f):
    return [c["call"] for c in f.calls() if c["call"] in ("ProcessRun", "DailyRun")]


def log_after(f, line):
    """The log from the last line holding line on."""
    log = f.log()
    return log[log.rindex(line):] if line in log else ""


class ShopCase(unittest.TestCase):
    def folder(self, order_keys, fast=False, agent_results=None, stack=None, pos=REGISTERED):
        """A registered program folder; stack: a case's ExitStack that ends it with the case."""
        f = ProgramFolder(config={"POS": pos, "ORDER": order_keys}, agent_results=agent_results)
        (stack.callback if stack else self.addCleanup)(f.cleanup)
        if fast:
            shutil.copy2(FAST_BUILD, f.path("KestoOrder.exe"))
        return f

    def start(self, f):
        """Starts the program, the next start after those before; a Session on it."""
        before = f.log().count(STARTED) if f.log_files() else 0
        f.start(wait_for=None)
        f.wait_log(STARTED, count=before + 1, timeout=40)
        return Session(f)

    def accept(self, s, *numbers):
        got = []
        for no in numbers:
            sends, _, _ = s.run(36001, [order(no)])
            self.assertEqual(sends[0][0], "ACCEPTED")
            got.append(int(sends[0][1][0]["waitNo"]))
        return got

    def shop_event(self, f, event, stack=None):
        """The agent ends itself on a logout, lock or update; then it sends the event. The window it opens."""
        f.end_agent()
        wait_until(lambda: not f.agent_running(), what="the agent's end")
        f.send_event(event, "")
        ui = UiDriver(f)
        (stack.callback if stack else self.addCleanup)(ui.close)
        ui.find()
        return ui

    def login(self, f, ui, first, admin=False):
        """A business-number login in the window (a store admin's with admin); waits for the start it
        leads to."""
        before = f.log().count(STARTED)
        if admin:
            ui.click(MODE_ADMIN)
        ui.chars(FIRST, first)
        ui.click(SECOND)
        ui.chars(SECOND, "Kx7#qPw9!zT" if admin else POS_ID)
        ui.click(OK)
        self.assertTrue(ui.gone())
        f.wait_log(STARTED, count=before + 1, timeout=40)


class RegistrationWindowWatchDogTest(ShopCase):
    """The watchdog at 3 s while the registration window of a logout or a shop lock stands."""

    def kill_agent_and_wait_for(self, f, starts):
        wait_until(f.agent_running, timeout=30, interval=0.5, what="agent simulator running")
        f.end_agent()
        wait_until(lambda: len(runs(f)) >= starts, timeout=60, interval=0.5, what="agent start %d" % starts)

    def test_an_open_registration_window_counts_no_miss_and_after_the_login_misses_count_from_nothing(self):
        for event, name in ((LOGOUT, "logout"), (SHOP_LOCK, "shop lock")):
            with self.subTest(name), contextlib.ExitStack() as stack:
                f = self.folder({"LastDate": TODAY}, fast=True, stack=stack)
                self.start(f)
                f.wait_log("Process [Wiltan.exe] CheckTime [3]")
                # Two misses before: a third would be the day run, a fourth the give-up box.
                self.kill_agent_and_wait_for(f, 2)
                self.kill_agent_and_wait_for(f, 3)
                self.assertIn("Wiltan.exe execute count : 2 (100 is defined exit code).", f.log())
                ui = self.shop_event(f, event, stack)
                # Five periods with the window open: nothing is checked, so nothing is counted.
                wait_until(lambda: log_after(f, "[CKestoOrderDlg::Msg_WiltanNewShop] Call").count(NOT_CHECKED) >= 5,
                           timeout=60, interval=0.5, what="five periods with the window open")
                self.assertFalse("execute count : 3" in f.log(), "a third miss counted with the window open")
                self.assertNotIn(GIVE_UP, ds.dialog_text("KestoOrder"))
                self.assertEqual(f.config()["ORDER"].get("LastDate"), TODAY)
                if event == LOGOUT:
                    screenshot("shop_logout_registration_window", ui.rect)
                self.login(f, ui, SHOP)
                f.wait_log("[CKestoOrderDlg::ThreadProcessWatchDog] Logged in, execute count [2] reset")
                # A miss now is the first again: a same-day restart, not the day run.
                before = len(runs(f))
                self.kill_agent_and_wait_for(f, before + 1)
                self.assertEqual(runs(f)[-1], "ProcessRun")
                after_login = log_after(f, "Logged in, execute count [2] reset")
                self.assertIn("Wiltan.exe execute count : 1 (100 is defined exit code).", after_login)
                self.assertFalse("execute count : 3" in f.log(), "a third miss counted after the login")
                self.assertTrue(f.running())
                f.stop()


class AgentEndTest(ShopCase):
    def test_after_a_logout_the_registration_window_comes_once_the_agent_has_ended(self):
        # The agent does not end by itself here, and once ProcessEnd has asked it to, it takes 2 s more.
        f = self.folder({"LastDate": TODAY}, agent_results={"Agent": {"EndLagMs": 2000}})
        self.start(f)
        wait_until(f.agent_running, what="agent simulator running")
        f.send_event(LOGOUT, "")
        ui = UiDriver(f)
        self.addCleanup(ui.close)
        # The wait for the agent's own end (5 s), the end call, the wait for the agent (2 s): well before
        # the watchdog's first look (two minutes).
        ui.find(timeout_ms=25000)
        log = log_after(f, "[CWiltanDllMngr::Call_ProcessEnd]")
        self.assertIn("[CKestoOrderDlg::WaitForAgentEnd] Wiltan.exe ended after ProcessEnd", log)
        self.assertNotIn("ProcessRunning", log)
        self.assertFalse(f.agent_running())
        self.login(f, ui, SHOP)
        wait_until(f.agent_running, what="the agent started by the login")
        self.assertEqual(ui.count(), 0)
        f.stop()


class OneRegistrationWindowTest(ShopCase):
    def test_a_shop_update_while_the_logout_window_stands_opens_no_second_window(self):
        f = self.folder({"LastDate": TODAY})
        self.start(f)
        ui = self.shop_event(f, LOGOUT)
        f.send_event(SHOP_UPDATE, "")
        left = "[CKestoOrderDlg::Msg_WiltanUpdateShop] Registration already in progress, the update is left to it"
        wait_until(lambda: left in f.log() or ui.count() > 1, timeout=30, what="the update's turn")
        time.sleep(1)
        self.assertEqual(ui.count(), 1)
        self.assertIn(left, f.log())
        self.login(f, ui, SHOP)
        time.sleep(2)
        self.assertEqual(ui.count(), 0)
        self.assertTrue(f.running())
        self.assertEqual(len(f.calls("RegisterShopEx")), 1)
        f.stop()


class WaitNumberShopTest(ShopCase):
    """No wait number twice on one day for the same shop, through logouts, locks, updates and restarts."""

    def test_a_shop_update_registers_silently_and_the_numbers_go_on(self):
        f = self.folder({"StartNo": "1", "LastNo": "40", "LastDate": TODAY})
        s = self.start(f)
        self.assertEqual(self.accept(s, "A"), [40])
        f.end_agent()
        wait_until(lambda: not f.agent_running(), what="the agent's end")
        f.send_event(SHOP_UPDATE, "")
        wait_until(lambda: f.calls("RegisterShopEx"), what="the silent registration")
        f.wait_log("[Wiltan.exe] [CKestoOrderDlg::WiltanRunningCheckAndStart] ProcessRunning", timeout=30)
        self.assertEqual(f.config()["ORDER"]["LastNo"], "41")
        f.stop()
        s = self.start(f)
        self.assertEqual(self.accept(s, "B"), [41])
        f.stop()

    def test_the_same_store_admin_in_another_case_goes_on_with_the_days_numbers(self):
        # The login takes the admin id without case: "Owner01" after "owner01" is the same shop.
        f = self.folder({"StartNo": "1", "LastNo": "40", "LastDate": TODAY},
                        pos={"userId": "owner01", "TYPE": "admin"})
        s = self.start(f)
        self.assertEqual(self.accept(s, "A"), [40])
        ui = self.shop_event(f, LOGOUT)
        self.login(f, ui, "Owner01", admin=True)
        self.assertIn("[LoginOrderKeys] Wait numbers go on: the same shop", f.log())
        self.assertEqual(self.accept(s, "B"), [41])
        f.stop()
        s = self.start(f)
        self.assertEqual(self.accept(s, "C"), [42])
        f.stop()
        self.assertEqual(f.config()["ORDER"].get("Shop"), "admin:Owner01")

    def test_a_login_keeps_the_days_numbers_of_its_shop_and_another_shop_begins_at_1(self):
        # (case, [ORDER] at the start, event, login, numbers before it, after it, after a restart, [ORDER] StartNo at the end)
        cases = [
            ("same shop after a logout", {"StartNo": "3", "LastNo": "40", "LastDate": TODAY}, LOGOUT, SHOP,
             [40], [41], [42], "3"),
            ("another shop after a logout", {"StartNo": "3", "LastNo": "40", "LastDate": TODAY}, LOGOUT, OTHER_SHOP,
             [40], [1], [2], None),
            # What the watchdog's third miss did in a window left open: LastDate gone before the login.
            ("same shop after a lock, LastDate lost meanwhile", {"StartNo": "3", "LastNo": "40", "LastDate": TODAY},
             SHOP_LOCK, SHOP, [40], [41], [42], "3"),
            # The numbers of yesterday: the shop's StartNo begins today's.
            ("same shop after a logout, numbers of yesterday", {"StartNo": "3", "LastNo": "40", "LastDate": YESTERDAY},
             LOGOUT, SHOP, [], [3], [4], "3"),
        ]
        for name, keys, event, shop, before, after, restarted, start_no in cases:
            with self.subTest(name), contextlib.ExitStack() as stack:
                f = self.folder(keys, stack=stack)
                s = self.start(f)
                self.assertEqual(self.accept(s, *["B%d" % i for i in range(len(before))]), before)
                ui = self.shop_event(f, event, stack)
                if event == SHOP_LOCK:
                    config = read_ini(f.path("Config.ini"))
                    del config["ORDER"]["LastDate"]
                    write_ini(f.path("Config.ini"), config)
                self.login(f, ui, shop)
                self.assertEqual(self.accept(s, *["A%d" % i for i in range(len(after))]), after)
                f.stop()
                s = self.start(f)
                self.assertEqual(self.accept(s, *["R%d" % i for i in range(len(restarted))]), restarted)
                f.stop()
                order_keys = f.config()["ORDER"]
                self.assertEqual(order_keys.get("LastDate"), TODAY)
                self.assertEqual(order_keys.get("StartNo"), start_no)
                self.assertEqual(order_keys.get("Shop"), "bsnum:" + shop)


if __name__ == "__main__":
    unittest.main()
