"""`regrelay` with its window as a real process under a virtual X server: Run starts the
windowed emulators minimized, a real master reads each through the front port, and Stop
closes them."""
import os
import shutil
import signal
import subprocess

import pytest
from pymodbus.client import ModbusTcpClient

from logged_process import LoggedProcess, free_range, wait_for_port, wait_until
from regrelay_process import IDENTITY, RELAY_EXAMPLE, children_of, running
from regsim_process import BIN_DIR, copy_project

REGRELAY = os.path.join(BIN_DIR, "regrelay")
NO_DISPLAY = "regrelay: no display could be opened for the windows; --headless runs without one"

needs_x = pytest.mark.skipif(not (shutil.which("Xvfb") and shutil.which("xdotool")), reason="needs Xvfb and xdotool")


@pytest.fixture(scope="module")
def display():
    """A display of our own: Xvfb picks a free number and tells it on a pipe."""
    read_end, write_end = os.pipe()
    xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1280x900x24", "-nolisten", "tcp"],
                            pass_fds=(write_end,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(write_end)
    with os.fdopen(read_end) as announced:
        number = announced.readline().strip()
    assert number, "Xvfb did not start"
    yield f":{number}"
    xvfb.terminate()
    xvfb.wait(timeout=10)


def xdotool(display, *args):
    return subprocess.run(["xdotool", *args], env=dict(os.environ, DISPLAY=display), capture_output=True, text=True,
                          timeout=30, check=True).stdout


def cmdline(pid):
    with open(f"/proc/{pid}/cmdline", "rb") as f:
        return f.read().split(b"\0")[:-1]


@pytest.mark.parametrize("display_var", [None, ":93"])
def test_without_a_display_says_so_in_one_line(tmp_path, display_var):
    env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM")}
    env["XDG_CONFIG_HOME"] = str(tmp_path)
    env["LANGUAGE"] = "en"
    if display_var:
        env["DISPLAY"] = display_var
    done = subprocess.run([REGRELAY], env=env, cwd=tmp_path, capture_output=True, text=True, timeout=30)
    assert done.returncode == 1
    assert done.stderr.splitlines() == [NO_DISPLAY]


@needs_x
def test_run_starts_minimized_emulators_that_answer_through_the_front_port_and_stop_closes_them(tmp_path, display):
    base = free_range(3)
    front = base + 2
    for name in ("boiler", "tank"):
        copy_project(os.path.join(RELAY_EXAMPLE, name), tmp_path)
    (tmp_path / "relay.RRLY").write_bytes(
        f"[Dispatch]\r\nTcpIpPort={front}\r\nRedirectIPPort={base}\r\nGatewayEnabled=FALSE\r\n".encode())
    (tmp_path / "relay.RRLY-D").write_bytes(b"1,boiler.RSIM\r\n2,tank.RSIM\r\n")
    env = {k: v for k, v in os.environ.items() if k not in ("WAYLAND_DISPLAY", "QT_QPA_PLATFORM")}
    env.update(DISPLAY=display, LANGUAGE="en", XDG_CONFIG_HOME=str(tmp_path / "config"),
               XDG_STATE_HOME=str(tmp_path / "state"))
    # The windows leave their placement beside the programs; what was not there goes again.
    placements = [os.path.join(BIN_DIR, name) for name in ("Regrelay.ini", "Regsim-1.ini", "Regsim-2.ini")]
    left_over = [path for path in placements if not os.path.exists(path)]
    relay = LoggedProcess([REGRELAY, "relay.RRLY"], cwd=tmp_path, env=env)
    emulators = []
    try:
        window = xdotool(display, "search", "--sync", "--name", "^relay - Regrelay$").split()[0]
        xdotool(display, "windowfocus", "--sync", window)
        xdotool(display, "key", "--clearmodifiers", "F9")

        for port in (base, base + 1, front):
            wait_for_port(port, deadline=30)
        emulators = children_of(relay.proc.pid)
        assert len(emulators) == 2
        arguments = sorted(cmdline(pid)[1:] for pid in emulators)
        assert arguments == [[b"--minimized", b"--", b"boiler.RSIM", b"1", str(base).encode()],
                             [b"--minimized", b"--", b"tank.RSIM", b"2", str(base + 1).encode()]]
        # Each emulator has its own window, asked to start iconified.
        for unit in (1, 2):
            ids = xdotool(display, "search", "--sync", "--name", f" - {unit} - Regsim").split()
            hints = subprocess.run(["xprop", "-display", display, "-id", ids[0], "WM_HINTS"], capture_output=True,
                                   text=True, timeout=30).stdout
            assert "Iconic" in hints, hints

        client = ModbusTcpClient("127.0.0.1", port=front, timeout=3, retries=0)
        assert client.connect()
        assert client.read_holding_registers(0, 1, slave=1).registers == [IDENTITY["boiler"]]
        assert client.read_holding_registers(0, 1, slave=2).registers == [IDENTITY["tank"]]
        client.close()

        xdotool(display, "windowfocus", "--sync", window)
        xdotool(display, "key", "--clearmodifiers", "ctrl+F2")
        for pid in emulators:
            wait_until(lambda: not running(pid), deadline=20, what=f"emulator {pid} to end")
        with pytest.raises(OSError):
            wait_for_port(front, deadline=0.5)

        relay.proc.send_signal(signal.SIGTERM)
        assert relay.proc.wait(timeout=20) == 0
    finally:
        for pid in emulators:
            if running(pid):
                os.kill(pid, signal.SIGKILL)
        if relay.proc.poll() is None:
            relay.proc.kill()
            relay.proc.wait()
        for path in left_over:
            if os.path.exists(path):
                os.remove(path)
