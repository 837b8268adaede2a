#!/usr/bin/python3
"""bench_stopped_emulator.py [BUILD_DIR] [MASTERS]: how long a stopped emulator holds up
the masters of the dispatcher. Runs regrelay with two units, stops (SIGSTOP) the emulator
of unit 1, then lets MASTERS masters (16 by default) each send a read to unit 1 followed by
a read to unit 2 on the same connection, all at once. A master's connection is served in
order, so the time until its unit 2 answer is what the stopped emulator cost it. Prints
the median and the largest of these delays. Every process is stopped by its PID."""
import os
import signal
import socket
import statistics
import struct
import subprocess
import sys
import tempfile
import threading
import time

build = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else "build")
masters = int(sys.argv[2]) if len(sys.argv) > 2 else 16


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def read_request(tid, unit):
    return struct.pack(">HHHBBHH", tid, 0, 6, unit, 3, 0, 1)


def receive_frame(sock):
    data = b""
    while len(data) < 6:
        data += sock.recv(6 - len(data))
    length = struct.unpack(">H", data[4:6])[0]
    while len(data) < 6 + length:
        data += sock.recv(6 + length - len(data))
    return data


with tempfile.TemporaryDirectory() as work:
    os.environ["XDG_STATE_HOME"] = os.path.join(work, "state")
    os.environ["XDG_CONFIG_HOME"] = os.path.join(work, "config")
    project = os.path.join(work, "unit.RSIM")
    with open(project, "wb") as f:
        f.write(b"[Project]\r\nTcpIpPort=502\r\nModbusSlave=1\r\nNumRegisters=1000\r\nNumBits=500\r\n")
    with open(project + "-R", "wb") as f:
        f.write(b"No;Value;Word;DWord;Float;Hex;Binary;Info\r\n0;0;0;0;0;0000;0000000000000000;\r\n")
    with open(project + "-B", "wb") as f:
        f.write(b"No;Binary;Info\r\n")
    front, base = free_port(), 20000 + os.getpid() % 20000
    with open(os.path.join(work, "relay.RRLY"), "wb") as f:
        f.write(b"[Dispatch]\r\nTcpIpPort=%d\r\nRedirectIPPort=%d\r\n" % (front, base))
    with open(os.path.join(work, "relay.RRLY-D"), "wb") as f:
        f.write(("1,%s\r\n2,%s\r\n" % (project, project)).encode())
    relay = subprocess.Popen([os.path.join(build, "bin", "regrelay"), "--headless", os.path.join(work, "relay.RRLY")],
                             stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    stopped = None
    try:
        deadline = time.monotonic() + 30
        while True:
            try:
                with socket.create_connection(("127.0.0.1", front), 1) as s:
                    s.settimeout(5)
                    s.sendall(read_request(1, 1) + read_request(2, 2))
                    receive_frame(s)
                    receive_frame(s)
                break
            except OSError:
                if time.monotonic() > deadline:
                    sys.exit("the dispatcher did not serve both units within 30 s")
                time.sleep(0.2)
        children = open("/proc/%d/task/%d/children" % (relay.pid, relay.pid)).read().split()
        for pid in map(int, children):
            args = open("/proc/%d/cmdline" % pid, "rb").read().split(b"\0")
            if args[-3:-1] == [b"1", b"%d" % base]:
                stopped = pid
        os.kill(stopped, signal.SIGSTOP)
        delays = []
        start = threading.Barrier(masters)

        def master(n):
            with socket.create_connection(("127.0.0.1", front), 5) as s:
                s.settimeout(10)
                start.wait()
                began = time.monotonic()
                s.sendall(read_request(n, 1) + read_request(1000 + n, 2))
                frame = receive_frame(s)
                assert struct.unpack(">H", frame[:2])[0] == 1000 + n
                delays.append(time.monotonic() - began)

        threads = [threading.Thread(target=master, args=(n,)) for n in range(masters)]
        for t in threads:
            t.start()
        for t in threads:
            t.join()
        print("masters=%d: delay by the stopped emulator median %.3f s, largest %.3f s"
              % (len(delays), statistics.median(delays), max(delays)))
    finally:
        if stopped:
            os.kill(stopped, signal.SIGCONT)
        relay.send_signal(signal.SIGTERM)
        relay.wait(20)
