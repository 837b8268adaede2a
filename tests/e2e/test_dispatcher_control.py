"""The dispatcher's control API: /units lists its rows with their emulators, and
/units/U/... reaches the control API of unit U's emulator, as a master on the front port
sees it."""
import os
import threading

import pytest
from pymodbus.client import ModbusTcpClient

from control_api import ControlApi, control_url
from logged_process import wait_until
from regrelay_process import IDENTITY, Regrelay


@pytest.fixture(scope="module")
def relay(tmp_path_factory):
    folder = tmp_path_factory.mktemp("relay")
    token = folder / "token"
    token.write_text("relay-token\n")
    os.chmod(token, 0o600)
    with Regrelay(folder, [(1, "boiler"), (2, "pump")],
                  options=("--control", "127.0.0.1:0", "--control-token", str(token))) as process:
        process.api = ControlApi(control_url(process), token="relay-token")
        process.wait_serving()
        wait_until(lambda: all(u["control"] for u in process.api.ok("GET", "/units")["units"]), 15,
                   "every emulator's control URL")
        yield process


def test_units_lists_each_row_with_its_emulator(relay):
    units = relay.api.ok("GET", "/units")["units"]
    assert [(u["unit"], u["project"], u["port"], u["started"]) for u in units] == [
        (1, "boiler.RSIM", relay.ports[0], True), (2, "pump.RSIM", relay.ports[1], True)]
    assert all(u["control"].startswith("http://127.0.0.1:") for u in units)
    # The emulators' own APIs take the dispatcher's token too.
    assert ControlApi(units[0]["control"]).get("/status")[0] == 401


def test_a_unit_s_api_is_reached_through_the_dispatcher_as_the_front_port_serves_it(relay):
    status = relay.api.ok("GET", "/units/2/status")
    assert (status["port"], status["unit"]) == (relay.ports[1], 2)
    assert relay.api.ok("GET", "/units/1/holding?start=0&count=1")["values"] == [IDENTITY["boiler"]]
    relay.api.ok("PUT", "/units/2/holding?start=10", {"values": [111, 222]})
    master = ModbusTcpClient("127.0.0.1", port=relay.front, timeout=3, retries=0)
    assert master.connect()
    assert master.read_holding_registers(10, 2, slave=2).registers == [111, 222]
    assert master.read_holding_registers(10, 2, slave=1).registers != [111, 222], "unit 1 is another emulator"
    # A long poll through the dispatcher ends with the master's write.
    last = relay.api.ok("GET", "/units/1/writes")["last"]
    answer = {}
    waiter = threading.Thread(
        target=lambda: answer.update(relay.api.ok("GET", f"/units/1/writes?after={last}&wait=10000")))
    waiter.start()
    assert not master.write_register(14, 4321, slave=1).isError()
    waiter.join(timeout=10)
    assert [(w["address"], w["values"]) for w in answer["writes"]] == [(14, [4321])]
    master.close()


@pytest.mark.parametrize("path,status,says", [
    ("/units/7/status", 404, "no unit 7"),
    ("/units/1/nothing", 404, "no resource"),
    ("/units/1/holding?start=5000", 400, "addresses 0 to"),
])
def test_refusals_say_why_whether_the_dispatcher_or_the_emulator_refuses(relay, path, status, says):
    got, answer = relay.api.get(path)
    assert got == status and says in answer["error"]


def test_the_openapi_documents_describe_the_dispatcher_and_each_emulator(relay):
    assert set(relay.api.ok("GET", "/openapi.json")["paths"]) == {"/units", "/units/{unit}/{resource}",
                                                                 "/openapi.json"}
    assert "/holding" in relay.api.ok("GET", "/units/1/openapi.json")["paths"]


def test_a_request_without_the_token_is_refused(relay):
    assert ControlApi(relay.api.url).get("/units")[0] == 401
    assert ControlApi(relay.api.url).get("/units/1/status")[0] == 401
