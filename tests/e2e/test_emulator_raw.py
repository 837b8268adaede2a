"""Frames a library master cannot send, over a raw socket to the headless emulator."""
import socket
import struct
import time

import pytest

from raw_modbus import connect, frame, read_regs, read_reply
from regsim_process import Regsim


@pytest.fixture(scope="module")
def emulator(tmp_path_factory):
    # No project: a new one with 1000 registers and 500 bits, serving every command at once.
    with Regsim("--view-request", cwd=tmp_path_factory.mktemp("raw")) as e:
        e.wait_serving()
        yield e


def assert_silent(s, wait=0.4):
    s.settimeout(wait)
    with pytest.raises(socket.timeout):
        s.recv(1)
    s.settimeout(2)


@pytest.mark.parametrize("name,request_bytes,reply", [
    # name                  request                                             reply ("" = none)
    ("function zero",       frame(1, 1, b"\x00"),                               b""),
    ("error function 0x83", frame(2, 1, b"\x83\x02"),                           b""),
    ("function seven",      frame(3, 1, b"\x07"),                               frame(3, 1, b"\x87\x01")),
    ("protocol id one",     read_regs(4, 1, 0, 1)[:2] + b"\x00\x01" + read_regs(4, 1, 0, 1)[4:],
                                                                                frame(4, 1, b"\x83\x04", protocol=1)),
    ("address 65535",       read_regs(5, 1, 65535, 1),                             frame(5, 1, b"\x83\x02")),
])
def test_special_frames(emulator, name, request_bytes, reply):
    with connect(emulator.port) as s:
        s.sendall(request_bytes)
        if reply:
            assert read_reply(s) == reply, name
        else:
            assert_silent(s)
        # The connection still serves a good request afterwards.
        s.sendall(read_regs(99, 1, 0, 1))
        assert read_reply(s)[:2] == b"\x00\x63"


def test_invalid_and_error_functions_are_logged(emulator):
    with connect(emulator.port) as s:
        s.sendall(frame(1, 1, b"\x07") + frame(2, 1, b"\x85\x09"))
        read_reply(s)
        emulator.wait_line("Invalid function code 7")
        emulator.wait_line("Error code 9")


def test_pipelined_requests_are_all_answered_in_order(emulator):
    with connect(emulator.port) as s:
        s.sendall(b"".join(read_regs(tid, 1, tid, 2) for tid in range(1, 21)))
        assert [struct.unpack(">H", read_reply(s)[:2])[0] for _ in range(20)] == list(range(1, 21))


def test_split_write_is_served_once_with_its_whole_value(emulator):
    with connect(emulator.port) as s:
        request = frame(7, 1, struct.pack(">BHHB", 16, 100, 2, 4) + struct.pack(">HH", 0x1234, 0x5678))
        s.sendall(request[:9])
        time.sleep(0.3)  # let the server see the first part on its own
        s.sendall(request[9:])
        assert read_reply(s) == frame(7, 1, struct.pack(">BHH", 16, 100, 2))
        s.sendall(read_regs(8, 1, 100, 2))
        assert read_reply(s) == frame(8, 1, b"\x03\x04\x12\x34\x56\x78")
        assert_silent(s)


@pytest.mark.parametrize("length", [0, 1, 264, 65535])
def test_bad_length_closes_only_that_connection(emulator, length):
    with connect(emulator.port) as bystander, connect(emulator.port) as s:
        s.sendall(frame(1, 1, b"\x03\x00\x00\x00\x01", length=length))
        s.settimeout(2)
        assert s.recv(100) == b""
        bystander.sendall(read_regs(5, 1, 0, 1))
        assert read_reply(bystander)[:2] == b"\x00\x05"


def test_request_after_a_reset_connection(emulator):
    s = connect(emulator.port)
    s.sendall(read_regs(1, 1, 0, 125)[:8])
    s.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
    s.close()  # RST
    with connect(emulator.port) as again:
        again.sendall(read_regs(2, 1, 0, 125))
        assert len(read_reply(again)) == 9 + 250
