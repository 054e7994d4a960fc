"""Customer receipts, delivery receipts and sales summaries printed end to end, on the order sheets'
rig: KestoPrintTool.exe under Wine lays the sheet out and sends it through the real command layer
and LAN port to the printer emulator on 127.0.0.1; each job's trace must equal its checked-in golden
(printing/tests/golden/NAME.trace) and show no printer fault.

KESTO_UPDATE_GOLDEN=1 rewrites the goldens (look at each job's PNG before checking one in; with
KESTO_GOLDEN_PNG=DIR the pictures are copied there as NAME.png).
"""
import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from kesto_harness import wine_path  # noqa: E402
from test_layouts_golden import ORDERS, Rig, read_bytes  # noqa: E402

SALES = os.path.join(os.path.dirname(ORDERS), "sales")

ORIGIN = "원산지 표시\\r\\n쌀: 국내산, 김치(배추: 국내산, 고춧가루: 중국산), 돼지고기: 국내산, 닭고기: 브라질산"

RECEIPT = ["--layout", "receipt"]
DELIVERY = ["--layout", "delivery"]
SALES_SHEET = ["--layout", "sales"]

# name, fixture (orders/ or ../sales/), [PRINTER] settings (USE_NEWADDR: [PRINT] key; ORIGIN: the
# origin file beside the Config), tool options, copies (cuts) expected
CASES = [
    # customer receipt: pickup, reserve, table (reprint and cancel only), unknown kinds
    ("receipt_pickup_two_copies_42", "pickup.json", {"PickupPaymentPrintCnt": 2}, RECEIPT, 2),
    ("receipt_discounts_42", "receipt_discounts.json", {"PickupPaymentPrintCnt": 1}, RECEIPT, 1),
    ("receipt_discounts_cancel_48", "receipt_discounts.json", {"LINE": 48}, RECEIPT + ["--cancel"], 1),
    ("receipt_reserve_coupon_42", "receipt_reserve.json", {"PickupPaymentPrintCnt": 1}, RECEIPT, 1),
    ("receipt_reserve_reserved_48", "reserve_reserved.json", {"LINE": 48, "PickupPaymentPrintCnt": 1}, RECEIPT, 1),
    ("receipt_pickup_reserved_42", "pickup_reserved.json", {"PickupPaymentPrintCnt": 1, "ORIGIN": ORIGIN},
     RECEIPT, 1),
    ("receipt_table_reprint_42", "table_qr.json", {}, RECEIPT + ["--reprint"], 1),
    ("receipt_table_cancel_48", "table_qr.json", {"LINE": 48}, RECEIPT + ["--cancel"], 1),
    ("receipt_unknown_type_42", "unknown_type.json", {"PickupPaymentPrintCnt": 3}, RECEIPT, 1),
    ("receipt_large_text_42", "long_names.json",
     {"PickupPaymentPrintCnt": 1, "MenunameSize": 0, "ReqCustomerSize": 0, "OriginSize": 0, "ORIGIN": ORIGIN},
     RECEIPT, 1),
    ("receipt_large_text_48", "long_names.json",
     {"LINE": 48, "PickupPaymentPrintCnt": 1, "MenunameSize": 0, "ReqCustomerSize": 0}, RECEIPT, 1),
    ("receipt_small_text_48", "long_names.json",
     {"LINE": 48, "PickupPaymentPrintCnt": 1, "MenunameSize": 2, "ReqCustomerSize": 2, "PrintOptiongroup": 0,
      "OriginSize": 1, "ORIGIN": ORIGIN}, RECEIPT, 1),
    ("receipt_hostile_text_42", "hostile_text.json", {"PickupPaymentPrintCnt": 1}, RECEIPT, 1),
    ("receipt_malformed_42", "malformed.json", {}, RECEIPT + ["--reprint"], 1),
    # delivery receipt: delivery, reserved delivery, pickup delivered by a rider
    ("delivery_receipt_baemin_42", "delivery.json", {}, DELIVERY, 1),
    ("delivery_receipt_reserved_48", "delivery_newaddr.json", {"LINE": 48}, DELIVERY, 1),
    ("delivery_receipt_oldaddr_42", "delivery_newaddr.json", {"USE_NEWADDR": 0}, DELIVERY, 1),
    ("delivery_receipt_rider_42", "pickup_delivery.json", {"ORIGIN": ORIGIN}, DELIVERY, 1),
    ("delivery_receipt_two_copies_42", "delivery_reserved.json", {"DeliveryPaymentPrintCnt": 2}, DELIVERY, 2),
    ("delivery_receipt_reprint_cancel_48", "delivery.json", {"LINE": 48, "DeliveryPaymentPrintCnt": 3},
     DELIVERY + ["--reprint", "--cancel"], 1),
    ("delivery_receipt_large_text_42", "delivery.json",
     {"MenunameSize": 0, "ReqCustomerSize": 0, "ReqDelivererSize": 1, "OriginSize": 0, "ORIGIN": ORIGIN},
     DELIVERY, 1),
    ("delivery_receipt_hostile_text_48", "delivery_hostile.json", {"LINE": 48}, DELIVERY, 1),
    # sales summary
    ("sales_day_42", "../sales/sales_day.json", {}, SALES_SHEET, 1),
    ("sales_day_48", "../sales/sales_day.json", {"LINE": 48}, SALES_SHEET, 1),
    ("sales_long_period_42", "../sales/sales_long_period.json", {}, SALES_SHEET, 1),
    ("sales_odd_values_48", "../sales/sales_odd_values.json", {"LINE": 48}, SALES_SHEET, 1),
    ("sales_empty_42", "../sales/sales_empty.json", {}, SALES_SHEET, 1),
    ("sales_array_42", "../sales/sales_array.json", {}, SALES_SHEET, 1),
]

# Orders a layout does not print (the job holds only the tool's closing ESC @): name, fixture,
# settings, options
SKIPPED = [
    ("receipt of a plain table order", "table_qr.json", {}, RECEIPT),
    ("receipt with PickupPaymentPrintCnt at its default 0", "pickup.json", {}, RECEIPT),
    ("receipt of a delivery order, even reprinted", "delivery.json", {}, RECEIPT + ["--reprint"]),
    ("receipt of a rider's pickup order", "pickup_delivery.json", {"DeliveryPaymentPrintCnt": 2}, RECEIPT),
    ("delivery receipt of a pickup order", "pickup.json", {"PickupPaymentPrintCnt": 2}, DELIVERY),
    ("delivery receipt of a table order, even cancelled", "table_qr.json", {}, DELIVERY + ["--cancel"]),
    ("delivery receipt with DeliveryPaymentPrintCnt 0", "delivery.json", {"DeliveryPaymentPrintCnt": 0}, DELIVERY),
]


class ReceiptRig(Rig):
    """The order sheets' rig with the receipts' own files: [PRINT] and the origin text."""

    def config(self, name, settings, port, store=True):
        settings = dict(settings)
        use_new_addr = settings.pop("USE_NEWADDR", None)
        origin = settings.pop("ORIGIN", None)
        extra = {"PRINT": {"USE_NEWADDR": use_new_addr}} if use_new_addr is not None else None
        path = super().config(name, settings, port, store, extra)
        origin_file = os.path.join(os.path.dirname(path), "Store_Orgin.dat")
        if origin is not None:
            with open(origin_file, "wb") as f:
                f.write(origin.encode("cp949"))
        elif os.path.exists(origin_file):
            os.remove(origin_file)
        return path


def printed_nothing(trace):
    """Only the tool's closing ESC @ reached the printer (the emulator flags such a job END_MISSING)."""
    return [line for line in trace.splitlines() if not line.startswith("FLAG ")] == ["INIT"]


class ReceiptGoldenTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.rig = ReceiptRig()

    @classmethod
    def tearDownClass(cls):
        cls.rig.stop()

    def test_sheets_match_their_goldens(self):
        for name, fixture, settings, options, copies in CASES:
            with self.subTest(name):
                emu, job = self.rig.print_case(name, fixture, settings, options)
                self.assertEqual(job["cuts"], copies, name)
                self.rig.check_golden(self, name, emu, job)

    def test_skipped_orders_print_nothing_and_succeed(self):
        for what, fixture, settings, options in SKIPPED:
            with self.subTest(what):
                emu, job = self.rig.print_case("skipped", fixture, settings, options)
                self.assertEqual(job["cuts"], 0)
                self.assertTrue(printed_nothing(emu.job_text(job)))

    def test_no_text_reaches_the_printer_as_a_command(self):
        # Control bytes of the agent's texts are dropped: no ESC i or GS V of a memo cuts the paper.
        for name, fixture, settings, options, copies in CASES:
            if "hostile" in name or "odd_values" in name:
                with self.subTest(name):
                    emu, job = self.rig.print_case(name, fixture, settings, options)
                    data = emu.job_bytes(job)
                    self.assertEqual(data.count(b"\x1bi"), copies)
                    self.assertNotIn(b"\x1d", data)
                    self.assertEqual(job["flags"], [])

    def test_sales_period_shows_the_days_of_longer_dates(self):
        emu, job = self.rig.print_case("period", "../sales/sales_long_period.json", {}, SALES_SHEET)
        trace = emu.job_text(job)
        self.assertIn("|기    간 : 2024.03.01~2024.03.31|", trace)
        self.assertIn("|출력일시 : 2024.03.31 23:59|", trace)

    def test_amounts_stay_whole_on_their_line(self):
        # Wide amounts take room from the label or name column instead of wrapping.
        cases = [("receipt_discounts_cancel_48", "-10,000,000"), ("sales_odd_values_48", "12,345,678,901,234"),
                 ("receipt_large_text_42", "1234567  2,000")]
        for name, amount in cases:
            with self.subTest(name):
                _, fixture, settings, options, _ = next(c for c in CASES if c[0] == name)
                emu, job = self.rig.print_case(name, fixture, settings, options)
                self.assertIn(amount + "|", emu.job_text(job))

    def test_sales_data_that_is_not_json_is_refused(self):
        emu, port = self.rig.emulators[42]
        config = self.rig.config("sales_refused", {}, port)
        for fixture, code in [("sales_not_json.json", 2)]:
            with self.subTest(fixture):
                before = len(emu.jobs)
                r = self.rig.run_tool(os.path.join(SALES, fixture), config, *SALES_SHEET)
                self.assertEqual(r.returncode, code, r.stderr)
                job = emu.wait_jobs(before + 1, timeout=15)[before]
                self.assertEqual(job["cuts"], 0)
                self.assertTrue(printed_nothing(emu.job_text(job)))

    def test_raw_file_holds_the_same_bytes(self):
        name, fixture, settings, options, _ = CASES[0]
        emu, job = self.rig.print_case(name, fixture, settings, options)
        sent = emu.job_bytes(job)
        out = os.path.join(self.rig.dir, "receipt_raw.bin")
        config = self.rig.config("receipt_raw", settings, 1)
        r = self.rig.run_tool(os.path.join(ORDERS, fixture), config, "--out", wine_path(out), *options)
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertEqual(read_bytes(out), sent)


if __name__ == "__main__":
    unittest.main()
