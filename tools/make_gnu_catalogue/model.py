# SPDX-License-Identifier: GPL-3.0-or-later
"""The values the generator passes between its stages: a file of a source
package, a pin, a release, and Dropped, which says why a package is not
listed or a release not pinned."""

from dataclasses import dataclass, field


class Dropped(Exception):
    """A package that cannot be listed, or a release that cannot be pinned,
    with the reason why."""


@dataclass(frozen=True)
class SourceFile:
    """A file of a source package, as the index lists it."""
    name: str
    size: int
    sha256: str


@dataclass(frozen=True)
class Pin:
    size: int
    sha256: str
    fingerprints: tuple = ()
    keys: bytes = b""


@dataclass(frozen=True)
class Release:
    name: str
    version: str
    archive: str = "gz"
    # What Debian verified, before the keys are read: the orig, its .asc and
    # the Debian tarball, as files of the source package.
    verified: tuple = field(default=None, compare=False)
    pin: Pin = None
    unpinned: str = field(default="", compare=False)
    # The Debian source package, when it is not named like the release.
    source: str = field(default="", compare=False)
    # The archive's folder and the file's name before .tar, when they are
    # not <name> and <name>-<version> (libidn/, gnubg-release-1.07.001-sources).
    folder: str = ""
    stem: str = ""

    @property
    def file_name(self):
        return f"{self.folder or self.name}/{self.stem or f'{self.name}-{self.version}'}.tar.{self.archive}"
