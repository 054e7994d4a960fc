"""Runs the real programs under Wine for end-to-end tests.

A ProgramFolder is a throw-away copy of the built program folder (KestoOrder.exe, the stand-in
agent library Wiltan_IF.dll and the agent simulator Wiltan.exe) with its own Config.ini.
The Wine prefix, display, wineserver and temporary folder are the test's own (tests/lib/run_isolated.sh
sets them up), so tests run side by side; the TCP ports are the system's to hand out.
"""
import datetime
import glob
import hashlib
import json
import os
import re
import shutil
import socket
import subprocess
import sys
import tempfile
import time

WINE64 = os.environ.get("WINE64", "/usr/lib/wine/wine64")
BIN_DIR = os.environ.get("KESTO_BIN_DIR", os.path.join(os.path.dirname(__file__), "..", "..", "build", "x86_64", "bin"))
PROBE = os.path.join(BIN_DIR, "..", "tests", "kesto_probe.exe")


def without_aslr():
    """Runs this Python program again without address space randomisation, unless it already runs
    so, as every Wine process of the tests does (scripts/no-aslr.sh says why)."""
    try:
        with open("/proc/self/personality") as f:
            flags = int(f.read(), 16)
    except (OSError, ValueError):
        return
    if not flags & 0x0040000:
        os.execvp("setarch", ["setarch", os.uname().machine, "-R", sys.executable] + sys.argv)


def probe(*args):
    out = subprocess.run([WINE64, PROBE] + list(args), capture_output=True, timeout=30).stdout
    return out.decode().strip()

# The print worker's lines: it took a completed event without orders, and it owes nothing any more.
MARKER = "[CPrintCtrlProcess::PrintProcess] EventType [36002] Data [[]]"
IDLE = "[CPrintCtrlProcess::ThreadPrintCtrlProcess] Nothing owed"

WM_KESTOORDER_END = 3026
WM_WILTAN_RUN = 6024
WM_CLOSE = 0x0010


def wine_path(path):
    return "Z:" + os.path.abspath(path).replace("/", "\\")


def write_ini(path, sections):
    """Writes an INI file in code page 949 with CRLF line ends; sections: {name: {key: value}}."""
    lines = []
    for name, keys in sections.items():
        lines.append("[%s]" % name)
        for k, v in keys.items():
            lines.append("%s=%s" % (k, v))
    with open(path, "wb") as f:
        f.write(("\r\n".join(lines) + "\r\n").encode("cp949"))


def read_ini(path):
    sections, cur = {}, None
    if not os.path.exists(path):
        return sections
    for raw in open(path, "rb").read().decode("cp949").splitlines():
        line = raw.strip()
        if line.startswith("[") and line.endswith("]"):
            cur = sections.setdefault(line[1:-1], {})
        elif "=" in line and cur is not None:
            k, v = line.split("=", 1)
            cur[k.strip()] = v.strip()
    return sections


def wait_until(predicate, timeout=15.0, interval=0.1, what="condition"):
    end = time.monotonic() + timeout
    while time.monotonic() < end:
        value = predicate()
        if value:
            return value
        time.sleep(interval)
    raise AssertionError("timed out waiting for " + what)


# Sockets holding the ports free_loopback_port handed out, until the test program ends.
_held_ports = []


def log_times(log, text):
    """The times (seconds of the day) of the log lines holding text."""
    out = []
    for line in log.split("\r\n"):
        if text in line:
            m = re.match(r"\[(\d\d):(\d\d):(\d\d)\.(\d\d\d)\]", line)
            if m:
                h, mi, s, ms = (int(v) for v in m.groups())
                out.append(h * 3600 + mi * 60 + s + ms / 1000.0)
    return out


def free_loopback_port():
    """A loopback TCP port with nothing listening on it, which stays so while the test runs.

    The port stays bound without listening: a connection to it is refused, the system hands it to
    no other socket of this or a test beside it (nor as a connection's own end, which could connect
    to itself), yet the test can still listen on it (with SO_REUSEADDR, as its servers do)."""
    s = socket.socket()
    s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    s.bind(("127.0.0.1", 0))
    _held_ports.append(s)
    return s.getsockname()[1]


def lan_printer(n, port, sheet, receipt, name):
    """[PRINTER] keys of LAN printer n on 127.0.0.1:port; sheet and receipt are its Use and Rcp."""
    return {"Printer%dName" % n: name, "Printer%dUse" % n: sheet, "Printer%dRcp" % n: receipt,
            "Printer%dLanPrintUse" % n: 1, "Printer%dLanPrintIP" % n: "127.0.0.1",
            "Printer%dLanPrintPort" % n: port, "Printer%dLineFeed" % n: 4}


def kitchen_and_receipt(kitchen_port, receipt_port, **counts):
    """[PRINTER] keys: LAN printer 1 "주방" prints kitchen sheets, printer 2 "카운터" receipts;
    counts: copy-count keys such as PrintCnt=1."""
    keys = dict(counts)
    keys.update(lan_printer(1, kitchen_port, 1, 0, "주방"))
    keys.update(lan_printer(2, receipt_port, 0, 1, "카운터"))
    return keys


class ProgramFolder:
    def __init__(self, config=None, agent_results=None, keep=False, omit=()):
        self.dir = tempfile.mkdtemp(prefix="kesto-")
        for f in os.listdir(BIN_DIR):
            if f in omit:
                continue
            src = os.path.join(BIN_DIR, f)
            if os.path.isfile(src):
                shutil.copy2(src, self.dir)
        if config is not None:
            write_ini(self.path("Config.ini"), config)
        if agent_results:
            write_ini(self.path("Wiltan_IF.ini"), agent_results)
        self.proc = None
        self.keep = keep

    def path(self, name):
        return os.path.join(self.dir, name)

    # ---- the main program ----
    def start(self, wait_for="KestoAgentStartProcess Success", timeout=20, env=None):
        self.proc = subprocess.Popen([WINE64, "KestoOrder.exe"], cwd=self.dir, env=env,
                                     stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        if wait_for:
            self.wait_log(wait_for, timeout=timeout)
        return self.proc

    def start_after_kill(self, starts, timeout=60, tries=3):
        """Starts the program again after a kill, until its log shows the agent started starts times in
        all. Wine may hold a killed instance's mutex a while after the kill (Windows frees it with the
        process): a start then ends at once as a second instance, without a word, and is made again."""
        for _ in range(tries):
            self.start(wait_for=None)
            wait_until(lambda: self.log().count("KestoAgentStartProcess Success") >= starts or not self.running(),
                       timeout=timeout, what="the start after the kill")
            if self.log().count("KestoAgentStartProcess Success") >= starts:
                return self.proc
            time.sleep(2)
        raise AssertionError("the program did not start again after the kill")

    def start_second(self, timeout=20):
        """Runs a second instance to its end; returns its exit code."""
        return subprocess.run([WINE64, "KestoOrder.exe"], cwd=self.dir, timeout=timeout,
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL).returncode

    def running(self):
        return self.proc is not None and self.proc.poll() is None

    def wait_exit(self, timeout=20):
        try:
            return self.proc.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            raise AssertionError("KestoOrder.exe did not end")

    def stop(self):
        """Ends the program the clean way (WM_KESTOORDER_END) and waits for it."""
        if self.running():
            self.post(WM_KESTOORDER_END)
            try:
                self.proc.wait(timeout=20)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait()
        self.end_agent()

    def kill(self):
        if self.running():
            self.proc.kill()
            self.proc.wait()
        self.end_agent()

    def end_agent(self):
        probe("kill", "Wiltan.exe")

    def cleanup(self):
        self.kill()
        if not self.keep and not os.environ.get("KESTO_KEEP"):
            shutil.rmtree(self.dir, ignore_errors=True)

    # ---- the agent simulator ----
    def simulator(self, *args, timeout=60):
        r = subprocess.run([WINE64, "Wiltan.exe"] + [str(a) for a in args], cwd=self.dir, timeout=timeout,
                           capture_output=True)
        # Each command prints at least one line; nothing at all means the simulator itself failed.
        if not r.stdout:
            raise AssertionError("Wiltan.exe %s printed nothing (exit code %d): %s"
                                 % (args[0], r.returncode, r.stderr.decode("utf-8", "replace").strip()))
        return r.stdout.decode("utf-8", "replace")

    def send_event(self, event_id, payload, *options, timeout=60):
        """Sends an event as the agent does; payload is a Python object (sent as JSON) or raw text.
        timeout bounds the simulator's run (many sends of one event take longer on a busy machine)."""
        text = payload if isinstance(payload, str) else json.dumps(payload, ensure_ascii=False)
        fd, name = tempfile.mkstemp(suffix=".json", dir=self.dir)
        with os.fdopen(fd, "wb") as f:
            f.write(text.encode("utf-8"))
        try:
            return self.simulator("send", event_id, wine_path(name), *options, timeout=timeout)
        finally:
            os.unlink(name)

    def send_list(self, events, timeout=300, gap_ms=None, stamps=None):
        """Sends every (event id, payload) as fast as the simulator can, one WM_COPYDATA each; a
        payload is bytes (sent as they are), text (sent in code page 949) or a Python object (as
        JSON). Returns each event's answer: 1 taken, 0 refused, -1 no answer. gap_ms: event i goes
        gap_ms * i after the first; stamps: a list that gets the moment each event was sent (host
        clock, seconds)."""
        fd, name = tempfile.mkstemp(suffix=".events", dir=self.dir)
        with os.fdopen(fd, "wb") as f:
            for event_id, payload in events:
                if not isinstance(payload, (bytes, str)):
                    payload = json.dumps(payload, ensure_ascii=False)
                if isinstance(payload, str):
                    payload = payload.encode("cp949")
                f.write(b"%d %d\n" % (event_id, len(payload)) + payload + b"\n")
        options = (["--gap", str(gap_ms)] if gap_ms else []) + (["--stamp"] if stamps is not None else [])
        try:
            out = self.simulator("send-list", wine_path(name), *options, timeout=timeout)
        finally:
            os.unlink(name)
        results, at = {}, {}
        for line in out.splitlines():
            parts = line.split()
            if len(parts) in (5, 7) and parts[0] == "sent" and parts[3] == "result":
                results[int(parts[1])] = int(parts[4])
                if len(parts) == 7 and parts[5] == "at":
                    at[int(parts[1])] = int(parts[6]) / 1000.0
        if stamps is not None:
            stamps[:] = [at.get(i) for i in range(len(events))]
        return [results.get(i, -1) for i in range(len(events))]

    def memory(self):
        """(working set, private bytes) of the running program, as the system counts them."""
        parts = self.simulator("memory").split()
        if len(parts) != 4 or parts[0] != "workingset":
            raise AssertionError("no memory figures: %r" % parts)
        return int(parts[1]), int(parts[3])

    def post(self, msg, wparam=0, lparam=0):
        return self.simulator("post", msg, wparam, lparam)

    def call(self, msg, wparam=0, lparam=0):
        """Sends msg to the main window and returns its answer; None when none came within 10 s."""
        out = self.simulator("call", msg, wparam, lparam).split()
        if len(out) != 4 or out[0] != "called":
            raise AssertionError("no answer to %d: %r" % (msg, out))
        return None if out[3] == "-1" else int(out[3])

    def windows(self):
        rows = []
        for line in self.simulator("windows").splitlines():
            parts = line.split("\t")
            if len(parts) == 4:
                rows.append({"class": parts[0], "title": parts[1], "visible": parts[2] == "1", "pid": parts[3]})
        return rows

    def agent_running(self):
        return probe("running", "Wiltan.exe") not in ("0", "")

    # ---- records ----
    def calls(self, name=None):
        path = self.path("Wiltan_IF.calls.jsonl")
        if not os.path.exists(path):
            return []
        with open(path, encoding="utf-8") as f:
            rows = [json.loads(l) for l in f if l.strip()]
        return [r for r in rows if name is None or r["call"] == name]

    def log_files(self):
        return sorted(glob.glob(os.path.join(self.dir, "Log", "WiltanLog", "20*", "KESTOORDER_EXE_20*.log")))

    def log(self):
        return "".join(self._log_text(f) for f in self.log_files())

    def _log_text(self, path):
        """The text of one log file. The tests poll the log many times a second while it grows to
        megabytes, so the whole lines read before are kept and only what was added is read."""
        cache = self.__dict__.setdefault("_log_cache", {})
        done, text = cache.get(path, (0, ""))
        with open(path, "rb") as f:
            if os.fstat(f.fileno()).st_size < done:
                done, text = 0, ""   # started again
            f.seek(done)
            added = f.read()
        end = added.rfind(b"\n") + 1
        # Only whole lines are kept: a character cut at the end of a write is read again next time.
        text += added[:end].decode("cp949", "replace")
        cache[path] = (done + end, text)
        return text + added[end:].decode("cp949", "replace")

    def log_lines(self):
        return self.log().split("\r\n")

    def wait_log(self, text, timeout=20, count=1):
        return wait_until(lambda: self.log().count(text) >= count, timeout=timeout, what="log line %r" % text)

    def wait_owes_nothing(self, timeout=120):
        """Returns once the print worker owes nothing, for a test that asserts nothing more prints: a
        completed event without orders (which prints nothing, and the agent is told COMPLETED for no
        order) goes to the print worker behind everything the run has taken, the last run's owed work
        too, and the worker says "Nothing owed" once it and all before it have printed or been given
        up. Without such an event a start that owes nothing says nothing at all."""
        mark = len(self.log())
        out = self.send_event(36002, [])
        if not out.rstrip().endswith(" result 1"):
            raise AssertionError("the marker event was not taken: %r" % out)

        def settled():
            text = self.log()[mark:]
            at = text.find(MARKER)
            return at >= 0 and IDLE in text[at:]
        wait_until(settled, timeout=timeout, what="the print worker to owe nothing")

    def config(self):
        return read_ini(self.path("Config.ini"))

    def md5(self, name):
        return hashlib.md5(open(self.path(name), "rb").read()).hexdigest()


def today_yymmdd():
    return datetime.date.today().strftime("%y%m%d")
