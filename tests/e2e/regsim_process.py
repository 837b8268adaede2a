"""Starts `regsim --headless` as a real process for end-to-end tests."""
import os
import shutil

from logged_process import LoggedProcess, free_port, wait_for_port

BIN_DIR = os.environ.get("REGSIM_BIN_DIR", os.path.join(os.path.dirname(__file__), "../../build/bin"))
SOURCE_DIR = os.environ.get("REGSIM_SOURCE_DIR", os.path.join(os.path.dirname(__file__), "../.."))
EXAMPLES = os.path.join(SOURCE_DIR, "examples")
# The four files of an emulator project.
PROJECT_FILES = (".RSIM", ".RSIM-R", ".RSIM-B", ".RSIM-S")


def copy_project(source, folder, name=None):
    """Copies the files of project `source` (its path without extension) that exist into
    `folder`, named `name` (the source's own name unless given)."""
    name = name or os.path.basename(source)
    for ext in PROJECT_FILES:
        if os.path.exists(source + ext):
            shutil.copy(source + ext, os.path.join(folder, name + ext))


class Regsim(LoggedProcess):
    """A headless emulator serving on `port` (a free one unless given)."""

    def __init__(self, *args, port=None, cwd=None, env=None):
        self.port = port if port is not None else free_port()
        full_env = dict(os.environ)
        full_env.setdefault("XDG_CONFIG_HOME", os.path.join(cwd or "/tmp", ".config-e2e"))
        full_env.update(env or {})
        super().__init__([os.path.join(BIN_DIR, "regsim"), "--headless", "--port", str(self.port), *args],
                         cwd=cwd, env=full_env)

    def wait_serving(self, deadline=10.0):
        self.wait_line("Emulator running", deadline)
        wait_for_port(self.port, deadline)
        return self
