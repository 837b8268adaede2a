"""The headless emulator against real third-party masters: pymodbus and mbpoll."""
import os
import shutil
import subprocess

import pytest
from pymodbus.client import ModbusTcpClient

from regsim_process import BIN_DIR, EXAMPLES, Regsim


@pytest.fixture
def plant(tmp_path):
    # Instance 7 and a port: answers unit 7 and starts by itself after 2 s.
    with Regsim("--view-request", f"{EXAMPLES}/plant.RSIM", "7", "0", cwd=tmp_path) as emulator:
        emulator.wait_serving()
        yield emulator


@pytest.fixture
def client(plant):
    c = ModbusTcpClient("127.0.0.1", port=plant.port, timeout=2, retries=0)
    assert c.connect()
    yield c
    c.close()


def test_reads_and_writes_every_table(client, plant):
    assert not client.write_registers(10, [1, 65535, 3], slave=7).isError()
    assert client.read_holding_registers(10, 3, slave=7).registers == [1, 65535, 3]
    assert not client.write_register(12, 4660, slave=7).isError()
    assert client.read_holding_registers(12, 1, slave=7).registers == [4660]

    assert not client.write_coils(0, [True, False, True], slave=7).isError()
    assert client.read_coils(0, 3, slave=7).bits[:3] == [True, False, True]
    assert client.read_discrete_inputs(0, 3, slave=7).bits[:3] == [True, False, True]
    assert not client.write_coil(1, True, slave=7).isError()
    assert client.read_coils(1, 1, slave=7).bits[0] is True

    # Input registers are not bound to the memory: zeros.
    assert client.read_input_registers(0, 4, slave=7).registers == [0, 0, 0, 0]

    plant.wait_line("Write registers from 127.0.0.1 / Start 10 Count 3")
    plant.wait_line("Read registers from 127.0.0.1 / Start 10 Count 3")
    plant.wait_line("Write coils from 127.0.0.1 / Start 1 Count 1")
    plant.wait_line("Read coils from 127.0.0.1 / Start 0 Count 3")


def test_exceptions_and_unit_filtering(client, plant):
    registers = 40  # the example project's register count
    over = client.read_holding_registers(registers - 5, 10, slave=7)
    assert over.isError() and over.exception_code == 2
    assert client.read_holding_registers(registers - 10, 10, slave=7).registers is not None
    too_many = client.read_holding_registers(0, 126, slave=7)
    assert too_many.isError() and too_many.exception_code == 3
    other_unit = client.read_holding_registers(0, 1, slave=4)
    assert other_unit.isError() and other_unit.exception_code == 4


def test_mbpoll_reads_and_writes(plant):
    common = ["mbpoll", "-m", "tcp", "-p", str(plant.port), "-a", "7", "-1", "-o", "2"]
    subprocess.run(common + ["-r", "3", "127.0.0.1", "777"], check=True, capture_output=True, timeout=20)
    out = subprocess.run(common + ["-r", "3", "-c", "1", "127.0.0.1"], check=True, capture_output=True,
                         text=True, timeout=20).stdout
    assert "[3]: \t777" in out
    plant.wait_line("Write registers from 127.0.0.1 / Start 2 Count 1")


def test_stop_logs_and_exit_code(plant):
    assert plant.stop() == 0
    assert plant.lines[-2:] == ["Exiting...", "Emulator stopped"]


def test_a_start_that_cannot_listen_exits_1(plant, tmp_path):
    # The port is held, as by a stale emulator left running by a killed dispatcher.
    late = subprocess.run([os.path.join(BIN_DIR, "regsim"), "--headless", f"{EXAMPLES}/plant.RSIM", "7",
                           str(plant.port)], capture_output=True, text=True, timeout=20,
                          env=dict(os.environ, XDG_CONFIG_HOME=str(tmp_path)))
    assert late.returncode == 1
    # The guess stays, and the port and the system's reason follow it, also for a supervisor.
    reason = f"Cannot open TCP port {plant.port}: Address already in use"
    assert late.stdout.splitlines()[-2:] == ["Error in running server... (port already in use ?)", reason]
    assert late.stderr == f"regsim: {reason}\n"


def test_command_line_errors(tmp_path):
    regsim = os.path.join(BIN_DIR, "regsim")
    usage = subprocess.run([regsim, "--help"], capture_output=True, text=True, timeout=20)
    assert usage.returncode == 0 and "--headless" in usage.stdout
    assert subprocess.run([regsim, "--headless", "--verbose"], capture_output=True, timeout=20).returncode == 2
    # A project whose register file is missing: the command-line open fails before serving.
    shutil.copy(f"{EXAMPLES}/plant.RSIM", tmp_path / "broken.RSIM")
    broken = subprocess.run([regsim, "--headless", str(tmp_path / "broken.RSIM"), "1", "0"], capture_output=True,
                            text=True, timeout=20, env=dict(os.environ, XDG_CONFIG_HOME=str(tmp_path)))
    assert broken.returncode == 1
    assert "broken.RSIM-R" in broken.stderr
    # A pipe named as the project is refused, not waited on.
    os.mkfifo(tmp_path / "pipe.RSIM")
    piped = subprocess.run([regsim, "--headless", str(tmp_path / "pipe.RSIM"), "1", "0"], capture_output=True,
                           text=True, timeout=20, env=dict(os.environ, XDG_CONFIG_HOME=str(tmp_path)))
    assert piped.returncode == 1
    assert "pipe.RSIM" in piped.stderr and "not a regular file" in piped.stderr
