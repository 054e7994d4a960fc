"""Runs KestoOrderLauncher.exe under Wine in a program folder of its own.

A LauncherFolder is a throw-away folder holding the built launcher, the main program's stand-in
(which records each start and its command line) and the settings the launcher reads. Nothing of
the real program folder is touched. The launcher_probe reads the progress window's controls.

The launcher's test build (launcher/tests/UpdateRunStepHold.cpp) is the same program but for the
steps of its update run, which it records and can hold at: use_build(HOLD_LAUNCHER), then
start(hold="backup:Module.dll") and wait_held(); then release() the run, or terminate() it there.
Its look-up of the running main program can fail as a process snapshot that cannot be taken does:
start(check_fails=1) fails every check, start(check_fails=2) every check but the first; with
start(crash_ms=300) a thread of its own crashes 300 ms after the start.
CutOffRunCase ends such runs at their steps and checks what the folder holds afterwards.
"""
import hashlib
import json
import os
import shutil
import subprocess
import tempfile
import time
import unittest

import https_test_server as hts
from kesto_harness import BIN_DIR, WINE64, free_loopback_port, read_ini, today_yymmdd, wait_until, wine_path, write_ini

TESTS_DIR = os.path.join(BIN_DIR, "..", "tests")
STANDIN = os.path.join(TESTS_DIR, "launcher_standin", "KestoOrder.exe")
LAUNCHER = os.path.join(BIN_DIR, "KestoOrderLauncher.exe")
HOLD_LAUNCHER = os.path.join(TESTS_DIR, "launcher_hold", "KestoOrderLauncher.exe")
JOURNAL = "resource/update.run"
# Files of the tests themselves, left out of files().
RECORDS = ("KestoOrder.started.jsonl", "KestoOrderLauncher.steps.jsonl")
PROBE = os.path.join(TESTS_DIR, "launcher_probe.exe")
SCREENSHOTS = os.path.join(BIN_DIR, "..", "screenshots")

WINDOW = "KestoOrder Update"
DESKTOP = "KestoLauncher"
BOX = "KestoOrder"
REAL_MANIFEST = "/kesto/offline/order_limited/update/real/update.json"
TEST_MANIFEST = "/kesto/offline/order_limited/update/test/update.json"

FAIL = "업데이트 할 수 없습니다."
LATEST = "최신 상태입니다."
UPDATED = "%d 개의 파일이 업데이트 되었습니다."
MAIN_RUNNING = "KestoOrder 프로그램이 이미 실행 중입니다."
LAUNCHER_RUNNING = "KestoOrderLauncher 프로그램이 이미 실행 중 입니다."


def use_desktop():
    """The launcher, its message boxes and the probe share one Wine desktop window, so that Wine
    draws the windows' frames and captions as Windows does (Xvfb has no window manager)."""
    for exe in ("KestoOrderLauncher.exe", "launcher_probe.exe"):
        subprocess.run([WINE64, "reg", "add", "HKCU\\Software\\Wine\\AppDefaults\\%s\\Explorer" % exe,
                        "/v", "Desktop", "/d", DESKTOP, "/f"], capture_output=True, timeout=60)
    subprocess.run([WINE64, "reg", "add", "HKCU\\Software\\Wine\\Explorer\\Desktops",
                    "/v", DESKTOP, "/d", "800x600", "/f"], capture_output=True, timeout=60)
    # The caption buttons are glyphs of Wine's own Marlett font, which this Wine does not find
    # in its data folder; the prefix's font folder is searched.
    fonts = os.path.join(os.environ.get("WINEPREFIX", ""), "drive_c", "windows", "Fonts")
    marlett = "/usr/share/wine/fonts/marlett.ttf"
    if os.path.isdir(fonts) and os.path.exists(marlett) and not os.path.exists(os.path.join(fonts, "marlett.ttf")):
        shutil.copy2(marlett, fonts)


def probe(*args):
    out = subprocess.run([WINE64, PROBE] + [str(a) for a in args], capture_output=True, timeout=30).stdout
    text = out.decode("utf-8", "replace").strip()
    return json.loads(text) if text.startswith("{") else text


def in_desktop(*command):
    """Runs a Wine program in the launcher's desktop window, where it sees the launcher's windows
    (a program finds only the windows of its own desktop); its exit code is not passed on."""
    subprocess.run([WINE64, "explorer", "/desktop=%s,800x600" % DESKTOP] + [str(c) for c in command],
                   capture_output=True, timeout=60)


class HeldFile:
    """A file of the folder held open by a Wine process, sharing only reading: while held it can be
    neither replaced, renamed nor deleted. release() lets it go."""

    def __init__(self, path):
        self.proc = subprocess.Popen([WINE64, PROBE, "hold", wine_path(path)], stdin=subprocess.PIPE,
                                     stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        line = self.proc.stdout.readline().decode().strip()
        if line != "held":
            self.release()
            raise AssertionError("%s not held: %r" % (path, line))

    def release(self):
        if self.proc.poll() is None:
            self.proc.stdin.close()
            try:
                self.proc.wait(timeout=30)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait()


def md5(data):
    return hashlib.md5(data).hexdigest()


class UpdateServer:
    """The download server: the local HTTPS test server serving a folder (manifest and modules),
    recording every connection. plan() sets special answers for the next connections."""

    def __init__(self, pki, cert="localhost"):
        self.files = tempfile.mkdtemp(prefix="kesto-update-files-")
        self.server = hts.HttpsTestServer(pki, cert, files_dir=self.files)
        self.server.start()
        self.base_url = self.server.url()

    def publish(self, path, data):
        """Serves data at path; returns its URL."""
        p = os.path.join(self.files, *path.strip("/").split("/"))
        os.makedirs(os.path.dirname(p), exist_ok=True)
        with open(p, "wb") as f:
            f.write(data)
        return self.base_url + "/" + path.strip("/")

    def module(self, name, data, version=None, md5_text=None, **extra):
        """A manifest entry for name whose download serves data; md5 defaults to data's digest."""
        entry = {"name": name, "url": self.publish("modules/" + name.replace("\\", "/").lstrip("/"), data),
                 "md5": md5(data) if md5_text is None else md5_text}
        if version is not None:
            entry["version"] = version
        entry.update(extra)
        return entry

    def manifest(self, modules, env="real", raw=None):
        text = raw if raw is not None else json.dumps(
            {"package": {"version": "1.0.7", "date": "2026-12-15"}, "modules": modules}, indent=2).encode()
        self.publish(REAL_MANIFEST if env == "real" else TEST_MANIFEST, text)
        return text

    def plan(self, *answers):
        self.server.plan(*answers)

    def requests(self):
        return self.server.requests()

    def paths(self):
        return [c.path() for c in self.requests()]

    def stop(self):
        self.server.stop()
        shutil.rmtree(self.files, ignore_errors=True)


class LauncherFolder:
    def __init__(self, base_url=None, env_mode=None, config=None, ca_file=None, parent=None):
        self.dir = tempfile.mkdtemp(prefix="kesto-launcher-", dir=parent)
        self.ca_file = ca_file
        shutil.copy2(LAUNCHER, self.dir)
        shutil.copy2(STANDIN, self.dir)
        if base_url is not None:
            self.set_base_url(base_url)
        if env_mode is not None:
            write_ini(self.path("WILTAN_ENV.INI"), {"COMMON": {"ENV_MODE": env_mode}})
        if config is not None:
            write_ini(self.path("Config.ini"), config)
        self.proc = None

    def path(self, *parts):
        return os.path.join(self.dir, *parts)

    def set_base_url(self, base_url):
        write_ini(self.path("KestoEndpoints.ini"), {"UPDATE": {"BaseUrl": base_url}})

    def use_build(self, exe):
        """Puts that build of the launcher (LAUNCHER or HOLD_LAUNCHER) in the folder."""
        shutil.copy2(exe, self.path("KestoOrderLauncher.exe"))

    def copy(self):
        """A second folder holding the same files (attributes too), for a second way on from here."""
        twin = LauncherFolder.__new__(LauncherFolder)
        twin.dir = tempfile.mkdtemp(prefix="kesto-launcher-")
        twin.ca_file, twin.proc = self.ca_file, None
        shutil.copytree(self.dir, twin.dir, dirs_exist_ok=True, copy_function=shutil.copy2)
        return twin

    def write(self, name, data):
        p = self.path(*name.split("/"))
        os.makedirs(os.path.dirname(p), exist_ok=True)
        with open(p, "wb") as f:
            f.write(data)

    def read(self, name):
        with open(self.path(*name.split("/")), "rb") as f:
            return f.read()

    # ---- the launcher ----
    def start(self, hold=None, check_fails=None, crash_ms=None, extra_env=None):
        """crash_ms: the test build's thread of its own crashes that long after the start."""
        env = dict(os.environ)
        for name in ("SSL_CERT_FILE", "KESTO_LAUNCHER_HOLD", "KESTO_LAUNCHER_CHECK_FAILS", "KESTO_LAUNCHER_CRASH_MS"):
            env.pop(name, None)
        env.update(extra_env or {})
        if self.ca_file:
            # The test CA is trusted beside the system's roots.
            env["SSL_CERT_FILE"] = wine_path(self.ca_file)
        if hold:
            env["KESTO_LAUNCHER_HOLD"] = hold
        if check_fails:
            env["KESTO_LAUNCHER_CHECK_FAILS"] = str(check_fails)
        if crash_ms is not None:
            env["KESTO_LAUNCHER_CRASH_MS"] = str(crash_ms)
        self.proc = subprocess.Popen([WINE64, "KestoOrderLauncher.exe"], cwd=self.dir, env=env,
                                     stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        return self.proc

    def wait_exit(self, timeout=120):
        try:
            return self.proc.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            self.proc.wait()
            raise AssertionError("KestoOrderLauncher.exe did not end")

    def run(self, timeout=120):
        self.start()
        return self.wait_exit(timeout)

    def window(self):
        return probe("window", WINDOW)

    # ---- the test build's steps ----
    def wait_held(self, timeout=90):
        """Waits until the run holds at its step; returns the launcher's Windows process id."""
        def held():
            return next((pid for call, _, _, pid in self.step_records() if call == "Held"), None)
        return wait_until(held, timeout=timeout, interval=0.1, what="the run held at its step")

    def step_records(self):
        """The test build's step records: [(call, step, module, process id)]."""
        p = self.path("KestoOrderLauncher.steps.jsonl")
        if not os.path.exists(p):
            return []
        with open(p, encoding="utf-8") as f:
            lines = [l for l in f if l.endswith("\n") and l.strip()]
        return [(r["call"], r["args"][0], r["args"][1], int(r["args"][2])) for r in map(json.loads, lines)]

    def release(self):
        self.write("KestoOrderLauncher.release", b"")

    def terminate(self, pid):
        """Ends the launcher as TerminateProcess does: nothing of it runs any more, nothing is cleaned."""
        if probe("terminate", pid) != "1":
            raise AssertionError("launcher %d not terminated" % pid)
        self.proc.wait(timeout=30)

    def wait_status(self, predicate, timeout=60, what="status"):
        """Polls the progress window until predicate(window) holds; returns that window state."""
        def check():
            w = self.window()
            return w if isinstance(w, dict) and w and predicate(w) else None
        return wait_until(check, timeout=timeout, interval=0.05, what=what)

    def screenshot(self, name):
        """The progress window cut out of the screen, saved for review."""
        w = self.window()
        os.makedirs(SCREENSHOTS, exist_ok=True)
        out = os.path.join(SCREENSHOTS, name + ".png")
        display = os.environ.get("DISPLAY", ":0")
        cmd = ["import", "-display", display, "-window", "root"]
        if isinstance(w, dict) and w:
            l, t, r, b = w["rect"]
            cmd += ["-crop", "%dx%d+%d+%d" % (r - l + 40, b - t + 40, max(l - 20, 0), max(t - 20, 0)), "+repage"]
        subprocess.run(cmd + [out], check=True, timeout=30)
        return out

    # ---- records ----
    def log(self):
        day = today_yymmdd()
        p = self.path("Log", "WiltanLog", "20" + day, "KESTOORDER_LAUNCHER_20" + day + ".log")
        if not os.path.exists(p):
            return ""
        with open(p, "rb") as f:
            return f.read().decode("cp949", "replace")

    def starts(self):
        """Command lines the main program's stand-in was started with."""
        p = self.path("KestoOrder.started.jsonl")
        if not os.path.exists(p):
            return []
        with open(p, encoding="utf-8") as f:
            return [json.loads(line)["args"][0] for line in f if line.strip()]

    def started(self, timeout=30):
        """The command lines of starts() once the main program's stand-in has recorded its start:
        the launcher waits only about a second for the program it started, which may record its
        start after the launcher has ended. A moment more, so that a second start would show."""
        wait_until(lambda: self.starts(), timeout=timeout, interval=0.1, what="the main program's start record")
        time.sleep(0.5)
        return self.starts()

    def config(self):
        return read_ini(self.path("Config.ini"))

    def files(self):
        """{relative path: bytes} of everything but the launcher's log and the stand-in's record."""
        out = {}
        for root, dirs, names in os.walk(self.dir):
            rel = os.path.relpath(root, self.dir)
            if rel == "Log" or rel.startswith("Log" + os.sep):
                continue
            for n in names:
                r = os.path.normpath(os.path.join(rel, n)).replace(os.sep, "/")
                if r in RECORDS:
                    continue
                with open(os.path.join(root, n), "rb") as f:
                    out[r] = f.read()
        return out

    def digests(self):
        """{relative path: MD5} of files(): a difference reads in a few lines."""
        return {n: md5(data) for n, data in self.files().items()}

    def folders(self):
        return sorted(os.path.relpath(r, self.dir).replace(os.sep, "/") for r, _, _ in os.walk(self.dir))

    def expected_command_line(self):
        return '"%s\\KestoOrder.exe" ' % ("Z:" + self.dir.replace("/", "\\"))

    # ---- the main program's stand-in, started by the test ----
    def start_main_program(self):
        self.write("KestoOrder.stay", b"")
        p = subprocess.Popen([WINE64, "KestoOrder.exe"], cwd=self.dir,
                             stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        wait_until(lambda: len(self.starts()) >= 1, timeout=30, what="stand-in started")
        self.main = p
        return p

    def stop_main_program(self):
        try:
            os.unlink(self.path("KestoOrder.stay"))
        except OSError:
            pass
        if getattr(self, "main", None) is not None:
            try:
                self.main.wait(timeout=20)
            except subprocess.TimeoutExpired:
                self.main.kill()
                self.main.wait()

    def stop(self):
        """Ends the launcher if it still runs (a failed check left it), so that the next one starts."""
        if self.proc is not None and self.proc.poll() is None:
            self.proc.kill()
            self.proc.wait()

    def cleanup(self):
        self.stop()
        self.stop_main_program()
        if not os.environ.get("KESTO_KEEP"):
            shutil.rmtree(self.dir, ignore_errors=True)


PREVIOUS, NEW = "previous", "new"


def downloading(name):
    """A point of a run that is not one of its steps: while the answer for module name comes in."""
    return "downloading:" + name


class CutOffRunCase(unittest.TestCase):
    """Update runs of the test build ended without any clean-up at one of their steps, in folders
    of their own beside one update server. A subclass sets MODULES and, before it checks a
    release, self.old and self.new ({module: bytes, or None for no file})."""
    MODULES = ()

    def setUp(self):
        self.pki = hts.shared_pki()
        self.server = UpdateServer(self.pki)
        self.addCleanup(self.server.stop)
        self.folders = []

    def folder(self):
        return self.keep(LauncherFolder(base_url=self.server.base_url, ca_file=self.pki.ca_file))

    def keep(self, f):
        self.addCleanup(f.cleanup)
        self.folders.append(f)
        return f

    def set_reachable(self, f, reachable):
        f.set_base_url(self.server.base_url if reachable else "https://127.0.0.1:%d" % free_loopback_port())

    def cut_off(self, f, step):
        """Runs the test build in f to step (or downloading(name)) and ends it there."""
        f.use_build(HOLD_LAUNCHER)
        if step.startswith("downloading:"):
            path = "/modules/" + step.split(":", 1)[1]
            asked = self.server.paths().count(path)
            f.start()
            wait_until(lambda: self.server.paths().count(path) > asked, timeout=90, what="the download of " + path)
            f.terminate(f.step_records()[-1][3])
        else:
            f.start(hold=step)
            f.terminate(f.wait_held())
        self.assertEqual(f.starts(), [], "the main program started by a run cut off")

    def assert_release(self, f, release):
        """Every module of MODULES holds its file of that release (PREVIOUS or NEW)."""
        for n in self.MODULES:
            want = (self.new if release == NEW else self.old)[n]
            self.assertEqual(f.read(n) if os.path.exists(f.path(n)) else None, want, "%s of the %s release" % (n, release))

    def check_steps(self, cases):
        """self.check(*case) for each case, whose first item names it."""
        for case in cases:
            with self.subTest(case[0]):
                try:
                    self.check(*case)
                finally:
                    # A check that failed may leave a launcher running, which the next would find.
                    for f in self.folders:
                        f.stop()
