"""The whole road of KestoOrder.exe under Wine: the agent simulator sends an order, the program
acknowledges it, the printer emulator prints its kitchen sheet and receipt (with pictures); then the
printer goes away, the next order brings up the failure toast (screenshot) and its report reaches the
local webhook server."""
import glob
import json
import os
import shutil
import subprocess
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path[:0] = [os.path.join(ROOT, "tests", "lib"), os.path.join(ROOT, "tests", "e2e"), os.path.join(ROOT, "tools")]
os.environ.setdefault("KESTO_BIN_DIR", os.path.join(ROOT, "build", "x86_64", "bin"))

import https_test_server as hts  # noqa: E402
import kesto_harness as kh  # noqa: E402
from desktop_shell import pixels  # noqa: E402
from escpos_emulator import Emulator  # noqa: E402
from toast_screen import BODY_VIEW, WITH_TITLE, face_and_frame, find_toast, wait_slid_in  # noqa: E402
from ui_driver import UiDriver  # noqa: E402

OUT = os.path.join(ROOT, "build", "demo")
HOOK = "/services/demo/kesto-order-hook"
SHOP = {"shopname": "케스토 카페", "registernumber": "123-45-67890", "posid": "POS01", "shopid": "S001"}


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


def capture(path, rect=None):
    """A picture of the screen, or of rect = [x, y, w, h] of it."""
    subprocess.run(["import", "-display", os.environ["DISPLAY"], "-window", "root", path], capture_output=True)
    if rect and os.path.exists(path):
        x, y, w, h = rect
        subprocess.run(["convert", path, "-crop", "%dx%d+%d+%d" % (w, h, x, y), "+repage", path], capture_output=True)
    return os.path.exists(path)


def capture_toast(ui, path):
    """The toast once Wine's drawing has reached the screen: its frame, edge and face in place."""
    window = ui.window_rect()
    cx, cy, cw, ch = ui.client_rect()
    client = [cx - window[0], cy - window[1], cw, ch]
    for _ in range(20):
        if capture(path, window) and face_and_frame(pixels(path, (0, 0, window[2], window[3])), client):
            return True
    return False


def sample_order(no):
    with open(os.path.join(ROOT, "samples", "order-accepted.json"), encoding="utf-8") as f:
        orders = json.load(f)
    orders[0]["no"] = no
    return orders


def show_jobs(emulator, already):
    jobs = sorted(glob.glob(os.path.join(emulator.out_dir, "job-*.txt")))[already:]
    for job in jobs:
        text = open(job, encoding="utf-8").read()
        if text.count("\n") <= 2:
            print("----", job, "(the start-up printer check: a connection without a page)")
            continue
        print("----", job)
        print(text)
        png = job[:-4] + ".png"
        if os.path.exists(png):
            print("     picture:", png)
    return len(jobs)


def main():
    shutil.rmtree(OUT, ignore_errors=True)
    os.makedirs(OUT)
    wine_env()
    pki = hts.shared_pki()
    os.environ["SSL_CERT_FILE"] = kh.wine_path(pki.ca_file)
    webhook = hts.HttpsTestServer(pki, record_dir=os.path.join(OUT, "webhook"))
    webhook.start()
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
    kh.write_ini(folder.path("KestoEndpoints.ini"), {"WEBHOOK": {
        "BaseUrl": "https://localhost:%d" % webhook.port, "HookPath": HOOK, "TestHookPath": HOOK + "-test",
        "BotIconUrl": "https://images.kesto.test/bot.png"}})
    kh.write_ini(folder.path("WILTAN_SHOPINFO.ini"), {"COMMON": SHOP})
    kh.write_ini(folder.path("WILTAN_ENV.INI"), {"COMMON": {"ENV_MODE": "R"}})
    print("[demo] program folder:", folder.dir)
    ui = None
    try:
        folder.start()
        print("[demo] KestoOrder started; the agent simulator runs:", folder.agent_running())
        desktop = os.path.join(OUT, "desktop.png")
        if capture(desktop):
            print("[demo] the desktop with KestoOrder's tray icon:", desktop)

        print("\n[demo] 1. an order in: event 36001 (order accepted)")
        print("      ", folder.send_event(36001, sample_order("202612151130050001")).strip())
        try:
            emulator.wait_jobs(2, timeout=30)
        except Exception:
            pass
        print("\n[demo] 2. the acknowledgement the agent library got:")
        for call in folder.calls("SendData"):
            print("   ", call["args"][0], call["args"][1][:160], "->", call["result"])
        print("\n[demo] 3. printed: the kitchen sheet and the receipt")
        printed = show_jobs(emulator, 0)

        print("\n[demo] 4. the printer goes away; the next order cannot print")
        emulator.stop()
        print("      ", folder.send_event(36001, sample_order("202612151140120002")).strip())
        ui = UiDriver(folder)
        find_toast(ui)
        wait_slid_in(ui, WITH_TITLE)
        toast = os.path.join(OUT, "toast.png")
        if capture_toast(ui, toast):
            print("[demo] the toast at the bottom right of the screen:", toast)
        print("       its text (markup):", ui.text(BODY_VIEW))
        capture(os.path.join(OUT, "desktop-with-toast.png"))

        print("\n[demo] 5. the report at the local webhook server (after the printer's last pass):")
        for conn in webhook.wait_connections(1, timeout=180):
            report = json.loads(conn.body().decode("utf-8"))
            print("    POST", conn.path())
            print("    text:", report["text"])
            print("    attachment:", report["attachments"][0]["title"], report["attachments"][0]["color"])
        if ui.gone(60000):
            print("[demo] the toast closed by itself")
        show_jobs(emulator, printed)

        shots = sorted(glob.glob(os.path.join(ROOT, "build", "x86_64", "screenshots", "*.png")))
        print("\n[demo] the program's windows as the tests saw them (scripts/test.sh makes them):", len(shots))
        for shot in shots:
            print("    ", shot)
        print("\n[demo] log:", folder.log_files()[0] if folder.log_files() else "(none)")
        print("\n".join(l for l in folder.log_lines() if "CEventCtrlProcess" in l or "CPrintCtrlProcess" in l
                        or "CToastDialog" in l)[-5000:])
    finally:
        if ui:
            ui.close()
        folder.stop()
        emulator.stop()
        webhook.stop()
        # kesto_wine_stop kills the Xvfb it started, by its pid only (a "kill 0" would end this
        # script's whole process group).
        subprocess.run(["bash", "-c", "source scripts/wine-env.sh && kesto_wine_stop"], cwd=ROOT)


if __name__ == "__main__":
    main()
