# SPDX-License-Identifier: GPL-3.0-or-later
"""Writes assets/Pimbro.dat, the catalogue the program ships with: release
tarballs of GNU packages in the GNU project's public archive, and beside it
Pimbro.pins and keys/, which pin each release that Debian verified to its
size, its SHA-256 and the OpenPGP keys of its maintainers.

    scripts/make-gnu-catalogue                  write the catalogue, the pins and the keys
    scripts/make-gnu-catalogue --check          only say whether they are up to date
    scripts/make-gnu-catalogue --metadata FILE  read source stanzas from FILE
    scripts/make-gnu-catalogue --output FILE    write the catalogue (and the others beside it) elsewhere

Which packages and which versions come from Debian 12's source package
index. The script reads it through a private source list in a temporary
folder (apt-get update with Dir::Etc::sourcelist, Dir::State::Lists and
Dir::Cache pointed there), fetches the files it needs (Debian tarballs, and
the upstream tarball and signature of each release it pins) with apt's own
clients, checked against the index's SHA-256, and removes that folder
afterwards: the machine's apt set-up is never touched.

A release is listed only when its archive file, gnu/<name>/<name>-<version>
(or <folder>/<file> as the rules below prove it), follows without doubt. Of the
suites (bookworm, its updates, its security archive) the newest version of
each source package counts, and:

  * the source package is a candidate: its Homepage is a project page,
    www.gnu.org/software/<project>/ or gnu.org/s/<project>/ (http or https,
    with or without www), or a project on savannah.gnu.org (which says the
    project is GNU's, not where its releases go), or it is named in
    ALSO_EXAMINE, GNU projects whose Homepage is their own site;
  * the version has a Debian revision (a native package has no upstream
    tarball), and with the epoch and the revision taken off, what remains is
    plain dotted digits, perhaps with a +dfsg or +ds repacking mark, which is
    dropped; anything else (28.2+1, 1.0~rc8, 0.21.10-clean) is left out;
  * the name comes from Debian's own metadata, and every piece of it that
    was read must agree:
      - a project page names <project>;
      - debian/watch (from the Debian tarball, when it can be fetched) names
        <name> when its lines that look in the GNU archive (ftp.gnu.org/gnu/,
        ftp.gnu.org/pub/gnu/ or ftpmirror.gnu.org) all look in the folder
        <name>/ for files whose pattern begins with <name>; a line that
        looks in another of GNU's release areas (alpha.gnu.org, non-gnu/, a
        folder per release) leaves the package out, and lines that look
        elsewhere (git, the project's own site) say nothing;
      - the upstream tarball's top folder is <name>-<version>/.
    A source package named <name> needs a project page or its watch file to
    say <name>. A source named otherwise (automake-1.16, libtasn1-6, grub2)
    needs its watch file to name <name> and its upstream tarball's top folder
    to be <name>-<version>/, and a project page, if it has one, to agree;
    that tarball is fetched only then. When several sources come to one
    name, the one called <name> is kept; without one, none is.
    Three shapes of a watch line are read further, each backed by the
    upstream tarball's top folder:
      - files named unlike their folder (libidn/libidn2-, chess/gnuchess-)
        are listed as <folder>/<name>-<version> when the project page names
        that folder too and the tarball unpacks into <name>-<version>/;
      - a pattern that writes literal text on both sides of the version
        (gnubg-release-@ANY_VERSION@-sources) names the file that way;
      - a uversionmangle of plain s/// rules (autoconf-archive's
        s/[-\.]//g) means the archive writes the version otherwise: the
        version is the one of the tarball's top folder, when the rules
        turn it into Debian's; without that folder the package is left out;
  * the name is not listed in ELSEWHERE below, where the archive is known to
    publish its releases under another name or in another folder.

A release is pinned when Debian verified its upstream signature and the
program's own release check accepts it: the source package carries
<source>_<version>.orig.tar.<xz|gz|bz2> and that file's .asc, the version
was not repacked, the Debian tarball holds debian/upstream/signing-key.asc
with a key whose key ID made the .asc, and orvek-release-check (built with
the project from the library that checks every download) says `signed` for
the orig, the .asc, the pin line and that key file (a .asc in the index is
only a sign that Debian checked: gdb 13.1's does not match its orig). The
orig must also unpack into <name>-<version>/. The orig is then the upstream
file byte for byte, so the catalogue names <name>/<name>-<version>.tar.<ext>
with the compression Debian verified, the pin gives the index's size and
SHA-256, the primary keys of that key file (revoked ones left out) are the
ones allowed to sign it, and the key file is copied to keys/<folder>.asc
(the program looks a release's keys up by its folder).
When the package ships no key file (or its Debian tarball is not on the
mirror), or the check refuses its copy of the key (a signature made after
that copy expired), the signer's primary key is looked for in the
debian/upstream/signing-key.asc of the other Debian tarballs read; the
copies of that one primary key are merged (gpg --import of them all, then
--export of that key), and the release is pinned to that key alone if the
check then says `signed`.

When a mirror lacks the .asc, the orig or the Debian tarball of the newest
version, an older version in another suite that carries the very same orig
and .asc (by SHA-256) is read instead. A .asc that Debian armored around an
upstream signature that was armored already is unwrapped once, and a key
file armored with `gpg --enarmor` is labelled as the key block it holds;
neither changes a byte of the keys or signature.

A release Debian verified that cannot be pinned here (its files are not on
the mirror, or the release check refuses it) is listed unpinned with the compression
Debian verified. Any other release is listed as
<name>/<name>-<version>.tar.gz, unpinned, unless NO_TAR_GZ says that the
archive holds no such file.

The texts that say what a package is (SUMMARIES) are ours and live here.
A package that qualifies without one (the index gains packages over time)
is left out, with a line among those left out that names it, and nothing
is fetched to pin it: nothing is listed without a description, and --check
keeps passing until someone writes one and runs the script again. The
output is sorted by name, so the same index always gives the same bytes.
Commit what it writes.
"""
