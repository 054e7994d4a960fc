"""Tests of the receipt-printer emulator: decoding, rendering, and its TCP, pty and file sources."""

import json
import os
import shutil
import socket
import struct
import subprocess
import sys
import tempfile
import termios
import time
import tty
import unittest

TOOLS = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, TOOLS)
import escpos_emulator as emu  # noqa: E402
import escpos_render as render  # noqa: E402

SCRIPT = os.path.join(TOOLS, "escpos_emulator.py")
INIT, CUT_CMD = b"\x1b@", b"\x1bi"


def msg(text, mode=0, align=0, feeds=1):
    """The bytes of one text as KestoOrder sends it: mode and alignment header, text, line feeds."""
    raw = text.encode("cp949") if isinstance(text, str) else text
    return b"\x1b!" + bytes([mode]) + b"\x1ba" + bytes([align]) + raw + b"\r\n" * feeds


def cut(feeds=4):
    return b"\r\n" * feeds + CUT_CMD


def job(*copies):
    return b"".join(INIT + c + cut() for c in copies) + INIT


CUT_TRACE = "FEED\nFEED\nFEED\nFEED\nCUT\n"

DECODE_CASES = [
    # (name, bytes, columns, expected trace)
    ("modes and alignment",
     job(msg("normal") + msg("bold", 0x08, 1) + msg("tall", 0x10, 2) + msg("x", 0x18)
         + msg("y", 0x30, 1) + msg("z", 0x38)), 42,
     "INIT\nTEXT m=00 a=0 |normal|\nTEXT m=08 a=1 |bold|\nTEXT m=10 a=2 |tall|\n"
     "TEXT m=18 a=0 |x|\nTEXT m=30 a=1 |y|\nTEXT m=38 a=0 |z|\n" + CUT_TRACE + "INIT\n"),
    ("Korean text, including extended syllables",
     job(msg("주문서", 0x38, 1) + msg("똠양꿍 2개 16,000원")), 42,
     "INIT\nTEXT m=38 a=1 |주문서|\nTEXT m=00 a=0 |똠양꿍 2개 16,000원|\n" + CUT_TRACE + "INIT\n"),
    ("two copies, mode kept across the lines of one text",
     job(msg("첫째 줄\r\n둘째 줄", 0x10, 1), msg("b")), 42,
     "INIT\nTEXT m=10 a=1 |첫째 줄|\nTEXT m=10 a=1 |둘째 줄|\n" + CUT_TRACE
     + "INIT\nTEXT m=00 a=0 |b|\n" + CUT_TRACE + "INIT\n"),
    ("mode change inside a line makes segments; a repeated header does not",
     job(msg("합계", 0, 0, 0) + msg(" ", 0, 0, 0) + msg("1,000원", 0x08)), 42,
     "INIT\nTEXT m=00 a=0 |합계 | m=08 |1,000원|\n" + CUT_TRACE + "INIT\n"),
    ("trace escapes bars and backslashes",
     job(msg("a|b\\c")), 42,
     "INIT\nTEXT m=00 a=0 |a\\|b\\\\c|\n" + CUT_TRACE + "INIT\n"),
    # INIT 0-1, header 2-7, 가 8-9, lead byte 10, CR LF 11-12
    ("lead byte right before CR LF",
     job(msg("가".encode("cp949") + b"\xb0")), 42,
     "INIT\nTEXT m=00 a=0 |가\\xB0|\nFLAG DBCS_SPLIT @10 lead 0xB0 followed by 0x0D\n"
     + CUT_TRACE + "INIT\n"),
    ("lead byte right before ESC, then a mode change",
     job(msg(b"\xb0", 0, 0, 0) + msg("a", 0x08)), 42,
     "INIT\nTEXT m=00 a=0 |\\xB0| m=08 |a|\nFLAG DBCS_SPLIT @8 lead 0xB0 followed by 0x1B\n"
     + CUT_TRACE + "INIT\n"),
    ("lead and trail byte that are no character",
     job(msg(b"\xb0\x5b")), 42,
     "INIT\nTEXT m=00 a=0 |\\xB0\\x5B|\nFLAG DBCS_INVALID @8 B0 5B\n" + CUT_TRACE + "INIT\n"),
    ("bytes code page 949 never uses",
     job(msg(b"a\x80\xff")), 42,
     "INIT\nTEXT m=00 a=0 |a\\x80\\xFF|\nFLAG BYTE_INVALID @9 0x80\nFLAG BYTE_INVALID @10 0xFF\n"
     + CUT_TRACE + "INIT\n"),
    ("control bytes inside text, lone CR, lone LF",
     job(msg(b"a\x07b\x09c") + b"d\re\nf\r\n"), 42,
     "INIT\nTEXT m=00 a=0 |a\\x07b\\x09c|\nFLAG CTRL @9 0x07\nFLAG CTRL @11 0x09\n"
     "TEXT m=00 a=0 |de|\nFLAG CTRL @16 0x0D (CR without LF, ignored)\nFLAG CTRL @18 0x0A (LF without CR)\n"
     "TEXT m=00 a=0 |f|\n" + CUT_TRACE + "INIT\n"),
    ("unknown commands keep their parameters out of the text",
     INIT + b"\x1bt\x01" + b"\x1dV\x00" + msg("ok") + cut() + INIT, 42,
     "INIT\nFLAG CMD_UNKNOWN @2 1B 74 01\nFLAG CMD_UNKNOWN @5 1D 56 00\nTEXT m=00 a=0 |ok|\n"
     + CUT_TRACE + "INIT\n"),
    ("unusual mode bits and justification values",
     job(msg("u", 0x80, 5) + msg("c", 0, 0x31)), 42,
     "INIT\nFLAG MODE_UNUSUAL @2 ESC ! 0x80\nFLAG ALIGN_BAD @5 ESC a 0x05\nTEXT m=80 a=0 |u|\n"
     "TEXT m=00 a=1 |c|\n" + CUT_TRACE + "INIT\n"),
    ("justification changed inside a line applies from the next line",
     job(msg("l", 0, 0, 0) + msg("r", 0, 2) + msg("n", 0, 2)), 42,
     "INIT\nTEXT m=00 a=0 |lr|\nFLAG ALIGN_MIDLINE @12 a=2 inside a line with a=0\nTEXT m=00 a=2 |n|\n"
     + CUT_TRACE + "INIT\n"),
    ("text after the cut without ESC @, and at job start",
     msg("first") + cut() + msg("next") + cut() + INIT, 42,
     "FLAG NO_INIT @6 printing at job start without ESC @\nTEXT m=00 a=0 |first|\n" + CUT_TRACE
     + "FLAG NO_INIT @29 printing after a cut without ESC @\nTEXT m=00 a=0 |next|\n" + CUT_TRACE + "INIT\n"),
    ("ESC @ inside a line discards it; ESC i inside a line prints it",
     INIT + msg("lost", 0, 0, 0) + INIT + msg("kept", 0, 0, 0) + CUT_CMD + INIT, 42,
     "INIT\nLOST m=00 a=0 |lost|\nFLAG INIT_MIDLINE @12 unfinished line discarded\nINIT\n"
     "TEXT m=00 a=0 |kept|\nFLAG CUT_MIDLINE @24 cut before the line end\nCUT\nINIT\n"),
    ("bytes without a line end at job end, no cut, no final ESC @",
     INIT + msg("line") + b"ta\xb1", 42,
     "INIT\nTEXT m=00 a=0 |line|\nTAIL m=00 a=0 |ta\\xB1|\nFLAG DBCS_SPLIT @16 lead 0xB1 followed by end of job\n"
     "FLAG UNTERMINATED @17 text without a line end\nFLAG UNCUT @17 no cut\n"
     "FLAG END_MISSING @17 job does not end with a cut and a lone ESC @\n"),
    ("job cut inside a command",
     INIT + msg("a") + cut() + INIT + b"\x1b!", 42,
     "INIT\nTEXT m=00 a=0 |a|\n" + CUT_TRACE + "INIT\nFLAG CMD_TRUNCATED @23 1B 21\n"
     "FLAG END_MISSING @25 job does not end with a cut and a lone ESC @\n"),
    ("feeds after the cut, then the final ESC @",
     INIT + msg("a") + cut() + b"\r\n" + INIT, 42,
     "INIT\nTEXT m=00 a=0 |a|\n" + CUT_TRACE + "FLAG NO_INIT @21 printing after a cut without ESC @\nFEED\n"
     "INIT\nFLAG UNCUT @25 printed after the last cut\n"
     "FLAG END_MISSING @25 job does not end with a cut and a lone ESC @\n"),
    ("empty job", b"", 42, "FLAG EMPTY @0\n"),
]

# (text pieces as (text, mode), paper columns, over-wide?)
WIDTH_CASES = [
    ([("a" * 42, 0)], 42, False),
    ([("a" * 43, 0)], 42, True),
    ([("a" * 43, 0)], 48, False),
    ([("a" * 49, 0x08)], 48, True),
    ([("가" * 21, 0)], 42, False),
    ([("가" * 22, 0)], 42, True),
    ([("가" * 24, 0x18)], 48, False),
    ([("a" * 21, 0x30)], 42, False),
    ([("a" * 22, 0x30)], 42, True),
    ([("a" * 24, 0x38)], 48, False),
    ([("가" * 11, 0x30)], 42, True),
    ([("ab", 0x30), ("c" * 38, 0)], 42, False),
    ([("ab", 0x30), ("c" * 39, 0)], 42, True),
]


def line_job(pieces, feeds_after_last=1):
    body = b"".join(msg(t, m, 0, 0) for t, m in pieces[:-1]) + msg(*pieces[-1], 0, feeds_after_last)
    return job(body)


class DecodeTest(unittest.TestCase):
    def test_known_streams_give_known_traces(self):
        for name, data, columns, expected in DECODE_CASES:
            with self.subTest(name):
                self.assertEqual(emu.decode(data, columns).trace(), expected)

    def test_line_width_against_paper(self):
        for pieces, columns, wide in WIDTH_CASES:
            with self.subTest(pieces=[(t[:3], m) for t, m in pieces], columns=columns):
                codes = [f.code for f in emu.decode(line_job(pieces), columns).flags]
                self.assertEqual(codes, ["WIDE"] if wide else [])

    def test_text_over_many_buffer_pieces_stays_whole(self):
        # A long text leaves the program in pieces of 4089 and 4095 bytes; double-byte
        # characters cut between pieces must come out whole.
        text = ("가나다라마" * 1000).encode("cp949")
        data = job(msg(text[:4089], 0, 0, 0) + text[4089:8184] + text[8184:] + b"\r\n")
        decoded = emu.decode(data, 42)
        lines = [e for e in decoded.events if isinstance(e, emu.Line)]
        self.assertEqual(len(lines), 1)
        self.assertEqual("".join(g.text for g in lines[0].glyphs), "가나다라마" * 1000)
        self.assertEqual([f.code for f in decoded.flags], ["WIDE"])


RENDER_CASES = [
    # (name, body, columns, expected rows between the borders, without the 4 feeds and the cut)
    ("alignment", msg("abc") + msg("abc", 0, 1) + msg("abc", 0, 2), 10,
     ["|abc       |", "|   abc    |", "|       abc|"]),
    ("double width pads each character", msg("a가", 0x30, 2), 10, ["|    a 가  | HW"]),
    ("marks", msg("b", 0x08) + msg("t", 0x10), 10, ["|b         | B", "|t         | H"]),
    ("over-wide line wraps as on paper", msg("가" * 6, 0, 1), 10, ["|가가가가가|", "|    가    |"]),
    ("control bytes take no room", msg(b"a\x07b"), 10, ["|ab        |"]),
]


class RenderTest(unittest.TestCase):
    def test_text_rendering(self):
        for name, body, columns, expected in RENDER_CASES:
            with self.subTest(name):
                rows = render.render_text(emu.decode(job(body), columns)).splitlines()
                self.assertEqual(rows[0], "+" + "-" * columns + "+")
                self.assertEqual(rows[1:-6], expected)
                self.assertIn(" cut ", rows[-2])



class PngTest(unittest.TestCase):
    def setUp(self):
        if not render.png_available():
            self.fail(f"PIL missing in {sys.executable}: run the tests with /usr/bin/python3 "
                      "after scripts/setup-machine.sh (python3-pil)")

    def test_korean_glyphs_are_real_glyphs(self):
        painter = render.GlyphPainter()
        self.assertIsNotNone(render.find_fonts()[0], "fonts-nanum missing")
        ga, na = painter.glyph("가", 2, 0), painter.glyph("나", 2, 0)
        # A font without Hangul draws the same empty box for both.
        self.assertNotEqual(ga.tobytes(), na.tobytes())
        self.assertLess(min(ga.getdata()), 64)
        self.assertEqual(painter.glyph("가", 2, 0x30).size, (48, 48))
        self.assertEqual(painter.glyph("a", 1, 0x10).size, (12, 48))
        self.assertNotEqual(painter.glyph("a", 1, 0x08).tobytes(), painter.glyph("a", 1, 0).tobytes())

    def test_receipt_picture(self):
        from PIL import Image
        tmp = tempfile.mkdtemp()
        self.addCleanup(shutil.rmtree, tmp)
        data = job(msg("주문서", 0x38, 1) + msg("김치찌개 2개" + " " * 20 + "16,000"))
        sizes = {}
        for columns in (42, 48):
            path = os.path.join(tmp, f"{columns}.png")
            render.render_png(emu.decode(data, columns), path)
            img = Image.open(path).convert("L")
            sizes[columns] = img.size
            px = img.load()
            dark_rows = [y for y in range(img.height) if any(px[x, y] < 128 for x in range(img.width))]
            self.assertGreater(len(dark_rows), 40)          # two text rows and the cut line
            corner = [px[x, y] for x in range(10) for y in range(10)]
            self.assertEqual(min(corner), 255)               # white paper
            # The cut: one row of dashes across the paper, dark and white in turn.
            cut_row = max(dark_rows)
            runs = sum(1 for x in range(1, img.width) if (px[x, cut_row] < 128) != (px[x - 1, cut_row] < 128))
            self.assertGreater(runs, 40)
        self.assertEqual(sizes[48][0] - sizes[42][0], 6 * render.CELL_W)
        self.assertEqual(sizes[48][1], sizes[42][1])


def read_jsonl(path):
    with open(path, encoding="utf-8") as f:
        return [json.loads(line) for line in f]


class EmulatorCase(unittest.TestCase):
    def start(self, **kw):
        self.out = tempfile.mkdtemp()
        self.addCleanup(shutil.rmtree, self.out)
        e = emu.Emulator(self.out, **kw)
        self.addCleanup(e.stop)
        return e

    def connect(self, port):
        s = socket.create_connection(("127.0.0.1", port), timeout=3)
        self.addCleanup(s.close)
        return s


SAMPLE = job(msg("주문서", 0x38, 1) + msg("김치찌개 x2", 0x18) + msg("%42s" % "16,000"), msg("사본", 0, 1))


class TcpTest(EmulatorCase):
    def test_job_round_trip(self):
        e = self.start(columns=42)
        port = e.listen(port=0)
        for n in (1, 2):
            s = self.connect(port)
            # Odd chunk sizes split double-byte characters between sends. The program closes
            # with linger 0 (a reset) after a short drain of the printer's answer; without that
            # pause the sender's kernel may drop bytes it has not sent yet.
            s.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
            for i in range(0, len(SAMPLE), 7):
                s.sendall(SAMPLE[i:i + 7])
            time.sleep(0.05)
            s.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
            s.close()
            e.wait_jobs(n, timeout=5)
        jobs = e.jobs
        self.assertEqual([j["job"] for j in jobs], [1, 2])
        j = jobs[0]
        self.assertTrue(j["source"].startswith("tcp 127.0.0.1:"))
        self.assertEqual((j["bytes"], j["cuts"], j["flags"], j["fault"]), (len(SAMPLE), 2, [], None))
        self.assertIn(j["ended"], ("eof", "reset"))
        self.assertEqual(read_jsonl(os.path.join(self.out, "jobs.jsonl")), jobs)
        files = {k: os.path.join(self.out, v) for k, v in j["files"].items()}
        with open(files["bin"], "rb") as f:
            self.assertEqual(f.read(), SAMPLE)
        with open(files["trace"], encoding="utf-8") as f:
            trace = f.read()
        self.assertTrue(trace.startswith("INIT\nTEXT m=38 a=1 |주문서|\nTEXT m=18 a=0 |김치찌개 x2|\n"))
        self.assertTrue(trace.endswith("TEXT m=00 a=1 |사본|\n" + CUT_TRACE + "INIT\n"))
        with open(files["txt"], encoding="utf-8") as f:
            self.assertIn("|                                    16,000|", f.read())
        if render.png_available():
            self.assertGreater(os.path.getsize(files["png"]), 1000)

    def test_settled_once_every_connection_is_on_record(self):
        e = self.start(columns=42)
        port = e.listen(port=0)
        self.assertEqual(e.wait_settled(timeout=1), [])
        first, second = self.connect(port), self.connect(port)
        first.sendall(SAMPLE)
        first.close()
        e.wait_jobs(1, timeout=5)
        deadline = time.monotonic() + 5
        while e._next_number - e._first_number < 2 and time.monotonic() < deadline:
            time.sleep(0.01)   # the second connection taken
        # The second connection is still open: its job is not on record yet, and the wait names it.
        with self.assertRaisesRegex(TimeoutError, r"still open: job 2 from tcp 127\.0\.0\.1:%d, 0 bytes, "
                                    % second.getsockname()[1]):
            e.wait_settled(timeout=0.5)
        # Open and silent for long enough, it may count as settled; one that carried bytes never does.
        self.assertEqual(len(e.wait_settled(timeout=5, silent_after=0.3)), 1)
        second.sendall(SAMPLE[:20])
        deadline = time.monotonic() + 5
        while e._open.get(2, [None, 0])[1] < 20 and time.monotonic() < deadline:
            time.sleep(0.01)   # the bytes read
        with self.assertRaisesRegex(TimeoutError, r"still open: job 2 from .*, 20 bytes, "):
            e.wait_settled(timeout=0.6, silent_after=0.3)
        second.close()
        self.assertEqual([j["bytes"] for j in e.wait_settled(timeout=5)], [len(SAMPLE), 20])

    def test_whole_jobs_read_while_their_ends_are_open(self):
        # A printer that keeps the connection: a job is read whole before its sender ends it.
        e = self.start(at_end="hold")
        s = self.connect(e.listen(port=0))
        s.sendall(SAMPLE[:-1])
        with self.assertRaisesRegex(TimeoutError, "0 of 1 whole jobs read"):
            e.wait_read(1, timeout=0.5)
        s.sendall(SAMPLE[-1:])
        e.wait_read(1, timeout=5)
        self.assertEqual((e.read_whole(), e.jobs), (1, []))
        s.shutdown(socket.SHUT_WR)
        e.wait_jobs(1, timeout=5)
        self.assertEqual(e.read_whole(), 1)

    def test_close_after(self):
        e = self.start(close_after=10)
        s = self.connect(e.listen(port=0))
        s.sendall(SAMPLE[:30])
        j = e.wait_jobs(1, timeout=5)[0]
        self.assertEqual((j["bytes"], j["fault"], j["ended"]), (10, "close-after", "close-after"))
        with open(os.path.join(self.out, j["files"]["bin"]), "rb") as f:
            self.assertEqual(f.read(), SAMPLE[:10])
        self.assertIn("END_MISSING", j["flags"])
        # The sender finds out on a later send.
        with self.assertRaises(OSError):
            for _ in range(50):
                s.sendall(b"x" * 1000)
                time.sleep(0.02)

    def test_refuse(self):
        e = self.start(fault="refuse")
        s = self.connect(e.listen(port=0))
        try:
            self.assertEqual(s.recv(10), b"")
        except ConnectionResetError:
            pass
        j = e.wait_jobs(1, timeout=5)[0]
        self.assertEqual((j["fault"], j["bytes"], j["files"]), ("refuse", 0, {}))

    def test_stall_fills_the_senders_buffers(self):
        e = self.start(fault="stall")
        s = self.connect(e.listen(port=0))
        s.setblocking(False)
        sent, chunk = 0, b"\x00" * 65536
        with self.assertRaises(BlockingIOError):
            while sent < 64 << 20:
                sent += s.send(chunk)
        self.assertEqual(e.wait_jobs(1, timeout=5)[0]["fault"], "stall")

    def test_reply_bytes_after_each_chunk(self):
        e = self.start(reply=b"\x14\x00")
        s = self.connect(e.listen(port=0))
        s.sendall(INIT)
        self.assertEqual(s.recv(2), b"\x14\x00")
        s.close()
        self.assertEqual(e.wait_jobs(1, timeout=5)[0]["bytes"], 2)

    def test_answers_to_the_senders_close(self):
        # (at_end, what the sender reads after its half-close within 2 s)
        cases = [("close", "eof"), ("reset", "reset"), ("hold", "nothing")]
        for at_end, answer in cases:
            with self.subTest(at_end):
                e = self.start(at_end=at_end)
                s = self.connect(e.listen(port=0))
                s.sendall(SAMPLE)
                s.shutdown(socket.SHUT_WR)
                s.settimeout(2.0)
                try:
                    got = "eof" if s.recv(10) == b"" else "data"
                except ConnectionResetError:
                    got = "reset"
                except socket.timeout:
                    got = "nothing"
                self.assertEqual(got, answer)
                # Whatever the answer, the whole job is on record before it.
                j = e.wait_jobs(1, timeout=1)[0]
                self.assertEqual((j["bytes"], j["cuts"], j["ended"], j["flags"]), (len(SAMPLE), 2, "eof", []))
                e.stop()
                if at_end == "hold":
                    # Held until the emulator stops.
                    s.settimeout(2.0)
                    self.assertEqual(s.recv(10), b"")
        with self.assertRaises(ValueError):
            emu.Emulator(self.out, at_end="linger")

    def test_reset_answer_only_for_a_whole_job(self):
        # A sender that resets itself is not answered; its job is recorded as it came.
        e = self.start(at_end="reset")
        s = self.connect(e.listen(port=0))
        s.sendall(SAMPLE[:20])
        time.sleep(0.05)
        s.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
        s.close()
        j = e.wait_jobs(1, timeout=5)[0]
        self.assertEqual((j["bytes"], j["ended"]), (20, "reset"))

    def test_listen_refuses_other_than_loopback(self):
        e = self.start()
        with self.assertRaises(ValueError):
            e.listen(host="0.0.0.0")


@unittest.skipUnless(shutil.which("socat"), "socat missing")
class PtyTest(EmulatorCase):
    def test_jobs_end_at_lone_init_after_cut_or_when_idle(self):
        e = self.start(idle=0.5, end_grace=0.2)
        links = os.path.join(self.out, "tty")
        os.mkdir(links)
        a, b = os.path.join(links, "A"), os.path.join(links, "B")
        socat = subprocess.Popen(["socat", "-d", "-d", f"pty,raw,echo=0,link={a}", f"pty,raw,echo=0,link={b}"],
                                 stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.addCleanup(socat.wait, 5)
        self.addCleanup(socat.terminate)
        deadline = time.monotonic() + 5
        while not (os.path.exists(a) and os.path.exists(b)):
            self.assertLess(time.monotonic(), deadline, "socat made no ptys")
            time.sleep(0.02)
        e.open_pty(a)
        fd = os.open(b, os.O_RDWR | os.O_NOCTTY)
        self.addCleanup(os.close, fd)
        tty.setraw(fd, termios.TCSANOW)
        # Copies arrive one write each, as the program flushes at every cut; the next copy's
        # ESC @ after a cut comes with its text and must not end the job.
        first_copy_end = SAMPLE.index(CUT_CMD) + 2
        os.write(fd, SAMPLE[:first_copy_end])
        time.sleep(0.1)
        os.write(fd, SAMPLE[first_copy_end:])
        j = e.wait_jobs(1, timeout=5)[0]
        self.assertEqual((j["bytes"], j["cuts"], j["ended"], j["flags"]), (len(SAMPLE), 2, "end-init", []))
        self.assertTrue(j["source"].startswith("pty "))
        with open(os.path.join(self.out, j["files"]["bin"]), "rb") as f:
            self.assertEqual(f.read(), SAMPLE)   # CR LF untouched by the terminal layer
        os.write(fd, INIT + msg("no end"))
        j = e.wait_jobs(2, timeout=5)[1]
        self.assertEqual((j["job"], j["ended"], j["flags"]), (2, "idle", ["UNCUT", "END_MISSING"]))


class CliTest(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.mkdtemp()
        self.addCleanup(shutil.rmtree, self.tmp)

    def run_cli(self, *args, **kw):
        return subprocess.run([sys.executable, SCRIPT, *args], capture_output=True, text=True,
                              timeout=20, **kw)

    def test_help_documents_the_options(self):
        r = self.run_cli("--help")
        self.assertEqual(r.returncode, 0)
        for option in ("--listen", "--pty", "--file", "--out", "--columns", "--port-file",
                       "--refuse", "--close-after", "--stall", "--at-end"):
            self.assertIn(option, r.stdout)

    def test_file_source(self):
        path = os.path.join(self.tmp, "capture.bin")
        with open(path, "wb") as f:
            f.write(line_job([("a" * 43, 0)]))
        r = self.run_cli("--file", path)
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertEqual(r.stdout, emu.decode(line_job([("a" * 43, 0)])).trace())
        self.assertEqual(self.run_cli("--file", path, "--strict").returncode, 1)
        self.assertEqual(self.run_cli("--file", path, "--strict", "--columns", "48").returncode, 0)
        out = os.path.join(self.tmp, "out")
        r = self.run_cli("--file", path, "--out", out, "--no-png")
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertEqual(sorted(os.listdir(out)), ["job-0001.bin", "job-0001.trace", "job-0001.txt", "jobs.jsonl"])
        self.assertEqual(read_jsonl(os.path.join(out, "jobs.jsonl"))[0]["flags"], ["WIDE"])

    def test_listen_with_port_file(self):
        out, port_file = os.path.join(self.tmp, "out"), os.path.join(self.tmp, "port")
        proc = subprocess.Popen([sys.executable, SCRIPT, "--listen", "127.0.0.1:0", "--port-file", port_file,
                                 "--out", out, "--max-jobs", "1", "--columns", "48"],
                                stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        self.addCleanup(lambda: proc.poll() is None and proc.kill())
        deadline = time.monotonic() + 10
        while not os.path.exists(port_file):
            self.assertIsNone(proc.poll(), proc.stderr.read() if proc.poll() is not None else "")
            self.assertLess(time.monotonic(), deadline, "no port file")
            time.sleep(0.02)
        with open(port_file) as f:
            port = int(f.read())
        with socket.create_connection(("127.0.0.1", port), timeout=3) as s:
            s.sendall(SAMPLE)
        stdout, stderr = proc.communicate(timeout=10)
        self.assertEqual(proc.returncode, 0, stderr)
        self.assertIn("job 0001 tcp 127.0.0.1:", stdout)
        j = read_jsonl(os.path.join(out, "jobs.jsonl"))[0]
        self.assertEqual((j["bytes"], j["cuts"], j["flags"]), (len(SAMPLE), 2, []))
        with open(os.path.join(out, "job-0001.txt"), encoding="utf-8") as f:
            self.assertEqual(len(f.readline().rstrip("\n")), 48 + 2)

    def test_rejects_non_loopback_and_faults_without_tcp(self):
        self.assertNotEqual(self.run_cli("--listen", "10.0.0.1:9100", "--out", self.tmp).returncode, 0)
        self.assertNotEqual(self.run_cli("--file", "x", "--stall").returncode, 0)
        self.assertNotEqual(self.run_cli("--file", "x", "--at-end", "reset").returncode, 0)
        self.assertNotEqual(self.run_cli("--listen", "127.0.0.1:0", "--out", self.tmp, "--at-end", "x").returncode, 0)


if __name__ == "__main__":
    unittest.main()
