# SPDX-License-Identifier: GPL-3.0-or-later
"""The program's own release check, asked about one file: the generator
pins a release only when orvek-release-check, built from the same
verification library that checks every download, says it is signed. So the
rules of a signature's verdict live in one place, the C++ side."""

import os
import subprocess
import tempfile
from pathlib import Path

from .model import Dropped

# orvek-release-check's exit statuses.
SIGNED = 0
REFUSED = 1


class ReleaseCheck:
    """Runs the tool at `path` on a pin line, its keys, a file and a
    signature, each written to a temporary folder of its own."""

    def __init__(self, path):
        self.path = Path(path)
        if not self.path.is_file():
            raise RuntimeError(f"no release check at {self.path}: build the project first (scripts/build)")

    def verdict(self, pin_line, keys, data, signature):
        """The line the tool prints when it says `signed`; raises Dropped with
        its reason when it refuses, RuntimeError when it cannot check."""
        with tempfile.TemporaryDirectory(prefix="make-gnu-catalogue.") as folder:
            files = {name: Path(folder) / name for name in ("keys.asc", "release", "release.sig")}
            files["keys.asc"].write_bytes(keys)
            files["release"].write_bytes(data)
            files["release.sig"].write_bytes(signature)
            try:
                result = subprocess.run([str(self.path), "--pin", pin_line, "--keys", str(files["keys.asc"]),
                                         str(files["release"]), str(files["release.sig"])],
                                        capture_output=True, env=dict(os.environ, LC_ALL="C"))
            except OSError as error:
                raise RuntimeError(f"{self.path.name} failed: {error}") from None
        line = result.stdout.decode("utf-8", errors="replace").strip()
        if result.returncode == SIGNED and line.startswith("signed: "):
            return line
        if result.returncode == REFUSED and line.startswith("refused: "):
            raise Dropped(f"the program's release check refuses it ({line.removeprefix('refused: ')})")
        complaint = result.stderr.decode("utf-8", errors="replace").strip().splitlines()
        raise RuntimeError(f"{self.path.name} ended with status {result.returncode}: "
                           + (complaint[-1] if complaint else line or "no answer"))
