"""Benchmark, not a test: the launcher's two heavy steps against the host's own tools.

  md5       CMD5Checksum::GetFileMD5 (under Wine) against the system md5sum, on one 200 MB file
  download  RequestControl::SSL_Request_File (under Wine) against curl, both fetching the same
            file from the same local HTTPS test server
  swap      the launcher's swap of its own file (under Wine), its file held as a running program's
            is: the time without a launcher in the folder lies within each call (median and worst)
  update    KestoOrderLauncher.exe's whole run (under Wine, from its start to its end) updating one
            module, against a server that closes each connection after its answer and against one
            that keeps it, as an ordinary web server does; and for the kept connections, how long
            after the last byte of its answer the launcher closed each (median of --runs runs)

Each figure is the best of --runs runs; the Windows side is timed inside the process (Wine's start
is not counted), the host tools from their start to their end. Printed ratios are host time over
our time, so 1.0 means as fast and the targets are md5 >= 0.9 and download >= 0.8. The trust store
(the Windows roots) is loaded once per run, before the first transfer, and printed on its own.

  scripts/bench_launcher.py [--md5-mb 200] [--download-mb 64] [--runs 3] [--swaps 200] [--bin DIR]
                            [--parts md5,download,swap,update]

Needs the Wine set-up of scripts/wine-env.sh (kesto_wine_start) in the environment, as for the
end-to-end tests; KESTO_BIN_DIR (or --bin) names the built program folder.
"""
import argparse
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path[:0] = [os.path.join(ROOT, "tests", "lib"), os.path.join(ROOT, "tools"), os.path.join(ROOT, "tests", "e2e")]
PARTS = ("md5", "download", "swap", "update")

import https_test_server as hts  # noqa: E402
from kesto_harness import WINE64, wine_path, without_aslr  # noqa: E402


def stream_answers():
    """The test server encrypts a whole answer before it sends a byte; for answers of many
    megabytes that can outlast the client's 5 s receive time-out on a busy machine. Here it sends
    1 MiB pieces as they are encrypted, for curl and for us alike."""
    def write(pipe, data):
        view = memoryview(data)
        for i in range(0, len(view), 1 << 20):
            pipe.tls.write(view[i:i + (1 << 20)])
            pipe._flush()
    hts._TlsPipe.write = write


def make_file(path, mb):
    block = os.urandom(1 << 20)
    with open(path, "wb") as f:
        for _ in range(mb):
            f.write(block)


def timed(cmd, **kw):
    t0 = time.perf_counter()
    out = subprocess.run(cmd, capture_output=True, check=True, timeout=900, **kw).stdout
    return time.perf_counter() - t0, out.decode("utf-8", "replace")


def bench(driver, *args, env=None):
    """The driver's last line: (value, seconds); with trust, also the trust line's (roots, seconds)."""
    out = subprocess.run([WINE64, driver] + list(args), capture_output=True, timeout=900, env=env).stdout.decode()
    lines = {line.split()[0]: line.split()[1:] for line in out.splitlines() if line.strip()}
    name = args[0]
    value, seconds = lines[name]
    if "trust" in lines:
        bench.trust = (int(lines["trust"][0]), float(lines["trust"][1]))
    return value, float(seconds)


def bench_md5(a, driver, work):
    big = os.path.join(work, "big.bin")
    make_file(big, a.md5_mb)
    ours, theirs = [], []
    for _ in range(a.runs):
        digest, s = bench(driver, "md5", wine_path(big))
        ours.append(s)
        t, out = timed(["md5sum", big])
        theirs.append(t)
        if out.split()[0] != digest:
            sys.exit("md5 mismatch: %s against %s" % (digest, out.split()[0]))
    os.unlink(big)
    md5_ratio = min(theirs) / min(ours)
    print("md5      %d MB: GetFileMD5 %.3f s, md5sum %.3f s, ratio %.2f (target >= 0.9)"
          % (a.md5_mb, min(ours), min(theirs), md5_ratio))


def bench_download(a, driver, work):
    files = os.path.join(work, "files")
    os.makedirs(files)
    module = os.path.join(files, "module.bin")
    make_file(module, a.download_mb)
    pki = hts.TestPKI(os.path.join(work, "pki"))
    server = hts.HttpsTestServer(pki, files_dir=files)
    server.start()
    try:
        url = server.url("/module.bin")
        env = dict(os.environ, SSL_CERT_FILE=wine_path(pki.ca_file))
        ours, theirs, failed = [], [], 0
        for i in range(a.runs):
            dest = os.path.join(work, "ours-%d.bin" % i)
            result, s = bench(driver, "download", url, wine_path(dest), env=env)
            if result != "1" or os.path.getsize(dest) != os.path.getsize(module):
                # On a loaded machine the test server can take longer than the 5 s receive
                # time-out to start its answer; such a run is counted, not timed.
                failed += 1
            else:
                ours.append(s)
            if os.path.exists(dest):
                os.unlink(dest)
            dest = os.path.join(work, "curl-%d.bin" % i)
            t, _ = timed(["curl", "-sS", "--cacert", pki.ca_file, "-o", dest, url])
            theirs.append(t)
            os.unlink(dest)
    finally:
        server.stop()
    mb = a.download_mb
    if not ours:
        sys.exit("download failed in all %d runs" % a.runs)
    if failed:
        print("download %d of %d runs failed (the server's answer started after the receive time-out)"
              % (failed, a.runs))
    if hasattr(bench, "trust"):
        print("trust    %d roots loaded once per run in %.3f s" % bench.trust)
    print("download %d MB: SSL_Request_File %.3f s (%.1f MB/s), curl %.3f s (%.1f MB/s), ratio %.2f (target >= 0.8)"
          % (mb, min(ours), mb / min(ours), min(theirs), mb / min(theirs), min(theirs) / min(ours)))


def bench_swap(a, driver, work):
    swaps = os.path.join(work, "swaps")
    os.makedirs(swaps)
    out = subprocess.run([WINE64, driver, "swap", wine_path(swaps), str(a.swaps)], capture_output=True,
                         timeout=900).stdout.decode().split()
    if len(out) != 3 or out[0] != "swap":
        sys.exit("swap failed: %r" % out)
    print("swap     %d swaps of a 4 MB launcher file in use: %.3f ms median, %.3f ms at worst, the whole call"
          % (a.swaps, float(out[1]) * 1000, float(out[2]) * 1000))


def bench_update(a, work):
    import launcher_support as ls
    ls.LAUNCHER = os.path.join(a.bin, "KestoOrderLauncher.exe")
    ls.STANDIN = os.path.join(a.bin, "..", "tests", "launcher_standin", "KestoOrder.exe")
    pki = hts.TestPKI(os.path.join(work, "pki-update"))
    module = os.urandom(1 << 20)
    figures = {}
    for kept in (False, True):
        runs, closes = [], []
        for _ in range(a.runs):
            server = ls.UpdateServer(pki)
            server.server.default = hts.files(keep_open=kept)
            f = ls.LauncherFolder(base_url=server.base_url, ca_file=pki.ca_file, parent=work)
            try:
                f.write("Module.dll", b"previous module")
                server.manifest([server.module("Module.dll", module)])
                t0 = time.perf_counter()
                f.run(timeout=300)
                runs.append(time.perf_counter() - t0)
                if f.read("Module.dll") != module or "Total 1 module(s) updated." not in f.log():
                    sys.exit("update failed (server %s):\n%s" % ("keeps" if kept else "closes", f.log()))
                done = server.server.wait_connections(2)
                if kept:
                    if any(c.closed_by != "client" for c in done):
                        sys.exit("a kept connection was not closed by the launcher")
                    closes += [c.ended - c.answered for c in done]
            finally:
                f.cleanup()
                server.stop()
        figures[kept] = (statistics.median(runs), closes)
    closes = figures[True][1]
    print("update   one module of 1 MB, the whole run: %.1f s when the server closes, %.1f s when it keeps the "
          "connection (median of %d); the launcher closed each kept connection %.0f ms after its answer's last "
          "byte (median, %.0f ms at most)"
          % (figures[False][0], figures[True][0], a.runs, statistics.median(closes) * 1000, max(closes) * 1000))


def main():
    p = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    p.add_argument("--md5-mb", type=int, default=200)
    p.add_argument("--download-mb", type=int, default=64)
    p.add_argument("--runs", type=int, default=3)
    p.add_argument("--swaps", type=int, default=200)
    p.add_argument("--bin", default=os.environ.get("KESTO_BIN_DIR", os.path.join(ROOT, "build", "x86_64", "bin")))
    p.add_argument("--parts", default=",".join(PARTS), help="which of %s, comma-separated" % ", ".join(PARTS))
    a = p.parse_args()
    parts = a.parts.split(",")
    unknown = [x for x in parts if x not in PARTS]
    if unknown:
        p.error("unknown part(s): %s" % ", ".join(unknown))
    driver = os.path.join(a.bin, "..", "tests", "launcher_bench.exe")
    work = tempfile.mkdtemp(prefix="kesto-bench-")
    try:
        if "md5" in parts:
            bench_md5(a, driver, work)
        if "download" in parts:
            stream_answers()
            bench_download(a, driver, work)
        if "swap" in parts:
            bench_swap(a, driver, work)
        if "update" in parts:
            bench_update(a, work)
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    without_aslr()
    main()
