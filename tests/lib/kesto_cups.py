"""A CUPS scheduler of the test's own, listening on a socket in its temporary folder.

Its queues are seen by no other test, and no other test's queues (nor the machine's) show in the
printer lists of the programs this test runs: Scheduler() points CUPS_SERVER at it, which lpadmin,
lpstat and Wine's spooler all follow.
"""
import os
import shutil
import subprocess
import tempfile

from kesto_harness import wait_until

CUPSD_CONF = """Listen {dir}/cups.sock
Browsing Off
WebInterface No
LogLevel warn
<Location />
  Order allow,deny
  Allow all
</Location>
<Policy default>
  JobPrivateAccess default
  JobPrivateValues default
  SubscriptionPrivateAccess default
  SubscriptionPrivateValues default
  <Limit All>
    Order deny,allow
  </Limit>
</Policy>
"""
CUPS_FILES_CONF = """ServerRoot {dir}/etc
RequestRoot {dir}/spool
TempDir {dir}/spool/tmp
CacheDir {dir}/cache
StateDir {dir}/state
ErrorLog {dir}/log/error_log
AccessLog {dir}/log/access_log
PageLog {dir}/log/page_log
SystemGroup root
"""
# Raw queues take the bytes as they are, as a receipt printer needs them.
RAW_FILES = ("/etc/cups/raw.types", "/etc/cups/raw.convs", "/usr/share/cups/mime/raw.types",
             "/usr/share/cups/mime/raw.convs")


def available():
    return all(shutil.which(tool) for tool in ("cupsd", "lpadmin", "lpstat"))


class Scheduler:
    def __init__(self):
        self.dir = tempfile.mkdtemp(prefix="kesto-cups-")
        # The backends run as CUPS's own user, who must reach the spool below this folder.
        os.chmod(self.dir, 0o711)
        for sub in ("etc/ppd", "spool/tmp", "cache", "state", "log"):
            os.makedirs(os.path.join(self.dir, sub))
        for path in RAW_FILES:
            if os.path.exists(path):
                shutil.copy(path, os.path.join(self.dir, "etc"))
        conf = os.path.join(self.dir, "cupsd.conf")
        files = os.path.join(self.dir, "cups-files.conf")
        with open(conf, "w") as f:
            f.write(CUPSD_CONF.format(dir=self.dir))
        with open(files, "w") as f:
            f.write(CUPS_FILES_CONF.format(dir=self.dir))
        self.socket = os.path.join(self.dir, "cups.sock")
        self.previous = os.environ.get("CUPS_SERVER")
        os.environ["CUPS_SERVER"] = self.socket
        self.proc = subprocess.Popen(["cupsd", "-f", "-c", conf, "-s", files],
                                     stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        try:
            wait_until(self.running, 60, interval=0.05, what="the test's CUPS scheduler")
        except BaseException:
            self.stop()
            raise

    def running(self):
        if self.proc.poll() is not None:
            raise AssertionError("cupsd ended: %s" % self.error_log())
        r = subprocess.run(["lpstat", "-r"], capture_output=True, text=True, timeout=30)
        return "is running" in r.stdout and "not running" not in r.stdout

    def error_log(self):
        try:
            with open(os.path.join(self.dir, "log", "error_log"), errors="replace") as f:
                return f.read()
        except OSError:
            return ""

    def add_queue(self, name, uri):
        """A raw queue sending its jobs to uri."""
        subprocess.run(["lpadmin", "-p", name, "-E", "-v", uri, "-m", "raw"], capture_output=True, check=True,
                       timeout=60)
        wait_until(lambda: subprocess.run(["lpstat", "-p", name], capture_output=True, timeout=30).returncode == 0,
                   30, interval=0.05, what="the CUPS queue " + name)

    def remove_queue(self, name):
        subprocess.run(["lpadmin", "-x", name], capture_output=True, timeout=60)

    def stop(self):
        if self.proc.poll() is None:
            self.proc.terminate()
            try:
                self.proc.wait(timeout=30)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait()
        if self.previous is None:
            os.environ.pop("CUPS_SERVER", None)
        else:
            os.environ["CUPS_SERVER"] = self.previous
        if not os.environ.get("KESTO_KEEP"):
            shutil.rmtree(self.dir, ignore_errors=True)
