"""Webhook reports end to end: the report worker (through its test driver, and inside KestoOrder.exe
under Wine) posts to the local HTTPS test server. The report JSON and its settings summary exactly,
the colour of each level, the test and production hooks, the settings file and its secrets, the
reports still queued when the worker stops, and a printer failure of the print worker reaching the
server after five failing passes."""
import datetime
import json
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
sys.path.insert(0, os.path.join(ROOT, "tools"))

import https_test_server as hts  # noqa: E402
from kesto_harness import (BIN_DIR, WINE64, ProgramFolder, free_loopback_port, lan_printer, wait_until,  # noqa: E402
                           wine_path, write_ini)

DRIVER = os.path.join(BIN_DIR, "..", "tests", "kesto_worker_driver.exe")
HOOK = "/services/1234567890123456789/9876543210987654321/Prod_Token_abcdefghijk"
TEST_HOOK = "/services/1111111111111111111/2222222222222222222/Test_Token_abcdefghijk"
ICON = "https://images.kesto.test/bot.png"
SHOP = {"shopname": "케스토 강남점", "registernumber": "123-45-67890", "posid": "POS01", "shopid": "S123"}
TODAY = datetime.date.today().strftime("%Y%m%d")

PKI = None


def setUpModule():
    global PKI
    PKI = hts.shared_pki()
    os.environ["SSL_CERT_FILE"] = wine_path(PKI.ca_file)


def tearDownModule():
    os.environ.pop("SSL_CERT_FILE", None)


def endpoints(port, **changes):
    keys = {"BaseUrl": "https://localhost:%d" % port, "HookPath": HOOK, "TestHookPath": TEST_HOOK, "BotIconUrl": ICON}
    keys.update(changes)
    return {"WEBHOOK": {k: v for k, v in keys.items() if v is not None}}


def summary(version="1.0.0.1"):
    """The settings summary of SUMMARY_CONFIG."""
    return (" - 123-45-67890 / POS01\r\n"
            " - KestoOrder.exe (%s)\r\n"
            " - 배달주문서 : 3장, 배달영수증 : 2장\r\n"
            " - 픽업주문서 : 1장, 픽업영수증 : 0장\r\n"
            " - 고객요청사항 : 기본, 기사님전달사항 : 작게, 메뉴명 : 크게\r\n"
            " - 원산지정보 : 출력안함(작게), 옵션그룹명 : 출력 \r\n"
            "[주방]\r\n"
            "type : SERIAL (comport : COM3 / boaudrate : 19200)\r\n"
            "주문서프린트사용 : 사용, 영수증프린트사용 : 미사용\r\n"
            "하단 줄바꿈 : 5칸\r\n"
            "[카운터]\r\n"
            "type : LAN (IP : 127.0.0.1 / PORT : 9100)\r\n"
            "주문서프린트사용 : 미사용, 영수증프린트사용 : 사용\r\n"
            "하단 줄바꿈 : 4칸\r\n" % version)


SUMMARY_CONFIG = {"PRINTER": dict({
    "PrintCnt": 1, "DeliveryPrintCnt": 3, "PickupPaymentPrintCnt": 0, "DeliveryPaymentPrintCnt": 2,
    "PrintOrigin": 0, "PrintOptiongroup": 1, "ReqCustomerSize": 1, "ReqDelivererSize": 2, "MenunameSize": 0,
    "OriginSize": 2,
    "Printer1Name": "주방", "Printer1Use": 1, "Printer1Rcp": 0, "Printer1Port": 3, "Printer1BaudRate": 19200,
    "Printer1LineFeed": 5}, **lan_printer(2, 9100, 0, 1, "카운터"))}


class Folder(ProgramFolder):
    """A program folder with the worker driver beside KestoOrder.exe."""

    def __init__(self, config=None, shop=SHOP, env_mode=None, webhook=None, **kw):
        super().__init__(config=config, **kw)
        shutil.copy2(DRIVER, self.dir)
        if shop is not None:
            write_ini(self.path("WILTAN_SHOPINFO.ini"), {"COMMON": shop})
        if env_mode is not None:
            write_ini(self.path("WILTAN_ENV.INI"), {"COMMON": {"ENV_MODE": env_mode}})
        if webhook is not None:
            write_ini(self.path("KestoEndpoints.ini"), webhook)

    def report(self, level, text):
        fd, name = tempfile.mkstemp(suffix=".txt", dir=self.dir)
        with os.fdopen(fd, "wb") as f:
            f.write(text.encode("cp949"))
        try:
            out = subprocess.run([WINE64, "kesto_worker_driver.exe", "report", str(level), wine_path(name)],
                                 cwd=self.dir, capture_output=True, timeout=120).stdout.decode()
        finally:
            os.unlink(name)
        return int(out.split()[1])


def report_json(conn):
    return json.loads(conn.body().decode("utf-8"))


class ReportCase(unittest.TestCase):
    def serve(self, *plan):
        s = hts.HttpsTestServer(PKI)
        s.start()
        self.addCleanup(s.stop)
        if plan:
            s.plan(*plan)
        return s

    def folder(self, **kw):
        f = Folder(**kw)
        self.addCleanup(f.cleanup)
        return f

    def assert_no_secret_logged(self, f):
        log = f.log()
        for secret in (HOOK, TEST_HOOK, HOOK[-22:], TEST_HOOK[-22:]):
            self.assertNotIn(secret, log)


class ReportContentTest(ReportCase):
    def test_report_json_request_and_summary_exactly(self):
        s = self.serve()
        f = self.folder(config=SUMMARY_CONFIG, webhook=endpoints(s.port))
        text = "[CPrintCtrlProcess::PrintOrderData] 프린터 포트 오픈 실패 (주문서 프린트 요청)\r\nNo : 42"
        self.assertEqual(f.report(1, text), 1)
        (c,) = s.wait_connections(1)
        self.assertEqual(report_json(c), {
            "botName": "케스토 강남점", "botIconImage": ICON, "text": text,
            "attachments": [{"title": "케스토 강남점(S123)", "color": "orange", "text": summary()}]})
        body = c.body()
        self.assertEqual(c.request.split(b"\r\n\r\n")[0].decode(),
                         "POST %s HTTP/1.0\r\nHost: localhost\r\nContent-Type: application/json\r\n"
                         "Content-Length: %d" % (HOOK, len(body)))
        self.assertEqual(c.sni, "localhost")
        log = f.log()
        self.assertIn("[CToastCtrlProcess::ToastRequest_Blocked] nLevel : 1 strMsg : %s \r\n" % text, log)
        self.assertIn("[CToastCtrlProcess::ToastRequest_Blocked] SSL_Request returned : SUCCESS, Res : \r\nok", log)
        self.assert_no_secret_logged(f)

    def test_level_colour_and_hook_by_environment(self):
        s = self.serve()
        # (level, ENV_MODE file value or None for no file, colour, hook)
        cases = [(0, "T", "red", TEST_HOOK), (1, "R", "orange", HOOK), (2, "t", "green", HOOK),
                 (5, None, "blue", HOOK), (-1, "T", "blue", TEST_HOOK)]
        for level, mode, colour, hook in cases:
            with self.subTest(level=level, mode=mode):
                f = self.folder(env_mode=mode, webhook=endpoints(s.port))
                before = len(s.recorded())
                self.assertEqual(f.report(level, "report %d" % level), 1)
                c = s.wait_connections(before + 1)[-1]
                self.assertEqual(c.path(), hook)
                self.assertEqual(report_json(c)["attachments"][0]["color"], colour)
                self.assert_no_secret_logged(f)

    def test_crash_report_carries_the_program_hash_or_its_path(self):
        s = self.serve()
        f = self.folder(webhook=endpoints(s.port))
        crash = "[CSelfDump::CbTopLevelExceptionFilter] KestoOrder App crash occured."
        digest = f.md5("KestoOrder.exe")
        self.assertEqual(f.report(0, crash), 1)
        self.assertEqual(report_json(s.wait_connections(1)[-1])["text"], crash + "\r\nHash : " + digest)
        self.assertEqual(f.report(0, "kestoorder app crash occured."), 1)
        self.assertEqual(report_json(s.wait_connections(2)[-1])["text"], "kestoorder app crash occured.")
        os.unlink(f.path("KestoOrder.exe"))
        self.assertEqual(f.report(0, crash), 1)
        got = report_json(s.wait_connections(3)[-1])
        self.assertEqual(got["text"], crash + "\r\nPath : " + wine_path(f.path("KestoOrder.exe")))
        # Without a version resource the summary's version is empty.
        self.assertIn(" - KestoOrder.exe ()\r\n", got["attachments"][0]["text"])

    def test_missing_shop_files_still_send_with_empty_identity(self):
        s = self.serve()
        f = self.folder(shop=None, webhook=endpoints(s.port))
        self.assertEqual(f.report(0, "x"), 1)
        c = s.wait_connections(1)[0]
        got = report_json(c)
        self.assertEqual((got["botName"], got["attachments"][0]["title"]), ("", "()"))
        self.assertTrue(got["attachments"][0]["text"].startswith(" -  / \r\n"))
        self.assertEqual(c.path(), HOOK)


class ReportFailureTest(ReportCase):
    def test_error_answers_are_failures(self):
        s = self.serve(hts.status(404, b"no_service"), hts.status(500, b"oops"), hts.not_http(b"nonsense\r\n\r\nx"),
                       hts.closed())
        f = self.folder(webhook=endpoints(s.port))
        for i in range(4):
            self.assertEqual(f.report(0, "r%d" % i), 0)
        log = f.log()
        self.assertIn("SSL_Request returned : FAIL, Res : \r\nno_service", log)
        self.assertIn("SSL_Request returned : FAIL, Res : \r\noops", log)
        self.assertIn("SSL_Request returned : FAIL, Res : \r\nx", log)
        self.assertIn("SSL_Request returned : FAIL, Res : \r\n", log)
        self.assertNotIn("SUCCESS", log)
        self.assert_no_secret_logged(f)

    def test_unreachable_webhook_fails_without_secrets_in_the_log(self):
        f = self.folder(webhook=endpoints(free_loopback_port()))
        self.assertEqual(f.report(0, "r"), 0)
        log = f.log()
        self.assertIn("[RequestControl::SSL_Init] Connect Error occured.", log)
        self.assertIn("SSL_Request returned : FAIL, Res : ", log)
        self.assert_no_secret_logged(f)

    def test_empty_text_sends_nothing(self):
        s = self.serve()
        f = self.folder(webhook=endpoints(s.port))
        self.assertEqual(f.report(0, ""), 0)
        self.assertIn("[CToastCtrlProcess::ToastRequest_Blocked] nLevel : 0 strMsg :  \r\n", f.log())
        self.assertEqual(s.recorded(), [])

    def test_missing_or_unsafe_settings_drop_the_report(self):
        s = self.serve()
        # (settings file content or None, missing keys named in the log)
        cases = [
            (None, "BaseUrl, HookPath"),
            (endpoints(s.port, BaseUrl=None), "BaseUrl"),
            (endpoints(s.port, BaseUrl="http://localhost:%d" % s.port), "BaseUrl"),
            (endpoints(s.port, HookPath=None), "HookPath"),
            (endpoints(s.port, HookPath="services/no-slash"), "HookPath"),
        ]
        for webhook, missing in cases:
            with self.subTest(missing=missing, webhook=webhook):
                f = self.folder(webhook=webhook)
                self.assertEqual(f.report(0, "dropped"), 0)
                self.assertIn("[ERROR] [CToastCtrlProcess::ToastRequest_Blocked] Report not sent: webhook setting "
                              "missing or not https in KestoEndpoints.ini [WEBHOOK] (%s)" % missing, f.log())
                self.assert_no_secret_logged(f)
                self.assertNotIn("services/no-slash", f.log())
        self.assertEqual(s.recorded(), [])

    def test_base_url_with_trailing_slash_is_joined_once(self):
        s = self.serve()
        f = self.folder(webhook=endpoints(s.port, BaseUrl="https://localhost:%d/" % s.port))
        self.assertEqual(f.report(0, "r"), 1)
        self.assertEqual(s.wait_connections(1)[0].path(), HOOK)


class ReportQueueTest(ReportCase):
    def test_reports_queued_during_an_exchange_follow_in_order(self):
        # The driver ends as soon as its queue is empty: the last report is still in flight while
        # the program exits, and must neither crash it nor be cut off.
        s = self.serve(hts.slow(1.5))
        f = self.folder(webhook=endpoints(s.port))
        texts = ["first", "second", "third"]
        out = subprocess.run([WINE64, "kesto_worker_driver.exe", "queue"] + [t.encode("cp949") for t in texts],
                             cwd=f.dir, capture_output=True, timeout=120).stdout.decode()
        self.assertEqual(out.strip(), "queued 3", out)
        conns = s.wait_connections(3)
        self.assertEqual([report_json(c)["text"] for c in sorted(conns, key=lambda c: c.n)], texts)
        self.assertEqual(len(s.recorded()), 3)
        self.assertEqual(f.log().count("[CToastCtrlProcess::ThreadToastCtrlProcess] ToastRequest_Blocked Success"), 3)

    def test_reports_queued_when_the_worker_stops_still_go_out(self):
        # The program's end stops the report worker last, so that what the others reported on their
        # way out still reaches the webhook, within the worker's bounded drain.
        s = self.serve(hts.slow(1.0))
        f = self.folder(webhook=endpoints(s.port))
        texts = ["stop %d" % i for i in range(3)]
        out = subprocess.run([WINE64, "kesto_worker_driver.exe", "stop"] + texts, cwd=f.dir, capture_output=True,
                             timeout=120).stdout.decode()
        self.assertEqual(out.strip(), "stopped 1", out)
        self.assertEqual([report_json(c)["text"] for c in sorted(s.wait_connections(3), key=lambda c: c.n)], texts)
        self.assertEqual(f.log().count("[CToastCtrlProcess::ThreadToastCtrlProcess] ToastRequest_Blocked Success"), 3)


class PrintFailureReportTest(ReportCase):
    """KestoOrder.exe with a closed kitchen printer port: each order makes four failing passes and is
    then given up (a red report naming it); the fifth failing pass, in the second order, sends the
    orange level-1 report to the webhook."""

    def test_open_failures_reach_the_webhook(self):
        s = self.serve()
        keys = {"PrintCnt": 1}
        keys.update(lan_printer(1, free_loopback_port(), 1, 0, "주방"))
        config = {"POS": {"Vestrim": "1234567890", "StoreId": "POS01"}, "PRINTER": keys,
                  "ORDER": {"StartNo": "1", "LastNo": "40", "LastDate": TODAY}}
        f = self.folder(config=config, env_mode="R", webhook=endpoints(s.port))
        f.start()
        for i in range(2):
            f.send_event(36001, [{"no": "ORD%d" % i, "waitNo": str(100 + i), "serviceType": "PICKUP",
                                  "menus": [{"menuName": "김밥", "cnt": 1}]}])
        conns = s.wait_connections(3, timeout=120)
        reports = [(report_json(c), c) for c in conns]
        given_up = "[CPrintCtrlProcess::PrintOrderData] 주방 4회 출력 실패, 출력 중단 (주문서/영수증 프린트 요청)\r\nNo : %s"
        self.assertEqual(sorted(r["text"] for r, _ in reports),
                         sorted([given_up % "ORD0", given_up % "ORD1",
                                 "[CPrintCtrlProcess::PrintOrderData] 프린터 포트 오픈 실패 (주문서/영수증 프린트 요청)"
                                 "\r\nNo : ORD1"]))
        for r, _ in reports:
            if "4회 출력 실패" in r["text"]:
                self.assertEqual(r["attachments"][0]["color"], "red")
        got, c = next((r, c) for r, c in reports if "포트 오픈 실패" in r["text"])
        att = got["attachments"][0]
        self.assertEqual((got["botName"], att["title"], att["color"]), ("케스토 강남점", "케스토 강남점(S123)", "orange"))
        self.assertTrue(att["text"].startswith(" - 123-45-67890 / POS01\r\n - KestoOrder.exe (1.0.0.1)\r\n"), att["text"])
        self.assertIn("[주방]\r\ntype : LAN (IP : 127.0.0.1 / PORT : %d)\r\n주문서프린트사용 : 사용, 영수증프린트사용 : 미사용\r\n"
                      % keys["Printer1LanPrintPort"], att["text"])
        self.assertEqual(c.path(), HOOK)
        f.wait_log("[CToastCtrlProcess::ThreadToastCtrlProcess] ToastRequest_Blocked Success", timeout=30)
        self.assertEqual(len(s.recorded()), 3)
        f.stop()
        self.assert_no_secret_logged(f)


if __name__ == "__main__":
    unittest.main()
