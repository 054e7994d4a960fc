"""The printer-settings window under Wine: opened by the tray menu and by event 36603, its two pages,
the owner page's counts, options and sizes, saving into Config.ini and printing with what was saved
(printer emulator on 127.0.0.1), closing with and without changes, the test print (also while orders
print on the same serial printer, and beside orders on LAN printers: its boxes and its wait for a busy
printer hold no printer and no event), and the start-up check of the printers in use."""
import contextlib
import datetime
import json
import os
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
sys.path.insert(0, os.path.join(ROOT, "printing", "tests"))

import desktop_shell as ds  # noqa: E402
from escpos_emulator import Emulator  # noqa: E402
from port_probe import SerialLink  # noqa: E402
from kesto_harness import WINE64, free_loopback_port, lan_printer, wait_until, wine_path, write_ini  # noqa: E402
from test_printing import FlakyLink, Printers, Program, load_order  # noqa: E402
from ui_driver import IDNO, IDOK, IDYES, TESTS_DIR, VK_ESCAPE, VK_F4, VK_RETURN, UiDriver, screenshot  # noqa: E402
from kesto_shard import load_tests  # noqa: F401  (run as shards side by side)

TODAY = datetime.date.today().strftime("%Y%m%d")
READER = os.path.join(TESTS_DIR, "shared_memory_reader.exe")
VK_SPACE = 0x20

# Controls of the window (template 130).
SAVE, TEST, CLOSE, TAB1, TAB2, PAGE_PRINTER, PAGE_OWNER = 1003, 1005, 1043, 1034, 1048, 1053, 1054
PICKUP_SHEET, PICKUP_RECEIPT, DELIVERY_SHEET, DELIVERY_RECEIPT = 1030, 1031, 1032, 1033
PICKUP_SHEET_MINUS, PICKUP_SHEET_PLUS, DELIVERY_SHEET_MINUS, DELIVERY_SHEET_PLUS = 1044, 1045, 1046, 1047
PICKUP_RECEIPT_MINUS, PICKUP_RECEIPT_PLUS, DELIVERY_RECEIPT_MINUS, DELIVERY_RECEIPT_PLUS = 1049, 1050, 1051, 1052
MENUNAME = {"S": 1065, "M": 1066, "L": 1067}
CUSTOMER = {"S": 1059, "M": 1055, "L": 1056}
RIDER = {"S": 1060, "M": 1057, "L": 1058}
ORIGIN_SIZE = {"S": 1063, "M": 1061, "L": 1062}
OPTIONGROUP_ON, OPTIONGROUP_OFF, ORIGIN_ON, ORIGIN_OFF = 1064, 1068, 1071, 1072
OWNER_CONTROLS = [PICKUP_SHEET, PICKUP_RECEIPT, DELIVERY_SHEET, DELIVERY_RECEIPT, OPTIONGROUP_ON, ORIGIN_OFF,
                  MENUNAME["S"], CUSTOMER["L"], RIDER["M"], ORIGIN_SIZE["L"]]
PRINTER_CONTROLS = [TAB1, TAB2, TEST]
# Controls of the port page (template 164) used here.
RECEIPT_USE, LAN_IP, LAN_PORT = 1035, 1039, 1040

MESSAGES = {
    102: "프린트를 진행할 수 없습니다.\n프린터%d 설정을 확인해주시기 바랍니다.",
    103: "프린터%d 연결이 되지 않습니다.\n정상적으로 연결되어있는지 확인해주시기 바랍니다.",
    104: "프린트가 정상 진행되었는지 확인해주시기 바랍니다.",
    110: "프린트를 진행할 수 없습니다.\n프린터 설정을 다시 확인해주시기 바랍니다.",
    114: "저장되었습니다.",
    115: "설정을 저장할 수 없습니다.\n저장 전 설정으로 계속 출력됩니다.\n케스토오더 '장애접수'를 진행해주시기 바랍니다.",
    117: "변경된 내용이 있습니다.\n변경된 내용을 저장하시겠습니까?",
    118: "프린터%d 주문서, 영수증 출력 설정을 확인해주시기 바랍니다.",
    145: "프린터%d에서 주문서를 출력하고 있습니다.\n출력이 끝난 뒤 다시 시도해주시기 바랍니다.",
}
COUNTS = {"PrintCnt": 1, "DeliveryPrintCnt": 1, "PickupPaymentPrintCnt": 0, "DeliveryPaymentPrintCnt": 1}


def sheet_marks(test, emu, jobs=None):
    """("test" or the order's number) for every cut sheet of the emulator's jobs (all so far by default);
    a sheet holding both fails the test."""
    found = []
    for job in list(emu.jobs) if jobs is None else jobs:
        for sheet in emu.job_text(job).split("CUT\n")[:-1]:
            marks = [l.split("주문번호:")[1].rstrip("|").strip() for l in sheet.splitlines() if "주문번호:" in l]
            if "테스트 출력입니다." in sheet:
                marks.append("test")
            test.assertEqual(len(marks), 1, sheet)
            found += marks
    return found


def changes_from_outside(key, value):
    """(name, change) for the two ways a [PRINTER] key changes behind the window: a settings push, and an
    edit of "Config.ini"; a change takes the Program."""
    def push(k):
        k.run(36604, [{"section": "PRINTER", "key": key, "value": value}])

    def edit(k):
        config = k.f.config()
        config["PRINTER"][key] = value
        write_ini(k.f.path("Config.ini"), config)
    return (("a push", push), ("an edit of the file", edit))


class SettingsWindow:
    """The running program's settings window through the UI driver."""

    def __init__(self, test, folder):
        self.f = folder
        self.ui = UiDriver(folder)
        test.addCleanup(self.ui.close)

    def open_by_event(self):
        self.f.send_event(36603, "")
        return self.found()

    def found(self):
        rect = self.ui.find_window(PAGE_PRINTER, PAGE_OWNER)
        # The pictures are rendered at the first paint: the window is used once it has painted.
        assert self.ui.painted(), "the settings window is still painting"
        return rect

    def shot(self, name):
        assert self.ui.painted(), "the settings window is still painting"
        screenshot(name, self.ui.rect)
        # The X server grab of the screenshot reaches Wine late, as focus events that can end the
        # mouse capture of a click in progress.
        time.sleep(0.8)

    def page(self):
        owner = all(self.ui.visible(c) for c in OWNER_CONTROLS)
        printer = all(self.ui.visible(c) for c in PRINTER_CONTROLS)
        if owner and not any(self.ui.visible(c) for c in PRINTER_CONTROLS):
            return "owner"
        if printer and not any(self.ui.visible(c) for c in OWNER_CONTROLS):
            return "printer"
        return "mixed"

    def counts(self):
        return [self.ui.text(c) for c in (DELIVERY_SHEET, PICKUP_SHEET, DELIVERY_RECEIPT, PICKUP_RECEIPT)]

    def retype(self, control, text):
        """Replaces the text of a port page's field, then looks to the window again."""
        self.ui.find_page(control)
        self.ui.setsel(control, 0, -1)
        self.ui.chars(control, text)
        self.found()

    def field(self, control):
        """The text of a port page's field."""
        self.ui.find_page(control)
        text = self.ui.text(control)
        self.found()
        return text


class PrintSettingWindowTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.p = Printers(["kitchen", "receipt"])

    @classmethod
    def tearDownClass(cls):
        cls.p.stop()

    def start(self, **changes):
        """The program with kitchen printer 1 and receipt printer 2 on the emulators; changes: [PRINTER] keys."""
        keys = dict(COUNTS)
        keys.update(lan_printer(1, self.p.ports["kitchen"], 1, 0, "주방"))
        keys.update(lan_printer(2, self.p.ports["receipt"], 0, 1, "카운터"))
        keys.update(changes)
        k = Program(keys)
        self.addCleanup(k.stop)
        return k, SettingsWindow(self, k.f)

    def test_event_opens_owner_page_pages_switch_keys_do_nothing_close_hides(self):
        k, w = self.start()
        w.open_by_event()
        self.assertEqual(w.page(), "owner")
        self.assertEqual(w.counts(), ["1", "1", "1", "0"])
        w.shot("print_setting_owner")
        for vk in (VK_RETURN, VK_ESCAPE, VK_SPACE):
            w.ui.key(PICKUP_SHEET, vk)
        w.ui.key(PAGE_PRINTER, VK_SPACE)
        w.ui.syskey(PICKUP_SHEET, VK_F4)
        self.assertEqual(w.ui.find_window(PAGE_PRINTER, PAGE_OWNER, 2000), w.ui.rect)
        self.assertEqual(w.page(), "owner", "Space pressed no page button")

        w.ui.click(PAGE_PRINTER)
        self.assertEqual(w.page(), "printer")
        w.shot("print_setting_printer1")
        w.ui.click(TAB2)
        w.shot("print_setting_printer2")
        w.ui.click(PAGE_OWNER)
        self.assertEqual(w.page(), "owner")
        w.ui.click(PAGE_PRINTER)  # a switch to the printer page always starts with printer 1
        log = k.f.log()
        for line in ("[USER_CLICK] 기본 환경", "[USER_CLICK] Printer2 ", "[USER_CLICK] 사장님 설정"):
            self.assertIn(line, log)

        w.ui.click(CLOSE)
        self.assertTrue(w.ui.gone(10000))
        self.assertEqual(w.ui.box(1500), None, "closing without changes asks nothing")
        self.assertIn("[USER_CLICK] 환경설정 닫기", k.f.log())
        # Shown again: on the owner page, whatever page it was closed on.
        w.open_by_event()
        self.assertEqual(w.page(), "owner")

    def test_tray_menu_opens_the_window(self):
        k, w = self.start()
        icon = wait_until(lambda: ds.tray_icons(), timeout=30, interval=0.5, what="the tray icon")[-1]
        x, y = ds.centre(icon)
        ds.shell("rclick", x, y)
        left, top, right, bottom = wait_until(ds.open_menus, timeout=20, interval=0.3, what="the tray menu")[0]
        ds.shell("click", (left + right) // 2, top + (bottom - top) // 4)
        w.found()
        self.assertEqual(w.page(), "owner")
        k.f.wait_log("[CKestoOrderDlg::OnTrayMenuPrintSetting] Start Dlg")

    def test_owner_page_changes_are_saved_and_printed_with(self):
        k, w = self.start()
        w.open_by_event()
        ui = w.ui
        ui.press(PICKUP_SHEET_PLUS, PICKUP_SHEET_PLUS)            # 1 -> 3
        ui.press(PICKUP_RECEIPT_MINUS)                            # 0 stays 0
        self.assertEqual(ui.text(PICKUP_RECEIPT), "0")
        ui.press(PICKUP_RECEIPT_PLUS, DELIVERY_RECEIPT_PLUS)      # 0 -> 1, 1 -> 2
        ui.setsel(DELIVERY_SHEET, 0, -1)
        ui.chars(DELIVERY_SHEET, "12345")                         # three digits at most
        self.assertEqual(ui.text(DELIVERY_SHEET), "123")
        ui.setsel(DELIVERY_SHEET, 0, -1)
        ui.chars(DELIVERY_SHEET, "3")
        ui.press(DELIVERY_SHEET_MINUS)                            # 3 -> 2
        self.assertEqual(w.counts(), ["2", "3", "2", "1"])
        ui.press(MENUNAME["L"], RIDER["S"], CUSTOMER["M"], OPTIONGROUP_OFF, ORIGIN_SIZE["L"])
        ui.press(ORIGIN_OFF)
        self.assertFalse(any(ui.enabled(ORIGIN_SIZE[s]) for s in "SML"), "origin sizes follow origin print")
        w.shot("print_setting_owner_changed")
        ui.press(ORIGIN_ON)
        self.assertTrue(all(ui.enabled(ORIGIN_SIZE[s]) for s in "SML"))
        ui.press(ORIGIN_OFF)

        ui.click(SAVE)
        self.assertEqual(ui.box(), MESSAGES[114])
        time.sleep(0.5)
        screenshot("print_setting_saved")
        ui.answer(IDOK)
        printer = k.f.config()["PRINTER"]
        self.assertEqual({key: printer[key] for key in ("PrintCnt", "DeliveryPrintCnt", "PickupPaymentPrintCnt",
                                                        "DeliveryPaymentPrintCnt", "MenunameSize", "ReqDelivererSize",
                                                        "ReqCustomerSize", "PrintOptiongroup", "PrintOrigin",
                                                        "OriginSize")},
                         {"PrintCnt": "3", "DeliveryPrintCnt": "2", "PickupPaymentPrintCnt": "1",
                          "DeliveryPaymentPrintCnt": "2", "MenunameSize": "0", "ReqDelivererSize": "2",
                          "ReqCustomerSize": "1", "PrintOptiongroup": "0", "PrintOrigin": "0", "OriginSize": "0"})
        log = k.f.log()
        for line in ("[USER_CLICK] Printer1 픽업주문서 인쇄 매수 (+) : [3] ", "[USER_CLICK] 픽업영수증 인쇄 매수 (-) : [0] ",
                     "[USER_CLICK] 배달영수증 인쇄 매수 (+) : [2] ", "[USER_CLICK] 메뉴명 : 크게",
                     "[USER_CLICK] 기사님요청사항 : 작게", "[USER_CLICK] 옵션그룹명 : 출력안함", "[USER_CLICK] 원산지 : 출력안함",
                     "[USER_CLICK] 프린터 설정 저장", "픽업 주문서 인쇄 매수 : 3"):
            self.assertIn(line, log)
        self.assertTrue(ui.find_window(PAGE_PRINTER, PAGE_OWNER, 2000), "the window stays shown after a save")

        # The print worker prints with the saved counts at once.
        cases = [("pickup", load_order("pickup.json"), {"kitchen": 3, "receipt": 1}),
                 ("delivery", load_order("delivery.json"), {"kitchen": 2, "receipt": 2})]
        for name, order, cuts in cases:
            with self.subTest(name):
                before = self.p.counts()
                k.run(36001, [order])
                jobs = self.p.new_jobs(before, {"kitchen": 1, "receipt": 1})
                self.assertEqual({n: [j["cuts"] for j in v] for n, v in jobs.items()},
                                 {n: [c] for n, c in cuts.items()})

    def test_close_with_changes_asks_and_saves_or_discards(self):
        k, w = self.start()
        w.open_by_event()
        w.ui.press(PICKUP_SHEET_PLUS)
        w.ui.click(CLOSE)
        self.assertEqual(w.ui.box(), MESSAGES[117])
        time.sleep(0.5)
        screenshot("print_setting_close_question")
        w.ui.answer(IDNO)
        self.assertTrue(w.ui.gone(10000))
        self.assertEqual(k.f.config()["PRINTER"]["PrintCnt"], "1")
        w.open_by_event()
        self.assertEqual(w.ui.text(PICKUP_SHEET), "1", "unsaved entries are gone after the close")

        w.ui.setsel(PICKUP_SHEET, 0, -1)
        w.ui.chars(PICKUP_SHEET, "\b")
        self.assertEqual(w.ui.text(PICKUP_SHEET), "")
        w.ui.click(CLOSE)
        self.assertEqual(w.ui.box(), MESSAGES[117])
        w.ui.answer(IDYES)
        self.assertTrue(w.ui.gone(10000))
        self.assertEqual(w.ui.box(1500), None, "a save from the close button shows no message")
        self.assertEqual(k.f.config()["PRINTER"]["PrintCnt"], "0", "an emptied count is saved as 0")
        log = k.f.log()
        self.assertIn("[USER_CLICK] 변경 내용있으나 저장하지 않고 종료", log)
        self.assertIn("[USER_CLICK] 종료 중 변경 내용있어 저장 후 종료", log)
        w.open_by_event()
        self.assertEqual(w.ui.text(PICKUP_SHEET), "0")

    def test_save_with_an_invalid_printer_changes_nothing(self):
        # Printer 2 prints receipts on a LAN printer without an address: it cannot be saved.
        k, w = self.start(Printer2LanPrintIP="")
        w.open_by_event()
        w.ui.press(PICKUP_SHEET_PLUS)
        w.ui.click(SAVE)
        self.assertEqual(w.ui.box(), MESSAGES[102] % 2)
        time.sleep(0.5)
        screenshot("print_setting_invalid_printer")
        w.ui.answer(IDOK)
        self.assertEqual(k.f.config()["PRINTER"]["PrintCnt"], "1")
        self.assertIn("[CDlgPrintSetting::SavePrintSettingData] LoadMemoryPrintData(1) Fail!!!", k.f.log())
        # Printing still uses the saved settings: one kitchen copy.
        before = self.p.counts()
        k.run(36001, [load_order("pickup.json")])
        jobs = self.p.new_jobs(before, {"kitchen": 1})
        self.assertEqual([j["cuts"] for j in jobs["kitchen"]], [1])
        # Closing with the change and Yes keeps the window open with the entries.
        w.ui.click(CLOSE)
        self.assertEqual(w.ui.box(), MESSAGES[117])
        w.ui.answer(IDYES)
        self.assertEqual(w.ui.box(), MESSAGES[102] % 2)
        w.ui.answer(IDOK)
        self.assertTrue(w.ui.find_window(PAGE_PRINTER, PAGE_OWNER, 2000))
        self.assertEqual(w.ui.text(PICKUP_SHEET), "2")

    def test_a_save_config_ini_refuses_is_not_saved_and_printing_keeps_the_file(self):
        k, w = self.start()
        w.open_by_event()
        w.ui.press(PICKUP_SHEET_PLUS, MENUNAME["S"])
        config = k.f.path("Config.ini")
        before = open(config, "rb").read()
        os.chmod(config, 0o444)
        self.addCleanup(os.chmod, config, 0o644)
        # The tests run as root, who may write a file without write permission: the immutable flag
        # makes it read-only for root too.
        if subprocess.run(["chattr", "+i", config], capture_output=True).returncode != 0:
            self.skipTest("the file system has no immutable flag")
        self.addCleanup(subprocess.run, ["chattr", "-i", config], capture_output=True)
        w.ui.click(SAVE)
        self.assertEqual(w.ui.box(), MESSAGES[115])
        time.sleep(0.5)
        screenshot("print_setting_save_refused")
        w.ui.answer(IDOK)
        self.assertEqual(open(config, "rb").read(), before)
        log = k.f.log()
        # The first key the save changes is refused (one it leaves as it is is not written at all).
        self.assertRegex(log, r"\[CPrinterSetting::WriteFilePrintInfo\] WritePrivateProfileString \[PRINTER\] \w+ Fail\.\.\. \[5\] ")
        self.assertIn("[CDlgPrintSetting::SavePrintSettingData] WriteFilePrintInfo Fail", log)
        self.assertNotIn("저장되었습니다.", log)
        # Nothing was published, and printing goes on with what the file holds: one kitchen copy.
        self.assertEqual(self.published(k.f)["PickupOrderSheetPrintCnt"], 1)
        before_jobs = self.p.counts()
        k.run(36001, [load_order("pickup.json")])
        self.assertEqual([j["cuts"] for j in self.p.new_jobs(before_jobs, {"kitchen": 1})["kitchen"]], [1])
        # The window keeps the entries, which differ from the store: closing asks, and No discards them.
        self.assertEqual(w.ui.text(PICKUP_SHEET), "2")
        w.ui.click(CLOSE)
        self.assertEqual(w.ui.box(), MESSAGES[117])
        w.ui.answer(IDYES)
        self.assertEqual(w.ui.box(), MESSAGES[115], "a save from the close button that fails is told too")
        w.ui.answer(IDOK)
        self.assertTrue(w.ui.find_window(PAGE_PRINTER, PAGE_OWNER, 2000))
        w.ui.click(CLOSE)
        self.assertEqual(w.ui.box(), MESSAGES[117])
        w.ui.answer(IDNO)
        self.assertTrue(w.ui.gone(10000))
        w.open_by_event()
        self.assertEqual(w.ui.text(PICKUP_SHEET), "1")

    def test_a_lan_port_outside_1_to_65535_is_refused(self):
        k, w = self.start()
        w.open_by_event()
        w.ui.click(PAGE_PRINTER)
        stored = str(self.p.ports["kitchen"])
        # (typed port, message or None when saved)
        cases = [("74636", MESSAGES[102] % 1), ("65536", MESSAGES[102] % 1), ("0", MESSAGES[102] % 1),
                 ("65535", MESSAGES[114])]
        for port, message in cases:
            with self.subTest(port):
                w.retype(LAN_PORT, port)
                w.ui.click(SAVE)
                self.assertEqual(w.ui.box(), message)
                if port == "74636":
                    time.sleep(0.5)
                    screenshot("print_setting_lan_port_refused")
                w.ui.answer(IDOK)
                saved = k.f.config()["PRINTER"]["Printer1LanPrintPort"]
                self.assertEqual(saved, port if message == MESSAGES[114] else stored)
        self.assertIn("[CDlgPrintSetting::LoadUIMemoryPrintData] 네트워크 포트 에러 [74636]", k.f.log())

    def test_a_lan_address_is_trimmed_and_one_of_blanks_is_refused(self):
        k, w = self.start()
        w.open_by_event()
        w.ui.click(PAGE_PRINTER)
        # (typed address, message, address in "Config.ini" afterwards)
        cases = [("   ", MESSAGES[102] % 1, "127.0.0.1"), ("  127.0.0.1 ", MESSAGES[114], "127.0.0.1")]
        for address, message, saved in cases:
            with self.subTest(repr(address)):
                before = k.f.config()["PRINTER"]
                w.retype(LAN_IP, address)
                w.ui.click(SAVE)
                self.assertEqual(w.ui.box(), message)
                w.ui.answer(IDOK)
                after = k.f.config()["PRINTER"]
                self.assertEqual(after["Printer1LanPrintIP"], saved)
                if message != MESSAGES[114]:
                    self.assertEqual(after, before)
        # What was saved prints.
        before = self.p.counts()
        k.run(36001, [load_order("pickup.json")])
        self.assertEqual([j["cuts"] for j in self.p.new_jobs(before, {"kitchen": 1})["kitchen"]], [1])

    def test_a_lan_address_no_connection_can_use_is_refused_and_stays_as_typed(self):
        k, w = self.start()
        w.open_by_event()
        w.ui.click(PAGE_PRINTER)
        config = k.f.path("Config.ini")
        # Dotted forms of other than four parts of 0-255 (a leading zero would be read as octal), blanks,
        # and names of other than letters, digits, hyphens and dots (Korean text among them is at unit level:
        # the driver's posted characters cannot carry a double-byte one).
        refused = ["127.0.0. 1", "127.0.0.300", "300.1.1.1", "127.1", "192.168.001.010", "printer_1", "10.0.0.1/24"]
        for address in refused:
            with self.subTest(address):
                before = open(config, "rb").read()
                w.retype(LAN_IP, address)
                w.ui.click(SAVE)
                self.assertEqual(w.ui.box(), MESSAGES[102] % 1)
                if address == refused[0]:
                    time.sleep(0.5)
                    screenshot("print_setting_lan_address_refused")
                w.ui.answer(IDOK)
                self.assertEqual(open(config, "rb").read(), before, "Config.ini unchanged")
                self.assertEqual(w.field(LAN_IP), address, "what was typed stays in the field")
                if address == refused[0]:
                    w.shot("print_setting_lan_address_kept_as_typed")
                self.assertIn("[CDlgPrintSetting::LoadUIMemoryPrintData] 네트워크 IP 에러 [%s]" % address, k.f.log())
        # The test print tells the same, not that the printer is not connected: no connection is tried.
        w.ui.click(TEST)
        self.assertEqual(w.ui.box(), MESSAGES[102] % 1)
        w.ui.answer(IDOK)
        self.assertNotIn("PrinterOpen Fail", k.f.log())
        # Host names are saved; one the resolver knows prints.
        for address in ("printer-1.local", "localhost"):
            with self.subTest(address):
                w.retype(LAN_IP, address)
                w.ui.click(SAVE)
                self.assertEqual(w.ui.box(), MESSAGES[114])
                w.ui.answer(IDOK)
                self.assertEqual(k.f.config()["PRINTER"]["Printer1LanPrintIP"], address)
        before = self.p.counts()
        k.run(36001, [load_order("pickup.json")])
        self.assertEqual([j["cuts"] for j in self.p.new_jobs(before, {"kitchen": 1})["kitchen"]], [1])

    def test_an_unusable_lan_address_from_a_push_or_an_edit_is_kept_said_and_refused_at_the_save(self):
        warning = ("[WARN ] [CDlgPrintSetting::LoadPrinterInfo] Printer(1) LAN address [127.0.0.300] is no address a "
                   "connection can use: it prints nothing until the address is mended")
        for name, change in changes_from_outside("Printer1LanPrintIP", "127.0.0.300"):
            with self.subTest(name), contextlib.ExitStack() as stack:
                k, w = self.start()
                stack.callback(k.stop)
                stack.callback(w.ui.close)
                change(k)
                w.open_by_event()
                k.f.wait_log(warning)
                # What the shop's push or edit wrote stays; the page shows it and refuses to save it.
                self.assertEqual(k.f.config()["PRINTER"]["Printer1LanPrintIP"], "127.0.0.300")
                w.ui.click(PAGE_PRINTER)
                self.assertEqual(w.field(LAN_IP), "127.0.0.300")
                w.ui.click(SAVE)
                self.assertEqual(w.ui.box(), MESSAGES[102] % 1)
                w.ui.answer(IDOK)
                w.retype(LAN_IP, "127.0.0.1")
                w.ui.click(SAVE)
                self.assertEqual(w.ui.box(), MESSAGES[114])
                w.ui.answer(IDOK)
                self.assertEqual(k.f.config()["PRINTER"]["Printer1LanPrintIP"], "127.0.0.1")

    def test_a_push_shows_in_the_open_window_and_a_save_after_it_keeps_it(self):
        push = [{"section": "PRINTER", "key": "PrintCnt", "value": "3"},
                {"section": "ORDER", "key": "StartNo", "value": "100"}]
        # (owner's presses before the push and the save, counts shown after the push: delivery sheet, pickup
        # sheet, delivery receipt, pickup receipt)
        cases = [("nothing changed", [], ["1", "3", "1", "0"]),
                 ("a change not saved yet", [DELIVERY_SHEET_PLUS], ["2", "3", "1", "0"])]
        for name, presses, shown in cases:
            with self.subTest(name), contextlib.ExitStack() as stack:
                k, w = self.start()
                stack.callback(k.stop)
                stack.callback(w.ui.close)
                w.open_by_event()
                w.ui.press(*presses)
                mark = len(k.f.log())
                k.run(36604, push)
                # The main window takes the push after the event worker: the screen follows soon after.
                wait_until(lambda: w.counts() == shown, timeout=15, what="the counts %s on the screen" % shown)
                self.assertIn("[CDlgPrintSetting::ReloadFromFile] Config.ini read again after a settings push",
                              k.f.log()[mark:])
                self.assertEqual("Unsaved changes kept on the screen" in k.f.log()[mark:], bool(presses))
                # The store and the published settings have the push before any save; the owner's
                # change is not published until saved.
                text = self.published(k.f)
                self.assertEqual((text["PickupOrderSheetPrintCnt"], text["DeliveryOrderSheetPrintCnt"]), (3, 1))
                before = self.p.counts()
                k.run(36001, [load_order("pickup.json")])
                self.assertEqual([j["cuts"] for j in self.p.new_jobs(before, {"kitchen": 1})["kitchen"]], [3])
                w.ui.click(SAVE)
                self.assertEqual(w.ui.box(), MESSAGES[114])
                w.ui.answer(IDOK)
                config = k.f.config()
                self.assertEqual((config["PRINTER"]["PrintCnt"], config["PRINTER"]["DeliveryPrintCnt"],
                                  config["ORDER"]["StartNo"]), ("3", shown[0], "100"))
                text = self.published(k.f)
                self.assertEqual((text["PickupOrderSheetPrintCnt"], text["DeliveryOrderSheetPrintCnt"]),
                                 (3, int(shown[0])))

    def test_the_window_shown_again_shows_what_the_file_holds(self):
        for name, change in changes_from_outside("DeliveryPrintCnt", "3"):
            with self.subTest(name), contextlib.ExitStack() as stack:
                k, w = self.start()
                stack.callback(k.stop)
                stack.callback(w.ui.close)
                w.open_by_event()
                w.ui.click(CLOSE)
                self.assertTrue(w.ui.gone(10000))
                change(k)
                w.open_by_event()
                self.assertEqual(w.counts(), ["3", "1", "1", "0"])
                # What is shown is what the file holds: closing asks nothing.
                w.ui.click(CLOSE)
                self.assertTrue(w.ui.gone(10000))
                self.assertEqual(w.ui.box(1500), None)
                self.assertEqual(k.f.config()["PRINTER"]["DeliveryPrintCnt"], "3")

    def test_test_print_prints_the_test_page_on_the_current_printer(self):
        k, w = self.start()
        w.open_by_event()
        w.ui.click(PAGE_PRINTER)
        before = self.p.counts()
        w.ui.click(TEST)
        self.assertEqual(w.ui.box(), MESSAGES[104])
        time.sleep(0.5)
        screenshot("print_setting_test_printed")
        w.ui.answer(IDOK)
        jobs = self.p.new_jobs(before, {"kitchen": 1})
        self.assertEqual(len(jobs["kitchen"]), 1)
        self.assertEqual(jobs["kitchen"][0]["cuts"], 1)
        trace = self.p.emus["kitchen"].job_text(jobs["kitchen"][0])
        for words in ("테스트 출력입니다.", "테스트 매장", "케이준감자튀김", "20,000"):
            self.assertIn(words, trace)
        self.assertEqual(jobs["receipt"], [])
        self.assertIn("[USER_CLICK] 프린트 테스트", k.f.log())
        # A printer that does not answer: message 103 with its number.
        w.retype(LAN_PORT, str(free_loopback_port()))
        w.ui.click(TEST)
        self.assertEqual(w.ui.box(), MESSAGES[103] % 1)
        time.sleep(0.5)
        screenshot("print_setting_test_unreachable")
        w.ui.answer(IDOK)
        self.assertEqual(k.f.config()["PRINTER"]["Printer1LanPrintPort"], str(self.p.ports["kitchen"]))


    def test_port_page_changes_are_saved_used_and_test_printed_unsaved(self):
        spare = Printers(["spare", "other"])
        self.addCleanup(spare.stop)
        # Printer 2 prints nothing: its tab is never tested, and no count control is for receipts.
        k, w = self.start(Printer2Rcp=0)
        ui = w.ui
        w.open_by_event()
        self.assertFalse(ui.enabled(PICKUP_RECEIPT) or ui.enabled(DELIVERY_RECEIPT_PLUS))
        self.assertTrue(ui.enabled(PICKUP_SHEET) and ui.enabled(PICKUP_SHEET_PLUS))
        ui.click(PAGE_PRINTER)

        # The test print takes the port as typed, and stores nothing.
        w.retype(LAN_PORT, str(spare.ports["other"]))
        ui.click(TEST)
        self.assertEqual(ui.box(), MESSAGES[104])
        ui.answer(IDOK)
        self.assertEqual([j["cuts"] for j in spare.new_jobs({"spare": 0, "other": 0}, {"other": 1})["other"]], [1])
        self.assertEqual(k.f.config()["PRINTER"]["Printer1LanPrintPort"], str(self.p.ports["kitchen"]))

        w.retype(LAN_PORT, str(spare.ports["spare"]))
        ui.click(TAB2)
        w.shot("print_setting_printer2_unused")
        ui.click(TEST)
        self.assertEqual(ui.box(), MESSAGES[118] % 2)
        ui.answer(IDOK)
        # Printer 2 set to print receipts: the receipt counts follow on the switch to the owner page.
        ui.find_page(RECEIPT_USE)
        ui.click(RECEIPT_USE)
        w.found()
        ui.click(PAGE_OWNER)
        self.assertTrue(ui.enabled(PICKUP_RECEIPT) and ui.enabled(DELIVERY_RECEIPT_PLUS))
        ui.click(SAVE)
        self.assertEqual(ui.box(), MESSAGES[114])
        ui.answer(IDOK)
        printer = k.f.config()["PRINTER"]
        self.assertEqual((printer["Printer1LanPrintPort"], printer["Printer2Rcp"]), (str(spare.ports["spare"]), "1"))

        before = dict(self.p.counts(), **spare.counts())
        k.run(36001, [load_order("pickup.json")])
        jobs = dict(self.p.new_jobs({n: before[n] for n in self.p.emus}, {}),
                    **spare.new_jobs({n: before[n] for n in spare.emus}, {"spare": 1}))
        self.assertEqual({n: len(jobs[n]) for n in ("kitchen", "spare", "other")}, {"kitchen": 0, "spare": 1, "other": 0})


    def published(self, folder):
        """The settings text another program reads from the named mapping, decoded."""
        out = folder.path("published.json")
        if os.path.exists(out):
            os.unlink(out)
        r = subprocess.run([WINE64, READER, "KestoOrder.exe_Config.ini", "0", wine_path(out)], timeout=60,
                           capture_output=True)
        self.assertEqual(r.returncode, 0, "the mapping cannot be read by name")
        return json.loads(open(out, "rb").read().rstrip(b"\0").decode("cp949"))

    def test_published_settings_can_be_read_by_name_after_start_and_after_a_save(self):
        k, w = self.start()
        text = self.published(k.f)
        printer1 = {"Index": 1, "Name": "주방", "OrderSheetUse": 1, "PaymentUse": 0, "PortType": 1, "SerialPort": "",
                    "SerialBaudRate": 9600, "LanIP": "127.0.0.1", "LanPort": self.p.ports["kitchen"], "USBPrintName": "",
                    "LineFeed": 4}
        self.assertEqual(text["PrinterInfo"][0], printer1)
        self.assertEqual([p["Name"] for p in text["PrinterInfo"]], ["주방", "카운터"])
        self.assertEqual({key: text[key] for key in text if key != "PrinterInfo"},
                         {"DeliveryOrderSheetPrintCnt": 1, "DeliveryPaymentPrintCnt": 1, "PickupOrderSheetPrintCnt": 1,
                          "PickupPaymentPrintCnt": 0, "MenuNameSize": "기본", "ReqCustomerSize": "크게",
                          "ReqDelivererSize": "크게", "PrintOptionGroup": 1, "PrintOrigin": 1, "OriginSize": "작게"})
        w.open_by_event()
        w.ui.press(PICKUP_SHEET_PLUS, PICKUP_SHEET_PLUS, MENUNAME["S"], ORIGIN_OFF)
        # Nothing is published before the save.
        self.assertEqual(self.published(k.f)["PickupOrderSheetPrintCnt"], 1)
        w.ui.click(SAVE)
        self.assertEqual(w.ui.box(), MESSAGES[114])
        w.ui.answer(IDOK)
        text = self.published(k.f)
        self.assertEqual((text["PickupOrderSheetPrintCnt"], text["MenuNameSize"], text["PrintOrigin"]), (3, "작게", 0))
        self.assertEqual(text["PrinterInfo"][0], printer1)

    def test_a_serial_port_missing_at_start_keeps_its_stored_port_for_printing(self):
        # Printer 1 on COM45, which this computer does not have now (an unplugged adapter).
        k, w = self.start(Printer1LanPrintUse=0, Printer1SerialUse=1, Printer1Port=45, Printer1BaudRate=19200)
        self.assertEqual(w.ui.box(), MESSAGES[110])
        w.ui.answer(IDOK)
        printer1 = self.published(k.f)["PrinterInfo"][0]
        self.assertEqual((printer1["PortType"], printer1["SerialPort"], printer1["SerialBaudRate"]), (0, "COM45", 19200))
        self.assertEqual(k.f.config()["PRINTER"]["Printer1Port"], "45")

    def assert_printer_page_closes_with_no_change(self, k, w):
        """Opens the window on the printer page and closes it: nothing was changed, so nothing is asked."""
        w.open_by_event()
        w.ui.click(PAGE_PRINTER)
        w.ui.click(CLOSE)
        self.assertTrue(w.ui.gone(10000))
        self.assertEqual(w.ui.box(1500), None, "nothing was changed, so closing asks nothing")
        self.assertNotIn("변경 내용있으나", k.f.log())

    def test_a_missing_port_or_spooler_printer_is_no_change_on_close(self):
        # (name, [PRINTER] keys of printer 1 naming a device this computer does not have now)
        cases = [("serial port", dict(Printer1LanPrintUse=0, Printer1SerialUse=1, Printer1Port=45)),
                 ("spooler printer", dict(Printer1LanPrintUse=0, Printer1UsbUse=1, Printer1UsbName="KestoGonePrinter"))]
        for name, keys in cases:
            with self.subTest(name):
                k, w = self.start(**keys)
                try:
                    self.assertEqual(w.ui.box(), MESSAGES[110])
                    w.ui.answer(IDOK)
                    self.assert_printer_page_closes_with_no_change(k, w)
                finally:
                    # One program at a time: the next case starts its own.
                    w.ui.close()
                    k.stop()

    def test_a_serial_speed_the_page_does_not_offer_is_said_kept_for_printing_and_no_change_on_close(self):
        # A speed written by hand (12345): the page shows it as not set, never as another speed, so
        # printing keeps trying it, the log says it, and opening and closing the page changes nothing.
        k, w = self.start(Printer1LanPrintUse=0, Printer1SerialUse=1, Printer1Port=45, Printer1BaudRate=12345)
        self.assertEqual(w.ui.box(), MESSAGES[110])
        w.ui.answer(IDOK)
        self.assertIn("[WARN ] [CPrinterSetting::ReadFilePrintInfo] Printer1BaudRate [12345] Is Not A Speed The "
                      "Settings Offer... Shown As Not Set", k.f.log())
        self.assertEqual(self.published(k.f)["PrinterInfo"][0]["SerialBaudRate"], 12345)
        self.assert_printer_page_closes_with_no_change(k, w)
        self.assertEqual(self.published(k.f)["PrinterInfo"][0]["SerialBaudRate"], 12345)
        self.assertEqual(k.f.config()["PRINTER"]["Printer1BaudRate"], "12345")


class TestPrintDuringOrdersTest(unittest.TestCase):
    """The settings window's test print while the print worker prints orders on the same serial printer:
    a serial port opens only once, so the two take turns, job by job, and neither fails."""
    COM = 51
    ORDERS = 12   # a serial job takes about a second here (the port's close waits for its reader)

    def test_the_test_page_prints_between_two_orders_and_every_order_prints_once(self):
        out = tempfile.mkdtemp(prefix="kesto-serial-turns-")
        self.addCleanup(shutil.rmtree, out, True)
        serial = SerialLink(self.COM)
        self.addCleanup(serial.close)
        # The port list of the settings window shows the ports of the system's serial-port map.
        key, value = "HKLM\\HARDWARE\\DEVICEMAP\\SERIALCOMM", "\\Device\\KestoTurns%d" % self.COM
        subprocess.run([WINE64, "reg", "add", key, "/v", value, "/d", "COM%d" % self.COM, "/f"], check=True,
                       capture_output=True, timeout=60)
        self.addCleanup(subprocess.run, [WINE64, "reg", "delete", key, "/v", value, "/f"], capture_output=True,
                        timeout=60)
        emu = Emulator(out, columns=42, png=False, idle=3.0, end_grace=0.3)
        emu.open_pty(serial.b)
        self.addCleanup(emu.stop)
        keys = dict(COUNTS, Printer1Name="주방", Printer1Use=1, Printer1Rcp=0, Printer1LanPrintUse=0, Printer1UsbUse=0,
                    Printer1SerialUse=1, Printer1Port=self.COM, Printer1BaudRate=9600, Printer1LineFeed=4)
        k = Program(keys)
        self.addCleanup(k.stop)
        w = SettingsWindow(self, k.f)
        w.open_by_event()
        w.ui.click(PAGE_PRINTER)
        before = len(k.f.log())
        numbers = [str(600 + i) for i in range(self.ORDERS)]
        k.f.send_event(36001, [load_order("pickup.json", no="T%02d" % i, waitNo=n) for i, n in enumerate(numbers)])
        wait_until(lambda: "[CPrintCtrlProcess::PrintOrderData] 프린터(1) 출력 요청" in k.f.log()[before:], timeout=30,
                   interval=0.02, what="the orders' pass")
        w.ui.click(TEST)
        box = w.ui.box(30000)
        screenshot("print_setting_test_print_between_orders")
        w.ui.answer(IDOK)
        self.assertEqual(box, MESSAGES[104])

        sheets = lambda: sheet_marks(self, emu)
        printed = wait_until(lambda: len(sheets()) >= self.ORDERS + 1 and sheets(), timeout=120, interval=0.5,
                             what="every sheet")
        # Once the print worker owes nothing, no order prints again; the line still carries the last
        # bytes it took, and the printer ends a job a moment after its last cut.
        k.f.wait_owes_nothing()
        time.sleep(1.5)
        printed = sheets()
        self.assertEqual([s for s in printed if s != "test"], numbers)
        self.assertEqual(printed.count("test"), 1)
        # Between two orders: the test print came while the orders printed, and waited for a job's end.
        self.assertTrue(0 < printed.index("test") < self.ORDERS, printed)
        log = k.f.log()[before:]
        for failure in ("오픈 실패", "Fail ErrorCode", "Printer_Send_End 실패", "Toast not shown", "test print refused"):
            self.assertFalse(failure in log, failure)
        # Never two users of the port at once. Windows refuses a second open of a serial port; Wine lets
        # it through, so the opens and closes are counted.
        port, users, most = "[//./COM%d:9600]" % self.COM, 0, 0
        for line in log.split("\r\n"):
            if "[CSerialPort::OpenPort] Create Success " + port in line:
                users += 1
            elif "[CSerialPort::ClosePort] Close [1], " + port in line:
                users -= 1
            most = max(most, users)
        self.assertEqual((most, users), (1, 0))
        self.assertIn("[CPrinterLock::Acquire] Printer(1) in use, waiting for its turn", log)
        # The print worker waited for no test page: the order after it lost its turn and came again.
        self.assertTrue("[CPrintCtrlProcess::PrintOrderData] Printer(1) busy with a test print" in log,
                        "the order after the test page lost its turn")


class SendOnCue:
    """An agent event sent the moment the test gives the cue: the agent simulator starts beforehand and
    waits for its cue file, so that no process start lies between the cue and the message."""

    def __init__(self, folder, event_id, payload):
        fd, data = tempfile.mkstemp(suffix=".json", dir=folder.dir)
        with os.fdopen(fd, "wb") as f:
            f.write(json.dumps(payload, ensure_ascii=False).encode("utf-8"))
        self.cue = data + ".go"
        self.proc = subprocess.Popen([WINE64, "Wiltan.exe", "send", str(event_id), wine_path(data), "--after",
                                      wine_path(self.cue)], cwd=folder.dir, stdout=subprocess.PIPE,
                                     stderr=subprocess.DEVNULL)

    def go(self, timeout=60):
        """The simulator's answer line."""
        open(self.cue, "wb").close()
        out, _ = self.proc.communicate(timeout=timeout)
        return out.decode("utf-8", "replace").strip()

    def cancel(self):
        if self.proc.poll() is None:
            self.proc.kill()
            self.proc.wait()


def line_index(lines, text, start=0):
    """The index of the first of lines from start that holds text."""
    for i in range(start, len(lines)):
        if text in lines[i]:
            return i
    raise AssertionError("no line %r from line %d" % (text, start))


class TestPrintBesideOrdersTest(unittest.TestCase):
    """The test print of a LAN printer while orders come: no box of the test print holds a printer, its
    wait for a printer busy with a long job keeps the agent's events coming in, and while a test page
    holds one printer the print worker goes on with the other and comes back to it."""

    def setUp(self):
        self.p = Printers(["kitchen", "receipt"], png=False)
        self.addCleanup(self.p.stop)

    def program(self, printer1, printer2):
        keys = dict(COUNTS, PickupPaymentPrintCnt=1)
        keys.update(printer1)
        keys.update(printer2)
        k = Program(keys)
        self.addCleanup(k.stop)
        return k, SettingsWindow(self, k.f)

    def kitchen_behind_a_link(self):
        """Printer 1 prints kitchen sheets through a FlakyLink, printer 2 receipts; both start-up checks
        done, the settings window open on its printer page. Returns the link, program and window."""
        link = FlakyLink(self.p.ports["kitchen"])
        self.addCleanup(link.stop)
        k, w = self.program(lan_printer(1, link.port, 1, 0, "주방"),
                            lan_printer(2, self.p.ports["receipt"], 0, 1, "카운터"))
        # The start-up check's connections, with nothing printed.
        self.p.emus["kitchen"].wait_jobs(1, timeout=30)
        self.p.emus["receipt"].wait_jobs(1, timeout=30)
        w.open_by_event()
        w.ui.click(PAGE_PRINTER)
        return link, k, w

    def test_an_error_box_left_open_holds_no_printer(self):
        # Printer 1 prints receipts on a LAN port that refuses; printer 2, the kitchen's, is healthy.
        k, w = self.program(lan_printer(1, free_loopback_port(), 0, 1, "카운터"),
                            lan_printer(2, self.p.ports["kitchen"], 1, 0, "주방"))
        self.assertEqual(w.ui.box(), MESSAGES[110], "the start-up check of printer 1")
        w.ui.answer(IDOK)
        kitchen = self.p.emus["kitchen"]
        before = len(kitchen.jobs)
        w.open_by_event()
        w.ui.click(PAGE_PRINTER)
        w.ui.click(TEST)
        self.assertEqual(w.ui.box(), MESSAGES[103] % 1)
        shown = len(k.f.log())
        numbers = [str(700 + i) for i in range(3)]
        for i, n in enumerate(numbers):
            sent = k.f.send_event(36001, [load_order("pickup.json", no="B%02d" % i, waitNo=n)])
            self.assertTrue(sent.rstrip().endswith("result 1"), sent)
            kitchen.wait_jobs(before + i + 1, timeout=30)
        self.assertEqual(w.ui.box(1000), MESSAGES[103] % 1, "the sheets came while the box stood")
        screenshot("print_setting_test_box_while_orders_print")
        log = k.f.log()[shown:]
        w.ui.answer(IDOK)
        self.assertEqual(sheet_marks(self, kitchen, kitchen.jobs[before:]), numbers)
        # Printer 1's passes ran meanwhile and failed on its port, as in any outage: the box held no lock,
        # and the print worker waited for none.
        self.assertTrue("[CPrintCtrlProcess::PrintOrderData] 프린터(1) 오픈 실패" in log, "printer 1's passes")
        self.assertFalse("[CPrinterLock::Acquire]" in log, "a wait for printer 1's lock")

    def test_a_test_page_waits_for_a_long_job_with_events_coming_in_and_then_takes_a_turn(self):
        link, k, w = self.kitchen_behind_a_link()
        kitchen, receipt = self.p.emus["kitchen"], self.p.emus["receipt"]
        before = self.p.counts()
        mark = len(k.f.log())
        # Printer 1 keeps each connection open after the job, so that the order's job and then the test
        # page each hold it for the sender's wait for its close (3 s).
        link.plan("hold", "hold")
        later = SendOnCue(k.f, 36001, [load_order("pickup.json", no="L01", waitNo="801"),
                                       load_order("pickup.json", no="L02", waitNo="802")])
        self.addCleanup(later.cancel)
        sent = k.f.send_event(36001, [load_order("pickup.json", no="L00", waitNo="800")])
        self.assertTrue(sent.rstrip().endswith("result 1"), sent)
        wait_until(lambda: link.count() >= 1, timeout=30, interval=0.02, what="the order's job on printer 1")
        w.ui.click(TEST)
        k.f.wait_log("[CPrinterLock::Acquire] Printer(1) in use, waiting for its turn")
        self.assertEqual(later.go(), "sent 36001 result 1")
        # A switch to printer 2's tab meanwhile: the test page still goes to printer 1, where it was asked.
        w.ui.click(TAB2)
        self.assertEqual(w.ui.box(30000), MESSAGES[104])
        # The box holds no printer: the orders that lost printer 1's turn to the test page print meanwhile.
        kitchen.wait_jobs(before["kitchen"] + 4, timeout=30)
        receipt.wait_jobs(before["receipt"] + 3, timeout=30)
        screenshot("print_setting_test_print_after_a_long_job")
        w.ui.answer(IDOK)
        self.assertEqual(sheet_marks(self, kitchen, kitchen.jobs[before["kitchen"]:]), ["800", "test", "801", "802"])
        self.assertEqual(sheet_marks(self, receipt, receipt.jobs[before["receipt"]:]), ["800", "801", "802"])

        lines = k.f.log()[mark:].split("\r\n")
        waiting = line_index(lines, "[CPrinterLock::Acquire] Printer(1) in use, waiting for its turn")
        taken = line_index(lines, "[CKestoOrderDlg::OnCopyData] EventCtrlProcess Push Data Success Type [36001]",
                           waiting)
        job_end = line_index(lines, "Printer Did Not Close Within", waiting)
        page_end = line_index(lines, "Printer Did Not Close Within", job_end + 1)
        self.assertIn("L01", lines[taken])
        # The later orders and the tab switch came in while the test print waited for the order's job on
        # printer 1.
        self.assertLess(taken, job_end)
        self.assertLess(line_index(lines, "[USER_CLICK] Printer2 ", waiting), job_end)
        # While the test page held printer 1, the printer lost its turn; printer 2 never waited for
        # printer 1: it printed the later orders' receipts while the order's job still held printer 1.
        self.assertLess(line_index(lines, "[CPrintCtrlProcess::PrintOrderData] Printer(1) busy with a test print",
                                   job_end), page_end)
        passes2 = [i for i, l in enumerate(lines) if "[CPrintCtrlProcess::PrintOrderData] 프린터(2) 출력 요청" in l]
        self.assertEqual(len(passes2), 2)
        self.assertTrue(taken < passes2[1] < job_end, (taken, passes2, job_end))
        # A lost turn is no failed pass.
        log = "\r\n".join(lines)
        for failure in ("오픈 실패", "Printer_Send_End 실패", "Print Open Fail", "[CPrintCtrlProcess::ShowPrintFailToast]",
                        "test print refused"):
            self.assertFalse(failure in log, failure)

    def test_a_box_shown_while_the_test_page_goes_out_holds_no_printer(self):
        # The test page goes out on a thread of its own: the window answers meanwhile, and a box it shows
        # then (the save's) holds no printer, so orders print on that printer while the box stands.
        link, k, w = self.kitchen_behind_a_link()
        kitchen = self.p.emus["kitchen"]
        before = len(kitchen.jobs)
        # Printer 1 holds the test page's connection open: the page's end waits for its close (3 s).
        link.plan("hold")
        w.ui.click(TEST)
        wait_until(lambda: link.count() >= 1, timeout=30, interval=0.02, what="the test page's connection")
        w.ui.click(SAVE)
        self.assertEqual(w.ui.box(10000), MESSAGES[114], "the save's box while the test page goes out")
        shown = len(k.f.log())
        numbers = [str(950 + i) for i in range(2)]
        for i, n in enumerate(numbers):
            sent = k.f.send_event(36001, [load_order("pickup.json", no="S%02d" % i, waitNo=n)])
            self.assertTrue(sent.rstrip().endswith("result 1"), sent)
        kitchen.wait_jobs(before + 1 + len(numbers), timeout=30)
        self.assertEqual(w.ui.box(1000), MESSAGES[114], "the sheets came while the box stood")
        screenshot("print_setting_save_box_while_the_test_page_goes_out")
        w.ui.answer(IDOK)
        # The test print's own box comes once the save's is answered.
        self.assertEqual(w.ui.box(30000), MESSAGES[104])
        w.ui.answer(IDOK)
        self.assertEqual(sheet_marks(self, kitchen, kitchen.jobs[before:]), ["test"] + numbers)
        log = k.f.log()[shown:]
        for failure in ("오픈 실패", "Printer_Send_End 실패", "[CPrintCtrlProcess::ShowPrintFailToast]"):
            self.assertFalse(failure in log, failure)

    def test_a_test_print_waiting_for_its_printer_takes_no_second_click_and_ends_with_its_window(self):
        link, k, w = self.kitchen_behind_a_link()
        kitchen = self.p.emus["kitchen"]
        before = len(kitchen.jobs)
        mark = len(k.f.log())
        link.plan("hold")
        k.f.send_event(36001, [load_order("pickup.json", no="C00", waitNo="900")])
        wait_until(lambda: link.count() >= 1, timeout=30, interval=0.02, what="the order's job on printer 1")
        w.ui.click(TEST)
        k.f.wait_log("[CPrinterLock::Acquire] Printer(1) in use, waiting for its turn")
        w.ui.click(TEST)
        w.ui.click(CLOSE)
        self.assertTrue(w.ui.gone(10000))
        k.f.wait_log("[CDlgPrintSetting::SettingPrinttest] Printer(1) test print dropped: the window was closed "
                     "while it waited")
        self.assertEqual(w.ui.box(1500), None)
        lines = k.f.log()[mark:].split("\r\n")
        waiting = line_index(lines, "[CPrinterLock::Acquire] Printer(1) in use, waiting for its turn")
        self.assertLess(line_index(lines, "[USER_CLICK] 프린트 테스트 중... 스킵", waiting),
                        line_index(lines, "Printer Did Not Close Within", waiting))
        # The test print is over without a page: the printer saw only the order's connection.
        self.assertEqual(link.count(), 1)
        kitchen.wait_jobs(before + 1, timeout=30)
        self.assertEqual(sheet_marks(self, kitchen, kitchen.jobs[before:]), ["900"])


class EndDuringTestPrintTest(unittest.TestCase):
    """An end request while the test print's box stands: the box closes, the program ends within the stop
    waits, and what it still owes prints once at the next start."""

    WM_CLOSE, WM_COMMAND, ID_TRAY_CLOSE = 0x0010, 0x0111, 32773
    CLOSE_QUESTION = "KestoOrder 프로그램을 종료하시겠습니까?"
    CLOSED = "[CDlgPrintSetting::EndForProgramEnd] Messagebox closed for the program's end : "

    def end_by(self, how, f):
        if how == "agent end":
            self.assertTrue(f.send_event(36602, "").rstrip().endswith("result 1"))
        elif how == "WM_CLOSE":
            f.post(self.WM_CLOSE)
        else:
            # The close question stands beside the test print's box: Yes goes to the box that has it.
            f.post(self.WM_COMMAND, self.ID_TRAY_CLOSE, 0)
            f.wait_log("[CKestoOrderDlg::OnTrayMenuClose] Messagebox : " + self.CLOSE_QUESTION, timeout=30)
            wait_until(lambda: ds.shell("press", "KestoOrder", IDYES) == "1", timeout=30, interval=0.3,
                       what="the close question's Yes")

    def test_an_end_request_while_the_test_prints_box_stands_ends_the_program_and_keeps_what_is_owed(self):
        for how in ("agent end", "WM_CLOSE", "tray close"):
            with self.subTest(how):
                p = Printers(["kitchen", "receipt"], png=False)
                link = FlakyLink(p.ports["receipt"])
                keys = dict(COUNTS, PickupPaymentPrintCnt=1)
                keys.update(lan_printer(1, p.ports["kitchen"], 1, 0, "주방"))
                keys.update(lan_printer(2, link.port, 0, 1, "카운터"))
                k = Program(keys)
                # A case that failed leaves nothing running for the next one.
                try:
                    self.end_while_the_box_stands(how, p, link, k)
                finally:
                    k.stop()
                    link.stop()
                    p.stop()

    def end_while_the_box_stands(self, how, p, link, k):
        w = SettingsWindow(self, k.f)
        kitchen, receipt = p.emus["kitchen"], p.emus["receipt"]
        kitchen.wait_jobs(1, timeout=30)
        receipt.wait_jobs(1, timeout=30)
        w.open_by_event()
        w.ui.click(PAGE_PRINTER)
        w.ui.click(TEST)
        self.assertEqual(w.ui.box(30000), MESSAGES[104])
        # An order while the box stands: its kitchen sheet prints, its receipt printer is off.
        link.stop(keep_port=True)
        sent = k.f.send_event(36001, [load_order("pickup.json", no="Q01", waitNo="931")])
        self.assertTrue(sent.rstrip().endswith("result 1"), sent)
        kitchen.wait_jobs(3, timeout=30)
        k.f.wait_log("[CPrintCtrlProcess::PrintOrderData] 프린터(2) 오픈 실패", timeout=30)
        self.assertEqual(w.ui.box(1000), MESSAGES[104], "the box still stands")
        self.end_by(how, k.f)
        started = time.monotonic()
        self.assertEqual(k.f.wait_exit(timeout=25), 0)
        # Nothing held the end: no job was out, so it took far less than the stop waits.
        self.assertLess(time.monotonic() - started, 10)
        log = k.f.log()
        self.assertIn(self.CLOSED + MESSAGES[104], log)
        self.assertIn("[CPrintCtrlProcess::ThreadPrintCtrlProcess] Stopped with requests owed, kept for the "
                      "next start", log)
        # The next start prints the receipt it still owed, once; nothing printed comes again.
        link.listen()
        # (start() would return on the last run's start line)
        starts = k.f.log().count("KestoAgentStartProcess Success")
        k.f.start(wait_for=None)
        k.f.wait_log("KestoAgentStartProcess Success", timeout=60, count=starts + 1)
        receipt.wait_jobs(3, timeout=60)
        k.f.wait_owes_nothing()
        self.assertEqual(sheet_marks(self, kitchen), ["test", "931"])
        self.assertEqual(sheet_marks(self, receipt), ["931"])


class StartupCheckTest(unittest.TestCase):
    def run_program(self, printer1_port, printer2_port, uses1=(1, 0), uses2=(0, 1)):
        keys = dict(COUNTS)
        keys.update(lan_printer(1, printer1_port, *uses1, "주방"))
        keys.update(lan_printer(2, printer2_port, *uses2, "카운터"))
        k = Program(keys)
        self.addCleanup(k.stop)
        return k

    def test_a_printer_in_use_that_does_not_open_shows_the_message_and_the_program_runs_on(self):
        p = Printers(["receipt"])
        self.addCleanup(p.stop)
        k = self.run_program(free_loopback_port(), p.ports["receipt"])
        ui = UiDriver(k.f)
        self.addCleanup(ui.close)
        self.assertEqual(ui.box(), MESSAGES[110])
        time.sleep(0.5)
        screenshot("print_setting_startup_check_failed")
        log = k.f.log()
        self.assertIn("[CDlgPrintSetting::IsValidPrinter] PrinterOpen Fail... PrintType [1]", log)
        self.assertNotIn("Init Printer Check Success", log)
        ui.answer(IDOK)
        self.assertEqual(p.emus["receipt"].jobs, [], "printer 2 is not tried once printer 1 failed")
        self.assertTrue(k.f.running())

    def test_a_stored_address_no_connection_can_use_fails_the_check_without_being_looked_up(self):
        keys = dict(COUNTS)
        keys.update(lan_printer(1, free_loopback_port(), 1, 0, "주방"))
        keys.update(lan_printer(2, free_loopback_port(), 0, 0, "카운터"))
        keys["Printer1LanPrintIP"] = "127.0.0.300"
        k = Program(keys)
        self.addCleanup(k.stop)
        ui = UiDriver(k.f)
        self.addCleanup(ui.close)
        self.assertEqual(ui.box(), MESSAGES[110])
        log = k.f.log()
        self.assertIn("[WARN ] [CDlgPrintSetting::LoadPrinterInfo] Printer(1) LAN address [127.0.0.300] is no address", log)
        self.assertIn("[CDlgPrintSetting::IsValidPrinter] 네트워크 IP 에러 [127.0.0.300]", log)
        self.assertNotIn("PrinterOpen Fail", log)
        ui.answer(IDOK)
        self.assertEqual(k.f.config()["PRINTER"]["Printer1LanPrintIP"], "127.0.0.300")
        self.assertTrue(k.f.running())

    def test_printers_that_open_pass_without_a_message_or_a_byte(self):
        p = Printers(["kitchen", "receipt"])
        self.addCleanup(p.stop)
        k = self.run_program(p.ports["kitchen"], p.ports["receipt"])
        k.f.wait_log("[CKestoOrderDlg::OnInitDialog] Init Printer Check Success")
        ui = UiDriver(k.f)
        self.addCleanup(ui.close)
        self.assertEqual(ui.box(1500), None)
        time.sleep(0.5)
        for name in ("kitchen", "receipt"):
            self.assertTrue(all(j["bytes"] == 0 for j in p.emus[name].jobs), name)

    def test_a_printer_that_prints_nothing_is_not_checked(self):
        # Neither printer prints anything: the start says so once in the log and once on the screen.
        k = self.run_program(free_loopback_port(), free_loopback_port(), uses1=(0, 0), uses2=(0, 0))
        wait_until(lambda: k.f.calls("RequestJob"), timeout=30, what="the missing-printer message")
        # The start is past the message once its watchdog runs.
        k.f.wait_log("[CKestoOrderDlg::ThreadProcessWatchDog] Start WatchDog")
        log = k.f.log()
        self.assertNotIn("PrinterOpen Fail", log)
        self.assertNotIn("Init Printer Check Success", log)
        warning = ("[WARN ] [CKestoOrderDlg::OnInitDialog] 출력 설정된 프린터 없음... 주문서, 영수증이 출력되지 "
                   "않습니다. 주문서출력설정(0:0) 영수증출력설정(0:0)")
        self.assertEqual(log.count(warning), 1)
        self.assertEqual([(c["args"][0], json.loads(c["args"][1])) for c in k.f.calls("RequestJob")],
                         [("SHOW_POPUP", {"message": "주문서 프린터 설정을 확인해주세요.", "type": ""})])
        self.assertTrue(k.f.running())


if __name__ == "__main__":
    unittest.main()
