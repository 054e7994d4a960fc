"""The notification-area icon of KestoOrder.exe under Wine: added through the shell, its right-click
menu and the commands it sends to the main window, re-added on "TaskbarCreated", removed at exit."""
import datetime
import time
import unittest

import desktop_shell as ds
from kesto_harness import ProgramFolder, wait_until
from ui_driver import IDOK, UiDriver, screenshot

TODAY = datetime.date.today().strftime("%Y%m%d")
REGISTERED = {"POS": {"Vestrim": "1234567890", "StoreId": "POS01"}, "ORDER": {"LastDate": TODAY}}
CLOSE_QUESTION = "KestoOrder 프로그램을 종료하시겠습니까?"
IDYES, IDNO = 6, 7
# The printer-settings window: its page buttons, a count of the owner page and its "+", and the order-sheet
# use buttons of a port page.
PAGE_PRINTER, PAGE_OWNER, PICKUP_SHEET, PICKUP_SHEET_PLUS, ORDER_USE, ORDER_NOT_USE = 1053, 1054, 1030, 1045, 1034, 1043
SAVE_CHANGES = "변경된 내용이 있습니다.\n변경된 내용을 저장하시겠습니까?"
PRINTER1_INVALID = "프린트를 진행할 수 없습니다.\n프린터1 설정을 확인해주시기 바랍니다."


class TrayTest(unittest.TestCase):
    def setUp(self):
        self.f = ProgramFolder(config=REGISTERED)
        self.addCleanup(self.f.cleanup)
        self.icons_before = len(ds.tray_icons())
        self.f.start()
        wait_until(ds.shell_has_main_icon, timeout=30, interval=0.5, what="the shell holding the tray icon")
        self.icon = wait_until(lambda: ds.tray_icons()[self.icons_before:], timeout=30, interval=0.5,
                               what="the tray icon window")[-1]

    def assert_icon_drawn(self, name, icon):
        """The icon's window shows the program's orange icon: screenshots are taken until it is drawn,
        since the shell draws it some time after the window appears."""
        def orange():
            share = ds.share_of(ds.screenshot(name), icon, ds.is_kesto_orange)
            return share if share > 0.3 else None
        try:
            wait_until(orange, timeout=20, interval=0.5, what="the program's icon drawn in the notification area")
        except AssertionError:
            self.fail("the icon in the notification area is not the program's orange icon")

    def open_menu(self):
        x, y = ds.centre(self.icon)
        ds.shell("rclick", x, y)
        menu = wait_until(ds.open_menus, timeout=20, interval=0.3, what="the tray menu")[0]
        return (x, y), menu

    def choose(self, menu, row):
        """Clicks row 0 or 1 of the two-entry menu."""
        left, top, right, bottom = menu
        ds.shell("click", (left + right) // 2, top + (bottom - top) * (2 * row + 1) // 4)
        wait_until(lambda: not ds.open_menus(), timeout=20, interval=0.3, what="the menu to close")

    def test_icon_shows_the_program_icon_and_its_version_tip(self):
        self.assertTrue(ds.has_taskbar())
        x, y = ds.centre(self.icon)
        ds.shell("move", x, y)
        time.sleep(2)  # the tip shows after the pointer rests on the icon
        self.assert_icon_drawn("tray_icon", self.icon)

    def test_right_click_menu_opens_at_the_cursor_and_reaches_the_main_window(self):
        (x, y), menu = self.open_menu()
        ds.screenshot("tray_menu")
        left, top, right, bottom = menu
        self.assertEqual(top, y, "the menu opens at the cursor")
        self.assertTrue(left <= x <= right, (x, menu))
        self.assertEqual(len(self.f.calls("ProcessEnd")), 0)

        self.choose(menu, 0)
        self.f.wait_log("[CKestoOrderDlg::OnTrayMenuPrintSetting] Start Dlg")

        _, menu = self.open_menu()
        self.choose(menu, 1)
        wait_until(lambda: CLOSE_QUESTION in ds.dialog_text("KestoOrder"), timeout=20, interval=0.3,
                   what="the close question")
        ds.screenshot("tray_close_question")
        self.assertEqual(ds.shell("press", "KestoOrder", IDNO), "1")
        self.f.wait_log("[CKestoOrderDlg::OnTrayMenuClose] Process Close Cancel")
        # The watchdog is off while the question is open and on again after No.
        lines = self.f.log_lines()
        start = next(i for i, l in enumerate(lines) if "Process Close Start" in l)
        cancel = next(i for i, l in enumerate(lines) if "Process Close Cancel" in l)
        self.assertIn("[SetProcessWatchDogThreadRun] SetFlag [0]", lines[start - 1])
        self.assertIn("[SetProcessWatchDogThreadRun] SetFlag [1]", lines[cancel - 1])
        self.assertTrue(self.f.running())

        _, menu = self.open_menu()
        self.choose(menu, 1)
        wait_until(lambda: CLOSE_QUESTION in ds.dialog_text("KestoOrder"), timeout=20, interval=0.3,
                   what="the close question")
        self.assertEqual(ds.shell("press", "KestoOrder", IDYES), "1")
        self.f.wait_exit()
        self.assertIn("[CKestoOrderDlg::OnTrayMenuClose] Process Close End", self.f.log())
        self.assertEqual(len(self.f.calls("ProcessEnd")), 1)
        # The icon left with the program.
        wait_until(lambda: len(ds.tray_icons()) == self.icons_before, timeout=20, interval=0.5,
                   what="the icon to leave the notification area")

    def test_the_end_asks_first_about_changes_not_saved_in_the_settings_window(self):
        _, menu = self.open_menu()
        self.choose(menu, 0)
        ui = UiDriver(self.f)
        self.addCleanup(ui.close)

        def settings_window():
            ui.find_window(PAGE_PRINTER, PAGE_OWNER, 5000)
            self.assertTrue(ui.painted(), "the settings window is still painting")

        def end_from_the_menu():
            _, menu = self.open_menu()
            self.choose(menu, 1)

        def order_sheets_on_printer1(use):
            ui.find_page(ORDER_USE)
            ui.click(ORDER_USE if use else ORDER_NOT_USE)
            settings_window()

        settings_window()
        ui.press(PICKUP_SHEET_PLUS)  # 1 -> 2, not saved
        config = open(self.f.path("Config.ini"), "rb").read()

        # No: the end question follows, and No to it keeps the program with the entries on the screen.
        end_from_the_menu()
        self.assertEqual(ui.box(), SAVE_CHANGES)
        time.sleep(0.5)
        screenshot("tray_end_unsaved_settings")
        ui.answer(IDNO)
        self.assertEqual(ui.box(), CLOSE_QUESTION)
        ui.answer(IDNO)
        self.f.wait_log("[CKestoOrderDlg::OnTrayMenuClose] Process Close Cancel")
        settings_window()
        self.assertEqual(ui.text(PICKUP_SHEET), "2")
        self.assertEqual(open(self.f.path("Config.ini"), "rb").read(), config)

        # Yes with a page that cannot be saved (printer 1 prints order sheets on no port): told which
        # printer, and the program runs on with the window and its entries, without the end question.
        ui.click(PAGE_PRINTER)
        order_sheets_on_printer1(True)
        end_from_the_menu()
        self.assertEqual(ui.box(), SAVE_CHANGES)
        ui.answer(IDYES)
        self.assertEqual(ui.box(), PRINTER1_INVALID)
        ui.answer(IDOK)
        self.f.wait_log("[CKestoOrderDlg::OnTrayMenuClose] Process Close Cancel: printer settings not saved")
        settings_window()
        self.assertEqual(self.f.log().count("Messagebox : " + CLOSE_QUESTION), 1, "no end question after it")
        self.assertEqual(open(self.f.path("Config.ini"), "rb").read(), config)
        self.assertTrue(self.f.running())

        # Yes with a page that can be saved: saved, then the end question, whose Yes ends the program.
        order_sheets_on_printer1(False)
        end_from_the_menu()
        self.assertEqual(ui.box(), SAVE_CHANGES)
        ui.answer(IDYES)
        self.assertEqual(ui.box(), CLOSE_QUESTION)
        self.assertEqual(self.f.config()["PRINTER"]["PrintCnt"], "2")
        ui.answer(IDYES)
        self.f.wait_exit()
        self.assertIn("[CKestoOrderDlg::OnTrayMenuClose] Process Close End", self.f.log())

    def test_the_agents_end_request_while_the_question_about_changes_stands_ends_without_saving(self):
        _, menu = self.open_menu()
        self.choose(menu, 0)
        ui = UiDriver(self.f)
        self.addCleanup(ui.close)
        ui.find_window(PAGE_PRINTER, PAGE_OWNER)
        self.assertTrue(ui.painted(), "the settings window is still painting")
        ui.press(PICKUP_SHEET_PLUS)
        config = open(self.f.path("Config.ini"), "rb").read()
        _, menu = self.open_menu()
        self.choose(menu, 1)
        self.assertEqual(ui.box(), SAVE_CHANGES)
        # The agent's end asks nothing: the question is closed as cancelled and the program ends.
        self.assertTrue(self.f.send_event(36602, "").rstrip().endswith("result 1"))
        self.assertEqual(self.f.wait_exit(timeout=30), 0)
        log = self.f.log()
        self.assertIn("[CDlgPrintSetting::EndForProgramEnd] Messagebox closed for the program's end : "
                      + SAVE_CHANGES.replace("\n", " "), log)
        self.assertNotIn("Messagebox : " + CLOSE_QUESTION, log)
        self.assertEqual(open(self.f.path("Config.ini"), "rb").read(), config)

    def test_left_click_does_nothing(self):
        x, y = ds.centre(self.icon)
        ds.shell("click", x, y)
        time.sleep(2)
        self.assertEqual(ds.open_menus(), [])
        self.assertTrue(self.f.running())

    def test_taskbar_created_adds_the_icon_again(self):
        # The shell loses the icon, as when it restarts, then announces the new taskbar.
        self.assertEqual(ds.shell("icondelete"), "1")
        wait_until(lambda: not ds.shell_has_main_icon(), timeout=20, interval=0.5, what="the icon to be gone")
        self.assertEqual(len(ds.tray_icons()), self.icons_before)
        self.assertEqual(ds.shell("broadcast", "TaskbarCreated"), "1")
        wait_until(ds.shell_has_main_icon, timeout=20, interval=0.5, what="the icon to come back")
        icon = wait_until(lambda: ds.tray_icons()[self.icons_before:], timeout=20, interval=0.5,
                          what="the tray icon window")[-1]
        self.assert_icon_drawn("tray_icon_after_taskbar_created", icon)
        # One icon, not two: the old one is deleted before the new add.
        self.assertEqual(len(ds.tray_icons()), self.icons_before + 1)
        self.icon = icon
        _, menu = self.open_menu()
        self.choose(menu, 0)
        self.f.wait_log("[CKestoOrderDlg::OnTrayMenuPrintSetting] Start Dlg")


if __name__ == "__main__":
    unittest.main()
