# SPDX-License-Identifier: GPL-3.0-or-later
"""Pinning a release Debian verified: its signature and keys read from the
fetched files, the keys that may sign it, and the verdict on its signature."""

import base64
import re
import tarfile
from dataclasses import replace

from .index import KEY_MEMBER, key_member, top_directory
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


def primary_holding(colons, key_id):
    """The fingerprint of the primary key, not revoked, that `key_id` (the
    primary itself or one of its subkeys) belongs to in `gpg --with-colons`
    output, or None when the keys there hold no such key."""
    primary = None
    for fields in (line.split(":") for line in colons.splitlines()):
        if fields[0] == "pub":
            primary = {"revoked": fields[1] == "r", "fingerprint": None, "holds": fields[4] == key_id}
        elif fields[0] == "sub" and primary is not None and fields[4] == key_id:
            primary["holds"] = True
        elif fields[0] == "fpr" and primary is not None and primary["fingerprint"] is None:
            primary["fingerprint"] = fields[9]
        if primary and primary["holds"] and primary["fingerprint"] and not primary["revoked"]:
            return primary["fingerprint"]
    return None


def fetch_signed_files(release, sources):
    """(the .asc, the Debian tarball or None, the orig) of the first verified
    version whose three files can be fetched, else of the first whose .asc
    and orig can: a Debian tarball missing from the mirror leaves only other
    packages' copies of the keys."""
    package = release.source or release.name
    failure = None
    for version, orig, signature, debian in release.verified:
        try:
            return tuple(sources.fetch(package, version, [signature, debian, orig]))
        except (Dropped, RuntimeError) as why:
            failure = failure or why
    for version, orig, signature, debian in release.verified:
        try:
            asc, upstream = sources.fetch(package, version, [signature, orig])
            return asc, None, upstream
        except (Dropped, RuntimeError):
            continue
    raise failure


def pin_with_other_copies(release, signer, sources, release_check, own_keys, upstream, signature):
    """The release pinned to the primary key that made its signature, merged
    from its own copy (if any) and the copies that other Debian tarballs
    read hold: a package's copy may have expired before the signing while
    another package's carries the later self-signature. Raises Dropped when
    no other copy holds the key or the release check still refuses."""
    own = release.source or release.name
    holders = {}
    for package, keys in sorted(sources.signing_keys.items()):
        fingerprint = primary_holding(sources.gpg(keys, "--show-keys", "--with-colons"), signer)
        if package != own and fingerprint is not None:
            holders.setdefault(fingerprint, []).append(keys)
    if len(holders) != 1:
        raise Dropped(f"no {KEY_MEMBER} of another Debian source holds the key {signer} that made its signature"
                      if not holders else f"the key {signer} that made its signature belongs to several primary keys")
    ((fingerprint, found),) = holders.items()
    own_colons = sources.gpg(own_keys, "--show-keys", "--with-colons") if own_keys is not None else ""
    if fingerprint in primary_fingerprints(own_colons):
        found.insert(0, own_keys)
    _, orig, _, _ = release.verified[0]
    merged = sources.merged_key(found, fingerprint)
    pinned = replace(release, pin=Pin(orig.size, orig.sha256, (fingerprint,), merged))
    release_check.verdict(pin_line(pinned), merged, upstream, signature)
    return pinned


def pin_release(release, sources, release_check):
    """The release pinned from the first of its verified versions whose
    files can be fetched, when the program's own release check accepts it:
    a pin the program would refuse would delete a good download. Debian
    carrying a .asc is only a sign that it checked (gdb 13.1's does not
    match its orig). When the package's own key file is missing or the check
    refuses it, the copies of the signing key in other packages are tried."""
    asc, tarball, upstream = fetch_signed_files(release, sources)
    # The signature proves the bytes; the top folder backs the name.
    top = top_directory(upstream)
    if top != f"{release.name}-{release.version}":
        raise Dropped(f"its upstream tarball unpacks into {top}/, not {release.name}-{release.version}/")
    signature = signature_block(asc)
    packets = sources.gpg(signature, "--list-packets")
    own_keys = None
    try:
        if tarball is None:
            raise Dropped(f"its Debian tarball, which would hold {KEY_MEMBER}, is not on the mirror")
        own_keys = key_member(tarball)
        pinned = pin_for(release, packets, sources.gpg(own_keys, "--show-keys", "--with-colons"), own_keys)
        release_check.verdict(pin_line(pinned), own_keys, upstream, signature)
        return pinned
    except Dropped as why:
        own_failure = why
    try:
        return pin_with_other_copies(release, signature_key_id(packets), sources, release_check, own_keys,
                                     upstream, signature)
    except Dropped as why:
        raise Dropped(f"{own_failure}; {why}") from None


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
