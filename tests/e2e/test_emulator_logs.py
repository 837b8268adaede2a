"""What the headless emulator writes: JSON lines a log collector reads, time-stamped text,
and nothing in the user's recent-projects list."""
import datetime
import json
import os
import re

from pymodbus.client import ModbusTcpClient

from regrelay_process import Regrelay
from regsim_process import EXAMPLES, Regsim


def parse_time(text):
    assert re.fullmatch(r"\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z", text), text
    return datetime.datetime.strptime(text, "%Y-%m-%dT%H:%M:%S.%f%z")


def test_json_lines_carry_the_request_fields(tmp_path):
    with Regsim("--log-format", "json", "--view-request", "--serve-at-once", "--exception", "6",
                "--exception-functions", "16", f"{EXAMPLES}/plant.RSIM", "7", "0", cwd=tmp_path) as emulator:
        emulator.wait_match(lambda line: json.loads(line)["message"] == "Emulator running")
        client = ModbusTcpClient("127.0.0.1", port=emulator.port, timeout=2, retries=0)
        assert client.connect()
        assert client.read_holding_registers(10, 3, slave=7).registers is not None
        assert client.write_registers(4, [1, 2], slave=7).exception_code == 6
        client.close()
        emulator.wait_match(lambda line: json.loads(line)["event"] == "fault_exception")
    events = [json.loads(line) for line in emulator.lines]
    now = datetime.datetime.now(datetime.timezone.utc)
    for event in events:
        assert abs((now - parse_time(event["time"])).total_seconds()) < 60
        assert event["level"] in ("info", "warning", "error") and event["message"]
    read = next(e for e in events if e["event"] == "read_registers")
    assert read == dict(read, level="info", message="Read registers from 127.0.0.1 / Start 10 Count 3",
                        master="127.0.0.1", function=3, start=10, count=3)
    fault = next(e for e in events if e["event"] == "fault_exception")
    assert fault == dict(fault, level="warning", master="127.0.0.1", function=16, exception=6)
    assert [(e["event"], e["message"]) for e in events[-3:]] == [
        ("message", "Exiting..."), ("message", "Faults: 0 not answered, 1 exceptions, 0 connections closed"),
        ("message", "Emulator stopped")]


def test_text_lines_with_time_stamps_and_no_recent_list(tmp_path):
    config = tmp_path / "config"
    with Regsim("--timestamps", f"{EXAMPLES}/plant.RSIM", cwd=tmp_path, env={"XDG_CONFIG_HOME": str(config)}) as e:
        e.wait_match(lambda line: line.endswith(" Emulator running"))
    stamped = [line.split(" ", 1) for line in e.lines]
    for stamp, _ in stamped:
        parse_time(stamp)
    assert [text for _, text in stamped][-2:] == ["Exiting...", "Emulator stopped"]
    # The headless emulator opened a project, yet keeps no recent-projects list.
    assert not os.path.exists(config)


def test_the_dispatcher_and_its_emulators_log_json_and_keep_no_recent_list(tmp_path):
    with Regrelay(tmp_path, [(1, "boiler")], options=("--log-format", "json")) as relay:
        relay.wait_serving()
        relay.wait_match(lambda line: json.loads(line)["event"] == "routing")
    events = [json.loads(line) for line in relay.lines]
    assert events[0]["message"] == "Regrelay: Modbus unit dispatcher"
    routing = next(e for e in events if e["event"] == "routing")
    assert routing["message"].startswith(f"Routing port {relay.front}: unit 1 to 127.0.0.1:")
    for event in events:
        parse_time(event["time"])
    emulator = [json.loads(line) for line in relay.output_of(relay.ports[0]).splitlines()]
    assert "Emulator running" in [e["message"] for e in emulator]
    assert not os.path.exists(tmp_path / "config")
