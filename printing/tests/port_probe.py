"""Runs print_probe.exe under Wine for the printer port tests, and builds the bytes a job must put on the wire.

A Job is a list of copies, each copy a list of (text bytes, mode, align, feeds after) lines, cut with
`cut` line feeds; job.steps() are print_probe steps and job.expected() the exact byte stream
(ESC @, per text ESC ! mode ESC a align, text, CR LF * feeds; CR LF * cut, ESC i; a final ESC @).
"""
import glob
import os
import shutil
import subprocess
import tempfile
import tty

from kesto_harness import BIN_DIR, WINE64, wait_until, wine_path

PROBE = os.path.normpath(os.path.join(BIN_DIR, "..", "tests", "print_probe.exe"))
KEEPER = os.path.normpath(os.path.join(BIN_DIR, "..", "tests", "desktop_keeper.exe"))

ESC = b"\x1b"
INIT, CUT, CRLF = ESC + b"@", ESC + b"i", b"\r\n"


def receipt_lines(count, width=40):
    """count lines of mixed Korean and ASCII text, each at most width columns, CR LF inside."""
    lines = []
    for i in range(count):
        line = ("주문 %04d 김치찌개 x%d 12,000원" % (i, i % 9 + 1)).encode("cp949")
        lines.append(line[:width] + CRLF)
    return b"".join(lines)


class Job:
    def __init__(self, copies, cut=4):
        self.copies = copies
        self.cut = cut

    def steps(self, folder):
        steps, n = [], 0
        for copy in self.copies:
            steps.append("init")
            for text, mode, align, feeds in copy:
                n += 1
                path = os.path.join(folder, "text-%03d.txt" % n)
                with open(path, "wb") as f:
                    f.write(text)
                steps.append("msg=%s,0x%02x,%d,%d" % (wine_path(path), mode, align, feeds))
            steps.append("cut=%d" % self.cut)
        steps.append("end")
        return steps

    def expected(self):
        out = b""
        for copy in self.copies:
            out += INIT
            for text, mode, align, feeds in copy:
                out += ESC + b"!" + bytes([mode]) + ESC + b"a" + bytes([align]) + text + CRLF * max(feeds, 0)
            out += CRLF * (self.cut if self.cut >= 1 else 4) + CUT
        return out + INIT


def lost_write_job():
    """A one-copy job of several device writes: with failwrite=1 the port loses its second write,
    which also drops the piece whose turn it was to be buffered."""
    return Job([[(b"KESTO", 0x30, 1, 1), (receipt_lines(300), 0x00, 0, 0)]], cut=3)


def assert_lost_write_fails_its_job(test, run, code):
    """run: two jobs of lost_write_job() with failwrite=1. The first job's cut and end answer with the
    port's code for a failed write, whatever the writes after the lost one did; the second is clean."""
    test.assertIn("Write [1] Lost", run.log)
    test.assertEqual(run.step("open", job=0)[0], 0, run.stdout)
    test.assertEqual(run.step("cut", job=0)[0], code, run.stdout)
    test.assertEqual(run.step("end", job=0)[0], code, run.stdout)
    test.assertEqual([r for _, r in run.results(job=1)], [0] * len(run.jobs[1]), run.stdout)
    test.assertEqual(run.returncode, code)
    # (The two jobs take different roads, so their handle counts are not compared.)
    test.assertEqual(run.threads[0], run.threads[1], "threads left behind")


def line_stream(emu):
    """Every byte a serial printer took, in order (the emulator cuts it into jobs by its pauses)."""
    return b"".join(emu.job_bytes(j) for j in emu.jobs)


class ProbeRun:
    """One print_probe run: per job the open and step results, then threads and handles."""

    def __init__(self, returncode, stdout, log):
        self.returncode = returncode
        self.stdout = stdout
        self.log = log
        self.jobs = []          # [[(name, result, ms), ...], ...], each job starts with "open"
        self.printers = []
        self.threads = self.handles = None
        self.offline = None     # result of the offline=N switch, when asked for
        for line in stdout.splitlines():
            parts = line.split()
            if not parts:
                continue
            if parts[0] == "printer":
                self.printers.append(line[len("printer "):])
            elif parts[0] == "threads":
                self.threads = tuple(int(p) for p in parts[1:])
            elif parts[0] == "handles":
                self.handles = tuple(int(p) for p in parts[1:])
            elif parts[0] == "offline":
                self.offline = int(parts[1])
            elif len(parts) == 3:
                if parts[0] == "open":
                    self.jobs.append([])
                self.jobs[-1].append((parts[0], int(parts[1]), int(parts[2])))

    def results(self, job=0):
        return [(name, result) for name, result, _ in self.jobs[job]]

    def step(self, name, job=0):
        """(result, ms) of the last step with that name in a job."""
        found = [(r, ms) for n, r, ms in self.jobs[job] if n == name]
        if not found:
            raise AssertionError("no step %s in %r" % (name, self.stdout))
        return found[-1]

    def assert_nothing_left(self, test):
        """No thread more than before the first job; no handle more after the last job than after the first."""
        test.assertIsNotNone(self.threads, self.stdout)
        test.assertEqual(self.threads[0], self.threads[1], "threads left behind")
        test.assertEqual(self.handles[1], self.handles[2], "handles grow per job")


class BackgroundRun:
    def __init__(self, out_path, finish):
        self.out_path = out_path
        self.finish = finish

    def output(self):
        with open(self.out_path, "rb") as f:
            return f.read().decode("utf-8", errors="replace")

    def wait_output(self, text, timeout=30):
        wait_until(lambda: text in self.output(), timeout, interval=0.05, what=repr(text) + " from print_probe")


def run_probe(config, steps=(), job=None, repeat=1, timeout=90, background=False):
    """Runs print_probe with config {key: value}; steps, or the steps of job. Returns a ProbeRun
    (or, with background, a BackgroundRun whose finish() waits and returns the ProbeRun)."""
    folder = tempfile.mkdtemp(prefix="kesto-probe-")
    logs = os.path.join(folder, "log")
    os.makedirs(logs)
    args = ["%s=%s" % (k, v) for k, v in config.items()]
    args += ["log=" + wine_path(logs), "repeat=%d" % repeat, "--"]
    args += list(job.steps(folder) if job else steps)
    # Output goes to a file, not a pipe: Wine's desktop process, when this run starts it, inherits
    # the standard handles and would hold a pipe open long after the probe ended.
    out_path = os.path.join(folder, "stdout.txt")
    out_file = open(out_path, "wb")
    proc = subprocess.Popen([WINE64, PROBE] + args, stdout=out_file, stderr=subprocess.DEVNULL)
    out_file.close()

    def finish():
        timed_out = False
        try:
            proc.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            timed_out = True
            proc.kill()
            proc.wait()
        with open(out_path, "rb") as f:
            out = f.read().decode("utf-8", errors="replace")
        if timed_out:
            shutil.rmtree(folder, ignore_errors=True)
            raise AssertionError("print_probe did not end within %d s: %s" % (timeout, out))
        text = ""
        for path in sorted(glob.glob(os.path.join(logs, "*", "*.log"))):
            with open(path, "rb") as f:
                text += f.read().decode("cp949", errors="replace")
        shutil.rmtree(folder, ignore_errors=True)
        return ProbeRun(proc.returncode, out, text)

    if background:
        return BackgroundRun(out_path, finish)
    return finish()


class DesktopKeeper:
    """Keeps desktop_keeper.exe running while a test module runs: Wine's desktop process then
    stays up, and each probe run starts in a fraction of a second instead of waiting for a new
    desktop (about 10 s here)."""

    def __init__(self, seconds=900):
        self.proc = subprocess.Popen([WINE64, KEEPER, str(seconds)],
                                     stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        try:
            # The desktop is up once a second program has started and ended beside the keeper.
            subprocess.run([WINE64, KEEPER, "0"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=60)
        except BaseException:
            self.stop()
            raise

    def stop(self):
        if self.proc.poll() is None:
            self.proc.terminate()
            try:
                self.proc.wait(timeout=10)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait()


class SerialLink:
    """A socat pseudo-terminal pair: end A is Wine's COMn, end B is for the emulator.

    Wine's mount manager turns the registry's Ports entries into links in the prefix's dosdevices
    folder when the wineserver starts; making that link directly needs no wineserver restart, which
    would end every other Wine program of the test run."""

    XOFF, XON = b"\x13", b"\x11"

    def __init__(self, number, flow_control=False):
        """flow_control: end A obeys XON/XOFF (the line's IXON flag, which Wine reads as the port's
        output flow control and keeps); the printer's xoff() and xon() then stop and restart it."""
        self.dir = tempfile.mkdtemp(prefix="kesto-serial-")
        self.a = os.path.join(self.dir, "A")
        self.b = os.path.join(self.dir, "B")
        self.proc = subprocess.Popen(["socat", "-d", "-d", "pty,raw,echo=0,link=" + self.a,
                                      "pty,raw,echo=0,link=" + self.b],
                                     stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        prefix = os.environ.get("WINEPREFIX", os.path.expanduser("~/.wine"))
        self.link = os.path.join(prefix, "dosdevices", "com%d" % number)
        try:
            wait_until(lambda: os.path.exists(self.a) and os.path.exists(self.b), 10, interval=0.05,
                       what="socat pseudo-terminals")
            if flow_control:
                subprocess.run(["stty", "-F", self.a, "ixon"], check=True, capture_output=True, timeout=10)
            if os.path.lexists(self.link):
                os.unlink(self.link)
            os.symlink(self.a, self.link)
        except BaseException:
            self.close()
            raise

    def send_from_printer(self, data):
        """Bytes from the printer's side (end B) towards the port."""
        fd = os.open(self.b, os.O_WRONLY | os.O_NOCTTY)
        try:
            os.write(fd, data)
        finally:
            os.close(fd)

    def xoff(self):
        self.send_from_printer(self.XOFF)

    def xon(self):
        self.send_from_printer(self.XON)

    def hang_up(self):
        """Ends socat: both pseudo-terminals go away."""
        if self.proc.poll() is None:
            self.proc.terminate()
            self.proc.wait(timeout=10)

    def close(self):
        self.hang_up()
        if os.path.lexists(self.link):
            os.unlink(self.link)
        shutil.rmtree(self.dir, ignore_errors=True)


class DirectLink:
    """Wine's COMn linked straight to a pseudo-terminal, with nothing between the port and the printer:
    the emulator reads the master at the printer's pace (attach), so what the line holds is only what
    the terminal holds. The test keeps a slave descriptor open, so that the printer reads on while
    Wine has the port closed between two jobs."""

    def __init__(self, number):
        self.master, self.slave = os.openpty()
        tty.setraw(self.slave)
        self.path = os.ttyname(self.slave)
        prefix = os.environ.get("WINEPREFIX", os.path.expanduser("~/.wine"))
        self.link = os.path.join(prefix, "dosdevices", "com%d" % number)
        if os.path.lexists(self.link):
            os.unlink(self.link)
        os.symlink(self.path, self.link)

    def attach(self, emu, rate=None):
        """The emulator reads the line from now on, rate bytes a second (None: at once)."""
        fd, self.master = self.master, None
        emu.read_pty_fd(fd, "pty " + self.path, rate)

    def put(self, data):
        """Bytes into the line from the port's side, as an earlier job still on its way."""
        os.write(self.slave, data)

    def fill(self, byte=b"\n"):
        """Fills the line from the port's side until it holds no more; returns the bytes put in."""
        os.set_blocking(self.slave, False)
        put = 0
        try:
            while True:
                put += os.write(self.slave, byte * 512)
        except BlockingIOError:
            pass
        finally:
            os.set_blocking(self.slave, True)
        return put

    def close(self):
        if os.path.lexists(self.link):
            os.unlink(self.link)
        for fd in (self.slave, self.master):
            if fd is not None:
                os.close(fd)
        self.slave = self.master = None
