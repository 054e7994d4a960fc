"""Runs KestoOrder.exe under Wine with the agent simulator and the printer emulator and feeds the samples."""
import glob
import json
import os
import shutil
import subprocess
import sys
import tempfile

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path[:0] = [os.path.join(ROOT, "tests", "lib"), os.path.join(ROOT, "tools")]
os.environ.setdefault("KESTO_BIN_DIR", os.path.join(ROOT, "build", "x86_64", "bin"))

import kesto_harness as kh  # noqa: E402
from escpos_emulator import Emulator  # noqa: E402

OUT = os.path.join(ROOT, "build", "demo")


def wine_env():
    """Starts the project's Wine set-up (prefix, Xvfb, wineserver) through the shell helper and adopts it."""
    script = ('source scripts/wine-env.sh && export KESTO_WINEPREFIX="%s" && kesto_wine_start "%s" >&2 && '
              'export KESTO_XVFB_PID && env -0' % (os.path.join(ROOT, "build", "demo-wineprefix"), ROOT))
    out = subprocess.run(["bash", "-c", script], cwd=ROOT, capture_output=True)
    sys.stderr.write(out.stderr.decode("utf-8", "replace"))
    if out.returncode != 0:
        sys.exit("Wine could not be started")
    for item in out.stdout.split(b"\0"):
        if b"=" in item:
            k, v = item.decode("utf-8", "replace").split("=", 1)
            if k in ("WINEPREFIX", "DISPLAY", "LC_ALL", "WINEDEBUG", "WINEARCH", "WINEDLLOVERRIDES", "KESTO_XVFB_PID"):
                os.environ[k] = v


def main():
    shutil.rmtree(OUT, ignore_errors=True)
    os.makedirs(OUT)
    wine_env()
    emulator = Emulator(os.path.join(OUT, "printer"), columns=42)
    port = emulator.listen(port=0)
    config = {
        "POS": {"Vestrim": "1234567890", "StoreId": "POS01"},
        "STORE": {"Name": "케스토 카페", "Addr": "서울시 중구 세종대로 1", "BossNM": "홍길동", "BizNo": "123-45-67890", "Tel": "0212345678"},
        # One LAN printer for kitchen sheets and receipts, one copy of each.
        "PRINTER": dict(kh.lan_printer(1, port, 1, 1, "카운터"),
                        PrintCnt=1, PickupPaymentPrintCnt=1, DeliveryPaymentPrintCnt=1),
    }
    folder = kh.ProgramFolder(config=config, keep=True)
    print("[demo] program folder:", folder.dir)
    try:
        folder.start()
        print("[demo] KestoOrder started; the agent simulator runs:", folder.agent_running())
        desktop = os.path.join(OUT, "desktop.png")
        subprocess.run(["import", "-display", os.environ["DISPLAY"], "-window", "root", desktop],
                       capture_output=True)
        if os.path.exists(desktop):
            print("[demo] the desktop with KestoOrder's tray icon:", desktop)
        for sample in sorted(glob.glob(os.path.join(ROOT, "samples", "order-*.json"))):
            print("[demo] sending", os.path.basename(sample), "as event 36001 (order accepted)")
            print("      ", folder.send_event(36001, open(sample, encoding="utf-8").read()).strip())
        try:
            emulator.wait_jobs(1, timeout=15)
        except Exception:
            pass
        print("\n[demo] acknowledgements recorded by the agent library:")
        for call in folder.calls("SendData"):
            print("   ", call["args"][0], call["args"][1][:160], "->", call["result"])
        jobs = sorted(glob.glob(os.path.join(OUT, "printer", "job-*.txt")))
        print("\n[demo] printed jobs:", len(jobs))
        for job in jobs:
            print("----", job)
            print(open(job, encoding="utf-8").read())
            png = job[:-4] + ".png"
            if os.path.exists(png):
                print("     picture:", png)
        shots = sorted(glob.glob(os.path.join(ROOT, "build", "x86_64", "screenshots", "*.png")))
        print("\n[demo] the program's windows as the tests saw them (scripts/test.sh makes them):",
              len(shots))
        for shot in shots:
            print("    ", shot)
        print("\n[demo] log:", folder.log_files()[0] if folder.log_files() else "(none)")
        print("\n".join(l for l in folder.log_lines() if "CEventCtrlProcess" in l or "CPrintCtrlProcess" in l)[-4000:])
    finally:
        folder.stop()
        emulator.stop()
        # kesto_wine_stop kills the Xvfb it started, by its pid only (a "kill 0" would end this
        # script's whole process group).
        subprocess.run(["bash", "-c", "source scripts/wine-env.sh && kesto_wine_stop"], cwd=ROOT)


if __name__ == "__main__":
    main()
