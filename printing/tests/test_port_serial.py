"""Serial printer port under Wine: COMn is one end of a socat pseudo-terminal pair, the emulator reads the other."""
import os
import shutil
import tempfile
import unittest

from escpos_emulator import Emulator
from kesto_harness import wait_until
from port_probe import (CRLF, CUT, INIT, DesktopKeeper, DirectLink, Job, SerialLink, assert_lost_write_fails_its_job,
                        line_stream, lost_write_job, receipt_lines, run_probe)

SERIAL = 0
_keeper = None


def setUpModule():
    global _keeper
    if not shutil.which("socat"):
        raise unittest.SkipTest("socat is not installed")
    _keeper = DesktopKeeper()


def tearDownModule():
    if _keeper:
        _keeper.stop()


class SerialPortTest(unittest.TestCase):
    def emulator(self):
        out = tempfile.mkdtemp(prefix="kesto-serial-out-")
        self.addCleanup(shutil.rmtree, out, True)
        emu = Emulator(out, png=False, idle=3.0, end_grace=0.3)
        self.addCleanup(emu.stop)
        return emu

    def link(self, number):
        link = SerialLink(number)
        self.addCleanup(link.close)
        emu = self.emulator()
        emu.open_pty(link.b)
        return link, emu

    def test_job_reaches_the_printer_byte_for_byte(self):
        link, emu = self.link(41)
        body = receipt_lines(300)
        job = Job([[(b"KESTO", 0x30, 1, 1), (body, 0x00, 0, 0)], [(b"COPY 2", 0x08, 1, 2)]], cut=4)
        run = run_probe({"type": SERIAL, "portno": 41, "baud": 9600}, job=job, repeat=2)
        self.assertEqual(run.returncode, 0, run.stdout)
        for j in emu.wait_jobs(2, timeout=15):
            self.assertEqual(emu.job_bytes(j), job.expected())
            self.assertEqual(j["ended"], "end-init")
            self.assertEqual(j["flags"], [])
        self.assertIn("[CPrinterCommunicate::PrinterOpen] //./COM41 Port Open", run.log)
        self.assertGreaterEqual(run.step("close")[1], 1000)  # the close waits for the device
        run.assert_nothing_left(self)

    def test_absent_port_fails_at_once(self):
        run = run_probe({"type": SERIAL, "portno": 45}, steps=["init"], repeat=2)
        result, ms = run.step("open")
        self.assertEqual(result, 3)
        self.assertLess(ms, 1000)
        run.assert_nothing_left(self)

    def test_device_gone_in_the_middle_of_a_job(self):
        link, emu = self.link(43)
        folder = tempfile.mkdtemp(prefix="kesto-serial-text-")
        self.addCleanup(shutil.rmtree, folder, True)
        steps = Job([[(receipt_lines(100), 0, 0, 0)]]).steps(folder)
        run = run_probe({"type": SERIAL, "portno": 43}, background=True,
                        steps=steps[:2] + ["hold=2000"] + steps[1:])
        run.wait_output("msg 0")
        link.hang_up()
        run = run.finish()
        # The bytes did not reach the device: the job fails, so the print worker tries again.
        self.assertEqual(run.returncode, 4, run.stdout)
        self.assertIn(4, [r for _, r in run.results()], run.stdout)
        self.assertRegex(run.log, r"\[CSerialPort::SendCurrentMemoryPrintData\] (Write Comport Fail|WriteFile Fail)")
        self.assertLess(sum(ms for _, _, ms in run.jobs[0]), 20000)
        self.assertEqual(run.threads[0], run.threads[1])

    def test_device_that_refuses_writes_fails_the_job(self):
        # COM46 is a device whose every write fails (no space left on it).
        link = os.path.join(os.environ.get("WINEPREFIX", os.path.expanduser("~/.wine")), "dosdevices", "com46")
        if os.path.lexists(link):
            os.unlink(link)
        os.symlink("/dev/full", link)
        self.addCleanup(os.unlink, link)
        job = Job([[(b"KESTO", 0x30, 1, 1)]], cut=3)
        run = run_probe({"type": SERIAL, "portno": 46}, job=job, repeat=2)
        self.assertEqual(run.step("open")[0], 0, run.stdout)
        self.assertEqual(run.step("cut")[0], 4, run.stdout)
        self.assertEqual(run.step("end")[0], 4, run.stdout)
        self.assertEqual(run.returncode, 4)
        self.assertIn("[CSerialPort::SendCurrentMemoryPrintData] WriteFile Fail... Error Code", run.log)
        run.assert_nothing_left(self)

    def test_a_lost_write_fails_its_job_and_the_next_job_prints_whole(self):
        # The device loses one write in the middle and then takes bytes again: the rest of the sheet
        # still goes out, but the job fails, so that the print worker prints it again.
        link, emu = self.link(44)
        job = lost_write_job()
        run = run_probe({"type": SERIAL, "portno": 44, "failwrite": 1}, job=job, repeat=2)
        assert_lost_write_fails_its_job(self, run, 4)
        holed, whole = emu.wait_jobs(2, timeout=20)
        self.assertEqual(emu.job_bytes(whole), job.expected())
        got = emu.job_bytes(holed)
        self.assertLess(len(got), len(job.expected()))
        self.assertTrue(got.endswith(CRLF * 3 + CUT + INIT), got[-20:])

    def direct(self, number, rate=None):
        """COMn straight to a pseudo-terminal read by the emulator at rate bytes a second."""
        link = DirectLink(number)
        self.addCleanup(link.close)
        emu = self.emulator()
        link.attach(emu, rate)
        return link, emu

    def test_bytes_of_an_earlier_job_still_in_the_line_survive_the_next_job(self):
        # 8 KB of an earlier sheet wait in the line while the printer is busy; the next job's open and
        # close take nothing of them (the line is a pseudo-terminal, which counts nothing it holds).
        link, emu = self.direct(48)
        emu.pause_reading()
        earlier = b"\n" * 8192
        link.put(earlier)
        job = Job([[(b"KESTO", 0x30, 1, 1), (receipt_lines(20), 0x00, 0, 0)]], cut=4)
        run = run_probe({"type": SERIAL, "portno": 48, "baud": 9600}, job=job)
        self.assertEqual(run.returncode, 0, run.stdout)
        emu.resume_reading()
        self.assert_line_gets(emu, earlier + job.expected(), 20)

    def test_a_printer_at_line_speed_behind_a_full_line_is_no_failure(self):
        # Three 8 KB jobs to a printer that takes 1920 bytes a second (19200 baud): the first ones fill
        # the line at once, and the writes after them wait for the printer behind those bytes, which
        # the terminal takes back only once it has nearly emptied; each such wait is the line's own
        # time for what was written ahead, and none counts as the printer not taking bytes.
        link, emu = self.direct(49, rate=1920)
        job = Job([[(b"KESTO", 0x30, 1, 1), (receipt_lines(260), 0x00, 0, 0)]], cut=4)
        run = run_probe({"type": SERIAL, "portno": 49, "baud": 19200}, job=job, repeat=3)
        self.assertEqual(run.returncode, 0, run.stdout)
        want = job.expected() * 3
        self.assert_line_gets(emu, want, 40)
        self.assertTrue("WriteFile IO_PENDING DataSize" in run.log, "no write waited for the printer")
        self.assertFalse("WriteFile IO_PENDING Wait Fail" in run.log, "a write counted as not taken")

    def assert_line_gets(self, emu, want, timeout):
        """The printer takes exactly want, within timeout."""
        try:
            wait_until(lambda: len(line_stream(emu)) >= len(want), timeout, interval=0.2, what="the line's bytes")
        except AssertionError:
            pass
        got = line_stream(emu)
        self.assertTrue(got == want, "the printer took %d bytes, not the %d sent" % (len(got), len(want)))

if __name__ == "__main__":
    unittest.main()
