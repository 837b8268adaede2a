"""Modbus/TCP Security end to end: pymodbus's TLS client against the emulator's and the
dispatcher's secured ports, with the certificates of scripts/make-test-certs.sh."""
import os
import shutil
import ssl
import subprocess

import pytest

from logged_process import free_port
from raw_modbus import connect, read_regs, read_reply, silent
from regrelay_process import Regrelay
from regsim_process import BIN_DIR, Regsim
from tls_master import context, handshake_error, make_certs, run_master, tls_options

pytestmark = pytest.mark.skipif(shutil.which("openssl") is None, reason="needs openssl")

# operator writes anywhere; viewer reads registers 0 to 99 and nothing else.
ROLES = ["--tls-role", "operator=1-6,15,16", "--tls-role", "viewer=1-4@0-99"]


@pytest.fixture(scope="module")
def certs(tmp_path_factory):
    return make_certs(tmp_path_factory.mktemp("certs"))


@pytest.fixture(scope="module")
def emulator(certs, tmp_path_factory):
    port = free_port()
    with Regsim(*tls_options(certs, port), *ROLES, cwd=tmp_path_factory.mktemp("emulator")) as sim:
        sim.tls = port
        sim.wait_line(f"Modbus/TCP Security on port {port}")
        yield sim.wait_serving()


def write(address, value):
    async def step(client):
        return await client.write_register(address, value, slave=1)
    return step


def read(address, count=1):
    async def step(client):
        return await client.read_holding_registers(address, count, slave=1)
    return step


def outcome(response):
    """The registers read, "ok" for a write's echo, or the exception code."""
    if response.isError():
        return ("exception", response.exception_code)
    return getattr(response, "registers", "ok")


@pytest.mark.parametrize("master, steps, expected", [
    ("operator", [write(10, 77), read(10)], ["ok", [77]]),
    ("operator", [write(500, 5), read(500)], ["ok", [5]]),
    # The viewer's write is refused before it reaches the memory.
    ("viewer", [write(30, 99), read(30)], [("exception", 1), [0]]),
    ("viewer", [read(99, 1), read(99, 2), read(500)], [[0], ("exception", 1), ("exception", 1)]),
])
def test_a_role_reaches_what_its_rules_allow(emulator, certs, master, steps, expected):
    assert [outcome(r) for r in run_master(emulator.tls, context(certs, master), steps)] == expected


def test_a_refused_request_is_logged_with_its_role(emulator, certs):
    run_master(emulator.tls, context(certs, "viewer"), [write(20, 1)])
    emulator.wait_line('Refused: exception 1 to 127.0.0.1 / Function 6: not allowed for role "viewer"')


@pytest.mark.parametrize("master, version, reason", [
    (None, None, "peer did not return a certificate"),
    ("expired", None, "certificate has expired"),
    ("operator", ssl.TLSVersion.TLSv1_1, "unsupported protocol"),
])
def test_a_master_without_a_valid_certificate_or_protocol_is_refused(emulator, certs, master, version, reason):
    ctx = context(certs, master)
    if version is not None:
        # The client side must offer TLS 1.1 at all, whatever its own defaults say.
        ctx.set_ciphers("DEFAULT:@SECLEVEL=0")
        ctx.minimum_version = ctx.maximum_version = version
    assert handshake_error(emulator.tls, ctx) is not None
    emulator.wait_match(lambda line: line.startswith("TLS connection from 127.0.0.1 refused: ") and reason in line,
                        what=reason)


def test_openssl_s_client_cannot_speak_tls_1_1(emulator, certs):
    emulator.wait_line("Emulator running")  # everything logged so far is read
    start = len(emulator.lines)
    # SECLEVEL=0 lets the client offer TLS 1.1 at all: the refusal must be the server's.
    result = subprocess.run(["openssl", "s_client", "-connect", f"127.0.0.1:{emulator.tls}", "-tls1_1",
                             "-cipher", "DEFAULT:@SECLEVEL=0", "-cert", str(certs / "operator.crt"),
                             "-key", str(certs / "operator.key")],
                            input=b"", capture_output=True, timeout=20)
    assert result.returncode != 0
    assert b"Cipher is (NONE)" in result.stdout
    emulator.wait_match(lambda line: line.endswith("refused: error:0A000102:SSL routines::unsupported protocol"),
                        after=start, what="the server's refusal")


def test_the_plain_port_serves_alongside(emulator):
    with connect(emulator.port) as s:
        s.sendall(read_regs(1, 1, 10))
        assert read_reply(s)[-2:] == (77).to_bytes(2, "big")


@pytest.mark.parametrize("key_mode, key, message", [
    (0o640, "server.key", "may be read by others (mode 0640)"),
    (0o604, "server.key", "may be read by others (mode 0604)"),
    (0o600, "viewer.key", "does not belong to the certificate"),
    (0o600, "missing.key", "No such file or directory"),
])
def test_unusable_keys_refuse_to_start(certs, tmp_path, key_mode, key, message):
    folder = tmp_path / "keys"
    folder.mkdir()
    for name in ("server.crt", "ca.crt", "server.key", "viewer.key"):
        shutil.copy(certs / name, folder / name)
    if (folder / key).exists():
        os.chmod(folder / key, key_mode)
    result = subprocess.run([os.path.join(BIN_DIR, "regsim"), "--headless", "--port", "0", "--tls-port", "0",
                             "--tls-cert", str(folder / "server.crt"), "--tls-key", str(folder / key),
                             "--tls-ca", str(folder / "ca.crt")], capture_output=True, timeout=20,
                            env=dict(os.environ, XDG_CONFIG_HOME=str(tmp_path / "config")))
    assert result.returncode == 1
    assert message in result.stderr.decode()


@pytest.fixture(scope="module")
def relay(certs, tmp_path_factory):
    port = free_port()
    options = [*tls_options(certs, port), "--tls-role", "operator=1-6,15,16", "--tls-role", "viewer=3"]
    with Regrelay(tmp_path_factory.mktemp("relay"), [(1, "boiler")], options=options) as r:
        r.tls = port
        r.wait_line(f"Modbus/TCP Security on port {port}", 30)
        yield r.wait_serving()


def test_the_dispatchers_secured_port_checks_roles_before_routing(relay, certs):
    assert [outcome(r) for r in run_master(relay.tls, context(certs, "operator"), [write(3, 31), read(3)])] \
        == ["ok", [31]]
    assert [outcome(r) for r in run_master(relay.tls, context(certs, "viewer"), [write(3, 32), read(3)])] \
        == [("exception", 1), [31]]
    relay.wait_line('[Unit 1] Refused: exception 1 to 127.0.0.1 / Function 6: not allowed for role "viewer"')


def test_the_dispatchers_secured_port_refuses_a_master_without_a_certificate(relay, certs):
    assert handshake_error(relay.tls, context(certs)) is not None
    relay.wait_match(lambda line: line.endswith("refused: error:0A0000C7:SSL routines::peer did not return a certificate"),
                     what="the refusal")


@pytest.mark.parametrize("setting, code", [(None, None), ("PathUnavailable", 0x0A), ("TargetFailed", 0x0B)])
def test_a_unit_that_no_row_serves(tmp_path, setting, code):
    dispatch = {"UnknownUnits": setting} if setting else None
    with Regrelay(tmp_path, [(1, "boiler")], dispatch=dispatch) as relay:
        relay.wait_serving()
        with connect(relay.front) as s:
            s.sendall(read_regs(7, 9) + read_regs(8, 1))
            if code is None:
                # Silence for unit 9, and unit 1's answer still comes, under its own id.
                assert read_reply(s)[:2] == b"\x00\x08"
                assert silent(s, 0.5)
            else:
                assert read_reply(s) == bytes.fromhex(f"0007 0000 0003 09 83 {code:02x}")
                assert read_reply(s)[:2] == b"\x00\x08"


def test_the_unknown_unit_option_replaces_the_projects(tmp_path):
    with Regrelay(tmp_path, [(1, "boiler")], dispatch={"UnknownUnits": "TargetFailed"},
                  options=["--unknown-units", "path-unavailable"]) as relay:
        relay.wait_serving()
        with connect(relay.front) as s:
            s.sendall(read_regs(1, 200))
            assert read_reply(s) == bytes.fromhex("0001 0000 0003 c8 83 0a")
