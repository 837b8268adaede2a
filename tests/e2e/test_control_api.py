"""The emulator's control API beside a real master (pymodbus): values set through the API
are what the master reads, the master's writes reach /writes, test settings change while
it runs, and every refused request changes nothing."""
import os
import socket
import struct
import subprocess
import threading
import time

import pytest
from pymodbus.client import ModbusTcpClient

from control_api import ControlApi, control_url
from regsim_process import BIN_DIR, Regsim


@pytest.fixture
def emulator(tmp_path):
    with Regsim("--control", "0", cwd=tmp_path) as process:
        api = ControlApi(control_url(process))
        process.wait_serving()
        process.api = api
        yield process


def test_input_tables_of_their_own_are_set_through_the_api_and_read_by_a_master(tmp_path):
    with Regsim("--control", "0", "--input-registers", "own", "--discrete-inputs", "own", cwd=tmp_path) as process:
        api = ControlApi(control_url(process))
        process.wait_serving()
        api.ok("PUT", "/input?start=2&type=f32", {"values": [1.5]})
        api.ok("PUT", "/discrete?start=1", {"values": [True, False, True]})
        master = master_for(process.port)
        assert master.read_input_registers(2, 2, slave=1).registers == [0, 0x3FC0]  # CDAB: low word first
        assert master.read_discrete_inputs(0, 4, slave=1).bits[:4] == [False, True, False, True]
        assert master.read_holding_registers(2, 2, slave=1).registers == [0, 0], "the holding registers stay"
        master.close()


def master_for(port):
    client = ModbusTcpClient("127.0.0.1", port=port, timeout=3, retries=0)
    assert client.connect()
    return client


def test_status_names_the_port_the_master_reaches_and_counts_its_requests(emulator):
    status = emulator.api.ok("GET", "/status")
    assert status["running"] is True
    assert status["port"] == emulator.port
    assert status["unit"] == 1
    master = master_for(emulator.port)
    assert not master.read_holding_registers(0, 2, slave=1).isError()
    assert not master.write_register(3, 9, slave=1).isError()
    assert master.read_holding_registers(999, 2, slave=1).isError()
    status = emulator.api.ok("GET", "/status")
    assert status["masters"] == 1 and status["requests"] == 3
    counters = emulator.api.ok("GET", "/counters")
    assert counters["functions"] == {"3": 2, "6": 1}
    assert counters["masters"] == {"127.0.0.1": 3}
    assert counters["exceptions"] == {"2": 1}
    master.close()


@pytest.mark.parametrize("kind,values,registers", [
    ("u16", [0, 1234, 65535], [0, 1234, 65535]),
    ("i16", [-1, -32768], [65535, 32768]),
    # The new project keeps the low word first.
    ("u32", [0x12345678], [0x5678, 0x1234]),
    ("i32", [-2], [0xFFFE, 0xFFFF]),
    ("f32", [1.5], list(struct.unpack("<HH", struct.pack("<f", 1.5)))),
    ("u64", [0x1122334455667788], [0x7788, 0x5566, 0x3344, 0x1122]),
    ("f64", [-2.25], list(struct.unpack("<HHHH", struct.pack("<d", -2.25)))),
])
def test_values_put_through_the_api_are_what_the_master_reads(emulator, kind, values, registers):
    assert emulator.api.ok("PUT", f"/holding?start=10&type={kind}", {"values": values})["written"] == len(values)
    master = master_for(emulator.port)
    assert master.read_holding_registers(10, len(registers), slave=1).registers == registers
    master.close()
    assert emulator.api.ok("GET", f"/holding?start=10&count={len(values)}&type={kind}")["values"] == values


def test_coils_put_through_the_api_are_what_the_master_reads(emulator):
    emulator.api.ok("PUT", "/coils?start=3", {"values": [True, 0, 1]})
    master = master_for(emulator.port)
    assert master.read_coils(2, 5, slave=1).bits[:5] == [False, True, False, True, False]
    master.close()


def test_a_master_write_wakes_a_waiting_long_poll(emulator):
    last = emulator.api.ok("GET", "/writes")["last"]
    answer = {}

    def wait():
        start = time.monotonic()
        answer["body"] = emulator.api.ok("GET", f"/writes?after={last}&wait=10000")
        answer["took"] = time.monotonic() - start

    waiter = threading.Thread(target=wait)
    waiter.start()
    time.sleep(0.3)
    master = master_for(emulator.port)
    assert not master.write_registers(20, [7, 8], slave=1).isError()
    assert not master.write_coil(5, True, slave=1).isError()
    waiter.join(timeout=5)
    assert 0.25 < answer["took"] < 5, "returned with the write, not at the end of the wait"
    first = answer["body"]["writes"][0]
    assert (first["seq"], first["table"], first["address"], first["values"], first["function"]) == (
        last + 1, "holding", 20, [7, 8], 16)
    assert first["master"] == "127.0.0.1"
    # Both writes, in order, for a poll that comes later.
    writes = emulator.api.ok("GET", f"/writes?after={last}")["writes"]
    assert [(w["table"], w["address"], w["values"]) for w in writes] == [("holding", 20, [7, 8]), ("coils", 5, [True])]
    assert emulator.api.ok("GET", f"/writes?after={last + 2}&wait=200")["writes"] == []
    master.close()


def test_a_fault_switched_on_and_off_mid_run_acts_on_the_next_request_of_an_open_connection(emulator):
    master = master_for(emulator.port)
    assert not master.read_holding_registers(0, 1, slave=1).isError()
    settings = emulator.api.ok("PUT", "/simulation", {"exception_code": 6, "exception_functions": [3]})
    assert settings["exception_code"] == 6 and settings["exception_functions"] == [3]
    answer = master.read_holding_registers(0, 1, slave=1)
    assert answer.isError() and answer.exception_code == 6
    assert not master.write_register(0, 1, slave=1).isError(), "function 6 is not given the exception"
    emulator.api.ok("PUT", "/simulation", {"exception_code": 0, "delay_ms": 300})
    start = time.monotonic()
    assert not master.read_holding_registers(0, 1, slave=1).isError()
    assert time.monotonic() - start >= 0.29
    assert emulator.api.ok("GET", "/simulation")["delay_ms"] == 300
    assert emulator.api.ok("GET", "/counters")["faults"]["exception"] == 1
    master.close()


def test_a_wire_fault_switched_on_through_the_api_reaches_the_master_and_is_counted(emulator):
    settings = emulator.api.ok("PUT", "/simulation", {"cut_short_percent": 100})
    assert settings["cut_short_percent"] == 100 and settings["send_twice_percent"] == 0
    with socket.create_connection(("127.0.0.1", emulator.port), timeout=3) as s:
        s.sendall(bytes.fromhex("1234 0000 0006 01 03 0000 0001"))
        answer = b""
        s.settimeout(0.5)
        try:
            while chunk := s.recv(64):
                answer += chunk
        except socket.timeout:
            pass
    assert answer == bytes.fromhex("1234 0000 0005 01 03 02 00"), "the answer without its last byte"
    assert emulator.api.ok("GET", "/counters")["faults"]["wire"] == 1
    got, refused = emulator.api.request("PUT", "/simulation", raw=b'{"bad_crc_percent": 101}')
    assert got == 400 and "from 0 to 100" in refused["error"]


def test_run_and_stop_through_the_api(emulator):
    stopped = emulator.api.ok("POST", "/stop")
    assert stopped["running"] is False
    with pytest.raises(ConnectionRefusedError):
        socket.create_connection(("127.0.0.1", emulator.port), timeout=3)
    running = emulator.api.ok("POST", "/run")
    assert running["running"] is True
    master = master_for(running["port"])
    assert not master.read_holding_registers(0, 1, slave=1).isError()
    master.close()


@pytest.mark.parametrize("method,path,body,status,says", [
    ("PUT", "/holding", b'{"values": [1,', 400, "not valid JSON"),
    ("PUT", "/holding", b"[1, 2]", 400, "JSON object"),
    ("PUT", "/holding", b'{"value": [1]}', 400, "must hold values"),
    ("PUT", "/holding?start=0", b'{"values": [1, 70000]}', 400, "beyond the range of u16"),
    ("PUT", "/holding?start=0&type=i16", b'{"values": [-32769]}', 400, "beyond the range of i16"),
    ("PUT", "/holding?start=0&type=u32", b'{"values": [1.5]}', 400, "not a whole number"),
    ("PUT", "/holding?start=998&type=u32", b'{"values": [1, 2]}', 400, "addresses 0 to 999"),
    ("PUT", "/holding?start=0&type=bool", b'{"values": [true]}', 400, "does not apply"),
    ("PUT", "/holding?start=-1", b'{"values": [1]}', 400, "whole number from 0"),
    ("PUT", "/holding?type=u128", b'{"values": [1]}', 400, "type must be one of"),
    ("PUT", "/coils?start=0", b'{"values": [2]}', 400, "neither true"),
    ("PUT", "/input", b'{"values": [1]}', 404, "read zeros"),
    ("GET", "/holding?start=0&count=1001", None, 400, "addresses 0 to 999"),
    ("GET", "/holding?count=x", None, 400, "whole number"),
    ("PUT", "/simulation", b'{"delay_ms": 5, "exception_code": 5}', 400, "exception_code must be"),
    ("PUT", "/simulation", b'{"delay_ms": 5, "no_answer_percent": 101}', 400, "from 0 to 100"),
    # 2^32 + 6 and 2^32 + 3: no number wraps into range.
    ("PUT", "/simulation", b'{"delay_ms": 5, "exception_code": 4294967302}', 400, "exception_code must be"),
    ("PUT", "/simulation", b'{"exception_functions": [4294967299]}', 400, "function codes from 1 to 255"),
    ("PUT", "/simulation", b'{"delay_ms": 18446744073709551615}', 400, "delay_ms must be"),
    ("PUT", "/simulation", b'{"delay_ms": 5, "exception_addresses": "9-3"}', 400, "address range"),
    ("PUT", "/simulation", b'{"delay_ms": 5, "colour": 1}', 400, "no setting colour"),
    ("GET", "/writes?wait=60001", None, 400, "from 0 to 60000"),
    ("GET", "/nothing", None, 404, "no resource"),
    ("PUT", "/status", b"{}", 405, "does not take PUT"),
    ("POST", "/holding", b'{"values": [1]}', 405, "does not take POST"),
    ("GET", "/holding?count=0", None, 400, "from 1 to 65536"),
    pytest.param("PUT", "/holding", b"x" * (1024 * 1024 + 1), 413, "larger than the limit", id="oversized"),
])
def test_a_refused_request_says_why_in_one_sentence_and_changes_nothing(emulator, method, path, body, status, says):
    emulator.api.ok("PUT", "/holding?start=0", {"values": [11, 12, 13]})
    emulator.api.ok("PUT", "/coils?start=0", {"values": [True]})
    before = (emulator.api.ok("GET", "/holding?count=1000")["values"], emulator.api.ok("GET", "/coils?count=500"),
              emulator.api.ok("GET", "/simulation"))
    got, answer = emulator.api.request(method, path, raw=body)
    assert got == status
    assert says in answer["error"]
    assert answer["error"].endswith(".") and answer["error"].count(". ") == 0, "one sentence"
    after = (emulator.api.ok("GET", "/holding?count=1000")["values"], emulator.api.ok("GET", "/coils?count=500"),
             emulator.api.ok("GET", "/simulation"))
    assert after == before


def test_the_openapi_document_describes_every_resource_it_serves(emulator):
    document = emulator.api.ok("GET", "/openapi.json")
    assert document["openapi"].startswith("3.")
    assert set(document["paths"]) == {"/status", "/holding", "/input", "/coils", "/discrete", "/simulation",
                                      "/counters", "/writes", "/run", "/stop", "/openapi.json"}
    for path, operations in document["paths"].items():
        if "get" in operations and path != "/input":
            assert emulator.api.get(path)[0] == 200, path


def write_token(folder, mode, text="s3cret-token\n"):
    token = folder / "token"
    token.write_text(text)
    os.chmod(token, mode)
    return token


def run_regsim(*args, cwd):
    return subprocess.run([os.path.join(BIN_DIR, "regsim"), "--headless", *args], cwd=cwd, capture_output=True,
                          text=True, timeout=20)


@pytest.mark.parametrize("args,status,says", [
    (["--control", "0.0.0.0:0"], 2, "needs --control-token"),
    (["--control-token", "token"], 2, "needs --control"),
    (["--control", "localhost:x"], 2, "not a valid value"),
])
def test_the_command_line_refuses_an_api_beyond_this_machine_without_a_token(tmp_path, args, status, says):
    result = run_regsim("--port", "0", *args, cwd=tmp_path)
    assert result.returncode == status
    assert says in result.stderr


@pytest.mark.parametrize("mode,text,says", [
    (0o640, "t\n", "no rights"),
    (0o604, "t\n", "no rights"),
    (0o600, " \n", "holds no token"),
])
def test_a_token_file_others_may_read_or_an_empty_one_is_refused_at_the_start(tmp_path, mode, text, says):
    token = write_token(tmp_path, mode, text)
    result = run_regsim("--port", "0", "--control", "0.0.0.0:0", "--control-token", str(token), cwd=tmp_path)
    assert result.returncode == 1
    assert says in result.stderr


def test_with_a_token_every_request_must_bring_it(tmp_path):
    token = write_token(tmp_path, 0o600)
    # On loopback, where a token is allowed though not needed: tests stay off the network.
    with Regsim("--control", "127.0.0.1:0", "--control-token", str(token), cwd=tmp_path) as process:
        url = control_url(process)
        process.wait_serving()
        for api in (ControlApi(url), ControlApi(url, token="s3cret-toke"), ControlApi(url, token="s3cret-token2")):
            status, answer = api.get("/status")
            assert status == 401 and "control token" in answer["error"]
            assert api.put("/holding", {"values": [5]})[0] == 401
        assert ControlApi(url).get("/holding")[1] != {"values": [5]}
        api = ControlApi(url, token="s3cret-token")
        assert api.ok("GET", "/status")["running"] is True
        api.ok("PUT", "/holding", {"values": [5]})
        assert api.ok("GET", "/holding")["values"] == [5]


def test_a_long_poll_in_flight_does_not_hold_up_the_stop(tmp_path):
    with Regsim("--control", "0", cwd=tmp_path) as process:
        api = ControlApi(control_url(process))
        process.wait_serving()
        answers = []
        waiter = threading.Thread(target=lambda: answers.append(api.get("/writes?wait=60000", timeout=90)))
        waiter.start()
        time.sleep(0.3)
        started = time.monotonic()
        assert process.stop() == 0
        assert time.monotonic() - started < 3
        waiter.join(timeout=5)
        assert answers and answers[0][0] in (200, 503)


def test_a_control_port_in_use_ends_the_start(tmp_path):
    with socket.socket() as taken:
        taken.bind(("127.0.0.1", 0))
        taken.listen()
        port = taken.getsockname()[1]
        result = run_regsim("--port", "0", "--control", f"127.0.0.1:{port}", cwd=tmp_path)
    assert result.returncode == 1
    assert f"the control API cannot listen on 127.0.0.1:{port}" in result.stderr
