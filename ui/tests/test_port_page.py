"""The printer port page under Wine in its test host: records shown and read back for every port type, the
serial ports of the registry's serial-port map and the DOS devices, the spooler's CUPS queues (one set to
work offline) and the registry's printers key, the skip-port rules, the buttons, keys and fields."""
import json
import os
import select
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

from kesto_cups import Scheduler, available
from kesto_harness import BIN_DIR, WINE64, wait_until, wine_path, write_ini

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")
sys.path.insert(0, os.path.join(ROOT, "printing", "tests"))
sys.path.insert(0, os.path.join(ROOT, "tests", "e2e"))
from port_probe import DesktopKeeper, run_probe  # noqa: E402
from ui_driver import screenshot  # noqa: E402

HOST = os.path.normpath(os.path.join(BIN_DIR, "..", "tests", "kesto_port_page_host.exe"))
SERIAL_BTN, USB_BTN, LAN_BTN = 1030, 1032, 1033
ORDER_USE, RECEIPT_USE, SERIAL_CHECK, PORT_LIST, BAUD_LIST = 1034, 1035, 1036, 1037, 1038
LAN_IP, LAN_PORT, USB_LIST, USB_CHECK = 1039, 1040, 1041, 1042
ORDER_NOT_USE, RECEIPT_NOT_USE, LINE_FEED_LIST = 1043, 1044, 1045
SERIAL_GROUP, LAN_GROUP, USB_GROUP = (PORT_LIST, SERIAL_CHECK, BAUD_LIST), (LAN_IP, LAN_PORT), (USB_CHECK, USB_LIST)
VK_RETURN, VK_ESCAPE, VK_SPACE, VK_F4 = 0x0D, 0x1B, 0x20, 0x73

SERIAL_MAP = "HKEY_LOCAL_MACHINE\\HARDWARE\\DEVICEMAP\\SERIALCOMM"
PRINTERS_KEY = "HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows NT\\CurrentVersion\\Print\\Printers"
# The serial-port map's values as Wine's mount manager writes them, one port twice, a parallel port that is
# also a DOS device, and an entry that names no port.
MAP_VALUES = {"\\Device\\KestoSerial41": "COM41", "\\Device\\KestoSerial42": "COM42",
              "\\Device\\KestoSerial43": "COM41", "\\Device\\KestoParallel8": "LPT8",
              "\\Device\\KestoModem": "MODEM7"}
QUEUES = ("KestoPageOne", "KestoPageTwo", "KestoPageOff")
# Printers only the registry's printers key knows, as Windows keeps them there.
REG_PRINTERS = {"KestoRegOnly": (0x0240, "LPT1:"), "KestoRegOffline": (0x0640, "LPT1:"),
                "KestoRegNoPort": (0x0240, None), "KestoRegNoAttributes": (None, "LPT1:")}

# Page pixels inside the left part of a button's picture: the accent marks the selected picture.
ACCENT = "FF6E1E"
BUTTON_SPOTS = {ORDER_USE: (42, 90), ORDER_NOT_USE: (142, 90), RECEIPT_USE: (42, 176), RECEIPT_NOT_USE: (142, 176),
                SERIAL_BTN: (296, 54), USB_BTN: (384, 54), LAN_BTN: (472, 54)}

_state = {}


def regedit(lines):
    """Imports registry lines with Wine's regedit (one Wine start for many values)."""
    folder = tempfile.mkdtemp(prefix="kesto-page-reg-")
    try:
        path = os.path.join(folder, "values.reg")
        with open(path, "wb") as f:
            f.write(("REGEDIT4\r\n\r\n" + "\r\n".join(lines) + "\r\n").encode("cp949"))
        subprocess.run([WINE64, "regedit", "/S", wine_path(path)], capture_output=True, check=True, timeout=120)
    finally:
        shutil.rmtree(folder, ignore_errors=True)


def reg_text(value):
    return '"%s"' % value.replace("\\", "\\\\")


def key_exists(key):
    return subprocess.run([WINE64, "reg", "query", key], capture_output=True, timeout=60).returncode == 0


def setUpModule():
    if not available():
        raise unittest.SkipTest("CUPS is not installed")
    try:
        set_up_machine()
    except BaseException:
        tearDownModule()
        raise


def set_up_machine():
    _state["cups"] = Scheduler()
    for q in QUEUES:
        _state["cups"].add_queue(q, "socket://127.0.0.1:9")
    # Wine takes new CUPS queues into its printer list only in a process that starts while no other Wine
    # process has the spooler loaded.
    wait_until(lambda: set(QUEUES) <= set(run_probe({"type": 9, "list": 1}).printers), 120, interval=0.05,
               what="Wine to list the test queues")
    _state["keeper"] = DesktopKeeper()
    # Set to work offline through the spooler, as the printer's own window does.
    assert run_probe({"type": 9, "usb": "KestoPageOff", "offline": 1}).offline == 0
    _state["printers_key_existed"] = key_exists(PRINTERS_KEY)
    lines = ["[%s]" % SERIAL_MAP] + ["%s=%s" % (reg_text(k), reg_text(v)) for k, v in MAP_VALUES.items()]
    for name, (attributes, port) in REG_PRINTERS.items():
        lines.append("[%s\\%s]" % (PRINTERS_KEY, name))
        if attributes is not None:
            lines.append('"Attributes"=dword:%08x' % attributes)
        if port is not None:
            lines.append('"Port"=%s' % reg_text(port))
    _state["registry"] = True
    regedit(lines)
    # The serial ports also exist as devices (Wine's dosdevices links), as the mount manager makes them.
    prefix = os.environ.get("WINEPREFIX", os.path.expanduser("~/.wine"))
    for n in (41, 42):
        link = os.path.join(prefix, "dosdevices", "com%d" % n)
        if not os.path.lexists(link):
            os.symlink("/dev/null", link)
            _state.setdefault("links", []).append(link)


def tearDownModule():
    if _state.get("registry"):
        lines = ["[%s]" % SERIAL_MAP] + ["%s=-" % reg_text(k) for k in MAP_VALUES]
        if _state.get("printers_key_existed"):
            lines += ["[-%s\\%s]" % (PRINTERS_KEY, name) for name in list(REG_PRINTERS) + ["KestoLate"]]
        else:
            lines.append("[-%s]" % PRINTERS_KEY)
        regedit(lines)
    for link in _state.get("links", []):
        os.unlink(link)
    if _state.get("keeper"):
        run_probe({"type": 9, "usb": "KestoPageOff", "offline": 0})
        _state["keeper"].stop()
    if _state.get("cups"):
        _state["cups"].stop()
    _state.clear()


def record(**fields):
    base = {"Name": "프린터1", "OrderSheetUse": 1, "PaymentUse": 0, "PortType": 0, "SerialPort": "COM41",
            "SerialPortNo": 41, "SerialBaudRate": 9600, "LanIP": "", "LanPort": 0, "USBPrintName": "",
            "LineFeed": 4, "Skip": ""}
    base.update(fields)
    return base


class PageHost:
    """One kesto_port_page_host.exe with the page filled from a record."""

    def __init__(self, rec):
        self.dir = tempfile.mkdtemp(prefix="kesto-page-")
        self.logs = os.path.join(self.dir, "log")
        os.makedirs(self.logs)
        self.n = 0
        path = self.write(rec)
        self.proc = subprocess.Popen([WINE64, HOST, wine_path(path), wine_path(self.logs)], cwd=self.dir,
                                     stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        ready = self.line(120)
        if ready != "ready 0":
            raise AssertionError("host not ready: %r" % ready)

    def write(self, rec):
        self.n += 1
        path = os.path.join(self.dir, "record%d.ini" % self.n)
        write_ini(path, {"RECORD": rec})
        return path

    def line(self, timeout):
        ready, _, _ = select.select([self.proc.stdout], [], [], timeout)
        if not ready:
            raise AssertionError("the host did not answer")
        return self.proc.stdout.readline().decode("utf-8").rstrip("\r\n")

    def ask(self, command, timeout=120):
        self.proc.stdin.write((command + "\n").encode("utf-8"))
        self.proc.stdin.flush()
        return self.line(timeout)

    def ok(self, command):
        answer = self.ask(command)
        assert answer.startswith("ok"), (command, answer)
        return answer

    def fill(self, rec):
        return self.ask("fill " + wine_path(self.write(rec)))

    def read(self):
        return json.loads(self.ask("read"))

    def state(self):
        return json.loads(self.ask("state"))

    def items(self, control):
        return json.loads(self.ask("items %d" % control))

    def selected_text(self, control):
        items = self.items(control)
        return items["items"][items["sel"]] if items["sel"] >= 0 else None

    def visible(self, control):
        return self.ask("visible %d" % control) == "visible 1"

    def pixel(self, x, y):
        return self.ask("pixel %d %d" % (x, y)).split()[1]

    def log(self):
        text = ""
        for root, _, files in os.walk(self.logs):
            for name in sorted(files):
                with open(os.path.join(root, name), "rb") as f:
                    text += f.read().decode("cp949", errors="replace")
        return text

    def shot(self, name, below=0):
        self.ok("paint")
        time.sleep(0.5)
        x, y, w, h = [int(v) for v in self.ask("rect").split()[1:]]
        return screenshot(name, [x - 8, y - 8, w + 16, h + 16 + below])

    def close(self):
        if self.proc.poll() is None:
            try:
                self.proc.stdin.write(b"quit\n")
                self.proc.stdin.flush()
                self.proc.wait(timeout=30)
            except (OSError, subprocess.TimeoutExpired):
                self.proc.kill()
                self.proc.wait()
        for pipe in (self.proc.stdin, self.proc.stdout):
            try:
                pipe.close()
            except OSError:
                pass
        shutil.rmtree(self.dir, ignore_errors=True)


class PortPageTest(unittest.TestCase):
    def host(self, rec):
        h = PageHost(rec)
        self.addCleanup(h.close)
        return h

    def assert_group(self, h, shown):
        for group in (SERIAL_GROUP, LAN_GROUP, USB_GROUP):
            for control in group:
                self.assertEqual(h.visible(control), group is shown, control)
        self.assertTrue(h.visible(LINE_FEED_LIST))

    def assert_selected_pictures(self, h, selected, not_selected):
        for control in selected:
            self.assertEqual(h.pixel(*BUTTON_SPOTS[control]), ACCENT, control)
        for control in not_selected:
            self.assertNotEqual(h.pixel(*BUTTON_SPOTS[control]), ACCENT, control)

    def test_each_port_type_shows_its_record_and_reads_it_back(self):
        cases = [
            ("serial", record(SerialPort="COM42", SerialBaudRate=19200, LineFeed=3), SERIAL_GROUP, SERIAL_BTN,
             {"PortType": 0, "SerialPort": "COM42", "SerialPortNo": 42, "SerialBaudRate": 19200, "LineFeed": 3}),
            ("lan", record(Name="주방", PortType=1, PaymentUse=1, LanIP="192.168.10.50", LanPort=9100, LineFeed=5),
             LAN_GROUP, LAN_BTN,
             {"PortType": 1, "LanIP": "192.168.10.50", "LanPort": 9100, "LineFeed": 5, "PaymentUse": 1,
              "Name": "주방", "SerialPort": "COM41", "SerialPortNo": 41}),
            ("usb", record(PortType=2, OrderSheetUse=0, PaymentUse=1, USBPrintName="KestoPageTwo", LineFeed=2),
             USB_GROUP, USB_BTN,
             {"PortType": 2, "USBPrintName": "KestoPageTwo", "LineFeed": 2, "OrderSheetUse": 0, "PaymentUse": 1}),
        ]
        h = self.host(record())
        for name, rec, group, button, expected in cases:
            with self.subTest(name):
                self.assertEqual(h.fill(rec), "ok 0")
                back = h.read()
                self.assertEqual(back["result"], 0)
                for key, value in expected.items():
                    self.assertEqual(back[key], value, key)
                self.assertEqual(back["Name"], rec["Name"])
                self.assert_group(h, group)
                self.assertEqual(h.state()["type"], rec["PortType"])
                types = {SERIAL_BTN, USB_BTN, LAN_BTN}
                self.assert_selected_pictures(h, {button}, types - {button})
                uses = ({ORDER_USE} if rec["OrderSheetUse"] == 1 else {ORDER_NOT_USE}) | \
                       ({RECEIPT_USE} if rec["PaymentUse"] == 1 else {RECEIPT_NOT_USE})
                self.assert_selected_pictures(h, uses, {ORDER_USE, ORDER_NOT_USE, RECEIPT_USE, RECEIPT_NOT_USE} - uses)
                h.shot("port_page_" + name)
        # Every field is read back whatever the type: a LAN record also carries the shown port and printer.
        h.fill(record(PortType=1, SerialPort="COM42", USBPrintName="KestoPageOne", LanIP="10.1.1.1", LanPort=9100))
        back = h.read()
        self.assertEqual((back["SerialPort"], back["USBPrintName"], back["LanIP"]), ("COM42", "KestoPageOne", "10.1.1.1"))

    def test_values_the_page_cannot_show_are_not_read_back(self):
        cases = [
            ("unplugged port", {"SerialPort": "COM77", "SerialPortNo": 77}, {"SerialPort": "", "SerialPortNo": 0}),
            # A speed the list does not offer is shown as not set, never as another speed.
            ("baud not in list", {"SerialBaudRate": 4800}, {"SerialBaudRate": 0}),
            ("baud between the list's", {"SerialBaudRate": 12345}, {"SerialBaudRate": 0}),
            ("baud in list", {"SerialBaudRate": 256000}, {"SerialBaudRate": 256000}),
            ("no line feed", {"LineFeed": 0}, {"LineFeed": 4}),
            ("too many line feeds", {"LineFeed": 9}, {"LineFeed": 4}),
            ("one line feed", {"LineFeed": 1}, {"LineFeed": 1}),
            ("offline spooler printer", {"PortType": 2, "USBPrintName": "KestoPageOff"}, {"USBPrintName": ""}),
            ("gone spooler printer", {"PortType": 2, "USBPrintName": "KestoGone"}, {"USBPrintName": ""}),
            ("spooler name in other case", {"PortType": 2, "USBPrintName": "kestopageone"},
             {"USBPrintName": "KestoPageOne"}),
            ("LAN port 0", {"PortType": 1, "LanPort": 0}, {"LanPort": 0}),
            ("LAN port above 65535", {"PortType": 1, "LanPort": 999999}, {"LanPort": 999999}),
            ("long LAN name", {"PortType": 1, "LanIP": "printer-kitchen-2f.shop.example.internal.lan"},
             {"LanIP": "printer-kitchen-2f.shop.example.internal.lan"}),
        ]
        h = self.host(record())
        for name, fields, expected in cases:
            with self.subTest(name):
                self.assertEqual(h.fill(record(**fields)), "ok 0")
                if name == "baud between the list's":
                    # As the staff see a hand-written speed: the speed list with nothing chosen.
                    h.shot("port_page_baud_not_offered")
                back = h.read()
                for key, value in expected.items():
                    self.assertEqual(back[key], value, key)
        self.assertIn("[CDlgPrintSettingSub::UpdateUIUSBPrintList] 프린터1 Printer [KestoPageOff] Offline [", h.log())

    def test_port_list_holds_the_map_and_the_dos_devices_once_each(self):
        h = self.host(record())
        # DOS devices of the test run's wineserver, defined through the system as a mapped port would be.
        for device in ("LPT7", "LPT8"):
            h.ask("undosdevice " + device)
            self.assertEqual(h.ok("dosdevice %s \\Device\\Null" % device), "ok 0")
            self.addCleanup(h.ask, "undosdevice " + device)
        self.assertEqual(h.ask("serial COM41 0"), "result 1")
        items = h.items(PORT_LIST)["items"]
        for port in ("COM41", "COM42", "LPT7", "LPT8"):
            self.assertEqual(items.count(port), 1, items)
        self.assertNotIn("MODEM7", items)
        self.assertEqual(items, sorted(items, key=str.lower))
        self.assertEqual(h.selected_text(PORT_LIST), "COM41")
        log = h.log()
        self.assertIn("[CDlgPrintSettingSub::UpdateUISerialPortList] LPT7 추가 ", log)
        self.assertIn("[CDlgPrintSettingSub::UpdateUISerialPortList] 프린터1 이미 추가되어있는 포트이므로 추가하지 않음. [COM41]",
                      log)
        self.assertIn("[CDlgPrintSettingSub::UpdateUISerialPortList] 프린터1 이미 추가되어있는 포트이므로 추가하지 않음. [LPT8]",
                      log)
        # The port number is the number after COM or LPT.
        for port, number in (("LPT7", 7), ("COM42", 42)):
            self.assertEqual(h.ask("select %d %s" % (PORT_LIST, port)), "ok")
            back = h.read()
            self.assertEqual((back["SerialPort"], back["SerialPortNo"]), (port, number))
        self.assertEqual(h.ask("selected"), "port 1 COM42")
        self.assertEqual(h.ask("serial - 0"), "result 1")
        self.assertEqual(h.ask("selected").strip(), "port 0")
        h.ok("drop %d" % PORT_LIST)
        h.shot("port_page_serial_list_open", below=120)
        h.ok("undrop %d" % PORT_LIST)

    def test_other_printers_port_stays_only_as_this_printers_own_at_load(self):
        h = self.host(record(SerialPort="COM41", Skip="COM41,COM42"))
        self.assertEqual(h.items(PORT_LIST)["items"].count("COM42"), 0)
        self.assertEqual(h.selected_text(PORT_LIST), "COM41")
        self.assertEqual(h.ask("selected"), "port 1 COM41")
        self.assertIn("SkipSerialPort[COM41] SelectSerialPort[COM41] SkipPort = FALSE", h.log())
        # The refresh button drops it, even though it was selected.
        h.ok("click %d" % SERIAL_CHECK)
        self.assertNotIn("COM41", h.items(PORT_LIST)["items"])
        self.assertEqual(h.items(PORT_LIST)["sel"], -1)
        back = h.read()
        self.assertEqual((back["SerialPort"], back["SerialPortNo"]), ("", 0))
        log = h.log()
        self.assertIn("[CDlgPrintSettingSub::OnBnClickedButtonSerialChecking] 프린터1 시리얼 포트 조회 Click", log)
        self.assertIn("프린터1 시리얼 포트 조회 Search Port [COM41]... Skip 포트", log)
        # Back on serial after another type: the list is rebuilt the same way.
        h.fill(record(SerialPort="COM41", Skip="COM41"))
        self.assertEqual(h.selected_text(PORT_LIST), "COM41")
        h.ok("click %d" % LAN_BTN)
        self.assertEqual(h.selected_text(PORT_LIST), "COM41")
        h.ok("click %d" % SERIAL_BTN)
        self.assertNotIn("COM41", h.items(PORT_LIST)["items"])
        self.assertIn("COM42", h.items(PORT_LIST)["items"])

    def test_spooler_list_offers_online_printers_of_the_spooler_and_the_registry(self):
        h = self.host(record(PortType=2, USBPrintName="KestoPageOne"))
        items = h.items(USB_LIST)["items"]
        for name in ("KestoPageOne", "KestoPageTwo", "KestoRegOnly"):
            self.assertEqual(items.count(name), 1, items)
        for name in ("KestoPageOff", "KestoRegOffline", "KestoRegNoPort", "KestoRegNoAttributes"):
            self.assertNotIn(name, items)
        self.assertEqual(h.selected_text(USB_LIST), "KestoPageOne")
        log = h.log()
        where = "[CDlgPrintSettingSub::UpdateUIUSBPrintList] "
        self.assertIn(where + "프린터1 Printer [KestoRegOffline] Offline [1600]... Skip", log)
        self.assertIn(where + "프린터1 Printer [KestoRegNoPort] Get Port Fail [2]", log)
        self.assertIn(where + "RegQueryValueEx Printer Attributes Value Fail [2]", log)
        self.assertIn(where + "프린터1 Printer [KestoRegOnly] Port [LPT1:]... Add", log)
        self.assertIn(where + "프린터1 USB 포트 조회 Select Name [KestoPageOne]", log)
        # A printer that appears later: the USB type button does not rebuild the list, the lookup button does.
        regedit(["[%s\\KestoLate]" % PRINTERS_KEY, '"Attributes"=dword:00000240', '"Port"="FILE:"'])
        h.ok("click %d" % LAN_BTN)
        h.ok("click %d" % USB_BTN)
        self.assertNotIn("KestoLate", h.items(USB_LIST)["items"])
        h.ok("click %d" % USB_CHECK)
        self.assertIn("KestoLate", h.items(USB_LIST)["items"])
        self.assertEqual(h.selected_text(USB_LIST), "KestoPageOne")
        self.assertIn("[CDlgPrintSettingSub::OnBnClickedButtonUsbChecking] 프린터1 USB 포트 조회 Click", h.log())
        h.ok("drop %d" % USB_LIST)
        h.shot("port_page_usb_list_open", below=120)
        h.ok("undrop %d" % USB_LIST)

    def test_use_and_type_buttons(self):
        h = self.host(record(Name="카운터", OrderSheetUse=0, PaymentUse=0))
        steps = [
            (ORDER_USE, "order", 1, "주방주문서출력 사용"), (RECEIPT_USE, "payment", 1, "영수증출력 사용"),
            (ORDER_NOT_USE, "order", 0, "주방주문서출력 비사용"), (ORDER_USE, "order", 1, "주방주문서출력 사용"),
            (RECEIPT_NOT_USE, "payment", 0, "영수증출력 비사용"),
        ]
        for control, member, value, text in steps:
            h.ok("click %d" % control)
            self.assertEqual(h.state()[member], value)
            self.assertIn("[USER_CLICK] 카운터 " + text, h.log())
        self.assert_selected_pictures(h, {ORDER_USE, RECEIPT_NOT_USE}, {ORDER_NOT_USE, RECEIPT_USE})
        back = h.read()
        self.assertEqual((back["OrderSheetUse"], back["PaymentUse"]), (1, 0))
        h.shot("port_page_uses_changed")
        for control, type_, group, label in ((LAN_BTN, 1, LAN_GROUP, "네트워크"), (USB_BTN, 2, USB_GROUP, "USB"),
                                             (SERIAL_BTN, 0, SERIAL_GROUP, "시리얼"), (SERIAL_BTN, 0, SERIAL_GROUP, "시리얼")):
            h.ok("click %d" % control)
            self.assertEqual(h.state()["type"], type_)
            self.assertEqual(h.read()["PortType"], type_)
            self.assert_group(h, group)
        # A press that changes nothing is logged too.
        self.assertEqual(h.log().count("[USER_CLICK] 카운터 입력 구분 [시리얼]"), 2)

    def test_keys_and_fields(self):
        h = self.host(record(PortType=1, LanIP="", LanPort=0))
        # Space on a focused button, Enter, Esc and Alt+F4 change nothing.
        h.ok("focus %d" % ORDER_NOT_USE)
        for command in ("key %d %d" % (ORDER_NOT_USE, VK_SPACE), "key %d %d" % (ORDER_NOT_USE, VK_RETURN),
                        "key %d %d" % (LAN_IP, VK_ESCAPE), "syskey %d %d" % (LAN_IP, VK_F4)):
            h.ok(command)
        self.assertEqual(h.state()["order"], 1)
        self.assertTrue(h.visible(LAN_IP))
        # The port field takes digits only and at most six; the address field at most 25 characters.
        h.ok("select-all %d" % LAN_PORT)
        h.ok("chars %d 91a0b0xyz1234" % LAN_PORT)
        h.ok("chars %d %s" % (LAN_IP, "kitchen-printer.shop.local.example"))
        back = h.read()
        self.assertEqual(back["LanPort"], 910012)
        self.assertEqual(back["LanIP"], "kitchen-printer.shop.loca")
        # A line break (pasted, say) never reaches the record: it would start a line of its own in Config.ini.
        h.ok("settext %d 10.0.0.9\\r\\nPrinter1Use=1" % LAN_IP)
        self.assertEqual(h.read()["LanIP"], "10.0.0.9")
        h.ok("clear %d" % LAN_IP)
        h.ok("chars %d 192.168.0.77" % LAN_IP)
        h.shot("port_page_lan_typed")

    def test_null_records(self):
        h = self.host(record())
        self.assertEqual(h.ask("null"), "null 5 5")
        log = h.log()
        self.assertIn("[CDlgPrintSettingSub::SettingPrintInfo] Input Param NULL!!!", log)
        self.assertIn("[CDlgPrintSettingSub::GetUIPrintInfo] Input Param NULL!!!", log)


if __name__ == "__main__":
    unittest.main()
