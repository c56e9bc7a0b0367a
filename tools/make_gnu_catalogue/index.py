# SPDX-License-Identifier: GPL-3.0-or-later
"""Reading Debian's source index and the tarballs it lists: the stanzas,
their files and checksums, the suites a package is in, and single members
of a tarball."""

import functools
import io
import re
import subprocess
import tarfile

from .model import Dropped, SourceFile


# A key file larger than this is not a package's signing keys.
KEY_FILE_LIMIT = 1 << 20

EPOCH = re.compile(r"^[0-9]+:")

CHECKSUM_LINE = re.compile(r"^([0-9a-f]{64}) ([0-9]+) (\S+)$")

ORIG = re.compile(r"^(.+)_([^_]+)\.orig\.tar\.(xz|gz|bz2)$")

KEY_MEMBER = "debian/upstream/signing-key.asc"

WATCH_MEMBER = "debian/watch"


def parse_stanzas(text):
    """The fields of each stanza of Debian control data. A field that runs
    over several lines keeps them, one per line, without their indent."""
    stanzas = []
    fields = {}
    key = None
    for line in text.splitlines():
        if not line.strip():
            if fields:
                stanzas.append(fields)
            fields = {}
            key = None
        elif line[0].isspace():
            if key is not None:
                fields[key] = (fields[key] + "\n" + line.strip()).strip("\n")
        else:
            key, _, value = line.partition(":")
            key = key.strip()
            fields[key] = value.strip()
    if fields:
        stanzas.append(fields)
    return stanzas


def debian_upstream(debian_version):
    """The upstream part of a Debian version as Debian writes it (repacking
    mark included); raises Dropped for a native version."""
    version = EPOCH.sub("", debian_version, count=1)
    if "-" not in version:
        raise Dropped(f"version {debian_version} has no Debian revision, so there is no upstream tarball")
    return version.rsplit("-", 1)[0]


def checksums(stanza):
    """The files of a source stanza by name, from its Checksums-Sha256."""
    files = {}
    for line in stanza.get("Checksums-Sha256", "").splitlines():
        match = CHECKSUM_LINE.match(line.strip())
        if match:
            files[match.group(3)] = SourceFile(match.group(3), int(match.group(2)), match.group(1))
    return files


def debian_tarball(stanza):
    """The Debian tarball of a source stanza, or None when it has no single one."""
    files = checksums(stanza)
    no_epoch = EPOCH.sub("", stanza["Version"], count=1)
    found = [files[name] for name in sorted(files)
             if re.fullmatch(re.escape(f"{stanza['Package']}_{no_epoch}.debian.tar.") + "(xz|gz|bz2)", name)]
    return found[0] if len(found) == 1 else None


def upstream_tarball(stanza):
    """The upstream tarball of a source stanza, or None when it has no single
    one in xz, gz or bz2."""
    files = checksums(stanza)
    origs = [files[name] for name in sorted(files) if ORIG.match(name)]
    return origs[0] if len(origs) == 1 else None


def suites(stanzas):
    """The stanzas of each source package, newest version first: the
    suites of Debian 12 (a point release, its updates, its security
    archive) may each hold one."""
    by_package = {}
    for stanza in stanzas:
        if "Package" in stanza and "Version" in stanza:
            by_package.setdefault(stanza["Package"], []).append(stanza)
    for versions in by_package.values():
        versions.sort(key=functools.cmp_to_key(lambda a, b: -1 if version_newer(a["Version"], b["Version"])
                                                else 1 if version_newer(b["Version"], a["Version"]) else 0))
    return by_package


def newest(stanzas):
    """One stanza per source package: of several suites, the newest version."""
    return {package: versions[0] for package, versions in suites(stanzas).items()}


def version_newer(a, b):
    return a != b and subprocess.run(["dpkg", "--compare-versions", a, "gt", b]).returncode == 0


def tar_member(tarball, name):
    """A plain file of a Debian tarball's bytes, or None when it holds none."""
    with tarfile.open(fileobj=io.BytesIO(tarball)) as archive:
        for member in archive:
            if member.name.removeprefix("./") != name:
                continue
            if not member.isfile() or member.size > KEY_FILE_LIMIT:
                raise Dropped(f"its {name} is not a plain file of a sensible size")
            return archive.extractfile(member).read()
    return None


def top_directory(orig):
    """The folder the first member of an upstream tarball lies in."""
    with tarfile.open(fileobj=io.BytesIO(orig), mode="r|*") as archive:
        for member in archive:
            return member.name.removeprefix("./").split("/", 1)[0]
    raise Dropped("its upstream tarball is empty")


def key_member(debian_tarball):
    """debian/upstream/signing-key.asc from a Debian tarball's bytes, as
    an armored key block."""
    keys = tar_member(debian_tarball, KEY_MEMBER)
    if keys is None:
        raise Dropped(f"its Debian tarball holds no {KEY_MEMBER}")
    return key_block(keys)


def key_block(keys):
    """Keys armored with `gpg --enarmor` are labelled an armored file; the
    packets inside are the keys themselves, so only the label changes."""
    if not keys.lstrip().startswith(b"-----BEGIN PGP ARMORED FILE-----"):
        return keys
    return (keys.replace(b"-----BEGIN PGP ARMORED FILE-----", b"-----BEGIN PGP PUBLIC KEY BLOCK-----", 1)
            .replace(b"-----END PGP ARMORED FILE-----", b"-----END PGP PUBLIC KEY BLOCK-----", 1))
