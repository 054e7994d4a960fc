"""The machine set-up's deb-src entries, derived from sample apt source folders (deb822 and one-line)."""
import os
import shutil
import subprocess
import tempfile
import unittest

SCRIPT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "setup-machine.sh")
MIRROR = "http://mirror.example.invalid/debian"
SECURITY = "http://mirror.example.invalid/debian-security"
KEY = "/usr/share/keyrings/sample-archive-keyring.gpg"


def stanza(uris, suites, components, keyring=None):
    lines = ["Types: deb-src", "URIs: " + uris, "Suites: " + suites, "Components: " + components]
    if keyring:
        lines.append("Signed-By: " + keyring)
    return "\n".join(lines)


class DebSrcEntryTest(unittest.TestCase):
    def derive(self, files, release="bookworm"):
        root = tempfile.mkdtemp(prefix="kesto-apt-")
        self.addCleanup(shutil.rmtree, root, True)
        os.makedirs(os.path.join(root, "sources.list.d"))
        for name, text in files.items():
            with open(os.path.join(root, name), "w") as f:
                f.write(text)
        env = dict(os.environ, KESTO_APT_DIR=root, KESTO_RELEASE=release)
        r = subprocess.run(["bash", SCRIPT, "--print-deb-src"], capture_output=True, text=True, env=env, timeout=60)
        self.assertEqual(r.returncode, 0, r.stderr)
        return r.stdout.strip()

    def test_sources_formats(self):
        cases = [
            ("deb822 with a comment inside and two stanzas",
             {"sources.list.d/debian.sources":
              "Types: deb\n# an old address\nURIs: %s\nSuites: bookworm bookworm-updates\nComponents: main contrib\n"
              "Signed-By: %s\n\nTypes: deb\nURIs: %s\nSuites: bookworm-security\nComponents: main\nSigned-By: %s\n"
              % (MIRROR, KEY, SECURITY, KEY)},
             [stanza(MIRROR, "bookworm bookworm-updates", "main contrib", KEY),
              stanza(SECURITY, "bookworm-security", "main", KEY)]),
            ("one-line with options and without",
             {"sources.list":
              "# deb http://commented.invalid/debian bookworm main\n"
              "deb [arch=amd64 signed-by=%s] %s bookworm main non-free-firmware\n"
              "deb %s bookworm-security main # trailing note\n" % (KEY, MIRROR, SECURITY)},
             [stanza(MIRROR, "bookworm", "main non-free-firmware", KEY),
              stanza(SECURITY, "bookworm-security", "main")]),
            ("other releases, disabled and third-party entries are left out",
             {"sources.list.d/debian.sources":
              "Types: deb deb-src-not\nURIs: %s\nSuites: bookworm trixie bookworm-backports\nComponents: main\n\n"
              "Types: deb\nEnabled: no\nURIs: http://off.invalid/debian\nSuites: bookworm\nComponents: main\n"
              % MIRROR,
              "sources.list.d/vendor.list": "deb https://vendor.invalid/apt vendor-bookworm main\n",
              "sources.list.d/node.sources":
              "Types: deb\nURIs: https://node.invalid\nSuites: nodistro\nComponents: main\n"},
             [stanza(MIRROR, "bookworm bookworm-backports", "main")]),
            ("a file that ends without a blank line, and the entry written earlier is not read",
             {"sources.list.d/a.sources": "Types: deb\nURIs: %s\nSuites: bookworm\nComponents: main" % MIRROR,
              "sources.list.d/kesto-deb-src.sources": stanza("http://stale.invalid", "bookworm", "main") + "\n"},
             [stanza(MIRROR, "bookworm", "main")]),
        ]
        for name, files, expected in cases:
            with self.subTest(name):
                self.assertEqual(self.derive(files), "\n\n".join(expected))

    def test_nothing_to_derive(self):
        self.assertEqual(self.derive({"sources.list": "deb %s bookworm main\n" % MIRROR}, release="trixie"), "")
        self.assertEqual(self.derive({}), "")

    def test_no_archive_address_in_the_script(self):
        with open(SCRIPT) as f:
            text = f.read()
        self.assertNotRegex(text, r"(https?|ftp)://")


if __name__ == "__main__":
    unittest.main()
