"""Modbus TCP frames built and read by hand, for what a library master cannot send."""
import select
import socket
import struct


def frame(tid, unit, pdu, protocol=0, length=None):
    return struct.pack(">HHHB", tid, protocol, len(pdu) + 1 if length is None else length, unit) + pdu


def read_regs(tid, unit, address=0, count=1):
    return frame(tid, unit, struct.pack(">BHH", 3, address, count))


def recv_exact(s, n):
    data = b""
    while len(data) < n:
        chunk = s.recv(n - len(data))
        if not chunk:
            raise ConnectionError("closed")
        data += chunk
    return data


def read_reply(s):
    header = recv_exact(s, 6)
    return header + recv_exact(s, struct.unpack(">H", header[4:6])[0])


def silent(s, wait):
    """True when nothing arrives on s within wait seconds."""
    return not select.select([s], [], [], wait)[0]


def connect(port, timeout=5):
    s = socket.create_connection(("127.0.0.1", port), timeout=timeout)
    s.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
    return s
