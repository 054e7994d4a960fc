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
from kesto_shard import load_tests  # noqa: F401  (run as shards side by side)
from launcher_support import HOLD_LAUNCHER, JOURNAL, NEW, PREVIOUS, CutOffRunCase, downloading, use_desktop

SELF, DAT, BIG = "KestoOrderLauncher.exe", "Module.dat", "resource/KestoMenu.dat"
OLD_DAT, NEW_DAT = b"old module data", b"MZ\0new module data"
# Ended while the 3 MB module's answer comes in, slowly.
DOWNLOADING = downloading(BIG)

# (where the run is ended, the launcher in place right after, the release after a restart without
# the server), in the run's order. The launcher's own file is replaced only once every other
# module is in place and the record says so.
BACKUP_STEPS = [("listed", PREVIOUS, PREVIOUS), ("journal", PREVIOUS, PREVIOUS)] + \
    [("backup:" + n, PREVIOUS, PREVIOUS) for n in (DAT, BIG, SELF)]
DOWNLOAD_STEPS = [
    ("verified:" + DAT, PREVIOUS, PREVIOUS),
    ("placed:" + DAT, PREVIOUS, PREVIOUS),
    (DOWNLOADING, PREVIOUS, PREVIOUS),
    ("verified:" + BIG, PREVIOUS, PREVIOUS),
    ("placed:" + BIG, PREVIOUS, PREVIOUS),
    ("verified:" + SELF, PREVIOUS, PREVIOUS),
]
CLEANUP_STEPS = [("downloaded", PREVIOUS, NEW), ("placed:" + SELF, NEW, NEW)] + \
    [("cleanup:" + n, NEW, NEW) for n in (DAT, BIG, SELF)]


def setUpModule():
    use_desktop()


def hidden(path):
    return int(os.getxattr(path, "user.DOSATTRIB"), 16) & 0x2 == 0x2


class SelfUpdateCutOffTest(CutOffRunCase):
    MODULES = (DAT, BIG, SELF)

    def setUp(self):
        super().setUp()
        with open(HOLD_LAUNCHER, "rb") as f:
            launcher = f.read()
        self.big = bytes(range(256)) * (3 * 4096)
        self.old = {SELF: launcher, DAT: OLD_DAT, BIG: None}
        self.new = {SELF: launcher + b"\0 next build", DAT: NEW_DAT, BIG: self.big}

    def end_at(self, step):
        f = self.folder()
        f.write(DAT, OLD_DAT)
        self.server.manifest([self.server.module(n, self.new[n]) for n in self.MODULES])
        if step == DOWNLOADING:
            self.server.plan(hts.files(), hts.files(), hts.trickle(hts.ok(self.big), interval=0.5))
        else:
            self.server.plan()
        self.cut_off(f, step)
        return f

    def restart(self, f, reachable):
        """Starts the launcher in place, which must run: it repairs, updates or not, and starts the
        main program. Left beside it at most the launcher's own previous file, hidden and to be
        deleted at the next restart, when that was the program running as it was put aside."""
        self.set_reachable(f, reachable)
        f.write("KestoOrder.started.jsonl", b"")
        self.assertEqual(f.run(), 0)
        # Only the launcher starts the main program's stand-in.
        self.assertEqual(f.started(), [f.expected_command_line()])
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

    def test_ended_while_the_backups_are_made(self):
        self.check_steps(BACKUP_STEPS)

    def test_ended_while_the_modules_download(self):
        self.check_steps(DOWNLOAD_STEPS)

    def test_ended_while_the_launcher_is_swapped_and_the_backups_go(self):
        self.check_steps(CLEANUP_STEPS)


if __name__ == "__main__":
    unittest.main()
