"""A build's verdict: scripts/build.sh's exit code and message when a step fails (run on a fake checkout
whose cmake and dependency script fail on cue), and the check of the programs a build makes
(scripts/check_shipped_paths.py on a folder with a missing, stale or path-naming program)."""
import os
import shutil
import stat
import subprocess
import tempfile
import unittest

SCRIPTS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")

# Stands in for cmake: a configure writes the build folder's files, a build prints progress and, on cue
# (FAKE_FAIL holds "configure:ARCH" or "build:ARCH"), a compiler error. Each call goes to FAKE_CALLS.
FAKE_CMAKE = r"""#!/usr/bin/env bash
if [ "$1" = --build ]; then
  arch=$(basename "$2")
  echo "build $arch" >>"$FAKE_CALLS"
  echo "[ 50%] Building CXX object common/CMakeFiles/kesto_common.dir/CSimpleLog.cpp.obj"
  case " $FAKE_FAIL " in
    *" build:$arch "*)
      echo "common/CSimpleLog.cpp:900:1: error: 'this' does not name a type" >&2
      echo "gmake[2]: *** [common/CMakeFiles/kesto_common.dir/build.make:76: CSimpleLog.cpp.obj] Error 1" >&2
      exit 2 ;;
  esac
  [ -n "${FAKE_QUIET:-}" ] || echo "[100%] Linking CXX executable bin/KestoOrder.exe"
  exit 0
fi
while [ $# -gt 0 ]; do [ "$1" = -B ] && dir=$2; shift; done
arch=$(basename "$dir")
echo "configure $arch" >>"$FAKE_CALLS"
mkdir -p "$dir" && touch "$dir/CMakeCache.txt"
case " $FAKE_FAIL " in *" configure:$arch "*) echo "CMake Error: no compiler" >&2; exit 1 ;; esac
touch "$dir/Makefile"
"""

FAKE_DEPS = r"""#!/usr/bin/env bash
case " $FAKE_FAIL " in *" deps "*) echo "[deps] FATAL: no download" >&2; exit 1 ;; esac
[ "${1:-}" = --print-dir ] && echo "/nowhere/deps/$2"
exit 0
"""


def executable(path, text):
    with open(path, "w") as f:
        f.write(text)
    os.chmod(path, os.stat(path).st_mode | stat.S_IXUSR)


class BuildScriptTest(unittest.TestCase):
    def setUp(self):
        self.root = tempfile.mkdtemp(prefix="kesto-build-")
        self.addCleanup(shutil.rmtree, self.root, True)
        os.makedirs(os.path.join(self.root, "scripts"))
        os.makedirs(os.path.join(self.root, "fake-bin"))
        shutil.copy(os.path.join(SCRIPTS, "build.sh"), os.path.join(self.root, "scripts"))
        executable(os.path.join(self.root, "scripts", "build-deps.sh"), FAKE_DEPS)
        executable(os.path.join(self.root, "fake-bin", "cmake"), FAKE_CMAKE)
        self.calls = os.path.join(self.root, "calls")

    def build(self, *args, fail="", quiet=False):
        env = dict(os.environ, PATH=os.path.join(self.root, "fake-bin") + os.pathsep + os.environ["PATH"],
                   FAKE_FAIL=fail, FAKE_CALLS=self.calls, JOBS="2")
        if quiet:
            env["FAKE_QUIET"] = "1"
        r = subprocess.run(["bash", os.path.join(self.root, "scripts", "build.sh")] + list(args),
                           capture_output=True, text=True, env=env, timeout=60)
        calls = []
        if os.path.exists(self.calls):
            with open(self.calls) as f:
                calls = f.read().splitlines()
            os.unlink(self.calls)
        return r.returncode, r.stdout + r.stderr, calls

    def test_a_failed_step_fails_the_build_and_names_its_architecture(self):
        # (arguments, what fails, the failure line, the calls made)
        cases = [
            (["x86_64"], "build:x86_64", "[build] FAILED: x86_64 build (exit code 2)",
             ["configure x86_64", "build x86_64"]),
            (["i686"], "build:i686", "[build] FAILED: i686 build (exit code 2)", ["configure i686", "build i686"]),
            ([], "build:x86_64", "[build] FAILED: x86_64 build", ["configure x86_64", "build x86_64"]),
            ([], "build:i686", "[build] FAILED: i686 build",
             ["configure x86_64", "build x86_64", "configure i686", "build i686"]),
            (["all"], "configure:i686", "[build] FAILED: i686 configure (exit code 1)",
             ["configure x86_64", "build x86_64", "configure i686"]),
            (["x86_64"], "deps", "[build] FAILED: the dependencies", []),
        ]
        for args, fail, line, calls in cases:
            with self.subTest(args=args, fail=fail):
                shutil.rmtree(os.path.join(self.root, "build"), True)
                rc, out, made = self.build(*args, fail=fail)
                self.assertNotEqual(rc, 0, out)
                self.assertIn(line, out)
                self.assertEqual(made, calls)
                if fail.startswith("build:"):
                    # The compiler's error is shown, the progress lines are not.
                    self.assertIn("error: 'this' does not name a type", out)
                    self.assertNotIn("[ 50%]", out)

    def test_a_build_that_ends_well_ends_with_code_0(self):
        rc, out, calls = self.build()
        self.assertEqual((rc, calls), (0, ["configure x86_64", "build x86_64", "configure i686", "build i686"]), out)
        self.assertNotIn("FAILED", out)
        # Configured once; a build with nothing to do prints no line the filter lets through.
        rc, out, calls = self.build("i686", quiet=True)
        self.assertEqual((rc, calls), (0, ["build i686"]), out)
        self.assertEqual(out, "[build] i686\n")

    def test_a_configure_that_failed_midway_is_made_again(self):
        rc, _, _ = self.build("x86_64", fail="configure:x86_64")
        self.assertNotEqual(rc, 0)
        self.assertTrue(os.path.exists(os.path.join(self.root, "build", "x86_64", "CMakeCache.txt")))
        rc, out, calls = self.build("x86_64")
        self.assertEqual((rc, calls), (0, ["configure x86_64", "build x86_64"]), out)

    def test_an_unknown_architecture_is_refused(self):
        rc, out, calls = self.build("arm64")
        self.assertEqual((rc, calls), (2, []))
        self.assertIn("usage: build.sh", out)


class ProgramsCheckTest(unittest.TestCase):
    """A program folder, its build's list of programs and their sources; times are set by hand."""

    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="kesto-programs-")
        self.addCleanup(shutil.rmtree, self.dir, True)
        self.src = os.path.join(self.dir, "src")
        self.bin = os.path.join(self.dir, "bin")
        os.makedirs(self.src)
        os.makedirs(self.bin)
        self.write(self.src, "Main.cpp", b'#include "Main.h"\nint main() {}\n', 100)
        self.write(self.src, "Main.h", b"#pragma once\n", 100)
        self.write(self.src, "Tool.cpp", b'#include "Other.h"\nint tool;\n', 100)
        self.write(self.src, "Tool.h", b"#pragma once\n", 100)
        self.write(self.src, "App.rc", b"1 ICON app.ico\n", 100)
        self.write(self.bin, "KestoOrder.exe", b"MZ program", 200)
        self.write(self.bin, "Helper.dll", b"MZ library", 200)
        self.programs = os.path.join(self.dir, "programs.txt")
        with open(self.programs, "w") as f:
            for name, source in [("KestoOrder.exe", "Main.cpp"), ("KestoOrder.exe", "App.rc"),
                                 ("Helper.dll", "Tool.cpp")]:
                f.write("%s\t%s\n" % (name, os.path.join(self.src, source)))

    @staticmethod
    def write(folder, name, data, when):
        path = os.path.join(folder, name)
        with open(path, "wb") as f:
            f.write(data)
        os.utime(path, (when, when))

    def check(self, *extra):
        r = subprocess.run(["python3", os.path.join(SCRIPTS, "check_shipped_paths.py"), "--programs",
                            self.programs, self.bin] + list(extra), capture_output=True, text=True, timeout=60)
        return r.returncode, r.stdout + r.stderr

    def test_programs_made_by_the_last_build_pass(self):
        rc, out = self.check()
        self.assertEqual(rc, 0, out)
        self.assertIn("2 programs listed, 0 missing or older than their sources", out)
        # A header beside a source that does not include it is not one of its sources.
        os.utime(os.path.join(self.src, "Tool.h"), (300, 300))
        self.assertEqual(self.check()[0], 0)

    def test_a_missing_or_stale_program_fails(self):
        # (what the last build left: a file removed or made newer than the programs, the line that says so)
        cases = [
            ("a program missing", ("remove", "bin", "Helper.dll"), "Helper.dll: missing in {bin}"),
            ("older than a source", ("touch", "src", "App.rc"),
             "KestoOrder.exe: older than 1 of its sources, the last build did not make it ({src}/App.rc)"),
            ("older than the header its source includes", ("touch", "src", "Main.h"),
             "KestoOrder.exe: older than 1 of its sources, the last build did not make it ({src}/Main.h)"),
            ("a source gone", ("remove", "src", "Tool.cpp"), "Helper.dll: its source {src}/Tool.cpp is gone"),
        ]
        for name, (how, folder, file), line in cases:
            with self.subTest(name):
                self.setUp()
                path = os.path.join(getattr(self, folder), file)
                if how == "remove":
                    os.unlink(path)
                else:
                    os.utime(path, (300, 300))
                rc, out = self.check()
                self.assertEqual(rc, 1, out)
                self.assertIn(line.format(bin=self.bin, src=self.src), out)

    def test_a_program_that_names_a_build_machine_folder_fails(self):
        self.write(self.bin, "Helper.dll", b"MZ\0/work/src/Tool.cpp\0", 200)
        rc, out = self.check()
        self.assertEqual(rc, 1, out)
        self.assertIn("Helper.dll: /work/src/Tool.cpp", out)

    def test_an_empty_or_unlisted_build_fails(self):
        empty = os.path.join(self.dir, "empty")
        os.makedirs(empty)
        r = subprocess.run(["python3", os.path.join(SCRIPTS, "check_shipped_paths.py"), empty],
                           capture_output=True, text=True, timeout=60)
        self.assertEqual(r.returncode, 1)
        open(self.programs, "w").close()
        rc, out = self.check()
        self.assertEqual(rc, 1)
        self.assertIn("lists no programs", out)
        os.unlink(self.programs)
        self.assertEqual(self.check()[0], 1)


if __name__ == "__main__":
    unittest.main()
