# SPDX-License-Identifier: GPL-3.0-or-later
"""The generator's self-test (make-gnu-catalogue --self-test): its rules,
checked from tables of cases, without the network."""

import base64
import hashlib
import io
import tarfile
import tempfile
import unittest
from dataclasses import replace
from pathlib import Path

from .fetching import DebianSources
from .index import (EPOCH, KEY_FILE_LIMIT, KEY_MEMBER, checksums, key_block, key_member, newest, parse_stanzas,
                    top_directory)
from .model import Dropped, Pin, Release, SourceFile
from .naming import ELSEWHERE, derive, is_candidate, project_from_homepage, upstream_name, upstream_version, watched_name
from .pinning import key_ids, pin_for, pin_release, primary_fingerprints, primary_holding, signature_block
from .releasecheck import ReleaseCheck
from .summaries import SUMMARIES
from .writing import PREFIX, catalogue_bytes, item, key_files, pins_bytes

# The program's release check, which --release-check names.
RELEASE_CHECK = Path(__file__).resolve().parents[2] / "build" / "tools" / "orvek-release-check"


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


class DerivationTest(unittest.TestCase):
    def test_upstream_versions(self):
        cases = [
            ("2.10-3", "2.10"),
            ("1:4.14-8", "4.14"),
            ("2:3.8.2+dfsg-1", "3.8.2"),
            ("2.23+dfsg1-1", "2.23"),
            ("20221122+ds-2", "20221122"),
            ("4.9-1+deb12u1", "4.9"),
            ("2.4.7-7~deb12u1", "2.4.7"),
            ("1.0-1-2", None),  # a hyphen left in the upstream part
            ("28.2+1-15", None),
            ("1.0~rc8-4", None),
            ("0.21.10-clean-1", None),
            ("4.0.33-1+really4.0.32-1", None),
            ("2.2.3pre1-8", None),
            ("10.4", None),  # native
            ("1:3.5.0", None),
        ]
        for debian, expected in cases:
            with self.subTest(debian=debian):
                if expected is None:
                    self.assertRaises(Dropped, upstream_version, debian)
                else:
                    self.assertEqual(upstream_version(debian), expected)

    def test_projects_from_homepages(self):
        cases = [
            ("https://www.gnu.org/software/hello/", "hello"),
            ("http://www.gnu.org/software/gawk/", "gawk"),
            ("http://gnu.org/software/coreutils", "coreutils"),
            ("https://gnu.org/software/gdbm", "gdbm"),
            ("https://www.gnu.org/software/global/global.html", "global"),
            ("https://www.gnu.org/software/libidn/#libidn2", "libidn"),
            ("https://www.gnu.org/software/", None),
            ("https://www.gnu.org/", None),
            ("https://savannah.gnu.org/projects/hello", None),
            ("https://example.org/gnu.org/software/hello/", None),
            ("", None),
        ]
        for url, expected in cases:
            with self.subTest(url=url):
                self.assertEqual(project_from_homepage(url), expected)

    def test_stanzas_keep_their_file_lists(self):
        (stanza,) = parse_stanzas("\n".join(SOURCE_HELLO))
        files = checksums(stanza)
        self.assertEqual(sorted(files), ["hello_2.10-3.debian.tar.xz", "hello_2.10-3.dsc",
                                         "hello_2.10.orig.tar.gz", "hello_2.10.orig.tar.gz.asc"])
        self.assertEqual(files["hello_2.10.orig.tar.gz"],
                         SourceFile("hello_2.10.orig.tar.gz", 725946,
                                    "31e066137a962676e89f69d1b65382de95a7ef7d914b8cb956f41ea72e0f516b"))

    def test_derive_keeps_only_packages_named_after_their_project(self):
        metadata = "\n".join(
            SOURCE_HELLO + [""]
            + source("gdbm", "1.23-3", {"gdbm_1.23.orig.tar.gz": 5, "gdbm_1.23-3.debian.tar.xz": 1})
            + source("automake-1.16", "1:1.16.5-1.3", {}, "https://www.gnu.org/software/automake/")
            + source("emacs", "1:28.2+1-15", {})
            + source("autogen", "1:5.18.16-5", {})
            + source("zsh", "5.9-4", {}, "https://www.zsh.org/")
        )
        releases, dropped = derive(parse_stanzas(metadata))
        self.assertEqual(releases, [Release("gdbm", "1.23"), Release("hello", "2.10")])
        self.assertEqual(sorted(dropped), ["autogen", "automake-1.16", "emacs"])
        self.assertEqual(releases[1].file_name, "hello/hello-2.10.tar.gz")
        self.assertIsNotNone(releases[1].verified)
        self.assertIsNone(releases[0].verified)

    def test_the_newest_suite_counts(self):
        metadata = "\n".join(source("sed", "4.9-1", {}) + source("sed", "4.9-1+deb12u1", {})
                             + source("tar", "1.34+dfsg-1.2", {}) + source("tar", "1.34+dfsg-1.2~deb12u1", {}))
        self.assertEqual({name: stanza["Version"] for name, stanza in newest(parse_stanzas(metadata)).items()},
                         {"sed": "4.9-1+deb12u1", "tar": "1.34+dfsg-1.2"})

    def test_only_a_release_debian_verified_is_pinned_with_its_compression(self):
        # (package, version, files, archive listed or None when left out, verified)
        cases = [
            ("grep", "3.8-5", {"grep_3.8.orig.tar.xz": 9, "grep_3.8.orig.tar.xz.asc": 1,
                               "grep_3.8-5.debian.tar.xz": 1}, "xz", True),
            ("cpio", "2.13+dfsg-7.1", {"cpio_2.13+dfsg.orig.tar.xz": 9, "cpio_2.13+dfsg.orig.tar.xz.asc": 1,
                                       "cpio_2.13+dfsg-7.1.debian.tar.xz": 1}, "gz", False),
            ("gawk", "1:5.2.1-2", {"gawk_5.2.1.orig.tar.xz": 9, "gawk_5.2.1.orig.tar.xz.asc": 1,
                                   "gawk_5.2.1-2.debian.tar.xz": 1}, "xz", True),
            ("bc", "1.07.1-3", {"bc_1.07.1.orig.tar.gz": 9, "bc_1.07.1-3.debian.tar.xz": 1}, "gz", False),
            ("m4", "1.4.19-3", {"m4_1.4.19.orig.tar.bz2": 9, "m4_1.4.19.orig.tar.bz2.asc": 1,
                                "m4_1.4.19-3.debian.tar.xz": 1}, "bz2", True),
            ("ed", "1.19-1", {"ed_1.19.orig.tar.lz": 9, "ed_1.19.orig.tar.lz.asc": 1,
                              "ed_1.19-1.debian.tar.xz": 1}, None, False),
            ("parted", "3.5-3", {"parted_3.5.orig.tar.xz": 9, "parted_3.5.orig.tar.xz.asc": 1,
                                 "parted_3.5-3.debian.tar.xz": 1}, "xz", True),
            ("diffutils", "1:3.8-4", {"diffutils_3.8.orig.tar.xz": 9, "diffutils_3.8-4.debian.tar.xz": 1},
             None, False),
            ("gzip", "1.12-1", {"gzip_1.12.orig.tar.gz": 9, "gzip_1.12.orig.tar.gz.asc": 1,
                                "gzip_1.12.orig-extra.tar.gz": 1, "gzip_1.12-1.debian.tar.xz": 1}, "gz", True),
            ("sed", "4.9-1", {"sed_4.9.orig.tar.xz": 9, "sed_4.9.orig.tar.gz": 9, "sed_4.9.orig.tar.xz.asc": 1,
                              "sed_4.9-1.debian.tar.xz": 1}, "gz", False),
            ("wget", "1.21.3-1", {"wget_1.21.3.orig.tar.gz": 9, "wget_1.21.3.orig.tar.gz.asc": 1}, "gz", False),
            ("tar", "1.34-1", {"tar_1.34.orig.tar.xz": 9, "tar_1.34.orig.tar.xz.asc": 1,
                               "tar_1.34-2.debian.tar.xz": 1}, "gz", False),
        ]
        for package, version, files, archive, verified in cases:
            with self.subTest(package=package):
                releases, dropped = derive(parse_stanzas("\n".join(source(package, version, files))))
                if archive is None:
                    self.assertEqual(releases, [])
                    self.assertIn(package, dropped)
                    continue
                (release,) = releases
                self.assertEqual(release.archive, archive)
                self.assertEqual(release.verified is not None, verified)
                self.assertEqual(bool(release.unpinned), not verified)

    def test_homepages_that_make_a_package_a_candidate(self):
        cases = [
            ("hello", "https://www.gnu.org/software/hello/", True),
            ("gdb", "https://www.gnu.org/s/gdb/", True),
            ("findutils", "https://savannah.gnu.org/projects/findutils/", True),
            ("licenseutils", "https://sv.gnu.org/p/licenseutils", True),
            ("nettle", "http://www.lysator.liu.se/~nisse/nettle/", True),  # in ALSO_EXAMINE
            ("acl", "https://savannah.nongnu.org/projects/acl/", False),
            ("zsh", "https://www.zsh.org/", False),
            ("gcc-12", "http://gcc.gnu.org/", False),
        ]
        for package, homepage, expected in cases:
            with self.subTest(package=package):
                self.assertEqual(is_candidate(package, homepage), expected)

    def test_what_a_watch_file_says_about_the_release_name(self):
        cases = [
            ("variables", "hello", "version=4\nopts=pgpsigurlmangle=s/$/.sig/ "
             "https://ftp.gnu.org/gnu/@PACKAGE@/@PACKAGE@@ANY_VERSION@@ARCHIVE_EXT@\n", ("hello", "hello")),
            ("folder, then pattern", "inetutils", "version=4\nopts=dversionmangle=s/x//,pgpsigurlmangle=s/$/.sig/ \\\n"
             "https://ftp.gnu.org/gnu/inetutils/ inetutils-([\\d.]*).tar.(?:xz|gz) debian uupdate\n", ("inetutils", "inetutils")),
            ("quoted options with spaces", "libmicrohttpd", 'version=4\nopts="pgpmode=auto, uversionmangle=s/-w32-bin//" \\\n'
             "https://ftp.gnu.org/gnu/libmicrohttpd/@PACKAGE@@ANY_VERSION@@ARCHIVE_EXT@\n", ("libmicrohttpd", "libmicrohttpd")),
            ("pub/gnu", "gdbm", "https://ftp.gnu.org/pub/gnu/gdbm/gdbm-([\\.\\d]*)\\.tar\\.gz\n", ("gdbm", "gdbm")),
            ("ftpmirror without gnu/", "glpk", "https://ftpmirror.gnu.org/glpk/glpk-([\\d\\.]+)\\.tar\\.gz\n", ("glpk", "glpk")),
            ("ftpmirror, source named otherwise", "ffcall",
             "https://ftpmirror.gnu.org/gnu/libffcall/libffcall-(.*).tar.gz\n", ("libffcall", "libffcall")),
            ("folder without a slash", "hello-traditional", "https://ftp.gnu.org/gnu/hello hello-(.*).tar.gz\n", ("hello", "hello")),
            ("any folder before the name", "units", "https://ftp.gnu.org/gnu/units/ (?:.*/)?units@ANY_VERSION@@ARCHIVE_EXT@\n",
             ("units", "units")),
            ("alternatives after the name", "wget", "https://ftp.gnu.org/gnu/wget/ \\\n"
             "(?:.*[/=]|)wget(?:[_\\-]?|[_\\-]v)(\\d\\S*)\\.(?:tar\\.xz|tar\\.gz)(?:[^\\.].*)?\n", ("wget", "wget")),
            ("other sites beside the archive", "nettle", "ftp://ftp.gnu.org/gnu/nettle/nettle-(\\d.*)\\.tar\\.gz\n"
             "http://www.lysator.liu.se/~nisse/archive/nettle-(\\d.*)\\.tar\\.gz\n", ("nettle", "nettle")),
            ("a commented-out line", "grep", "# https://alpha.gnu.org/gnu/grep/grep-(.*).tar.gz\n"
             "https://ftp.gnu.org/gnu/grep/grep-(.+)\\.tar\\.xz\n", ("grep", "grep")),
            ("only another site", "nano", "https://nano-editor.org/dist/v(\\d)+/nano-([\\d\\.]+)\\.tar\\.xz\n", None),
            ("a git repository", "auctex", 'opts="mode=git, pgpmode=none" \\\n https://git.savannah.gnu.org/git/@PACKAGE@.git \\\n'
             " refs/tags/release_([\\d]+)_([\\d]+) debian uupdate\n", None),
            ("no lines", "hello", "version=4\n", None),
            ("alpha releases", "gss", "https://alpha.gnu.org/gnu/gss/ gss-(\\d\\S+).tar.gz\n", Dropped),
            ("non-gnu/", "doschk", "ftp://ftp.gnu.org/non-gnu/doschk/doschk-(\\d\\S+)\\.tar\\.gz\n", Dropped),
            ("a folder per release", "gcc", "https://ftp.gnu.org/gnu/gcc/gcc-(12\\.[\\d\\.]*)/ gcc-([\\d\\.]+)\\.tar\\.xz\n",
             Dropped),
            ("files named unlike their folder", "gnuchess",
             "https://ftpmirror.gnu.org/chess/gnuchess-([\\d.]+)\\.tar\\.gz\n", ("chess", "gnuchess")),
            ("a name written around the version", "gnubg",
             "https://ftp.gnu.org/gnu/@PACKAGE@/ @PACKAGE@-release-@ANY_VERSION@-sources@ARCHIVE_EXT@\n", ("gnubg", "gnubg")),
            ("a word after the version", "hello", "https://ftp.gnu.org/gnu/hello/ hello-@ANY_VERSION@-src@ARCHIVE_EXT@\n",
             ("hello", "hello")),
            ("a word after the version, no separator before it", "hello",
             "https://ftp.gnu.org/gnu/hello/ hello@ANY_VERSION@-src@ARCHIVE_EXT@\n", Dropped),
            ("a name that only begins like its folder", "gnubg",
             "https://ftp.gnu.org/gnu/gnubg/ gnubg-release-@ANY_VERSION@@ARCHIVE_EXT@\n", ("gnubg", "gnubg-release")),
            ("a mangle that is not s///", "autoconf-archive", 'opts="uversionmangle=tr/a-z/A-Z/" \\\n'
             "https://ftpmirror.gnu.org/autoconf-archive/autoconf-archive-(.+)\\.tar\\.xz\n", Dropped),
            ("the same folder written two ways", "hello", "https://ftp.gnu.org/gnu/hello/hello-(.*).tar.gz\n"
             "https://ftp.gnu.org/gnu/hello/ hello-release-@ANY_VERSION@-x@ARCHIVE_EXT@\n", Dropped),
            ("a pattern without a name", "foo", "https://ftp.gnu.org/gnu/foo/ (.*)\\.tar\\.gz\n", Dropped),
            ("no pattern", "foo", "https://ftp.gnu.org/gnu/foo/\n", Dropped),
            ("two folders", "libidn", "https://ftp.gnu.org/gnu/libidn/libidn-(.*).tar.gz\n"
             "https://ftp.gnu.org/gnu/libidn2/libidn2-(.*).tar.gz\n", Dropped),
        ]
        for what, package, watch, expected in cases:
            with self.subTest(case=what):
                if expected is Dropped:
                    self.assertRaises(Dropped, watched_name, watch, package)
                else:
                    watched = watched_name(watch, package)
                    self.assertEqual(watched and (watched.folder, watched.name), expected)

    def test_the_release_name_needs_agreeing_evidence(self):
        hello_watch = "https://ftp.gnu.org/gnu/hello/hello-(.*).tar.gz\n"
        idn2_watch = "https://ftp.gnu.org/gnu/libidn/ libidn2-(\\d\\S+).tar.gz\n"
        gnubg_watch = "https://ftp.gnu.org/gnu/@PACKAGE@/ @PACKAGE@-release-@ANY_VERSION@-sources@ARCHIVE_EXT@\n"
        dated_watch = ('opts="uversionmangle=s/[-\\.]//g,pgpsigurlmangle=s/$/.sig/" \\\n'
                       "https://ftpmirror.gnu.org/autoconf-archive/autoconf-archive-(.+)\\.tar\\.xz\n")
        tasn1_watch = "https://ftp.gnu.org/gnu/libtasn1/libtasn1-@ANY_VERSION@@ARCHIVE_EXT@\n"
        # (case, package, project from the Homepage, watch, top folder, version,
        #  folder/file before .tar or None when left out)
        cases = [
            ("named after its project, nothing read", "hello", "hello", None, None, "2.10", "hello/hello-2.10"),
            ("named after its project, watch agrees", "hello", "hello", hello_watch, None, "2.10", "hello/hello-2.10"),
            ("named after its project, no watch file", "hello", "hello", "", None, "2.10", "hello/hello-2.10"),
            ("no project page, watch names it", "nettle", None,
             "https://ftp.gnu.org/gnu/nettle/nettle-(.*).tar.gz\n", None, "3.8.1", "nettle/nettle-3.8.1"),
            ("no project page, watch not read", "nettle", None, None, None, "3.8.1", None),
            ("no project page, no watch file", "rush", None, "", None, "2.3", None),
            ("named otherwise, all agree", "libtasn1-6", "libtasn1", tasn1_watch, "libtasn1-4.19.0", "4.19.0", "libtasn1/libtasn1-4.19.0"),
            ("named otherwise, no project page", "libtasn1-6", None, tasn1_watch, "libtasn1-4.19.0", "4.19.0", "libtasn1/libtasn1-4.19.0"),
            ("named otherwise, watch not read", "automake-1.16", "automake", None, None, "1.16.5", None),
            ("named otherwise, tarball not read", "libtasn1-6", "libtasn1", tasn1_watch, None, "4.19.0", None),
            ("named otherwise, tarball unpacks elsewhere", "gnu-which", None,
             "https://ftp.gnu.org/gnu/which/ which-@ANY_VERSION@@ARCHIVE_EXT@\n", "gnu-which-2.21+dfsg", "2.21", None),
            ("tarball of another version", "libtasn1-6", "libtasn1", tasn1_watch, "libtasn1-4.19.1", "4.19.0", None),
            ("project page and watch disagree", "glibc", "libc",
             "https://ftp.gnu.org/gnu/glibc/glibc-(.*).tar.xz\n", "glibc-2.36", "2.36", None),
            ("watch disagrees with the source name", "gnucobol4", "gnucobol",
             "https://ftp.gnu.org/gnu/@PACKAGE@/@PACKAGE@-(.*)\\.tar\\.xz\n", None, "4.0", None),
            ("files named unlike the folder the project page names", "libidn2", "libidn", idn2_watch,
             "libidn2-2.3.3", "2.3.3", "libidn/libidn2-2.3.3"),
            ("files named unlike their folder, no project page", "gnuchess", None,
             "https://ftpmirror.gnu.org/chess/gnuchess-([\\d.]+)\\.tar\\.gz\n", "gnuchess-6.2.9", "6.2.9", None),
            ("files named unlike their folder, tarball not read", "libidn2", "libidn", idn2_watch, None, "2.3.3",
             None),
            ("files named unlike their folder, tarball named otherwise", "libidn2", "libidn", idn2_watch,
             "libidn-2.3.3", "2.3.3", None),
            ("a name written around the version", "gnubg", "gnubg", gnubg_watch, "gnubg-1.07.001", "1.07.001",
             "gnubg/gnubg-release-1.07.001-sources"),
            ("a word after the version", "hello", "hello",
             "https://ftp.gnu.org/gnu/hello/ hello-@ANY_VERSION@-src@ARCHIVE_EXT@\n", "hello-2.10", "2.10",
             "hello/hello-2.10-src"),
            ("a version the watch mangles", "autoconf-archive", "autoconf-archive", dated_watch,
             "autoconf-archive-2022.09.03", "20220903", "autoconf-archive/autoconf-archive-2022.09.03"),
            ("a mangled version, tarball of another", "autoconf-archive", "autoconf-archive", dated_watch,
             "autoconf-archive-2022.09.04", "20220903", None),
            ("a mangled version, tarball not read", "autoconf-archive", "autoconf-archive", dated_watch, None,
             "20220903", None),
            ("a mangle that leaves the version as it is", "libmicrohttpd", "libmicrohttpd",
             'opts="uversionmangle=s/-w32-bin//" https://ftp.gnu.org/gnu/libmicrohttpd/@PACKAGE@@ANY_VERSION@'
             "@ARCHIVE_EXT@\n", "libmicrohttpd-0.9.75", "0.9.75", "libmicrohttpd/libmicrohttpd-0.9.75"),
        ]
        for what, package, project, watch, top, version, expected in cases:
            with self.subTest(case=what):
                if expected is None:
                    self.assertRaises(Dropped, upstream_name, package, project, watch, top, version)
                else:
                    naming = upstream_name(package, project, watch, top, version)
                    self.assertEqual(f"{naming.folder or naming.name}/{naming.stem or f'{naming.name}-{naming.version}'}",
                                     expected)

    def test_derive_maps_sources_to_release_names(self):
        metadata = "\n".join(
            verified_source("hello", "2.10-3", "2.10")
            + source("hello-traditional", "2.10-6", {"hello-traditional_2.10.orig.tar.gz": 9},
                     "https://www.gnu.org/software/hello/")
            + verified_source("libtasn1-6", "4.19.0-2+deb12u1", "4.19.0", "https://www.gnu.org/software/libtasn1/")
            + verified_source("nettle", "3.8.1-2", "3.8.1", "http://www.lysator.liu.se/~nisse/nettle/")
            + verified_source("findutils", "4.9.0-4", "4.9.0", "https://savannah.gnu.org/projects/findutils/")
            + source("guile-2.2", "2.2.7-9", {}, "http://www.gnu.org/software/guile/")
            + source("guile-3.0", "3.0.8-2", {}, "http://www.gnu.org/software/guile/")
            + verified_source("zsh", "5.9-4", "5.9", "https://www.zsh.org/")
        )
        evidence = FakeEvidence(
            {"hello": "", "hello-traditional": "https://ftp.gnu.org/gnu/hello hello-(.*).tar.gz\n",
             "libtasn1-6": "https://ftp.gnu.org/gnu/libtasn1/libtasn1-@ANY_VERSION@@ARCHIVE_EXT@\n",
             "nettle": "https://ftp.gnu.org/gnu/nettle/nettle-(\\d.*)\\.tar\\.gz\n",
             "findutils": "https://ftp.gnu.org/gnu/findutils/ @PACKAGE@@ANY_VERSION@@ARCHIVE_EXT@\n",
             "guile-2.2": "https://ftp.gnu.org/gnu/guile/guile-(2\\.2.*).tar.gz\n",
             "guile-3.0": "https://ftp.gnu.org/gnu/guile/guile-(3.*).tar.gz\n"},
            {"hello-traditional": "hello-2.10", "libtasn1-6": "libtasn1-4.19.0",
             "guile-2.2": "guile-2.2.7", "guile-3.0": "guile-3.0.8"})
        releases, dropped = derive(parse_stanzas(metadata), evidence)
        self.assertEqual([(release.file_name, release.source) for release in releases],
                         [("findutils/findutils-4.9.0.tar.gz", "findutils"), ("hello/hello-2.10.tar.gz", "hello"),
                          ("libtasn1/libtasn1-4.19.0.tar.gz", "libtasn1-6"), ("nettle/nettle-3.8.1.tar.gz", "nettle")])
        self.assertTrue(all(release.verified for release in releases))
        self.assertEqual(sorted(dropped), ["guile-2.2", "guile-3.0", "hello-traditional"])
        self.assertIn("hello already", dropped["hello-traditional"])
        self.assertIn("several Debian sources", dropped["guile-3.0"])
        # The upstream tarball is read only for a source named unlike its release.
        self.assertEqual(sorted(evidence.tops_read), ["guile-2.2", "guile-3.0", "hello-traditional", "libtasn1-6"])

    def test_an_older_suite_with_the_same_tarball_is_kept_as_a_fallback(self):
        cases = [
            ("same tarball and signature", 0, ["3.5-3+deb12u1", "3.5-3"]),
            ("another tarball", 1, ["3.5-3+deb12u1"]),
        ]
        for what, salt, expected in cases:
            with self.subTest(case=what):
                metadata = "\n".join(verified_source("parted", "3.5-3", "3.5", salt=salt)
                                     + verified_source("parted", "3.5-3+deb12u1", "3.5"))
                (release,), _ = derive(parse_stanzas(metadata))
                self.assertEqual([version for version, *_ in release.verified], expected)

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

    # How gpgv's status lines are judged is the release check's to say, and
    # tests/downloads/tst_releasecheck.cpp holds its table; here the generator
    # asks the built tool about a real release, as it does for every pin.
    def test_the_release_check_decides_on_the_real_hello_release(self):
        fixture = Path(__file__).resolve().parents[2] / "tests" / "downloads" / "fixtures" / "hello-2.10"
        release = (fixture / "hello-2.10.tar.gz").read_bytes()
        flipped = bytearray(release)
        flipped[1000] ^= 1
        flipped = bytes(flipped)
        keys, signature = (fixture / "signing-key.asc").read_bytes(), (fixture / "hello-2.10.tar.gz.asc").read_bytes()
        hello = "8ED396E37E38D471A00530D3A9553245FDE9B739"

        def pin(data, fingerprint=hello):
            return f"hello/hello-2.10.tar.gz {len(data)} {hashlib.sha256(data).hexdigest()} {fingerprint}"

        class Offline(DebianSources):
            def __init__(self, folder):
                self.folder = Path(folder)

        with tempfile.TemporaryDirectory() as folder:
            # Two copies of the same key, as two packages would ship it.
            merged = Offline(folder).merged_key([keys, keys], hello)
            self.assertEqual(sorted(Path(folder).iterdir()), [])
        check = ReleaseCheck(RELEASE_CHECK)
        # (case, file, pin line, keys, what the check says: the start of its line, Dropped or RuntimeError)
        cases = [
            # Its signing subkey expired in January 2024, long after it signed the release.
            ("the pinned release", release, pin(release), keys, "signed: Signed by Sami Kerola"),
            ("the key merged from its copies", release, pin(release), merged, "signed: Signed by Sami Kerola"),
            ("one byte flipped, pinned as it is", flipped, pin(flipped), keys, Dropped),
            ("one byte flipped, pinned as released", flipped, pin(release), keys, Dropped),
            ("pinned to another primary key", release, pin(release, "0" * 40), keys, Dropped),
            ("keys of no one who signed it", release, pin(release), armored("PUBLIC KEY BLOCK", b"\x99 none"), Dropped),
            ("a pin line that does not parse", release, "hello/hello-2.10.tar.gz 12", keys, RuntimeError),
        ]
        for what, data, line, key_file, expected in cases:
            with self.subTest(case=what):
                if isinstance(expected, str):
                    self.assertTrue(check.verdict(line, key_file, data, signature).startswith(expected))
                else:
                    self.assertRaises(expected, check.verdict, line, key_file, data, signature)

    def test_a_missing_release_check_says_to_build(self):
        with tempfile.TemporaryDirectory() as folder:
            with self.assertRaisesRegex(RuntimeError, r"build the project first \(scripts/build\)"):
                ReleaseCheck(Path(folder) / "orvek-release-check")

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

    def test_top_directory_of_an_upstream_tarball(self):
        def tarball(*names, mode="w:gz", format=tarfile.GNU_FORMAT):
            buffer = io.BytesIO()
            # A git archive tarball begins with a global pax header.
            headers = {"comment": "0123abcd"} if format == tarfile.PAX_FORMAT else None
            with tarfile.open(fileobj=buffer, mode=mode, format=format, pax_headers=headers) as archive:
                for name in names:
                    member = tarfile.TarInfo(name)
                    member.type = tarfile.DIRTYPE if name.endswith("/") else tarfile.REGTYPE
                    archive.addfile(member, io.BytesIO(b"") if member.isfile() else None)
            return buffer.getvalue()

        self.assertEqual(top_directory(tarball("hello-2.10/", "hello-2.10/README")), "hello-2.10")
        self.assertEqual(top_directory(tarball("./grub-2.06/configure", mode="w:xz")), "grub-2.06")
        self.assertEqual(top_directory(tarball("pspp-1.6.2/NEWS", mode="w:bz2", format=tarfile.PAX_FORMAT)),
                         "pspp-1.6.2")
        self.assertRaises(Dropped, top_directory, tarball())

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
