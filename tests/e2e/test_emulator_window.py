"""`regsim` with its windows as a real process: without a display, and on Qt's offscreen
platform started the way the dispatcher starts it, then closed by a signal."""
import os
import signal
import subprocess
import time

import pytest
from pymodbus.client import ModbusTcpClient

from logged_process import LoggedProcess, free_port, wait_for_port
from regsim_process import BIN_DIR, EXAMPLES

REGSIM = os.path.join(BIN_DIR, "regsim")
NO_DISPLAY = "regsim: no display could be opened for the windows; --headless runs without one"


def bare_env(tmp_path, **extra):
    env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM")}
    env["XDG_CONFIG_HOME"] = str(tmp_path / ".config")
    env["LANGUAGE"] = "en"
    env.update(extra)
    return env


@pytest.mark.parametrize("display", [None, ":93"])
def test_without_a_display_says_so_in_one_line(tmp_path, display):
    env = bare_env(tmp_path, **({"DISPLAY": display} if display else {}))
    done = subprocess.run([REGSIM, f"{EXAMPLES}/plant.RSIM"], env=env, cwd=tmp_path, capture_output=True,
                          text=True, timeout=30)
    assert done.returncode == 1
    assert done.stderr.splitlines() == [NO_DISPLAY]


def test_full_command_line_serves_after_two_seconds_and_a_signal_closes_it(tmp_path):
    port = free_port()
    instance = 9000 + port % 1000
    settings = os.path.join(BIN_DIR, f"Regsim-{instance}.ini")
    proc = LoggedProcess([REGSIM, f"{EXAMPLES}/plant.RSIM", str(instance), str(port)], cwd=tmp_path,
                         env=bare_env(tmp_path, QT_QPA_PLATFORM="offscreen"))
    try:
        started = time.monotonic()
        wait_for_port(port, deadline=15)
        assert time.monotonic() - started >= 1.9
        client = ModbusTcpClient("127.0.0.1", port=port, timeout=2, retries=0)
        assert client.connect()
        assert client.read_holding_registers(1, 1, slave=instance % 256).registers == [1450]
        client.close()

        proc.proc.send_signal(signal.SIGTERM)
        assert proc.proc.wait(timeout=15) == 0
        with pytest.raises(OSError):
            wait_for_port(port, deadline=0.5)
        with open(settings, encoding="utf-8") as placement:
            text = placement.read()
        assert "[MainFrm]" in text and "NormPos=" in text
    finally:
        if proc.proc.poll() is None:
            proc.proc.kill()
            proc.proc.wait()
        if os.path.exists(settings):
            os.remove(settings)
