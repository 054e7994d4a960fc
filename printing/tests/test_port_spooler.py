"""Spooler printer port under Wine: a raw local CUPS queue whose device is the emulator on 127.0.0.1.

Nothing is seeded: the port asks the spooler itself whether the queue is offline, and the offline case is
set through the spooler (SetPrinter), as the printer's own window would. Only printers the spooler does not
know fall back to the registry entry, which those tests write. Everything after the check is the real
road: OpenPrinter2W, a RAW document, WritePrinter, CUPS, the socket backend and the emulator.
"""
import shutil
import subprocess
import tempfile
import time
import unittest

from escpos_emulator import Emulator
from kesto_cups import Scheduler, available
from kesto_harness import WINE64, wait_until
from port_probe import (CRLF, CUT, INIT, DesktopKeeper, Job, assert_lost_write_fails_its_job, lost_write_job,
                        receipt_lines, run_probe)

SPOOLER = 2
QUEUE = "KestoTest"
PRINTERS_KEY = "HKLM\\Software\\Microsoft\\Windows NT\\CurrentVersion\\Print\\Printers\\"
_keeper = None
_cups = None
_emu = None
_out = None


def setUpModule():
    if not available():
        raise unittest.SkipTest("CUPS is not installed")
    try:
        start_printer()
    except BaseException:
        tearDownModule()   # not called by unittest when the set-up fails
        raise


def start_printer():
    global _keeper, _cups, _emu, _out
    _cups = Scheduler()
    _out = tempfile.mkdtemp(prefix="kesto-spooler-")
    _emu = Emulator(_out, png=False)
    port = _emu.listen()
    _cups.add_queue(QUEUE, "socket://127.0.0.1:%d" % port)
    # Wine takes the CUPS queues into its printer list only in a process that starts while no other
    # Wine process has the spooler loaded.
    wait_until(lambda: QUEUE in run_probe({"type": 9, "list": 1}).printers, 90, interval=0.05,
               what="Wine to list " + QUEUE)
    _keeper = DesktopKeeper()


def tearDownModule():
    if _keeper:
        _keeper.stop()
    if _emu:
        _emu.stop()
        shutil.rmtree(_out, ignore_errors=True)
    if _cups:
        _cups.stop()


def set_attributes(name, value):
    subprocess.run([WINE64, "reg", "add", PRINTERS_KEY + name, "/v", "Attributes", "/t", "REG_DWORD",
                    "/d", str(value), "/f"], capture_output=True, check=True, timeout=60)


def delete_entry(name):
    subprocess.run([WINE64, "reg", "delete", PRINTERS_KEY + name, "/f"], capture_output=True, timeout=60)


class SpoolerPortTest(unittest.TestCase):
    def setUp(self):
        self.emu = _emu

    def test_job_reaches_the_printer_byte_for_byte(self):
        before = len(self.emu.jobs)
        job = Job([[(b"KESTO", 0x30, 1, 1), (receipt_lines(300), 0, 0, 0)], [(b"COPY 2", 0x08, 1, 1)]], cut=4)
        run = run_probe({"type": SPOOLER, "usb": QUEUE, "list": 1}, job=job, repeat=2)
        self.assertIn(QUEUE, run.printers)
        self.assertEqual(run.returncode, 0, run.stdout)
        jobs = self.emu.wait_jobs(before + 2, timeout=30)[before:]
        for j in jobs:
            self.assertEqual(self.emu.job_bytes(j), job.expected())
            self.assertEqual(j["flags"], [])
        run.assert_nothing_left(self)

    def test_no_registry_entry_is_needed(self):
        before = len(self.emu.jobs)
        run = run_probe({"type": 9, "list": 1})
        self.assertIn(QUEUE, run.printers)
        probe = subprocess.run([WINE64, "reg", "query", PRINTERS_KEY + QUEUE], capture_output=True, timeout=60)
        self.assertNotEqual(probe.returncode, 0, "the test must not depend on a seeded entry")
        run = run_probe({"type": SPOOLER, "usb": QUEUE}, steps=["init", "end"])
        self.assertEqual(run.step("open")[0], 0, run.stdout)
        self.assertNotIn("RegOpenKeyEx", run.log)
        # Its document reaches the printer before the next test counts the printer's jobs.
        self.emu.wait_jobs(before + 1, timeout=30)

    def test_offline_printer_fails_before_its_document(self):
        before = len(self.emu.jobs)
        self.addCleanup(run_probe, {"type": 9, "usb": QUEUE, "offline": 0})
        run = run_probe({"type": SPOOLER, "usb": QUEUE, "offline": 1}, steps=["init", "end"], repeat=2)
        self.assertEqual(run.offline, 0, run.stdout)
        self.assertEqual(run.step("open")[0], 3)
        self.assertIn("[CUSBPort::CanUseUSBPrinter] Printer [KestoTest] Include Offline(0x400) [0x", run.log)
        self.assertNotIn("OpenPrinter2W", run.log)
        self.assertNotIn("RegOpenKeyEx", run.log)
        time.sleep(1.0)
        self.assertEqual(len(self.emu.jobs), before)
        run.assert_nothing_left(self)
        # Back online through the spooler: the next job prints.
        job = Job([[(b"BACK", 0, 0, 1)]], cut=3)
        run = run_probe({"type": SPOOLER, "usb": QUEUE, "offline": 0}, job=job)
        self.assertEqual(run.returncode, 0, run.stdout)
        self.assertEqual(self.emu.job_bytes(self.emu.wait_jobs(before + 1, timeout=30)[before]), job.expected())

    def test_printer_unknown_to_the_system(self):
        # Neither the spooler nor the registry knows it.
        run = run_probe({"type": SPOOLER, "usb": "KestoNoEntry"}, steps=["init"])
        self.assertEqual(run.step("open")[0], 3)
        self.assertIn("RegOpenKeyEx Printer Key [Software\\Microsoft\\Windows NT\\CurrentVersion\\Print\\Printers"
                      "\\KestoNoEntry] Open Fail [2]", run.log)

    def test_printer_the_spooler_does_not_have(self):
        # Only a registry entry: the check falls back to it, and the spooler's open fails.
        set_attributes("KestoGhost", 0)
        self.addCleanup(delete_entry, "KestoGhost")
        run = run_probe({"type": SPOOLER, "usb": "KestoGhost"}, steps=["init"], repeat=2)
        self.assertEqual(run.step("open")[0], 3)
        self.assertIn("[CUSBPort::OpenPort] OpenPrinter2W [KestoGhost] Fail... Win Error", run.log)
        run.assert_nothing_left(self)

    def test_a_lost_write_fails_its_job_and_the_next_job_prints_whole(self):
        # The spooler refuses one write in the middle and takes the later ones: the document still
        # ends and prints with its hole, but the job fails, so that the print worker prints it again.
        before = len(self.emu.jobs)
        job = lost_write_job()
        run = run_probe({"type": SPOOLER, "usb": QUEUE, "failwrite": 1}, job=job, repeat=2)
        assert_lost_write_fails_its_job(self, run, 4)
        holed, whole = self.emu.wait_jobs(before + 2, timeout=30)[before:]
        self.assertEqual(self.emu.job_bytes(whole), job.expected())
        got = self.emu.job_bytes(holed)
        self.assertLess(len(got), len(job.expected()))
        self.assertTrue(got.endswith(CRLF * 3 + CUT + INIT), got[-20:])


if __name__ == "__main__":
    unittest.main()
