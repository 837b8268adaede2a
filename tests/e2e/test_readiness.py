"""How whoever starts the programs learns that and where they serve: the ready file, the
untranslated listening line, the service manager's notifications, and --bind."""
import json
import os
import socket
import subprocess
import sys

import pytest

from raw_modbus import connect, read_regs, read_reply
from regsim_process import BIN_DIR, SOURCE_DIR

sys.path.insert(0, os.path.join(SOURCE_DIR, "python"))
from regsim_testing.processes import Dispatcher, Emulator  # noqa: E402

GERMAN = {"LANGUAGE": "de", "LC_ALL": "C.UTF-8"}


@pytest.fixture(autouse=True)
def programs_of_this_build(monkeypatch):
    monkeypatch.setenv("REGSIM_BIN_DIR", BIN_DIR)


def served_registers(port, unit=1):
    with connect(port) as s:
        s.sendall(read_regs(7, unit, 0, 2))
        return read_reply(s)


@pytest.fixture
def notify_socket(tmp_path):
    path = str(tmp_path / "notify")
    s = socket.socket(socket.AF_UNIX, socket.SOCK_DGRAM)
    s.bind(path)
    s.settimeout(10)
    yield path, s
    s.close()


def test_port_zero_is_told_in_the_ready_file_and_an_untranslated_line():
    emu = Emulator(control=False, env=GERMAN)
    try:
        assert emu.ready == {"pid": emu.proc.pid, "address": emu.address, "port": emu.port, "control": None,
                             "unit": 1}
        assert emu.address in ("::", "0.0.0.0") and emu.port > 0
        served = served_registers(emu.port)
        assert served[:2] == b"\x00\x07" and served[7] == 3
        bracketed = f"[{emu.address}]" if ":" in emu.address else emu.address
        assert f"regsim: listening on {bracketed}:{emu.port}\n" in emu.stderr()
        assert "Emulator läuft" in emu.stdout()
    finally:
        assert emu.close() == 0
    assert not os.path.exists(emu.ready_file)


def test_bind_listens_on_that_address_only():
    with Emulator(options=("--bind", "127.0.0.1"), control=False) as emu:
        assert emu.address == "127.0.0.1"
        assert served_registers(emu.port)[7] == 3
        if socket.has_ipv6:
            with pytest.raises(OSError):
                socket.create_connection(("::1", emu.port), timeout=2).close()


@pytest.mark.parametrize("bad", [("--bind", "192.0.2.1"), ("--bind", "no-such-host.invalid"),
                                 ("--ready-file", "/nonexistent/folder/ready.json")])
def test_a_bind_or_ready_file_that_cannot_be_had_ends_the_program(bad):
    done = subprocess.run([os.path.join(BIN_DIR, "regsim"), "--headless", "--port", "0", *bad],
                          capture_output=True, text=True, timeout=20)
    assert done.returncode == 1
    assert done.stderr.startswith("regsim: ") and "listening on" not in done.stderr


def test_the_service_manager_hears_ready_with_a_status_then_stopping(notify_socket):
    path, listener = notify_socket
    emu = Emulator(control=False, env={"NOTIFY_SOCKET": path})
    ready = listener.recv(4096).decode()
    assert ready.splitlines() == ["READY=1", f"STATUS=Serving on [{emu.address}]:{emu.port}"
                                  if ":" in emu.address else f"STATUS=Serving on {emu.address}:{emu.port}"]
    emu.close()
    assert listener.recv(4096) == b"STOPPING=1"


def test_the_dispatcher_tells_its_units_and_alone_speaks_to_the_service_manager(notify_socket):
    path, listener = notify_socket
    with Dispatcher({3: None, 9: None}, control=False, env={"NOTIFY_SOCKET": path}) as relay:
        assert relay.ready["pid"] == relay.proc.pid
        assert sorted(relay.units) == [3, 9]
        assert listener.recv(4096).startswith(b"READY=1\n")
        assert served_registers(relay.port, unit=9)[6] == 9
        listener.settimeout(1)
        with pytest.raises(socket.timeout):
            listener.recv(4096)  # the emulators it started stay quiet
        assert "regrelay: listening on " in relay.stderr()


def test_the_window_tells_its_readiness_too(tmp_path):
    ready = tmp_path / "ready.json"
    program = os.path.join(BIN_DIR, "regsim")
    # A build without windows says so at once, whatever the display.
    bare = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM")}
    windowless = subprocess.run([program, "--minimized"], env=bare, capture_output=True, text=True, timeout=20)
    if "no windows" in windowless.stderr:
        pytest.skip("built without windows")
    env = dict(os.environ, QT_QPA_PLATFORM="offscreen", XDG_CONFIG_HOME=str(tmp_path / "config"))
    window = subprocess.Popen([program, "--ready-file", str(ready), "--bind", "127.0.0.1", "--serve-at-once",
                               os.path.join(SOURCE_DIR, "examples/plant.RSIM"), "1", "0"],
                              env=env, cwd=tmp_path, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
    try:
        deadline = 20
        while not ready.exists() and deadline > 0 and window.poll() is None:
            subprocess.run(["sleep", "0.1"])
            deadline -= 0.1
        told = json.loads(ready.read_text())
        assert told["address"] == "127.0.0.1" and told["unit"] == 1
        assert served_registers(told["port"])[11:13] == b"\x05\xaa"  # register 1 of the example: 1450
    finally:
        window.terminate()
        window.wait(20)
    assert not ready.exists()
