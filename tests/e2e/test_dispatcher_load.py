"""The dispatcher under parallel load and a bounded fuzz through its front port: every
answer must belong to its own request, and every unit must still answer afterwards."""
import random
import socket
import struct
import threading

import pytest

from raw_modbus import connect, frame, read_regs, read_reply
from regrelay_process import IDENTITY, Regrelay

# Registers 0 to 3 of each example emulator, by unit.
REGISTERS = {1: [IDENTITY["boiler"], 650, 700, 1520], 2: [IDENTITY["pump"], 1450, 1448, 37],
             3: [IDENTITY["tank"], 2350, 4000, 500]}
UNITS = sorted(REGISTERS)
UNKNOWN_UNITS = [0, 4, 9, 200, 255]


@pytest.fixture(scope="module")
def relay(tmp_path_factory):
    with Regrelay(tmp_path_factory.mktemp("load"), [(1, "boiler"), (2, "pump"), (3, "tank")],
                  view_request=False) as r:
        yield r.wait_serving()


def expected_read(tid, unit, count):
    values = REGISTERS[unit][:count]
    return frame(tid, unit, struct.pack(f">BB{count}H", 3, 2 * count, *values))


def run_threads(count, work):
    """Runs work(index) on count threads; returns the errors they reported."""
    errors = []

    def guarded(index):
        try:
            work(index)
        except Exception as error:  # reported below with the thread that met it
            errors.append(f"thread {index}: {error!r}")

    threads = [threading.Thread(target=guarded, args=(i,)) for i in range(count)]
    for t in threads:
        t.start()
    for t in threads:
        t.join(timeout=300)
    assert not any(t.is_alive() for t in threads), "threads still running"
    return errors


def test_fifty_connections_get_only_their_own_answers(relay):
    def hammer(index):
        rng = random.Random(index)
        with connect(relay.front, timeout=10) as s:
            tid = index * 1000
            for _ in range(20):
                # Up to three requests in flight on the connection, answered in order.
                batch = []
                for _ in range(rng.randint(1, 3)):
                    tid += 1
                    batch.append((tid, rng.choice(UNITS), rng.randint(1, 4)))
                s.sendall(b"".join(read_regs(t, u, 0, c) for t, u, c in batch))
                for t, u, c in batch:
                    reply = read_reply(s)
                    assert reply == expected_read(t, u, c), f"request {t} to unit {u}: {reply.hex()}"

    assert run_threads(50, hammer) == []


def fuzz(relay, index, steps):
    rng = random.Random(index)
    s = connect(relay.front, timeout=10)
    tid = 0

    def next_read():
        nonlocal tid
        tid += 1
        unit, count = rng.choice(UNITS), rng.randint(1, 4)
        return read_regs(tid, unit, 0, count), expected_read(tid, unit, count)

    try:
        for _ in range(steps):
            kind = rng.choice(["read", "unknown", "cut", "glued", "bad-length", "reset", "function"])
            request, answer = next_read()
            if kind == "read":
                s.sendall(request)
            elif kind == "unknown":
                # An unknown unit gets nothing: the first answer is the next request's.
                tid += 1
                s.sendall(read_regs(tid, rng.choice(UNKNOWN_UNITS)) + request)
            elif kind == "cut":
                cuts = sorted(rng.sample(range(1, len(request)), rng.randint(1, 3)))
                for start, end in zip([0, *cuts], [*cuts, len(request)]):
                    s.sendall(request[start:end])
            elif kind == "glued":
                more = [next_read() for _ in range(rng.randint(1, 3))]
                s.sendall(request + b"".join(r for r, _ in more))
                for _, a in [(request, answer), *more[:-1]]:
                    assert read_reply(s) == a
                answer = more[-1][1]
            elif kind == "bad-length":
                # Length 1 is a unit identifier without a function code: never relayed.
                s.sendall(frame(tid, 1, b"\x03\x00\x00\x00\x01", length=rng.choice([0, 1, 264, 4000, 65535])))
                assert s.recv(100) == b"", "a broken stream must close the connection"
                s.close()
                s = connect(relay.front, timeout=10)
                s.sendall(request)
            elif kind == "reset":
                s.sendall(request[:rng.randint(1, len(request) - 1)])
                s.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
                s.close()
                s = connect(relay.front, timeout=10)
                s.sendall(request)
            else:
                # A function the emulator does not know comes back as its exception reply.
                unit, code = rng.choice(UNITS), rng.choice([7, 0x2B, 0x41, 0x7F])
                s.sendall(frame(tid, unit, bytes([code])))
                answer = frame(tid, unit, bytes([code | 0x80, 1]))
            reply = read_reply(s)
            assert reply == answer, f"{kind}: got {reply.hex()}, expected {answer.hex()}"
    finally:
        s.close()


def test_bounded_fuzz_leaves_every_unit_answering(relay):
    assert run_threads(4, lambda index: fuzz(relay, 100 + index, 150)) == []
    assert relay.proc.poll() is None
    with connect(relay.front) as s:
        for unit in UNITS:
            s.sendall(read_regs(unit, unit, 0, 4))
            assert read_reply(s) == expected_read(unit, unit, 4)
