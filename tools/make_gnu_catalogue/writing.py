# SPDX-License-Identifier: GPL-3.0-or-later
"""Writing the outputs: the catalogue file, the pins file and the keys
folder, as bytes that the same releases always turn into, and the writing
of them to disk."""

import os
import tempfile

from .summaries import SUMMARIES


PREFIX = "https://ftp.gnu.org/gnu/"

# The program holds at most this many entries.
CAPACITY = 10000


def item(text, what):
    """One text item of the catalogue file. Texts with a comma are quoted; a
    quoted item ends at the next double quote, so no text may hold one."""
    if not text:
        raise ValueError(f"{what} is empty")
    if not text.isascii() or not text.isprintable():
        raise ValueError(f"{what} holds a character outside printable ASCII: {text!r}")
    if '"' in text:
        raise ValueError(f"{what} holds a double quote: {text!r}")
    if text != text.strip(" "):
        raise ValueError(f"{what} begins or ends with a space: {text!r}")
    return f'"{text}"' if "," in text else text


def described(releases):
    """The releases that have a description, and a reason, by source package,
    for each one left out until a description is written. A package that
    Debian's index gains is left out rather than listed with a stand-in
    text, so the files the program ships stay as they were until someone
    describes it and runs the generator again."""
    listed, waiting = [], {}
    for release in releases:
        if release.name in SUMMARIES:
            listed.append(release)
        else:
            waiting[release.source or release.name] = (f"no description of {release.name} is written yet; "
                                                       "add one to tools/make_gnu_catalogue/summaries.py")
    return listed, waiting


def catalogue_bytes(releases):
    """The catalogue file: the entry count, the address prefix, then heading,
    subheading, file name and description of each entry, one item a line."""
    if len(releases) > CAPACITY:
        raise ValueError(f"{len(releases)} entries do not fit the program's {CAPACITY}")
    missing = [release.name for release in releases if release.name not in SUMMARIES]
    if missing:
        raise ValueError("no description written for: " + ", ".join(missing))
    lines = [str(len(releases)), item(PREFIX, "the address prefix")]
    for release in releases:
        tagline, description = SUMMARIES[release.name]
        lines += [
            item(release.name, f"{release.name}: heading"),
            item(f"{release.version}, {tagline}", f"{release.name}: subheading"),
            item(release.file_name, f"{release.name}: file name"),
            item(description, f"{release.name}: description"),
        ]
    return ("\r\n".join(lines) + "\r\n").encode("ascii")


PINS_HEADER = """\
# Releases of Pimbro.dat pinned to their size, SHA-256 and signing keys.
# Written by scripts/make-gnu-catalogue from Debian 12's source index.
# file name (as in the catalogue), size in bytes, SHA-256, allowed primary-key fingerprints
"""


def pin_line(release):
    """A pinned release's line of the pins file, without its line end."""
    pin = release.pin
    return f"{release.file_name} {pin.size} {pin.sha256} {','.join(pin.fingerprints)}"


def pins_bytes(releases):
    """The pins file: one line per pinned release, sorted like the catalogue."""
    lines = [PINS_HEADER]
    lines += [pin_line(release) + "\n" for release in releases if release.pin is not None]
    return "".join(lines).encode("ascii")


def key_files(releases):
    """The keys folder: one armored file per folder of the archive that holds
    a pinned release, named as the program looks it up."""
    files = {}
    for release in releases:
        if release.pin is None:
            continue
        name = f"{release.file_name.split('/', 1)[0]}.asc"
        if files.setdefault(name, release.pin.keys) != release.pin.keys:
            raise ValueError(f"two pinned releases in one folder need different keys in keys/{name}")
    return files


def write_atomically(path, data):
    path.parent.mkdir(parents=True, exist_ok=True)
    with tempfile.NamedTemporaryFile(dir=path.parent, prefix=path.name + ".", delete=False) as temporary:
        temporary.write(data)
    os.chmod(temporary.name, 0o644)
    os.replace(temporary.name, path)


def outputs(catalogue_path, releases):
    """Every file the script writes, by path, with its bytes."""
    folder = catalogue_path.parent
    files = {catalogue_path: catalogue_bytes(releases), folder / "Pimbro.pins": pins_bytes(releases)}
    for name, data in key_files(releases).items():
        files[folder / "keys" / name] = data
    return files


def stale_keys(catalogue_path, files):
    folder = catalogue_path.parent / "keys"
    return sorted(path for path in folder.glob("*.asc") if path not in files) if folder.is_dir() else []
