"""The test settings end to end: a real master (pymodbus, or frames by hand where a library
would hide what the wire carries) against the headless emulator with delays, faults, the
every byte order, RTU over TCP, and captures that tshark reads back."""
import shutil
import statistics
import struct
import subprocess
import threading
import time

import pytest
from pymodbus.client import ModbusTcpClient
from pymodbus.constants import Endian
from pymodbus.payload import BinaryPayloadBuilder, BinaryPayloadDecoder
from pymodbus.transaction import ModbusRtuFramer

from logged_process import free_port
from raw_modbus import connect, read_regs, read_reply, recv_exact, silent
from regrelay_process import Regrelay
from regsim_process import Regsim
from rtu_line import make_project

TSHARK = shutil.which("tshark")


def client_for(port, **kwargs):
    client = ModbusTcpClient("127.0.0.1", port=port, timeout=3, retries=0, **kwargs)
    assert client.connect()
    return client


def tshark_fields(capture, port, *fields, where="mbtcp"):
    """One tuple per Modbus/TCP frame of the capture, read by tshark with the emulator's
    port as its Modbus/TCP port."""
    out = subprocess.run([TSHARK, "-r", str(capture), "-o", f"mbtcp.tcp.port:{port}", "-Y", where, "-T", "fields",
                          *[arg for f in fields for arg in ("-e", f)]],
                         capture_output=True, text=True, timeout=60, check=True).stdout
    return [tuple(line.split("\t")) for line in out.splitlines()]


def test_delay_and_jitter_hold_back_each_answer_without_holding_up_other_connections(tmp_path):
    with Regsim("--delay", "100", "--jitter", "100", cwd=tmp_path) as emulator:
        emulator.wait_serving()
        client = client_for(emulator.port)
        latencies = []
        for _ in range(40):
            start = time.monotonic()
            assert not client.read_holding_registers(0, 2, slave=1).isError()
            latencies.append(time.monotonic() - start)
        client.close()
        # 100 ms fixed and 0 to 100 ms evenly at random: the mean lies near 150 ms.
        assert min(latencies) >= 0.099
        assert max(latencies) < 0.5
        assert 0.12 < statistics.mean(latencies) < 0.2
        assert statistics.pstdev(latencies) > 0.015, "the jitter spreads the answers"

        # Eight masters at once each wait for their own answers only.
        def master():
            c = client_for(emulator.port)
            for _ in range(5):
                assert not c.read_holding_registers(0, 1, slave=1).isError()
            c.close()
        start = time.monotonic()
        threads = [threading.Thread(target=master) for _ in range(8)]
        for t in threads:
            t.start()
        for t in threads:
            t.join(timeout=30)
        assert time.monotonic() - start < 3.0, "one after the other would take about 6 s"

    # A stop does not wait for an answer held back: it wakes the wait.
    with Regsim("--delay", "60000", "--view-request", cwd=tmp_path) as emulator:
        emulator.wait_serving()
        s = connect(emulator.port)
        s.sendall(read_regs(1, 1))
        # The registers are read before the answer waits.
        emulator.wait_line("Read registers from 127.0.0.1 / Start 0 Count 1")
        start = time.monotonic()
        assert emulator.stop() == 0
        assert time.monotonic() - start < 5.0
        assert silent(s, 0) or s.recv(1) == b""
        s.close()


def test_no_answer_drops_its_share_and_the_stop_counts_it(tmp_path):
    with Regsim("--no-answer", "20", cwd=tmp_path) as emulator:
        emulator.wait_serving()
        s = connect(emulator.port)
        requests = 1000
        s.sendall(b"".join(read_regs(tid, 1) for tid in range(1, requests + 1)))
        answered = set()
        while not silent(s, 1.0):
            answered.add(struct.unpack(">H", read_reply(s)[:2])[0])
        s.close()
        dropped = requests - len(answered)
        # Binomial: 200 expected, a standard deviation of about 13.
        assert 135 <= dropped <= 265, dropped
        emulator.stop()
    assert f"Faults: {dropped} not answered, 0 exceptions, 0 connections closed" in emulator.lines


def test_exceptions_for_chosen_functions_and_addresses_and_close_after_n_requests(tmp_path):
    with Regsim("--view-request", "--exception", "6", "--exception-functions", "3,16", "--exception-addresses",
                "100-199", "--close-every", "5", cwd=tmp_path) as emulator:
        emulator.wait_serving()
        client = client_for(emulator.port)
        busy = client.read_holding_registers(150, 2, slave=1)
        assert busy.isError() and busy.exception_code == 6
        reaching = client.read_holding_registers(95, 10, slave=1)  # 95 to 104 meets the range
        assert reaching.isError() and reaching.exception_code == 6
        assert not client.read_holding_registers(0, 2, slave=1).isError()
        assert not client.write_register(150, 7, slave=1).isError()  # function 6 is not listed
        written = client.write_registers(150, [1, 2], slave=1)
        assert written.isError() and written.exception_code == 6
        client.close()
        emulator.wait_line("Fault: exception 6 to 127.0.0.1 / Function 16")
        emulator.wait_line("Fault: connection of 127.0.0.1 closed after 5 requests")

        # Each connection gets five answers, then the emulator hangs up.
        s = connect(emulator.port)
        s.sendall(b"".join(read_regs(tid, 1) for tid in range(1, 8)))
        for tid in range(1, 6):
            assert struct.unpack(">H", read_reply(s)[:2])[0] == tid
        with pytest.raises(ConnectionError):
            recv_exact(s, 1)
        s.close()
        emulator.stop()
    assert "Faults: 0 not answered, 3 exceptions, 2 connections closed" in emulator.lines


# The payload coder's byte order inside each register and its word order, per emulator order.
ORDERS = {"ABCD": (Endian.Big, Endian.Big), "CDAB": (Endian.Big, Endian.Little),
          "BADC": (Endian.Little, Endian.Big), "DCBA": (Endian.Little, Endian.Little),
          "high": (Endian.Big, Endian.Big), "low": (Endian.Big, Endian.Little)}


@pytest.mark.parametrize("order", ORDERS)
def test_the_byte_order_is_what_a_masters_decoder_expects(tmp_path, order):
    # The script reads what the master wrote through the 32- and 64-bit functions and writes
    # back the values the master then reads, all in the emulator's byte order.
    byte_order, word_order = ORDERS[order]
    project = make_project(str(tmp_path), "order", Project={"ScriptEnabled": "TRUE"})
    with open(project.replace(".RSIM", ".RSIM-S"), "w", newline="") as f:
        f.write("function main()\r\n"
                "  while not Terminated and GetRegisterValue(36) == 0 do end\r\n"
                "  Log(string.format('float %.2f dword %d int64 %d double %.3f', GetRegisterFValue(10),\r\n"
                "    GetRegisterDValue(12), GetRegisterInt64Value(18), GetRegisterDoubleValue(22)))\r\n"
                "  SetRegisterFValue(14, -2.25)\r\n"
                "  SetRegisterDValue(16, 305419896)\r\n"
                "  SetRegisterInt64Value(26, -72623859790382856)\r\n"
                "  SetRegisterDoubleValue(30, 1e100)\r\n"
                "  SetRegisterValue(37, 1)\r\n"
                "end\r\n")
    with Regsim("--word-order", order, project, cwd=tmp_path) as emulator:
        emulator.wait_serving()
        client = client_for(emulator.port)
        builder = BinaryPayloadBuilder(byteorder=byte_order, wordorder=word_order)
        builder.add_32bit_float(21.5)
        builder.add_32bit_int(74565)
        assert not client.write_registers(10, builder.to_registers(), slave=1).isError()
        builder = BinaryPayloadBuilder(byteorder=byte_order, wordorder=word_order)
        builder.add_64bit_int(0x0102030405060708)
        builder.add_64bit_float(-0.125)
        assert not client.write_registers(18, builder.to_registers(), slave=1).isError()
        assert not client.write_register(36, 1, slave=1).isError()
        emulator.wait_line("[ float 21.50 dword 74565 int64 72623859790382856 double -0.125 ]")
        deadline = time.monotonic() + 10
        while client.read_holding_registers(37, 1, slave=1).registers != [1]:
            assert time.monotonic() < deadline
            time.sleep(0.05)
        registers = client.read_holding_registers(14, 4, slave=1).registers
        decoder = BinaryPayloadDecoder.fromRegisters(registers, byteorder=byte_order, wordorder=word_order)
        assert decoder.decode_32bit_float() == -2.25
        assert decoder.decode_32bit_uint() == 305419896
        registers = client.read_holding_registers(26, 8, slave=1).registers
        decoder = BinaryPayloadDecoder.fromRegisters(registers, byteorder=byte_order, wordorder=word_order)
        assert decoder.decode_64bit_int() == -72623859790382856
        assert decoder.decode_64bit_float() == 1e100
        client.close()


@pytest.mark.parametrize("order,big_endian", [("CDAB", False), ("ABCD", True), ("low", False), ("high", True)])
def test_mbpoll_reads_and_writes_32_bit_values_in_its_word_orders(tmp_path, order, big_endian):
    # mbpoll knows the two word orders (-B: the high word first) and no byte swap.
    project = make_project(str(tmp_path), "mbpoll", Project={"ScriptEnabled": "TRUE"})
    with open(project.replace(".RSIM", ".RSIM-S"), "w", newline="") as f:
        f.write("function main()\r\n"
                "  SetRegisterFValue(24, -2.25)\r\n"
                "  SetRegisterInt32Value(26, -74565)\r\n"
                "  while not Terminated and GetRegisterValue(36) == 0 do end\r\n"
                "  Log(string.format('float %.2f int %d', GetRegisterFValue(20), GetRegisterInt32Value(22)))\r\n"
                "end\r\n")
    with Regsim("--word-order", order, project, cwd=tmp_path) as emulator:
        emulator.wait_serving()
        # mbpoll counts references from 1: reference 21 is address 20.
        common = ["mbpoll", "-m", "tcp", "-p", str(emulator.port), "-a", "1", "-1", "-o", "2"] + (
            ["-B"] if big_endian else [])
        run = lambda *args: subprocess.run(common + list(args), check=True, capture_output=True, text=True,
                                           timeout=20).stdout
        assert "[25]: \t-2.25" in run("-t", "4:float", "-r", "25", "127.0.0.1")
        assert "[27]: \t-74565" in run("-t", "4:int", "-r", "27", "127.0.0.1")
        run("-t", "4:float", "-r", "21", "127.0.0.1", "21.5")
        run("-t", "4:int", "-r", "23", "127.0.0.1", "--", "-123456")
        run("-r", "37", "127.0.0.1", "1")
        emulator.wait_line("[ float 21.50 int -123456 ]")


def test_rtu_over_tcp_with_pymodbus_rtu_framer(tmp_path):
    rtu_port = free_port()
    with Regsim("--rtu-over-tcp", str(rtu_port), "--view-request", cwd=tmp_path) as emulator:
        emulator.wait_serving()
        emulator.wait_line(f"RTU over TCP running on port {rtu_port}")
        rtu = client_for(rtu_port, framer=ModbusRtuFramer)
        tcp = client_for(emulator.port)
        assert not rtu.write_registers(10, [111, 222, 333], slave=1).isError()
        assert tcp.read_holding_registers(10, 3, slave=1).registers == [111, 222, 333]
        assert not tcp.write_coil(4, True, slave=1).isError()
        assert rtu.read_coils(4, 1, slave=1).bits[0] is True
        beyond = rtu.read_holding_registers(995, 10, slave=1)
        assert beyond.isError() and beyond.exception_code == 2
        other_unit = rtu.read_holding_registers(0, 1, slave=9)
        assert other_unit.isError() and other_unit.exception_code == 4
        rtu.close()
        tcp.close()
        emulator.wait_line("Write registers from 127.0.0.1 / Start 10 Count 3")
        emulator.stop()
    assert "RTU over TCP stopped" in emulator.lines


def test_rtu_over_tcp_serves_on_when_the_servers_port_is_taken(tmp_path):
    # Another emulator holds the port: RTU over TCP relays to it, and the program lives on.
    with Regsim(cwd=tmp_path) as holder:
        holder.wait_serving()
        rtu_port = free_port()
        with Regsim("--rtu-over-tcp", str(rtu_port), port=holder.port, cwd=tmp_path) as emulator:
            emulator.wait_line(f"Cannot open TCP port {holder.port}: Address already in use")
            emulator.wait_line(f"RTU over TCP running on port {rtu_port}")
            tcp = client_for(holder.port)
            assert not tcp.write_register(7, 4321, slave=1).isError()
            tcp.close()
            rtu = client_for(rtu_port, framer=ModbusRtuFramer)
            assert rtu.read_holding_registers(7, 1, slave=1).registers == [4321]
            rtu.close()
            assert emulator.proc.poll() is None
            assert emulator.stop() == 0
            assert emulator.proc.stderr.read().splitlines()[-1] == (
                "regsim: the server is not running: only the gateway serves")


@pytest.mark.skipif(TSHARK is None, reason="tshark is not installed")
def test_tshark_dissects_the_capture_with_function_codes_addresses_and_values(tmp_path):
    capture = tmp_path / "run.pcap"
    with Regsim("--capture", str(capture), cwd=tmp_path) as emulator:
        emulator.wait_serving()
        client = client_for(emulator.port)
        assert not client.write_registers(10, [1234, 5678], slave=1).isError()
        assert client.read_holding_registers(10, 2, slave=1).registers == [1234, 5678]
        master_port = client.socket.getsockname()[1]
        client.close()
        emulator.stop()
    frames = tshark_fields(capture, emulator.port, "ip.src", "tcp.srcport", "tcp.dstport", "mbtcp.trans_id",
                           "modbus.func_code", "modbus.reference_num", "modbus.regval_uint16")
    assert frames == [
        ("127.0.0.1", str(master_port), str(emulator.port), "1", "16", "10", "1234,5678"),
        ("127.0.0.1", str(emulator.port), str(master_port), "1", "16", "10", ""),
        ("127.0.0.1", str(master_port), str(emulator.port), "2", "3", "10", ""),
        ("127.0.0.1", str(emulator.port), str(master_port), "2", "3", "", "1234,5678"),
    ]
    # The made-up TCP stream is whole: no segment lost, out of order or malformed.
    assert tshark_fields(capture, emulator.port, "frame.number",
                         where="tcp.analysis.flags or _ws.malformed or _ws.expert.severity >= error") == []


@pytest.mark.skipif(TSHARK is None, reason="tshark is not installed")
def test_a_long_capture_is_renamed_at_its_limit_and_both_files_read_back(tmp_path):
    capture = tmp_path / "long.pcap"
    with Regsim("--capture", str(capture), "--capture-limit", "1", cwd=tmp_path) as emulator:
        emulator.wait_serving()
        s = connect(emulator.port)
        # About 1.6 MB of answers: 125 registers each.
        for batch in range(10):
            s.sendall(b"".join(read_regs(batch * 500 + i, 1, 0, 125) for i in range(500)))
            for _ in range(500):
                read_reply(s)
        s.close()
        emulator.stop()
    rotated = tmp_path / "long.1.pcap"
    assert rotated.exists() and capture.exists()
    total = 0
    for f in (rotated, capture):
        assert f.stat().st_size <= 1 << 20
        total += len(tshark_fields(f, emulator.port, "mbtcp.trans_id"))
    assert 0 < total <= 10000


@pytest.mark.skipif(TSHARK is None, reason="tshark is not installed")
def test_the_dispatchers_front_port_is_captured_with_each_units_frames(tmp_path):
    capture = tmp_path / "front.pcap"
    with Regrelay(tmp_path, [(1, "boiler"), (2, "pump")], view_request=False,
                  options=("--capture", str(capture))) as relay:
        relay.wait_serving()
        relay.wait_line(f"Capturing traffic to {capture}")
        client = client_for(relay.front)
        assert client.read_holding_registers(0, 1, slave=1).registers == [1]
        assert client.read_holding_registers(0, 1, slave=2).registers == [2]
        master_port = client.socket.getsockname()[1]
        client.close()
        assert relay.stop() == 0
    assert "Capture stopped" in relay.lines
    frames = tshark_fields(capture, relay.front, "tcp.srcport", "mbtcp.unit_id", "modbus.func_code",
                           "modbus.regval_uint16")
    assert frames == [
        (str(master_port), "1", "3", ""),
        (str(relay.front), "1", "3", "1"),
        (str(master_port), "2", "3", ""),
        (str(relay.front), "2", "3", "2"),
    ]
