"""What KestoOrderLauncher.exe under Wine takes from others and what it does not: the manifest is
the one received, not a file anybody may replace; module names are compared as the files Windows
opens (short aliases, other links to a file, folders, the programs' own files); a record of a cut-off
run removes only what that run wrote, and one that cannot be read is set aside; a manifest cannot
fill the log or hold the launcher with endless work."""
import json
import os
import shutil
import tempfile
import threading
import time
import unittest

import https_test_server as hts
from kesto_harness import today_yymmdd, wait_until, wine_path
from launcher_support import (FAIL, JOURNAL, LATEST, REAL_MANIFEST, UPDATED, LauncherFolder, UpdateServer, md5, probe,
                              use_desktop)
from kesto_shard import load_tests  # noqa: F401  (run as shards side by side)

PKI = None
SET_ASIDE = "resource/update.run.unread"
UPDATE = "[CKestoOrderLauncherDlg::Update] "
RECOVER = "[CKestoOrderLauncherDlg::RecoverInterruptedUpdate] "
OWN = "a file or folder the programs write"


def setUpModule():
    global PKI
    use_desktop()
    PKI = hts.shared_pki()


class TrustCase(unittest.TestCase):
    def server(self):
        s = UpdateServer(PKI)
        self.addCleanup(s.stop)
        return s

    def folder(self, server):
        f = LauncherFolder(base_url=server.base_url, ca_file=PKI.ca_file)
        self.addCleanup(f.cleanup)
        return f

    def run_to(self, f, status, total):
        """Runs the launcher to its result text; it ends, starts the main program once and logs total."""
        earlier = len(f.starts())
        f.start()
        f.wait_status(lambda w: w["status"] == status, timeout=90, what="result text %r" % status)
        self.assertEqual(f.wait_exit(), 0)
        wait_until(lambda: len(f.starts()) > earlier, timeout=30, interval=0.1, what="the main program's start")
        time.sleep(0.5)
        self.assertEqual(f.starts()[earlier:], [f.expected_command_line()])
        self.assertIn("Update Count Information. Total %d module(s) updated." % total, f.log())

    def log_size(self, f):
        day = today_yymmdd()
        return os.path.getsize(f.path("Log", "WiltanLog", "20" + day, "KESTOORDER_LAUNCHER_20" + day + ".log"))

    def refused(self, index, name, reason):
        return "%sModule name refused (%s). Index [%d], Name [%s]" % (UPDATE, reason, index, name)


class PlantedManifestTest(TrustCase):
    def test_a_manifest_put_in_place_of_the_received_one_is_not_read(self):
        # Another process keeps putting its own update.json where the launcher keeps its copy of the
        # manifest: a list naming KestoOrder.exe, whose planted bytes the server would even serve.
        s = self.server()
        f = self.folder(s)
        standin = f.read("KestoOrder.exe")
        planted = b"planted program"
        plant = json.dumps({"package": {"version": "9.9.9"}, "modules": [
            {"name": "KestoOrder.exe", "url": s.publish("planted/KestoOrder.exe", planted), "md5": md5(planted)}]})
        s.manifest([])
        os.makedirs(f.path("resource"))
        stop = threading.Event()

        def keep_planting():
            scratch = f.path("planted.json")
            while not stop.is_set():
                try:
                    with open(scratch, "w") as out:
                        out.write(plant)
                    os.replace(scratch, f.path("resource", "update.json"))
                except OSError:
                    pass
        planter = threading.Thread(target=keep_planting, daemon=True)
        planter.start()
        try:
            self.run_to(f, LATEST, 0)
        finally:
            stop.set()
            planter.join()
        self.assertEqual(s.paths(), [REAL_MANIFEST])
        self.assertEqual(f.read("KestoOrder.exe"), standin)
        self.assertNotIn("9.9.9", f.log())


class NamesAsTheDiskHoldsThemTest(TrustCase):
    def test_short_aliases_and_other_links_of_the_programs_and_modules_are_refused(self):
        s = self.server()
        f = self.folder(s)
        programs = {n: f.read(n) for n in ("KestoOrder.exe", "KestoOrderLauncher.exe")}
        f.write("LongModuleName.dll", b"old long module")
        os.link(f.path("KestoOrder.exe"), f.path("Second.exe"))
        os.link(f.path("KestoOrderLauncher.exe"), f.path("Copy.exe"))
        os.link(f.path("LongModuleName.dll"), f.path("Twin.dll"))
        alias = {n: probe("short", wine_path(f.path(n))) for n in ("KestoOrder.exe", "KestoOrderLauncher.exe",
                                                                   "LongModuleName.dll")}
        for name, short in alias.items():
            self.assertTrue(short and short.upper() != name.upper(), "no short alias for %s: %r" % (name, short))
        other = "the short name of another file"
        cases = [(alias["KestoOrder.exe"], other), (alias["KestoOrderLauncher.exe"], other),
                 (alias["LongModuleName.dll"], other), (alias["KestoOrder.exe"].lower(), other),
                 ("Second.exe", "another name of KestoOrder.exe"),
                 ("Copy.exe", "another name of KestoOrderLauncher.exe"),
                 ("Twin.dll", "the same file as an earlier module")]
        modules = [s.module("LongModuleName.dll", b"new long module")]
        evil = b"planted program"
        for name, _ in cases:
            modules.append({"name": name, "url": s.publish("evil/" + name, evil), "md5": md5(evil)})
        s.manifest(modules)
        self.run_to(f, UPDATED % 1, 1)
        self.assertEqual(s.paths(), [REAL_MANIFEST, "/modules/LongModuleName.dll"])
        for name, data in programs.items():
            self.assertEqual(f.read(name), data, name)
        self.assertEqual(f.read("LongModuleName.dll"), b"new long module")
        self.assertEqual((f.read("Second.exe"), f.read("Copy.exe"), f.read("Twin.dll")),
                         (programs["KestoOrder.exe"], programs["KestoOrderLauncher.exe"], b"old long module"))
        log = f.log()
        for i, (name, reason) in enumerate(cases):
            self.assertIn(self.refused(i + 1, name, reason), log)

    def test_own_files_folders_and_characters_outside_the_code_page_are_refused(self):
        s = self.server()
        f = self.folder(s)
        f.write("Config.ini", b"[SHOP]\r\nId=7\r\n")
        f.write("PrintJournal.dat", b"owed orders")
        f.write("Module.dll", b"a module")
        os.makedirs(f.path("plugins", "a"))
        run_file = "a file of the update run itself"
        cases = [("resource", OWN), ("RESOURCE", OWN), ("Log", OWN), ("log/WiltanLog/evil.dll", OWN),
                 ("Log\\x.dll", OWN), ("Config.ini", OWN), ("CONFIG.INI", OWN), ("PrintJournal.dat", OWN),
                 ("PrintJournal.dat.new", OWN), ("resource/update.run.unread", run_file),
                 ("plugins", "a folder"), ("plugins/a", "a folder"), ("Module.dll/inner.dll", "a file in place of a folder"),
                 # Escaped characters the code page lacks come as "?", which no name may hold.
                 ("\u00e9.dll", "invalid character"), ("\U0001F600.dll", "invalid character"),
                 ("sub/\u2603.dll", "invalid character")]
        logged = {"\u00e9.dll": "?.dll", "\U0001F600.dll": "?.dll", "sub/\u2603.dll": "sub/?.dll"}
        korean = b"korean module"
        # A character of the code page, escaped, names the file it stands for.
        modules = [{"name": "\uac00.dll", "url": s.publish("modules/ga.dll", korean), "md5": md5(korean)}]
        evil = b"evil"
        for name, _ in cases:
            modules.append({"name": name, "url": s.publish("evil/x.dll", evil), "md5": md5(evil)})
        s.manifest(None, raw=json.dumps({"package": {"version": "1.0.8"}, "modules": modules}, ensure_ascii=True).encode())
        before = f.files()
        self.run_to(f, UPDATED % 1, 1)
        self.assertEqual(s.paths(), [REAL_MANIFEST, "/modules/ga.dll"])
        after = f.files()
        after.pop("resource/update.json")
        self.assertEqual(after, dict(before, **{"\uac00.dll": korean}))
        self.assertTrue(os.path.isdir(f.path("plugins", "a")))
        self.assertEqual(os.listdir(f.path("plugins", "a")), [])
        log = f.log()
        for i, (name, reason) in enumerate(cases):
            self.assertIn(self.refused(i + 1, logged.get(name, name), reason), log)
        # The module is found again under its name: the next start has nothing to do.
        self.run_to(f, LATEST, 0)
        self.assertEqual(s.paths(), [REAL_MANIFEST, "/modules/ga.dll", REAL_MANIFEST])


class RecordOfACutOffRunTest(TrustCase):
    def test_a_record_removes_only_what_its_run_wrote_and_never_the_programs(self):
        s = self.server()
        f = self.folder(s)
        standin = f.read("KestoOrder.exe")
        files = {"Module.dat": b"installed module", "Made.dll": b"what the run wrote", "New.dll": b"a module of the shop",
                 "Landed.dll": b"another module", "Config.ini": b"[SHOP]\r\nId=7\r\n"}
        for name, data in files.items():
            f.write(name, data)
        os.makedirs(f.path("plugins"))
        record = ("1|Module.dat\r\n"
                  "0|Made.dll\r\nw|%s|Made.dll\r\n"
                  "0|New.dll\r\nw|%s|New.dll\r\n"
                  "0|Landed.dll\r\n"  # as a build without digests wrote it
                  "0|KestoOrder.exe\r\nw|%s|KestoOrder.exe\r\n"
                  "0|plugins\r\nw|%s|plugins\r\n"
                  "0|Config.ini\r\nw|%s|Config.ini\r\n") % (
            md5(files["Made.dll"]), md5(b"something else"), md5(standin), md5(b""), md5(files["Config.ini"]))
        f.write(JOURNAL, record.encode())
        s.manifest([s.module("Module.dat", b"new module")])
        before = f.files()
        self.run_to(f, UPDATED % 1, 1)
        after = f.files()
        after.pop("resource/update.json")
        expected = dict(before, **{"Module.dat": b"new module"})
        del expected["Made.dll"], expected[JOURNAL]
        self.assertEqual(after, expected)
        self.assertTrue(os.path.isdir(f.path("plugins")))
        self.assertEqual(s.paths(), [REAL_MANIFEST, "/modules/Module.dat"])
        log = f.log()
        self.assertIn(RECOVER + "Module new in the run removed. [Module Name : Made.dll", log)
        self.assertIn(RECOVER + "Named as new in the run, but not what the run wrote: left in place. [Module Name : "
                      "New.dll, Path : %s\\New.dll, Md5 : %s, Written Md5 : %s]"
                      % (wine_path(f.dir), md5(files["New.dll"]), md5(b"something else")), log)
        self.assertIn("[Module Name : Landed.dll, Path : %s\\Landed.dll, Md5 : , Written Md5 : (none on record)]"
                      % wine_path(f.dir), log)
        self.assertIn(RECOVER + "Named as new in the run, but a release without it cannot start: left in place. "
                      "[Module Name : KestoOrder.exe", log)
        self.assertIn(RECOVER + "Module name refused (a folder). Name [plugins]", log)
        self.assertIn(RECOVER + "Module name refused (%s). Name [Config.ini]" % OWN, log)

    def test_a_record_that_cannot_be_read_is_set_aside_and_the_next_start_updates(self):
        too_long = b"1|Module.dll\r\n" * (150 * 1024)  # 2 MiB, far above any record
        cases = [("too long", lambda f: f.write(JOURNAL, too_long), 223),
                 ("a folder", lambda f: os.makedirs(f.path("resource", "update.run", "inner")), 5)]
        for what, make, error in cases:
            with self.subTest(what):
                s = self.server()
                f = self.folder(s)
                f.write("Module.dll", b"old module")
                make(f)
                s.manifest([s.module("Module.dll", b"new module")])
                self.run_to(f, FAIL, -1)
                self.assertEqual(s.paths(), [])
                self.assertEqual(f.read("Module.dll"), b"old module")
                self.assertFalse(os.path.exists(f.path(JOURNAL)))
                if what == "too long":
                    self.assertEqual(f.read(SET_ASIDE), too_long)
                else:
                    self.assertTrue(os.path.isdir(f.path(SET_ASIDE, "inner")))
                log = f.log()
                self.assertIn(RECOVER + "Cannot read the record of an interrupted update. Path [%s\\resource\\update.run] "
                              "WinError [%d]; set aside, the next start updates." % (wine_path(f.dir), error), log)
                self.assertIn(RECOVER + "The unread record is kept at [%s\\resource\\update.run.unread]."
                              % wine_path(f.dir), log)
                self.run_to(f, UPDATED % 1, 1)
                self.assertEqual(f.read("Module.dll"), b"new module")
                self.assertEqual(s.paths(), [REAL_MANIFEST, "/modules/Module.dll"])


class LinksOutOfTheFolderTest(TrustCase):
    def test_a_module_name_through_a_link_is_refused_by_the_run_and_by_a_repair(self):
        # Whoever may write the resource folder links a folder of it to another place, and writes a
        # record naming a file there as new in a cut-off run, with that file's digest: the repair
        # removed it. A run put a listed module there, over the file of that name.
        s = self.server()
        f = self.folder(s)
        outside = tempfile.mkdtemp(prefix="kesto-outside-")
        self.addCleanup(shutil.rmtree, outside)
        there = {"victim.dll": b"a file of another program", "logo.png": b"a picture of another program"}
        for name, data in there.items():
            with open(os.path.join(outside, name), "wb") as out:
                out.write(data)
        os.makedirs(f.path("resource"))
        os.symlink(outside, f.path("resource", "linked"))
        f.write("Module.dat", b"old module")
        f.write(JOURNAL, ("0|resource/linked/victim.dll\r\nw|%s|resource/linked/victim.dll\r\n"
                          % md5(there["victim.dll"])).encode())
        s.manifest([s.module("resource/linked/logo.png", b"a new logo"), s.module("Module.dat", b"new module")])
        self.run_to(f, UPDATED % 1, 1)
        self.assertEqual({n: open(os.path.join(outside, n), "rb").read() for n in os.listdir(outside)}, there)
        self.assertEqual(f.read("Module.dat"), b"new module")
        self.assertEqual(s.paths(), [REAL_MANIFEST, "/modules/Module.dat"])
        log = f.log()
        self.assertIn(RECOVER + "Module name refused (a link to another place). Name [resource/linked/victim.dll]", log)
        self.assertIn(self.refused(0, "resource/linked/logo.png", "a link to another place"), log)


class BoundedRunTest(TrustCase):
    def test_documents_that_would_fill_the_log(self):
        deep = 990

        def nested(depth):
            return "[" * depth + "]" * depth

        big = 8 << 20
        modules = ",".join('{"name": "m%d.dll", "url": "https://localhost:1/m", "md5": "", "extra": %s}' % (i, nested(deep))
                           for i in range(20))
        deep_text = '{"package": {"version": "1"}, "modules": [%s]}' % modules
        cases = [
            # Logged styled, each level a line further in: tens of MiB, were it read.
            ("nested deeper than the launcher reads", deep_text, FAIL, -1,
             "[CjsonCtrl::JsonReadData] Document of %d bytes refused: nested deeper than 64 levels" % len(deep_text)),
            ("a version of 8 MiB", '{"package": {"version": "%s", "date": "d"}, "modules": []}' % ("7" * big), LATEST, 0,
             UPDATE + "Package Information. (Version : %s... [cut: %d bytes in all], Date : d)" % ("7" * 4096, big)),
        ]
        for what, text, status, total, line in cases:
            with self.subTest(what):
                s = self.server()
                f = self.folder(s)
                s.manifest(None, raw=text.encode())
                self.run_to(f, status, total)
                self.assertIn(line, f.log())
                self.assertLess(self.log_size(f), 256 * 1024)
                self.assertEqual(s.paths(), [REAL_MANIFEST])

    def test_a_manifest_of_more_modules_than_one_run_takes_updates_nothing(self):
        for count, status, total in ((100, LATEST, 0), (101, FAIL, -1)):
            with self.subTest(modules=count):
                s = self.server()
                f = self.folder(s)
                modules = []
                for i in range(count):
                    name = "m%03d.dll" % i
                    data = b"module %d" % i
                    if i < 100:
                        f.write(name, data)  # in place: nothing to download
                    modules.append(s.module(name, data))
                s.manifest(modules)
                before = f.files()
                self.run_to(f, status, total)
                self.assertEqual(s.paths(), [REAL_MANIFEST])
                after = f.files()
                after.pop("resource/update.json")
                self.assertEqual(after, before)
                line = (UPDATE + "update.json lists 101 modules, more than the 100 of one run: nothing is updated, "
                        "and KestoOrder.exe starts as it is.")
                self.assertEqual(line in f.log(), count > 100)


if __name__ == "__main__":
    unittest.main()
