"""Tests of the local HTTPS test server, with Python's own TLS client as the other side."""

import json
import os
import shutil
import socket
import ssl
import sys
import tempfile
import threading
import time
import unittest

TOOLS = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, TOOLS)
import https_test_server as hts  # noqa: E402

PKI = None


def setUpModule():
    global PKI
    PKI = hts.shared_pki()


def client_context(ca=True):
    ctx = ssl.create_default_context(cafile=PKI.ca_file if ca else None)
    return ctx


def exchange(server, request, host="localhost", timeout=10, ctx=None):
    """Sends request over TLS and reads until the server closes; the bytes received."""
    ctx = ctx or client_context()
    with socket.create_connection(("127.0.0.1", server.port), timeout=timeout) as raw:
        with ctx.wrap_socket(raw, server_hostname=host) as tls:
            tls.sendall(request)
            out = b""
            while True:
                try:
                    data = tls.recv(65536)
                except (ssl.SSLError, OSError):
                    break
                if not data:
                    break
                out += data
            return out


BODY = '{"text":"주문서 출력 실패"}'.encode("utf-8")
POST = (b"POST /services/T1/B2/x HTTP/1.0\r\nHost: localhost\r\nContent-Type: application/json\r\n"
        b"Content-Length: %d\r\n\r\n" % len(BODY)) + BODY


class ServerCase(unittest.TestCase):
    def serve(self, cert="localhost", **kw):
        self.rec = tempfile.mkdtemp(prefix="kesto-https-rec-")
        self.addCleanup(shutil.rmtree, self.rec, True)
        server = hts.HttpsTestServer(PKI, cert, record_dir=self.rec, **kw)
        server.start()
        self.addCleanup(server.stop)
        return server


class RecordingTest(ServerCase):
    def test_request_recorded_exactly_with_sni_and_encrypted_wire(self):
        s = self.serve()
        answer = exchange(s, POST)
        self.assertTrue(answer.startswith(b"HTTP/1.1 200 OK\r\n"), answer)
        self.assertTrue(answer.endswith(b"\r\n\r\nok"))
        (c,) = s.wait_connections(1)
        self.assertEqual(c.request, POST)
        self.assertEqual(c.sni, "localhost")
        self.assertEqual(c.handshake, "ok")
        self.assertEqual(c.method(), "POST")
        self.assertEqual(c.path(), "/services/T1/B2/x")
        self.assertEqual(c.body(), BODY)
        # What came over the wire is TLS records only: neither the path nor the body in the clear.
        self.assertEqual(c.wire[:1], b"\x16")
        self.assertNotIn(b"/services/", c.wire)
        self.assertNotIn(BODY, c.wire)
        # The record files hold the same bytes.
        with open(os.path.join(self.rec, "request-0001.bin"), "rb") as f:
            self.assertEqual(f.read(), POST)
        with open(os.path.join(self.rec, "requests.jsonl")) as f:
            rows = [json.loads(l) for l in f]
        self.assertEqual([r["sni"] for r in rows], ["localhost"])

    def test_bytes_after_the_declared_body_are_recorded_too(self):
        # A client that declares fewer bytes than it sends must show in the record.
        s = self.serve()
        extra = b"GET / HTTP/1.0\r\nHost: localhost\r\n\r\n\r\n"
        exchange(s, extra)
        (c,) = s.wait_connections(1)
        self.assertEqual(c.request, extra)


class TrustTest(ServerCase):
    def test_certificates_verify_only_where_they_should(self):
        cases = [
            # (server certificate, host name the client checks, verifies)
            ("localhost", "localhost", True),
            ("other", "localhost", False),
            ("other", hts.OTHER_HOST, True),
            ("untrusted", "localhost", False),
        ]
        for cert, host, verifies in cases:
            with self.subTest(cert=cert, host=host):
                s = self.serve(cert)
                if verifies:
                    self.assertTrue(exchange(s, POST, host=host).startswith(b"HTTP/1.1 200"))
                    self.assertEqual(s.wait_connections(1)[0].handshake, "ok")
                else:
                    with self.assertRaises(ssl.SSLCertVerificationError):
                        exchange(s, POST, host=host)
                    (c,) = s.wait_connections(1)
                    self.assertNotEqual(c.handshake, "ok")
                    self.assertEqual(c.request, b"")


class AnswerTest(ServerCase):
    def test_answers(self):
        cases = [
            ("status 404", hts.status(404, b"nope"), lambda a: a.startswith(b"HTTP/1.1 404 Not Found\r\n")
             and a.endswith(b"\r\n\r\nnope")),
            ("status 500", hts.status(500), lambda a: a.startswith(b"HTTP/1.1 500 ")),
            ("empty body", hts.ok(b""), lambda a: a.endswith(b"Content-Length: 0\r\nConnection: close\r\n\r\n")),
            ("closed without answer", hts.closed(), lambda a: a == b""),
            ("not HTTP", hts.not_http(b"garbage"), lambda a: a == b"garbage"),
            ("wrong length", hts.wrong_length(b"12345", 6), lambda a: b"Content-Length: 6\r\n" in a
             and a.endswith(b"\r\n\r\n12345")),
            ("headers", hts.ok(b"x", headers=[("X-Test", "1")]), lambda a: b"\r\nX-Test: 1\r\n" in a),
        ]
        for name, answer, check in cases:
            with self.subTest(name):
                s = self.serve()
                s.plan(answer)
                got = exchange(s, POST)
                self.assertTrue(check(got), got)
                (c,) = s.wait_connections(1)
                self.assertEqual(c.request, POST)

    def test_plan_runs_in_order_then_default(self):
        s = self.serve()
        s.plan(hts.status(503), hts.ok(b"second"))
        self.assertTrue(exchange(s, POST).startswith(b"HTTP/1.1 503"))
        self.assertTrue(exchange(s, POST).endswith(b"second"))
        self.assertTrue(exchange(s, POST).endswith(b"ok"))

    def test_slow_answer_waits(self):
        s = self.serve()
        s.plan(hts.slow(1.0, hts.ok(b"late")))
        t0 = time.monotonic()
        self.assertTrue(exchange(s, POST).endswith(b"late"))
        self.assertGreaterEqual(time.monotonic() - t0, 0.9)

    def test_keep_alive_holds_the_connection_until_the_client_times_out(self):
        s = self.serve()
        s.plan(hts.keep_alive(b"kept"))
        t0 = time.monotonic()
        got = exchange(s, POST, timeout=1.5)
        self.assertGreaterEqual(time.monotonic() - t0, 1.4)
        self.assertTrue(got.endswith(b"kept"))
        self.assertNotIn(b"Connection: close", got)

    def test_who_closed_a_kept_connection_is_recorded(self):
        folder = tempfile.mkdtemp(prefix="kesto-files-")
        self.addCleanup(shutil.rmtree, folder, True)
        with open(os.path.join(folder, "a.dll"), "wb") as f:
            f.write(b"module")
        s = self.serve(files_dir=folder)
        s.plan(hts.files(keep_open=True), hts.files())
        get = b"GET /a.dll HTTP/1.1\r\nHost: localhost\r\n\r\n"
        # The client reads the whole answer, then closes while the server still keeps the connection.
        with socket.create_connection(("127.0.0.1", s.port), timeout=10) as raw:
            with client_context().wrap_socket(raw, server_hostname="localhost") as tls:
                tls.sendall(get)
                got = b""
                while not got.endswith(b"\r\n\r\nmodule"):
                    got += tls.recv(65536)
        self.assertNotIn(b"Connection: close", got)
        self.assertTrue(exchange(s, get).endswith(b"Connection: close\r\n\r\nmodule"))
        kept, closed = sorted(s.wait_connections(2), key=lambda c: c.n)
        self.assertEqual((kept.closed_by, closed.closed_by), ("client", "server"))
        self.assertLessEqual(kept.answered, kept.ended)

    def test_held_answer_waits_for_its_gate(self):
        s = self.serve()
        gate = threading.Event()
        s.plan(hts.held(gate, hts.ok(b"released")))
        out = []
        t = threading.Thread(target=lambda: out.append(exchange(s, POST)))
        t.start()
        wait = time.monotonic() + 10
        while not s.requests() and time.monotonic() < wait:
            time.sleep(0.05)
        self.assertEqual(s.recorded()[0].sent, 0)
        gate.set()
        t.join(10)
        self.assertTrue(out and out[0].endswith(b"released"), out)

    def test_silent_never_starts_tls_but_records_the_wire(self):
        s = self.serve()
        s.plan(hts.silent())
        with self.assertRaises((socket.timeout, ssl.SSLError, OSError)):
            exchange(s, POST, timeout=1.0)
        (c,) = s.wait_connections(1)
        self.assertEqual(c.handshake, "not started")
        self.assertEqual(c.wire[:1], b"\x16")  # the client hello, nothing else
        self.assertEqual(c.request, b"")

    def test_trickle_sends_one_byte_at_a_time(self):
        for wire, interval in ((False, 0.2), (True, 0.05)):
            with self.subTest(wire=wire):
                s = self.serve()
                s.plan(hts.trickle(hts.ok(b"ab"), interval=interval, wire=wire))
                t0 = time.monotonic()
                got = exchange(s, POST, timeout=60)
                elapsed = time.monotonic() - t0
                self.assertTrue(got.startswith(b"HTTP/1.1 200 OK\r\n") and got.endswith(b"\r\n\r\nab"), got)
                (c,) = s.wait_connections(1)
                # One pause a byte: of the answer's bytes, or of its encrypted bytes (more of them).
                self.assertGreaterEqual(elapsed, interval * (len(got) - 1))
                self.assertGreaterEqual(c.sent, len(got))
                self.assertEqual(c.answer_mode, "trickle")

    def test_endless_sends_until_the_client_goes(self):
        for length, line in [(False, None), (10, b"Content-Length: 10\r\n")]:
            with self.subTest(content_length=length):
                s = self.serve()
                s.plan(hts.endless(content_length=length))
                ctx = client_context()
                with socket.create_connection(("127.0.0.1", s.port), timeout=10) as raw:
                    with ctx.wrap_socket(raw, server_hostname="localhost") as tls:
                        tls.sendall(POST)
                        got = b""
                        while len(got) < 1 << 20:
                            got += tls.recv(65536)
                head, _, body = got.partition(b"\r\n\r\n")
                self.assertTrue(head.startswith(b"HTTP/1.1 200 OK"))
                self.assertNotIn(b"Connection: close", head)
                if line:
                    self.assertIn(line, head + b"\r\n")
                else:
                    self.assertNotIn(b"Content-Length", head)
                self.assertEqual(set(body), {ord("x")})
                (c,) = s.wait_connections(1)
                self.assertGreaterEqual(c.sent, 1 << 20)
                self.assertEqual(c.version, "TLSv1.3")

    def test_files_are_served_byte_for_byte(self):
        folder = tempfile.mkdtemp(prefix="kesto-files-")
        self.addCleanup(shutil.rmtree, folder, True)
        os.makedirs(os.path.join(folder, "mod"))
        blob = bytes(range(256)) * 10
        with open(os.path.join(folder, "mod", "a.dll"), "wb") as f:
            f.write(blob)
        s = self.serve(files_dir=folder)
        got = exchange(s, b"GET /mod/a.dll HTTP/1.1\r\nHost: localhost\r\nContent-Length: 0\r\n\r\n")
        head, _, body = got.partition(b"\r\n\r\n")
        self.assertIn(b"200 OK", head)
        self.assertIn(b"Content-Length: 2560", head)
        self.assertEqual(body, blob)
        missing = exchange(s, b"GET /mod/none.dll HTTP/1.1\r\nHost: localhost\r\n\r\n")
        self.assertTrue(missing.startswith(b"HTTP/1.1 404"))
        escape = exchange(s, b"GET /../etc/passwd HTTP/1.1\r\nHost: localhost\r\n\r\n")
        self.assertTrue(escape.startswith(b"HTTP/1.1 404"))


if __name__ == "__main__":
    unittest.main()
