"""The service units as systemd reads them: every directive known, every path there."""
import os
import shutil
import subprocess

import pytest

from regsim_process import BIN_DIR, SOURCE_DIR

UNITS = {"regsim@.service": "regsim@plant.RSIM.service", "regrelay@.service": "regrelay@plant.RRLY.service"}


@pytest.mark.skipif(shutil.which("systemd-analyze") is None, reason="no systemd-analyze")
def test_the_units_verify_without_a_word(tmp_path):
    for unit in UNITS:
        text = open(os.path.join(SOURCE_DIR, "data/systemd", unit)).read()
        assert "Type=notify" in text and "DynamicUser=yes" in text and "ProtectSystem=strict" in text
        (tmp_path / unit).write_text(text.replace("@REGSIM_BIN_DIR@", os.path.abspath(BIN_DIR)))
    done = subprocess.run(["systemd-analyze", "verify", "--man=no", *UNITS.values()], cwd=tmp_path,
                          capture_output=True, text=True, timeout=60)
    assert (done.returncode, done.stdout + done.stderr) == (0, "")
