# SPDX-License-Identifier: GPL-3.0-or-later
"""The program's release check, run as the generator runs it for every pin."""

import hashlib
import tempfile
import unittest
from pathlib import Path

from fixtures import armored
from make_gnu_catalogue.fetching import DebianSources
from make_gnu_catalogue.model import Dropped
from make_gnu_catalogue.releasecheck import ReleaseCheck

FIXTURES = Path(__file__).resolve().parents[2] / "downloads" / "fixtures"


class ReleaseCheckTest(unittest.TestCase):
    """Needs the built tool, which the runner hands to each test."""

    def __init__(self, method, release_check):
        super().__init__(method)
        self.release_check = release_check

    # How gpgv's status lines are judged is the release check's to say, and
    # tests/downloads/tst_releasecheck.cpp holds its table; here the generator
    # asks the built tool about a real release, as it does for every pin.
    def test_the_release_check_decides_on_the_real_hello_release(self):
        fixture = FIXTURES / "hello-2.10"
        release = (fixture / "hello-2.10.tar.gz").read_bytes()
        flipped = bytearray(release)
        flipped[1000] ^= 1
        flipped = bytes(flipped)
        keys, signature = (fixture / "signing-key.asc").read_bytes(), (fixture / "hello-2.10.tar.gz.asc").read_bytes()
        hello = "8ED396E37E38D471A00530D3A9553245FDE9B739"

        def pin(data, fingerprint=hello):
            return f"hello/hello-2.10.tar.gz {len(data)} {hashlib.sha256(data).hexdigest()} {fingerprint}"

        class Offline(DebianSources):
            def __init__(self, folder):
                self.folder = Path(folder)

        with tempfile.TemporaryDirectory() as folder:
            # Two copies of the same key, as two packages would ship it.
            merged = Offline(folder).merged_key([keys, keys], hello)
            self.assertEqual(sorted(Path(folder).iterdir()), [])
        check = ReleaseCheck(self.release_check)
        # (case, file, pin line, keys, what the check says: the start of its line, Dropped or RuntimeError)
        cases = [
            # Its signing subkey expired in January 2024, long after it signed the release.
            ("the pinned release", release, pin(release), keys, "signed: Signed by Sami Kerola"),
            ("the key merged from its copies", release, pin(release), merged, "signed: Signed by Sami Kerola"),
            ("one byte flipped, pinned as it is", flipped, pin(flipped), keys, Dropped),
            ("one byte flipped, pinned as released", flipped, pin(release), keys, Dropped),
            ("pinned to another primary key", release, pin(release, "0" * 40), keys, Dropped),
            ("keys of no one who signed it", release, pin(release), armored("PUBLIC KEY BLOCK", b"\x99 none"), Dropped),
            ("a pin line that does not parse", release, "hello/hello-2.10.tar.gz 12", keys, RuntimeError),
        ]
        for what, data, line, key_file, expected in cases:
            with self.subTest(case=what):
                if isinstance(expected, str):
                    self.assertTrue(check.verdict(line, key_file, data, signature).startswith(expected))
                else:
                    self.assertRaises(expected, check.verdict, line, key_file, data, signature)

    def test_a_missing_release_check_says_to_build(self):
        with tempfile.TemporaryDirectory() as folder:
            with self.assertRaisesRegex(RuntimeError, r"build the project first \(scripts/build\)"):
                ReleaseCheck(Path(folder) / "orvek-release-check")
