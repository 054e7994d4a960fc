"""The print worker over printers that end jobs oddly or fail writes: KestoOrder.exe under Wine, orders
from the agent simulator. A LAN printer that answers the end of a job with a reset, and one that never
closes its end, print every order exactly once; a serial printer whose writes fail gets a toast and the
order again in a later pass, printed once it takes bytes; a serial printer that stops the line with
XOFF in the middle of a long sheet and then takes bytes again gets the whole sheet in a later pass; a
LAN port number outside 1-65535 in Config.ini fails every open instead of reaching another port."""
import os
import shutil
import sys
import tempfile
import time
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(HERE)), "tests", "e2e"))

from escpos_emulator import Emulator  # noqa: E402
from kesto_harness import lan_printer, wait_until  # noqa: E402
from port_probe import SerialLink  # noqa: E402
from test_printing import FAST_RETRY, Program, load_order, toasts  # noqa: E402

SERIAL_PORT = 47


def long_kitchen_order(no, wait_no):
    """A pickup order of 40 menus with two options each, whose kitchen sheet is several send buffers
    long (about 7.5 KB); returns the order and its menu names in sheet order."""
    names = ["김치찌개 세트 %02d 곱빼기" % i for i in range(1, 41)]
    menus = [{"menuName": n, "cnt": i % 3 + 1, "amt": 9000, "options": [
                 {"groupName": "맵기", "name": "아주 매운맛으로 해주세요", "cnt": 1, "totAmt": 0},
                 {"groupName": "추가", "name": "공기밥 추가", "cnt": 1, "totAmt": 1000}]}
             for i, n in enumerate(names)]
    return load_order("pickup.json", no=no, waitNo=wait_no, menus=menus), names


def order_numbers(emu, jobs):
    numbers = []
    for job in jobs:
        numbers += [l.split("주문번호:")[1].rstrip("|") for l in emu.job_text(job).splitlines() if "주문번호:" in l]
    return numbers


class LanJobEndTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.dir = tempfile.mkdtemp(prefix="kesto-jobend-")
        cls.emus = {"reset": Emulator(os.path.join(cls.dir, "reset"), columns=42, png=False, at_end="reset"),
                    "hold": Emulator(os.path.join(cls.dir, "hold"), columns=42, png=False, at_end="hold")}
        ports = {n: e.listen() for n, e in cls.emus.items()}
        keys = {"PrintCnt": 1, "PickupPaymentPrintCnt": 1}
        keys.update(lan_printer(1, ports["reset"], 1, 0, "주방"))
        keys.update(lan_printer(2, ports["hold"], 0, 1, "카운터"))
        cls.k = Program(keys)

    @classmethod
    def tearDownClass(cls):
        cls.k.stop()
        for e in cls.emus.values():
            e.stop()
        shutil.rmtree(cls.dir, ignore_errors=True)

    def test_every_order_printed_once(self):
        orders = [load_order("pickup.json", no="E%d" % i, waitNo=str(400 + i)) for i in (1, 2, 3)]
        started = time.monotonic()
        log, calls = self.k.run(36001, orders)
        elapsed = time.monotonic() - started
        for name, emu in self.emus.items():
            # The start-up printer check connected once without sending a byte.
            jobs = [j for j in emu.wait_jobs(4, timeout=10) if j["bytes"]]
            time.sleep(0.5)
            self.assertEqual([j["bytes"] > 0 for j in emu.jobs], [False, True, True, True], name)
            self.assertEqual(order_numbers(emu, jobs), ["401", "402", "403"], name)
            for j in jobs:
                self.assertEqual((j["ended"], j["cuts"], j["flags"]), ("eof", 1, []), name)
        self.assertEqual(toasts(log), [])
        self.assertEqual(log.count("[CPrintCtrlProcess::PrintOrderData] 프린터(1) 출력 요청"), 1)
        self.assertEqual(log.count("[CPrintCtrlProcess::PrintOrderData] 프린터(2) 출력 요청"), 1)
        # (Wine may show a reset that follows our end as an orderly close.)
        self.assertEqual(log.count("Printer Reset After The Job") + log.count("Printer Closed After The Job"), 3)
        # The printer that stays open costs the bounded wait for its end once per job, no more.
        self.assertEqual(log.count("Printer Did Not Close Within [3000] ms"), 3)
        self.assertLess(elapsed, 3 * 3 + 30)


class LanPortOutOfRangeTest(unittest.TestCase):
    """Config.ini edited by hand: the kitchen printer's port is 70003, which 16 bits make 4467."""
    PORT = 70003

    @classmethod
    def setUpClass(cls):
        cls.dir = tempfile.mkdtemp(prefix="kesto-lan-range-")
        cls.other = Emulator(cls.dir, columns=42, png=False)
        cls.other.listen(port=cls.PORT % 65536)
        keys = {"PrintCnt": 1}
        keys.update(lan_printer(1, cls.PORT, 1, 0, "주방"))
        cls.k = Program(keys, exe=FAST_RETRY)

    @classmethod
    def tearDownClass(cls):
        cls.k.stop()
        cls.other.stop()
        shutil.rmtree(cls.dir, ignore_errors=True)

    def test_every_pass_fails_its_open_and_nothing_connects_elsewhere(self):
        log, calls = self.k.run(36001, [load_order("pickup.json", no="R1", waitNo="601")])
        refused = "[CSocketPort::OpenPort] Port Out Of Range [%d] (1-65535) [127.0.0.1]" % self.PORT
        self.assertEqual(log.count(refused), 4)
        self.assertEqual(log.count("[CPrintCtrlProcess::PrintOrderData] 프린터(1) 오픈 실패. 포트 타입(1)"), 4)
        self.assertEqual(len(toasts(log)), 4)
        # Neither the passes nor the start-up check before them reached the port the number wraps to.
        self.assertGreaterEqual(self.k.f.log().count(refused), 5)
        time.sleep(0.5)
        self.assertEqual(self.other.jobs, [])


class SerialWriteFailureTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        keys = {"PrintCnt": 1, "Printer1Name": "주방", "Printer1Use": 1, "Printer1Rcp": 0,
                "Printer1LanPrintUse": 0, "Printer1UsbUse": 0, "Printer1Port": SERIAL_PORT,
                "Printer1BaudRate": 9600, "Printer1LineFeed": 4}
        cls.k = Program(keys)
        prefix = os.environ.get("WINEPREFIX", os.path.expanduser("~/.wine"))
        cls.link = os.path.join(prefix, "dosdevices", "com%d" % SERIAL_PORT)

    @classmethod
    def tearDownClass(cls):
        cls.k.stop()
        if os.path.lexists(cls.link):
            os.unlink(cls.link)

    def point_at(self, target):
        if os.path.lexists(self.link):
            os.unlink(self.link)
        os.symlink(target, self.link)

    def test_failed_writes_are_retried_and_shown(self):
        # The port opens, but every write fails (no space left on the device).
        self.point_at("/dev/full")
        out = tempfile.mkdtemp(prefix="kesto-serial-worker-")
        self.addCleanup(shutil.rmtree, out, True)
        serial = SerialLink(SERIAL_PORT + 1)   # its own COM link is not used: this test points COM47 at it
        self.addCleanup(serial.close)
        emu = Emulator(out, columns=42, png=False, idle=3.0, end_grace=0.3)
        emu.open_pty(serial.b)
        self.addCleanup(emu.stop)
        f = self.k.f
        before = len(f.log())
        f.send_event(36001, [load_order("pickup.json", no="S1", waitNo="501")])
        # After the first failing pass the printer takes bytes again.
        f.wait_log("[CSerialPort::SendCurrentMemoryPrintData] WriteFile Fail", timeout=60)
        self.point_at(serial.a)
        jobs = emu.wait_jobs(1, timeout=90)
        time.sleep(4.0)
        self.assertEqual(len(emu.jobs), 1)
        self.assertEqual(order_numbers(emu, jobs), ["501"])
        self.assertEqual(jobs[0]["flags"], [])
        wait_until(lambda: "[CPrintCtrlProcess::PrintOrderData] Printer(1) Success. Delete Try List" in f.log()[before:],
                   60, what="the request to end")
        log = f.log()[before:]
        shown = toasts(log)
        self.assertGreaterEqual(len(shown), 1)
        self.assertLessEqual(len(shown), 3)
        self.assertIn("주문서 출력 실패", shown[0])
        self.assertGreaterEqual(log.count("[CPrintCtrlProcess::PrintOrderData] 프린터(1) 출력 요청"), 2)

    def test_sheet_with_a_lost_write_is_printed_again_whole(self):
        # A kitchen order of 40 menus is several send buffers long. The printer has sent XOFF, so the
        # first buffer's write times out and is lost; then it sends XON and takes the rest of the
        # pass. That pass has a hole: it fails, and a later pass prints the sheet whole.
        out = tempfile.mkdtemp(prefix="kesto-serial-xoff-")
        self.addCleanup(shutil.rmtree, out, True)
        serial = SerialLink(SERIAL_PORT + 2, flow_control=True)  # COM47 is pointed at it
        self.addCleanup(serial.close)
        self.point_at(serial.a)
        emu = Emulator(out, columns=42, png=False, idle=3.0, end_grace=0.3)
        emu.open_pty(serial.b)
        self.addCleanup(emu.stop)
        order, names = long_kitchen_order("202403051430150040", "540")
        f = self.k.f
        before = len(f.log())
        timed_out = "[CSerialPort::SendCurrentMemoryPrintData] WriteFile IO_PENDING Wait Fail..."
        seen = f.log().count(timed_out)
        serial.xoff()
        f.send_event(36001, [order])
        f.wait_log(timed_out, timeout=60, count=seen + 1)
        serial.xon()
        done = "[CPrintCtrlProcess::PrintOrderData] Printer(1) Success. Delete Try List"
        wait_until(lambda: done in f.log()[before:], 90, what="the order to print")
        log = f.log()[before:]
        # The holed pass failed at its end; only the pass after it counts as printed.
        passes = [i for i in range(len(log)) if log.startswith("[CPrintCtrlProcess::PrintOrderData] 프린터(1) 출력 요청", i)]
        self.assertGreaterEqual(len(passes), 2, log)
        failed = log.index("[CPrintCtrlProcess::PrintOrderData] PrinterCommunicate Printer_Send_End")
        self.assertLess(passes[0], failed)
        self.assertLess(failed, passes[1])
        self.assertEqual(log.count(done), 1)
        self.assertGreater(log.index(done), passes[-1])
        self.assertGreaterEqual(len(toasts(log)), 1)
        # The last sheet on paper is the whole order: every menu once, in order, then one cut.
        time.sleep(2.0)
        whole = emu.jobs[-1]
        text = emu.job_text(whole)
        at = [text.find(n) for n in names]
        self.assertTrue(all(a >= 0 for a in at), text)
        self.assertEqual(at, sorted(at))
        self.assertEqual(sum(text.count(n) for n in names), 40)
        self.assertEqual((whole["cuts"], whole["flags"]), (1, []))
        self.assertGreater(whole["bytes"], 4095)
        self.assertEqual(order_numbers(emu, [whole]), ["540"])


if __name__ == "__main__":
    unittest.main()
