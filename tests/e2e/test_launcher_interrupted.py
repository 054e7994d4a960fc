"""KestoOrderLauncher.exe under Wine, ended without any clean-up (TerminateProcess) at each step of a
three-module update run (KestoOrder.exe and Module.dat installed, resource/menu.png new in the run)
and started again, once with its download server unreachable and once with it reachable: every
time the program folder ends in one release, all previous modules or all new ones, with nothing of
the run left behind, and KestoOrder.exe started. A run cut off before its clean-up is rolled back
whole; one cut off in its clean-up, every download in place, is finished.

The run is held at its step by the launcher's test build (launcher_support.HOLD_LAUNCHER); the
restarts are the shipped launcher. KESTO_LAUNCHER_PART (backup, download or cleanup) runs one part
of the steps, so that CTest can run the parts as entries of their own."""
import os
import unittest

import https_test_server as hts
from kesto_harness import free_loopback_port, wait_until
from launcher_support import (FAIL, HOLD_LAUNCHER, JOURNAL, LAUNCHER, HeldFile, LauncherFolder, UpdateServer,
                              use_desktop)

PKI = None
EXE, DAT, PNG = "KestoOrder.exe", "Module.dat", "resource/menu.png"
MODULES = (EXE, DAT, PNG)
PREVIOUS, NEW = "previous", "new"
OLD_DAT, NEW_DAT, NEW_PNG = b"old module data", b"MZ\0new module data", b"\x89PNG new menu"
# Not a step of the run: ended while the third module's answer comes in, byte by byte.
DOWNLOADING = "downloading:" + PNG

# (where the run is ended, the release after a restart without the server), in the run's order.
BACKUP_STEPS = [("listed", PREVIOUS), ("journal", PREVIOUS)] + [("backup:" + n, PREVIOUS) for n in MODULES]
DOWNLOAD_STEPS = [
    ("verified:" + EXE, PREVIOUS),
    ("placed:" + EXE, PREVIOUS),
    ("verified:" + DAT, PREVIOUS),
    ("placed:" + DAT, PREVIOUS),
    (DOWNLOADING, PREVIOUS),
    ("verified:" + PNG, PREVIOUS),
    ("placed:" + PNG, PREVIOUS),
]
# From the record that every download is in place on, the run is finished.
CLEANUP_STEPS = [("downloaded", NEW)] + [("cleanup:" + n, NEW) for n in MODULES]
# The same while the run rolls back, the third module's download having been refused.
ROLLBACK_STEPS = [("rollback:" + n, PREVIOUS) for n in MODULES]


def setUpModule():
    global PKI
    use_desktop()
    PKI = hts.shared_pki()


class InterruptedRunCase(unittest.TestCase):
    def setUp(self):
        self.server = UpdateServer(PKI)
        self.addCleanup(self.server.stop)
        self.folders = []

    def keep(self, f):
        self.addCleanup(f.cleanup)
        self.folders.append(f)
        return f

    def stop_launchers(self):
        """A check that failed may leave a launcher running, which the next check's would find."""
        for f in self.folders:
            f.stop()

    def prepare(self, third):
        """A folder holding the previous release, and a manifest naming the three new modules; the
        third module's download is answered by third (the file itself when None)."""
        f = self.keep(LauncherFolder(base_url=self.server.base_url, ca_file=PKI.ca_file))
        self.old = {EXE: f.read(EXE), DAT: OLD_DAT, PNG: None}
        self.new = {EXE: self.old[EXE] + b"\0 next build", DAT: NEW_DAT, PNG: NEW_PNG}
        f.write(DAT, self.old[DAT])
        self.server.manifest([self.server.module(n, self.new[n]) for n in MODULES])
        self.server.plan(*([hts.files()] * 3 + ([third] if third else [])))
        return f

    def end_at(self, step, refuse_third=False):
        """Runs the test build to step and ends it there; the folder as the run left it."""
        third = None
        if refuse_third:
            third = hts.status(404, b"missing")
        elif step == DOWNLOADING:
            third = hts.trickle(hts.ok(NEW_PNG), interval=0.5)
        f = self.prepare(third)
        f.use_build(HOLD_LAUNCHER)
        if step == DOWNLOADING:
            asked = self.server.paths().count("/modules/" + PNG)
            f.start()
            wait_until(lambda: self.server.paths().count("/modules/" + PNG) > asked, timeout=90,
                       what="the third download")
            f.terminate(f.step_records()[-1][3])
        else:
            f.start(hold=step)
            f.terminate(f.wait_held())
        self.assertEqual(f.starts(), [])
        self.assertEqual(os.path.exists(f.path(JOURNAL)), step != "listed", "the run's record")
        f.use_build(LAUNCHER)
        return f

    def assert_release(self, f, release):
        for n in MODULES:
            want = (self.new if release == NEW else self.old)[n]
            self.assertEqual(f.read(n) if os.path.exists(f.path(n)) else None, want, "%s of the %s release" % (n, release))

    def restart(self, f, reachable):
        f.set_base_url(self.server.base_url if reachable else "https://127.0.0.1:%d" % free_loopback_port())
        self.assertEqual(f.run(), 0)
        self.assertEqual(f.starts(), [f.expected_command_line()])
        left = [n for n in f.files() if n.endswith((".tmp", ".download")) or n == JOURNAL]
        self.assertEqual(left, [])
        return f.log()

    def check(self, step, release, refuse_third=False):
        offline = self.end_at(step, refuse_third)
        online = self.keep(offline.copy())
        interrupted = step != "listed"

        log = self.restart(offline, reachable=False)
        self.assert_release(offline, release)
        self.assertEqual("An update run was interrupted" in log, interrupted)
        if interrupted:
            self.assertIn("module(s) are %s." % ("finished" if release == NEW else "rolled back"), log)
        self.assertIn("Update Count Information. Total -1 module(s) updated.", log)

        # With the server the update is simply done again, or there is nothing left to do.
        log = self.restart(online, reachable=True)
        self.assert_release(online, NEW)
        self.assertIn("Update Count Information. Total %d module(s) updated." % (3 if release == PREVIOUS else 0), log)

    def check_steps(self, steps, refuse_third=False):
        for step, release in steps:
            with self.subTest(step):
                try:
                    self.check(step, release, refuse_third)
                finally:
                    self.stop_launchers()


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
        # Both installed modules are at their backups; the repair at the next start is ended after
        # the first module is back, and the start after that finishes it.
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
        online = self.keep(f.copy())
        self.restart(f, reachable=False)
        self.assert_release(f, PREVIOUS)
        self.restart(online, reachable=True)
        self.assert_release(online, NEW)


class UnfinishedRepairTest(InterruptedRunCase):
    def test_no_run_begins_while_a_repair_is_unfinished(self):
        # Cut off with both installed modules replaced; the new Module.dat is then held open, so
        # that its backup cannot be put back. The start after that repairs what it can, keeps the
        # record, asks the server for nothing and starts KestoOrder.exe as it is.
        f = self.end_at("placed:" + DAT)
        record = f.read(JOURNAL)
        held = HeldFile(f.path(DAT))
        self.addCleanup(held.release)
        served = len(self.server.requests())
        f.start()
        f.wait_status(lambda w: w["status"] == FAIL, what="failure text")
        self.assertEqual(f.wait_exit(), 0)
        self.assertEqual(f.starts(), [f.expected_command_line()])
        self.assertEqual(len(self.server.requests()), served, "a run began")
        self.assertEqual(f.read(JOURNAL), record)
        self.assertEqual(f.read(EXE), self.old[EXE])
        self.assertEqual(f.read(DAT), self.new[DAT])
        self.assertEqual(f.read(DAT + ".tmp"), self.old[DAT])
        log = f.log()
        self.assertIn("[CKestoOrderLauncherDlg::RollbackUpdateModule] Module recovery Failed. [Module Name : " + DAT, log)
        self.assertIn("The interrupted update could not be repaired; its record stays for the next start.", log)
        self.assertIn("[CKestoOrderLauncherDlg::UpdateThread] An interrupted update is not repaired; no update is run,"
                      " and KestoOrder.exe starts as it is.", log)
        self.assertIn("Update Count Information. Total -1 module(s) updated.", log)

        # Once the file is let go, the next start finishes the repair and the update is done again.
        held.release()
        f.write("KestoOrder.started.jsonl", b"")
        self.restart(f, reachable=True)
        self.assert_release(f, NEW)
        self.assertIn("Update Count Information. Total 3 module(s) updated.", f.log())


PARTS = {"backup": ["BackupStepsTest", "UnfinishedRepairTest"], "download": ["DownloadStepsTest"],
         "cleanup": ["CleanupStepsTest"]}

if __name__ == "__main__":
    part = os.environ.get("KESTO_LAUNCHER_PART")
    unittest.main(defaultTest=PARTS[part] if part else None)
