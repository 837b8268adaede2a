"""The control API of `regsim` with its window (Qt's offscreen platform): Run, values and
Stop through the API while the window holds the emulator, then a signal closes both."""
import contextlib
import os
import signal

from pymodbus.client import ModbusTcpClient

from control_api import ControlApi, control_url
from logged_process import LoggedProcess, free_port, wait_for_port
from regsim_process import BIN_DIR, EXAMPLES


@contextlib.contextmanager
def window(tmp_path, *args):
    """The window's control API; a close signal must end the program with 0."""
    env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
    env.update(QT_QPA_PLATFORM="offscreen", XDG_CONFIG_HOME=str(tmp_path / ".config"), LANGUAGE="en")
    proc = LoggedProcess([os.path.join(BIN_DIR, "regsim"), "--control", "0", *args], cwd=tmp_path, env=env)
    try:
        yield ControlApi(control_url(proc, deadline=15))
        proc.proc.send_signal(signal.SIGTERM)
        assert proc.proc.wait(timeout=15) == 0
    finally:
        if proc.proc.poll() is None:
            proc.proc.kill()
            proc.proc.wait()


def test_the_window_runs_and_stops_through_the_api(tmp_path):
    port = free_port()
    # A project alone is opened and waits for Run.
    with window(tmp_path, "--port", str(port), f"{EXAMPLES}/plant.RSIM") as api:
        assert api.ok("GET", "/status")["running"] is False
        assert api.ok("POST", "/run")["running"] is True
        wait_for_port(port)
        api.ok("PUT", "/holding?start=5", {"values": [4242]})
        master = ModbusTcpClient("127.0.0.1", port=port, timeout=3, retries=0)
        assert master.connect()
        assert master.read_holding_registers(1, 1, slave=1).registers == [1450], "the project's own values"
        assert master.read_holding_registers(5, 1, slave=1).registers == [4242]
        master.close()
        assert api.ok("POST", "/stop")["running"] is False


def test_without_a_project_the_window_refuses_run_as_its_button_does(tmp_path):
    with window(tmp_path) as api:
        status, answer = api.post("/run")
        assert status == 409 and "no project" in answer["error"]
        assert api.ok("GET", "/status")["running"] is False
