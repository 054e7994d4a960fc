"""KestoOrderLauncher.exe under Wine: single instance, progress window, the main program started
afterwards, and the update run against the local HTTPS server (manifest and modules it serves)."""
import json
import os
import shutil
import tempfile
import threading
import unittest

import https_test_server as hts
from kesto_harness import free_loopback_port, today_yymmdd, wait_until
from launcher_support import (BOX, FAIL, HOLD_LAUNCHER, LATEST, LAUNCHER, LAUNCHER_RUNNING, MAIN_RUNNING, REAL_MANIFEST,
                              TEST_MANIFEST, UPDATED, WINDOW, LauncherFolder, UpdateServer, in_desktop, md5, probe,
                              use_desktop)
from kesto_shard import load_tests  # noqa: F401  (run as shards side by side)

VK_ESCAPE, VK_RETURN = 27, 13
PKI = None


def setUpModule():
    global PKI
    use_desktop()
    PKI = hts.shared_pki()


def request_text(path):
    return ("GET %s HTTP/1.1\r\nContent-Type: application/x-www-form-urlencoded\r\nHost: localhost\r\n"
            "Content-Length: 0\r\nConnection:Keep-Alive\r\n\r\n" % path).encode()


def unreachable_url():
    return "https://127.0.0.1:%d" % free_loopback_port()


class LauncherWithoutServerTest(unittest.TestCase):
    """Runs in which the manifest cannot be had: the run fails, the main program still starts."""

    def folder(self, **kw):
        f = LauncherFolder(**kw)
        self.addCleanup(f.cleanup)
        return f

    def test_failed_manifest_shows_the_failure_and_starts_the_main_program(self):
        for base in (unreachable_url(), None):
            with self.subTest(base_url=base):
                f = self.folder(base_url=base)
                f.write("Module.dll", b"old module")
                before = f.files()
                f.start()
                w = f.wait_status(lambda w: w["status"] == FAIL, what="failure text")
                self.assertEqual((w["counter"], w["pos"], w["range"]), ("(0/0)", 0, 0))
                if base:
                    f.screenshot("launcher_failed")
                self.assertEqual(f.wait_exit(), 0)
                self.assertEqual(f.started(), [f.expected_command_line()])
                log = f.log()
                self.assertIn("[CKestoOrderLauncherDlg::Update] Cannot download update.json from ", log)
                self.assertIn("[CKestoOrderLauncherDlg::UpdateThread] Update Count Information. Total -1 module(s) updated.", log)
                after = f.files()
                after.pop("KestoEndpoints.ini", None)
                before.pop("KestoEndpoints.ini", None)
                self.assertEqual(after, before)

    def test_shipped_build_reads_no_test_cue(self):
        # The test build's cues (hold at a step, fail the running check, crash a thread) stay out of the
        # shipped one.
        cues = (b"KESTO_LAUNCHER_HOLD", b"KESTO_LAUNCHER_CHECK_FAILS", b"KESTO_LAUNCHER_CRASH_MS")
        for exe, present in ((LAUNCHER, False), (HOLD_LAUNCHER, True)):
            with open(exe, "rb") as f:
                data = f.read()
            self.assertEqual([c in data for c in cues], [present] * len(cues), exe)

    def test_start_lines_of_the_log(self):
        f = self.folder(base_url=unreachable_url())
        f.run()
        lines = [l for l in f.log().split("\r\n") if l]
        self.assertIn("========== CSimpleLog Start ===========", lines[0])
        self.assertTrue(lines[1].endswith("[INFO ] [CKestoOrderLauncherApp::InitInstance] Process Start."), lines[1])
        self.assertTrue(lines[2].endswith("Process Version Info : 1.0.0.1"), lines[2])
        self.assertRegex(lines[3], r"Process Build Info : [A-Z][a-z]{2} [ \d]\d \d{4} \d\d:\d\d:\d\d$")
        self.assertTrue(lines[-1].endswith("[TRACE] ========== CSimpleLog STOP ==========="), lines[-1])

    def test_main_program_running_shows_the_message_and_touches_nothing(self):
        f = self.folder(base_url=unreachable_url())
        f.start_main_program()
        f.start()
        box = wait_until(lambda: probe("box", BOX) or None, timeout=60, what="message box")
        self.assertEqual(box["texts"], [MAIN_RUNNING])
        self.assertEqual(f.wait_exit(), 0)
        self.assertEqual(len(f.starts()), 1, "the launcher started a second main program")
        log = f.log()
        self.assertIn("[CKestoOrderLauncherDlg::UpdateThread] Messagebox : " + MAIN_RUNNING, log)
        self.assertNotIn("update.json", log)
        self.assertFalse(os.path.exists(f.path("resource")))

    def test_second_launcher_shows_its_message_and_the_first_goes_on(self):
        f = self.folder(base_url=unreachable_url())
        first = f.start()
        f.wait_status(lambda w: True, what="first window")
        second = LauncherFolder(base_url=unreachable_url())
        self.addCleanup(second.cleanup)
        second.start()
        box = wait_until(lambda: probe("box", BOX) or None, timeout=60, what="message box")
        self.assertEqual(box["texts"], [LAUNCHER_RUNNING])
        self.assertEqual(second.wait_exit(), 0)
        self.assertEqual(second.starts(), [])
        self.assertEqual(second.log(), "")
        self.assertIsNone(first.poll())
        self.assertEqual(f.wait_exit(), 0)
        self.assertEqual(f.started(), [f.expected_command_line()])

    def test_close_box_and_keys_do_not_end_the_window(self):
        f = self.folder(base_url=unreachable_url())
        f.start()
        f.wait_status(lambda w: True, what="window")
        for vk in (VK_ESCAPE, VK_RETURN):
            self.assertEqual(probe("key", "KestoOrder Update", vk), "1")
        self.assertEqual(probe("sysclose", "KestoOrder Update"), "1")
        w = f.wait_status(lambda w: w["iconic"] == 1, what="minimised window")
        self.assertEqual(w["visible"], 1)
        self.assertIsNone(f.proc.poll())
        self.assertEqual(f.wait_exit(), 0)
        self.assertEqual(f.started(), [f.expected_command_line()])

    def test_launcher_backup_left_from_an_update_is_deleted_at_the_next_start(self):
        # (DelBackup before, backup file present, backup left afterwards, DelBackup afterwards)
        cases = [("1", True, False, "0"), ("0", True, True, "0"), ("1", False, False, "1"), (None, True, True, None)]
        for before, present, left, after in cases:
            with self.subTest(DelBackup=before, present=present):
                f = self.folder(base_url=unreachable_url(),
                                config=None if before is None else {"OPTION": {"DelBackup": before}})
                if present:
                    f.write("KestoOrderLauncher.exe.tmp", b"old launcher")
                f.run()
                self.assertEqual(os.path.exists(f.path("KestoOrderLauncher.exe.tmp")), left)
                self.assertEqual(f.config().get("OPTION", {}).get("DelBackup"), after)
                self.assertEqual(len(f.started()), 1)


class UpdateCase(unittest.TestCase):
    def server(self, cert="localhost"):
        s = UpdateServer(PKI, cert)
        self.addCleanup(s.stop)
        return s

    def folder(self, server, **kw):
        f = LauncherFolder(base_url=server.base_url, ca_file=PKI.ca_file, **kw)
        self.addCleanup(f.cleanup)
        return f

    def assert_clean_end(self, f, status, before=()):
        """The launcher ended after showing status, started the main program once with no
        arguments, and left no backup or download file behind (but those in before)."""
        self.assertEqual(f.wait_exit(), 0)
        self.assertEqual(f.started(), [f.expected_command_line()])
        leftovers = [n for n in f.files() if (n.endswith(".tmp") or n.endswith(".download")) and n not in before]
        self.assertEqual(leftovers, [])
        self.assertIn("Update Count Information. Total %d module(s) updated." % status, f.log())


class NothingToUpdateTest(UpdateCase):
    def test_installed_modules_that_match_are_left_alone(self):
        # ENV_MODE picks the manifest; the modules match by digest (in any case) and by version.
        for env_mode, manifest in ((None, REAL_MANIFEST), ("R", REAL_MANIFEST), ("t", TEST_MANIFEST), ("T", TEST_MANIFEST)):
            with self.subTest(ENV_MODE=env_mode):
                s = self.server()
                f = self.folder(s, env_mode=env_mode)
                standin = f.read("KestoOrder.exe")
                f.write("Module.dll", b"module one")
                modules = [s.module("Module.dll", b"module one", md5_text=md5(b"module one").upper()),
                           s.module("KestoOrder.exe", standin, version="1.0.0.1")]
                served = s.manifest(modules, env="test" if manifest == TEST_MANIFEST else "real")
                s.manifest([s.module("Module.dll", b"other")], env="real" if manifest == TEST_MANIFEST else "test")
                before = f.files()
                f.start()
                w = f.wait_status(lambda w: w["status"] == LATEST, what="up-to-date text")
                self.assertEqual((w["counter"], w["pos"], w["range"]), ("(1/1)", 1, 1))
                self.assert_clean_end(f, 0)
                self.assertEqual([c.request for c in s.requests()], [request_text(manifest)])
                after = f.files()
                self.assertEqual(after.pop("resource/update.json"), served)
                self.assertEqual(after, before)
                log = f.log()
                self.assertIn("[CKestoOrderLauncherDlg::Update] Package Information. (Version : 1.0.7, Date : 2026-12-15)", log)
                self.assertIn("[CKestoOrderLauncherDlg::Update] Download Skip File [Module.dll]", log)
                self.assertIn("[CKestoOrderLauncherDlg::Update] Download Skip File [KestoOrder.exe]", log)

    def test_empty_module_list(self):
        s = self.server()
        f = self.folder(s)
        s.manifest([])
        f.start()
        f.wait_status(lambda w: w["status"] == LATEST, what="up-to-date text")
        self.assert_clean_end(f, 0)


class UpdateTest(UpdateCase):
    def test_one_changed_module_is_replaced(self):
        s = self.server()
        f = self.folder(s)
        f.write("Same.dll", b"same")
        f.write("Changed.dll", b"old bytes")
        new = bytes(range(256)) * 64 + b"\0\0tail"
        s.manifest([s.module("Same.dll", b"same"), s.module("Changed.dll", new), s.module("Last.dat", b"", md5_text="")])
        f.write("Last.dat", b"no digest, no version: kept")
        # The module's server keeps the connection open: the transfer ends with the body's last byte.
        s.plan(hts.files(), hts.keep_alive(new))
        before = f.files()
        f.start()
        w = f.wait_status(lambda w: w["status"] == UPDATED % 1, what="result text")
        self.assertEqual((w["counter"], w["pos"], w["range"]), ("(1/1)", 1, 1))
        self.assert_clean_end(f, 1)
        self.assertEqual(s.paths(), [REAL_MANIFEST, "/modules/Changed.dll"])
        self.assertEqual(s.requests()[1].request, request_text("/modules/Changed.dll"))
        after = f.files()
        after.pop("resource/update.json")
        self.assertEqual(after.pop("Changed.dll"), new)
        before.pop("Changed.dll")
        self.assertEqual(after, before)
        log = f.log()
        self.assertIn("[CKestoOrderLauncherDlg::CheckUpdateModule] Md5 not matched. [Module Name : Changed.dll, ", log)
        # The launcher closed the kept connection itself, and no read waited out its time-out first.
        self.assertEqual(s.server.wait_connections(2)[1].closed_by, "client")
        self.assertNotIn("SSL Exit Code", log)

    def test_several_modules_are_updated_in_manifest_order(self):
        s = self.server()
        f = self.folder(s)
        names = ["KestoOrder_IF.dll", "resource/menu.png", "KestoPrint.dll"]
        for n in names:
            f.write(n, b"old " + n.encode())
        s.manifest([s.module(n, b"new " + n.encode()) for n in names])
        # The second module's answer waits until the test has seen its step on screen.
        seen = threading.Event()
        self.addCleanup(seen.set)
        s.plan(hts.files(), hts.files(), hts.held(seen, hts.ok(b"new " + names[1].encode())))
        f.start()
        w = f.wait_status(lambda w: w["status"] == "resource/menu.png 다운로드", what="second download")
        self.assertEqual((w["counter"], w["pos"], w["range"]), ("(1/3)", 1, 3))
        f.screenshot("launcher_during_update")
        seen.set()
        w = f.wait_status(lambda w: w["status"] == UPDATED % 3, what="result text")
        self.assertEqual((w["counter"], w["pos"], w["range"]), ("(3/3)", 3, 3))
        f.screenshot("launcher_after_update")
        self.assert_clean_end(f, 3)
        self.assertEqual(s.paths(), [REAL_MANIFEST] + ["/modules/" + n for n in names])
        for n in names:
            self.assertEqual(f.read(n), b"new " + n.encode())

    def test_version_decides_even_when_the_digest_matches(self):
        s = self.server()
        f = self.folder(s)
        standin = f.read("KestoOrder.exe")
        s.manifest([s.module("KestoOrder.exe", standin, version="1.0.0.2")])
        f.start()
        f.wait_status(lambda w: w["status"] == UPDATED % 1, what="result text")
        self.assert_clean_end(f, 1)
        self.assertEqual(s.paths(), [REAL_MANIFEST, "/modules/KestoOrder.exe"])
        self.assertEqual(f.read("KestoOrder.exe"), standin)
        self.assertIn("Version not matched. [Module Name : KestoOrder.exe, Path : ", f.log())
        self.assertIn("Current Version : 1.0.0.1, Update Version : 1.0.0.2]", f.log())

    def test_a_server_that_keeps_every_connection(self):
        # As an ordinary web server does: the manifest's and the module's connections stay open
        # after their answers until the client goes. Each download ends with its last body byte.
        s = self.server()
        s.server.default = hts.files(keep_open=True)
        f = self.folder(s)
        f.write("Module.dll", b"old module")
        new = bytes(range(256)) * 256
        s.manifest([s.module("Module.dll", new)])
        f.start()
        f.wait_status(lambda w: w["status"] == UPDATED % 1, what="result text")
        self.assert_clean_end(f, 1)
        self.assertEqual(f.read("Module.dll"), new)
        done = s.server.wait_connections(2)
        self.assertEqual([(c.path(), c.closed_by) for c in done],
                         [(REAL_MANIFEST, "client"), ("/modules/Module.dll", "client")])
        log = f.log()
        self.assertEqual(log.count("[RequestControl::SSL_Request_File] strBody Length["), 2)
        self.assertNotIn("SSL Exit Code", log)

    def test_manifest_saved_with_a_byte_order_mark(self):
        s = self.server()
        f = self.folder(s)
        f.write("Module.dll", b"old module")
        text = json.dumps({"package": {"version": "1.0.8", "date": "2026-12-16"},
                           "modules": [s.module("Module.dll", b"new module")]}, indent=2).encode()
        s.manifest(None, raw=b"\xef\xbb\xbf" + text)
        f.start()
        f.wait_status(lambda w: w["status"] == UPDATED % 1, what="result text")
        self.assert_clean_end(f, 1)
        self.assertEqual(f.read("Module.dll"), b"new module")
        self.assertEqual(f.read("resource/update.json"), b"\xef\xbb\xbf" + text)
        self.assertIn("[CKestoOrderLauncherDlg::Update] Package Information. (Version : 1.0.8, Date : 2026-12-16)",
                      f.log())

    def test_new_module_in_a_sub_folder(self):
        s = self.server()
        f = self.folder(s)
        data = b"MZ\0\0plugin"
        s.manifest([s.module("plugins/extra/Plugin.dll", data)])
        f.start()
        f.wait_status(lambda w: w["status"] == UPDATED % 1, what="result text")
        self.assert_clean_end(f, 1)
        self.assertEqual(f.read("plugins/extra/Plugin.dll"), data)
        self.assertIn("File not exist. [Module Name : plugins/extra/Plugin.dll, ", f.log())


class CheckFailsTest(UpdateCase):
    """Starts of the test build whose look-up of KestoOrder.exe fails, as it does when the process
    snapshot cannot be taken: nothing moves, as under a running program, but no message says that
    it runs, and it is started."""

    def folder(self, server, **kw):
        f = super().folder(server, **kw)
        f.use_build(HOLD_LAUNCHER)
        f.write("Module.dll", b"old")
        server.manifest([server.module("Module.dll", b"new")])
        return f

    def test_start_whose_check_fails_moves_nothing(self):
        s = self.server()
        f = self.folder(s, config={"OPTION": {"DelBackup": "1"}})
        f.write("KestoOrderLauncher.exe.tmp", b"old launcher")
        before = f.digests()
        f.start(check_fails=1)
        w = f.wait_status(lambda w: w["status"] == FAIL, what="failure text")
        self.assertEqual((w["counter"], w["pos"], w["range"]), ("(0/0)", 0, 0))
        self.assertEqual(f.wait_exit(), 0)
        self.assertEqual(f.started(), [f.expected_command_line()])
        self.assertEqual(s.server.recorded(), [])
        self.assertEqual(f.digests(), before)
        log = f.log()
        self.assertIn("[CKestoOrderLauncherDlg::UpdateThread] Cannot tell whether KestoOrder.exe runs; nothing is"
                      " updated.", log)
        self.assertIn("Update Count Information. Total -1 module(s) updated.", log)
        self.assertNotIn("left for the next start", log)
        self.assertNotIn("Messagebox", log)

        # The next start, whose check works, deletes the launcher's backup and updates.
        f.write("KestoOrder.started.jsonl", b"")
        f.start()
        f.wait_status(lambda w: w["status"] == UPDATED % 1, what="result text")
        self.assert_clean_end(f, 1)
        self.assertEqual(f.read("Module.dll"), b"new")
        self.assertEqual(f.config()["OPTION"]["DelBackup"], "0")

    def test_check_before_the_first_file_moves_fails(self):
        s = self.server()
        f = self.folder(s)
        before = f.digests()
        f.start(check_fails=2)
        f.wait_status(lambda w: w["status"] == FAIL, what="failure text")
        self.assert_clean_end(f, -1)
        self.assertEqual(s.paths(), [REAL_MANIFEST])
        after = f.digests()
        after.pop("resource/update.json")
        self.assertEqual(after, before)
        self.assertIn("[CKestoOrderLauncherDlg::Update] KestoOrder.exe runs or cannot be checked; nothing is replaced.",
                      f.log())


class SelfUpdateTest(UpdateCase):
    def test_the_running_launcher_replaces_itself(self):
        s = self.server()
        f = self.folder(s)
        new = f.read("KestoOrderLauncher.exe") + b"\0 next build"
        s.manifest([s.module("KestoOrderLauncher.exe", new)])
        f.start()
        f.wait_status(lambda w: w["status"] == UPDATED % 1, what="result text")
        self.assertEqual(f.wait_exit(), 0)
        self.assertEqual(f.started(), [f.expected_command_line()])
        self.assertEqual(f.read("KestoOrderLauncher.exe"), new)
        # The old executable cannot be deleted while it runs: it is scheduled for deletion at the
        # next restart and hidden meanwhile.
        backup = f.path("KestoOrderLauncher.exe.tmp")
        self.assertTrue(os.path.exists(backup))
        self.assertEqual(int(os.getxattr(backup, "user.DOSATTRIB"), 16) & 0x2, 0x2)
        log = f.log()
        self.assertIn("[CKestoOrderLauncherDlg::CleanupBackupModule] Cannot delete backup file. Path : [", log)
        self.assertNotIn("Cannot reboot delete backup file", log)
        self.assertNotIn("OPTION", f.config())


class CloseDuringTheRunTest(UpdateCase):
    def test_close_requests_wait_for_the_run_and_the_main_program(self):
        # End task and taskkill without /F ask the window to close (WM_CLOSE): while the run is
        # under way the window only minimises, and it ends once the main program is started.
        s = self.server()
        f = self.folder(s)
        names = ["KestoOrder_IF.dll", "KestoPrint.dll", "resource/menu.png"]
        for n in names:
            f.write(n, b"old " + n.encode())
        s.manifest([s.module(n, b"new " + n.encode()) for n in names])
        f.use_build(HOLD_LAUNCHER)
        f.start(hold="backup:KestoPrint.dll")
        pid = f.wait_held()
        self.assertEqual(probe("close", WINDOW), "1")
        ignored = "[CKestoOrderLauncherDlg::OnClose] Close ignored while the update runs."
        wait_until(lambda: f.log().count(ignored) == 1, timeout=30, what="the first close ignored")
        in_desktop("taskkill", "/PID", pid)
        wait_until(lambda: f.log().count(ignored) == 2, timeout=30, what="taskkill's close ignored")
        w = f.wait_status(lambda w: w["iconic"] == 1, timeout=20, what="minimised window")
        self.assertEqual(w["visible"], 1)
        f.screenshot("launcher_close_ignored")
        self.assertIsNone(f.proc.poll())
        self.assertEqual(f.starts(), [])
        f.release()
        # The run goes on to its end, the main program is started, and only then the window ends.
        f.wait_status(lambda w: w["status"] == UPDATED % 3, what="result text")
        self.assert_clean_end(f, 3)
        for n in names:
            self.assertEqual(f.read(n), b"new " + n.encode())
        log = f.log()
        self.assertEqual(log.count(ignored), 2)
        self.assertLess(log.rindex(ignored), log.index("Update Count Information."))


class FailedUpdateTest(UpdateCase):
    def test_failure_in_the_middle_restores_every_module(self):
        first, second, third = b"new first module", b"new second module", b"new third module"
        cases = [("not found", hts.status(404, b"missing"), "[RequestControl::SSL_Request_File] SSL_read Update File Not Exist!!"),
                 ("one byte short", hts.wrong_length(second, len(second) + 1), "[RequestControl::SSL_Request_File] strBody Length["),
                 ("other digest", hts.ok(b"tampered module!!"), "Downloaded module Md5 not matched. [Module Name : sub/Second.dll")]
        for what, answer, line in cases:
            with self.subTest(what):
                s = self.server()
                f = self.folder(s)
                # The first module is new, with a stale backup of an earlier run beside its place: it
                # keeps its verified download, and the stale backup is neither put back nor removed.
                f.write("First.dll.tmp", b"stale backup of an earlier run")
                f.write("sub/Second.dll", b"old second")
                f.write("Third.dll", b"old third")
                s.manifest([s.module("First.dll", first), s.module("sub/Second.dll", second),
                            s.module("Third.dll", third)])
                s.plan(hts.files(), hts.files(), answer)
                before, folders = f.files(), f.folders()
                f.start()
                f.wait_status(lambda w: w["status"] == FAIL, what="failure text")
                self.assert_clean_end_after_failure(f, before, folders, kept={"First.dll": first})
                self.assertEqual(s.paths(), [REAL_MANIFEST, "/modules/First.dll", "/modules/sub/Second.dll"])
                self.assertIn(line, f.log())
                self.assertIn("Update module download Failed" if what != "other digest" else "Md5 not matched", f.log())

    def assert_clean_end_after_failure(self, f, before, folders, kept, made=()):
        """Every file byte for byte as before the run but the manifest and the new modules kept
        (name: bytes); no folder added but the log's, the manifest's and those made."""
        self.assert_clean_end(f, -1, before)
        self.assertEqual(f.files(), dict(before, **{"resource/update.json": f.read("resource/update.json")}, **kept))
        day = "Log/WiltanLog/20" + today_yymmdd()
        self.assertEqual(f.folders(), sorted(folders + ["Log", "Log/WiltanLog", day, "resource"] + list(made)))

    def test_new_modules_keep_their_verified_downloads_when_a_later_one_fails(self):
        s = self.server()
        f = self.folder(s)
        first, second, third = b"new first module", b"new second module", b"new third module"
        f.write("Third.dll", b"old third")
        s.manifest([s.module("plugins/a/First.dll", first), s.module("extra/b/Second.dll", second),
                    s.module("Third.dll", third)])
        s.plan(hts.files(), hts.files(), hts.status(404, b"missing"))
        before, folders = f.files(), f.folders()
        f.start()
        f.wait_status(lambda w: w["status"] == FAIL, what="failure text")
        # The first keeps its download and its folders; the folders made for the second go again.
        self.assert_clean_end_after_failure(f, before, folders, kept={"plugins/a/First.dll": first},
                                            made=["plugins", "plugins/a"])
        self.assertEqual(s.paths(), [REAL_MANIFEST, "/modules/plugins/a/First.dll", "/modules/extra/b/Second.dll"])
        self.assertEqual(f.read("Third.dll"), b"old third")

    def test_refused_names_write_nothing_outside(self):
        s = self.server()
        outer = tempfile.mkdtemp(prefix="kesto-outer-")
        self.addCleanup(shutil.rmtree, outer, True)
        f = self.folder(s, parent=outer)
        bad = ["", "../outside.dll", "..\\outside.dll", "sub/../../up.dll", "./dot.dll", ".\\dot.dll", "...",
               "sub./x.dll", "/abs.dll", "\\abs.dll", "C:\\windows\\evil.dll", "C:evil.dll", "Z:/tmp/evil.dll",
               "\\\\127.0.0.1\\share\\evil.dll", "//127.0.0.1/share/evil.dll", "x.dll:stream", "NUL", "COM1.dll"]
        # Names of a file an earlier module names, or of the run's own files: refused with their reason.
        same, own, beside = ("the same file as an earlier module", "a file of the update run itself",
                             "name of a backup or download")
        colliding = [("good.DLL", same), ("GOOD.dll", same), ("Good.dll.tmp", beside), ("KestoOrder.exe.TMP", beside),
                     ("Good.dll.download", beside), ("resource/update.json", own), ("Resource\\UPDATE.JSON", own),
                     ("resource/update.run", own)]
        bad += [name for name, _ in colliding]
        modules = [s.module("Good.dll", b"good")]
        for name in bad:
            modules.append({"name": name, "url": s.publish("bad/evil.dll", b"evil"), "md5": md5(b"evil")})
        s.manifest(modules)
        f.start()
        f.wait_status(lambda w: w["status"] == UPDATED % 1, what="result text")
        self.assert_clean_end(f, 1)
        self.assertEqual(s.paths(), [REAL_MANIFEST, "/modules/Good.dll"])
        self.assertEqual(os.listdir(outer), [os.path.basename(f.dir)])
        self.assertEqual(sorted(n for n in f.files() if n not in ("KestoOrder.exe", "KestoOrderLauncher.exe",
                                                               "KestoEndpoints.ini", "resource/update.json")),
                         ["Good.dll"])
        self.assertFalse(os.path.exists("/tmp/evil.dll"))
        log = f.log()
        for i, name in enumerate(bad):
            self.assertIn("Module name refused", log)
            self.assertIn("Index [%d], Name [%s]" % (i + 1, name), log)
        first = len(bad) - len(colliding) + 1
        for i, (name, reason) in enumerate(colliding):
            self.assertIn("Module name refused (%s). Index [%d], Name [%s]" % (reason, first + i, name), log)
        self.assertEqual(f.read("Good.dll"), b"good")

    def test_manifest_that_cannot_be_used(self):
        cases = [("not found", None, hts.status(404), "SSL_read Update File Not Exist!!"),
                 ("not JSON", b"<html>maintenance</html>", None, "Cannot Pasing download update.json"),
                 ("one byte long", b"{}", hts.wrong_length(b"{}", 3), "strBody Length["),
                 ("one byte over, the connection kept", b"{}", hts.keep_alive(b"{} ", content_length=2),
                  "The answer is longer than its Content-Length [2]: refused"),
                 ("no length", b"{}", hts.Answer(body=b"{}", content_length=False), "nStartPos[-1] nEndPos[-1] FAIL!!"),
                 ("chunked", b"{}", hts.keep_alive(b"2\r\n{}\r\n0\r\n\r\n", content_length=False,
                                                     headers=[("Transfer-Encoding", "chunked")]),
                  "Transfer-Encoding [chunked]: refused"),
                 ("a mark of UTF-16", b"\xff\xfe{\0}\0", None, "Cannot Pasing download update.json")]
        for what, raw, answer, line in cases:
            with self.subTest(what):
                s = self.server()
                f = self.folder(s)
                f.write("Module.dll", b"old")
                if raw is not None:
                    s.manifest(None, raw=raw)
                if answer is not None:
                    s.plan(answer)
                f.start()
                w = f.wait_status(lambda w: w["status"] == FAIL, what="failure text")
                self.assertEqual(w["counter"], "(0/0)")
                self.assert_clean_end(f, -1)
                self.assertEqual(len(s.requests()), 1)
                self.assertIn(line, f.log())
                self.assertEqual(f.read("Module.dll"), b"old")

    def test_untrusted_server_certificate(self):
        for cert in ("untrusted", "other", "cn-only"):
            with self.subTest(cert):
                s = self.server(cert)
                f = self.folder(s)
                f.write("Module.dll", b"old")
                s.manifest([s.module("Module.dll", b"new")])
                f.start()
                f.wait_status(lambda w: w["status"] == FAIL, what="failure text")
                self.assert_clean_end(f, -1)
                self.assertEqual(s.requests(), [])
                self.assertTrue(all(c.handshake != "ok" for c in s.server.recorded()))
                self.assertIn("[RequestControl::SSL_Init] Error: Could not build a SSL session. res[", f.log())
                self.assertEqual(f.read("Module.dll"), b"old")

    def test_main_program_running_means_no_request_at_all(self):
        s = self.server()
        f = self.folder(s)
        f.write("Module.dll", b"old")
        s.manifest([s.module("Module.dll", b"new")])
        f.start_main_program()
        f.start()
        box = wait_until(lambda: probe("box", BOX) or None, timeout=60, what="message box")
        self.assertEqual(box["texts"], [MAIN_RUNNING])
        self.assertEqual(f.wait_exit(), 0)
        self.assertEqual(len(f.starts()), 1)
        self.assertEqual(s.server.recorded(), [])
        self.assertEqual(f.read("Module.dll"), b"old")


if __name__ == "__main__":
    unittest.main()
