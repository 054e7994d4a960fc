"""Printer test pages printed end to end, on the order sheets' rig: KestoPrintTool.exe --layout
testpage under Wine lays the page out and sends it through the real command layer and LAN port to
the printer emulator on 127.0.0.1; each job's trace, with the time of printing masked, must equal its
checked-in golden (printing/tests/golden/NAME.trace) and show no printer fault. The start-up check
(--setup-only) connects and disconnects without a byte.

KESTO_UPDATE_GOLDEN=1 rewrites the goldens (look at each job's PNG before checking one in; with
KESTO_GOLDEN_PNG=DIR the pictures are copied there as NAME.png).
"""
import datetime
import os
import re
import shutil
import subprocess
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from kesto_harness import WINE64, free_loopback_port, wine_path  # noqa: E402
from test_layouts_golden import GOLDEN, PNG_DIR, TOOL, UPDATE, Rig, columns_of, read_text  # noqa: E402

TEST_PAGE = ["--layout", "testpage"]
TIME = re.compile(r"주문시간 : (\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2})\|")
MASK = "주문시간 : YYYY-MM-DD hh:mm:ss|"

# name, [PRINTER] settings beside the printer record
CASES = [
    ("test_page_42", {}),
    ("test_page_48", {"LINE": 48}),
    ("test_page_large_menu_42", {"MenunameSize": 0, "ReqCustomerSize": 1}),
    ("test_page_large_menu_48", {"LINE": 48, "MenunameSize": 0, "ReqCustomerSize": 1}),
    ("test_page_small_text_48", {"LINE": 48, "MenunameSize": 2, "ReqCustomerSize": 2, "PrintOptiongroup": 0}),
    ("test_page_no_groups_42", {"PrintOptiongroup": 0, "Printer1LineFeed": 1}),
]


def masked(trace):
    return TIME.sub(MASK, trace)


def feeds_before_cut(trace):
    lines = trace.splitlines()
    cut = lines.index("CUT")
    n = 0
    while lines[cut - 1 - n] == "FEED":
        n += 1
    return n


class TestPageRig(Rig):
    def print_page(self, name, settings, *options):
        emu, port = self.emulators[columns_of(settings)]
        config = self.config(name, settings, port, store=False)
        before = len(emu.jobs)
        # The tool needs no order file for the test page.
        r = self.run_tool_args(config, *(TEST_PAGE + list(options)))
        if r.returncode != 0:
            raise AssertionError("%s: exit %d\n%s%s" % (name, r.returncode, r.stdout.decode(errors="replace"),
                                                         r.stderr.decode(errors="replace")))
        job = emu.wait_jobs(before + 1, timeout=15)[before]
        return emu, job

    def run_tool_args(self, config, *options):
        """KestoPrintTool.exe with the Config, the log folder and the options, without an order file."""
        os.makedirs(os.path.join(self.dir, "log"), exist_ok=True)
        args = [WINE64, TOOL, "--config", wine_path(config),
                "--log", wine_path(os.path.join(self.dir, "log"))] + list(options)
        return subprocess.run(args, capture_output=True, timeout=60)

    def check_masked_golden(self, test, name, emu, job):
        golden = os.path.join(GOLDEN, name + ".trace")
        trace = masked(emu.job_text(job))
        if UPDATE:
            with open(golden, "w", encoding="utf-8", newline="\n") as f:
                f.write(trace)
            if PNG_DIR and "png" in job["files"]:
                os.makedirs(PNG_DIR, exist_ok=True)
                shutil.copyfile(emu.job_path(job, "png"), os.path.join(PNG_DIR, name + ".png"))
        test.assertEqual(job["flag_details"], [], name)
        test.assertEqual(job["ended"], "eof", name)
        test.assertEqual(job["cuts"], 1, name)
        test.assertTrue(os.path.exists(golden), "no golden for " + name)
        test.assertEqual(trace, read_text(golden), name)


class TestPageGoldenTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.rig = TestPageRig()

    @classmethod
    def tearDownClass(cls):
        cls.rig.stop()

    def test_pages_match_their_goldens(self):
        for name, settings in CASES:
            with self.subTest(name):
                emu, job = self.rig.print_page(name, settings)
                self.rig.check_masked_golden(self, name, emu, job)

    def test_order_time_is_the_time_of_printing(self):
        before = datetime.datetime.now().replace(microsecond=0)
        emu, job = self.rig.print_page("time", {})
        after = datetime.datetime.now()
        times = TIME.findall(emu.job_text(job))
        self.assertEqual(len(times), 1)
        printed = datetime.datetime.strptime(times[0], "%Y-%m-%d %H:%M:%S")
        # Wine's local time is the host's: the printed time lies within the tool's run.
        self.assertTrue(before - datetime.timedelta(seconds=1) <= printed <= after, (before, printed, after))

    def test_line_feed_changes_only_the_feed_before_the_cut(self):
        traces = {}
        for feeds in range(1, 6):
            with self.subTest(feeds):
                emu, job = self.rig.print_page("feeds%d" % feeds, {"Printer1LineFeed": feeds})
                trace = masked(emu.job_text(job))
                self.assertEqual(feeds_before_cut(trace), feeds)
                lines = trace.splitlines()
                cut = lines.index("CUT")
                traces[feeds] = lines[:cut - feeds] + lines[cut:]
        self.assertEqual(len({tuple(t) for t in traces.values()}), 1)

    def test_setup_only_connects_without_a_byte(self):
        # The start-up check: the printer is opened and the page set up, then the printer is closed.
        for settings in ({}, {"LINE": 48}):
            with self.subTest(settings):
                emu, job = self.rig.print_page("setup", settings, "--setup-only")
                self.assertEqual(job["bytes"], 0)
                self.assertEqual(job["ended"], "eof")
                self.assertEqual(job["cuts"], 0)

    def test_setup_only_reports_an_unreachable_printer(self):
        config = self.rig.config("unreachable", {}, free_loopback_port(), store=False)
        r = self.rig.run_tool_args(config, *(TEST_PAGE + ["--setup-only"]))
        self.assertEqual(r.returncode, 3, r.stderr)

    def test_test_page_takes_no_order_file(self):
        emu, port = self.rig.emulators[42]
        config = self.rig.config("usage", {}, port, store=False)
        before = len(emu.jobs)
        r = self.rig.run_tool_args(config, "some_order.json", *TEST_PAGE)
        self.assertEqual(r.returncode, 64, r.stderr)
        self.assertEqual(len(emu.jobs), before)


if __name__ == "__main__":
    unittest.main()
