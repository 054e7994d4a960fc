"""KestoOrderLauncher.exe under Wine, ended without any clean-up (TerminateProcess) at each step of a
three-module update run and started again, once with its download server reachable and once with
it unreachable: every time the program folder ends with a whole set of modules, nothing of the run
left behind, and KestoOrder.exe started.

The run is held at its step by the launcher's test build (launcher_support.HOLD_LAUNCHER); the
restarts are the shipped launcher. KESTO_LAUNCHER_PART (backup, download or cleanup) runs one part
of the steps, so that CTest can run the parts as entries of their own."""
import os
import unittest

import https_test_server as hts
from kesto_harness import free_loopback_port
from launcher_support import HOLD_LAUNCHER, JOURNAL, LAUNCHER, LauncherFolder, UpdateServer, use_desktop

PKI = None
EXE, DLL, PNG = "KestoOrder.exe", "KestoPrint.dll", "resource/menu.png"
MODULES = (EXE, DLL, PNG)

# (step the run is ended at, modules that are new after a restart without the server), in the
# run's order.
BACKUP_STEPS = [
    ("listed", ()),
    ("journal", ()),
    ("backup:" + EXE, ()),
    ("backup:" + DLL, ()),
    ("backup:" + PNG, ()),
]
DOWNLOAD_STEPS = [
    ("verified:" + EXE, ()),
    ("placed:" + EXE, (EXE,)),
    ("verified:" + DLL, (EXE,)),
    ("placed:" + DLL, (EXE, DLL)),
    ("verified:" + PNG, (EXE, DLL)),
    ("placed:" + PNG, MODULES),
]
CLEANUP_STEPS = [
    ("cleanup:" + EXE, MODULES),
    ("cleanup:" + DLL, MODULES),
    ("cleanup:" + PNG, MODULES),
]
# The same while the run rolls back, the third module's download having been refused. A module
# whose new file is in place and whose backup is gone stays new.
ROLLBACK_STEPS = [
    ("rollback:" + EXE, (DLL,)),
    ("rollback:" + DLL, ()),
    ("rollback:" + PNG, ()),
]


def setUpModule():
    global PKI
    use_desktop()
    PKI = hts.shared_pki()


class InterruptedRunCase(unittest.TestCase):
    def setUp(self):
        self.server = UpdateServer(PKI)
        self.addCleanup(self.server.stop)

    def prepare(self, refuse_third):
        """A folder holding the old modules, and a manifest naming the three new ones."""
        f = LauncherFolder(base_url=self.server.base_url, ca_file=PKI.ca_file)
        self.addCleanup(f.cleanup)
        self.old = {EXE: f.read(EXE), DLL: b"old print module", PNG: b"old menu picture"}
        self.new = {EXE: self.old[EXE] + b"\0 next build", DLL: b"MZ\0new print module", PNG: b"\x89PNG new menu"}
        f.write(DLL, self.old[DLL])
        f.write(PNG, self.old[PNG])
        self.server.manifest([self.server.module(n, self.new[n]) for n in MODULES])
        if refuse_third:
            self.server.plan(hts.files(), hts.files(), hts.files(), hts.status(404, b"missing"))
        else:
            self.server.plan()
        return f

    def end_at(self, step, refuse_third=False):
        """Runs the test build to step and ends it there; the folder as the run left it."""
        f = self.prepare(refuse_third)
        f.use_build(HOLD_LAUNCHER)
        f.start(hold=step)
        f.terminate(f.wait_held())
        self.assertEqual(f.starts(), [])
        self.assertEqual(os.path.exists(f.path(JOURNAL)), step != "listed", "the run's record")
        f.use_build(LAUNCHER)
        return f

    def restart(self, f, reachable):
        f.set_base_url(self.server.base_url if reachable else "https://127.0.0.1:%d" % free_loopback_port())
        self.assertEqual(f.run(), 0)
        self.assertEqual(f.starts(), [f.expected_command_line()])
        left = [n for n in f.files() if n.endswith((".tmp", ".download")) or n == JOURNAL]
        self.assertEqual(left, [])
        return f.log()

    def check(self, step, new_offline, refuse_third=False):
        offline = self.end_at(step, refuse_third)
        online = offline.copy()
        self.addCleanup(online.cleanup)
        interrupted = step != "listed"

        log = self.restart(offline, reachable=False)
        for n in MODULES:
            self.assertEqual(offline.read(n), self.new[n] if n in new_offline else self.old[n], n)
        self.assertEqual("An update run was interrupted" in log, interrupted)
        self.assertIn("Update Count Information. Total -1 module(s) updated.", log)

        log = self.restart(online, reachable=True)
        for n in MODULES:
            self.assertEqual(online.read(n), self.new[n], n)
        self.assertIn("Update Count Information. Total %d module(s) updated." % (3 - len(new_offline)), log)

    def check_steps(self, steps, refuse_third=False):
        for step, new_offline in steps:
            with self.subTest(step):
                self.check(step, new_offline, refuse_third)


class BackupStepsTest(InterruptedRunCase):
    def test_run_ended_while_the_backups_are_made(self):
        self.check_steps(BACKUP_STEPS)


class DownloadStepsTest(InterruptedRunCase):
    def test_run_ended_while_the_downloads_are_put_in_place(self):
        self.check_steps(DOWNLOAD_STEPS)


class CleanupStepsTest(InterruptedRunCase):
    def test_run_ended_while_the_backups_are_removed(self):
        self.check_steps(CLEANUP_STEPS)

    def test_rollback_ended_at_each_step(self):
        self.check_steps(ROLLBACK_STEPS, refuse_third=True)

    def test_repair_ended_midway_is_taken_up_again(self):
        # Every module is at its backup; the repair at the next start is ended after the first
        # module is back, and the start after that finishes it.
        f = self.end_at("backup:" + PNG)
        self.assertEqual([n for n in MODULES if os.path.exists(f.path(n))], [])
        f.use_build(HOLD_LAUNCHER)
        os.unlink(f.path("KestoOrderLauncher.steps.jsonl"))
        f.start(hold="restored:" + EXE)
        pid = f.wait_held()
        w = f.wait_status(lambda w: w["status"] == EXE + " 파일 복구", what="the repair's status")
        self.assertEqual(w["visible"], 1)
        f.screenshot("launcher_repair_at_start")
        f.terminate(pid)
        self.assertEqual([n for n in MODULES if os.path.exists(f.path(n))], [EXE])
        f.use_build(LAUNCHER)
        online = f.copy()
        self.addCleanup(online.cleanup)
        self.restart(f, reachable=False)
        for n in MODULES:
            self.assertEqual(f.read(n), self.old[n], n)
        self.restart(online, reachable=True)
        for n in MODULES:
            self.assertEqual(online.read(n), self.new[n], n)


PARTS = {"backup": "BackupStepsTest", "download": "DownloadStepsTest", "cleanup": "CleanupStepsTest"}

if __name__ == "__main__":
    part = os.environ.get("KESTO_LAUNCHER_PART")
    unittest.main(defaultTest=PARTS[part] if part else None)
