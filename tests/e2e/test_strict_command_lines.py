"""The headless programs are strict: a mistyped argument ends them with a word on
standard error, never serving or reading something else in its place."""
import os
import subprocess

import pytest

from regsim_process import BIN_DIR, EXAMPLES

PLANT = os.path.join(EXAMPLES, "plant.RSIM")


def run(program, *args, cwd=None, env=None):
    return subprocess.run([os.path.join(BIN_DIR, program), *args], capture_output=True, text=True, timeout=20,
                          cwd=cwd, env=dict(os.environ, LANGUAGE="en", **(env or {})))


@pytest.mark.parametrize("program, args, status, said", [
    ("regsim", ["--headless", "nosuch.RSIM", "1", "18557"], 1, "no project file 'nosuch.RSIM'"),
    ("regsim", ["--headless", "", "1", "18557"], 1, "no project file ''"),
    ("regsim", ["--headless", EXAMPLES, "1", "18557"], 1, f"no project file '{EXAMPLES}'"),
    ("regsim", ["--headless", PLANT, "300", "0"], 2, "INSTANCE '300'"),
    ("regsim", ["--headless", PLANT, "-1", "0"], 2, "unknown option '-1'"),
    ("regsim", ["--headless", PLANT, "abc", "0"], 2, "INSTANCE 'abc'"),
    ("regsim", ["--headless", PLANT, "0x10", "0"], 2, "INSTANCE '0x10'"),
    ("regsim", ["--headless", PLANT, "1", "70000"], 2, "PORT '70000'"),
    ("regsim", ["--headless", PLANT, "1", "$1F6"], 2, "PORT '$1F6'"),
    ("regsim", ["--headless", PLANT, "1", "0", "extra"], 2, "unexpected argument 'extra'"),
    ("regsim", ["--headless", "-x", PLANT], 2, "unknown option '-x'"),
    ("regsim", ["--headless", "--", "-plant.RSIM", "1", "0"], 1, "no project file '-plant.RSIM'"),
    ("regsim", ["--headless", "--log-format", "xml"], 2, "--log-format: 'xml'"),
    ("regrelay", ["--headless", "-v", "p.RRLY"], 2, "unknown option '-v'"),
    ("regrelay", ["--headless", "--log-format=yaml", "p.RRLY"], 2, "--log-format: 'yaml'"),
    ("regprobe", ["-x"], 2, "unknown option '-x'"),
    ("regprobe", ["127.0.0.1", "0x1F6"], 2, "PORT: '0x1F6'"),
    ("regprobe", ["--unit", "300", "127.0.0.1"], 2, "--unit: '300'"),
    ("regprobe", ["127.0.0.1", "70000"], 2, "PORT: '70000'"),
    ("regplant", ["-o", "p.RRLY"], 2, "unknown option '-o'"),
], ids=lambda v: v if isinstance(v, str) and v.startswith("reg") else None)
def test_a_mistyped_argument_ends_the_program_naming_it(tmp_path, program, args, status, said):
    result = run(program, *args, cwd=tmp_path, env={"XDG_CONFIG_HOME": str(tmp_path / "config")})
    assert result.returncode == status, result.stderr
    assert result.stdout == ""
    assert result.stderr.startswith(f"{program}: ") and said in result.stderr


@pytest.mark.parametrize("program", ["regsim", "regrelay", "regprobe", "regplant"])
def test_short_help_and_version(program):
    usage, version = run(program, "-h"), run(program, "-V")
    assert usage.returncode == 0 and usage.stdout.startswith(f"Usage: {program}") and "-h, --help" in usage.stdout
    assert version.returncode == 0 and version.stdout.startswith(f"{program} ")
    if program in ("regsim", "regrelay"):
        assert run(program, "--headless", "-h").stdout == usage.stdout
