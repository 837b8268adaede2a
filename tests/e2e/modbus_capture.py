"""Captures of real Modbus traffic for the learning tests: dumpcap records the loopback
interface while a pymodbus device (pymodbus_device.py) answers pymodbus and raw-socket
masters."""
import contextlib
import os
import signal
import socket
import struct
import subprocess
import sys
import threading
import time

from logged_process import LoggedProcess, free_port, wait_for_port, wait_until

DEVICE = os.path.join(os.path.dirname(__file__), "pymodbus_device.py")


@contextlib.contextmanager
def pymodbus_device(framer="socket"):
    port = free_port()
    with LoggedProcess([sys.executable, DEVICE, str(port), framer]) as device:
        device.wait_line("serving")
        wait_for_port(port)
        yield port


def _chunks(source):
    """What arrives on socket source, until it closes."""
    while True:
        try:
            chunk = source.recv(4096)
        except OSError:
            return
        if not chunk:
            return
        yield chunk


def _pump_frames(source, target):
    """Passes whole MBAP frames from source to target: pymodbus's server drops a
    connection whose request comes in pieces."""
    data = b""
    for chunk in _chunks(source):
        data += chunk
        while len(data) >= 6 and len(data) >= 6 + struct.unpack(">H", data[4:6])[0]:
            length = 6 + struct.unpack(">H", data[4:6])[0]
            target.sendall(data[:length])
            data = data[length:]
    for s in (source, target):
        with contextlib.suppress(OSError):
            s.shutdown(socket.SHUT_RDWR)


def _pump(source, target):
    for chunk in _chunks(source):
        target.sendall(chunk)


@contextlib.contextmanager
def frame_joining_front(device_port):
    """A port in front of the device that joins requests split over segments before the
    device sees them; the masters talk to it, and the capture records it."""
    listener = socket.create_server(("127.0.0.1", free_port()))
    connections = []

    def accept():
        while True:
            try:
                master, _ = listener.accept()
            except OSError:
                return
            device = socket.create_connection(("127.0.0.1", device_port))
            connections.extend((master, device))
            threading.Thread(target=_pump_frames, args=(master, device), daemon=True).start()
            threading.Thread(target=_pump, args=(device, master), daemon=True).start()

    threading.Thread(target=accept, daemon=True).start()
    try:
        yield listener.getsockname()[1]
    finally:
        listener.close()
        for s in connections:
            s.close()


@contextlib.contextmanager
def dumpcap(path, port, interface="lo", link_type=None, pcap=False):
    """Records TCP port `port` into `path` (pcapng, or pcap) until the block ends; on "lo"
    the link layer is Ethernet, on "any" Linux cooked (LINUX_SLL or LINUX_SLL2)."""
    options = (["-y", link_type] if link_type else []) + (["-P"] if pcap else [])
    proc = subprocess.Popen(["dumpcap", "-i", interface, *options, "-f", f"tcp port {port}", "-w", path],
                            stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
    try:
        line = proc.stderr.readline()
        assert line.startswith("Capturing on"), line
        wait_until(lambda: os.path.exists(path) and os.path.getsize(path) > 0, what="dumpcap's file")
        time.sleep(0.2)
        yield path
        time.sleep(0.3)  # the last packets reach the file
    finally:
        proc.send_signal(signal.SIGINT)
        proc.wait(timeout=10)


def mbap(tid, unit, pdu):
    return struct.pack(">HHHB", tid, 0, len(pdu) + 1, unit) + pdu


def read_frames(s, count):
    """`count` MBAP answers from socket s, as (transaction, unit, pdu)."""
    data = b""
    frames = []
    while len(frames) < count:
        while len(data) < 6 or len(data) < 6 + struct.unpack(">H", data[4:6])[0]:
            chunk = s.recv(4096)
            assert chunk, "the device closed the connection"
            data += chunk
        length = 6 + struct.unpack(">H", data[4:6])[0]
        tid, _, _, unit = struct.unpack(">HHHB", data[:7])
        frames.append((tid, unit, data[7:length]))
        data = data[length:]
    return frames


SPLIT_PIECES = (5, 4, 3)  # bytes per segment of the split request, distinct to find them


def raw_master(port):
    """A master that splits one request over three segments, then sends three at once,
    then asks a unit no one answers. Returns the answers it got."""
    s = socket.create_connection(("127.0.0.1", port), timeout=5)
    s.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
    request = mbap(1, 1, struct.pack(">BHH", 3, 0, 5))
    offset = 0
    for size in SPLIT_PIECES:
        s.sendall(request[offset:offset + size])
        offset += size
        time.sleep(0.1)
    answers = read_frames(s, 1)
    s.sendall(mbap(2, 1, struct.pack(">BHH", 4, 0, 3)) + mbap(3, 1, struct.pack(">BHH", 1, 0, 8))
              + mbap(4, 1, struct.pack(">BHH", 3, 15, 5)))
    answers += read_frames(s, 3)
    s.sendall(mbap(5, 2, struct.pack(">BHH", 3, 0, 1)))
    time.sleep(0.3)
    s.close()
    return answers


def answer(result):
    """A pymodbus result as something to compare: registers, bits or the exception code."""
    if result.isError():
        return ("exception", getattr(result, "exception_code", None))
    return getattr(result, "registers", None) or list(result.bits)


# The reads whose answers the learnt device must repeat: (unit, method, address, count).
READS = [
    (1, "read_holding_registers", 0, 20),
    (1, "read_holding_registers", 5, 3),
    (1, "read_holding_registers", 18, 4),
    (1, "read_coils", 0, 16),
    (3, "read_holding_registers", 0, 5),
]
# The same for the input tables, which a project holds in files of their own.
INPUT_READS = [
    (1, "read_input_registers", 0, 10),
    (1, "read_discrete_inputs", 0, 8),
    (3, "read_input_registers", 0, 2),
]


def write_then_read(clients, reads):
    """Writes through unit 1's client, then `reads`; clients maps unit to a pymodbus
    client. Returns the answers to `reads`."""
    one = clients[1]
    assert not one.write_register(3, 4242, slave=1).isError()
    assert not one.write_registers(10, [1, 2, 3], slave=1).isError()
    assert not one.write_coil(2, True, slave=1).isError()
    assert not one.write_coils(8, [True, True, False], slave=1).isError()
    return read_all(clients, reads)


def read_all(clients, reads):
    return [answer(getattr(clients[unit], method)(address, count, slave=unit)) for unit, method, address, count in reads]
