"""regprobe against a real emulator and against servers that accept but do not answer."""
import os
import socket
import subprocess
import threading
import time

import pytest

from regsim_process import BIN_DIR, EXAMPLES, Regsim

PROBE = os.path.join(BIN_DIR, "regprobe")


def probe(*args, env=None):
    return subprocess.run([PROBE, *args], capture_output=True, text=True, timeout=20,
                          env=dict(os.environ, LANGUAGE="en", **(env or {})))


@pytest.fixture(scope="module")
def plant(tmp_path_factory):
    with Regsim(os.path.join(EXAMPLES, "plant.RSIM"), cwd=tmp_path_factory.mktemp("probe")) as emulator:
        yield emulator.wait_serving()


def test_reads_the_register_asked_for_with_defaults_from_the_environment(plant):
    # Register 1 holds 1450 in the example; unit 1 and the port come from the container's variables.
    answer = probe("--register", "1", env={"REGSIM_UNIT": "1", "REGSIM_PORT": str(plant.port)})
    assert (answer.returncode, answer.stdout, answer.stderr) == (0, "1450\n", "")
    quiet = probe("--quiet", "--register", "1", "127.0.0.1", str(plant.port))
    assert (quiet.returncode, quiet.stdout) == (0, "")


@pytest.mark.parametrize("args, message", [
    (["--register", "40"], "exception 2"),   # past the example's 40 registers
    (["--unit", "9"], "exception 4"),        # the emulator answers unit 1 only
])
def test_an_exception_reply_is_no_readiness(plant, args, message):
    answer = probe(*args, "127.0.0.1", str(plant.port))
    assert answer.returncode == 1 and answer.stdout == ""
    assert message in answer.stderr and f"127.0.0.1:{plant.port}" in answer.stderr


class SilentServer:
    """Accepts connections and holds them; `answer` (bytes) is sent after each request, or nothing."""

    def __init__(self, answer=None):
        self.listener = socket.create_server(("127.0.0.1", 0))
        self.port = self.listener.getsockname()[1]
        self.answer = answer
        self.held = []
        threading.Thread(target=self._serve, daemon=True).start()

    def _serve(self):
        try:
            while True:
                peer, _ = self.listener.accept()
                self.held.append(peer)
                if self.answer is not None:
                    peer.recv(12)
                    peer.sendall(self.answer)
        except OSError:
            pass

    def close(self):
        for peer in self.held:
            peer.close()
        self.listener.close()


@pytest.mark.parametrize("answer, message", [
    (None, "timed out"),
    (bytes.fromhex("5250 0000 0005 01 03 02 0001")[:9], "timed out"),
    (bytes.fromhex("0001 0000 0005 01 03 02 0001"), "does not belong"),
], ids=["connections-only", "half-an-answer", "another-transaction"])
def test_a_port_that_does_not_answer_the_request_is_no_readiness(answer, message):
    server = SilentServer(answer)
    try:
        start = time.monotonic()
        result = probe("--timeout", "300", "127.0.0.1", str(server.port))
        took = time.monotonic() - start
    finally:
        server.close()
    assert result.returncode == 1 and message in result.stderr, result.stderr
    assert took < 5


def test_nothing_listening_and_bad_command_lines():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        port = s.getsockname()[1]
        refused = probe("127.0.0.1", str(port))
    assert refused.returncode == 1 and "Cannot connect" in refused.stderr
    for args, env in [(["--unit", "300"], {}), (["a", "1", "b"], {}), ([], {"REGSIM_PORT": "http"})]:
        assert probe(*args, env=env).returncode == 2
