# SPDX-License-Identifier: GPL-3.0-or-later
"""Which release is pinned to which keys: the files Debian verified, the
key that made the upstream signature, and the armor around both."""

import io
import tarfile
import unittest

from fixtures import HELLO_KEY_COLONS, SOURCE_HELLO, armored
from make_gnu_catalogue.fetching import DebianSources
from make_gnu_catalogue.index import KEY_FILE_LIMIT, KEY_MEMBER, key_block, key_member, parse_stanzas
from make_gnu_catalogue.model import Dropped
from make_gnu_catalogue.naming import derive
from make_gnu_catalogue.pinning import (key_ids, pin_for, pin_release, primary_fingerprints, primary_holding,
                                        signature_block)


class PinningTest(unittest.TestCase):
    def test_a_pin_takes_the_files_and_keys_that_the_release_check_signs(self):
        (stanza,) = parse_stanzas("\n".join(SOURCE_HELLO))
        older = dict(stanza, Version="2.10-2")
        older["Checksums-Sha256"] = stanza["Checksums-Sha256"].replace("2.10-3", "2.10-2")
        (release,), _ = derive([dict(stanza, Version="2.10-3"), older])
        packets = ":signature packet: algo 1, keyid A9553245FDE9B739\n"
        other_key = HELLO_KEY_COLONS.replace("A9553245FDE9B739", "0123456789ABCDEF").replace("8ED396E3", "0000AAAA")

        def tarball(name, data=b""):
            buffer = io.BytesIO()
            with tarfile.open(fileobj=buffer, mode="w:xz") as archive:
                member = tarfile.TarInfo(name)
                member.size = len(data)
                archive.addfile(member, io.BytesIO(data))
            return buffer.getvalue()

        class Mirror(DebianSources):
            """Serves hello's files but those of `missing` (versions, or
            "debian" for its Debian tarballs), and other packages' keys."""

            def __init__(self, missing, top, others):
                self.missing = missing
                self.files = {".asc": b"asc", ".debian.tar.xz": tarball(KEY_MEMBER, b"keys"),
                              ".orig.tar.gz": tarball(f"{top}/README")}
                self.signing_keys = others
                self.asked = []

            def fetch(self, package, version, wanted):
                self.asked.append(version)
                kinds = [next(kind for kind in self.files if file.name.endswith(kind)) for file in wanted]
                if version in self.missing or ("debian" in self.missing and ".debian.tar.xz" in kinds):
                    raise RuntimeError("apt-helper failed: E: Download Failed")
                return [self.files[kind] for kind in kinds]

            def gpg(self, data, *arguments):
                if "--show-keys" not in arguments:
                    return packets
                return other_key if data == b"other keys" else HELLO_KEY_COLONS

            def merged_key(self, copies, fingerprint):
                return b"merged " + fingerprint.encode() + b": " + b" + ".join(copies)

        class Check:
            """Says what the program's release check was asked, and signs
            only with the keys in `signs`."""

            def __init__(self, signs):
                self.signs = signs
                self.asked = []

            def verdict(self, pin_line, keys, data, signature):
                self.asked.append(keys)
                if keys not in self.signs:
                    raise Dropped("the program's release check refuses it (The signature did not verify.)")
                return "signed: Signed by Sami Kerola"

        hello = "8ED396E37E38D471A00530D3A9553245FDE9B739"
        merged = f"merged {hello}: keys + libidn keys".encode()
        # (case, what the mirror lacks, the upstream tarball's top folder, other packages' keys, the keys the
        #  check signs, the versions fetched, the keys the check was asked about, the keys pinned or an error)
        cases = [
            ("all there", set(), "hello-2.10", {}, {b"keys"}, ["2.10-3"], [b"keys"], b"keys"),
            ("the newest suite's files missing", {"2.10-3"}, "hello-2.10", {}, {b"keys"}, ["2.10-3", "2.10-2"],
             [b"keys"], b"keys"),
            ("nothing on the mirror", {"2.10-3", "2.10-2"}, "hello-2.10", {}, {b"keys"},
             ["2.10-3", "2.10-2", "2.10-3", "2.10-2"], [], RuntimeError),
            ("unpacked elsewhere", set(), "hello-2.9", {}, {b"keys"}, ["2.10-3"], [], Dropped),
            ("its copy refused, no other", set(), "hello-2.10", {}, set(), ["2.10-3"], [b"keys"], Dropped),
            ("its copy refused, another package's merged", set(), "hello-2.10", {"libidn": b"libidn keys"},
             {merged}, ["2.10-3"], [b"keys", merged], merged),
            ("no Debian tarball, another package's copy", {"debian"}, "hello-2.10", {"libidn": b"libidn keys"},
             {f"merged {hello}: libidn keys".encode()}, ["2.10-3", "2.10-2", "2.10-3"],
             [f"merged {hello}: libidn keys".encode()], f"merged {hello}: libidn keys".encode()),
            ("no Debian tarball, only another signer's keys", {"debian"}, "hello-2.10", {"gss": b"other keys"},
             {b"other keys"}, ["2.10-3", "2.10-2", "2.10-3"], [], Dropped),
            ("the merged copy refused too", set(), "hello-2.10", {"libidn": b"libidn keys"}, set(), ["2.10-3"],
             [b"keys", merged], Dropped),
        ]
        for what, missing, top, others, signs, fetched, asked, expected in cases:
            with self.subTest(case=what):
                mirror, check = Mirror(missing, top, others), Check(signs)
                if isinstance(expected, bytes):
                    pinned = pin_release(release, mirror, check).pin
                    self.assertEqual((pinned.keys, pinned.fingerprints), (expected, (hello,)))
                else:
                    self.assertRaises(expected, pin_release, release, mirror, check)
                self.assertEqual(mirror.asked, fetched)
                self.assertEqual(check.asked, asked)

    def test_the_primary_key_that_holds_a_signing_key(self):
        hello = "8ED396E37E38D471A00530D3A9553245FDE9B739"
        cases = [
            ("the primary key", HELLO_KEY_COLONS, "A9553245FDE9B739", hello),
            ("a subkey", HELLO_KEY_COLONS, "0D46FEF7E61DBB46", hello),
            ("a key it does not hold", HELLO_KEY_COLONS, "0123456789ABCDEF", None),
            ("a revoked primary key", HELLO_KEY_COLONS.replace("pub:-:", "pub:r:", 1), "0D46FEF7E61DBB46", None),
            ("the second of two keys", HELLO_KEY_COLONS.replace("A9553245FDE9B739", "0123456789ABCDEF")
             .replace(hello, "F" * 40) + HELLO_KEY_COLONS, "A9553245FDE9B739", hello),
        ]
        for what, colons, key_id, expected in cases:
            with self.subTest(case=what):
                self.assertEqual(primary_holding(colons, key_id), expected)

    def test_signature_armored_twice_is_unwrapped_once(self):
        inner = armored("SIGNATURE", b"\x88\x5e packets")
        cases = [
            ("armored once", inner, inner),
            ("armored twice", armored("SIGNATURE", inner), inner),
            ("armored three times", armored("SIGNATURE", armored("SIGNATURE", inner)), armored("SIGNATURE", inner)),
            ("binary", b"\x88\x5e packets", b"\x88\x5e packets"),
            ("broken base64", b"-----BEGIN PGP SIGNATURE-----\n\n!!!\n-----END PGP SIGNATURE-----\n", None),
        ]
        for what, asc, expected in cases:
            with self.subTest(case=what):
                self.assertEqual(signature_block(asc), asc if expected is None else expected)

    def test_keys_armored_as_a_file_are_labelled_as_keys(self):
        keys = armored("PUBLIC KEY BLOCK", b"\x99 key packets")
        self.assertEqual(key_block(keys), keys)
        self.assertEqual(key_block(armored("ARMORED FILE", b"\x99 key packets")), keys)

    def test_primary_fingerprints_and_key_ids(self):
        self.assertEqual(primary_fingerprints(HELLO_KEY_COLONS), ["8ED396E37E38D471A00530D3A9553245FDE9B739"])
        self.assertEqual(key_ids(HELLO_KEY_COLONS), {"A9553245FDE9B739", "82A3A4B35EA3C249", "0D46FEF7E61DBB46"})
        revoked = HELLO_KEY_COLONS.replace("pub:-:", "pub:r:", 1)
        self.assertEqual(primary_fingerprints(revoked), [])
        twice = HELLO_KEY_COLONS + HELLO_KEY_COLONS
        self.assertEqual(primary_fingerprints(twice), ["8ED396E37E38D471A00530D3A9553245FDE9B739"])

    def test_a_pin_needs_the_key_that_made_the_upstream_signature(self):
        (stanza,) = parse_stanzas("\n".join(SOURCE_HELLO))
        (release,), _ = derive([stanza])
        packets = ":signature packet: algo 1, keyid {}\n\tversion 4, created 1416139717\n"
        cases = [
            ("by the primary key", packets.format("A9553245FDE9B739"), HELLO_KEY_COLONS, True),
            ("by a subkey", packets.format("0D46FEF7E61DBB46"), HELLO_KEY_COLONS, True),
            ("by another key", packets.format("0123456789ABCDEF"), HELLO_KEY_COLONS, False),
            ("no signature packet", "# off=0 ctb=b4 tag=13\n", HELLO_KEY_COLONS, False),
            ("two signers", packets.format("A9553245FDE9B739") + packets.format("0123456789ABCDEF"),
             HELLO_KEY_COLONS, False),
            ("only a revoked key", packets.format("A9553245FDE9B739"),
             HELLO_KEY_COLONS.replace("pub:-:", "pub:r:", 1), False),
        ]
        for what, packets_text, colons, pinned in cases:
            with self.subTest(case=what):
                if not pinned:
                    self.assertRaises(Dropped, pin_for, release, packets_text, colons, b"keys")
                    continue
                pin = pin_for(release, packets_text, colons, b"keys").pin
                self.assertEqual((pin.size, pin.sha256, pin.fingerprints),
                                 (725946, "31e066137a962676e89f69d1b65382de95a7ef7d914b8cb956f41ea72e0f516b",
                                  ("8ED396E37E38D471A00530D3A9553245FDE9B739",)))

    def test_key_member_is_read_only_when_it_is_a_plain_file(self):
        def tarball(name, data=b"key", kind=tarfile.REGTYPE):
            buffer = io.BytesIO()
            with tarfile.open(fileobj=buffer, mode="w:xz") as archive:
                member = tarfile.TarInfo(name)
                member.type = kind
                member.size = len(data) if kind == tarfile.REGTYPE else 0
                if kind == tarfile.SYMTYPE:
                    member.linkname = "/etc/passwd"
                archive.addfile(member, io.BytesIO(data) if kind == tarfile.REGTYPE else None)
            return buffer.getvalue()

        self.assertEqual(key_member(tarball(KEY_MEMBER, b"armored")), b"armored")
        self.assertEqual(key_member(tarball("./" + KEY_MEMBER, b"armored")), b"armored")
        self.assertRaises(Dropped, key_member, tarball("debian/upstream/signing-key.pgp"))
        self.assertRaises(Dropped, key_member, tarball(KEY_MEMBER, kind=tarfile.SYMTYPE))
        self.assertRaises(Dropped, key_member, tarball(KEY_MEMBER, b"x" * (KEY_FILE_LIMIT + 1)))
