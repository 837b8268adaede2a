"""The headless dispatcher as a real process, with the real emulators it starts."""
import os
import signal
import socket
import struct
import subprocess

import pytest
from pymodbus.client import ModbusTcpClient

from logged_process import free_port, wait_until
from raw_modbus import connect, frame, read_regs, read_reply, silent
from regrelay_process import IDENTITY, Regrelay, running
from regsim_process import BIN_DIR, Regsim


@pytest.fixture(scope="module")
def relay(tmp_path_factory):
    # Two rows for unit 2: the later one (the tank) receives unit 2's requests.
    with Regrelay(tmp_path_factory.mktemp("relay"), [(1, "boiler"), (2, "pump"), (2, "tank")]) as r:
        yield r.wait_serving()


@pytest.fixture
def client(relay):
    c = ModbusTcpClient("127.0.0.1", port=relay.front, timeout=3, retries=0)
    assert c.connect()
    yield c
    c.close()


def test_each_unit_sees_its_own_emulators_memory(client, relay):
    assert client.read_holding_registers(0, 1, slave=1).registers == [IDENTITY["boiler"]]
    assert client.read_holding_registers(0, 1, slave=2).registers == [IDENTITY["tank"]]
    assert not client.write_registers(5, [111, 112], slave=1).isError()
    assert not client.write_registers(5, [222, 223], slave=2).isError()
    assert client.read_holding_registers(5, 2, slave=1).registers == [111, 112]
    assert client.read_holding_registers(5, 2, slave=2).registers == [222, 223]
    assert not client.write_coil(7, True, slave=1).isError()
    assert client.read_coils(7, 1, slave=1).bits[0] is True
    assert client.read_coils(7, 1, slave=2).bits[0] is False
    # An emulator's exception reply comes back unchanged.
    beyond = client.read_holding_registers(19, 2, slave=1)
    assert beyond.isError() and beyond.exception_code == 2

    # The first unit-2 row's emulator (the pump) was never reached.
    direct = ModbusTcpClient("127.0.0.1", port=relay.ports[1], timeout=3, retries=0)
    assert direct.connect()
    try:
        assert direct.read_holding_registers(0, 6, slave=2).registers == [IDENTITY["pump"], 1450, 1448, 37, 0, 0]
    finally:
        direct.close()
    relay.wait_line(f"[Unit 2] Answer received from Emulator listening port {relay.ports[2]}")


def test_unknown_unit_gets_no_answer_and_the_connection_goes_on(relay):
    with connect(relay.front) as s:
        s.sendall(read_regs(1, 9))
        assert silent(s, 1.0)
        s.sendall(read_regs(2, 1))
        assert read_reply(s) == frame(2, 1, struct.pack(">BBH", 3, 2, IDENTITY["boiler"]))
    relay.wait_line("[Unit 9] Request detected from 127.0.0.1")


def test_frames_glued_together_are_each_relayed(relay):
    with connect(relay.front) as s:
        s.sendall(b"".join(read_regs(tid, 1 + tid % 2) for tid in range(1, 11)))
        for tid in range(1, 11):
            reply = read_reply(s)
            assert struct.unpack(">H", reply[:2])[0] == tid
            assert reply[6] == 1 + tid % 2


@pytest.mark.parametrize("length", [0, 1, 264, 65535])
def test_bad_front_length_closes_only_that_connection(relay, length):
    with connect(relay.front) as bystander, connect(relay.front) as s:
        s.sendall(frame(1, 1, b"\x03\x00\x00\x00\x01", length=length))
        assert s.recv(100) == b""
        bystander.sendall(read_regs(5, 1))
        assert read_reply(bystander)[:2] == b"\x00\x05"


def test_emulator_killed_then_restarted_and_stop_closes_every_emulator(tmp_path):
    with Regrelay(tmp_path, [(1, "boiler"), (2, "pump")]) as relay:
        relay.wait_serving()
        emulators = relay.emulators()
        assert len(emulators) == 2
        with connect(relay.front) as s:
            s.sendall(read_regs(1, 1))
            assert read_reply(s)[:2] == b"\x00\x01"
            mark = relay.wait_line("[Unit 1] Answer sent to 127.0.0.1") + 1

            boiler = next(pid for pid in emulators if f" {relay.ports[0]}" in open(f"/proc/{pid}/cmdline").read()
                          .replace("\0", " "))
            os.kill(boiler, signal.SIGKILL)
            wait_until(lambda: not running(boiler), what="the killed emulator to end")
            # The fleet says so before the request, so its line does not fall among the request's.
            mark = relay.wait_line("Emulator for unit 1 was ended by signal 9", after=mark) + 1
            s.sendall(read_regs(2, 1))
            first = relay.wait_line("[Unit 1] Request detected from 127.0.0.1", after=mark)
            assert relay.wait_line("[Unit 1] Emulator found", after=first) == first + 1
            assert relay.wait_line("[Unit 1] Emulator not connected", after=first) == first + 2
            assert silent(s, 0.5)

            # A replacement on the same port is reached by the next request, on the same connection.
            with Regsim(str(tmp_path / "boiler.RSIM"), "1", port=relay.ports[0], cwd=tmp_path) as again:
                again.wait_serving(20)
                s.sendall(read_regs(3, 1))
                assert read_reply(s) == frame(3, 1, struct.pack(">BBH", 3, 2, IDENTITY["boiler"]))
                s.sendall(read_regs(4, 2))
                assert read_reply(s) == frame(4, 2, struct.pack(">BBH", 3, 2, IDENTITY["pump"]))

        assert relay.stop() == 0
        for pid in emulators:
            assert not running(pid)
        assert "Exiting..." in relay.output_of(relay.ports[1])


def test_front_port_in_use_stops_the_started_emulators(tmp_path):
    with socket.socket() as holder:
        holder.bind(("0.0.0.0", 0))
        holder.listen()
        taken = holder.getsockname()[1]
        with Regrelay(tmp_path, [(1, "boiler")], front=taken) as relay:
            wait_until(lambda: relay.emulators(), what="the emulator to start")
            emulators = relay.emulators()
            assert relay.proc.wait(timeout=30) == 1
            assert str(taken) in relay.proc.stderr.read()
            for pid in emulators:
                assert not running(pid)


def test_an_emulator_that_cannot_listen_is_logged(tmp_path):
    # A stale emulator of an earlier run still holds the row's port.
    with Regsim(cwd=tmp_path) as stale:
        stale.wait_serving()
        with Regrelay(tmp_path, [(4, "boiler")], front=free_port(), base=stale.port) as relay:
            relay.wait_line("Emulator for unit 4 has ended with exit status 1", deadline=20)


def test_missing_project_exits_with_loading_error(tmp_path):
    result = subprocess.run([os.path.join(BIN_DIR, "regrelay"), "--headless", str(tmp_path / "none.RRLY")],
                            capture_output=True, text=True, timeout=30,
                            env=dict(os.environ, XDG_CONFIG_HOME=str(tmp_path)))
    assert result.returncode == 1
    assert result.stdout.splitlines() == ["Regrelay: Modbus unit dispatcher", "Loading error !"]
    assert result.stderr == f"regrelay: the project '{tmp_path / 'none.RRLY'}' cannot be opened\n"


def test_command_line_with_two_projects_or_unknown_options(tmp_path):
    regrelay = os.path.join(BIN_DIR, "regrelay")
    assert subprocess.run([regrelay, "a.RRLY", "b.RRLY"], capture_output=True, timeout=30).returncode == 2
    assert subprocess.run([regrelay, "--headless", "--verbose", "p.RRLY"], capture_output=True,
                          timeout=30).returncode == 2
    usage = subprocess.run([regrelay, "--help"], capture_output=True, text=True, timeout=30)
    assert usage.returncode == 0 and "--headless" in usage.stdout
