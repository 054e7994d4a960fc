"""KestoOrderLauncher.exe under Wine, ended without any clean-up (TerminateProcess) at each step of a
three-module update run (KestoOrder.exe and Module.dat installed, resource/menu.png new in the run)
and started again, once with its download server unreachable and once with it reachable: every
time the program folder ends in one release, all previous modules or all new ones, with nothing of
the run left behind, and KestoOrder.exe started. A run cut off before its clean-up is rolled back
whole; one cut off in its clean-up, every download in place, is finished. A start that finds
KestoOrder.exe running, or cannot tell whether it runs, leaves such a run to the start after it.

The run is held at its step by the launcher's test build (launcher_support.HOLD_LAUNCHER); the
restarts are the shipped launcher. KESTO_LAUNCHER_PART (backup, download or cleanup) runs one part
of the steps, so that CTest can run the parts as entries of their own."""
import os
import unittest

import https_test_server as hts
from kesto_harness import wait_until
from launcher_support import (BOX, FAIL, HOLD_LAUNCHER, JOURNAL, LAUNCHER, MAIN_RUNNING, NEW, PREVIOUS, CutOffRunCase,
                              HeldFile, downloading, probe, use_desktop)

EXE, DAT, PNG = "KestoOrder.exe", "Module.dat", "resource/menu.png"
OLD_DAT, NEW_DAT, NEW_PNG = b"old module data", b"MZ\0new module data", b"\x89PNG new menu"
# Ended while the third module's answer comes in, byte by byte.
DOWNLOADING = downloading(PNG)

# (where the run is ended, the release after a restart without the server), in the run's order.
BACKUP_STEPS = [("listed", PREVIOUS), ("journal", PREVIOUS)] + [("backup:" + n, PREVIOUS) for n in (EXE, DAT, PNG)]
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
CLEANUP_STEPS = [("downloaded", NEW)] + [("cleanup:" + n, NEW) for n in (EXE, DAT, PNG)]
# The same while the run rolls back, the third module's download having been refused.
ROLLBACK_STEPS = [("rollback:" + n, PREVIOUS, True) for n in (EXE, DAT, PNG)]


def setUpModule():
    use_desktop()


class InterruptedRunCase(CutOffRunCase):
    MODULES = (EXE, DAT, PNG)

    def end_at(self, step, refuse_third=False):
        """A folder holding the previous release and a manifest naming the three new modules, its
        run ended at step; the folder as the run left it, with the shipped launcher in place."""
        f = self.folder()
        self.old = {EXE: f.read(EXE), DAT: OLD_DAT, PNG: None}
        self.new = {EXE: self.old[EXE] + b"\0 next build", DAT: NEW_DAT, PNG: NEW_PNG}
        f.write(DAT, OLD_DAT)
        self.server.manifest([self.server.module(n, self.new[n]) for n in self.MODULES])
        third = []
        if refuse_third:
            third = [hts.status(404, b"missing")]
        elif step == DOWNLOADING:
            third = [hts.trickle(hts.ok(NEW_PNG), interval=0.5)]
        self.server.plan(*([hts.files()] * 3 + third))
        self.cut_off(f, step)
        self.assertEqual(os.path.exists(f.path(JOURNAL)), step != "listed", "the run's record")
        f.use_build(LAUNCHER)
        return f

    def restart(self, f, reachable):
        self.set_reachable(f, reachable)
        self.assertEqual(f.run(), 0)
        self.assertEqual(f.started(), [f.expected_command_line()])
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
        self.check_steps(ROLLBACK_STEPS)

    def test_repair_ended_midway_is_taken_up_again(self):
        # Both installed modules are at their backups; the repair at the next start is ended after
        # the first module is back, and the start after that finishes it.
        f = self.end_at("backup:" + PNG)
        self.assertEqual([n for n in self.MODULES if os.path.exists(f.path(n))], [])
        f.use_build(HOLD_LAUNCHER)
        os.unlink(f.path("KestoOrderLauncher.steps.jsonl"))
        f.start(hold="restored:" + EXE)
        pid = f.wait_held()
        w = f.wait_status(lambda w: w["status"] == EXE + " 파일 복구", what="the repair's status")
        self.assertEqual(w["visible"], 1)
        f.screenshot("launcher_repair_at_start")
        f.terminate(pid)
        self.assertEqual([n for n in self.MODULES if os.path.exists(f.path(n))], [EXE])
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
        f.screenshot("launcher_repair_unfinished")
        self.assertEqual(f.wait_exit(), 0)
        self.assertEqual(f.started(), [f.expected_command_line()])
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


class MainProgramRunningTest(InterruptedRunCase):
    def test_a_cut_run_waits_while_the_main_program_runs(self):
        # Cut off with both installed modules replaced, and the new KestoOrder.exe then started by
        # hand: the launcher says the program runs and moves nothing, and the start after the
        # program has ended rolls the run back.
        f = self.end_at("placed:" + DAT)
        f.start_main_program()
        before = f.files()
        f.start()
        box = wait_until(lambda: probe("box", BOX) or None, timeout=60, what="message box")
        self.assertEqual(box["texts"], [MAIN_RUNNING])
        self.assertEqual(f.wait_exit(), 0)
        self.assertEqual(f.files(), before)
        log = f.log()
        self.assertIn("[CKestoOrderLauncherDlg::UpdateThread] An interrupted update is left for the next start:"
                      " KestoOrder.exe runs.", log)
        self.assertNotIn("An update run was interrupted", log)

        f.stop_main_program()
        f.write("KestoOrder.started.jsonl", b"")
        self.restart(f, reachable=False)
        self.assert_release(f, PREVIOUS)


class CheckFailsTest(InterruptedRunCase):
    def test_a_cut_run_waits_while_the_check_cannot_tell(self):
        # A start of the test build whose look-up of KestoOrder.exe fails moves nothing of a run
        # cut off before its clean-up or in it, keeps the run's record and asks the server for
        # nothing; it says the update failed (not that the program runs) and starts KestoOrder.exe.
        # The next start, whose check works, repairs the run.
        self.check_steps([("placed:" + DAT, PREVIOUS), ("downloaded", NEW)])

    def check(self, step, release):
        f = self.end_at(step)
        f.use_build(HOLD_LAUNCHER)
        before = f.digests()
        self.assertIn(JOURNAL, before)
        served = len(self.server.requests())
        f.start(check_fails=1)
        w = f.wait_status(lambda w: w["status"] == FAIL, what="failure text")
        self.assertEqual((w["counter"], w["pos"], w["range"]), ("(0/0)", 0, 0))
        self.assertEqual(f.wait_exit(), 0)
        self.assertEqual(f.started(), [f.expected_command_line()])
        self.assertEqual(f.digests(), before)
        self.assertEqual(len(self.server.requests()), served, "a run began")
        log = f.log()
        self.assertIn("[CKestoOrderLauncherDlg::UpdateThread] An interrupted update is left for the next start:"
                      " cannot tell whether KestoOrder.exe runs.", log)
        self.assertIn("[CKestoOrderLauncherDlg::UpdateThread] Cannot tell whether KestoOrder.exe runs; nothing is"
                      " updated.", log)
        self.assertIn("Update Count Information. Total -1 module(s) updated.", log)
        self.assertNotIn("An update run was interrupted", log)
        self.assertNotIn("Messagebox", log)

        f.use_build(LAUNCHER)
        f.write("KestoOrder.started.jsonl", b"")
        log = self.restart(f, reachable=False)
        self.assert_release(f, release)
        self.assertIn("module(s) are %s." % ("finished" if release == NEW else "rolled back"), log)


PARTS = {"backup": ["BackupStepsTest", "UnfinishedRepairTest", "MainProgramRunningTest"],
         "download": ["DownloadStepsTest", "CheckFailsTest"], "cleanup": ["CleanupStepsTest"]}

if __name__ == "__main__":
    part = os.environ.get("KESTO_LAUNCHER_PART")
    unittest.main(defaultTest=PARTS[part] if part else None)
