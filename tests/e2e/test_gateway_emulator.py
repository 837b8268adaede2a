"""The headless emulator's serial RTU gateway on a real pseudo-terminal: raw frames on the
line, a third-party RTU master (pymodbus over pyserial) through a null-modem cable, and a
Modbus TCP client checking the same memory."""
import contextlib
import os
import time

import pytest
from pymodbus.client import ModbusSerialClient, ModbusTcpClient
from pymodbus.pdu import ExceptionResponse

from regsim_process import EXAMPLES, Regsim
from rtu_line import NullModem, Pty, crc16, hex_frame, make_project

# The example project: 40 registers, 24 bits, slave 1, a line at 19200 baud with even
# parity. The master's side runs at the same speed without parity: a pseudo-terminal
# carries bytes, not parity bits, and refuses to be set to any.
REGISTERS = 40
BITS = 24
SERIAL = {"baudrate": 19200, "bytesize": 8, "parity": "N", "stopbits": 1}
# How long a line must stay quiet to count as unanswered: far above the gateway's
# round trip on loopback, far below a master's usual time-out.
NO_ANSWER = 0.3


@contextlib.contextmanager
def emulator_on_line(folder, *args, port=None, com_port=None, **project):
    """Starts the emulator with the example project on a new pseudo-terminal (or on port
    when given), its gateway enabled in the project and com_port's keys in its serial
    settings; yields the emulator and the line."""
    line = Pty()
    try:
        path = make_project(folder, "line", ComPort={"Port": port or line.path, **(com_port or {})},
                            Project={"GatewayEnabled": "TRUE", **project})
        with Regsim(*args, path, cwd=folder) as emulator:
            emulator.wait_serving()
            yield emulator, line
    finally:
        line.close()


def tcp_client(emulator):
    client = ModbusTcpClient("127.0.0.1", port=emulator.port, timeout=2, retries=0)
    assert client.connect()
    return client


@pytest.fixture(scope="module")
def gateway(tmp_path_factory):
    with emulator_on_line(tmp_path_factory.mktemp("gateway"), "--keep-gateway") as (emulator, line):
        assert emulator.wait_line("COM port running") > emulator.wait_line("Emulator running")
        yield emulator, line


@pytest.fixture
def line(gateway):
    return gateway[1]


@pytest.fixture
def tcp(gateway):
    client = tcp_client(gateway[0])
    yield client
    client.close()


def assert_quiet_then_next_answered(line):
    """Nothing more comes, and a request sent now gets the very next bytes heard: a quiet
    spell alone could pass while an answer is merely late."""
    assert line.heard_within(NO_ANSWER) == b""
    line.write(hex_frame("01 03 0000 0001"))
    answer = line.read(7)
    assert answer[:3] == bytes.fromhex("01 03 02"), answer.hex(" ")
    assert answer[-2:] == crc16(answer[:-2]).to_bytes(2, "little")
    assert line.heard_within(NO_ANSWER) == b""


@contextlib.contextmanager
def rtu_master(line):
    """pymodbus as the RTU master on a second pseudo-terminal, cabled to the line's."""
    own = Pty()
    try:
        with NullModem(line.master, own.master):
            client = ModbusSerialClient(own.path, timeout=2, retries=0, **SERIAL)
            assert client.connect()
            try:
                yield client
            finally:
                client.close()
    finally:
        own.close()


@pytest.fixture
def master(line):
    with rtu_master(line) as client:
        yield client


def test_crc_matches_the_known_check_values():
    assert crc16(b"123456789") == 0x4B37
    assert hex_frame("01 03 0000 000A").hex(" ") == "01 03 00 00 00 0a c5 cd"


def test_rtu_read_of_ten_registers_from_zero_gets_their_values(line, tcp):
    line.write(bytes.fromhex("01 03 0000 000A C5CD"))
    answer = line.read(25)
    assert len(answer) == 25 and answer[:3] == bytes.fromhex("01 03 14")
    assert answer[-2:] == crc16(answer[:-2]).to_bytes(2, "little")
    values = [int.from_bytes(answer[3 + 2 * i:5 + 2 * i], "big") for i in range(10)]
    assert values == tcp.read_holding_registers(0, 10, slave=1).registers
    assert_quiet_then_next_answered(line)


EXCEPTIONS = [
    # name                     slave fc  data                   slave fc  code
    ("registers past the end", hex_frame("01 03 0026 0005"),    hex_frame("01 83 02")),
    ("coil past the end",      hex_frame("01 05 0018 FF00"),    hex_frame("01 85 02")),
    ("too many registers",     hex_frame("01 03 0000 007E"),    hex_frame("01 83 03")),
    ("unit not served",        hex_frame("04 03 0000 0001"),    hex_frame("04 83 04")),
    ("function seven",         hex_frame("01 07"),              hex_frame("01 87 01")),
]


@pytest.mark.parametrize("name,request_frame,answer", EXCEPTIONS, ids=[case[0] for case in EXCEPTIONS])
def test_exceptions_come_back_as_rtu_exceptions(line, name, request_frame, answer):
    line.write(request_frame)
    assert line.read(len(answer)) == answer, name
    assert_quiet_then_next_answered(line)


def test_frame_with_bad_crc_is_dropped_and_the_next_is_answered(line, tcp):
    before = tcp.read_holding_registers(30, 1, slave=1).registers[0]
    spoilt = bytearray(hex_frame(f"01 06 001E {before ^ 0xFFFF:04X}"))
    spoilt[-1] ^= 0x01
    line.write(bytes(spoilt))
    assert line.heard_within(NO_ANSWER) == b""
    # The first bytes back answer the good frame, and the dropped write changed nothing.
    line.write(hex_frame("01 03 001E 0001"))
    assert line.read(7) == hex_frame(f"01 03 02 {before:04X}")


def test_frame_written_in_two_pieces_is_relayed_once(tmp_path):
    # At 110 baud a frame ends after about 318 ms of quiet, far more than a busy machine
    # takes between the two writes.
    with emulator_on_line(tmp_path, "--keep-gateway", com_port={"BaudRate": "110"}) as (emulator, line):
        emulator.wait_line("COM port running")
        frame = hex_frame("01 10 0020 0002 04 A55A 5AA5")
        line.write(frame[:5])
        time.sleep(0.001)
        line.write(frame[5:])
        assert line.read(8) == hex_frame("01 10 0020 0002")
        assert_quiet_then_next_answered(line)
        client = tcp_client(emulator)
        assert client.read_holding_registers(32, 2, slave=1).registers == [0xA55A, 0x5AA5]
        client.close()


@pytest.mark.parametrize("table,count", [
    ("holding registers", REGISTERS), ("coils", BITS), ("discrete inputs", BITS),
])
def test_master_reads_what_a_tcp_client_reads(master, tcp, table, count):
    def read(client):
        if table == "holding registers":
            return client.read_holding_registers(0, count, slave=1).registers
        reader = client.read_coils if table == "coils" else client.read_discrete_inputs
        return reader(0, count, slave=1).bits[:count]

    expected = read(tcp)
    assert any(expected), "the example's values make the comparison worth something"
    assert read(master) == expected


WRITES = [
    # name          the RTU master writes, the TCP client reads back, expected
    ("one register",   lambda m: m.write_register(20, 0xBEEF, slave=1),
                       lambda t: t.read_holding_registers(20, 1, slave=1).registers, [0xBEEF]),
    ("registers",      lambda m: m.write_registers(21, [1, 0xFFFF, 3], slave=1),
                       lambda t: t.read_holding_registers(21, 3, slave=1).registers, [1, 0xFFFF, 3]),
    ("one coil",       lambda m: m.write_coil(BITS - 1, True, slave=1),
                       lambda t: t.read_coils(BITS - 1, 1, slave=1).bits[:1], [True]),
    ("coils",          lambda m: m.write_coils(8, [True, False, True, True], slave=1),
                       lambda t: t.read_coils(8, 4, slave=1).bits[:4], [True, False, True, True]),
]


@pytest.mark.parametrize("name,write,read_back,expected", WRITES, ids=[case[0] for case in WRITES])
def test_master_writes_reach_the_tcp_side(master, tcp, name, write, read_back, expected):
    assert read_back(tcp) != expected, "the write must change something"
    assert not write(master).isError(), name
    assert read_back(tcp) == expected, name


def test_master_sees_writes_of_a_tcp_client_and_exceptions(master, tcp):
    assert not tcp.write_register(25, 777, slave=1).isError()
    assert master.read_holding_registers(25, 1, slave=1).registers == [777]
    past = master.read_holding_registers(REGISTERS - 2, 5, slave=1)
    assert isinstance(past, ExceptionResponse) and past.exception_code == 2


def test_broadcast_write_is_applied_and_not_answered(tmp_path):
    # Only an emulator serving every unit takes unit 0.
    with emulator_on_line(tmp_path, "--keep-gateway", ModbusSlave="255") as (emulator, line):
        emulator.wait_line("COM port running")
        client = tcp_client(emulator)
        assert client.read_holding_registers(17, 1, slave=1).registers != [0x1234]
        line.write(hex_frame("00 06 0011 1234"))
        assert line.heard_within(NO_ANSWER) == b""
        # The first bytes back answer the next request, which sees the written value.
        line.write(hex_frame("01 03 0011 0001"))
        assert line.read(7) == hex_frame("01 03 02 1234")
        assert client.read_holding_registers(17, 1, slave=1).registers == [0x1234]
        client.close()


def test_longest_frames_pass_both_ways(tmp_path):
    # Writing 123 registers and reading 125 make the longest request and answer that a
    # master sends: 255 bytes each on the line.
    with emulator_on_line(tmp_path, "--keep-gateway", NumRegisters="125") as (emulator, line):
        emulator.wait_line("COM port running")
        values = [(40503 * i + 1) & 0xFFFF for i in range(123)]
        with rtu_master(line) as master:
            assert not master.write_registers(0, values, slave=1).isError()
            read = master.read_holding_registers(0, 125, slave=1).registers
        client = tcp_client(emulator)
        assert read == client.read_holding_registers(0, 125, slave=1).registers
        client.close()
        assert read[:123] == values


def test_sigterm_stops_the_gateway_before_the_server(tmp_path):
    with emulator_on_line(tmp_path, "--keep-gateway") as (emulator, line):
        emulator.wait_line("COM port running")
        line.write(hex_frame("01 03 0000 0001"))
        assert len(line.read(7)) == 7
        assert emulator.stop() == 0
        assert emulator.lines[-3:] == ["Exiting...", "COM port stopped", "Emulator stopped"]
        # The port is closed: nobody answers any more.
        line.write(hex_frame("01 03 0000 0001"))
        assert line.heard_within(NO_ANSWER) == b""


def test_command_line_project_keeps_the_gateway_off_without_the_switch(tmp_path):
    with emulator_on_line(tmp_path) as (emulator, line):
        line.write(hex_frame("01 03 0000 0001"))
        assert line.heard_within(NO_ANSWER) == b""
        assert emulator.stop() == 0
        assert emulator.lines == ["Emulator running", "Exiting...", "Emulator stopped"]


def test_port_that_cannot_be_opened_is_logged_and_tcp_still_serves(tmp_path):
    missing = os.path.join(tmp_path, "ttyMissing")
    with emulator_on_line(tmp_path, "--keep-gateway", port=missing) as (emulator, _):
        emulator.wait_line("COM port: Error opening com port")
        client = tcp_client(emulator)
        assert not client.read_holding_registers(0, 1, slave=1).isError()
        client.close()
        assert emulator.stop() == 0
        assert emulator.lines == ["Emulator running", "COM port: Error opening com port",
                                  "Exiting...", "COM port stopped", "Emulator stopped"]


def test_a_delay_beyond_the_gateways_read_limit_still_reaches_the_serial_line(tmp_path):
    # The gateway waits 2 s for an answer; a delay set on purpose lengthens that wait.
    with emulator_on_line(tmp_path, "--keep-gateway", "--delay", "2500") as (emulator, line):
        emulator.wait_line("COM port running")
        start = time.monotonic()
        line.write(hex_frame("01 03 0001 0001"))
        answer = line.read(7, within=6.0)
        assert time.monotonic() - start >= 2.5
        assert answer == hex_frame("01 03 02 05AA")


def test_gateway_serves_on_when_the_servers_port_is_taken(tmp_path):
    # Another emulator holds the port: the gateway relays to it, and the program lives on.
    line = Pty()
    try:
        with Regsim(f"{EXAMPLES}/plant.RSIM", cwd=tmp_path) as holder:
            holder.wait_serving()
            path = make_project(str(tmp_path), "line", ComPort={"Port": line.path},
                                Project={"GatewayEnabled": "TRUE"})
            with Regsim("--keep-gateway", path, port=holder.port, cwd=tmp_path) as emulator:
                reason = f"Cannot open TCP port {holder.port}: Address already in use"
                failed = emulator.wait_line("Error in running server... (port already in use ?)")
                assert emulator.wait_line(reason) == failed + 1
                emulator.wait_line("COM port running")
                holding = tcp_client(holder)
                assert not holding.write_register(5, 4242, slave=1).isError()
                holding.close()
                line.write(hex_frame("01 03 0005 0001"))
                assert line.read(7) == hex_frame("01 03 02 1092")
                assert emulator.proc.poll() is None
                assert emulator.stop() == 0
                assert emulator.proc.stderr.read().splitlines() == [
                    f"regsim: {reason}", "regsim: the server is not running: only the gateway serves"]
    finally:
        line.close()
