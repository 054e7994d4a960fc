"""KestoOrderLauncher.exe under Wine updating itself in a run of three modules (Module.dat, a 3 MB
module new in the run and served slowly, and KestoOrderLauncher.exe), ended without any clean-up
(TerminateProcess) at each step of the run. The folder always holds a KestoOrderLauncher.exe, the
previous or the new one; started again, that launcher runs, and leaves one release without its
server and the new release with it.

The launcher here is the test build (launcher_support.HOLD_LAUNCHER) throughout, and its new
release is the same program with bytes appended, so that whichever file is in place starts and
records its steps."""
import os
import unittest

import https_test_server as hts
from kesto_harness import free_loopback_port, wait_until
from kesto_shard import load_tests  # noqa: F401  (run as shards side by side)
from launcher_support import HOLD_LAUNCHER, JOURNAL, LauncherFolder, UpdateServer, use_desktop

PKI = None
SELF, DAT, BIG = "KestoOrderLauncher.exe", "Module.dat", "resource/KestoMenu.dat"
MODULES = (DAT, BIG, SELF)
PREVIOUS, NEW = "previous", "new"
OLD_DAT, NEW_DAT = b"old module data", b"MZ\0new module data"
# Not a step of the run: ended while the 3 MB module's answer comes in, slowly.
DOWNLOADING = "downloading:" + BIG

# (where the run is ended, the launcher in place right after, the release after a restart without
# the server), in the run's order. The launcher's own file is replaced only once every other
# module is in place and the record says so.
BACKUP_STEPS = [("listed", PREVIOUS, PREVIOUS), ("journal", PREVIOUS, PREVIOUS)] + \
    [("backup:" + n, PREVIOUS, PREVIOUS) for n in MODULES]
DOWNLOAD_STEPS = [
    ("verified:" + DAT, PREVIOUS, PREVIOUS),
    ("placed:" + DAT, PREVIOUS, PREVIOUS),
    (DOWNLOADING, PREVIOUS, PREVIOUS),
    ("verified:" + BIG, PREVIOUS, PREVIOUS),
    ("placed:" + BIG, PREVIOUS, PREVIOUS),
    ("verified:" + SELF, PREVIOUS, PREVIOUS),
]
CLEANUP_STEPS = [("downloaded", PREVIOUS, NEW), ("placed:" + SELF, NEW, NEW)] + \
    [("cleanup:" + n, NEW, NEW) for n in MODULES]


def setUpModule():
    global PKI
    use_desktop()
    PKI = hts.shared_pki()


def hidden(path):
    return int(os.getxattr(path, "user.DOSATTRIB"), 16) & 0x2 == 0x2


class SelfUpdateCutOffTest(unittest.TestCase):
    def setUp(self):
        self.server = UpdateServer(PKI)
        self.addCleanup(self.server.stop)
        with open(HOLD_LAUNCHER, "rb") as f:
            launcher = f.read()
        self.big = bytes(range(256)) * (3 * 4096)
        self.old = {SELF: launcher, DAT: OLD_DAT, BIG: None}
        self.new = {SELF: launcher + b"\0 next build", DAT: NEW_DAT, BIG: self.big}
        self.folders = []

    def keep(self, f):
        self.addCleanup(f.cleanup)
        self.folders.append(f)
        return f

    def end_at(self, step):
        f = self.keep(LauncherFolder(base_url=self.server.base_url, ca_file=PKI.ca_file))
        f.use_build(HOLD_LAUNCHER)
        f.write(DAT, OLD_DAT)
        self.server.manifest([self.server.module(n, self.new[n]) for n in MODULES])
        if step == DOWNLOADING:
            self.server.plan(hts.files(), hts.files(), hts.trickle(hts.ok(self.big), interval=0.5))
            asked = self.server.paths().count("/modules/" + BIG)
            f.start()
            wait_until(lambda: self.server.paths().count("/modules/" + BIG) > asked, timeout=90,
                       what="the slow download")
            f.terminate(f.step_records()[-1][3])
        else:
            self.server.plan()
            f.start(hold=step)
            f.terminate(f.wait_held())
        self.assertEqual(f.starts(), [])
        return f

    def assert_release(self, f, release):
        for n in MODULES:
            want = (self.new if release == NEW else self.old)[n]
            self.assertEqual(f.read(n) if os.path.exists(f.path(n)) else None, want, "%s of the %s release" % (n, release))

    def restart(self, f, reachable):
        """Starts the launcher in place, which must run: it repairs, updates or not, and starts the
        main program. Left beside it at most the launcher's own previous file, hidden and to be
        deleted at the next restart, when that was the program running as it was put aside."""
        f.set_base_url(self.server.base_url if reachable else "https://127.0.0.1:%d" % free_loopback_port())
        f.write("KestoOrder.started.jsonl", b"")
        self.assertEqual(f.run(), 0)
        # Only the launcher starts the main program's stand-in.
        self.assertEqual(f.starts(), [f.expected_command_line()])
        left = [n for n in f.files() if n.endswith((".tmp", ".download")) or n == JOURNAL]
        self.assertIn(left, ([], [SELF + ".tmp"]))
        if left:
            self.assertTrue(hidden(f.path(SELF + ".tmp")))
            self.assertEqual(f.read(SELF + ".tmp"), self.old[SELF])
        return f.log()

    def check(self, step, in_place, release):
        offline = self.end_at(step)
        # The launcher is never missing, and is one of the two releases.
        self.assertTrue(os.path.exists(offline.path(SELF)), "no launcher left")
        self.assertEqual(offline.read(SELF), self.old[SELF] if in_place == PREVIOUS else self.new[SELF])
        online = self.keep(offline.copy())

        self.restart(offline, reachable=False)
        self.assert_release(offline, release)

        log = self.restart(online, reachable=True)
        self.assert_release(online, NEW)
        self.assertIn("Update Count Information. Total %d module(s) updated." % (3 if release == PREVIOUS else 0), log)

    def check_steps(self, steps):
        for step, in_place, release in steps:
            with self.subTest(step):
                try:
                    self.check(step, in_place, release)
                finally:
                    # A check that failed may leave a launcher running, which the next check's would find.
                    for f in self.folders:
                        f.stop()

    def test_ended_while_the_backups_are_made(self):
        self.check_steps(BACKUP_STEPS)

    def test_ended_while_the_modules_download(self):
        self.check_steps(DOWNLOAD_STEPS)

    def test_ended_while_the_launcher_is_swapped_and_the_backups_go(self):
        self.check_steps(CLEANUP_STEPS)


if __name__ == "__main__":
    unittest.main()
