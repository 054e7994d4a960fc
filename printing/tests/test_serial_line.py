"""A serial kitchen printer that takes its bytes slowly, or stops taking them for a while: KestoOrder.exe
under Wine, orders from the agent simulator, COMn linked straight to a pseudo-terminal whose far end
the printer emulator reads at a printer's pace (nothing in between holds bytes but the terminal).

What Wine 8 reports for such a port, measured from Windows code: WriteFile completes at once while
the terminal has room (it holds some 17 to 24 KB), and otherwise stays pending until the reader has
nearly emptied it; ClearCommError's cbOutQue is always 0 (a pseudo-terminal counts no output queue,
TIOCOUTQ); EV_TXEMPTY comes right after each write and then about every 100 ms, even while a write
is pending; FlushFileBuffers returns at once; a pending write that is cancelled reports the bytes it
had put in the terminal, and those reach the printer. So on this line the port sees a slow printer
only through its pending writes, and everything the terminal holds still has to reach the printer
after the port is closed.

Before the mend the close waited 1 s and then purged the transmit side, which threw away what the
terminal held beyond the 4095 bytes its reading side keeps: at 960 bytes a second the 40-menu sheet
arrived cut short (5153 of 7672 bytes) with "Success" in the log, and of eight orders sent while the
printer stopped for 20 s only 4095 bytes arrived in all: five sheets whole, one cut short, two
missing. Now a job's bytes are never purged once they went out well, so the line keeps them for the
printer; a write that the printer does not take by when the line would have sent it (plus a margin)
fails the job, and a later pass prints the sheet whole (test_print_worker_ports.py, the XOFF case)."""
import os
import shutil
import sys
import tempfile
import time
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(HERE)), "tests", "e2e"))

from escpos_emulator import Emulator, decode  # noqa: E402
from kesto_harness import wait_until  # noqa: E402
from port_probe import CUT, INIT, DirectLink, line_stream as stream  # noqa: E402
from test_print_worker_ports import long_kitchen_order  # noqa: E402
from test_printing import IDLE, Program, load_order, toasts  # noqa: E402

SUCCESS = "[CPrintCtrlProcess::PrintOrderData] Printer(1) Success. Delete Try List"
REQUESTED = "[CPrintCtrlProcess::PrintOrderData] 프린터(1) 출력 요청"
GIVEN_UP = "회 출력 실패, 출력 중단"
LINE_HELD = "[CSerialPort::SendCurrentMemoryPrintData] WriteFile IO_PENDING Wait Fail..."
LINE_RATE = 960   # bytes a second of a 9600-baud line, 8 data bits, no parity, one stop bit


def serial_kitchen_printer(port, baud):
    return {"PrintCnt": 1, "Printer1Name": "주방", "Printer1Use": 1, "Printer1Rcp": 0,
            "Printer1LanPrintUse": 0, "Printer1UsbUse": 0, "Printer1Port": port,
            "Printer1BaudRate": baud, "Printer1LineFeed": 4}


def sheets(data, names):
    """The sheets in a byte stream, each (wait number or None, whole): a sheet runs from its ESC @ to
    the next one; it is whole when it holds every menu once, in order, and ends with its cut."""
    found = []
    for piece in data.split(INIT):
        if not piece:
            continue   # the lone ESC @ that ends a job
        text = decode(INIT + piece, 42).trace()
        numbers = [l.split("주문번호:")[1].rstrip("|") for l in text.splitlines() if "주문번호:" in l]
        at = [text.find(n) for n in names]
        whole = (piece.endswith(CUT) and all(a >= 0 for a in at) and at == sorted(at)
                 and sum(text.count(n) for n in names) == len(names))
        found.append((numbers[0] if numbers else None, whole))
    return found


def figures(data, names):
    return "%d bytes arrived, sheets (wait number, whole): %r" % (len(data), sheets(data, names))


def wait_quiet(emu, quiet=5.0, timeout=90):
    """Waits until the printer has recorded no new job for quiet seconds (the emulator ends a line's
    job 0.3 s after its last ESC @, or after 3 s without bytes)."""
    seen = [len(emu.jobs), time.monotonic()]

    def settled():
        n = len(emu.jobs)
        if n != seen[0]:
            seen[:] = [n, time.monotonic()]
        return n > 0 and time.monotonic() - seen[1] >= quiet
    wait_until(settled, timeout, interval=0.2, what="the printer to go quiet")


class SerialLineTest(unittest.TestCase):
    def start(self, port, baud, rate=None):
        link = DirectLink(port)
        self.addCleanup(link.close)
        out = tempfile.mkdtemp(prefix="kesto-serial-line-")
        self.addCleanup(shutil.rmtree, out, True)
        emu = Emulator(out, columns=42, png=False, idle=3.0, end_grace=0.3)
        self.addCleanup(emu.stop)
        link.attach(emu, rate)
        k = Program(serial_kitchen_printer(port, baud))
        self.addCleanup(k.stop)
        return emu, k.f

    def test_a_printer_at_line_speed_gets_a_long_sheet_whole_and_once(self):
        # 7.5 KB at 960 bytes a second: more than a second of reading plus the 4 KB the line keeps.
        emu, f = self.start(51, 9600, rate=LINE_RATE)
        order, names = long_kitchen_order("202403051430150051", "551")
        before = len(f.log())
        f.send_event(36001, [order])
        f.wait_log(SUCCESS, timeout=60)
        try:
            wait_until(lambda: ("551", True) in sheets(stream(emu), names), 40, interval=0.5,
                       what="the whole sheet")
        except AssertionError:
            self.fail("not whole: " + figures(stream(emu), names))
        wait_quiet(emu)
        data = stream(emu)
        self.assertGreater(len(data), LINE_RATE + 4095)
        self.assertEqual(sheets(data, names), [("551", True)], figures(data, names))
        # A slow printer that keeps taking bytes is no failure: one pass, no toast.
        log = f.log()[before:]
        self.assertEqual(log.count(REQUESTED), 1, log)
        self.assertEqual(log.count(SUCCESS), 1)
        self.assertNotIn(LINE_HELD, log)
        self.assertEqual(toasts(log), [])

    def test_orders_sent_while_the_printer_stops_for_20_s_all_print_whole(self):
        # The printer stops taking bytes (out of paper) while eight orders come, then takes them again at
        # its line's speed: the line holds their sheets meanwhile, and none of them is thrown away.
        emu, f = self.start(52, 9600, rate=LINE_RATE)
        orders = [load_order("pickup.json", no="2024030514301500%02d" % i, waitNo=str(700 + i)) for i in range(1, 9)]
        before = len(f.log())
        emu.pause_reading()
        stopped = time.monotonic()
        for order in orders:
            f.send_event(36001, [order])
        time.sleep(max(0.0, stopped + 20 - time.monotonic()))
        emu.resume_reading()
        wait_until(lambda: f.log()[before:].count(SUCCESS) >= len(orders) or GIVEN_UP in f.log()[before:], 150,
                   interval=0.5, what="every order to print")
        wait_until(lambda: IDLE in f.log()[f.log().rfind(SUCCESS):], 60, interval=0.5, what="nothing owed")
        wait_quiet(emu)
        data = stream(emu)
        names = [m["menuName"] for m in orders[0]["menus"]]
        found = sheets(data, names)
        for order in orders:
            self.assertIn((order["waitNo"], True), found, figures(data, names))
        log = f.log()[before:]
        self.assertNotIn(GIVEN_UP, log)
        self.assertEqual(log.count(SUCCESS), len(orders))

    def test_a_stop_while_a_sheet_waits_for_the_printer_ends_at_once_and_the_sheet_prints_after_the_next_start(self):
        # The printer has stopped and four long sheets fill the line: a write waits for the printer
        # when the program is told to end. The stop ends that wait at once; what was not printed is
        # still owed, and prints whole once the program runs again and the printer takes bytes.
        emu, f = self.start(53, 9600)
        orders = [long_kitchen_order("2024030514301500%02d" % i, str(800 + i)) for i in range(1, 5)]
        names = orders[0][1]
        emu.pause_reading()
        for order, _ in orders:
            f.send_event(36001, [order])
        f.wait_log("[CSerialPort::SendCurrentMemoryPrintData] WriteFile IO_PENDING DataSize", timeout=60)
        stopping = time.monotonic()
        f.stop()
        self.assertLess(time.monotonic() - stopping, 10)
        log = f.log()
        self.assertIn("[CSerialPort::SendCurrentMemoryPrintData] WriteFile IO_PENDING Stop Requested", log)
        self.assertNotIn("Thread did not end within", log)
        emu.resume_reading()
        f.start()
        try:
            wait_until(lambda: all((o["waitNo"], True) in sheets(stream(emu), names) for o, _ in orders), 90,
                       interval=0.5, what="every sheet whole")
        except AssertionError:
            self.fail("not all whole: " + figures(stream(emu), names))


if __name__ == "__main__":
    unittest.main()
