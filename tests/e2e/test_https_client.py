"""The HTTPS client end to end: its test driver under Wine posts to the local HTTPS test server.
The exact request bytes, the verified handshake (trusted chain, host name, SNI), the answers that
count as success or failure, and the log lines of every failing step."""
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
sys.path.insert(0, os.path.join(ROOT, "tools"))

import https_test_server as hts  # noqa: E402
from kesto_harness import BIN_DIR, WINE64, free_loopback_port, wine_path  # noqa: E402

DRIVER = os.path.join(BIN_DIR, "..", "tests", "kesto_request_driver.exe")
HOOK = "/services/1234567890123456789/9876543210987654321/AbCdEfGhIjKlMnOpQrStUv"
BODY = '{\r\n   "text" : "[CPrintCtrlProcess::PrintOrderData] 주방 출력 실패 (주문서 프린트 요청)"\r\n}\r\n'
SSL_FAIL = "[RequestControl::SSL_Init] Error: Could not build a SSL session. (Socket No : "

PKI = None


def setUpModule():
    global PKI
    PKI = hts.shared_pki()


class Run:
    def __init__(self, result, response, log):
        self.result, self.response, self.log = result, response, log


def post(url, path=HOOK, body=BODY, timeout_ms=3000, trust=True):
    work = tempfile.mkdtemp(prefix="kesto-req-")
    try:
        body_file = os.path.join(work, "body.txt")
        with open(body_file, "wb") as f:
            f.write(body.encode("cp949"))
        env = dict(os.environ)
        env.pop("SSL_CERT_FILE", None)
        if trust:
            env["SSL_CERT_FILE"] = wine_path(PKI.ca_file)
        out = subprocess.run([WINE64, DRIVER, "post", url, path, wine_path(body_file), str(timeout_ms),
                              wine_path(work)], capture_output=True, timeout=120, env=env).stdout
        first, second, response = out.split(b"\n", 2)
        assert first.startswith(b"result ") and second.startswith(b"response-length "), out
        log = ""
        for dirpath, _, names in os.walk(work):
            for n in sorted(names):
                if n.endswith(".log"):
                    with open(os.path.join(dirpath, n), "rb") as f:
                        log += f.read().decode("cp949", "replace")
        return Run(int(first.split()[1]), response, log)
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
        s = self.serve("other")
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


if __name__ == "__main__":
    unittest.main()
