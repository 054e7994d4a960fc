"""Kitchen order sheets printed end to end: KestoPrintTool.exe under Wine reads a saved order and a
Config.ini, lays the sheet out and sends it through the real command layer and LAN port to the
printer emulator on 127.0.0.1; each job's trace must equal its checked-in golden
(printing/tests/golden/NAME.trace) and show no printer fault.

KESTO_UPDATE_GOLDEN=1 rewrites the goldens (look at each job's PNG before checking one in; with
KESTO_GOLDEN_PNG=DIR the pictures are copied there as NAME.png).
"""
import os
import shutil
import subprocess
import tempfile
import unittest

from escpos_emulator import Emulator, decode
from kesto_harness import BIN_DIR, WINE64, free_loopback_port, lan_printer, wine_path, write_ini

HERE = os.path.dirname(os.path.abspath(__file__))
ORDERS = os.path.join(HERE, "orders")
GOLDEN = os.path.join(HERE, "golden")
TOOL = os.path.join(BIN_DIR, "KestoPrintTool.exe")
UPDATE = bool(os.environ.get("KESTO_UPDATE_GOLDEN"))
PNG_DIR = os.environ.get("KESTO_GOLDEN_PNG")

STORE = {"Name": "케스토 분식", "Addr": "서울시 중구 세종대로 110", "BossNM": "홍길동",
         "BizNo": "123-45-67890", "Tel": "0212345678"}

# name, order file, [PRINTER] settings beside the printer record, tool options
CASES = [
    ("table_qr_42", "table_qr.json", {}, []),
    ("pickup_two_copies_42", "pickup.json", {"PrintCnt": 2}, []),
    ("pickup_reserved_42", "pickup_reserved.json", {}, []),
    ("reserve_reserved_48", "reserve_reserved.json", {"LINE": 48}, []),
    ("delivery_42", "delivery.json", {}, []),
    ("delivery_reserved_48", "delivery_reserved.json", {"LINE": 48, "DeliveryPrintCnt": 1}, []),
    ("pickup_delivery_42", "pickup_delivery.json", {}, []),
    ("unknown_type_42", "unknown_type.json", {"PrintCnt": 3}, []),
    ("reprint_pickup_42", "pickup.json", {"PrintCnt": 3}, ["--reprint"]),
    ("cancel_table_42", "table_qr.json", {}, ["--cancel"]),
    ("reprint_cancel_delivery_48", "delivery.json", {"LINE": 48, "DeliveryPrintCnt": 2}, ["--reprint", "--cancel"]),
    ("large_text_42", "long_names.json", {"MenunameSize": 0, "ReqCustomerSize": 0}, []),
    ("large_text_48", "long_names.json", {"LINE": 48, "MenunameSize": 0, "ReqCustomerSize": 0}, []),
    ("normal_text_42", "long_names.json", {"MenunameSize": 1, "ReqCustomerSize": 1}, []),
    ("small_text_48", "long_names.json",
     {"LINE": 48, "MenunameSize": 2, "ReqCustomerSize": 2, "PrintOptiongroup": 0}, []),
    ("hostile_text_42", "hostile_text.json", {}, []),
    ("two_orders_42", "two_orders.json", {}, []),
    ("malformed_42", "malformed.json", {}, []),
]


def read_text(path):
    with open(path, encoding="utf-8") as f:
        return f.read()


def read_bytes(path):
    with open(path, "rb") as f:
        return f.read()


def columns_of(settings):
    return 48 if settings.get("LINE") == 48 else 42


class Rig:
    """One emulator per paper width and a folder for the Configs and raw outputs."""

    def __init__(self):
        self.dir = tempfile.mkdtemp(prefix="kesto-layouts-")
        self.emulators = {}
        for columns in (42, 48):
            emu = Emulator(os.path.join(self.dir, "emu%d" % columns), columns=columns)
            self.emulators[columns] = (emu, emu.listen())

    def config(self, name, settings, port, store=True, extra=None):
        """Writes NAME/Config.ini: the kitchen printer on port with settings, then the extra sections."""
        printer = lan_printer(1, port, 1, 0, "주방")
        printer.update(settings)
        folder = os.path.join(self.dir, name)
        os.makedirs(folder, exist_ok=True)
        path = os.path.join(folder, "Config.ini")
        sections = {"PRINTER": printer, "ORDER": {"StartNo": 1, "LastNo": 37, "LastDate": ""}}
        if store:
            sections["STORE"] = STORE
        sections.update(extra or {})
        write_ini(path, sections)
        return path

    def run_tool(self, order, config, *options, timeout=60):
        args = [WINE64, TOOL, wine_path(order), "--config", wine_path(config),
                "--log", wine_path(os.path.join(self.dir, "log"))] + list(options)
        os.makedirs(os.path.join(self.dir, "log"), exist_ok=True)
        return subprocess.run(args, capture_output=True, timeout=timeout)

    def print_case(self, name, order_file, settings, options):
        columns = columns_of(settings)
        emu, port = self.emulators[columns]
        config = self.config(name, settings, port)
        before = len(emu.jobs)
        r = self.run_tool(os.path.join(ORDERS, order_file), config, *options)
        if r.returncode != 0:
            raise AssertionError("%s: exit %d\n%s%s" % (name, r.returncode, r.stdout.decode(errors="replace"),
                                                         r.stderr.decode(errors="replace")))
        job = emu.wait_jobs(before + 1, timeout=15)[before]
        return emu, job

    def check_golden(self, test, name, emu, job):
        """The job ended cleanly, without printer faults, and its trace equals golden/NAME.trace
        (which KESTO_UPDATE_GOLDEN rewrites first)."""
        golden = os.path.join(GOLDEN, name + ".trace")
        if UPDATE:
            shutil.copyfile(emu.job_path(job, "trace"), golden)
            if PNG_DIR and "png" in job["files"]:
                os.makedirs(PNG_DIR, exist_ok=True)
                shutil.copyfile(emu.job_path(job, "png"), os.path.join(PNG_DIR, name + ".png"))
        test.assertEqual(job["flag_details"], [], name)
        test.assertEqual(job["ended"], "eof", name)
        test.assertTrue(os.path.exists(golden), "no golden for " + name)
        test.assertEqual(emu.job_text(job), read_text(golden), name)

    def stop(self):
        for emu, _ in self.emulators.values():
            emu.stop()
        if not os.environ.get("KESTO_KEEP"):
            shutil.rmtree(self.dir, ignore_errors=True)


class OrderSheetGoldenTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.rig = Rig()

    @classmethod
    def tearDownClass(cls):
        cls.rig.stop()

    def test_sheets_match_their_goldens(self):
        for name, order_file, settings, options in CASES:
            with self.subTest(name):
                emu, job = self.rig.print_case(name, order_file, settings, options)
                self.rig.check_golden(self, name, emu, job)

    def test_copies_follow_the_settings(self):
        # (case, cuts): copies per order, one for reprints, cancellations and table orders
        expected = {"pickup_two_copies_42": 2, "unknown_type_42": 1, "reprint_pickup_42": 1,
                    "reprint_cancel_delivery_48": 1, "two_orders_42": 2, "table_qr_42": 1}
        for name, order_file, settings, options in CASES:
            if name in expected:
                with self.subTest(name):
                    _, job = self.rig.print_case(name, order_file, settings, options)
                    self.assertEqual(job["cuts"], expected[name])

    def test_raw_file_holds_the_same_bytes(self):
        name, order_file, settings, options = CASES[0]
        emu, job = self.rig.print_case(name, order_file, settings, options)
        sent = emu.job_bytes(job)
        out = os.path.join(self.rig.dir, "raw.bin")
        config = self.rig.config("raw", settings, 1)
        r = self.rig.run_tool(os.path.join(ORDERS, order_file), config, "--out", wine_path(out))
        self.assertEqual(r.returncode, 0, r.stderr)
        raw = read_bytes(out)
        self.assertEqual(raw, sent)
        self.assertEqual(decode(raw, 42).trace(), read_text(os.path.join(GOLDEN, name + ".trace")))

    def test_config_is_left_untouched(self):
        emu, port = self.rig.emulators[42]
        config = self.rig.config("untouched", {}, port)
        before = read_bytes(config)
        jobs = len(emu.jobs)
        r = self.rig.run_tool(os.path.join(ORDERS, "pickup.json"), config)
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertEqual(read_bytes(config), before)
        # The emulator records a job only after the tool has gone; later cases count jobs from here.
        emu.wait_jobs(jobs + 1, timeout=15)

    def test_one_order_of_an_event(self):
        emu, port = self.rig.emulators[42]
        config = self.rig.config("index", {}, port)
        before = len(emu.jobs)
        r = self.rig.run_tool(os.path.join(ORDERS, "two_orders.json"), config, "--index", "1")
        self.assertEqual(r.returncode, 0, r.stderr)
        job = emu.wait_jobs(before + 1, timeout=15)[before]
        trace = emu.job_text(job)
        self.assertEqual(job["cuts"], 1)
        self.assertIn("냉면", trace)
        self.assertNotIn("비빔밥", trace)

    def test_refused_inputs_print_nothing(self):
        emu, port = self.rig.emulators[42]
        config = self.rig.config("refused", {}, port)
        before = len(emu.jobs)
        cases = [
            ([os.path.join(ORDERS, "not_json.json")], 65),
            ([os.path.join(ORDERS, "missing.json")], 65),
            ([os.path.join(ORDERS, "pickup.json"), "--layout", "nosuch"], 64),
            ([os.path.join(ORDERS, "two_orders.json"), "--index", "2"], 65),
        ]
        for args, code in cases:
            with self.subTest(args[-1]):
                r = self.rig.run_tool(args[0], config, *args[1:])
                self.assertEqual(r.returncode, code, r.stderr)
        self.assertEqual(len(emu.jobs), before)

    def test_unreachable_printer_reports_the_port_code(self):
        config = self.rig.config("unreachable", {}, free_loopback_port())
        r = self.rig.run_tool(os.path.join(ORDERS, "pickup.json"), config)
        self.assertEqual(r.returncode, 3, r.stderr)


if __name__ == "__main__":
    unittest.main()
