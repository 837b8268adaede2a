"""Ten thousand idle masters and one more, against the emulator and the dispatcher's front:
the new one is served within a second whatever WhenFull says; at a cap of the project's
own, the connection idle longest makes room for it, or it is refused."""
import os
import resource
import shutil
import socket
import struct
import time

import pytest

from logged_process import wait_until
from raw_modbus import connect, read_regs, read_reply
from regrelay_process import Regrelay
from regsim_process import EXAMPLES, Regsim

IDLE = 10000
# Descriptors the test itself needs beside the idle masters.
SPARE = 200


@pytest.fixture(autouse=True)
def descriptors():
    soft, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
    if hard < IDLE + SPARE:
        pytest.skip(f"the hard limit of open files ({hard}) is below the {IDLE + SPARE} this test holds")
    resource.setrlimit(resource.RLIMIT_NOFILE, (hard, hard))
    yield
    resource.setrlimit(resource.RLIMIT_NOFILE, (soft, hard))


def open_descriptors(pid):
    return len(os.listdir(f"/proc/{pid}/fd"))


def hold_idle(port, pid):
    """IDLE connections that never send, once the program holds every one of them."""
    held = []
    for _ in range(IDLE):
        s = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        s.connect(("127.0.0.1", port))
        held.append(s)
    wait_until(lambda: open_descriptors(pid) >= IDLE, 90, "the program to accept every idle master")
    return held


def served(port, unit, within):
    """Whether a new master gets its answer within `within` seconds of connecting."""
    started = time.monotonic()
    s = connect(port, timeout=within)
    try:
        s.sendall(read_regs(1, unit))
        answer = read_reply(s)
        return answer[:2] == b"\x00\x01" and time.monotonic() - started < within
    except OSError:
        return False
    finally:
        s.close()


def closed_within(s, seconds):
    s.settimeout(seconds)
    try:
        return s.recv(1) == b""
    except ConnectionResetError:
        return True
    except socket.timeout:
        return False


def emulator(folder, keys):
    """A headless emulator serving the example plant (unit 1) with keys in [Project]."""
    for ext in ("RSIM-R", "RSIM-B", "RSIM-S"):
        shutil.copyfile(f"{EXAMPLES}/plant.{ext}", folder / f"cap.{ext}")
    with open(f"{EXAMPLES}/plant.RSIM", encoding="utf-8", newline="") as f:
        text = f.read()
    extra = "".join(f"{key}={value}\r\n" for key, value in keys.items())
    (folder / "cap.RSIM").write_bytes(text.replace("[Project]\r\n", "[Project]\r\n" + extra, 1).encode())
    program = Regsim(str(folder / "cap.RSIM"), cwd=folder)
    program.wait_serving()
    return program, program.port, 1


def dispatcher(folder, keys):
    """A headless dispatcher with one emulator (the pump, unit 2) and keys in [Dispatch]."""
    program = Regrelay(folder, [(2, "pump")], view_request=False, dispatch=keys)
    program.wait_serving()
    return program, program.front, 2


CASES = [
    # name, program, keys, the new master is served, the first idle master is closed
    ("emulator closes the idlest", emulator, {"WhenFull": "CloseIdlest"}, True, False),
    ("emulator refuses", emulator, {"WhenFull": "Refuse"}, True, False),
    ("emulator at its cap closes the idlest", emulator, {"MaxConnections": IDLE}, True, True),
    ("emulator at its cap refuses", emulator, {"MaxConnections": IDLE, "WhenFull": "Refuse"}, False, False),
    ("front closes the idlest", dispatcher, {}, True, False),
    ("front refuses", dispatcher, {"WhenFull": "Refuse"}, True, False),
    ("front at its cap closes the idlest", dispatcher, {"MaxConnections": IDLE}, True, True),
]


@pytest.mark.parametrize("name,start,keys,new_served,first_closed", CASES, ids=[case[0] for case in CASES])
def test_ten_thousand_idle_masters_and_one_more(tmp_path, name, start, keys, new_served, first_closed):
    program, port, unit = start(tmp_path, keys)
    with program:
        held = hold_idle(port, program.proc.pid)
        try:
            assert served(port, unit, within=1.0) == new_served, name
            # The first one, idle the longest: closed when it made room, served otherwise.
            if first_closed:
                assert closed_within(held[0], 5), name
            else:
                held[0].sendall(read_regs(9, unit))
                held[0].settimeout(5)
                assert read_reply(held[0])[:2] == b"\x00\x09", name
        finally:
            # Reset, not closed: ten thousand ports in TIME-WAIT would starve the tests after it.
            for s in held:
                s.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
                s.close()
