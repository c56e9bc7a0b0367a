# SPDX-License-Identifier: GPL-3.0-or-later
"""The naming rules: which source packages are GNU projects, which upstream
versions are plain releases, and which name (folder and file) the GNU
archive gives a release, from the Homepage, debian/watch and the upstream
tarball's top folder. derive() applies them to the whole index."""

import re
from dataclasses import dataclass

from .index import (ORIG, WATCH_MEMBER, checksums, debian_tarball, debian_upstream, suites,
                    upstream_tarball)
from .model import Dropped, Release


# Source packages of GNU projects whose Homepage is the project's own site.
# Being named here only gets a package examined: it is listed only when its
# debian/watch looks for its releases in a folder of the GNU archive.
ALSO_EXAMINE = {
    "aspell": "its Homepage is aspell.net",
    "dico": "its Homepage is on puszcza.gnu.org.ua",
    "direvent": "its Homepage is on www.gnu.org.ua",
    "nettle": "its Homepage is on www.lysator.liu.se",
    "octave": "its Homepage is octave.org",
    "rush": "its Homepage is on puszcza.gnu.org.ua",
    "unifont": "its Homepage is unifoundry.com",
}

# Projects that pass the rules above whose release files are not
# <name>/<name>-<version>.tar.<ext> on the archive, or not known to be.
ELSEWHERE = {
    "autogen": "its releases sit in a folder per release (rel5.18.16/)",
    "cssc": "its release files are named in capitals (CSSC-1.4.1.tar.gz)",
    "doschk": "it sits under non-gnu/ on the archive",
    "enscript": "1.6.5.90 is a test release, not on the main archive",
    "mdk": "its releases sit in a folder per release (v1.3.0/)",
    "mit-scheme": "its releases sit in a folder per release",
}

# Projects whose release, when Debian did not verify it, cannot be listed as
# a .tar.gz: the archive holds none.
NO_TAR_GZ = {
    "complexity": "no .tar.gz of this release is known to exist",
    "diffutils": "it publishes .tar.xz only",
    "ed": "it publishes .tar.lz only",
    "emms": "no .tar.gz of this release is known to exist",
    "gengetopt": "this release is published as .tar.xz",
    "jel": "no .tar.gz of this release is known to exist",
    "libcdio": "this release is published as .tar.bz2",
    "mcron": "no .tar.gz of this release is known to exist",
    "mes": "no .tar.gz of this release is known to exist",
    "ocrad": "it publishes .tar.lz only",
    "parallel": "it publishes .tar.bz2 only",
    "parted": "it publishes .tar.xz only",
    "rcs": "it publishes .tar.lz only",
    "solfege": "no .tar.gz of this release is known to exist",
}

NAME = r"[A-Za-z0-9][A-Za-z0-9+._-]*"

# A project's page on www.gnu.org; GNU gives each project the archive folder
# of the same name, so the page names the folder.
HOMEPAGE = re.compile(rf"^https?://(?:www\.)?gnu\.org/(?:software|s)/({NAME})(?:[/#?].*)?$", re.I)

# A project's page on GNU's development host: the project is GNU's, but the
# page does not say where its releases go, so only debian/watch can.
DEVELOPMENT_PAGE = re.compile(rf"^https?://(?:savannah|sv)\.gnu\.org/(?:projects|p)/({NAME})/?$", re.I)

# A folder of the GNU archive, written as debian/watch files write it.
ARCHIVE_FOLDER = re.compile(
    rf"^(?:https?|ftp)://(?:ftp\.gnu\.org/(?:pub/)?gnu|ftpmirror\.gnu\.org(?:/gnu)?)/({NAME})/?$", re.I)

# GNU's other release areas (alpha.gnu.org, non-gnu/, a folder per release):
# a watch that looks there says the release is not in gnu/<name>/.
GNU_DOWNLOADS = re.compile(r"^(?:https?|ftp)://(?:alpha|ftp|ftpmirror)\.gnu\.org/", re.I)

# What a watch pattern may put before the file's name to skip a folder part.
ANY_FOLDER = re.compile(r"^(?:\(\?:\.\*/\)\?|\(\?:\.\*\[/=\]\|\)|\(\?:\.\*/\|\.\*=\|\)|\.\*/|\.\*)")

LITERAL_NAME = re.compile(r"^(?:[A-Za-z0-9_-]|\\[.+_-])+")

WATCH_VARIABLES = {
    "@PACKAGE@": None,  # the source package's name
    "@ANY_VERSION@": r"[-_]?(\d[\-+\.:\~\da-zA-Z]*)",
    "@ARCHIVE_EXT@": r"(?i)\.(?:tar\.xz|tar\.bz2|tar\.gz|zip|tgz|tbz|txz)",
    "@SIGNATURE_EXT@": r"(?i)\.(?:tar\.xz|tar\.bz2|tar\.gz|zip|tgz|tbz|txz)\.(?:asc|pgp|gpg|sig|sign)",
}

# The version group of a watch pattern, and the extension after it.
VERSION_GROUP = re.compile(r"^\((?:[^()\\]|\\.)*\)")
EXTENSION = re.compile(r"^(?:\(\?i\))?\\?\.")
# One uversionmangle rule, s/pattern/replacement/flags with any delimiter.
SUBSTITUTION = re.compile(r"^s([^A-Za-z0-9\s])")
PLAIN_UPSTREAM = re.compile(r"^([0-9]+(?:\.[0-9]+)*)(?:\+(?:dfsg|ds)[0-9]*)?$")


def project_from_homepage(url):
    """The GNU project a Homepage names, or None when it is not a GNU page."""
    match = HOMEPAGE.match(url.strip())
    return match.group(1) if match else None


def upstream_version(debian_version):
    """The upstream release a Debian version packages; raises Dropped unless
    that follows without doubt."""
    upstream = debian_upstream(debian_version)
    match = PLAIN_UPSTREAM.match(upstream)
    if not match:
        raise Dropped(f"upstream version {upstream} is not a plain release number")
    return match.group(1)


def watch_locations(text, package):
    """The (folder address, file pattern, options) of each line of a
    debian/watch file, with uscan's @VARIABLES@ filled in for `package`."""
    lines = re.sub(r"\\\r?\n", " ", "\n".join(
        line for line in text.splitlines() if not line.lstrip().startswith("#")))
    locations = []
    for line in lines.splitlines():
        line = line.strip()
        if not line or re.match(r"^version\s*=", line):
            continue
        options = re.match(r'^(?:opts|options)=(?:"([^"]*)"|(\S*))\s*', line)
        written = ""
        if options:
            written = options.group(1) if options.group(1) is not None else options.group(2)
            line = line[options.end():]
        for variable, value in WATCH_VARIABLES.items():
            line = line.replace(variable, package if value is None else value)
        words = line.split()
        if not words:
            continue
        address = words[0]
        folder, _, last = address.rpartition("/")
        if "(" in last:
            locations.append((folder + "/", last, written))
        else:
            locations.append((address, words[1] if len(words) > 1 else None, written))
    return locations


def pattern_name(pattern):
    """The literal name a watch pattern's files begin with (hello for
    hello-(.*)\\.tar\\.gz), or None when the pattern does not begin with one."""
    if pattern is None:
        return None
    pattern = ANY_FOLDER.sub("", pattern, count=1)
    literal = LITERAL_NAME.match(pattern)
    if not literal:
        return None
    name = re.sub(r"\\(.)", r"\1", literal.group(0)).rstrip("-_.")
    return name or None


@dataclass(frozen=True)
class Watched:
    """What a debian/watch file says of a GNU release: the folder under gnu/
    it looks in, the name its files begin with, the literal text around the
    version in their names, and its uversionmangle rules."""
    folder: str
    name: str
    prefix: str
    suffix: str = ""
    mangles: tuple = ()


def pattern_parts(pattern):
    """(the literal text before the version, the literal text after it) of a
    watch pattern such as gnubg-release-@ANY_VERSION@-sources@ARCHIVE_EXT@,
    with an empty suffix when none can be read."""
    pattern = ANY_FOLDER.sub("", pattern, count=1)
    literal = LITERAL_NAME.match(pattern)
    prefix = re.sub(r"\\(.)", r"\1", literal.group(0))
    rest = pattern[literal.end():]
    rest = rest.removeprefix("[-_]?")
    group = VERSION_GROUP.match(rest)
    after = LITERAL_NAME.match(rest[group.end():]) if group else None
    suffix = re.sub(r"\\(.)", r"\1", after.group(0)) if after else ""
    if suffix and not EXTENSION.match(rest[group.end() + after.end():]):
        suffix = ""
    return prefix, suffix


def mangle_rules(options):
    """The uversionmangle rules of a watch line's options, as (pattern,
    replacement, every match) for re.sub; raises Dropped for a rule that is
    not a plain s///."""
    rules = []
    for option in re.split(r",\s*", options):
        key, _, value = option.partition("=")
        if key.strip() not in ("uversionmangle", "versionmangle"):
            continue
        for rule in filter(None, (part.strip() for part in value.split(";"))):
            match = SUBSTITUTION.match(rule)
            if not match:
                raise Dropped(f"its {WATCH_MEMBER} mangles versions with {rule}, which is not a plain s///")
            delimiter = re.escape(match.group(1))
            parts = re.split(rf"(?<!\\){delimiter}", rule[2:])
            if len(parts) != 3 or set(parts[2]) - set("gi"):
                raise Dropped(f"its {WATCH_MEMBER} mangles versions with {rule}, which is not a plain s///")
            rules.append((parts[0], re.sub(r"\$(\d)", r"\\\1", parts[1]), "g" in parts[2]))
    return tuple(rules)


def mangled(version, rules):
    """A version as uscan compares it with Debian's after the rules."""
    for pattern, replacement, every in rules:
        version = re.sub(pattern, replacement, version, count=0 if every else 1)
    return version


def watched_name(text, package):
    """What a debian/watch file says of a release in the GNU archive (a
    Watched), or None when it looks in no folder of it; raises Dropped when
    it says the releases are anywhere else or cannot be read."""
    found = set()
    for folder, pattern, options in watch_locations(text, package):
        archive = ARCHIVE_FOLDER.match(folder)
        if archive is None:
            if GNU_DOWNLOADS.match(folder):
                raise Dropped(f"its {WATCH_MEMBER} looks for releases in {folder}, not in a folder of gnu/")
            continue
        name = pattern_name(pattern)
        if name is None:
            raise Dropped(f"its {WATCH_MEMBER} names {folder} with a file pattern that does not begin with a name")
        prefix, suffix = pattern_parts(pattern)
        folder_name = archive.group(1)
        if suffix and not prefix.endswith(("-", "_")):
            raise Dropped(f"its {WATCH_MEMBER} names files {prefix}...{suffix} without saying what comes "
                          "before the version")
        if name == folder_name or (name.startswith(folder_name + "-") and suffix):
            # gnubg-release-<version>-sources: the files are the folder's
            # releases, their names written around the version.
            found.add(Watched(folder_name, folder_name, prefix, suffix, mangle_rules(options)))
        else:
            found.add(Watched(folder_name, name, prefix, "", mangle_rules(options)))
    if len({watched.folder for watched in found}) > 1:
        raise Dropped(f"its {WATCH_MEMBER} names several folders: "
                      + ", ".join(sorted({watched.folder for watched in found})))
    if len(found) > 1:
        raise Dropped(f"its {WATCH_MEMBER} names releases in {found.pop().folder}/ in several ways")
    return found.pop() if found else None


@dataclass(frozen=True)
class Naming:
    """Where the GNU archive keeps a release: the name it is listed under,
    its version as the archive writes it, its folder and its file's stem."""
    name: str
    version: str
    folder: str = ""
    stem: str = ""


def upstream_name(package, project, watch, top, upstream):
    """Where the GNU archive keeps a source package's release (a Naming):
    the folder under gnu/ and the start of the file name. `project` is what
    its Homepage says (or None), `watch` its debian/watch (None when unread,
    "" when it has none), `top` the top folder of its upstream tarball (None
    when unread). Raises Dropped unless the evidence agrees without doubt."""
    watched = watched_name(watch, package) if watch else None
    if project and watched and project != watched.folder:
        raise Dropped(f"its Homepage names the GNU project {project} but its {WATCH_MEMBER} the folder "
                      f"{watched.folder}/")
    if watched and watched.name != watched.folder:
        # Files named unlike their folder (libidn/libidn2-...) are that
        # folder's only when the project page names the folder too and the
        # tarball unpacks under the files' name.
        if project != watched.folder or top is None:
            raise Dropped(f"its {WATCH_MEMBER} finds releases named {watched.name}-... in the folder "
                          f"{watched.folder}/, and " + ("its upstream tarball could not be read" if project
                                                        else "no project page names that folder"))
    name = watched.name if watched else project
    unread = f"its Debian tarball, which holds {WATCH_MEMBER}, could not be fetched"
    if name is None:
        raise Dropped(f"its Homepage is no project page on www.gnu.org, and {unread}" if watch is None else
                      f"neither its Homepage nor its {WATCH_MEMBER} names a folder of the GNU archive")
    if name != package:
        if watched is None:
            raise Dropped(f"the Debian source is not named after the GNU project {name}, and "
                          + (unread if watch is None else f"its {WATCH_MEMBER} does not confirm the name"))
        if top is None:
            raise Dropped(f"the Debian source is not named after {name}, and its upstream tarball could not be read")
    version = upstream
    if watched and watched.mangles and top is None:
        raise Dropped(f"its {WATCH_MEMBER} mangles upstream versions, and its upstream tarball, which would say "
                      "the version, could not be read")
    if watched and watched.mangles and top.startswith(f"{name}-"):
        # The archive's version (2022.09.03), which uscan mangles into
        # Debian's (20220903): the tarball's own folder names it.
        if mangled(top[len(name) + 1:], watched.mangles) == upstream:
            version = top[len(name) + 1:]
    if top is not None and top != f"{name}-{version}":
        raise Dropped(f"its upstream tarball unpacks into {top}/, not {name}-{version}/")
    folder = watched.folder if watched and watched.folder != name else ""
    stem = f"{watched.prefix}{version}{watched.suffix}" if watched and watched.suffix else ""
    return Naming(name, version, folder, stem)


def verified_files(stanza, upstream):
    """The orig, its .asc and the Debian tarball when Debian verified the
    upstream release byte for byte; raises Dropped saying why not."""
    package, version = stanza["Package"], stanza["Version"]
    files = checksums(stanza)
    written = debian_upstream(version)
    orig = upstream_tarball(stanza)
    if orig is None:
        count = sum(1 for name in files if ORIG.match(name))
        raise Dropped(f"its source package holds {count} upstream tarballs in xz, gz or bz2")
    _, orig_version, _ = ORIG.match(orig.name).groups()
    if ORIG.match(orig.name).group(1) != package or orig_version != written:
        raise Dropped(f"its upstream tarball {orig.name} is not named after {package} {written}")
    if written != upstream:
        raise Dropped(f"Debian repacked it ({written}), so the tarball is not the upstream file")
    signature = files.get(orig.name + ".asc")
    if signature is None:
        raise Dropped(f"Debian did not verify its upstream signature (no {orig.name}.asc)")
    debian = debian_tarball(stanza)
    if debian is None:
        raise Dropped("its source package has no single Debian tarball to read the keys from")
    return orig, signature, debian


def is_candidate(package, homepage):
    """Whether a source package may be a GNU project's: its Homepage is on
    gnu.org or savannah.gnu.org, or it is one of ALSO_EXAMINE."""
    homepage = homepage.strip()
    return bool(project_from_homepage(homepage) or DEVELOPMENT_PAGE.match(homepage)) or package in ALSO_EXAMINE


def verified_in_suites(versions, upstream):
    """What Debian verified of the newest version, and then of each older
    version in another suite that carries the very same upstream tarball
    and signature, whose files a mirror may still hold when the newest
    one's are missing."""
    first = verified_files(versions[0], upstream)
    found = [(versions[0]["Version"], *first)]
    for stanza in versions[1:]:
        try:
            orig, signature, debian = verified_files(stanza, upstream)
        except Dropped:
            continue
        if (orig, signature) == first[:2]:
            found.append((stanza["Version"], orig, signature, debian))
    return tuple(found)


def derive(stanzas, evidence=None):
    """The releases the index names without doubt, sorted by name, and a
    reason for each GNU source package left out. `evidence` reads a
    package's debian/watch and the top folder of its upstream tarball;
    without it only the index counts. A release Debian verified carries its
    files in `verified`; the others say in `unpinned` why not."""
    claims = {}
    dropped = {}
    for package, versions in sorted(suites(stanzas).items()):
        stanza = versions[0]
        if not is_candidate(package, stanza.get("Homepage", "")):
            continue
        try:
            name, claim = release_of(package, versions, evidence)
            claims.setdefault(name, []).append(claim)
        except Dropped as error:
            dropped[package] = str(error)
    releases = []
    for name, packages in sorted(claims.items(), key=lambda claim: claim[0]):
        keep = [package for package, _ in packages if package == name] if len(packages) > 1 else [packages[0][0]]
        for package, release in packages:
            if keep and package == keep[0]:
                releases.append(release)
            else:
                dropped[package] = (f"the Debian source {keep[0]} packages {name} already" if keep else
                                    f"several Debian sources package {name}: "
                                    + ", ".join(other for other, _ in packages))
    return releases, dropped


def release_of(package, versions, evidence):
    """(name, (package, Release)) for a candidate source package; raises
    Dropped when it cannot be listed."""
    stanza = versions[0]
    upstream = upstream_version(stanza["Version"])
    project = project_from_homepage(stanza.get("Homepage", ""))
    watch = evidence.watch(versions) if evidence else None
    watched = watched_name(watch, package) if watch else None
    claimed = project or (watched.folder if watched else None)
    # The upstream tarball's top folder backs a name or a version that the
    # source package's own name and version do not give.
    needs_top = claimed not in (None, package) or (watched and (watched.name != package or watched.mangles))
    top = evidence.top_directory(versions) if evidence and needs_top else None
    naming = upstream_name(package, project, watch, top, upstream)
    name = naming.name
    if name in ELSEWHERE:
        raise Dropped(ELSEWHERE[name])
    where = {"folder": naming.folder, "stem": naming.stem, "source": package}
    try:
        verified = verified_in_suites(versions, upstream)
    except Dropped as why:
        if name in NO_TAR_GZ:
            raise Dropped(f"{why}, and {NO_TAR_GZ[name]}") from None
        return name, (package, Release(name, naming.version, unpinned=str(why), **where))
    archive = ORIG.match(verified[0][1].name).group(3)
    return name, (package, Release(name, naming.version, archive, verified=verified, **where))
