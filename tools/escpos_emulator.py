#!/usr/bin/python3
"""Receipt-printer emulator: receives the ESC/POS jobs KestoOrder sends and records what a printer would print.

Sources (one per run):
  --listen HOST:PORT   TCP server on a loopback address, one job per accepted connection;
                       the job ends when the peer closes (FIN or reset).
  --pty PATH           serial pseudo-terminal end (e.g. one link of
                       `socat -d -d pty,raw,echo=0,link=A pty,raw,echo=0,link=B`); a job ends
                       after a lone ESC @ that follows a cut (once no more bytes come within
                       --end-grace seconds), or after --idle seconds without bytes.
  --file PATH          a captured byte file (spooler/CUPS capture), decoded as one job.

Per job, in --out DIR:
  job-NNNN.bin    the bytes exactly as received
  job-NNNN.trace  canonical trace (below), for golden comparison
  job-NNNN.txt    the receipt as text
  job-NNNN.png    a picture of the receipt (needs python3-pil and fonts-nanum)
  jobs.jsonl      one JSON object per job, appended after the job's files are written:
                  job, source, bytes, cuts, ended, fault, flags (codes in order),
                  flag_details (full flag texts), files (kind -> file name).
                  ended: eof or reset (TCP peer closed), close-after, end-init or idle
                  or hangup (pty), file, stop (emulator stopped mid-job), refuse, stall.
                  refuse and stall jobs are recorded at accept, without files.

Accepted bytes: 1B 40 ESC @ initialise, 1B 21 n ESC ! print mode (0x08 emphasised,
0x10 double height, 0x20 double width), 1B 61 n ESC a justification (0 left, 1 centre,
2 right), 0D 0A line end, 1B 69 ESC i cut, and text in code page 949 (lead byte
0x81-0xFE, trail byte 0x41-0xFE). A well-formed job is, per copy: ESC @, lines, feeds,
ESC i; then one lone ESC @.

Trace format: UTF-8, one event per line, "\\n" line ends, nothing time- or host-dependent.
  INIT                          ESC @ (print mode 0x00, left justification)
  CUT                           ESC i
  FEED                          a line end with nothing printed on the line
  TEXT m=MM a=A |text|          a printed line ended by CR LF: print mode as two hex digits,
                                justification 0/1/2, text decoded from code page 949
  TEXT m=00 a=0 |ab| m=08 |cd|  a print mode change inside a line starts a new segment
  TAIL m=MM a=A |text|          text left without a line end when the job ended
  LOST m=MM a=A |text|          text of an unfinished line that ESC @ discarded
  FLAG CODE @OFFSET detail      something a printer would print wrongly (codes below);
                                OFFSET is the byte offset in the job. A flag follows the
                                event it concerns; job-level flags come last.
Inside |...|: "\\" is written "\\\\", "|" is written "\\|", and bytes that do not print as
text (control bytes, broken double-byte characters) are written \\xNN where they occurred.

Flag codes:
  CTRL           a control byte (< 0x20 or 0x7F) that is not part of a command above, a CR
                 without LF (ignored) or an LF without CR (ends the line)
  CMD_UNKNOWN    an ESC, GS or FS command outside the accepted set (its bytes are listed)
  CMD_TRUNCATED  the job ends inside a command
  MODE_UNUSUAL   ESC ! with bits other than 0x08/0x10/0x20 (not rendered)
  ALIGN_BAD      ESC a with a value other than 0, 1, 2 (or '0', '1', '2'); left is used
  ALIGN_MIDLINE  ESC a changing the justification after text on the line: the printer
                 applies it only from the next line
  DBCS_SPLIT     a lead byte not followed by a trail byte (e.g. right before CR LF or ESC)
  DBCS_INVALID   a lead/trail pair that is not a code page 949 character
  BYTE_INVALID   0x80 or 0xFF, which code page 949 does not use
  WIDE           a line wider than the paper (--columns; a double-byte character takes two
                 columns, double width doubles every character); the printer wraps it
  NO_INIT        printing before the first ESC @ of the job or after a cut without ESC @
  INIT_MIDLINE   ESC @ inside an unfinished line (the printer discards the line)
  CUT_MIDLINE    ESC i inside an unfinished line
  UNTERMINATED   text without a line end at the end of the job
  UNCUT          something was printed after the last cut (or no cut at all)
  END_MISSING    the job does not end with a cut followed by a lone ESC @
  EMPTY          the job has no bytes

Faults, for port tests (TCP only): --refuse accepts and closes at once, --close-after N
closes the connection after N bytes, --stall accepts and never reads.

End of a TCP job (--at-end, once the sender closed its side and the job is recorded):
  close   close our side too (the default): the sender sees that everything arrived
  reset   answer the sender's close with a reset (some print servers end every job so)
  hold    never close our side; the connection stays open until the emulator stops

Also importable:
    emu = Emulator(out_dir, columns=42)      # fault=, close_after=, idle=, end_grace=, reply=, at_end=
    port = emu.listen(port=0)                # or emu.open_pty(path), emu.process_file(path)
    ...
    jobs = emu.wait_jobs(1, timeout=5)       # jobs.jsonl records, by job number
    emu.stop()
    decode(data, columns=42).trace()         # the trace of some bytes, without files
"""

import argparse
import ipaddress
import json
import os
import select
import signal
import socket
import struct
import sys
import termios
import threading
import time
import traceback
import tty
from dataclasses import dataclass, field

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import escpos_render  # noqa: E402  (lives beside this file)

ESC, GS, FS = 0x1B, 0x1D, 0x1C
CR, LF = 0x0D, 0x0A
MODE_BOLD, MODE_TALL, MODE_WIDE = 0x08, 0x10, 0x20
RENDERED_MODE_BITS = MODE_BOLD | MODE_TALL | MODE_WIDE
DEFAULT_COLUMNS = 42
AT_END = ("close", "reset", "hold")
JOB_END = b"\x1b\x69\x1b\x40"   # the job's last cut, then ESC @

# Parameter byte counts of common commands we do not emulate, so that their parameters are
# not mistaken for text. Commands missing here are taken as prefix plus one byte.
ESC_PARAMS = {0x20: 1, 0x24: 2, 0x25: 1, 0x2D: 1, 0x32: 0, 0x33: 1, 0x3D: 1, 0x3F: 1,
              0x44: 0, 0x45: 1, 0x47: 1, 0x4A: 1, 0x4D: 1, 0x52: 1, 0x54: 1, 0x56: 1,
              0x5C: 2, 0x63: 2, 0x64: 1, 0x6D: 0, 0x70: 3, 0x72: 1, 0x74: 1, 0x7B: 1}
GS_PARAMS = {0x21: 1, 0x42: 1, 0x48: 1, 0x4C: 2, 0x57: 2, 0x61: 1, 0x66: 1, 0x68: 1,
             0x72: 1, 0x77: 1}
FS_PARAMS = {0x21: 1, 0x26: 0, 0x2D: 1, 0x2E: 0, 0x43: 1, 0x53: 2, 0x57: 1}


@dataclass(frozen=True)
class Glyph:
    """One printed character, or a byte that does not print as text (bad)."""
    text: str
    raw: bytes
    cols: int   # columns at normal width
    mode: int
    bad: bool = False

    @property
    def width(self):
        return self.cols * (2 if self.mode & MODE_WIDE else 1)


@dataclass
class Line:
    kind: str   # TEXT, TAIL or LOST
    align: int
    glyphs: list

    @property
    def width(self):
        return sum(g.width for g in self.glyphs)

    def segments(self):
        """(mode, glyphs) runs of equal print mode."""
        runs = []
        for g in self.glyphs:
            if runs and runs[-1][0] == g.mode:
                runs[-1][1].append(g)
            else:
                runs.append((g.mode, [g]))
        return runs


@dataclass(frozen=True)
class Flag:
    code: str
    offset: int
    detail: str = ""

    def __str__(self):
        return f"{self.code} @{self.offset} {self.detail}".rstrip()


@dataclass(frozen=True)
class Marker:
    kind: str   # INIT, CUT or FEED


@dataclass
class Decoded:
    events: list = field(default_factory=list)
    columns: int = DEFAULT_COLUMNS
    size: int = 0
    proper_end: bool = False   # the last bytes were a cut and a lone ESC @

    @property
    def flags(self):
        return [e for e in self.events if isinstance(e, Flag)]

    @property
    def cuts(self):
        return sum(1 for e in self.events if isinstance(e, Marker) and e.kind == "CUT")

    @property
    def ends_with_job_end(self):
        return self.proper_end

    def trace(self):
        return "".join(trace_line(e) + "\n" for e in self.events)


def _escape(glyphs):
    out = []
    for g in glyphs:
        if g.bad:
            out.append("".join(f"\\x{b:02X}" for b in g.raw))
        else:
            out.append(g.text.replace("\\", "\\\\").replace("|", "\\|"))
    return "".join(out)


def trace_line(event):
    if isinstance(event, Marker):
        return event.kind
    if isinstance(event, Flag):
        return f"FLAG {event}"
    parts = []
    for i, (mode, glyphs) in enumerate(event.segments()):
        parts.append(f"m={mode:02X} a={event.align} |{_escape(glyphs)}|" if i == 0
                     else f"m={mode:02X} |{_escape(glyphs)}|")
    return f"{event.kind} " + " ".join(parts)


def _hex(data):
    return " ".join(f"{b:02X}" for b in data)


class _Decoder:
    def __init__(self, data, columns):
        self.data = data
        self.out = Decoded(columns=columns, size=len(data))
        self.mode = 0
        self.align = 0
        self.glyphs = []
        self.line_align = 0
        self.pending = []          # flags found inside the unfinished line
        self.need_init = "at job start"
        self.printed_since_cut = False

    def flag(self, code, offset, detail=""):
        f = Flag(code, offset, detail)
        (self.pending if self.glyphs else self.out.events).append(f)

    def check_init(self, offset):
        if self.need_init:
            self.flag("NO_INIT", offset, f"printing {self.need_init} without ESC @")
            self.need_init = None

    def add(self, offset, text, raw, cols, bad=False):
        if not self.glyphs:
            self.line_align = self.align
        self.check_init(offset)
        self.glyphs.append(Glyph(text, raw, cols, self.mode, bad))

    def emit_line(self, kind, offset):
        line = Line(kind, self.line_align, self.glyphs)
        self.glyphs = []
        self.out.events.append(line)
        if kind != "LOST":
            self.printed_since_cut = True
            if line.width > self.out.columns:
                self.out.events.append(Flag("WIDE", offset, f"{line.width} columns > {self.out.columns}"))
        self.out.events.extend(self.pending)
        self.pending = []

    def end_line(self, offset):
        if self.glyphs:
            self.emit_line("TEXT", offset)
        else:
            self.check_init(offset)
            self.out.events.append(Marker("FEED"))
            self.printed_since_cut = True

    def command(self, i, params_table, name):
        data = self.data
        if i + 1 >= len(data):
            self.flag("CMD_TRUNCATED", i, f"{name} at end of job")
            return len(data)
        code = data[i + 1]
        length = 2 + params_table.get(code, 0)
        if name == "ESC" and code == 0x2A and i + 4 < len(data):
            # ESC * m nL nH: bit image, 3 bytes per column in the 24-dot densities.
            m, count = data[i + 2], data[i + 3] | data[i + 4] << 8
            length = 5 + count * (3 if m in (32, 33) else 1)
        elif name == "GS" and code == 0x56 and i + 2 < len(data):
            length = 4 if data[i + 2] in (65, 66, 97, 98) else 3
        if i + length > len(data):
            self.flag("CMD_TRUNCATED", i, _hex(data[i:]))
            return len(data)
        shown = data[i:i + length]
        self.flag("CMD_UNKNOWN", i, _hex(shown[:8]) + (" ..." if len(shown) > 8 else ""))
        return i + length

    def esc(self, i):
        data = self.data
        if i + 1 >= len(data):
            self.flag("CMD_TRUNCATED", i, "ESC at end of job")
            return len(data)
        c = data[i + 1]
        if c == 0x40:
            if self.glyphs:
                self.flag("INIT_MIDLINE", i, "unfinished line discarded")
                self.emit_line("LOST", i)
            self.out.events.append(Marker("INIT"))
            self.mode, self.align, self.need_init = 0, 0, None
            return i + 2
        if c == 0x69:
            if self.glyphs:
                self.flag("CUT_MIDLINE", i, "cut before the line end")
                self.emit_line("TEXT", i)
            self.out.events.append(Marker("CUT"))
            self.need_init = "after a cut"
            self.printed_since_cut = False
            return i + 2
        if c in (0x21, 0x61):
            if i + 2 >= len(data):
                self.flag("CMD_TRUNCATED", i, _hex(data[i:]))
                return len(data)
            n = data[i + 2]
            if c == 0x21:
                if n & ~RENDERED_MODE_BITS:
                    self.flag("MODE_UNUSUAL", i, f"ESC ! 0x{n:02X}")
                self.mode = n
            else:
                a = n - 0x30 if 0x30 <= n <= 0x32 else n
                if a > 2:
                    self.flag("ALIGN_BAD", i, f"ESC a 0x{n:02X}")
                    a = 0
                if self.glyphs and a != self.line_align:
                    self.flag("ALIGN_MIDLINE", i, f"a={a} inside a line with a={self.line_align}")
                self.align = a
            return i + 3
        return self.command(i, ESC_PARAMS, "ESC")

    def run(self):
        data, n, i = self.data, len(self.data), 0
        while i < n:
            b = data[i]
            if b == ESC:
                i = self.esc(i)
            elif b == GS:
                i = self.command(i, GS_PARAMS, "GS")
            elif b == FS:
                i = self.command(i, FS_PARAMS, "FS")
            elif b == CR:
                if i + 1 < n and data[i + 1] == LF:
                    self.end_line(i)
                    i += 2
                else:
                    self.flag("CTRL", i, "0x0D (CR without LF, ignored)")
                    i += 1
            elif b == LF:
                self.flag("CTRL", i, "0x0A (LF without CR)")
                self.end_line(i)
                i += 1
            elif b < 0x20 or b == 0x7F:
                self.add(i, "", bytes([b]), 0, bad=True)
                self.flag("CTRL", i, f"0x{b:02X}")
                i += 1
            elif b < 0x80:
                self.add(i, chr(b), bytes([b]), 1)
                i += 1
            elif 0x81 <= b <= 0xFE:
                if i + 1 < n and 0x41 <= data[i + 1] <= 0xFE:
                    pair = data[i:i + 2]
                    try:
                        self.add(i, pair.decode("cp949"), pair, 2)
                    except UnicodeDecodeError:
                        self.add(i, "?", pair, 2, bad=True)
                        self.flag("DBCS_INVALID", i, _hex(pair))
                    i += 2
                else:
                    nxt = f"0x{data[i + 1]:02X}" if i + 1 < n else "end of job"
                    self.add(i, "?", bytes([b]), 1, bad=True)
                    self.flag("DBCS_SPLIT", i, f"lead 0x{b:02X} followed by {nxt}")
                    i += 1
            else:
                self.add(i, "?", bytes([b]), 1, bad=True)
                self.flag("BYTE_INVALID", i, f"0x{b:02X}")
                i += 1
        self.finish()
        return self.out

    def finish(self):
        n = len(self.data)
        events = self.out.events
        tail = events[-2:]
        self.out.proper_end = (not self.glyphs and len(tail) == 2
                               and all(isinstance(e, Marker) for e in tail)
                               and [e.kind for e in tail] == ["CUT", "INIT"])
        if n == 0:
            events.append(Flag("EMPTY", 0))
            return
        if self.glyphs:
            self.flag("UNTERMINATED", n, "text without a line end")
            self.emit_line("TAIL", n)
        events.extend(self.pending)
        self.pending = []
        if self.printed_since_cut:
            events.append(Flag("UNCUT", n, "printed after the last cut" if self.out.cuts else "no cut"))
        if not self.out.proper_end:
            events.append(Flag("END_MISSING", n, "job does not end with a cut and a lone ESC @"))


def decode(data, columns=DEFAULT_COLUMNS):
    """Decodes one job's bytes into events (Decoded)."""
    return _Decoder(bytes(data), columns).run()


def parse_listen(text):
    host, _, port = text.rpartition(":")
    host = host or "127.0.0.1"
    if host == "localhost":
        host = "127.0.0.1"
    try:
        if not ipaddress.IPv4Address(host).is_loopback:
            raise ValueError
        port = int(port)
        if not 0 <= port <= 65535:
            raise ValueError
    except ValueError:
        raise argparse.ArgumentTypeError(f"expected a loopback HOST:PORT, got {text!r}")
    return host, port


class Emulator:
    """Records jobs from its sources into out_dir; thread-safe, stop() ends every source."""

    def __init__(self, out_dir, columns=DEFAULT_COLUMNS, fault=None, close_after=None,
                 reply=b"", idle=1.5, end_grace=0.3, png=True, font=None, on_job=None, at_end="close"):
        if fault not in (None, "refuse", "stall", "close-after"):
            raise ValueError(f"unknown fault {fault!r}")
        if at_end not in AT_END:
            raise ValueError(f"unknown end of job {at_end!r}")
        if close_after is not None:
            fault = "close-after"
        if fault == "close-after" and (close_after is None or close_after < 0):
            raise ValueError("close-after needs a byte count")
        self.out_dir = out_dir
        self.columns = columns
        self.fault = fault
        self.close_after = close_after
        self.reply = reply
        self.idle = idle
        self.end_grace = end_grace
        self.png = png and escpos_render.png_available()
        self.font = font
        self.on_job = on_job
        self.at_end = at_end
        os.makedirs(out_dir, exist_ok=True)
        self._stop = threading.Event()
        self._paused = threading.Event()   # pty sources take no bytes while set
        # Guards _jobs, _next_number, _threads, _held and jobs.jsonl.
        self._lock = threading.Condition()
        self._jobs = []
        self._next_number = self._first_free_number()
        self._first_number = self._next_number
        self._threads = []
        self._held = []
        # Connections being read, by job number: [source, bytes so far, monotonic start], for the
        # message of a wait that runs out.
        self._open = {}
        # TCP connections whose bytes so far end as a job ends (a cut, then a lone ESC @), by job
        # number, recorded or not: the printer has read a whole job on them.
        self._read_whole = set()
        self._listener = None

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.stop()

    def _first_free_number(self):
        numbers = [int(n[4:8]) for n in os.listdir(self.out_dir)
                   if n.startswith("job-") and n[4:8].isdigit()]
        return max(numbers, default=0) + 1

    def _reserve_number(self):
        with self._lock:
            number = self._next_number
            self._next_number += 1
            return number

    def _start(self, target, *args):
        def run():
            try:
                target(*args)
            except Exception:   # a lost job must at least reach the console
                traceback.print_exc()
        t = threading.Thread(target=run, daemon=True)
        with self._lock:
            self._threads.append(t)
        t.start()

    @property
    def jobs(self):
        with self._lock:
            return sorted(self._jobs, key=lambda j: j["job"])

    def _wait(self, ready, timeout, failure):
        """Waits under the lock until ready() holds; raises TimeoutError with failure()'s text."""
        deadline = time.monotonic() + timeout
        with self._lock:
            while not ready():
                left = deadline - time.monotonic()
                if left <= 0:
                    raise TimeoutError(failure())
                self._lock.wait(left)

    def wait_jobs(self, count, timeout=5.0):
        """Waits until count jobs are recorded; returns them by job number or raises TimeoutError."""
        self._wait(lambda: len(self._jobs) >= count, timeout,
                   lambda: f"{len(self._jobs)} of {count} jobs after {timeout} s")
        return self.jobs

    def read_whole(self):
        """How many TCP connections so far carried a whole job (their bytes end with a cut and a lone
        ESC @), whether or not the sender has ended them yet."""
        with self._lock:
            return len(self._read_whole)

    def wait_read(self, count, timeout=5.0):
        """Waits until count TCP connections carried a whole job (see read_whole), their ends still
        open or not; raises TimeoutError."""
        self._wait(lambda: len(self._read_whole) >= count, timeout,
                   lambda: f"{len(self._read_whole)} of {count} whole jobs read after {timeout} s")

    def wait_settled(self, timeout=5.0, silent_after=None):
        """Waits until every connection taken so far is on record as a job (one cut off by its
        sender's end is recorded once the emulator sees that end); raises TimeoutError. With
        silent_after, a connection still open that has carried no byte in that many seconds since
        it was taken counts as settled too."""
        deadline = time.monotonic() + timeout
        with self._lock:
            while True:
                now = time.monotonic()
                unsettled = self._next_number - self._first_number - len(self._jobs)
                if silent_after is not None:
                    unsettled -= sum(1 for _, size, at in self._open.values() if size == 0 and now - at >= silent_after)
                if unsettled <= 0:
                    break
                left = deadline - now
                if left <= 0:
                    still = "; ".join(f"job {n} from {src}, {size} bytes, open {now - at:.1f} s"
                                      for n, (src, size, at) in sorted(self._open.items()))
                    raise TimeoutError(f"{unsettled} connections not on record after {timeout} s"
                                       + (f" (still open: {still})" if still else ""))
                # A silent connection settles by time alone, with nothing to wake the wait.
                self._lock.wait(left if silent_after is None else min(left, 0.2))
        return self.jobs

    def job_path(self, job, kind="trace"):
        """Path of one of a recorded job's files (kind: bin, trace, txt or png)."""
        return os.path.join(self.out_dir, job["files"][kind])

    def job_bytes(self, job):
        """The bytes the job put on the wire."""
        with open(self.job_path(job, "bin"), "rb") as f:
            return f.read()

    def job_text(self, job, kind="trace"):
        """The job's trace (or, with kind="txt", its text rendering)."""
        with open(self.job_path(job, kind), encoding="utf-8") as f:
            return f.read()

    def _record(self, record):
        with self._lock:
            with open(os.path.join(self.out_dir, "jobs.jsonl"), "a", encoding="utf-8") as f:
                f.write(json.dumps(record, ensure_ascii=False) + "\n")
            self._jobs.append(record)
            self._open.pop(record["job"], None)
            self._lock.notify_all()
        if self.on_job:
            self.on_job(record)
        return record

    def record_job(self, number, data, source, ended, fault=None):
        """Decodes data and writes the job's files and its jobs.jsonl line."""
        decoded = decode(data, self.columns)
        stem = f"job-{number:04d}"
        files = {"bin": stem + ".bin", "trace": stem + ".trace", "txt": stem + ".txt"}
        with open(os.path.join(self.out_dir, files["bin"]), "wb") as f:
            f.write(data)
        with open(os.path.join(self.out_dir, files["trace"]), "w", encoding="utf-8", newline="\n") as f:
            f.write(decoded.trace())
        with open(os.path.join(self.out_dir, files["txt"]), "w", encoding="utf-8", newline="\n") as f:
            f.write(escpos_render.render_text(decoded))
        if self.png:
            files["png"] = stem + ".png"
            escpos_render.render_png(decoded, os.path.join(self.out_dir, files["png"]), self.font)
        flags = decoded.flags
        return self._record({"job": number, "source": source, "bytes": len(data),
                             "cuts": decoded.cuts, "ended": ended, "fault": fault,
                             "flags": [f.code for f in flags],
                             "flag_details": [str(f) for f in flags], "files": files})

    def _record_fault(self, number, source, fault):
        return self._record({"job": number, "source": source, "bytes": 0, "cuts": 0,
                             "ended": fault, "fault": fault, "flags": [],
                             "flag_details": [], "files": {}})

    def process_file(self, path):
        with open(path, "rb") as f:
            data = f.read()
        return self.record_job(self._reserve_number(), data, f"file {path}", "file")

    # TCP

    def listen(self, host="127.0.0.1", port=0):
        """Starts the TCP source; returns the bound port."""
        if not ipaddress.IPv4Address(host).is_loopback:
            raise ValueError(f"{host} is not a loopback address")
        s = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        if self.fault == "stall":
            # Small windows so that a sender's buffers fill after a few kilobytes.
            s.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 4096)
        s.bind((host, port))
        s.listen(16)
        s.settimeout(0.1)
        self._listener = s
        self._start(self._accept_loop, s)
        return s.getsockname()[1]

    def _accept_loop(self, s):
        while not self._stop.is_set():
            try:
                conn, peer = s.accept()
            except socket.timeout:
                continue
            except OSError:
                break
            self._start(self._serve, conn, f"tcp {peer[0]}:{peer[1]}", self._reserve_number())

    def _serve(self, conn, source, number):
        if self.fault == "refuse":
            conn.close()
            self._record_fault(number, source, "refuse")
            return
        if self.fault == "stall":
            with self._lock:
                self._held.append(conn)
            self._record_fault(number, source, "stall")
            return
        conn.settimeout(0.1)
        chunks, size, ended, tail = [], 0, None, b""
        with self._lock:
            self._open[number] = [source, 0, time.monotonic()]
        limit = self.close_after if self.fault == "close-after" else None
        try:
            while ended is None:
                if self._stop.is_set():
                    ended = "stop"
                    break
                if limit is not None and size >= limit:
                    ended = "close-after"
                    break
                try:
                    chunk = conn.recv(65536 if limit is None else min(65536, limit - size))
                except socket.timeout:
                    continue
                except ConnectionResetError:
                    ended = "reset"
                    break
                if not chunk:
                    ended = "eof"
                    break
                chunks.append(chunk)
                size += len(chunk)
                tail = (tail + chunk)[-len(JOB_END):]
                with self._lock:
                    self._open[number][1] = size
                    if tail == JOB_END:
                        self._read_whole.add(number)
                        self._lock.notify_all()
                    else:
                        self._read_whole.discard(number)
                # Acknowledge at once: a sender that resets the connection right after its
                # last small send loses it while Nagle waits for our delayed ACK.
                conn.setsockopt(socket.IPPROTO_TCP, socket.TCP_QUICKACK, 1)
                if self.reply:
                    try:
                        conn.sendall(self.reply)
                    except OSError:
                        pass
        except BaseException:
            conn.close()
            with self._lock:
                self._open.pop(number, None)
            raise
        # The job is on record before the sender can learn how its end was answered.
        self.record_job(number, b"".join(chunks), source, ended, self.fault)
        if ended == "eof" and self.at_end == "reset":
            conn.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
        elif ended == "eof" and self.at_end == "hold":
            with self._lock:
                self._held.append(conn)
            return
        conn.close()

    # serial pseudo-terminal

    def open_pty(self, path, rate=None):
        """Starts reading a pseudo-terminal end; raises OSError when it cannot be opened.
        rate: bytes a second the printer takes (None: as fast as they come)."""
        fd = os.open(path, os.O_RDWR | os.O_NOCTTY | os.O_NONBLOCK)
        self.read_pty_fd(fd, f"pty {path}", rate)

    def read_pty_fd(self, fd, source, rate=None):
        """Starts reading an open pseudo-terminal descriptor (a master the caller made), which the
        emulator then owns; rate as for open_pty."""
        try:
            os.set_blocking(fd, False)
            tty.setraw(fd, termios.TCSANOW)
        except (OSError, termios.error):
            os.close(fd)
            raise
        self._start(self._read_pty, fd, source, rate)

    def pause_reading(self):
        """The serial printers stop taking bytes (out of paper, cover open) until resume_reading():
        what is sent meanwhile waits in the line, and no job ends while they are paused."""
        self._paused.set()

    def resume_reading(self):
        self._paused.clear()

    def _read_pty(self, fd, source, rate=None):
        buf, last, at_end = bytearray(), 0.0, False
        allowance, tick = 0.0, time.monotonic()
        try:
            while True:
                ended = None
                if self._stop.is_set():
                    ended = "stop"
                elif self._paused.is_set():
                    time.sleep(0.05)
                    last = tick = time.monotonic()
                    continue
                else:
                    ready, _, _ = select.select([fd], [], [], 0.05)
                    if ready:
                        want = 65536
                        if rate:
                            # A printer that takes rate bytes a second, never more than a tenth of a
                            # second's worth at once.
                            now = time.monotonic()
                            allowance = min(allowance + (now - tick) * rate, max(rate / 10.0, 1.0))
                            tick = now
                            want = int(allowance)
                            if want < 1:
                                time.sleep(0.02)
                                continue
                        try:
                            chunk = os.read(fd, want)
                        except BlockingIOError:
                            continue
                        except OSError:   # EIO: the other side of the pty is gone
                            chunk = b""
                        allowance -= len(chunk)
                        if not chunk:
                            ended = "hangup"
                        else:
                            buf += chunk
                            last = time.monotonic()
                            # Only a lone ESC @ right after a cut may end the job; the next
                            # copy's ESC @ comes with its text, so wait a moment for more bytes.
                            at_end = (buf.endswith(JOB_END)
                                      and decode(buf, self.columns).ends_with_job_end)
                            continue
                if ended is None and buf:
                    quiet = time.monotonic() - last
                    if at_end and quiet >= self.end_grace:
                        ended = "end-init"
                    elif quiet >= self.idle:
                        ended = "idle"
                if ended and buf:
                    self.record_job(self._reserve_number(), bytes(buf), source, ended)
                    buf.clear()
                    at_end = False
                if ended in ("stop", "hangup"):
                    return
        finally:
            os.close(fd)

    def running(self):
        """True while a source still runs (a pty source ends when its other side hangs up)."""
        with self._lock:
            return any(t.is_alive() for t in self._threads)

    def stop(self, timeout=3.0):
        """Stops every source, records unfinished jobs, waits for the threads (bounded)."""
        self._stop.set()
        if self._listener:
            self._listener.close()
        deadline = time.monotonic() + timeout
        while True:
            with self._lock:
                threads = [t for t in self._threads if t.is_alive() and t is not threading.current_thread()]
            if not threads:
                break
            threads[0].join(max(0.0, deadline - time.monotonic()))
            if time.monotonic() >= deadline:
                break
        with self._lock:
            held, self._held = self._held, []
        for conn in held:
            conn.close()


class SwitchedOffPrinter:
    """A printer that is switched off: its port takes no connection and answers none (no reset either), so
    that a connect waits out its time-out. A listening socket whose queue is full and never taken: the
    system drops every further connection request."""

    def __init__(self):
        self.sock = socket.socket()
        self.sock.bind(("127.0.0.1", 0))
        self.sock.listen(0)
        self.port = self.sock.getsockname()[1]
        self.fillers = []
        for _ in range(8):
            c = socket.socket()
            c.setblocking(False)
            try:
                c.connect(("127.0.0.1", self.port))
            except OSError:
                pass
            self.fillers.append(c)
        probe = socket.socket()
        probe.settimeout(1.0)
        try:
            probe.connect(("127.0.0.1", self.port))
            time.sleep(0.2)
            # Taken into the queue by the system after all: this machine cannot play a switched-off printer.
            probe.send(b"\0")
            ok = False
        except OSError:
            ok = True
        finally:
            probe.close()
        if not ok:
            self.stop()
            raise RuntimeError("switched-off printer: the port still takes connections")

    def stop(self):
        for c in self.fillers:
            c.close()
        self.sock.close()


def _write_port_file(path, port):
    tmp = path + ".tmp"
    with open(tmp, "w") as f:
        f.write(f"{port}\n")
    os.replace(tmp, path)


def _summary(job):
    flags = ", ".join(job["flags"]) or "-"
    return f"job {job['job']:04d} {job['source']}: {job['bytes']} bytes, {job['cuts']} cuts, ended {job['ended']}, flags: {flags}"


def main(argv=None):
    doc = __doc__
    p = argparse.ArgumentParser(
        description="Receipt-printer emulator for KestoOrder's ESC/POS jobs (code page 949 text).\n"
                    "Writes per job into --out: job-NNNN.bin (raw bytes), job-NNNN.trace (canonical\n"
                    "trace), job-NNNN.txt, job-NNNN.png, and one line in jobs.jsonl.",
        formatter_class=argparse.RawDescriptionHelpFormatter,
        epilog="examples:\n"
               "  %(prog)s --listen 127.0.0.1:9100 --out /tmp/printed\n"
               "  %(prog)s --listen 127.0.0.1:0 --port-file /tmp/port --out /tmp/printed --max-jobs 1\n"
               "  socat -d -d pty,raw,echo=0,link=/tmp/ttyA pty,raw,echo=0,link=/tmp/ttyB &\n"
               "  %(prog)s --pty /tmp/ttyA --out /tmp/printed\n"
               "  %(prog)s --file capture.bin            (trace to standard output)\n\n"
               + doc[doc.index("Accepted bytes:"):doc.index("Faults, for port tests")].replace("%", "%%"))
    src = p.add_argument_group("source (exactly one)").add_mutually_exclusive_group(required=True)
    src.add_argument("--listen", metavar="HOST:PORT", type=parse_listen,
                     help="TCP server on a loopback address; PORT 0 picks a free port; one job per connection")
    src.add_argument("--pty", metavar="PATH",
                     help="read a serial pseudo-terminal end; a job ends after a cut followed by a lone "
                          "ESC @, or after --idle seconds without bytes")
    src.add_argument("--file", metavar="PATH", help="decode a captured byte file as one job and exit")
    p.add_argument("--out", metavar="DIR",
                   help="output folder (required for --listen and --pty; with --file, without it the "
                        "trace goes to standard output)")
    p.add_argument("--columns", type=int, default=DEFAULT_COLUMNS, metavar="N",
                   help="paper width in columns, 42 or 48 (default %(default)s)")
    p.add_argument("--port-file", metavar="F", help="write the bound TCP port to F")
    p.add_argument("--max-jobs", type=int, metavar="N", help="exit after N jobs")
    p.add_argument("--idle", type=float, default=1.5, metavar="S",
                   help="pty: end a job after S seconds without bytes (default %(default)s)")
    p.add_argument("--end-grace", type=float, default=0.3, metavar="S",
                   help="pty: after a cut and a lone ESC @, end the job when no byte follows within S "
                        "seconds (default %(default)s)")
    p.add_argument("--reply", metavar="HEX", default="",
                   help="TCP: send these bytes back after each received chunk (status bytes), e.g. 1400")
    p.add_argument("--no-png", action="store_true", help="do not render PNG pictures")
    p.add_argument("--font", metavar="TTF", help="font for the PNG (default: Nanum Gothic Coding)")
    p.add_argument("--strict", action="store_true", help="--file: exit 1 when the job has flags")
    faults = p.add_argument_group("faults (TCP)").add_mutually_exclusive_group()
    faults.add_argument("--refuse", action="store_true", help="accept each connection and close it at once")
    faults.add_argument("--close-after", type=int, metavar="N", help="close each connection after N bytes")
    faults.add_argument("--stall", action="store_true",
                        help="accept and never read, so that the sender's buffers fill")
    p.add_argument("--at-end", choices=AT_END, default="close",
                   help="TCP: how the sender's close is answered once the job is recorded (default close)")
    args = p.parse_args(argv)

    if args.columns < 8:
        p.error("--columns must be at least 8")
    if (args.refuse or args.stall or args.close_after is not None or args.reply
            or args.at_end != "close") and not args.listen:
        p.error("--refuse, --close-after, --stall, --reply and --at-end need --listen")
    if args.out is None and not args.file:
        p.error("--out is required with --listen and --pty")
    try:
        reply = bytes.fromhex(args.reply)
    except ValueError:
        p.error("--reply must be hexadecimal bytes")
    fault = "refuse" if args.refuse else "stall" if args.stall else None

    if args.file and args.out is None:
        with open(args.file, "rb") as f:
            decoded = decode(f.read(), args.columns)
        sys.stdout.write(decoded.trace())
        return 1 if args.strict and decoded.flags else 0

    if not args.no_png and not escpos_render.png_available():
        print("escpos_emulator: python3-pil missing, no PNG pictures", file=sys.stderr)
    done = threading.Event()
    count = [0]

    def on_job(job):
        print(_summary(job), flush=True)
        count[0] += 1
        if args.max_jobs and count[0] >= args.max_jobs:
            done.set()

    emu = Emulator(args.out, columns=args.columns, fault=fault, close_after=args.close_after,
                   reply=reply, idle=args.idle, end_grace=args.end_grace,
                   png=not args.no_png, font=args.font, on_job=on_job, at_end=args.at_end)
    if args.file:
        job = emu.process_file(args.file)
        return 1 if args.strict and job["flags"] else 0

    signal.signal(signal.SIGTERM, lambda *_: done.set())
    signal.signal(signal.SIGINT, lambda *_: done.set())
    try:
        if args.listen:
            port = emu.listen(*args.listen)
            print(f"escpos_emulator: listening on {args.listen[0]}:{port}", file=sys.stderr, flush=True)
            if args.port_file:
                _write_port_file(args.port_file, port)
        else:
            emu.open_pty(args.pty)
            print(f"escpos_emulator: reading {args.pty}", file=sys.stderr, flush=True)
        while not done.wait(0.2):
            if not emu.running():
                break   # the pty hung up
    finally:
        emu.stop()
    return 0


if __name__ == "__main__":
    sys.exit(main())
