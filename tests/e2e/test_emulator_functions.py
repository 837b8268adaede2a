"""The function codes beyond 1 to 6, 15 and 16 against real masters: pymodbus for every
one (over Modbus TCP and RTU over TCP), libmodbus for 17, 22 and 23, and tshark dissecting
what went over the wire."""
import os
import shutil
import signal
import struct
import subprocess

import pytest
from pymodbus import diag_message
from pymodbus.client import ModbusTcpClient
from pymodbus.file_message import (FileRecord, ReadFifoQueueRequest, ReadFileRecordRequest,
                                   WriteFileRecordRequest)
from pymodbus.mei_message import ReadDeviceInformationRequest
from pymodbus.other_message import (GetCommEventCounterRequest, GetCommEventLogRequest, ReadExceptionStatusRequest,
                                    ReportSlaveIdRequest)
from pymodbus.register_read_message import ReadWriteMultipleRegistersRequest
from pymodbus.register_write_message import MaskWriteRegisterRequest
from pymodbus.transaction import ModbusRtuFramer

import raw_modbus
from logged_process import free_port, wait_until
from regsim_process import EXAMPLES, Regsim, copy_project

BUILD_DIR = os.environ.get("REGSIM_BUILD_DIR", os.path.join(os.path.dirname(__file__), "../../build"))
LIBMODBUS_MASTER = os.path.join(BUILD_DIR, "tests", "libmodbus_master")
DUMPCAP = shutil.which("dumpcap")
TSHARK = shutil.which("tshark")

IDENTIFICATION = {
    "VendorName": "Acme", "ProductCode": "AC-7", "MajorMinorRevision": "2.1", "VendorUrl": "http://acme.example",
    "ProductName": "Tank emulator", "ModelName": "T-100", "UserApplicationName": "Filling line", "Object129": "bay 4",
}


def identified_project(folder):
    """The example plant (40 registers, 24 coils, unit 1) with an identification."""
    copy_project(os.path.join(EXAMPLES, "plant"), str(folder))
    with open(folder / "plant.RSIM", "a", encoding="utf-8", newline="") as f:
        f.write("\r\n[Identification]\r\n" + "".join(f"{k}={v}\r\n" for k, v in IDENTIFICATION.items()))
    return str(folder / "plant.RSIM")


@pytest.fixture
def emulator(tmp_path):
    with Regsim("--functions", "1-127", identified_project(tmp_path), cwd=tmp_path) as e:
        e.wait_serving()
        yield e


def client_for(port):
    client = ModbusTcpClient("127.0.0.1", port=port, timeout=2, retries=0)
    assert client.connect()
    return client


@pytest.fixture
def client(emulator):
    c = client_for(emulator.port)
    yield c
    c.close()


def answer(client, request):
    reply = client.execute(request)
    assert not reply.isError(), reply
    return reply


def test_register_functions(client):
    assert not client.write_register(5, 0x1234, slave=1).isError()
    answer(client, MaskWriteRegisterRequest(unit=1, address=5, and_mask=0xF2F2, or_mask=0x2525))
    assert client.read_holding_registers(5, 1, slave=1).registers == [(0x1234 & 0xF2F2) | (0x2525 & ~0xF2F2)]

    both = client.readwrite_registers(read_address=0, read_count=3, write_address=1, write_registers=[7, 8], unit=1)
    assert both.registers[1:] == [7, 8]

    # Register 20 holds the count, the queue follows it. pymodbus takes the answer, but its
    # decoder loses the values (it counts them as the count less four): read them by hand.
    assert not client.write_registers(20, [2, 11, 22, 33], slave=1).isError()
    answer(client, ReadFifoQueueRequest(20, unit=1))
    with raw_modbus.connect(client.params.port) as s:
        s.sendall(raw_modbus.frame(9, 1, struct.pack(">BH", 24, 20)))
        assert raw_modbus.read_reply(s) == raw_modbus.frame(9, 1, struct.pack(">BHHHH", 24, 6, 2, 11, 22))
    assert not client.write_register(20, 32, slave=1).isError()
    assert client.execute(ReadFifoQueueRequest(20, unit=1)).exception_code == 3

    over = client.readwrite_registers(read_address=38, read_count=5, write_address=0, write_registers=[1], unit=1)
    assert over.isError() and over.exception_code == 2


def test_file_records_are_the_register_table(client):
    # Record r of file 1 is the register at address r.
    written = [FileRecord(file_number=1, record_number=30, record_data=struct.pack(">HH", 0xBEEF, 0x0102)),
               FileRecord(file_number=1, record_number=35, record_data=struct.pack(">H", 7))]
    answer(client, WriteFileRecordRequest(written, unit=1))
    assert client.read_holding_registers(30, 2, slave=1).registers == [0xBEEF, 0x0102]
    assert client.read_holding_registers(35, 1, slave=1).registers == [7]
    read = answer(client, ReadFileRecordRequest([FileRecord(file_number=1, record_number=30, record_length=2),
                                                 FileRecord(file_number=1, record_number=35, record_length=1)],
                                                unit=1))
    assert [r.record_data for r in read.records] == [struct.pack(">HH", 0xBEEF, 0x0102), struct.pack(">H", 7)]
    # The example's 40 registers end file 1 at record 39.
    beyond = client.execute(ReadFileRecordRequest([FileRecord(file_number=1, record_number=39, record_length=2)],
                                                  unit=1))
    assert beyond.exception_code == 2


def test_exception_status_and_server_id(client):
    assert not client.write_coils(0, [True, False, True, True, False, False, False, True], slave=1).isError()
    assert client.read_exception_status(slave=1).status == 0b10001101
    # Server id (the unit), run indicator on, then the product name.
    assert answer(client, ReportSlaveIdRequest(unit=1)).identifier == b"\x01\xff" + b"Tank emulator"


@pytest.mark.parametrize("read_code, objects", [
    (1, {0: b"Acme", 1: b"AC-7", 2: b"2.1"}),
    (2, {0: b"Acme", 1: b"AC-7", 2: b"2.1", 3: b"http://acme.example", 4: b"Tank emulator", 5: b"T-100",
         6: b"Filling line"}),
    (3, {0: b"Acme", 1: b"AC-7", 2: b"2.1", 3: b"http://acme.example", 4: b"Tank emulator", 5: b"T-100",
         6: b"Filling line", 129: b"bay 4"}),
])
def test_device_identification_streams(client, read_code, objects):
    reply = answer(client, ReadDeviceInformationRequest(read_code, 0, unit=1))
    assert reply.information == objects
    assert reply.conformity == 0x83 and reply.more_follows == 0


def test_device_identification_one_object(client):
    assert answer(client, ReadDeviceInformationRequest(4, 5, unit=1)).information == {5: b"T-100"}
    assert client.execute(ReadDeviceInformationRequest(4, 200, unit=1)).exception_code == 2


def test_diagnostics_counters_and_event_log(client):
    # The requests are made by hand: pymodbus's client methods for them put the unit into
    # the data field, which the counters refuse with exception 3.
    def diag(request):
        return list(answer(client, request(unit=1)).message)

    assert (diag(lambda unit: diag_message.ReturnQueryDataRequest([0x1234, 0x5678], unit=unit))) == [
        0x1234, 0x5678]
    assert client.execute(diag_message.ReturnBusMessageCountRequest(1, unit=1)).exception_code == 3
    diag(diag_message.ClearCountersRequest)
    assert client.read_holding_registers(0, 126, slave=1).exception_code == 3
    assert client.read_holding_registers(0, 2, slave=1).registers is not None
    # Counted since the clear, this request included.
    assert diag(diag_message.ReturnBusMessageCountRequest) == [3]
    assert diag(diag_message.ReturnBusExceptionErrorCountRequest) == [1]
    assert diag(diag_message.ReturnSlaveMessageCountRequest) == [5]
    assert diag(diag_message.ReturnSlaveNoResponseCountRequest) == [0]
    assert diag(diag_message.ReturnSlaveBusyCountRequest) == [0]
    assert diag(diag_message.ReturnBusCommunicationErrorCountRequest) == [0]
    # Every normal answer since the clear, the clear's own included.
    assert answer(client, GetCommEventCounterRequest(unit=1)).count == 8
    log = answer(client, GetCommEventLogRequest(unit=1))
    assert (log.event_count, log.message_count) == (8, 10)
    # Newest first: this request received, the counter's answer sent and it received, ...
    assert log.events[:3] == [0x80, 0x40, 0x80]
    assert log.events.count(0x60) == 2  # the answers with exception 3


def test_listen_only_until_restart(emulator):
    with raw_modbus.connect(emulator.port) as s:
        s.sendall(raw_modbus.frame(1, 1, struct.pack(">BHH", 8, 4, 0)))
        s.sendall(raw_modbus.read_regs(2, 1))
        assert raw_modbus.silent(s, 0.5)
        s.sendall(raw_modbus.frame(3, 1, struct.pack(">BHH", 8, 1, 0)))
        assert raw_modbus.silent(s, 0.5)  # the restart itself is not answered while listening only
        s.sendall(raw_modbus.read_regs(4, 1))
        assert raw_modbus.read_reply(s)[:9] == raw_modbus.frame(4, 1, b"\x03\x02\x00\x00")[:9]


def test_codes_left_out_answer_exception_1(tmp_path):
    with Regsim("--functions", "1-6", f"{EXAMPLES}/plant.RSIM", cwd=tmp_path) as e:
        e.wait_serving()
        c = client_for(e.port)
        # A master falls back to single writes once the multiple write is refused.
        assert c.write_registers(0, [1, 2], slave=1).exception_code == 1
        assert not c.write_register(0, 1, slave=1).isError()
        assert c.read_exception_status(slave=1).exception_code == 1
        c.close()
    # Without the option the project's set holds: 1 to 6, 15 and 16.
    with Regsim(f"{EXAMPLES}/plant.RSIM", cwd=tmp_path) as e:
        e.wait_serving()
        c = client_for(e.port)
        assert not c.write_registers(0, [1, 2], slave=1).isError()
        assert c.execute(MaskWriteRegisterRequest(unit=1, address=0, and_mask=0, or_mask=1)).exception_code == 1
        c.close()


@pytest.mark.skipif(not os.path.exists(LIBMODBUS_MASTER), reason="libmodbus-dev is not installed")
def test_libmodbus_report_id_mask_write_and_read_write(emulator):
    run = subprocess.run([LIBMODBUS_MASTER, str(emulator.port), "Tank emulator"], capture_output=True, text=True,
                         timeout=30)
    assert run.returncode == 0, run.stderr
    assert run.stdout.splitlines() == ["17 id=1 run=FF name=Tank emulator", "22 1735", "23 BEEF 0102"]


def tshark_fields(capture, port, where, *fields, whole=True):
    """The fields of each frame of the capture that `where` picks; `whole=False` reads one
    that is still being written, whose last packet may be cut short."""
    out = subprocess.run([TSHARK, "-r", str(capture), "-o", f"mbtcp.tcp.port:{port}", "-Y", where, "-T", "fields",
                          *[arg for f in fields for arg in ("-e", f)]],
                         capture_output=True, text=True, timeout=60, check=whole).stdout
    return [tuple(line.split("\t")) for line in out.splitlines()]


@pytest.mark.skipif(DUMPCAP is None or TSHARK is None, reason="dumpcap or tshark is not installed")
def test_tshark_dissects_every_new_function_without_a_malformed_frame(emulator, tmp_path):
    capture = tmp_path / "functions.pcapng"
    # Loopback carries other tests' traffic too: only the emulator's port is kept.
    dumpcap = subprocess.Popen([DUMPCAP, "-i", "lo", "-f", f"tcp port {emulator.port}", "-w", str(capture)],
                               stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
    try:
        assert dumpcap.stderr.readline().startswith("Capturing on"), "dumpcap does not capture"

        # It says so before its filter is in place: connections knock until one is seen.
        def capturing():
            raw_modbus.connect(emulator.port).close()
            return tshark_fields(capture, emulator.port, "tcp", "frame.number", whole=False) != []

        wait_until(capturing, what="dumpcap to capture")
        c = client_for(emulator.port)
        requests = [
            ReadExceptionStatusRequest(unit=1),
            diag_message.ReturnQueryDataRequest([0xABCD], unit=1),
            diag_message.ReturnBusMessageCountRequest(unit=1),
            GetCommEventCounterRequest(unit=1),
            GetCommEventLogRequest(unit=1),
            ReportSlaveIdRequest(unit=1),
            ReadFileRecordRequest([FileRecord(file_number=1, record_number=2, record_length=3)], unit=1),
            WriteFileRecordRequest([FileRecord(file_number=1, record_number=2, record_data=b"\x00\x05")], unit=1),
            MaskWriteRegisterRequest(address=1, and_mask=0xFF00, or_mask=0x0012, unit=1),
            ReadWriteMultipleRegistersRequest(read_address=0, read_count=2, write_address=3, write_registers=[9],
                                              unit=1),
            ReadFifoQueueRequest(30, unit=1),
            ReadDeviceInformationRequest(3, 0, unit=1),
            ReadDeviceInformationRequest(4, 200, unit=1),  # answered with exception 2
        ]
        for request in requests:
            assert c.execute(request) is not None
        c.close()
        wait_until(lambda: len(tshark_fields(capture, emulator.port, "mbtcp", "frame.number", whole=False)) == 2 * len(requests),
                   what="every request and answer in the capture")
    finally:
        dumpcap.send_signal(signal.SIGINT)
        dumpcap.wait(timeout=10)
    frames = tshark_fields(capture, emulator.port, "mbtcp", "tcp.srcport", "modbus.func_code")
    server = str(emulator.port)
    asked = [code for port, code in frames if port != server]
    assert asked == ["7", "8", "8", "11", "12", "17", "20", "21", "22", "23", "24", "43", "43"]
    assert [code for port, code in frames if port == server] == asked
    assert tshark_fields(capture, emulator.port, "_ws.malformed or _ws.expert.severity >= error",
                         "frame.number") == []


def test_rtu_over_tcp_serves_the_new_functions(tmp_path):
    rtu_port = free_port()
    with Regsim("--functions", "1-127", "--rtu-over-tcp", str(rtu_port), "--keep-gateway",
                identified_project(tmp_path), cwd=tmp_path) as e:
        e.wait_serving()
        e.wait_line(f"RTU over TCP running on port {rtu_port}")
        rtu = ModbusTcpClient("127.0.0.1", port=rtu_port, timeout=2, retries=0, framer=ModbusRtuFramer)
        assert rtu.connect()
        both = rtu.readwrite_registers(read_address=0, read_count=2, write_address=1, write_registers=[5], unit=1)
        assert both.registers[1] == 5
        answer(rtu, MaskWriteRegisterRequest(address=1, and_mask=0x00FF, or_mask=0x1200, unit=1))
        assert rtu.read_holding_registers(1, 1, slave=1).registers == [0x1205]
        assert answer(rtu, ReportSlaveIdRequest(unit=1)).identifier == b"\x01\xff" + b"Tank emulator"
        assert answer(rtu, ReadDeviceInformationRequest(1, 0, unit=1)).information == {
            0: b"Acme", 1: b"AC-7", 2: b"2.1"}
        assert answer(rtu, GetCommEventCounterRequest(unit=1)).count > 0
        rtu.close()
