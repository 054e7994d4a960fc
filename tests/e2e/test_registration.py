"""The registration (login) window under Wine: first start, keypad, both login modes, results of the
agent library's registration, stored keys, partner pages, uninstaller, silent re-registration."""
import contextlib
import datetime
import hashlib
import json
import os
import shutil
import subprocess
import time
import unittest

import desktop_shell as ds
from kesto_harness import WINE64, ProgramFolder, probe, wait_until, wine_path
from ui_driver import IDNO, IDOK, IDYES, TESTS_DIR, VK_ESCAPE, VK_F4, VK_RETURN, UiDriver, screenshot
from kesto_shard import load_tests  # noqa: F401  (run as shards side by side)

FIRST, SECOND = 1000, 1001
KEYS = {str(d): 1002 + (d - 1) for d in range(1, 10)}
KEYS["0"] = 1011
CLEAR, BACK, UNINSTALL, CANCEL, OK = 1012, 1013, 1014, 1028, 1029
MODE_BSNUM, MODE_ADMIN, FIND_ID, FIND_PW = 1043, 1044, 1045, 1046
STAR = ord("*")
WM_WILTAN_UPDATE_SHOP = 3025
TODAY = datetime.date.today().strftime("%Y%m%d")
# No login yet; a wait number of today, which the first login keeps (whose it is is not known).
UNREGISTERED = {"POS": {}, "ORDER": {"LastNo": "5", "LastDate": TODAY}}
REGISTERED = {"POS": {"Vestrim": "1234567890", "StoreId": "POS01"}, "ORDER": {"LastNo": "5", "LastDate": TODAY}}
PASSWORD = "Kx7#qPw9!zT"

MESSAGES = {
    105: "가맹점 정보가 일치하지 않습니다.\n가맹점 정보 확인 후 다시 시도해주시기 바랍니다.",
    106: "케스토오더 프로그램을 삭제하시겠습니까?",
    107: "케스토오더 프로그램 삭제가 실패하였습니다\n고객센터로 문의해주세요 (1600-0000)",
    122: "서버에 연결할 수 없습니다.\n다시 시도해 주세요.",
    123: "정의 되지 않은 에러가 발생 했습니다.\n다시 시도해 주세요.",
    126: "최신 DLL로 업데이트해주세요.",
    127: "로그인 정보를 입력해주세요.",
    124: "로그인 정보를 저장할 수 없습니다.\n케스토오더 '장애접수'를 진행해주시기 바랍니다.",
}
UNINSTALLERS = ("KestoOrderUnInstall.exe", "unins000.exe")
UNINSTALLER_TITLE = "KestoOrder Uninstall"


def started(folder):
    """What the outside-program stand-ins in the program folder recorded about their start."""
    path = folder.path("Started.jsonl")
    if not os.path.exists(path):
        return []
    return [json.loads(line) for line in open(path, encoding="utf-8") if line.strip()]


def uninstaller_windows(folder):
    """Where each stand-in uninstaller's window came when it was shown: "above 1" over the registration window."""
    path = folder.path("Uninstaller.jsonl")
    if not os.path.exists(path):
        return []
    return [json.loads(line)["args"][0] for line in open(path, encoding="utf-8") if line.strip()]


def logged_in(pos, last_no):
    """Config.ini after a login. Today's wait numbers stay with the shop that logs in again, or with
    the folder whose shop is not known yet; [ORDER] Shop names the shop they belong to."""
    shop = "admin:" + pos["userId"] if pos.get("TYPE") == "admin" else "bsnum:" + pos["Vestrim"]
    return {"POS": pos, "ORDER": {"LastNo": last_no, "LastDate": TODAY, "Shop": shop}}


def registration_calls(folder):
    return [(c["call"], tuple(c["args"])) for c in folder.calls()
            if c["call"] in ("SetData", "RegisterShopEx", "ProcessRun", "DailyRun")]


def expected_calls(first_key, first, second_key, second, login_type, handle):
    return [("SetData", (first_key, first)), ("SetData", (second_key, second)), ("SetData", ("loginType", login_type)),
            ("SetData", ("orgno", "1")), ("SetData", ("pos_type", "install")), ("SetData", ("REQ_HANDLE", handle)),
            ("RegisterShopEx", ())]


class RegistrationTest(unittest.TestCase):
    def open_window(self, config=UNREGISTERED, agent_results=None, library=None, outside=(), stack=None):
        """Starts the program on a first start and waits for its registration window."""
        cleanup = stack.callback if stack else self.addCleanup
        f = ProgramFolder(config=config, agent_results=agent_results)
        cleanup(f.cleanup)
        if library:
            shutil.copy(os.path.join(TESTS_DIR, library), f.path("Wiltan_IF.dll"))
        for name in outside:
            shutil.copy(os.path.join(TESTS_DIR, "outside", name), f.path(name))
            if name in UNINSTALLERS:
                cleanup(probe, "kill", name)
        f.start(wait_for=None)
        ui = UiDriver(f)
        cleanup(ui.close)
        ui.find()
        return f, ui

    def shot(self, ui, name):
        """The window's screenshot once it has painted everything."""
        self.assertTrue(ui.painted(), "the registration window is still painting")
        screenshot(name, ui.rect)

    def type_keys(self, ui, digits):
        ui.press(*[KEYS[d] for d in digits])

    def request_handle(self, folder):
        handles = [c["args"][1] for c in folder.calls("SetData") if c["args"][0] == "REQ_HANDLE"]
        self.assertTrue(handles, "no REQ_HANDLE given")
        return handles[-1]

    def assert_agent_started_for(self, folder, handle):
        self.assertRegex(handle, r"^[0-9A-F]{2,}$")
        starts = wait_until(lambda: folder.calls("AgentStart"), what="agent start")
        self.assertEqual(int(starts[-1]["args"][0]), int(handle, 16))
        wait_until(folder.agent_running, what="agent simulator running")

    def assert_config(self, folder, expected):
        """Config.ini reads as expected once the event worker, which starts after the start is
        logged, has written the day's number back."""
        try:
            wait_until(lambda: folder.config() == expected, timeout=30, what="Config.ini")
        except AssertionError:
            pass
        self.assertEqual(folder.config(), expected)

    def assert_secret_nowhere(self, folder, secret):
        forms = [secret.encode("cp949"), secret.encode("utf-16-le")]
        for root, _, files in os.walk(folder.dir):
            for name in files:
                data = open(os.path.join(root, name), "rb").read()
                for form in forms:
                    self.assertNotIn(form, data, "password found in " + os.path.join(root, name))

    # ---- first start and the two login modes ----

    def test_first_start_shows_window_and_business_login_starts_agent(self):
        f, ui = self.open_window()
        self.shot(ui, "register_business")
        self.assertEqual(ui.focus(), FIRST)
        self.assertFalse(ui.visible(FIND_ID))
        self.assertFalse(ui.visible(FIND_PW))
        self.type_keys(ui, "1234567890")
        ui.click(SECOND)
        self.type_keys(ui, "01")
        self.assertEqual((ui.text(FIRST), ui.text(SECOND)), ("1234567890", "01"))
        self.assertEqual(ui.pwchar(SECOND), 0, "a POS id is shown in clear")
        self.shot(ui, "register_business_keypad")
        ui.click(OK)
        self.assertTrue(ui.gone())
        f.wait_log("[CKestoOrderDlg::RunKestoAgentStartProcess] KestoAgentStartProcess Success !!!", timeout=40)
        handle = self.request_handle(f)
        # The registration hands everything to the agent: no separate agent run follows.
        self.assertEqual(registration_calls(f),
                         expected_calls("registernumber", "1234567890", "posid", "01", "bsnum", handle))
        self.assert_agent_started_for(f, handle)
        self.assert_config(f, logged_in({"Vestrim": "1234567890", "StoreId": "01", "TYPE": "bsnum"}, "5"))
        self.assertTrue(f.running())
        f.stop()

    def test_store_admin_login_keeps_password_off_screen_out_of_files_and_log(self):
        f, ui = self.open_window()
        ui.click(MODE_ADMIN)
        self.assertTrue(ui.visible(FIND_ID) and ui.visible(FIND_PW))
        self.assertEqual(ui.focus(), FIRST)
        ui.chars(FIRST, "owner01")
        ui.click(SECOND)
        ui.chars(SECOND, PASSWORD)
        self.assertEqual(ui.pwchar(SECOND), STAR)
        self.shot(ui, "register_admin_password")
        ui.key(SECOND, VK_RETURN)
        self.assertTrue(ui.gone())
        f.wait_log("KestoAgentStartProcess Success !!!", timeout=40)
        handle = self.request_handle(f)
        digest = "sha256:" + hashlib.sha256(PASSWORD.encode("cp949")).hexdigest()
        self.assertEqual(registration_calls(f), expected_calls("userid", "owner01", "userpw", digest, "admin", handle))
        self.assert_agent_started_for(f, handle)
        self.assert_config(f, logged_in({"userId": "owner01", "TYPE": "admin"}, "5"))
        f.stop()
        self.assert_secret_nowhere(f, PASSWORD)

    def test_mode_switch_masks_only_the_admin_password_and_empties_both_fields(self):
        f, ui = self.open_window()
        ui.chars(FIRST, "111")
        ui.click(SECOND)
        ui.chars(SECOND, "222")
        self.assertEqual(ui.pwchar(SECOND), 0)
        ui.click(MODE_ADMIN)
        self.assertEqual((ui.text(FIRST), ui.text(SECOND)), ("", ""))
        self.assertEqual(ui.pwchar(SECOND), STAR)
        self.assertEqual(ui.focus(), FIRST)
        self.shot(ui, "register_admin")
        ui.chars(FIRST, "owner")
        ui.click(MODE_ADMIN)  # already in this mode: nothing changes but the focus
        self.assertEqual(ui.text(FIRST), "owner")
        self.assertEqual(ui.focus(), FIRST)
        ui.click(MODE_BSNUM)
        self.assertEqual((ui.text(FIRST), ui.text(SECOND)), ("", ""))
        self.assertEqual(ui.pwchar(SECOND), 0)
        self.assertFalse(ui.visible(FIND_ID) or ui.visible(FIND_PW))
        ui.click(SECOND)
        self.type_keys(ui, "42")
        self.assertEqual(ui.text(SECOND), "42")
        ui.click(CANCEL)
        self.assertTrue(ui.gone())
        f.wait_exit()
        self.assertIn("RegisterPos Fail !!! [2] Process Close !!!", f.log())

    # ---- keypad and input rules ----

    def test_keypad_editing_follows_caret_selection_and_focus(self):
        f, ui = self.open_window()
        self.type_keys(ui, "12345")
        ui.setsel(FIRST, 3, 3)
        ui.click(BACK)
        self.assertEqual((ui.text(FIRST), ui.sel(FIRST)), ("1245", (2, 2)))
        ui.click(CLEAR)
        self.assertEqual((ui.text(FIRST), ui.sel(FIRST)), ("", (0, 0)))
        ui.click(BACK)
        self.assertEqual(ui.text(FIRST), "")
        self.type_keys(ui, "12345")
        ui.setsel(FIRST, 1, 4)
        ui.click(KEYS["9"])
        self.assertEqual((ui.text(FIRST), ui.sel(FIRST)), ("195", (2, 2)))
        ui.setsel(FIRST, 0, 2)
        ui.click(BACK)
        self.assertEqual((ui.text(FIRST), ui.sel(FIRST)), ("5", (0, 0)))
        # Pressed on a key, released elsewhere: nothing.
        ui.down(KEYS["4"])
        ui.up(FIRST)
        ui.down(KEYS["4"])
        ui.up(KEYS["5"])
        self.assertEqual(ui.text(FIRST), "5")
        # Typing stops at 20 characters; the keypad writes past it.
        ui.click(CLEAR)
        ui.chars(FIRST, "123456789012345678901")
        self.assertEqual(ui.text(FIRST), "12345678901234567890")
        ui.click(KEYS["7"])
        self.assertEqual(ui.text(FIRST), "123456789012345678907")
        # The keypad writes into the field that has the focus.
        ui.click(SECOND)
        ui.click(KEYS["3"])
        self.assertEqual(ui.text(SECOND), "3")
        self.assertEqual(ui.focus(), SECOND)
        # With the focus on another control, the keypad moves it to the first field.
        ui.click(UNINSTALL)
        self.assertEqual(ui.box(), MESSAGES[106])
        ui.answer(IDNO)
        self.assertEqual(ui.focus(), UNINSTALL)
        ui.click(KEYS["8"])
        self.assertEqual(ui.focus(), FIRST)
        self.assertEqual(ui.text(FIRST)[-1], "8")
        # Escape and Alt+F4 never end the window.
        ui.key(FIRST, VK_ESCAPE)
        ui.syskey(FIRST, VK_F4)
        self.assertEqual(ui.find(2000), ui.rect)
        self.assertEqual(f.calls("RegisterShopEx"), [])
        f.kill()

    def test_login_with_an_empty_field_asks_for_the_login_and_calls_nothing(self):
        f, ui = self.open_window()
        self.type_keys(ui, "1234567890")
        ui.click(OK)
        self.assertEqual(ui.box(), MESSAGES[127])
        time.sleep(0.5)
        screenshot("register_message_empty_field")
        ui.answer(IDOK)
        self.assertIn("[CDlgRegisterPos::LoginKestoOrder] Messagebox : 로그인 정보를 입력해주세요.", f.log())
        self.assertEqual([c for c in f.calls() if c["call"] in ("SetData", "RegisterShopEx")], [])
        ui.key(FIRST, VK_RETURN)
        self.assertEqual(ui.box(), MESSAGES[127])
        ui.answer(IDOK)
        self.assertEqual(f.calls("RegisterShopEx"), [])
        f.kill()

    def test_blanks_around_a_login_field_go_and_blanks_only_are_an_empty_field(self):
        # (mode button, first field, second field, what reaches the agent library and Config.ini); None:
        # blanks only, asked for the login with nothing called. An id goes trimmed, a password as typed.
        admin_password = " pw 7 "
        digest = "sha256:" + hashlib.sha256(admin_password.encode("cp949")).hexdigest()
        cases = [(MODE_BSNUM, [("1234567890", "   "), ("  ", "01"), (" ", "     ")],
                  ("  2208100001 ", " POS7  "),
                  ("registernumber", "2208100001", "posid", "POS7", "bsnum"),
                  {"Vestrim": "2208100001", "StoreId": "POS7", "TYPE": "bsnum"}),
                 (MODE_ADMIN, [("owner01", "  "), ("   ", admin_password)],
                  (" owner01 ", admin_password),
                  ("userid", "owner01", "userpw", digest, "admin"),
                  {"userId": "owner01", "TYPE": "admin"})]
        for mode, blanks, typed, sent, stored in cases:
            with self.subTest(mode=mode), contextlib.ExitStack() as stack:
                f, ui = self.open_window(stack=stack)
                ui.click(mode)
                for first, second in blanks + [typed]:
                    for field, text in ((FIRST, first), (SECOND, second)):
                        ui.setsel(field, 0, -1)
                        ui.chars(field, text)
                    self.assertEqual((ui.text(FIRST), ui.text(SECOND)), (first, second))
                    ui.click(OK)
                    if (first, second) == typed:
                        break
                    self.assertEqual(ui.box(), MESSAGES[127], (first, second))
                    ui.answer(IDOK)
                    self.assertEqual(f.calls("SetData") + f.calls("RegisterShopEx"), [], (first, second))
                    # The fields stay as typed.
                    self.assertEqual((ui.text(FIRST), ui.text(SECOND)), (first, second))
                self.assertTrue(ui.gone())
                f.wait_log("KestoAgentStartProcess Success !!!", timeout=40)
                handle = self.request_handle(f)
                self.assertEqual(registration_calls(f), expected_calls(*sent, handle))
                self.assert_config(f, logged_in(stored, "5"))
                f.stop()

    # ---- results of the registration ----

    def test_each_registration_result_gives_its_message_and_stored_keys(self):
        # (scripted RegisterShopEx result or "missing", logged value, message id or None for success)
        cases = [(7, 7, None), (-1, -1, 105), (-2, -2, 122), (0, 0, 123), (-3, -3, 123), ("missing", -4, 126)]
        for scripted, logged, message in cases:
            with self.subTest(result=scripted), contextlib.ExitStack() as stack:
                if scripted == "missing":
                    f, ui = self.open_window(library="Wiltan_IF_NoRegisterShopEx.dll", stack=stack)
                else:
                    f, ui = self.open_window(agent_results={"Result": {"RegisterShopEx": scripted}}, stack=stack)
                self.type_keys(ui, "2208100001")
                ui.click(SECOND)
                ui.chars(SECOND, "POS7")
                ui.click(OK)
                if message is None:
                    self.assertTrue(ui.gone())
                    f.wait_log("KestoAgentStartProcess Success !!!", timeout=40)
                    self.assert_config(f, logged_in({"Vestrim": "2208100001", "StoreId": "POS7", "TYPE": "bsnum"}, "5"))
                    continue
                self.assertEqual(ui.box(), MESSAGES[message])
                if scripted == -1:
                    time.sleep(0.5)
                    screenshot("register_error_message")
                ui.answer(IDOK)
                text = MESSAGES[message].replace("\n", " ")
                self.assertIn("[CDlgRegisterPos::RunRegisterShop] nErrorValue : %d Messagebox : %s" % (logged, text),
                              f.log())
                calls = [c[0] for c in registration_calls(f)]
                self.assertEqual(calls, ["SetData"] * 6 + (["RegisterShopEx"] if scripted != "missing" else []))
                # Nothing stored, the window stays with the fields as typed.
                self.assertEqual(f.config(), UNREGISTERED)
                self.assertEqual((ui.text(FIRST), ui.text(SECOND)), ("2208100001", "POS7"))
                ui.click(CANCEL)
                self.assertTrue(ui.gone())
                f.wait_exit()

    # ---- the partner site and the uninstaller ----

    def test_partner_pages_open_only_from_an_https_base_address(self):
        cases = [(None, "[PARTNER] BaseUrl is not set in KestoEndpoints.ini"),
                 ("http://partner.example", "[PARTNER] BaseUrl is not an https address [http://partner.example]"),
                 ("https://partner.example/", None)]
        for base, reason in cases:
            with self.subTest(base=base), contextlib.ExitStack() as stack:
                f = ProgramFolder(config=UNREGISTERED)
                stack.callback(f.cleanup)
                if base:
                    with open(f.path("KestoEndpoints.ini"), "wb") as out:
                        out.write(("[PARTNER]\r\nBaseUrl=%s\r\n" % base).encode("cp949"))
                shutil.copy(os.path.join(TESTS_DIR, "outside", "KestoBrowserStandin.exe"), f.path("KestoBrowserStandin.exe"))
                self.use_browser(f.path("KestoBrowserStandin.exe"))
                f.start(wait_for=None)
                ui = UiDriver(f)
                stack.callback(ui.close)
                ui.find()
                self.assertTrue(ui.topmost())
                ui.click(MODE_ADMIN)
                ui.click(FIND_ID)
                ui.click(FIND_PW)
                self.assertFalse(ui.topmost())
                if reason:
                    f.wait_log(reason, count=2)
                    time.sleep(1)
                    self.assertEqual(started(f), [])
                else:
                    rows = wait_until(lambda: len(started(f)) == 2 and started(f), what="two pages opened")
                    pages = sorted((r["args"][0].split()[-1].strip('"'), r["args"][2]) for r in rows)
                    self.assertEqual(pages, [("https://partner.example/user/id", "3"),
                                             ("https://partner.example/user/pw", "1")])

    def use_browser(self, exe):
        """Points the https protocol of the test's Wine prefix at the browser stand-in, for this test."""
        key = r"HKLM\Software\Classes\https\shell\open\command"
        before = subprocess.run([WINE64, "reg", "query", key, "/ve"], capture_output=True, timeout=60).stdout
        subprocess.run([WINE64, "reg", "add", key, "/ve", "/d", '"%s" "%%1"' % wine_path(exe), "/f"],
                       capture_output=True, timeout=60, check=True)
        old = None
        for line in before.decode("utf-8", "replace").splitlines():
            if "REG_SZ" in line:
                old = line.split("REG_SZ", 1)[1].strip()
        if old:
            self.addCleanup(subprocess.run, [WINE64, "reg", "add", key, "/ve", "/d", old, "/f"], capture_output=True,
                            timeout=60)

    def test_uninstall_asks_then_starts_the_uninstaller_of_the_program_folder(self):
        f, ui = self.open_window(outside=("KestoOrderUnInstall.exe", "unins000.exe"))
        ui.click(UNINSTALL)
        self.assertEqual(ui.box(), MESSAGES[106])
        time.sleep(0.5)
        screenshot("register_uninstall_question")
        ui.answer(IDNO)
        ui.click(UNINSTALL)
        self.assertEqual(ui.box(), MESSAGES[106])
        ui.answer(IDYES)
        rows = wait_until(lambda: started(f), what="uninstaller started")
        self.assertEqual(len(rows), 1)
        exe = wine_path(f.path("KestoOrderUnInstall.exe"))
        self.assertEqual(rows[0]["call"], "KestoOrderUnInstall.exe")
        self.assertEqual(rows[0]["args"][0], '"%s" ' % exe)
        self.assertEqual(rows[0]["args"][1].lower(), wine_path(f.dir).lower())
        # The uninstaller records its start before the window has logged it.
        f.wait_log("[CDlgRegisterPos::OnBnClickedButtonUninstall] ExcuteUnInstall Success... [%s]" % exe)
        self.assertIn("[CDlgRegisterPos::OnBnClickedButtonUninstall] 케스토오더 프로그램을 삭제하시겠습니까?. Result(7)", f.log())
        self.assertEqual(ui.find(2000), ui.rect, "the window stays while the uninstaller runs")
        f.kill()

    def test_uninstall_falls_back_to_the_second_uninstaller_and_fails_without_any(self):
        for outside in (("unins000.exe",), ()):
            with self.subTest(outside=outside), contextlib.ExitStack() as stack:
                f, ui = self.open_window(outside=outside, stack=stack)
                ui.click(UNINSTALL)
                ui.box()
                ui.answer(IDYES)
                if outside:
                    # The first row is the window's start (the uninstaller may then start a copy of itself).
                    row = wait_until(lambda: started(f), what="uninstaller started")[0]
                    self.assertEqual((row["call"], row["args"][0]), ("unins000.exe", '"%s" ' % wine_path(f.path("unins000.exe"))))
                    continue
                self.assertEqual(ui.box(), MESSAGES[107])
                ui.answer(IDOK)
                self.assertTrue(ui.gone())
                f.wait_exit()
                self.assertIn("[CDlgRegisterPos::OnBnClickedButtonUninstall] ExcuteUnInstall Fail... []", f.log())

    def test_the_uninstaller_comes_above_the_window_which_is_top_most_again_after_it(self):
        # (uninstaller, whether it hands its work to a copy of itself and ends at once)
        for name, hands_over in (("KestoOrderUnInstall.exe", False), ("unins000.exe", True)):
            with self.subTest(name), contextlib.ExitStack() as stack:
                f, ui = self.open_window(outside=(name,), stack=stack)
                self.assertTrue(ui.topmost())
                ui.click(UNINSTALL)
                self.assertEqual(ui.box(), MESSAGES[106])
                ui.answer(IDYES)
                rows = wait_until(lambda: len(started(f)) >= (2 if hands_over else 1) and started(f),
                                  what="the uninstaller's window process")
                # Not top-most any more when the uninstaller started, and its window came above.
                self.assertEqual(rows[0]["args"][3], "topmost 0")
                self.assertEqual(wait_until(lambda: uninstaller_windows(f), what="the uninstaller's window"),
                                 ["above 1"])
                self.assertFalse(ui.topmost())
                if hands_over:
                    # The started process has ended; the copy it handed over to still runs.
                    time.sleep(2)
                    self.assertFalse(ui.topmost(), "top-most again while the uninstaller's copy runs")
                else:
                    time.sleep(1)
                    ds.screenshot("register_uninstaller_above")
                self.assertEqual(ui.find(2000), ui.rect, "the window stays while the uninstaller runs")
                self.assertEqual(ds.shell("press", UNINSTALLER_TITLE, IDOK), "1")
                wait_until(ui.topmost, what="the window top-most again")
                f.wait_log("[CDlgRegisterPos::OnTimer] UnInstaller ended. TopMost [1]")
                self.assertTrue(f.running())

    def test_after_a_find_page_an_ending_uninstaller_leaves_the_window_as_it_is(self):
        f, ui = self.open_window(outside=("KestoOrderUnInstall.exe",))
        ui.click(UNINSTALL)
        ui.box()
        ui.answer(IDYES)
        wait_until(lambda: uninstaller_windows(f), what="the uninstaller's window")
        ui.click(MODE_ADMIN)
        ui.click(FIND_ID)
        self.assertEqual(ds.shell("press", UNINSTALLER_TITLE, IDOK), "1")
        f.wait_log("[CDlgRegisterPos::OnTimer] UnInstaller ended. TopMost [0]")
        self.assertFalse(ui.topmost())

    # ---- a login the settings file refuses ----

    def test_a_login_config_ini_refuses_is_not_taken_and_the_window_keeps_the_entries(self):
        # (mode button, first field, second field typed, Config.ini afterwards once the file takes it)
        cases = [(MODE_BSNUM, "2208100001", "POS7", logged_in({"Vestrim": "2208100001", "StoreId": "POS7", "TYPE": "bsnum"}, "5")),
                 (MODE_ADMIN, "owner01", PASSWORD, logged_in({"userId": "owner01", "TYPE": "admin"}, "5"))]
        for mode, first, second, stored in cases:
            with self.subTest(mode=mode), contextlib.ExitStack() as stack:
                f, ui = self.open_window(stack=stack)
                config = f.path("Config.ini")
                before = open(config, "rb").read()
                # The tests run as root, who may write any file: the immutable flag refuses root too.
                if subprocess.run(["chattr", "+i", config], capture_output=True).returncode != 0:
                    self.skipTest("the file system has no immutable flag")
                stack.callback(subprocess.run, ["chattr", "-i", config], capture_output=True)
                ui.click(mode)
                ui.chars(FIRST, first)
                ui.click(SECOND)
                ui.chars(SECOND, second)
                ui.click(OK)
                self.assertEqual(ui.box(), MESSAGES[124])
                if mode == MODE_BSNUM:
                    time.sleep(0.5)
                    screenshot("register_login_not_saved")
                ui.answer(IDOK)
                log = f.log()
                key = "Vestrim" if mode == MODE_BSNUM else "userId"
                self.assertIn("[ERROR] [CDlgRegisterPos::SaveRegisterInfo] WritePrivateProfileString [POS] %s Fail... [5] "
                              % key, log)
                self.assertIn("[ERROR] [CDlgRegisterPos::RunRegisterShop] Messagebox : " + MESSAGES[124].replace("\n", " "),
                              log)
                self.assertNotIn(first, log)
                self.assertEqual(open(config, "rb").read(), before)
                # Not logged in: the window stays with what was typed, the password too.
                self.assertEqual(ui.find(2000), ui.rect)
                self.assertEqual(ui.text(FIRST), first)
                self.assertEqual(ui.text(SECOND), second)
                self.assertNotIn("KestoAgentStartProcess Success", log)
                # Once the file takes writes again, the same login goes through as it stands.
                subprocess.run(["chattr", "-i", config], capture_output=True, check=True)
                ui.click(OK)
                self.assertTrue(ui.gone())
                f.wait_log("KestoAgentStartProcess Success !!!", timeout=40)
                self.assert_config(f, stored)
                f.stop()
                self.assert_secret_nowhere(f, PASSWORD)

    # ---- re-registration after the shop data changed ----

    def test_shop_update_registers_silently_with_the_stored_keys(self):
        f = ProgramFolder(config=REGISTERED)
        self.addCleanup(f.cleanup)
        f.start()
        before = len(f.calls())
        f.post(WM_WILTAN_UPDATE_SHOP)
        wait_until(lambda: f.calls("RegisterShopEx"), what="silent registration")
        # The registration started the agent again, so the check after it finds it running.
        f.wait_log("[Wiltan.exe] [CKestoOrderDlg::WiltanRunningCheckAndStart] ProcessRunning", timeout=30)
        wait_until(f.agent_running, what="agent simulator running")
        handle = self.request_handle(f)
        calls = [(c["call"], tuple(c["args"])) for c in f.calls()[before:] if c["call"] in ("SetData", "RegisterShopEx")]
        self.assertEqual(calls[:7], expected_calls("registernumber", "1234567890", "posid", "POS01", "bsnum", handle))
        self.assertEqual(f.config(), logged_in({"Vestrim": "1234567890", "StoreId": "POS01", "TYPE": "bsnum"}, "5"))
        ui = UiDriver(f)
        self.addCleanup(ui.close)
        self.assertEqual(ui.ask("find 1000"), "none")
        f.stop()

    def test_failed_silent_registration_opens_the_window_prefilled_without_messages(self):
        f = ProgramFolder(config=REGISTERED, agent_results={"Result": {"RegisterShopEx": -2}})
        self.addCleanup(f.cleanup)
        f.start()
        f.post(WM_WILTAN_UPDATE_SHOP)
        ui = UiDriver(f)
        self.addCleanup(ui.close)
        ui.find()
        self.assertEqual((ui.text(FIRST), ui.text(SECOND)), ("1234567890", "POS01"))
        self.assertIsNone(ui.box(1500))
        self.assertNotIn("nErrorValue", f.log())
        self.shot(ui, "register_prefilled")
        ui.click(CANCEL)
        self.assertTrue(ui.gone())
        f.wait_exit()
        self.assertIn("[CKestoOrderDlg::Msg_WiltanUpdateShop] RegisterPos Fail !!! [2] Process Close !!!", f.log())


if __name__ == "__main__":
    unittest.main()
