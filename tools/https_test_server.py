"""A local HTTPS server for the tests: the webhook and the download server, on 127.0.0.1.

TestPKI makes a test CA and its certificates at run time (openssl command line):
  "localhost"  signed by the test CA, for localhost and 127.0.0.1 (trusted once the CA is)
  "other"      signed by the test CA, for another host name only
  "untrusted"  for localhost, signed by a second CA that nobody trusts
  "cn-only"    signed by the test CA, localhost only as its subject's common name (no alternative names)
HttpsTestServer serves one of them. Every connection is recorded: the name the client sent in the
handshake, the handshake's outcome, every raw byte that came over the wire (to show that nothing
went in the clear) and the decrypted request exactly as it arrived. Each connection takes the next
answer of the plan (see the answer helpers below); without a plan it answers 200 "ok", or serves
files from a folder when one is given.

As a program: https_test_server.py --dir DIR [--cert NAME] [--files FOLDER] [--port N]
                                   [--answer trickle|endless] [--interval SECONDS]
makes the certificates in DIR, prints "port N" and "ca FILE", and records to DIR/requests.jsonl;
--answer gives every connection a trickled "ok" (one byte every --interval seconds, 2 by default)
or an endless body.
"""
import argparse
import atexit
import base64
import json
import os
import shutil
import socket
import ssl
import subprocess
import sys
import tempfile
import threading
import time

OTHER_HOST = "wrong-name.kesto.test"


class TestPKI:
    """Test CA, untrusted CA and the four server certificates, made in folder."""

    def __init__(self, folder):
        self.dir = folder
        os.makedirs(folder, exist_ok=True)
        self.ca_file = self._ca("ca", "Kesto Test CA")
        self._ca("untrusted-ca", "Kesto Untrusted CA")
        self.certs = {
            "localhost": self._leaf("localhost", "ca", "localhost", "DNS:localhost,IP:127.0.0.1"),
            "other": self._leaf("other", "ca", OTHER_HOST, "DNS:" + OTHER_HOST),
            "untrusted": self._leaf("untrusted", "untrusted-ca", "localhost", "DNS:localhost,IP:127.0.0.1"),
            "cn-only": self._leaf("cn-only", "ca", "localhost", None),
        }

    def path(self, name):
        return os.path.join(self.dir, name)

    def _openssl(self, *args):
        subprocess.run(["openssl"] + list(args), check=True, capture_output=True, cwd=self.dir)

    def _ca(self, name, cn):
        self._openssl("req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "30", "-subj", "/CN=" + cn,
                      "-addext", "basicConstraints=critical,CA:TRUE", "-addext", "keyUsage=critical,keyCertSign,cRLSign",
                      "-keyout", name + ".key", "-out", name + ".pem")
        return self.path(name + ".pem")

    def _leaf(self, name, ca, cn, san):
        ext = self.path(name + ".ext")
        with open(ext, "w") as f:
            f.write("basicConstraints=CA:FALSE\nkeyUsage=digitalSignature,keyEncipherment\nextendedKeyUsage=serverAuth\n"
                    + ("subjectAltName=%s\n" % san if san else ""))
        self._openssl("req", "-newkey", "rsa:2048", "-nodes", "-subj", "/CN=" + cn,
                      "-keyout", name + ".key", "-out", name + ".csr")
        self._openssl("x509", "-req", "-in", name + ".csr", "-CA", ca + ".pem", "-CAkey", ca + ".key",
                      "-CAcreateserial", "-days", "30", "-extfile", ext, "-out", name + ".pem")
        return self.path(name + ".pem"), self.path(name + ".key")


_shared_pki = None


def shared_pki():
    """One TestPKI per test process, in a temporary folder removed when the process ends."""
    global _shared_pki
    if _shared_pki is None:
        folder = tempfile.mkdtemp(prefix="kesto-pki-")
        atexit.register(shutil.rmtree, folder, True)
        _shared_pki = TestPKI(folder)
    return _shared_pki


class Answer:
    """What the server does with one connection.
    mode "answer": read the request, wait delay seconds (and for gate, a threading.Event, to be
        set), send the answer; then close, or with keep_open keep the connection until the client
        goes (or the server stops). The record says who closed the connection first.
    mode "close":  read the request and close without a word.
    mode "silent": take the TCP connection and never start TLS (the client's time-out).
    mode "raw":    read the request and send raw bytes (an answer that is not HTTP), then close.
    mode "files":  a GET is answered from the files folder (200 with the file, or 404); with
        keep_open the connection is kept, as an ordinary web server keeps it.
    mode "trickle": read the request and send the answer one byte every interval seconds: each byte
        in a TLS record of its own, or with wire=True the encrypted answer one raw byte at a time
        (so that the client waits inside one record), until all is sent or the client goes.
    mode "endless": read the request and send a 200 header (with the Content-Length line of
        content_length, none for False) and then a body without end, until the client goes."""

    def __init__(self, mode="answer", status=200, reason=None, body=b"ok", headers=None, content_length=None,
                 delay=0.0, keep_open=False, raw=b"", interval=0.0, wire=False, gate=None):
        self.mode = mode
        self.status = status
        self.reason = reason if reason is not None else REASONS.get(status, "Status")
        self.body = body.encode("utf-8") if isinstance(body, str) else body
        self.headers = headers or []
        self.content_length = content_length  # None: the body's length; False: no Content-Length line
        self.delay = delay
        self.keep_open = keep_open
        self.raw = raw
        self.interval = interval
        self.wire = wire
        self.gate = gate

    def response(self):
        lines = ["HTTP/1.1 %d %s" % (self.status, self.reason)]
        if self.content_length is not False:
            n = len(self.body) if self.content_length is None else self.content_length
            lines.append("Content-Length: %d" % n)
        lines += ["%s: %s" % kv for kv in self.headers]
        if not self.keep_open:
            lines.append("Connection: close")
        return ("\r\n".join(lines) + "\r\n\r\n").encode("latin-1") + self.body


REASONS = {200: "OK", 201: "Created", 204: "No Content", 400: "Bad Request", 403: "Forbidden",
           404: "Not Found", 500: "Internal Server Error", 503: "Service Unavailable"}


def ok(body=b"ok", **kw):
    return Answer(body=body, **kw)


def status(code, body=b"error", **kw):
    return Answer(status=code, body=body, **kw)


def slow(delay, answer=None):
    a = answer or ok()
    a.delay = delay
    return a


def closed():
    return Answer(mode="close")


def silent():
    return Answer(mode="silent")


def keep_alive(body=b"ok", **kw):
    return Answer(body=body, keep_open=True, **kw)


def wrong_length(body, content_length):
    return Answer(body=body, content_length=content_length)


def not_http(raw=b"this is not an HTTP answer\r\n\r\nbody"):
    return Answer(mode="raw", raw=raw)


def files(keep_open=False):
    return Answer(mode="files", keep_open=keep_open)


def held(gate, answer=None):
    """answer (200 "ok" by default) once gate (a threading.Event) is set."""
    a = answer or ok()
    a.gate = gate
    return a


def trickle(answer=None, interval=2.0, wire=False):
    """answer (200 "ok" by default) one byte every interval seconds."""
    a = answer or ok()
    a.mode, a.interval, a.wire = "trickle", interval, wire
    return a


def endless(content_length=False, piece=b"x" * 16384):
    """A 200 header, then piece after piece for ever."""
    return Answer(mode="endless", body=piece, content_length=content_length, keep_open=True)


class Connection:
    """One recorded connection."""

    def __init__(self, n):
        self.n = n
        self.sni = None
        self.handshake = None   # "ok", "not started" or the server-side error text
        self.wire = b""         # raw bytes from the client, as they came over TCP
        self.request = b""      # decrypted bytes from the client, exactly
        self.answer_mode = None
        self.version = None     # the TLS version agreed, as "TLSv1.3"
        self.sent = 0           # bytes of the answer sent (before encryption)
        self.started = time.monotonic()
        self.answered = None    # time.monotonic() when the last byte of the answer was sent
        self.ended = None       # time.monotonic() when the connection was closed
        self.closed_by = None   # "client" when the client closed a kept connection, else "server"

    def method(self):
        return self.request.split(b" ", 1)[0].decode("latin-1") if self.request else ""

    def path(self):
        parts = self.request.split(b"\r\n", 1)[0].split(b" ")
        return parts[1].decode("latin-1") if len(parts) > 2 else ""

    def headers(self):
        """Header lines after the request line, up to the first blank line."""
        head = self.request.split(b"\r\n\r\n", 1)[0].split(b"\r\n")[1:]
        return [h.decode("latin-1") for h in head]

    def body(self):
        """The bytes after the first blank line."""
        parts = self.request.split(b"\r\n\r\n", 1)
        return parts[1] if len(parts) == 2 else b""

    def record(self):
        return {"n": self.n, "sni": self.sni, "handshake": self.handshake, "answer": self.answer_mode,
                "version": self.version, "sent": self.sent, "closed_by": self.closed_by,
                "wire_bytes": len(self.wire), "wire_b64": base64.b64encode(self.wire).decode(),
                "request_b64": base64.b64encode(self.request).decode()}


class _TlsPipe:
    """Server side of TLS over memory BIOs, so that the raw bytes are seen as well."""

    def __init__(self, sock, ctx, conn):
        self.sock, self.conn = sock, conn
        self.inc, self.out = ssl.MemoryBIO(), ssl.MemoryBIO()
        self.tls = ctx.wrap_bio(self.inc, self.out, server_side=True)

    def _flush(self):
        data = self.out.read()
        if data:
            self.sock.sendall(data)

    def _pull(self):
        """One read from the socket into the TLS input; False when the client is gone."""
        try:
            data = self.sock.recv(65536)
        except (socket.timeout, OSError):
            return False
        if not data:
            self.inc.write_eof()
            return False
        self.conn.wire += data
        self.inc.write(data)
        return True

    def handshake(self):
        while True:
            try:
                self.tls.do_handshake()
                self._flush()
                return
            except ssl.SSLWantReadError:
                self._flush()
                if not self._pull():
                    raise ConnectionError("client went away during the handshake")

    def read(self):
        """Some decrypted bytes; b"" when the client closed or the socket timed out."""
        while True:
            try:
                return self.tls.read(65536)
            except ssl.SSLWantReadError:
                self._flush()
                if not self._pull():
                    try:
                        return self.tls.read(65536)
                    except (ssl.SSLError, ssl.SSLWantReadError):
                        return b""
            except (ssl.SSLZeroReturnError, ssl.SSLEOFError):
                return b""

    def write(self, data):
        self.tls.write(data)
        self._flush()


class HttpsTestServer:
    def __init__(self, pki, cert="localhost", record_dir=None, files_dir=None, host="127.0.0.1", port=0):
        self.pki = pki
        self.cert = cert
        self.record_dir = record_dir
        self.files_dir = files_dir
        self.host, self.port = host, port
        self.lock = threading.Lock()
        self.plan_steps = []      # guarded by lock
        self.connections = []     # guarded by lock
        self.default = files() if files_dir else ok()
        self.stopping = threading.Event()
        self.sock = None
        self.threads = []

    # ---- control ----
    def start(self):
        self.sock = socket.socket()
        self.sock.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        self.sock.bind((self.host, self.port))
        self.sock.listen(16)
        self.sock.settimeout(0.1)
        self.port = self.sock.getsockname()[1]
        t = threading.Thread(target=self._accept, daemon=True)
        t.start()
        self.threads.append(t)
        return self.port

    def stop(self):
        self.stopping.set()
        for t in list(self.threads):
            t.join(timeout=15)
        if self.sock:
            self.sock.close()

    def __enter__(self):
        self.start()
        return self

    def __exit__(self, *exc):
        self.stop()

    def url(self, path="", host="localhost"):
        return "https://%s:%d%s" % (host, self.port, path)

    def plan(self, *answers):
        """The answers for the next connections, in order; then the default answer again."""
        with self.lock:
            self.plan_steps = list(answers)

    def recorded(self):
        with self.lock:
            return list(self.connections)

    def requests(self):
        """Connections that sent a request over a completed handshake."""
        return [c for c in self.recorded() if c.request]

    def wait_connections(self, n, timeout=30.0):
        """Waits until n connections have ended (their records are complete)."""
        end = time.monotonic() + timeout
        while time.monotonic() < end:
            done = [c for c in self.recorded() if c.answer_mode is not None]
            if len(done) >= n:
                return done
            time.sleep(0.05)
        raise AssertionError("%d connection(s) expected, %d ended" % (n, len([c for c in self.recorded()
                                                                            if c.answer_mode])))

    # ---- serving ----
    def _accept(self):
        while not self.stopping.is_set():
            try:
                sock, _ = self.sock.accept()
            except socket.timeout:
                continue
            except OSError:
                break
            with self.lock:
                conn = Connection(len(self.connections) + 1)
                self.connections.append(conn)
                answer = self.plan_steps.pop(0) if self.plan_steps else self.default
            t = threading.Thread(target=self._serve, args=(sock, conn, answer), daemon=True)
            t.start()
            self.threads.append(t)

    def _context(self, conn):
        ctx = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        certfile, keyfile = self.pki.certs[self.cert]
        ctx.load_cert_chain(certfile, keyfile)

        def sni(_obj, name, _ctx):
            conn.sni = name
        ctx.sni_callback = sni
        return ctx

    def _hold(self, sock, conn=None):
        """Holds the connection until the client closes it or the server stops: True when the
        client closed it. With conn, what arrives meanwhile is recorded as raw wire bytes."""
        sock.settimeout(0.2)
        while not self.stopping.is_set():
            try:
                data = sock.recv(65536)
            except socket.timeout:
                continue
            except OSError:
                return True
            if not data:
                return True
            if conn is not None:
                conn.wire += data
        return False

    def _serve(self, sock, conn, answer):
        try:
            sock.settimeout(20)
            if answer.mode == "silent":
                conn.handshake = "not started"
                self._hold(sock, conn)
                return
            pipe = _TlsPipe(sock, self._context(conn), conn)
            try:
                pipe.handshake()
                conn.handshake = "ok"
                conn.version = pipe.tls.version()
            except (ssl.SSLError, ConnectionError, OSError) as e:
                conn.handshake = str(e) or e.__class__.__name__
                try:
                    pipe._flush()
                except OSError:
                    pass
                return
            self._read_request(pipe, sock, conn)
            if answer.mode == "close":
                return
            if answer.delay:
                self.stopping.wait(answer.delay)
            while answer.gate is not None and not answer.gate.is_set() and not self.stopping.is_set():
                answer.gate.wait(0.1)
            if answer.mode == "raw":
                pipe.write(answer.raw)
                return
            if answer.mode == "files":
                keep_open = answer.keep_open
                answer = self._file_answer(conn)
                answer.keep_open = keep_open
            if answer.mode == "trickle":
                self._trickle(pipe, sock, conn, answer)
                return
            if answer.mode == "endless":
                self._endless(pipe, conn, answer)
                return
            data = answer.response()
            pipe.write(data)
            conn.sent = len(data)
            conn.answered = time.monotonic()
            if answer.keep_open and self._hold(sock):
                conn.closed_by = "client"
        except OSError:
            pass
        finally:
            if conn.closed_by is None:
                conn.closed_by = "server"
            try:
                sock.close()
            except OSError:
                pass
            conn.ended = time.monotonic()
            conn.answer_mode = answer.mode
            self._write_record(conn)

    def _trickle(self, pipe, sock, conn, answer):
        data = answer.response()
        if answer.wire:
            pipe.tls.write(data)
            data = pipe.out.read()
        for i in range(len(data)):
            if self.stopping.is_set():
                return
            if answer.wire:
                sock.sendall(data[i:i + 1])
            else:
                pipe.write(data[i:i + 1])
            conn.sent = i + 1
            if self.stopping.wait(answer.interval):
                return

    def _endless(self, pipe, conn, answer):
        head = answer.response()[:-len(answer.body)] if answer.body else answer.response()
        pipe.write(head)
        conn.sent = len(head)
        while not self.stopping.is_set():
            pipe.write(answer.body)  # raises once the client has gone
            conn.sent += len(answer.body)

    def _read_request(self, pipe, sock, conn):
        """Reads the header block and Content-Length bytes of body, then whatever else follows
        within a moment: the request exactly as the client sent it."""
        while b"\r\n\r\n" not in conn.request:
            data = pipe.read()
            if not data:
                return
            conn.request += data
        head, _, rest = conn.request.partition(b"\r\n\r\n")
        length = 0
        for line in head.split(b"\r\n")[1:]:
            name, _, value = line.partition(b":")
            if name.strip().lower() == b"content-length":
                try:
                    length = int(value.strip())
                except ValueError:
                    length = 0
        while len(rest) < length:
            data = pipe.read()
            if not data:
                return
            rest += data
            conn.request += data
        sock.settimeout(0.3)
        while True:
            data = pipe.read()
            if not data:
                break
            conn.request += data
        sock.settimeout(20)

    def _file_answer(self, conn):
        name = conn.path().split("?", 1)[0].lstrip("/")
        if conn.method() != "GET" or not self.files_dir or ".." in name.split("/"):
            return status(404)
        path = os.path.join(self.files_dir, *name.split("/"))
        if not os.path.isfile(path):
            return status(404, b"not found")
        with open(path, "rb") as f:
            return ok(f.read())

    def _write_record(self, conn):
        if not self.record_dir:
            return
        with self.lock:
            os.makedirs(self.record_dir, exist_ok=True)
            with open(os.path.join(self.record_dir, "requests.jsonl"), "a") as f:
                f.write(json.dumps(conn.record()) + "\n")
            with open(os.path.join(self.record_dir, "request-%04d.bin" % conn.n), "wb") as f:
                f.write(conn.request)


def main():
    p = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    p.add_argument("--dir", required=True, help="certificates and records")
    p.add_argument("--cert", default="localhost", choices=["localhost", "other", "untrusted", "cn-only"])
    p.add_argument("--files", help="serve GET requests from this folder")
    p.add_argument("--port", type=int, default=0)
    p.add_argument("--answer", choices=["trickle", "endless"], help="the answer to every connection")
    p.add_argument("--interval", type=float, default=2.0, help="seconds between trickled bytes")
    a = p.parse_args()
    pki = TestPKI(a.dir)
    server = HttpsTestServer(pki, a.cert, record_dir=a.dir, files_dir=a.files, port=a.port)
    if a.answer == "trickle":
        server.default = trickle(interval=a.interval)
    elif a.answer == "endless":
        server.default = endless()
    server.start()
    print("port %d" % server.port)
    print("ca %s" % pki.ca_file)
    sys.stdout.flush()
    try:
        while True:
            time.sleep(1)
    except KeyboardInterrupt:
        server.stop()


if __name__ == "__main__":
    main()
