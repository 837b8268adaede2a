"""Modbus UDP, Modbus ASCII and the wire faults end to end: pymodbus's UDP client and ASCII
framer (over a real pseudo-terminal and over TCP) against the headless emulator, and frames
by hand where a library master would hide what the wire carries."""
import contextlib
import shutil
import socket
import subprocess
import time

import pytest
from pymodbus.client import ModbusSerialClient, ModbusTcpClient, ModbusUdpClient
from pymodbus.transaction import ModbusAsciiFramer

from logged_process import free_port
from raw_modbus import connect, read_regs, recv_exact, silent
from regsim_process import Regsim
from rtu_line import NullModem, Pty, crc16, hex_frame, make_project

SERIAL = {"baudrate": 19200, "bytesize": 8, "parity": "N", "stopbits": 1}
# Far above a loopback round trip, far below a master's time-out.
NO_ANSWER = 0.3


def lrc(data):
    return -sum(data) & 0xFF


def ascii_frame(text, check=None):
    """The ASCII frame of the bytes in hex text, with their LRC (or check when given)."""
    data = bytes.fromhex(text)
    return b":" + (data + bytes([lrc(data) if check is None else check])).hex().upper().encode() + b"\r\n"


def tcp_client(port, **kwargs):
    client = ModbusTcpClient("127.0.0.1", port=port, timeout=2, retries=0, **kwargs)
    assert client.connect()
    return client


def datagram_socket():
    s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    s.settimeout(2)
    return s


# --- UDP ---------------------------------------------------------------------------------

def test_pymodbus_udp_client_reads_and_writes_the_memory_that_tcp_serves(tmp_path):
    with Regsim("--udp", "--view-request", cwd=tmp_path) as emulator:
        emulator.wait_serving()
        emulator.wait_line(f"Modbus UDP running on port {emulator.port}")
        udp = ModbusUdpClient("127.0.0.1", port=emulator.port, timeout=2, retries=0)
        assert udp.connect()
        tcp = tcp_client(emulator.port)
        assert not udp.write_registers(10, [111, 222, 333], slave=1).isError()
        assert tcp.read_holding_registers(10, 3, slave=1).registers == [111, 222, 333]
        assert not tcp.write_coils(3, [True, False, True], slave=1).isError()
        assert udp.read_coils(3, 3, slave=1).bits[:3] == [True, False, True]
        beyond = udp.read_holding_registers(995, 10, slave=1)
        assert beyond.isError() and beyond.exception_code == 2
        udp.close()
        tcp.close()
        emulator.wait_line("Write registers from 127.0.0.1 / Start 10 Count 3")


def test_each_datagram_is_one_request_answered_to_its_sender(tmp_path):
    with Regsim("--udp", cwd=tmp_path) as emulator:
        emulator.wait_serving()
        emulator.wait_line(f"Modbus UDP running on port {emulator.port}")
        first, second = datagram_socket(), datagram_socket()
        with first, second:
            # Two frames in one datagram are no request; a whole one is.
            first.sendto(read_regs(1, 1) + read_regs(2, 1), ("127.0.0.1", emulator.port))
            second.sendto(read_regs(3, 1, address=4), ("127.0.0.1", emulator.port))
            first.sendto(read_regs(4, 1, address=5), ("127.0.0.1", emulator.port))
            assert second.recv(300) == bytes.fromhex("0003 0000 0005 01 03 02 0000")
            assert first.recv(300) == bytes.fromhex("0004 0000 0005 01 03 02 0000")
            assert silent(first, NO_ANSWER)


def test_udp_is_off_unless_asked_for(tmp_path):
    with Regsim(cwd=tmp_path) as emulator:
        emulator.wait_serving()
        with datagram_socket() as s:
            s.sendto(read_regs(1, 1), ("127.0.0.1", emulator.port))
            assert silent(s, NO_ANSWER)
        assert not any("UDP" in line for line in emulator.lines)


# --- ASCII -------------------------------------------------------------------------------

@contextlib.contextmanager
def ascii_master_on_line(folder):
    """The emulator with its gateway in ASCII mode on a pseudo-terminal, and pymodbus's
    ASCII master on a second one cabled to it; yields the emulator and the master."""
    line, own = Pty(), Pty()
    try:
        path = make_project(folder, "line", ComPort={"Port": line.path}, Project={"GatewayEnabled": "TRUE"})
        with Regsim("--keep-gateway", "--serial-mode", "ascii", path, cwd=folder) as emulator:
            emulator.wait_serving()
            emulator.wait_line("COM port running")
            with NullModem(line.master, own.master):
                client = ModbusSerialClient(own.path, framer=ModbusAsciiFramer, timeout=2, retries=0, **SERIAL)
                assert client.connect()
                try:
                    yield emulator, client
                finally:
                    client.close()
    finally:
        own.close()
        line.close()


def test_pymodbus_ascii_master_on_a_serial_line(tmp_path):
    with ascii_master_on_line(tmp_path) as (emulator, master):
        tcp = tcp_client(emulator.port)
        assert not master.write_registers(20, [0xA55A, 7], slave=1).isError()
        assert tcp.read_holding_registers(20, 2, slave=1).registers == [0xA55A, 7]
        assert not tcp.write_register(5, 4321, slave=1).isError()
        assert master.read_holding_registers(5, 1, slave=1).registers == [4321]
        assert not master.write_coil(2, True, slave=1).isError()
        assert tcp.read_coils(2, 1, slave=1).bits[0] is True
        beyond = master.read_holding_registers(38, 5, slave=1)
        assert beyond.isError() and beyond.exception_code == 2
        tcp.close()


@pytest.fixture
def ascii_over_tcp(tmp_path):
    rtu_port = free_port()
    with Regsim("--serial-mode", "ascii", "--rtu-over-tcp", str(rtu_port), cwd=tmp_path) as emulator:
        emulator.wait_serving()
        emulator.wait_line(f"RTU over TCP running on port {rtu_port}")
        yield emulator, rtu_port


def test_pymodbus_ascii_framer_over_tcp(ascii_over_tcp):
    emulator, rtu_port = ascii_over_tcp
    ascii_client = tcp_client(rtu_port, framer=ModbusAsciiFramer)
    tcp = tcp_client(emulator.port)
    assert not ascii_client.write_registers(10, [1, 65535, 3], slave=1).isError()
    assert tcp.read_holding_registers(10, 3, slave=1).registers == [1, 65535, 3]
    assert ascii_client.read_holding_registers(10, 3, slave=1).registers == [1, 65535, 3]
    other_unit = ascii_client.read_holding_registers(0, 1, slave=9)
    assert other_unit.isError() and other_unit.exception_code == 4
    ascii_client.close()
    tcp.close()


def test_ascii_frames_with_a_wrong_lrc_or_a_long_pause_get_no_answer(ascii_over_tcp):
    _, rtu_port = ascii_over_tcp
    with connect(rtu_port) as s:
        s.sendall(ascii_frame("01 06 0004 1234", check=0x00))
        assert silent(s, NO_ANSWER)
        # The line allows one second between two characters of a frame.
        s.sendall(b":0106000412")
        time.sleep(1.3)
        s.sendall(b"34B1\r\n")
        assert silent(s, NO_ANSWER)
        # Noise, then a frame: the first bytes back answer it, and nothing was written before.
        s.sendall(b"xx" + ascii_frame("01 03 0004 0001"))
        assert recv_exact(s, 15) == ascii_frame("01 03 02 0000")
        assert silent(s, NO_ANSWER)


# --- Wire faults ---------------------------------------------------------------------------

READ = read_regs(0x1234, 1, address=0, count=2)
ANSWER = bytes.fromhex("1234 0000 0007 01 03 04 0000 0000")


def heard(s, within=NO_ANSWER):
    """Every block of bytes that arrives until the line has been quiet for within seconds,
    with the time since the first."""
    blocks, start = [], None
    while not silent(s, within):
        data = s.recv(4096)
        if not data:
            break
        start = start or time.monotonic()
        blocks.append((time.monotonic() - start, data))
    return blocks


WIRE_FAULTS = [
    # option               what the master gets                                log line
    ("--wrong-transaction", bytes.fromhex("9234 0000 0007 01 03 04 0000 0000"), "with a wrong transaction id"),
    ("--wrong-unit",        bytes.fromhex("1234 0000 0007 02 03 04 0000 0000"), "with a wrong unit id"),
    ("--wrong-function",    bytes.fromhex("1234 0000 0007 01 43 04 0000 0000"), "with a wrong function code"),
    ("--junk-before",       bytes.fromhex("A55AA55A") + ANSWER,                 "after junk bytes"),
    ("--cut-short",         ANSWER[:-1],                                        "cut short"),
    ("--send-twice",        ANSWER + ANSWER,                                    "sent twice"),
    ("--in-pieces",         ANSWER,                                             "sent in pieces"),
]


@pytest.mark.parametrize("option,bytes_heard,logged", WIRE_FAULTS, ids=[case[0][2:] for case in WIRE_FAULTS])
def test_each_wire_fault_reaches_a_raw_master_as_what_it_is(tmp_path, option, bytes_heard, logged):
    with Regsim(option, "100", "--piece-pause", "200", "--view-request", cwd=tmp_path) as emulator:
        emulator.wait_serving()
        with connect(emulator.port) as s:
            s.sendall(READ)
            blocks = heard(s)
        assert b"".join(data for _, data in blocks) == bytes_heard
        if option == "--in-pieces":
            # Two pieces, the second after the pause.
            assert [len(data) for _, data in blocks] == [6, 7]
            assert blocks[1][0] >= 0.19
        emulator.wait_line(f"Fault: answer to 127.0.0.1 / Function 3 {logged}")
        emulator.stop()
    counts = next(line for line in emulator.lines if line.startswith("Wire faults: "))
    assert counts.count(" 1 ") == 1


def test_pymodbus_reassembles_an_answer_in_pieces_and_rejects_a_broken_one(tmp_path):
    with Regsim("--in-pieces", "100", "--piece-pause", "100", cwd=tmp_path) as emulator:
        emulator.wait_serving()
        client = tcp_client(emulator.port)
        assert not client.write_registers(4, [17, 18], slave=1).isError()
        assert client.read_holding_registers(4, 2, slave=1).registers == [17, 18]
        client.close()
    for option in ("--wrong-unit", "--cut-short"):
        with Regsim(option, "100", cwd=tmp_path) as emulator:
            emulator.wait_serving()
            client = tcp_client(emulator.port)
            assert client.read_holding_registers(0, 2, slave=1).isError(), option
            client.close()


def test_percentages_share_one_draw(tmp_path):
    with Regsim("--wrong-unit", "50", "--send-twice", "50", cwd=tmp_path) as emulator:
        emulator.wait_serving()
        seen = {"unit": 0, "twice": 0}
        with connect(emulator.port) as s:
            for tid in range(40):
                s.sendall(read_regs(tid, 1, count=2))
                header = recv_exact(s, 13)
                if header[6] == 2:
                    seen["unit"] += 1
                else:
                    # Sent twice: the same answer once more.
                    assert recv_exact(s, 13) == header
                    seen["twice"] += 1
        # Every answer is one of the two, each about half of the time.
        assert seen["unit"] + seen["twice"] == 40
        assert 5 <= seen["unit"] <= 35


@pytest.mark.parametrize("mode", ["rtu", "ascii"])
def test_bad_check_on_rtu_over_tcp(tmp_path, mode):
    rtu_port = free_port()
    with Regsim("--serial-mode", mode, "--rtu-over-tcp", str(rtu_port), "--bad-crc", "100", "--view-request",
                cwd=tmp_path) as emulator:
        emulator.wait_serving()
        emulator.wait_line(f"RTU over TCP running on port {rtu_port}")
        with connect(rtu_port) as s:
            if mode == "rtu":
                s.sendall(hex_frame("01 03 0000 0001"))
                answer = recv_exact(s, 7)
                assert answer[:5] == bytes.fromhex("01 03 02 0000")
                assert answer[5:] != crc16(answer[:5]).to_bytes(2, "little")
            else:
                s.sendall(ascii_frame("01 03 0000 0001"))
                assert recv_exact(s, 15) == ascii_frame("01 03 02 0000", check=lrc(bytes.fromhex("01 03 02 0000")) ^ 0xFF)
        emulator.wait_line("Fault: answer to 127.0.0.1 / Function 3 with a bad CRC")
        emulator.stop()
    assert any(line.startswith("Wire faults: ") and line.endswith(" 1 bad checks") for line in emulator.lines)


def test_bad_crc_on_the_serial_line(tmp_path):
    line = Pty()
    try:
        path = make_project(tmp_path, "line", ComPort={"Port": line.path}, Project={"GatewayEnabled": "TRUE"})
        with Regsim("--keep-gateway", "--bad-crc", "100", "--view-request", path, cwd=tmp_path) as emulator:
            emulator.wait_serving()
            emulator.wait_line("COM port running")
            line.write(hex_frame("01 03 0000 0001"))
            answer = line.read(7)
            assert answer[:3] == bytes.fromhex("01 03 02")
            assert len(answer) == 7 and answer[5:] != crc16(answer[:5]).to_bytes(2, "little")
            emulator.wait_line(f"Fault: answer to {line.path} / Function 3 with a bad CRC")
    finally:
        line.close()


@pytest.mark.skipif(not shutil.which("tshark"), reason="needs tshark")
def test_the_capture_holds_the_answer_as_it_went_out(tmp_path):
    capture = tmp_path / "twice.pcap"
    with Regsim("--send-twice", "100", "--capture", str(capture), cwd=tmp_path) as emulator:
        emulator.wait_serving()
        with connect(emulator.port) as s:
            s.sendall(READ)
            assert b"".join(data for _, data in heard(s)) == ANSWER + ANSWER
        emulator.stop()
    out = subprocess.run(["tshark", "-r", str(capture), "-o", f"mbtcp.tcp.port:{emulator.port}", "-Y", "mbtcp",
                          "-T", "fields", "-e", "tcp.srcport", "-e", "mbtcp.trans_id"],
                         capture_output=True, text=True, timeout=60, check=True).stdout.split()
    # The request, then the answer twice, all under the request's transaction id.
    server = str(emulator.port)
    assert out.count("4660") == 3
    assert out.count(server) == 2
