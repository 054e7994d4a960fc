"""Config.ini as the shop's machine leaves it, end to end: old line ends and a lost bracket, which the
program's writes must read as the system's reads do; a writer that hangs with the writers' lock and a
file another program holds open, which may cost an order no more than a moment; and a disk without
room, where a save is refused and the file stays whole."""
import datetime
import os
import shutil
import subprocess
import tempfile
import unittest

from kesto_harness import BIN_DIR, WINE64, ProgramFolder, free_loopback_port, lan_printer, wine_path
from test_events import Session, order
from test_print_setting import MESSAGES, PICKUP_SHEET_PLUS, SAVE, SettingsWindow
from ui_driver import IDOK

TODAY = datetime.date.today().strftime("%Y%m%d")
STARTED = "KestoAgentStartProcess Success !!!"
HOLDER = os.path.join(BIN_DIR, "..", "tests", "profile_holder.exe")


def accept(test, s, *names):
    """Accepted orders one after the other; the wait number each got."""
    got = []
    for name in names:
        sends, _, _ = s.run(36001, [order(name)])
        test.assertEqual(sends[0][0], "ACCEPTED")
        got.append(int(sends[0][1][0]["waitNo"]))
    return got


class Holder:
    """tests/profile_holder.exe holding Config.ini open (what="file") or its writers' lock ("lock")."""

    def __init__(self, test, what, path):
        self.proc = subprocess.Popen([WINE64, HOLDER, what, wine_path(path)], stdin=subprocess.PIPE,
                                     stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        test.addCleanup(self.stop)
        test.assertEqual(self.proc.stdout.readline().strip(), b"held")

    def stop(self):
        if self.proc.poll() is None:
            self.proc.stdin.close()
            self.proc.wait(timeout=30)
        self.proc.stdout.close()


class ConfigFileTest(unittest.TestCase):
    def start(self, f):
        before = f.log().count(STARTED) if f.log_files() else 0
        f.start(wait_for=None)
        f.wait_log(STARTED, count=before + 1, timeout=40)
        return Session(f)

    def test_the_days_wait_numbers_go_on_in_a_file_the_program_did_not_write(self):
        # (case, Config.ini, numbers of the first run, of the run after it). The system's reads split
        # the file so; the program's writes used to land where no read looks, and every start gave
        # the first run's numbers again.
        pos = "[POS]{0}Vestrim=1234567890{0}StoreId=POS01{0}"
        cases = [
            ("lines ending in CR alone", (pos + "[ORDER]{0}StartNo=1{0}LastNo=40{0}LastDate=%s{0}" % TODAY).format("\r"),
             [40, 41, 42], [43, 44]),
            ("a header that lost its bracket", (pos + "[ORDER{0}StartNo=1{0}LastNo=40{0}LastDate=%s{0}" % TODAY)
             .format("\r\n"), [1, 2, 3], [4, 5]),
        ]
        for name, text, first, second in cases:
            with self.subTest(name):
                f = ProgramFolder()
                self.addCleanup(f.cleanup)
                with open(f.path("Config.ini"), "wb") as out:
                    out.write(text.encode("cp949"))
                s = self.start(f)
                self.assertEqual(accept(self, s, "A1", "A2", "A3"), first)
                f.stop()
                s = self.start(f)
                self.assertEqual(accept(self, s, "B1", "B2"), second)
                f.stop()

    def test_a_writer_that_hangs_with_the_lock_or_a_held_file_costs_an_order_a_moment_and_loses_no_number(self):
        f = ProgramFolder(config={"POS": {"Vestrim": "1234567890", "StoreId": "POS01"},
                                  "ORDER": {"StartNo": "1", "LastNo": "40", "LastDate": TODAY}})
        self.addCleanup(f.cleanup)
        config = f.path("Config.ini")
        s = self.start(f)
        self.assertEqual(accept(self, s, "A"), [40])
        # A writer that hangs: each order waited 20 s for it (two writes of 10 s each), with no word.
        lock = Holder(self, "lock", config)
        self.assertEqual(accept(self, s, "B1", "B2"), [41, 42])
        lock.stop()
        log = f.log()
        self.assertEqual(log.count("another writer holds its lock past [250] ms: written without the lock"), 1, log)
        self.assertEqual(log.count("another writer holds its lock past [25] ms: written without the lock"), 1, log)
        self.assertEqual(f.config()["ORDER"]["LastNo"], "43")
        # An editor or a virus scanner holding the file: the number goes to the file itself.
        held = Holder(self, "file", config)
        self.assertEqual(accept(self, s, "C1", "C2"), [43, 44])
        held.stop()
        self.assertEqual(f.log().count("Config.ini] not written through a copy ["), 2)
        self.assertEqual(f.config()["ORDER"]["LastNo"], "45")
        f.stop()
        s = self.start(f)
        self.assertEqual(accept(self, s, "D"), [45])
        f.stop()

    def test_a_save_on_a_full_disk_is_not_saved_and_config_ini_stays_whole(self):
        f = ProgramFolder(config={
            "POS": {"Vestrim": "1234567890", "StoreId": "POS01"},
            "ORDER": {"StartNo": "1", "LastNo": "40", "LastDate": TODAY},
            "PRINTER": dict(lan_printer(1, free_loopback_port(), 0, 0, "주방"), PrintCnt=1),
        })
        self.addCleanup(f.cleanup)
        # The program folder on a small disk of its own: the programs as links to their copies, the
        # log on the large disk, so that only Config.ini and what the program writes beside it fill it.
        disk = tempfile.mkdtemp(prefix="kesto-small-disk-")
        self.addCleanup(os.rmdir, disk)
        if subprocess.run(["mount", "-t", "tmpfs", "-o", "size=1m", "kesto-small-disk", disk],
                          capture_output=True).returncode != 0:
            self.skipTest("no tmpfs can be mounted here")
        # Once the programs are gone; Wine may hold a file there a moment longer.
        self.addCleanup(lambda: f.kill() or subprocess.run(["umount", "-l", disk], capture_output=True))
        os.makedirs(f.path("Log"))
        for name in os.listdir(f.dir):
            if name == "Config.ini":
                shutil.copy2(f.path(name), disk)
            else:
                os.symlink(f.path(name), os.path.join(disk, name))
        f.dir = disk
        k = self.start(f)
        w = SettingsWindow(self, f)
        w.open_by_event()
        w.ui.press(PICKUP_SHEET_PLUS)
        config = f.path("Config.ini")
        before = open(config, "rb").read()
        filler = os.path.join(disk, "filler")
        self.addCleanup(lambda: os.path.exists(filler) and os.unlink(filler))
        with open(filler, "wb", buffering=0) as out:
            try:
                while out.write(b"x" * 4096):
                    pass
            except OSError:
                pass
        w.ui.click(SAVE)
        self.assertEqual(w.ui.box(), MESSAGES[115])
        w.ui.answer(IDOK)
        self.assertEqual(open(config, "rb").read(), before)
        self.assertFalse(os.path.exists(config + ".new"))
        log = f.log()
        self.assertIn("[ERROR] [WriteProfileWhole] [%s] not written: no room for its copy [112] " % wine_path(config), log)
        self.assertIn("[CDlgPrintSetting::SavePrintSettingData] WriteFilePrintInfo Fail", log)
        # With room again the same save goes in.
        os.unlink(filler)
        w.ui.click(SAVE)
        self.assertEqual(w.ui.box(), MESSAGES[114])
        w.ui.answer(IDOK)
        self.assertEqual(f.config()["PRINTER"]["PrintCnt"], "2")
        self.assertEqual(accept(self, k, "A"), [40])
        f.stop()


if __name__ == "__main__":
    unittest.main()
