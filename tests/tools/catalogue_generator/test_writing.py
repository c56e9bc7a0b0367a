# SPDX-License-Identifier: GPL-3.0-or-later
"""The bytes the generator writes: the catalogue, its pins and keys."""

import unittest
from dataclasses import replace

from make_gnu_catalogue.model import Pin, Release
from make_gnu_catalogue.naming import ELSEWHERE
from make_gnu_catalogue.summaries import SUMMARIES
from make_gnu_catalogue.writing import PREFIX, catalogue_bytes, item, key_files, pins_bytes


class WritingTest(unittest.TestCase):
    def test_pins_layout(self):
        pinned = Release("hello", "2.10", "gz", pin=Pin(725946, "31" * 32, ("A" * 40, "B" * 40), b"k"))
        data = pins_bytes([pinned, Release("bc", "1.07.1")]).decode("ascii")
        body = [line for line in data.splitlines() if not line.startswith("#")]
        self.assertEqual(body, [f"hello/hello-2.10.tar.gz 725946 {'31' * 32} {'A' * 40},{'B' * 40}"])
        self.assertEqual(key_files([pinned, Release("bc", "1.07.1")]), {"hello.asc": b"k"})
        # The program finds a release's keys by its folder.
        idn2 = Release("libidn2", "2.3.3", pin=Pin(1, "2" * 64, ("A" * 40,), b"idn"), folder="libidn")
        self.assertEqual(key_files([idn2]), {"libidn.asc": b"idn"})
        self.assertEqual(key_files([idn2, replace(idn2, name="libidn", folder="")]), {"libidn.asc": b"idn"})
        self.assertRaises(ValueError, key_files, [idn2, Release("libidn", "1.41", pin=Pin(1, "3" * 64, (), b"other"))])

    def test_items_are_quoted_only_when_they_hold_a_comma(self):
        self.assertEqual(item("hello", "t"), "hello")
        self.assertEqual(item("2.10, greets", "t"), '"2.10, greets"')
        for bad in ["", 'say "hi", then', 'a "word"', " leading", "tab\there", "caf\u00e9"]:
            with self.subTest(text=bad):
                self.assertRaises(ValueError, item, bad, "t")

    def test_catalogue_layout(self):
        data = catalogue_bytes([Release("hello", "2.10"), Release("grep", "3.8", "xz")])
        lines = data.decode("ascii").split("\r\n")
        self.assertEqual(lines[:4], ["2", PREFIX, "hello", '"2.10, the friendly greeting program"'])
        self.assertEqual(lines[4], "hello/hello-2.10.tar.gz")
        self.assertEqual(lines[8], "grep/grep-3.8.tar.xz")
        self.assertEqual(lines[10:], [""])
        self.assertNotIn(b"\n", data.replace(b"\r\n", b""))
        self.assertRaises(ValueError, catalogue_bytes, [Release("no-such-package", "1.0")])

    def test_every_written_text_is_usable(self):
        for name, (tagline, description) in SUMMARIES.items():
            with self.subTest(name=name):
                item(name, "heading")
                item(f"1.0, {tagline}", "subheading")
                item(description, "description")
                self.assertNotIn(name, ELSEWHERE)
