# SPDX-License-Identifier: GPL-3.0-or-later
"""Pinning a release Debian verified: its signature and keys read from the
fetched files, the keys that may sign it, and the verdict on its signature."""

import base64
import re
import tarfile
from dataclasses import replace

from .index import KEY_MEMBER, tar_member, top_directory
from .model import Dropped, Pin
from .writing import pin_line


SIGNATURE_PACKET = re.compile(r"^:signature packet: algo [0-9]+, keyid ([0-9A-F]{16})$", re.M)

ARMOR_BEGIN = "-----BEGIN PGP SIGNATURE-----"


def primary_fingerprints(colons):
    """The fingerprints of the primary keys in `gpg --with-colons` output,
    without the revoked ones."""
    fingerprints = []
    record = None
    for line in colons.splitlines():
        fields = line.split(":")
        if fields[0] in ("pub", "sub", "sec", "ssb"):
            record = fields
        elif fields[0] == "fpr" and record is not None:
            # A key file may hold the same key twice, in two armored blocks.
            if record[0] == "pub" and record[1] != "r" and fields[9] not in fingerprints:
                fingerprints.append(fields[9])
            record = None
    return fingerprints


def key_ids(colons):
    """The key IDs of every primary key and subkey in `gpg --with-colons` output."""
    return {fields[4] for fields in (line.split(":") for line in colons.splitlines())
            if fields[0] in ("pub", "sub") and len(fields) > 4}


def signature_key_id(packets):
    """The key ID that made a detached signature, from `gpg --list-packets`."""
    found = set(SIGNATURE_PACKET.findall(packets))
    if len(found) != 1:
        raise Dropped(f"its upstream signature names {len(found)} signing keys")
    return found.pop()


def pin_for(release, signature_packets, key_colons, keys):
    """The release pinned from what was fetched; raises Dropped when the key
    file could not have made its upstream signature."""
    _, orig, _, _ = release.verified[0]
    fingerprints = primary_fingerprints(key_colons)
    if not fingerprints:
        raise Dropped(f"{KEY_MEMBER} holds no key that is not revoked")
    signer = signature_key_id(signature_packets)
    if signer not in key_ids(key_colons):
        raise Dropped(f"its upstream signature was made by key {signer}, which {KEY_MEMBER} does not hold")
    return replace(release, pin=Pin(orig.size, orig.sha256, tuple(fingerprints), keys))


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


def signature_block(asc):
    """The signature Debian keeps as <orig>.asc, which is the upstream
    signature armored once: an upstream .sig that was armored already comes
    out armored twice and is unwrapped once here."""
    text = asc.decode("ascii", errors="replace")
    lines = text.splitlines()
    if not lines or lines[0].strip() != ARMOR_BEGIN:
        return asc
    try:
        body = lines[lines.index("") + 1:]
    except ValueError:
        return asc
    encoded = "".join(line.strip() for line in body
                      if not line.startswith("=") and not line.startswith("-----END"))
    try:
        inner = base64.b64decode(encoded, validate=True)
    except ValueError:
        return asc
    return inner if inner.lstrip().startswith(ARMOR_BEGIN.encode()) else asc


def pin_release(release, sources, release_check):
    """The release pinned from the first of its verified versions whose
    signature and Debian tarball can be fetched, when the program's own
    release check accepts it: a pin the program would refuse would delete a
    good download. Debian carrying a .asc is only a sign that it checked
    (gdb 13.1's does not match its orig)."""
    failure = None
    for version, orig, signature, debian in release.verified:
        try:
            asc, tarball, upstream = sources.fetch(release.source or release.name, version,
                                                   [signature, debian, orig])
        except (Dropped, RuntimeError) as why:
            failure = failure or why
            continue
        keys = key_member(tarball)
        colons = sources.gpg(keys, "--show-keys", "--with-colons")
        packets = sources.gpg(signature_block(asc), "--list-packets")
        pinned = pin_for(release, packets, colons, keys)
        release_check.verdict(pin_line(pinned), keys, upstream, signature_block(asc))
        # The signature proves the bytes; the top folder backs the name.
        top = top_directory(upstream)
        if top != f"{release.name}-{release.version}":
            raise Dropped(f"its upstream tarball unpacks into {top}/, not {release.name}-{release.version}/")
        return pinned
    raise failure


def pin_releases(releases, sources, release_check):
    """Each release Debian verified, pinned, or listed unpinned with why."""
    pinned = []
    for release in releases:
        if release.verified is None:
            pinned.append(release)
            continue
        try:
            pinned.append(pin_release(release, sources, release_check))
        except (Dropped, RuntimeError, tarfile.TarError) as why:
            pinned.append(replace(release, unpinned=str(why)))
    return pinned
