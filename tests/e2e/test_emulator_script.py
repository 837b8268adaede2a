"""The example script running in the headless emulator, driven by a real Modbus master."""
import shutil
import time

import pytest
from pymodbus.client import ModbusTcpClient

from regsim_process import EXAMPLES, Regsim


def settled(read, gap=0.1, deadline=5.0):
    """Reads until two reads gap seconds apart agree; returns that value."""
    end = time.monotonic() + deadline
    last = read()
    while time.monotonic() < end:
        time.sleep(gap)
        value = read()
        if value == last:
            return value
        last = value
    raise AssertionError("the value never settled")


def poll(read, predicate, deadline=5.0):
    """Reads until predicate holds; returns the last value read."""
    end = time.monotonic() + deadline
    while True:
        value = read()
        if predicate(value) or time.monotonic() > end:
            return value
        time.sleep(0.02)


@pytest.fixture
def scripted(tmp_path):
    # The example's tables with the script enabled and no script file: a project without
    # one runs the default script.
    for ext in ("RSIM-R", "RSIM-B"):
        shutil.copy(f"{EXAMPLES}/plant.{ext}", tmp_path / f"pump.{ext}")
    ini = (tmp_path / "pump.RSIM")
    ini.write_bytes(open(f"{EXAMPLES}/plant.RSIM", "rb").read()
                    .replace(b"ScriptEnabled=FALSE", b"ScriptEnabled=TRUE"))
    with Regsim("--view-request", str(ini), cwd=tmp_path) as emulator:
        emulator.wait_line("Running script")
        client = ModbusTcpClient("127.0.0.1", port=emulator.port, timeout=2, retries=0)
        assert client.connect()
        yield emulator, client
        client.close()


def test_example_script_follows_the_master(scripted):
    emulator, client = scripted
    counter = lambda: client.read_holding_registers(0, 1, slave=1).registers[0]
    coil = lambda n: client.read_coils(n, 1, slave=1).bits[0]

    first = counter()
    assert poll(counter, lambda v: v != first) != first, "register 0 counts while bit 2 is off"

    assert not client.write_coil(0, True, slave=1).isError()
    assert poll(lambda: coil(1), bool) is True, "bit 0 set by the master appears in bit 1"
    assert not client.write_coil(0, False, slave=1).isError()
    assert poll(lambda: coil(1), lambda v: not v) is False

    assert not client.write_coil(2, True, slave=1).isError()
    paused = settled(counter)
    assert poll(counter, lambda v: v != paused, deadline=0.5) == paused, "bit 2 pauses the count"
    assert not client.write_coil(2, False, slave=1).isError()
    assert poll(counter, lambda v: v != paused) != paused, "clearing bit 2 resumes it"


def test_stop_ends_the_script(scripted):
    emulator, _ = scripted
    started = time.monotonic()
    assert emulator.stop() == 0
    assert time.monotonic() - started < 5
    tail = emulator.lines[emulator.lines.index("Exiting..."):]
    assert tail == ["Exiting...", "Stopping script", "Emulator stopped"]


def project_with_script(folder, name, script):
    """The example plant with ScriptEnabled and the given script; returns the project path."""
    for ext in ("RSIM-R", "RSIM-B"):
        shutil.copy(f"{EXAMPLES}/plant.{ext}", folder / f"{name}.{ext}")
    (folder / f"{name}.RSIM").write_bytes(open(f"{EXAMPLES}/plant.RSIM", "rb").read()
                                          .replace(b"ScriptEnabled=FALSE", b"ScriptEnabled=TRUE"))
    (folder / f"{name}.RSIM-S").write_bytes(script)
    return str(folder / f"{name}.RSIM")


def test_close_ends_a_script_that_ignores_terminated(tmp_path):
    project = project_with_script(
        tmp_path, "busy", b"function main()\r\n  while true do pcall(function() while true do end end) end\r\nend\r\n")
    with Regsim(project, cwd=tmp_path) as emulator:
        emulator.wait_line("Running script")
        started = time.monotonic()
        assert emulator.stop() == 0
        assert time.monotonic() - started < 5
        assert emulator.lines[-1] == "5: The program is closing: the script was ended"


def test_pathological_pattern_ends_the_run_while_the_emulator_serves(tmp_path):
    # Lua's own matcher would backtrack here for hours inside C, where nothing can stop it.
    project = project_with_script(
        tmp_path, "pattern",
        b"function main()\r\n  SetRegisterValue(0, 4321)\r\n"
        b"  return ('a'):rep(1e5):find('.-.-.-.-.-b')\r\nend\r\n")
    with Regsim(project, cwd=tmp_path) as emulator:
        emulator.wait_line("Running script")
        client = ModbusTcpClient("127.0.0.1", port=emulator.port, timeout=2, retries=0)
        assert client.connect()
        try:
            assert poll(lambda: client.read_holding_registers(0, 1, slave=1).registers[0],
                        lambda v: v == 4321) == 4321
            emulator.wait_line("3: script:3: pattern match takes too many steps", deadline=10)
            assert client.read_holding_registers(0, 1, slave=1).registers[0] == 4321
        finally:
            client.close()
        started = time.monotonic()
        assert emulator.stop() == 0
        assert time.monotonic() - started < 5
