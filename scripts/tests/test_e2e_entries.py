"""How an end-to-end script's cases become CTest entries and how CTest counts them (kesto_add_e2e in
cmake/KestoTests.cmake, tests/lib/kesto_shard.py): a small project registers a sample script the way the
e2e tests are registered (without Wine around it) and runs CTest on it."""
import os
import re
import shutil
import subprocess
import tempfile
import unittest

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))

# Each case writes its name to CASES_LOG; OUTCOME_<name> makes it fail or skip.
SCRIPT = '''import os
import unittest
from kesto_shard import load_tests  # noqa: F401


class SampleTest(unittest.TestCase):
    def run_case(self):
        name = self._testMethodName
        with open(os.environ["CASES_LOG"], "a") as f:
            f.write(os.environ.get("KESTO_ENTRY", "?") + " " + name + "\\n")
        outcome = os.environ.get("OUTCOME_" + name, "pass")
        if outcome == "skip":
            self.skipTest("the file system has no immutable flag")
        self.assertEqual(outcome, "pass")

    test_a = test_b = test_c = test_d = test_immutable = run_case


if __name__ == "__main__":
    unittest.main()
'''

PROJECT = '''cmake_minimum_required(VERSION 3.20)
project(entries NONE)
enable_testing()
include(%s/cmake/KestoTests.cmake)
set(KESTO_ISOLATE /usr/bin/env)
kesto_add_e2e(plain sample.py COST 10)
kesto_add_e2e(split sample.py COST 30 SHARDS 2 APART immutable test_immutable APART_COST 5)
get_property(tests DIRECTORY PROPERTY TESTS)
foreach(t ${tests})
  set_property(TEST ${t} APPEND PROPERTY ENVIRONMENT "KESTO_ENTRY=${t}")
endforeach()
'''


class E2eEntriesTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.dir = tempfile.mkdtemp(prefix="kesto-entries-")
        os.makedirs(os.path.join(cls.dir, "tests", "lib"))
        shutil.copy(os.path.join(ROOT, "tests", "lib", "kesto_shard.py"), os.path.join(cls.dir, "tests", "lib"))
        with open(os.path.join(cls.dir, "sample.py"), "w") as f:
            f.write(SCRIPT)
        with open(os.path.join(cls.dir, "CMakeLists.txt"), "w") as f:
            f.write(PROJECT % ROOT)
        r = subprocess.run(["cmake", "-S", cls.dir, "-B", os.path.join(cls.dir, "build")], capture_output=True,
                           text=True, timeout=120)
        if r.returncode != 0:
            raise AssertionError(r.stdout + r.stderr)

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.dir, True)

    def ctest(self, **outcomes):
        """{entry: status} and the (entry, case) pairs run, with OUTCOME_<case> set as given."""
        log = os.path.join(self.dir, "cases.log")
        if os.path.exists(log):
            os.unlink(log)
        env = dict(os.environ, CASES_LOG=log, **{"OUTCOME_" + k: v for k, v in outcomes.items()})
        r = subprocess.run(["ctest", "-j", "4"], cwd=os.path.join(self.dir, "build"), capture_output=True,
                           text=True, env=env, timeout=120)
        status = {m.group(1): m.group(2) for m in
                  re.finditer(r"Test +#\d+: (\S+) [.\s*]+(Passed|Failed|Skipped)", r.stdout)}
        with open(log) as f:
            ran = sorted(tuple(l.split()) for l in f)
        return status, ran, r.returncode

    def test_every_case_runs_once_and_the_apart_one_in_its_own_entry(self):
        status, ran, rc = self.ctest()
        self.assertEqual(rc, 0)
        self.assertEqual(status, {"plain": "Passed", "split_immutable": "Passed", "split_1": "Passed",
                                  "split_2": "Passed"})
        split = [(e, c) for e, c in ran if e.startswith("split")]
        self.assertEqual(sorted(c for _, c in split), ["test_a", "test_b", "test_c", "test_d", "test_immutable"])
        self.assertEqual([e for e, c in split if c == "test_immutable"], ["split_immutable"])
        self.assertEqual(len([c for e, c in split if e == "split_1"]), 2)

    def test_an_entry_whose_cases_passed_or_skipped_is_skipped_and_a_failure_still_fails(self):
        # The machine cannot make the apart case's fault: only that entry shows skipped.
        status, _, rc = self.ctest(test_immutable="skip")
        self.assertEqual(rc, 0)
        self.assertEqual(status, {"plain": "Skipped", "split_immutable": "Skipped", "split_1": "Passed",
                                  "split_2": "Passed"})
        # A skip beside a failure: the entry fails.
        status, _, rc = self.ctest(test_immutable="skip", test_a="fail")
        self.assertNotEqual(rc, 0)
        self.assertEqual(status["plain"], "Failed")
        self.assertEqual(status["split_immutable"], "Skipped")

    def test_a_case_named_apart_that_the_script_lacks_fails_its_entries(self):
        project = os.path.join(self.dir, "renamed")
        os.makedirs(project)
        shutil.copytree(os.path.join(self.dir, "tests"), os.path.join(project, "tests"))
        shutil.copy(os.path.join(self.dir, "sample.py"), project)
        with open(os.path.join(project, "CMakeLists.txt"), "w") as f:
            f.write((PROJECT % ROOT).replace("APART immutable test_immutable", "APART immutable test_renamed"))
        subprocess.run(["cmake", "-S", project, "-B", os.path.join(project, "build")], capture_output=True,
                       check=True, timeout=120)
        r = subprocess.run(["ctest", "-R", "split"], cwd=os.path.join(project, "build"), capture_output=True,
                           text=True, env=dict(os.environ, CASES_LOG=os.path.join(project, "cases.log")), timeout=120)
        self.assertEqual(len(re.findall(r"\*\*\*Failed", r.stdout)), 3, r.stdout)


if __name__ == "__main__":
    unittest.main()
