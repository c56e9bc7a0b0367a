#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""The catalogue generator's rules, checked from tables of cases without the
network; only the release check's cases run a program, the one built here.

Usage: run.py [--release-check PATH]   (default: build/tools/orvek-release-check)
"""

import argparse
import sys
import unittest
from pathlib import Path

# The generator is read from the tree, so leave no compiled copies in it.
sys.dont_write_bytecode = True
TOP = Path(__file__).resolve().parents[3]
sys.path.insert(0, str(TOP / "tools"))

import test_check  # noqa: E402
import test_naming  # noqa: E402
import test_pinning  # noqa: E402
import test_release_check  # noqa: E402
import test_writing  # noqa: E402


def suite(release_check):
    loader = unittest.defaultTestLoader
    tests = unittest.TestSuite(loader.loadTestsFromModule(module)
                               for module in (test_check, test_naming, test_pinning, test_writing))
    checks = test_release_check.ReleaseCheckTest
    tests.addTests(checks(method, release_check) for method in loader.getTestCaseNames(checks))
    return tests


def main():
    parser = argparse.ArgumentParser(description="Checks the catalogue generator's rules.")
    parser.add_argument("--release-check", type=Path, default=TOP / "build" / "tools" / "orvek-release-check",
                        help="the program's release check, which the generator pins with")
    arguments = parser.parse_args()
    result = unittest.TextTestRunner(verbosity=2).run(suite(arguments.release_check))
    return 0 if result.wasSuccessful() else 1


if __name__ == "__main__":
    sys.exit(main())
