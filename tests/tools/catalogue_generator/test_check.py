# SPDX-License-Identifier: GPL-3.0-or-later
"""A run from an index to the files on disk, as --check compares them: what
Debian's index gains must not make the bundled files out of date."""

import tempfile
import unittest
from pathlib import Path

from fixtures import FakeEvidence, source, verified_source
from make_gnu_catalogue.cli import out_of_date, releases_of
from make_gnu_catalogue.writing import outputs, write_atomically

INDEX = (source("hello", "2.10-3", {"hello_2.10.orig.tar.gz": 9, "hello_2.10-3.debian.tar.xz": 1})
         + source("gdbm", "1.23-3", {"gdbm_1.23.orig.tar.gz": 5, "gdbm_1.23-3.debian.tar.xz": 1}))

# Made up, so that no description can ever be written for them.
FROBNICATE = source("frobnicate", "1.0-1", {"frobnicate_1.0.orig.tar.gz": 9, "frobnicate_1.0-1.debian.tar.xz": 1})
FROBNICATE_VERIFIED = verified_source("frobnicate", "1.0-1", "1.0")
LIBFROB = verified_source("libfrob-3", "3.1-2", "3.1", "https://www.gnu.org/software/libfrob/", salt=1)


class Mirror(FakeEvidence):
    """Says what was fetched, and holds none of it."""

    def __init__(self):
        super().__init__({"libfrob-3": "https://ftp.gnu.org/gnu/libfrob/libfrob-@ANY_VERSION@@ARCHIVE_EXT@\n"},
                         {"libfrob-3": "libfrob-3.1"})
        self.fetched = []

    def fetch(self, package, version, wanted):
        self.fetched.append(package)
        raise RuntimeError("apt-helper failed: E: Download Failed")


class CheckTest(unittest.TestCase):
    def test_a_package_without_a_description_leaves_the_files_as_they_are(self):
        # (case, stanzas the index gains, the sources left out for want of a description and the name they
        #  would be listed under, the files --check finds out of date)
        cases = [
            ("a new package", FROBNICATE, {"frobnicate": "frobnicate"}, []),
            ("a new package Debian verified", FROBNICATE_VERIFIED, {"frobnicate": "frobnicate"}, []),
            ("a source named unlike its release", LIBFROB, {"libfrob-3": "libfrob"}, []),
            ("two at once", FROBNICATE + LIBFROB, {"frobnicate": "frobnicate", "libfrob-3": "libfrob"}, []),
            # The check still sees a package that can be listed.
            ("a package with a description", source("sed", "4.9-1", {"sed_4.9.orig.tar.gz": 9}), {},
             ["Pimbro.dat"]),
        ]
        for what, gained, waiting, expected in cases:
            with self.subTest(case=what), tempfile.TemporaryDirectory() as folder:
                catalogue = Path(folder) / "Pimbro.dat"
                releases, _ = releases_of("\n".join(INDEX), Mirror(), None)
                for path, data in outputs(catalogue, releases).items():
                    write_atomically(path, data)

                mirror = Mirror()
                releases, dropped = releases_of("\n".join(INDEX + gained), mirror, None)
                differing = out_of_date(catalogue, outputs(catalogue, releases))
                self.assertEqual([path.name for path in differing], expected)
                summary = {package: reason for package, reason in dropped.items() if package in waiting}
                self.assertEqual(summary, {package: f"no description of {name} is written yet; add one to "
                                                    "tools/make_gnu_catalogue/summaries.py"
                                           for package, name in waiting.items()})
                # Nothing of a package left out is fetched to pin it.
                self.assertEqual(mirror.fetched, [])
