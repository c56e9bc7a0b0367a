# SPDX-License-Identifier: GPL-3.0-or-later
"""The command line: reads the index, derives and pins the releases,
prints what was left out and why, and writes or checks the outputs."""

import argparse
import sys
from pathlib import Path

from .fetching import DebianSources
from .index import parse_stanzas
from .naming import derive
from .pinning import pin_releases
from .releasecheck import ReleaseCheck
from .writing import described, outputs, stale_keys, write_atomically


def read_metadata(path, sources):
    if path:
        return Path(path).read_text(encoding="utf-8")
    return sources.index()


def releases_of(metadata, sources, release_check):
    """The releases to list, pinned where they can be, and why each GNU
    source package left out is. A release without a description is left out
    before pinning, so nothing is fetched to pin it."""
    releases, dropped = derive(parse_stanzas(metadata), sources)
    releases, waiting = described(releases)
    return pin_releases(releases, sources, release_check), dropped | waiting


def out_of_date(catalogue_path, files):
    """The files on disk that differ from what would be written, or that
    would be removed."""
    differing = [path for path, data in files.items() if not path.exists() or path.read_bytes() != data]
    return differing + stale_keys(catalogue_path, files)


def main():
    top = Path(__file__).resolve().parents[2]
    parser = argparse.ArgumentParser(
        description="Writes the bundled catalogue, its pins and keys from Debian 12's source index.")
    parser.add_argument("--metadata", help="Debian source stanzas to read instead of the source index")
    parser.add_argument("--output", type=Path, default=top / "assets" / "Pimbro.dat")
    parser.add_argument("--check", action="store_true", help="exit 1 when an output file differs")
    parser.add_argument("--release-check", type=Path, default=top / "build" / "tools" / "orvek-release-check",
                        help="the program's release check, which decides what is pinned")
    arguments = parser.parse_args()

    try:
        release_check = ReleaseCheck(arguments.release_check)
        with DebianSources() as sources:
            releases, dropped = releases_of(read_metadata(arguments.metadata, sources), sources, release_check)
        files = outputs(arguments.output, releases)
    except (RuntimeError, ValueError) as error:
        print(f"make-gnu-catalogue: {error}", file=sys.stderr)
        return 1

    pinned = sum(release.pin is not None for release in releases)
    print(f"{len(releases)} releases, {pinned} pinned; {len(dropped)} GNU source packages left out:",
          file=sys.stderr)
    for source_name, reason in dropped.items():
        print(f"  {source_name}: {reason}", file=sys.stderr)
    print("not pinned:", file=sys.stderr)
    for release in releases:
        if release.pin is None:
            print(f"  {release.name}: {release.unpinned}", file=sys.stderr)

    if arguments.check:
        differing = out_of_date(arguments.output, files)
        for path in differing:
            print(f"make-gnu-catalogue: {path} is out of date", file=sys.stderr)
        if differing:
            return 1
        print(f"{arguments.output} and its pins and keys are up to date", file=sys.stderr)
        return 0

    for path, data in files.items():
        write_atomically(path, data)
    for path in stale_keys(arguments.output, files):
        path.unlink()
    print(f"wrote {arguments.output}, its pins and {len(files) - 2} key files", file=sys.stderr)
    return 0
