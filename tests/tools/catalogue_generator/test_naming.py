# SPDX-License-Identifier: GPL-3.0-or-later
"""Which source packages are listed, under which name and version, from the
index, debian/watch and the upstream tarball's top folder."""

import io
import tarfile
import unittest

from fixtures import SOURCE_HELLO, FakeEvidence, source, verified_source
from make_gnu_catalogue.index import checksums, newest, parse_stanzas, top_directory
from make_gnu_catalogue.model import Dropped, Release, SourceFile
from make_gnu_catalogue.naming import (derive, is_candidate, project_from_homepage, upstream_name, upstream_version,
                                       watched_name)


class NamingTest(unittest.TestCase):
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
