# SPDX-License-Identifier: GPL-3.0-or-later
"""Fetching from Debian's archive: a private apt set-up in a temporary
folder that reads Debian 12's source index and fetches files of source
packages, checked against the index's SHA-256, and a GnuPG home of its own
for the questions the pinning asks."""

import os
import re
import shutil
import subprocess
import tarfile
import tempfile
from pathlib import Path

from .index import (KEY_MEMBER, WATCH_MEMBER, debian_tarball, key_block, tar_member, top_directory,
                    upstream_tarball)
from .model import Dropped


# Debian 12 and its updates, read as a source index only.
DEBIAN_SOURCES = """\
Types: deb-src
URIs: http://deb.debian.org/debian
Suites: bookworm bookworm-updates
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg

Types: deb-src
URIs: http://deb.debian.org/debian-security
Suites: bookworm-security
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
"""

PRINTED_URI = re.compile(r"^'([^']+)' (\S+) ([0-9]+) SHA256:([0-9a-f]{64})$")


class DebianSources:
    """A private view of Debian 12's source index in a temporary folder,
    which is removed when the `with` block ends."""

    def __enter__(self):
        self.folder = Path(tempfile.mkdtemp(prefix="make-gnu-catalogue."))
        try:
            os.chmod(self.folder, 0o755)
            self.fetched = {}
            # The debian/upstream/signing-key.asc of each Debian tarball read, by source package.
            self.signing_keys = {}
            (self.folder / "sources.sources").write_text(DEBIAN_SOURCES)
            for sub in ("lists/partial", "cache/archives/partial", "fetched"):
                (self.folder / sub).mkdir(parents=True)
            (self.folder / "gnupg").mkdir(mode=0o700)
            self.options = [
                "-o", f"Dir::Etc::sourcelist={self.folder / 'sources.sources'}",
                "-o", "Dir::Etc::sourceparts=-",
                "-o", f"Dir::State::Lists={self.folder / 'lists'}",
                "-o", f"Dir::Cache={self.folder / 'cache'}",
            ]
            self.run(["apt-get", "-qq", *self.options, "update"])
        except BaseException:
            shutil.rmtree(self.folder, ignore_errors=True)
            raise
        return self

    def __exit__(self, *exception):
        shutil.rmtree(self.folder, ignore_errors=True)

    def run(self, command):
        try:
            result = subprocess.run(command, check=True, capture_output=True,
                                    env=dict(os.environ, LC_ALL="C", GNUPGHOME=str(self.folder / "gnupg")))
        except (OSError, subprocess.CalledProcessError) as error:
            # The last line of the tool's complaint says what went wrong.
            lines = (getattr(error, "stderr", b"") or str(error).encode()).decode(errors="replace").splitlines()
            raise RuntimeError(f"{Path(command[0]).name} {Path(command[-2]).name} failed: {lines[-1] if lines else error}")
        return result.stdout.decode("utf-8", errors="replace")

    def index(self):
        files = self.run(["apt-get", *self.options, "indextargets", "--format", "$(FILENAME)",
                          "Created-By: Sources"]).split()
        return "\n\n".join(self.run(["/usr/lib/apt/apt-helper", "cat-file", name]) for name in files)

    def fetch(self, package, version, wanted):
        """The bytes of some files of a source package, fetched by apt and
        checked against the index's SHA-256."""
        uris = {}
        for line in self.run(["apt-get", "-qq", *self.options, "source", "--print-uris",
                              f"{package}={version}"]).splitlines():
            match = PRINTED_URI.match(line.strip())
            if match:
                uris[match.group(2)] = (match.group(1), match.group(4))
        contents = []
        for file in wanted:
            if file.sha256 not in self.fetched:
                if uris.get(file.name, (None, None))[1] != file.sha256:
                    raise Dropped(f"apt offers no {file.name} with the index's checksum")
                target = self.folder / "fetched" / file.name
                self.run(["/usr/lib/apt/apt-helper", "-qq", "download-file", uris[file.name][0], str(target),
                          f"SHA256:{file.sha256}"])
                self.fetched[file.sha256] = target.read_bytes()
                target.unlink()
            contents.append(self.fetched[file.sha256])
        return contents

    def first_fetched(self, versions, file_of):
        """The bytes of file_of(stanza) from the newest version whose file
        can be fetched, or None when none can."""
        for stanza in versions:
            file = file_of(stanza)
            if file is None:
                continue
            try:
                (data,) = self.fetch(stanza["Package"], stanza["Version"], [file])
                return data
            except (Dropped, RuntimeError):
                continue
        return None

    def watch(self, versions):
        """The debian/watch of a source package ("" when it has none), or
        None when no Debian tarball of it can be fetched or read."""
        tarball = self.first_fetched(versions, debian_tarball)
        if tarball is None:
            return None
        try:
            watch = tar_member(tarball, WATCH_MEMBER)
            keys = tar_member(tarball, KEY_MEMBER)
        except (Dropped, tarfile.TarError):
            return None
        if keys is not None:
            self.signing_keys[versions[0]["Package"]] = key_block(keys)
        return watch.decode("utf-8", errors="replace") if watch is not None else ""

    def top_directory(self, versions):
        """The top folder of a source package's upstream tarball, or None
        when it cannot be fetched or read."""
        orig = self.first_fetched(versions, upstream_tarball)
        try:
            return top_directory(orig) if orig is not None else None
        except (Dropped, tarfile.TarError, EOFError, OSError):
            return None

    def gpg(self, data, *arguments):
        """gpg's answer about some bytes, in this folder's own GnuPG home."""
        path = self.folder / "gpg-input"
        path.write_bytes(data)
        try:
            return self.run(["gpg", "--batch", "--no-auto-check-trustdb", *arguments, str(path)])
        finally:
            path.unlink()

    def merged_key(self, copies, fingerprint):
        """One primary key, armored, as gpg makes it of several copies: each
        copy may carry self-signatures (a later expiry, a new subkey) that
        the others lack."""
        home = self.folder / "merging"
        home.mkdir(mode=0o700)
        try:
            for index, keys in enumerate(copies):
                path = self.folder / f"copy-{index}.asc"
                path.write_bytes(keys)
                self.run(["gpg", "--batch", "--homedir", str(home), "--import", str(path)])
                path.unlink()
            exported = self.run(["gpg", "--batch", "--homedir", str(home), "--armor", "--export", fingerprint])
        finally:
            shutil.rmtree(home, ignore_errors=True)
        if not exported.strip():
            raise Dropped(f"gpg exports no key {fingerprint} from its copies")
        return exported.encode("ascii")
