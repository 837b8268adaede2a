"""`regsim --learn`: a project learnt from dumpcap's capture of a pymodbus device answers a
pymodbus master as the device did, whatever form the capture takes."""
import contextlib
import os
import shutil
import subprocess
import time
from dataclasses import dataclass

import pytest
from pymodbus.client import ModbusTcpClient
from pymodbus.framer.rtu_framer import ModbusRtuFramer

from modbus_capture import (INPUT_READS, READS, SPLIT_PIECES, dumpcap, frame_joining_front, pymodbus_device, raw_master,
                            read_all, write_then_read)
from logged_process import free_port, wait_for_port
from regsim_process import BIN_DIR, Regsim

pytestmark = pytest.mark.skipif(not all(shutil.which(t) for t in ("dumpcap", "tshark", "editcap", "mergecap")),
                                reason="needs dumpcap, tshark, editcap and mergecap")

REGSIM = os.path.join(BIN_DIR, "regsim")


@dataclass
class Capture:
    path: str
    port: int
    answers: list
    input_answers: list


def learn(capture, output, *options):
    return subprocess.run([REGSIM, "--learn", capture, "--output", output, *options],
                          capture_output=True, text=True, timeout=60)


@pytest.fixture(scope="module")
def capture(tmp_path_factory):
    path = str(tmp_path_factory.mktemp("capture") / "device.pcapng")
    with pymodbus_device() as device, frame_joining_front(device) as port, dumpcap(path, port):
        raw_master(port)
        client = ModbusTcpClient("127.0.0.1", port=port, timeout=2, retries=0)
        assert client.connect()
        answers = write_then_read({1: client, 3: client}, READS)
        input_answers = read_all({1: client, 3: client}, INPUT_READS)
        client.close()
    return Capture(path, port, answers, input_answers)


def capture_as(capture, form, folder):
    """The capture in another form, made by Wireshark's tools."""
    out = str(folder / f"{form}.cap")
    if form == "pcapng":
        return capture.path
    if form == "pcap":
        subprocess.run(["editcap", "-F", "pcap", capture.path, out], check=True)
    elif form == "retransmitted":
        # Every packet twice, one after the other: each segment is sent again.
        subprocess.run(["mergecap", "-w", out, capture.path, capture.path], check=True)
    elif form == "mid-stream":
        # From the second piece of the split request on: the capture starts inside a frame.
        first = subprocess.run(
            ["tshark", "-r", capture.path, "-Y", f"tcp.len=={SPLIT_PIECES[1]} && tcp.dstport=={capture.port}",
             "-T", "fields", "-e", "frame.number"], check=True, capture_output=True, text=True).stdout.split()[0]
        subprocess.run(["editcap", capture.path, out, f"1-{int(first) - 1}"], check=True)
    return out


def summary_value(stdout, key):
    return next(line.split(":", 1)[1].strip() for line in stdout.splitlines() if line.startswith(key + ":"))


# Form, frames not paired (the request to unit 2 no one answers; cut in, the answer to
# the cut request too), frames damaged (the cut request's rest).
FORMS = [("pcapng", 1, 0), ("pcap", 1, 0), ("retransmitted", 1, 0), ("mid-stream", 2, 1)]


@pytest.mark.parametrize("form,unpaired,damaged", FORMS)
def test_learnt_device_answers_as_the_captured_one(capture, tmp_path, form, unpaired, damaged):
    result = learn(capture_as(capture, form, tmp_path), str(tmp_path / "learnt.RSIM"), "--port", str(capture.port))
    assert result.returncode == 0, result.stderr
    assert summary_value(result.stdout, "Conversations") == "2"
    assert summary_value(result.stdout, "Units") == "1, 3"
    assert summary_value(result.stdout, "Frames not paired") == str(unpaired)
    assert summary_value(result.stdout, "Frames damaged") == str(damaged)
    assert summary_value(result.stdout, "Unit 1") == "holding 0-19; input 0-9; coils 0-15; discrete 0-7"
    assert summary_value(result.stdout, "Unit 3") == "holding 0-4; input none; coils none; discrete none"
    assert "  Exceptions: FC3 exception 2 once\n" in result.stdout  # unit 1, beyond its 20 registers
    assert "  Exceptions: FC4 exception 2 once\n" in result.stdout  # unit 3, beyond its input register

    with serving(tmp_path / "learnt") as clients:
        assert write_then_read(clients, READS) == capture.answers


@contextlib.contextmanager
def serving(base):
    """Units 1 and 3 of the project learnt at base, served: a client to each."""
    with Regsim(f"{base}-1.RSIM", cwd=base.parent) as one, Regsim(f"{base}-3.RSIM", cwd=base.parent) as three:
        clients = {}
        for unit, emulator in ((1, one.wait_serving()), (3, three.wait_serving())):
            clients[unit] = ModbusTcpClient("127.0.0.1", port=emulator.port, timeout=2, retries=0)
            assert clients[unit].connect()
        yield clients
        for client in clients.values():
            client.close()


def test_learnt_input_tables_answer_as_the_captured_ones(capture, tmp_path):
    assert learn(capture.path, str(tmp_path / "learnt.RSIM"), "--port", str(capture.port)).returncode == 0
    with serving(tmp_path / "learnt") as clients:
        assert read_all(clients, INPUT_READS) == capture.input_answers


def project_files(folder):
    return {name: (folder / name).read_bytes() for name in sorted(os.listdir(folder)) if ".RSIM" in name}


def test_every_form_gives_the_same_project(capture, tmp_path):
    projects = []
    for form in ("pcapng", "pcap", "retransmitted"):
        folder = tmp_path / form
        folder.mkdir()
        assert learn(capture_as(capture, form, tmp_path), str(folder / "learnt.RSIM"),
                     "--port", str(capture.port)).returncode == 0
        projects.append(project_files(folder))
    assert projects[0] == projects[1] == projects[2]


def cut_short(path, folder):
    """The capture without its last bytes: it breaks off inside a packet."""
    out = folder / "cut.cap"
    data = open(path, "rb").read()
    out.write_bytes(data[:-30])
    return str(out)


# What is wrong with the input, how it is made, the port and unit asked for ("P": the
# device's) and what the one line says.
BAD_INPUTS = [
    ("not a capture", lambda capture, folder: str(folder / "notes.txt"), ["--port", "P"],
     "is not a pcap or pcapng capture"),
    ("missing", lambda capture, folder: str(folder / "missing.pcapng"), ["--port", "P"], "cannot open the capture"),
    ("cut short pcapng", lambda capture, folder: cut_short(capture.path, folder), ["--port", "P"], "breaks off"),
    ("cut short pcap", lambda capture, folder: cut_short(capture_as(capture, "pcap", folder), folder),
     ["--port", "P"], "breaks off"),
    ("no Modbus on the port", lambda capture, folder: capture.path, ["--port", "1"], "no Modbus traffic on port 1 "),
    ("a unit that never answered", lambda capture, folder: capture.path, ["--port", "P", "--unit", "2"],
     "unit 2 does not answer"),
]


@pytest.mark.parametrize("what,make,options,message", BAD_INPUTS, ids=[case[0] for case in BAD_INPUTS])
def test_bad_input_is_one_line_and_exit_1(capture, tmp_path, what, make, options, message):
    (tmp_path / "notes.txt").write_text("Modbus notes\n" * 100)
    options = [str(capture.port) if option == "P" else option for option in options]
    result = learn(make(capture, tmp_path), str(tmp_path / "out" / "learnt.RSIM"), *options)
    assert result.returncode == 1
    assert result.stdout == ""
    lines = result.stderr.splitlines()
    assert len(lines) == 1 and lines[0].startswith("regsim: ") and message in lines[0], result.stderr
    assert not (tmp_path / "out").exists()


def test_replay_series_follows_the_register(tmp_path):
    path = str(tmp_path / "moving.pcapng")
    written = [10, 20, 30]
    # Linux cooked headers, version 2, from the "any" interface.
    with pymodbus_device() as port, dumpcap(path, port, interface="any", link_type="LINUX_SLL2"):
        client = ModbusTcpClient("127.0.0.1", port=port, timeout=2, retries=0)
        assert client.connect()
        first = client.read_holding_registers(7, 2, slave=1).registers
        for value in written:
            time.sleep(0.3)
            assert not client.write_register(7, value, slave=1).isError()
        client.close()
    output = tmp_path / "moving.RSIM"
    result = learn(path, str(output), "--port", str(port), "--unit", "1", "--replay")
    assert result.returncode == 0, result.stderr
    assert f"Project written: {output}" in result.stdout

    project = output.read_text()
    # Register 8 was read and never changed: no generator.
    assert "[Generators]\nholding:7=replay:loop=on\n" in project and "holding:8=" not in project
    lines = (tmp_path / "moving.RSIM-V").read_text().splitlines()
    assert lines[0] == "Table;Address;Milliseconds;Value"
    samples = [line.split(";") for line in lines[1:]]
    assert [(table, address) for table, address, _, _ in samples] == [("holding", "7")] * 4
    assert [int(value) for _, _, _, value in samples] == [first[0], *written]
    times = [int(ms) for _, _, ms, _ in samples]
    assert times[0] == 0
    assert all(250 <= later - earlier <= 1000 for earlier, later in zip(times, times[1:])), times


def test_rtu_over_tcp_is_learnt(tmp_path):
    path = str(tmp_path / "rtu.pcap")
    reads = [(1, "read_holding_registers", 0, 20), (1, "read_holding_registers", 18, 4), (1, "read_coils", 0, 16)]
    # A pcap file as dumpcap writes it, of Linux cooked headers, version 1.
    with pymodbus_device("rtu") as port, dumpcap(path, port, interface="any", link_type="LINUX_SLL", pcap=True):
        client = ModbusTcpClient("127.0.0.1", port=port, timeout=2, retries=0, framer=ModbusRtuFramer)
        assert client.connect()
        answers = write_then_read({1: client}, reads)
        client.close()
    result = learn(path, str(tmp_path / "rtu.RSIM"), "--port", str(port), "--unit", "1")
    assert result.returncode == 0, result.stderr
    assert f"RtuOverTcpPort={port}" in (tmp_path / "rtu.RSIM").read_text()

    rtu_port = free_port()
    with Regsim(str(tmp_path / "rtu.RSIM"), "--rtu-over-tcp", str(rtu_port), cwd=tmp_path) as emulator:
        emulator.wait_serving()
        wait_for_port(rtu_port)
        client = ModbusTcpClient("127.0.0.1", port=rtu_port, timeout=2, retries=0, framer=ModbusRtuFramer)
        assert client.connect()
        assert write_then_read({1: client}, reads) == answers
        client.close()
