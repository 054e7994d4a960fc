"""LAN printer port under Wine against the printer emulator on 127.0.0.1: whole jobs, orderly ends, faults."""
import shutil
import tempfile
import time
import unittest

from escpos_emulator import Emulator
from kesto_harness import free_loopback_port
from port_probe import CUT, DesktopKeeper, Job, assert_lost_write_fails_its_job, lost_write_job, receipt_lines, run_probe

LAN = 1
_keeper = None


def setUpModule():
    global _keeper
    _keeper = DesktopKeeper()


def tearDownModule():
    _keeper.stop()


class LanPortTest(unittest.TestCase):
    def emulator(self, **kw):
        out = tempfile.mkdtemp(prefix="kesto-lan-")
        self.addCleanup(shutil.rmtree, out, True)
        emu = Emulator(out, png=False, **kw)
        self.addCleanup(emu.stop)
        return emu, emu.listen()

    def test_job_reaches_the_printer_byte_for_byte_across_flushes(self):
        emu, port = self.emulator()
        body = receipt_lines(400)  # about 14 KB: several 4095-byte writes per copy
        job = Job([[(b"KESTO", 0x30, 1, 1), (body, 0x00, 0, 0)],
                   [(b"COPY 2", 0x08, 1, 2), (body[:5000], 0x10, 0, 1)]], cut=5)
        run = run_probe({"type": LAN, "ip": "127.0.0.1", "port": port}, job=job)
        self.assertEqual(run.returncode, 0, run.stdout)
        self.assertTrue(all(r == 0 for _, r in run.results()), run.stdout)
        jobs = emu.wait_jobs(1, timeout=10)
        self.assertEqual(len(jobs), 1)
        self.assertEqual(emu.job_bytes(jobs[0]), job.expected())
        self.assertEqual(jobs[0]["ended"], "eof")   # our orderly close, not a reset
        self.assertEqual(jobs[0]["flags"], [])
        self.assertEqual(jobs[0]["cuts"], 2)
        run.assert_nothing_left(self)

    def test_job_tail_survives_the_close(self):
        # A short job closed right after its last send: every byte arrives, the connection ends
        # with FIN each time.
        emu, port = self.emulator()
        job = Job([[("대기번호 17".encode("cp949"), 0x30, 1, 1)]], cut=3)
        run = run_probe({"type": LAN, "ip": "127.0.0.1", "port": port}, job=job, repeat=5)
        self.assertEqual(run.returncode, 0, run.stdout)
        jobs = emu.wait_jobs(5, timeout=10)
        for j in jobs:
            self.assertEqual(emu.job_bytes(j), job.expected())
            self.assertEqual(j["ended"], "eof")
        run.assert_nothing_left(self)

    def test_status_replies_are_logged_and_ignored(self):
        emu, port = self.emulator(reply=b"\x14\x00\x00\x0f")
        job = Job([[(receipt_lines(150), 0, 0, 0)]])
        run = run_probe({"type": LAN, "ip": "127.0.0.1", "port": port}, job=job)
        self.assertEqual(run.returncode, 0, run.stdout)
        self.assertEqual(emu.job_bytes(emu.wait_jobs(1)[0]), job.expected())
        self.assertIn("send Success, Recv Data [\x14", run.log)

    def test_printer_ends_of_a_job_print_once(self):
        # How the printer answers our end of the job, after it took all of it: closes too, resets,
        # or never closes. Each job is printed once and counts as printed; one that stays open costs
        # the bounded wait for its end (3 s), no more.
        job = Job([[(receipt_lines(40), 0, 0, 0)]], cut=3)
        # (Wine may show a reset that follows our end as an orderly close.)
        closed = ("Printer Closed After The Job", "Printer Reset After The Job")
        cases = [("close", 0, 2500, closed),
                 ("reset", 0, 2500, closed),
                 ("hold", 2900, 6000, ("Printer Did Not Close Within [3000] ms",))]
        for at_end, least, most, logged in cases:
            with self.subTest(at_end):
                emu, port = self.emulator(at_end=at_end)
                run = run_probe({"type": LAN, "ip": "127.0.0.1", "port": port}, job=job, repeat=2)
                self.assertEqual(run.returncode, 0, run.stdout)
                for j in range(2):
                    result, ms = run.step("end", job=j)
                    self.assertEqual(result, 0, run.stdout)
                    self.assertGreaterEqual(ms, least, run.stdout)
                    self.assertLess(ms, most, run.stdout)
                jobs = emu.wait_jobs(2, timeout=10)
                time.sleep(0.5)
                self.assertEqual(len(emu.jobs), 2)
                for j in jobs:
                    self.assertEqual(emu.job_bytes(j), job.expected())
                self.assertEqual(sum(run.log.count(text) for text in logged), 2)
                run.assert_nothing_left(self)

    def test_nothing_listening_fails_within_the_connect_bound(self):
        run = run_probe({"type": LAN, "ip": "127.0.0.1", "port": free_loopback_port()},
                        job=Job([[(b"x", 0, 0, 0)]]), repeat=2)
        result, ms = run.step("open")
        self.assertEqual(result, 3)
        self.assertLess(ms, 3500)
        self.assertEqual(run.returncode, 3)
        self.assertIn("[CSocketPort::OpenPort] select Not Set fd Error", run.log)
        run.assert_nothing_left(self)

    def test_host_that_does_not_resolve(self):
        run = run_probe({"type": LAN, "ip": "no-such-printer.invalid", "port": 9100}, steps=["init"])
        self.assertEqual(run.step("open")[0], 3)
        self.assertIn("[CSocketPort::OpenPort] Error: Cannot gethostbyaddr no-such-printer.invalid", run.log)

    def test_printer_faults_fail_the_job(self):
        body = receipt_lines(300)
        cases = [
            # name, emulator fault, byte count, upper bound of the whole job in ms
            ("refuses", dict(fault="refuse"), 0, 4000),
            ("closes mid-job", dict(close_after=1000), 1000, 4000),
            ("stops reading", dict(fault="stall"), None, 15000),
        ]
        for name, fault, received, bound in cases:
            with self.subTest(name):
                emu, port = self.emulator(**fault)
                # The stalled printer needs more than the connection's buffers hold.
                stall = name == "stops reading"
                job = Job([[(body, 0, 0, 0)]] * (120 if stall else 1))
                run = run_probe({"type": LAN, "ip": "127.0.0.1", "port": port}, job=job, repeat=1 if stall else 2)
                self.assertEqual(run.step("open")[0], 0, run.stdout)
                self.assertEqual(run.step("end")[0], 3, run.stdout)
                self.assertEqual(run.returncode, 3)
                total = sum(ms for _, _, ms in run.jobs[0])
                self.assertLess(total, bound, run.stdout)
                if received is not None:
                    j = emu.wait_jobs(1, timeout=5)[0]
                    self.assertEqual(j["bytes"], received)
                    if received:
                        self.assertEqual(emu.job_bytes(j), job.expected()[:received])
                if stall:
                    self.assertEqual(run.threads[0], run.threads[1])
                else:
                    run.assert_nothing_left(self)

    def test_a_lost_write_fails_its_job_and_ends_the_connection(self):
        # On a LAN printer nothing more of a job goes after a failed write: its connection cannot
        # carry the rest. The next job prints whole.
        emu, port = self.emulator()
        job = lost_write_job()
        run = run_probe({"type": LAN, "ip": "127.0.0.1", "port": port, "failwrite": 1}, job=job, repeat=2)
        assert_lost_write_fails_its_job(self, run, 3)
        self.assertIn("[CSocketPort::SendCurrentMemoryPrintData] Connection Broken... Send Skipped", run.log)
        holed, whole = emu.wait_jobs(2, timeout=10)
        self.assertEqual(emu.job_bytes(whole), job.expected())
        got = emu.job_bytes(holed)
        self.assertGreater(len(got), 0)
        self.assertEqual(got, job.expected()[:len(got)])
        self.assertNotIn(CUT, got)

    def test_port_number_outside_the_tcp_range_is_refused(self):
        # 70002 cut to 16 bits is 4466, where another service may listen: the open fails with a log
        # line and nothing connects there. (Each test that listens where a number wraps to has a
        # port of its own, as they run side by side.)
        out = tempfile.mkdtemp(prefix="kesto-lan-range-")
        self.addCleanup(shutil.rmtree, out, True)
        other = Emulator(out, png=False)
        self.addCleanup(other.stop)
        other.listen(port=70002 % 65536)
        run = run_probe({"type": LAN, "ip": "127.0.0.1", "port": 70002}, job=Job([[(b"x", 0, 0, 0)]]))
        result, ms = run.step("open")
        self.assertEqual(result, 3, run.stdout)
        self.assertLess(ms, 1000)
        self.assertEqual(run.returncode, 3)
        self.assertIn("[CSocketPort::OpenPort] Port Out Of Range [70002] (1-65535) [127.0.0.1]", run.log)
        time.sleep(0.5)
        self.assertEqual(other.jobs, [])


if __name__ == "__main__":
    unittest.main()
