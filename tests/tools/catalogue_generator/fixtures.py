# SPDX-License-Identifier: GPL-3.0-or-later
"""What the generator's tests share: source stanzas as Debian's index writes
them, GNU hello's key as gpg lists it, and stand-ins for what the generator
reads from Debian's archive."""

import base64

from make_gnu_catalogue.index import EPOCH


SOURCE_HELLO = [
    "Package: hello", "Version: 2.10-3", "Homepage: https://www.gnu.org/software/hello/",
    "Checksums-Sha256:",
    " 75296f5ef618ae2f1849e22b142a2b5ab52c452ebefa4e7b0564c44617db3790 1721 hello_2.10-3.dsc",
    " 31e066137a962676e89f69d1b65382de95a7ef7d914b8cb956f41ea72e0f516b 725946 hello_2.10.orig.tar.gz",
    " 4ea69de913428a4034d30dcdcb34ab84f5c4a76acf9040f3091f0d3fac411b60 819 hello_2.10.orig.tar.gz.asc",
    " 60ee7a466808301fbaa7fea2490b5e7a6d86f598956fb3e79c71b3295dc1f249 12684 hello_2.10-3.debian.tar.xz",
]

HELLO_KEY_COLONS = """\
pub:-:4096:1:A9553245FDE9B739:1388838455:::-:::escaESCA::::::23::0:
fpr:::::::::8ED396E37E38D471A00530D3A9553245FDE9B739:
uid:-::::1546815400::B86CE94D76E823C7308B5138E8AB7EBF093C2971::Sami Kerola <kerolasa@iki.fi>::::::::::0:
sub:e:4096:1:82A3A4B35EA3C249:1388838455:1546518455:::::e::::::23:
fpr:::::::::0A6C78B1C0D8A857EDC33CC182A3A4B35EA3C249:
sub:e:4096:1:0D46FEF7E61DBB46:1546811822:1704491822:::::s::::::23:
fpr:::::::::25999B407FB6A9B701BBF1E40D46FEF7E61DBB46:
"""


def source(package, version, files, homepage=None, salt=0):
    """A source stanza holding `files` (name: size), with made-up checksums
    that `salt` changes."""
    lines = [f"Package: {package}", f"Version: {version}",
             f"Homepage: {homepage or f'https://www.gnu.org/software/{package}/'}", "Checksums-Sha256:"]
    lines += [f" {'%064x' % (index + 1 + 100 * salt)} {size} {name}" for index, (name, size) in enumerate(files.items())]
    return lines + [""]


def verified_source(package, version, upstream, homepage=None, salt=0):
    """A source stanza of a release Debian verified, in .tar.gz."""
    no_epoch = EPOCH.sub("", version, count=1)
    return source(package, version, {f"{package}_{upstream}.orig.tar.gz": 9, f"{package}_{upstream}.orig.tar.gz.asc": 1,
                                     f"{package}_{no_epoch}.debian.tar.xz": 1}, homepage, salt)


class FakeEvidence:
    """debian/watch files and upstream top folders by source package; a
    package missing from `watches` has a Debian tarball that cannot be fetched."""

    def __init__(self, watches, tops=None):
        self.watches = watches
        self.tops = tops or {}
        self.tops_read = []

    def watch(self, versions):
        return self.watches.get(versions[0]["Package"])

    def top_directory(self, versions):
        self.tops_read.append(versions[0]["Package"])
        return self.tops.get(versions[0]["Package"])


def armored(label, data):
    return (f"-----BEGIN PGP {label}-----\nComment: made here\n\n"
            + base64.b64encode(data).decode() + f"\n=AAAA\n-----END PGP {label}-----\n").encode()
