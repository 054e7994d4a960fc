"""The HTTPS client end to end: its test driver under Wine posts to and downloads from the local
HTTPS test server. The exact request bytes, the verified handshake (trusted chain, host name, SNI),
what is trusted and what can never be planted, the limits that end a slow or endless answer, the
answers that count as success or failure, and the log lines of every failing step."""
import contextlib
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
sys.path.insert(0, os.path.join(ROOT, "tools"))

import https_test_server as hts  # noqa: E402
from kesto_harness import BIN_DIR, WINE64, free_loopback_port, wine_path  # noqa: E402
from kesto_shard import load_tests  # noqa: E402,F401  (its case of planted files runs apart: see CMakeLists)

DRIVER = os.path.join(BIN_DIR, "..", "tests", "kesto_request_driver.exe")
HOOK = "/services/1234567890123456789/9876543210987654321/AbCdEfGhIjKlMnOpQrStUv"
BODY = '{\r\n   "text" : "[CPrintCtrlProcess::PrintOrderData] 주방 출력 실패 (주문서 프린트 요청)"\r\n}\r\n'
SSL_FAIL = "[RequestControl::SSL_Init] Error: Could not build a SSL session. (Socket No : "

PKI = None


def setUpModule():
    global PKI
    PKI = hts.shared_pki()


class Run:
    def __init__(self, result, response, log, seconds=None):
        self.result, self.response, self.log, self.seconds = result, response, log, seconds


def read_logs(folder):
    log = ""
    for dirpath, _, names in os.walk(folder):
        for n in sorted(names):
            if n.endswith(".log"):
                with open(os.path.join(dirpath, n), "rb") as f:
                    log += f.read().decode("cp949", "replace")
    return log


def driver_env(trust, extra=None):
    """The environment of a driver run: SSL_CERT_FILE names trust (a PEM file), or is unset."""
    env = dict(os.environ)
    for name in ("SSL_CERT_FILE", "SSL_CERT_DIR", "OPENSSL_CONF"):
        env.pop(name, None)
    if trust:
        env["SSL_CERT_FILE"] = wine_path(trust)
    env.update(extra or {})
    return env


def post(url, path=HOOK, body=BODY, timeout_ms=3000, trust=True, count=1, driver=DRIVER, cwd=None, env=None,
         wrap=()):
    """One driver run that posts count times; trust: True for the test CA, a PEM file, or False;
    wrap: a command line the driver's is appended to."""
    work = tempfile.mkdtemp(prefix="kesto-req-")
    try:
        body_file = os.path.join(work, "body.txt")
        with open(body_file, "wb") as f:
            f.write(body.encode("cp949"))
        if env is None:
            env = driver_env(PKI.ca_file if trust is True else trust)
        args = [WINE64, driver, "post", url, path, wine_path(body_file), str(timeout_ms), wine_path(work)]
        out = subprocess.run(list(wrap) + args + ([str(count)] if count != 1 else []), capture_output=True,
                             timeout=180, env=env, cwd=cwd).stdout
        first, second, rest = out.split(b"\n", 2)
        assert first.startswith(b"result ") and second.startswith(b"response-length "), out
        length = int(second.split()[1])
        response, tail = rest[:length], rest[length:]
        seconds = re.search(rb"seconds ([0-9.]+)", tail)
        return Run(int(first.split()[1]), response, read_logs(work), float(seconds.group(1)) if seconds else None)
    finally:
        shutil.rmtree(work, ignore_errors=True)


def download(url, dest, deadline_ms=None, max_bytes=None, receive_ms=None, trust=True):
    """One driver download into dest (a host path), with the limits changed when given."""
    work = tempfile.mkdtemp(prefix="kesto-dl-")
    try:
        args = [WINE64, DRIVER, "download", url, wine_path(dest), wine_path(work)]
        limits = [deadline_ms, max_bytes, receive_ms]
        defaults = [180000, 128 << 20, 5000]
        while limits and limits[-1] is None:
            limits.pop()
        args += [str(v if v is not None else d) for v, d in zip(limits, defaults)]
        out = subprocess.run(args, capture_output=True, timeout=300,
                             env=driver_env(PKI.ca_file if trust else None)).stdout.decode()
        result = re.search(r"result (\d+)", out)
        assert result, out
        return Run(int(result.group(1)), None, read_logs(work), float(re.search(r"seconds ([0-9.]+)", out).group(1)))
    finally:
        shutil.rmtree(work, ignore_errors=True)


class ClientCase(unittest.TestCase):
    def serve(self, cert="localhost", *plan):
        s = hts.HttpsTestServer(PKI, cert)
        s.start()
        self.addCleanup(s.stop)
        if plan:
            s.plan(*plan)
        return s

    def assert_nothing_in_clear(self, conn):
        self.assertNotIn(b"/services/", conn.wire)
        self.assertNotIn(b"POST", conn.wire)
        self.assertNotIn(BODY.encode("utf-8")[:20], conn.wire)
        self.assertEqual(conn.request, b"")


class RequestTest(ClientCase):
    def test_request_bytes_exactly_and_the_answer_from_its_last_header_line_end(self):
        s = self.serve()
        r = post(s.url(HOOK))
        self.assertEqual(r.result, 1, r.log)
        (c,) = s.wait_connections(1)
        utf8 = BODY.encode("utf-8")
        self.assertGreater(len(utf8), len(BODY.encode("cp949")))  # Korean counts 3 bytes, not 2
        expected = (b"POST " + HOOK.encode() + b" HTTP/1.0\r\nHost: localhost\r\nContent-Type: application/json\r\n"
                    b"Content-Length: %d\r\n\r\n" % len(utf8)) + utf8
        self.assertEqual(c.request, expected)
        self.assertEqual(c.sni, "localhost")
        self.assert_wire_encrypted(c)
        self.assertEqual(r.response, b"\r\nok")
        self.assertIn("[RequestControl::SSL_Init] Created new socket. (Socket No : ", r.log)
        self.assertIn("[RequestControl::SSL_Request] Commproc Result. (Socket no : ", r.log)
        self.assertIn(", ret : 1, Send length :%d, \r\nData : HTTP/1.1 200 OK\r\nContent-Length: 2\r\n"
                      "Connection: close\r\n)" % len(expected), r.log)
        self.assertIn("[RequestControl::SSL_Request] Socket Commproc ended. SSL_ResourceFree Called.", r.log)
        # The path is a secret of the caller's: the client never logs it.
        self.assertNotIn(HOOK, r.log)

    def assert_wire_encrypted(self, conn):
        self.assertEqual(conn.wire[:1], b"\x16")
        self.assertNotIn(HOOK.encode(), conn.wire)

    def test_answers(self):
        cases = [
            # (name, answer, result, response)
            ("header only gives the line end", hts.ok(b""), 1, b"\r\n"),
            ("keep-alive ends with the receive time-out", hts.keep_alive(b"kept"), 1, b"\r\nkept"),
            ("wrong Content-Length is read as it came", hts.wrong_length(b"12345", 9), 1, b"\r\n12345"),
            ("client error status", hts.status(404, b"no_team"), 0, b"\r\nno_team"),
            ("server error status", hts.status(500, b"oops"), 0, b"\r\noops"),
            ("not HTTP, no blank line", hts.not_http(b"garbage"), 0, b""),
            ("not HTTP, with a blank line", hts.not_http(b"garbage\r\n\r\nmore"), 0, b"\r\nmore"),
            ("closed without an answer", hts.closed(), 0, b""),
        ]
        for name, answer, result, response in cases:
            with self.subTest(name):
                s = self.serve("localhost", answer)
                r = post(s.url(HOOK), timeout_ms=1500)
                self.assertEqual((r.result, r.response), (result, response), r.log)
                self.assertIn(", ret : %d, Send length :" % result, r.log)
                self.assertEqual(len(s.wait_connections(1)[0].body()), len(BODY.encode("utf-8")))


class HandshakeFailureTest(ClientCase):
    def check_failed_handshake(self, s, r):
        self.assertEqual((r.result, r.response), (0, b""))
        self.assertIn(SSL_FAIL, r.log)
        self.assertIn(", res : -1, err : ", r.log)
        self.assertIn("certificate verify failed", r.log)
        self.assertIn("[RequestControl::SSL_Request] Error Code Information (Socket No : ", r.log)
        self.assertNotIn("Commproc Result", r.log)
        (c,) = s.wait_connections(1)
        self.assertNotEqual(c.handshake, "ok")
        self.assert_nothing_in_clear(c)
        return c

    def test_untrusted_ca(self):
        s = self.serve("untrusted")
        self.check_failed_handshake(s, post(s.url(HOOK)))
        self.assertIn("Certificate verify result [20] unable to get local issuer certificate", post(s.url(HOOK)).log)

    def test_test_ca_is_not_trusted_without_being_handed_in(self):
        s = self.serve("localhost")
        self.check_failed_handshake(s, post(s.url(HOOK), trust=False))

    def test_wrong_host_name(self):
        # Another host in the alternative names, or the host only as the subject's common name, which
        # names no host: a certificate names its hosts in its alternative names alone.
        for cert in ("other", "cn-only"):
            with self.subTest(cert):
                s = self.serve(cert)
                r = post(s.url(HOOK))
                c = self.check_failed_handshake(s, r)
                self.assertIn("Certificate verify result [62] hostname mismatch", r.log)
                self.assertEqual(c.sni, "localhost")


class ConnectionFailureTest(ClientCase):
    def test_refused_connection(self):
        r = post("https://localhost:%d%s" % (free_loopback_port(), HOOK))
        self.assertEqual(r.result, 0)
        self.assertIn("[RequestControl::SSL_Init] Connect Error occured. (Socket No : ", r.log)
        self.assertIn("Code : 10061, Description : Connection refused.)", r.log)
        self.assertNotIn(HOOK, r.log)

    def test_time_out_during_the_handshake(self):
        s = self.serve("localhost", hts.silent())
        r = post(s.url(HOOK), timeout_ms=1500)
        self.assertEqual(r.result, 0)
        self.assertIn(SSL_FAIL, r.log)
        self.assertIn("Code : 10060, Description : Connection timed out.)", r.log)
        (c,) = s.wait_connections(1)
        self.assert_nothing_in_clear(c)

    def test_url_without_a_host(self):
        r = post("https://:443" + HOOK)
        self.assertEqual(r.result, 0)
        self.assertIn("[RequestControl::SSL_Init] Error: Cannot resolve hostname. (Socket No : ", r.log)
        self.assertIn("Code : 11001, Description : Host not found.)", r.log)


# What OpenSSL builds configured with a Linux prefix compiled in: the dependency cache's folder, read
# by Windows as a folder of that name at the root of the current drive.
OLD_ROOTS = sorted({"/var/cache/kestoorder-deps", os.environ.get("KESTO_DEPS_CACHE", "/var/cache/kestoorder-deps")})
OLD_VERSION = "3.0.20"
ROGUE_CONFIG = """openssl_conf = rogue_init
[rogue_init]
ssl_conf = rogue_ssl
[rogue_ssl]
system_default = rogue_defaults
[rogue_defaults]
MaxProtocol = TLSv1.2
"""


def compiled_in_dirs():
    """OPENSSLDIR, MODULESDIR and ENGINESDIR of the driver's OpenSSL."""
    out = subprocess.run([WINE64, DRIVER, "dirs"], capture_output=True, timeout=60, env=driver_env(None)).stdout
    return [line for line in out.decode().splitlines() if line]


def plant(openssldir, ca_file):
    """A CA and a configuration file where a library would look with OPENSSLDIR openssldir: the
    default file, the default folder (by its subject hash) and openssl.cnf."""
    os.makedirs(os.path.join(openssldir, "certs"), exist_ok=True)
    shutil.copy(ca_file, os.path.join(openssldir, "cert.pem"))
    subject_hash = subprocess.run(["openssl", "x509", "-noout", "-hash", "-in", ca_file], capture_output=True,
                                  check=True).stdout.decode().strip()
    shutil.copy(ca_file, os.path.join(openssldir, "certs", subject_hash + ".0"))
    with open(os.path.join(openssldir, "openssl.cnf"), "w") as f:
        f.write(ROGUE_CONFIG)


# Mounts, in a mount namespace of its own, a temporary file system at each folder given (before
# the argument "--", pairs of FOLDER and the folder whose content it shows), then runs the rest of
# the command line and stops the Wine server it started: a file is planted at a path of the
# dependency cache for that one run only, and the cache itself is never touched. Wine's server
# opens the files, so the run has a Wine prefix and server of its own, started inside.
MOUNT_VIEW = ('set -e; while [ "$1" != -- ]; do mount -t tmpfs kesto-planted "$1"; cp -a "$2/." "$1/"; shift 2; done; '
              'shift; set +e; "$@"; rc=$?; "$WINESERVER" -k 2>/dev/null; exit $rc')


def can_mount_views():
    if os.geteuid() != 0 or not shutil.which("unshare"):
        return False
    return subprocess.run(["unshare", "-m", "--propagation", "private", "true"], capture_output=True).returncode == 0


def deepest_existing(path):
    while not os.path.isdir(path):
        path = os.path.dirname(path)
    return path


class Planted:
    """Where the rogue files lie and how the driver is run to see them: post(..., **planted.run(env))."""

    def __init__(self, driver, config, wrap, prefix):
        self.driver, self.config, self.wrap, self.prefix = driver, config, wrap, prefix

    def run(self, env):
        return dict(driver=self.driver, cwd=os.path.dirname(self.driver), wrap=self.wrap,
                    env=dict(env, WINEPREFIX=self.prefix))


@contextlib.contextmanager
def planted_drive():
    """A rogue CA (the "untrusted" one) and a configuration planted wherever a library would look:
    - at the compiled-in folders of old builds (the dependency cache's Linux path) as Windows reads
      them, on the current drive: a Wine drive of its own (a temporary folder) that holds a copy of
      the driver, started with its own folder as the current one;
    - at the same folders as Wine reads them (a path that starts with "/" is the host's path):
      shown only to the driver's run by temporary file systems mounted in its own namespace;
    - at the compiled-in folders of the driver's own build (drive C:, which only administrators
      could write on Windows)."""
    if not can_mount_views():
        raise unittest.SkipTest("needs root and unshare to show planted files at the cache's path")
    root = tempfile.mkdtemp(prefix="kesto-planted-")
    try:
        prefix = os.path.join(root, "prefix")
        env = dict(os.environ, WINEPREFIX=prefix)
        subprocess.run([WINE64, "wineboot", "-i"], env=env, capture_output=True, timeout=300)
        subprocess.run([os.environ.get("WINESERVER", "/usr/lib/wine/wineserver"), "-k"], env=env, capture_output=True,
                       timeout=60)
        dosdevices = os.path.join(prefix, "dosdevices")
        rogue_ca = PKI.path("untrusted-ca.pem")
        views = {}  # host folder mounted over -> the folder whose content it shows
        old_dirs = [os.path.join(old, arch, "openssl-" + OLD_VERSION, "ssl") for old in OLD_ROOTS
                    for arch in ("x86_64", "i686")]
        for old_dir in old_dirs:
            plant(os.path.join(root, "drive", old_dir.lstrip("/")), rogue_ca)
            anchor = deepest_existing(old_dir)
            for other in list(views):  # one mount for folders inside one another: the outer one
                if anchor.startswith(other + "/"):
                    anchor = other
                elif other.startswith(anchor + "/"):
                    del views[other]
            view = views.setdefault(anchor, os.path.join(root, "view-%d" % len(views)))
            if not os.path.isdir(view):
                shutil.copytree(anchor, view, symlinks=True, ignore=lambda d, names: [
                    n for n in names if not os.path.isdir(os.path.join(d, n))])  # its folders, no files
            plant(os.path.join(view, os.path.relpath(old_dir, anchor)), rogue_ca)
        for d in compiled_in_dirs()[:1]:
            if re.match(r"^[A-Za-z]:", d):
                plant(os.path.join(dosdevices, d[0].lower() + ":", d[3:]), rogue_ca)
        bin_dir = os.path.join(root, "drive", "bin")
        os.makedirs(bin_dir)
        shutil.copy(DRIVER, os.path.join(bin_dir, "kesto_request_driver.exe"))
        os.symlink(os.path.join(root, "drive"), os.path.join(dosdevices, "r:"))
        wrap = ["unshare", "-m", "--propagation", "private", "sh", "-c", MOUNT_VIEW, "sh"]
        for anchor, view in views.items():
            wrap += [anchor, view]
        wrap.append("--")
        config = os.path.join(root, "drive", old_dirs[0].lstrip("/"), "openssl.cnf")
        yield Planted(os.path.join(bin_dir, "kesto_request_driver.exe"), config, wrap, prefix)
    finally:
        shutil.rmtree(root, ignore_errors=True)


class PlantedTrustTest(ClientCase):
    def test_folders_compiled_in_are_under_program_files_not_on_any_drive_root(self):
        dirs = compiled_in_dirs()
        self.assertEqual(len(dirs), 3, dirs)
        for d in dirs:
            self.assertRegex(d, r'^[A-Z]:/Program Files/', d)

    def test_a_ca_and_a_configuration_planted_where_the_library_looks_change_nothing(self):
        rogue = self.serve("untrusted")
        good = self.serve("localhost")
        with planted_drive() as p:
            # The environment names the planted files as well.
            planted = {"OPENSSL_CONF": wine_path(p.config),
                       "SSL_CERT_DIR": wine_path(os.path.join(os.path.dirname(p.config), "certs"))}
            r = post(rogue.url(HOOK), **p.run(driver_env(None, planted)))
            self.assertEqual((r.result, r.response), (0, b""), r.log)
            self.assertIn("Certificate verify result [20] unable to get local issuer certificate", r.log)
            (c,) = rogue.wait_connections(1)
            self.assertNotEqual(c.handshake, "ok")
            self.assertEqual(c.request, b"")
            # The test CA handed in explicitly is trusted, and the planted configuration (at most
            # TLS 1.2) was never read: the session is TLS 1.3.
            r = post(good.url(HOOK), **p.run(driver_env(PKI.ca_file, planted)))
            self.assertEqual(r.result, 1, r.log)
            self.assertEqual(good.wait_connections(1)[0].version, "TLSv1.3")


class TrustStoreTest(ClientCase):
    def test_roots_are_loaded_once_per_run_and_counted_in_the_log(self):
        s = self.serve()
        r = post(s.url(HOOK), count=3)
        self.assertEqual(r.result, 1, r.log)
        self.assertEqual(len(s.wait_connections(3)), 3)
        lines = re.findall(r"\[RequestControlTrust::Load\] Trusted roots \[(\d+)\]: \[(\d+)\] from the Windows ROOT "
                           r"store, \[(\d+)\] from SSL_CERT_FILE", r.log)
        self.assertEqual(len(lines), 1, r.log)
        total, windows, from_file = map(int, lines[0])
        self.assertGreater(windows, 0)  # Wine's ROOT store shows the host's CA certificates
        self.assertEqual((from_file, total), (1, windows + 1))
        self.assertIn("[RequestControlTrust::Load] SSL_CERT_FILE [%s]: 1 certificate(s) trusted" % wine_path(PKI.ca_file),
                      r.log)
        self.assertNotIn("No trusted roots", r.log)

    def test_an_unreadable_ca_file_is_logged_and_trusts_nothing(self):
        s = self.serve()
        missing = os.path.join(PKI.dir, "no-such-ca.pem")
        r = post(s.url(HOOK), trust=missing)
        self.assertEqual(r.result, 0)
        self.assertIn("[RequestControlTrust::Load] Cannot read SSL_CERT_FILE [%s]" % wine_path(missing), r.log)
        self.assertIn("Certificate verify result [20]", r.log)

    def test_what_windows_disallows_is_refused_even_when_handed_in(self):
        # The "untrusted" pair: no other test trusts its CA, so marking it here changes no other test.
        s = self.serve("untrusted")
        ca, (leaf, _) = PKI.path("untrusted-ca.pem"), PKI.certs["untrusted"]
        self.assertEqual(post(s.url(HOOK), trust=ca).result, 1)
        # The server's certificate marked: refused in the chain. Its CA marked too: not even a root.
        for what, pem, verify, left_out in [("the server's own certificate", leaf, "[28] certificate rejected", 0),
                                             ("its CA", ca, "[20] unable to get local issuer certificate", 1)]:
            with self.subTest(what):
                out = subprocess.run([WINE64, DRIVER, "disallow", wine_path(pem)], capture_output=True, timeout=60,
                                     env=driver_env(None)).stdout
                self.assertIn(b"disallowed 1", out)
                r = post(s.url(HOOK), trust=ca)
                self.assertEqual(r.result, 0, r.log)
                self.assertIn("Certificate verify result " + verify, r.log)
                self.assertRegex(r.log, r"\[%d\] left out as named by the Windows Disallowed store \(\[[1-9]\d*\] named\)"
                                 % left_out)


class LimitTest(ClientCase):
    def test_a_server_that_trickles_its_answer_is_cut_off_at_the_deadline(self):
        # One encrypted byte a second, so that each read waits inside one TLS record: the receive
        # time-out (10 s) never passes, the report's deadline of 30 s does.
        s = self.serve("localhost", hts.trickle(hts.ok(b"x" * 100), interval=1.0, wire=True))
        r = post(s.url(HOOK), timeout_ms=10000)
        self.assertEqual((r.result, r.response), (0, b""), r.log)
        self.assertIn("[RequestControl::SSL_Request] The request's deadline of 30000 ms passed after ", r.log)
        self.assertGreaterEqual(r.seconds, 29.0)
        self.assertLess(r.seconds, 40.0)
        (c,) = s.wait_connections(1)
        self.assertLess(c.sent, 100)  # the answer was far from complete

    def test_an_endless_answer_is_cut_off_at_its_cap(self):
        s = self.serve("localhost", hts.endless())
        r = post(s.url(HOOK), timeout_ms=10000)
        self.assertEqual((r.result, r.response), (0, b""), r.log)
        self.assertIn("[RequestControl::SSL_Request] The answer is longer than 65536 bytes: refused", r.log)
        self.assertLess(r.seconds, 20.0)


class DownloadTest(ClientCase):
    MODULE = bytes(range(256)) * 300 + b"\0\0end"

    def destination(self):
        folder = tempfile.mkdtemp(prefix="kesto-dl-dest-")
        self.addCleanup(shutil.rmtree, folder, True)
        dest = os.path.join(folder, "Module.dll")
        with open(dest, "wb") as f:
            f.write(b"previous module")
        return dest

    def check(self, s, answer, result, line, **limits):
        s.plan(answer)
        dest = self.destination()
        r = download(s.url("/modules/Module.dll"), dest, **limits)
        self.assertEqual(r.result, result, r.log)
        self.assertIn(line, r.log)
        with open(dest, "rb") as f:
            self.assertEqual(f.read(), self.MODULE if result else b"previous module")
        return r

    def test_answers(self):
        m, n = self.MODULE, len(self.MODULE)
        whole = "[RequestControl::SSL_Request_File] strBody Length[%d] == Content Length[%d]"
        cases = [
            ("plain", hts.ok(m), 1, whole % ((len(hts.ok(m).response()),) * 2)),
            ("Content-Length in any case", hts.ok(m, content_length=False, headers=[("content-LENGTH", str(n))]), 1,
             "Content Length : %d" % n),
            ("only a longer name holds it", hts.ok(m, content_length=False, headers=[("X-Content-Length", str(n))]), 0,
             "[RequestControl::SSL_Request_File] nStartPos[-1] nEndPos[-1] FAIL!!"),
            ("given twice", hts.ok(m, headers=[("Content-Length", str(n))]), 0,
             "[RequestControl::SSL_Request_File] Content-Length given more than once: refused"),
            ("not a number", hts.ok(m, content_length=False, headers=[("Content-Length", "%d bytes" % n)]), 0,
             "[RequestControl::SSL_Request_File] Content-Length is not a decimal number: refused"),
            ("\"200 OK\" only in another header", hts.status(404, m, headers=[("X-Was", "200 OK")]), 0,
             "[RequestControl::SSL_Request_File] SSL_read Update File Not Exist!!"),
            ("a 200 that is not the status line", hts.not_http(b"HTTP/1.1 2000 OK\r\nX: 200 OK\r\nContent-Length: 4"
                                                                 b"\r\n\r\nbody"), 0,
             "[RequestControl::SSL_Request_File] SSL_read Update File Not Exist!!"),
        ]
        s = self.serve()
        for name, answer, result, line in cases:
            with self.subTest(name):
                self.check(s, answer, result, line)

    def test_a_kept_connection_ends_with_the_last_byte_of_the_body(self):
        # The server keeps every connection until the client goes, and each read may wait longer
        # than the whole download may last: only an answer that ends by its Content-Length, with
        # no read left to wait, comes through. (what, answer, the file afterwards: None unchanged, line)
        m = self.MODULE
        cases = [
            ("a module", hts.keep_alive(m), m, "[RequestControl::SSL_Request_File] strBody Length[%d] == Content "
             "Length[%d]" % ((len(hts.keep_alive(m).response()),) * 2)),
            ("an empty body: whole with its header", hts.keep_alive(b""), b"", "Content Length : 0, Receive Count : "),
            ("a status that is not 200", hts.status(404, b"missing", keep_open=True), None,
             "[RequestControl::SSL_Request_File] SSL_read Update File Not Exist!!"),
            ("a body longer than its Content-Length", hts.keep_alive(m + b"more", content_length=len(m)), None,
             "[RequestControl::SSL_Request_File] The answer is longer than its Content-Length [%d]: refused" % len(m)),
        ]
        s = self.serve()
        for what, answer, written, line in cases:
            with self.subTest(what):
                before = len(s.recorded())
                s.plan(answer)
                dest = self.destination()
                r = download(s.url("/modules/Module.dll"), dest, deadline_ms=60000, receive_ms=600000)
                self.assertEqual(r.result, 0 if written is None else 1, r.log)
                self.assertIn(line, r.log)
                self.assertNotIn("The download's deadline", r.log)
                self.assertNotIn("SSL Exit Code", r.log)
                with open(dest, "rb") as f:
                    self.assertEqual(f.read(), b"previous module" if written is None else written)
                c = s.wait_connections(before + 1)[-1]
                self.assertEqual((c.closed_by, c.sent), ("client", len(answer.response())))

    def test_a_coded_body_is_refused_at_its_header(self):
        # A chunked body is framed by its chunks, not by a Content-Length: refused as soon as the
        # header is in, with a Content-Length beside it (whose count the framed bytes match) or without.
        chunked = b"%x\r\n" % len(self.MODULE) + self.MODULE + b"\r\n0\r\n\r\n"
        coding = [("Transfer-Encoding", "chunked")]
        cases = [("chunked", hts.keep_alive(chunked, content_length=False, headers=coding)),
                 ("chunked beside a Content-Length", hts.keep_alive(chunked, headers=coding))]
        s = self.serve()
        for what, answer in cases:
            with self.subTest(what):
                before = len(s.recorded())
                r = self.check(s, answer, 0, "[RequestControl::SSL_Request_File] Transfer-Encoding [chunked]: refused",
                               deadline_ms=60000, receive_ms=600000)
                self.assertNotIn("strBody Length", r.log)
                self.assertEqual(s.wait_connections(before + 1)[-1].closed_by, "client")

    def test_an_answer_of_unknown_length_is_read_until_the_server_closes_or_a_read_waits_out(self):
        m = self.MODULE
        s = self.serve()
        # Without a Content-Length nothing tells the answer's end: refused after the receive time-out.
        before = len(s.recorded())
        r = self.check(s, hts.keep_alive(m, content_length=False), 0,
                       "[RequestControl::SSL_Request_File] nStartPos[-1] nEndPos[-1] FAIL!!", receive_ms=1000)
        self.assertIn("[RequestControl::SSL_Request_File] SSL Exit Code : ", r.log)
        self.assertEqual(s.wait_connections(before + 1)[-1].closed_by, "client")
        # A server that closes before the body is whole: a failed download.
        self.check(s, hts.wrong_length(m, len(m) + 1), 0, "[RequestControl::SSL_Request_File] strBody Length[")

    def test_limits(self):
        # (what, answer, result's log line, deadline ms, ceiling bytes)
        cases = [
            ("a body longer than its Content-Length", hts.endless(content_length=1000),
             "The answer is longer than its Content-Length [1000]: refused", None, None),
            ("a body without end and no length", hts.endless(),
             "The answer passed the ceiling of 1048576 bytes: refused", None, 1 << 20),
            ("a length above the ceiling", hts.ok(self.MODULE, content_length=(1 << 20) + 1),
             "Content-Length [1048577] passes the ceiling of 1048576 bytes: refused", None, 1 << 20),
            ("a server that trickles", hts.trickle(hts.ok(self.MODULE), interval=0.5),
             "The download's deadline of 4000 ms passed after ", 4000, None),
        ]
        s = self.serve()
        for what, answer, line, deadline, ceiling in cases:
            with self.subTest(what):
                r = self.check(s, answer, 0, "[RequestControl::SSL_Request_File] " + line, deadline_ms=deadline,
                               max_bytes=ceiling)
                self.assertLess(r.seconds, 20.0)
                if deadline:
                    self.assertGreaterEqual(r.seconds, deadline / 1000.0 - 0.1)


if __name__ == "__main__":
    unittest.main()
