#!/usr/bin/python3
"""bench_control_api.py [BUILD_DIR] [SECONDS]: the control API's round trip and what it
costs the Modbus path. Runs one headless emulator with --control 0 and a master that
reads 10 holding registers in a loop on one connection. Rounds of SECONDS (2 by default)
alternate between the master alone and the master while a client polls the API 100
times a second (status, counters, 100 registers, writes in turn; the API answers one
request per connection). Prints, per kind of round,
the master's requests per second and its p50 and p99, and the API's p50 and p99. The
emulator is stopped by its PID."""
import http.client
import multiprocessing
import os
import socket
import statistics
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "e2e"))
from raw_modbus import read_regs, read_reply  # noqa: E402  (the tests' frames, by hand)

build = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else "build")
seconds = float(sys.argv[2]) if len(sys.argv) > 2 else 2.0
ROUNDS = 6
POLL_INTERVAL = 0.01
PATHS = ["/status", "/counters", "/holding?start=0&count=100", "/writes?after=0&count=10"]


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def master_round(port, duration):
    """Latencies (s) of FC3 reads of 10 registers, back to back, for duration."""
    latencies = []
    with socket.create_connection(("127.0.0.1", port)) as sock:
        sock.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        end = time.perf_counter() + duration
        tid = 0
        while time.perf_counter() < end:
            tid = (tid + 1) & 0xFFFF
            start = time.perf_counter()
            sock.sendall(read_regs(tid, 1, 0, 10))
            read_reply(sock)
            latencies.append(time.perf_counter() - start)
    return latencies


def poller(host, port, stop, results):
    """Polls the API every POLL_INTERVAL until stop is set, in a process of its own, so that
    the master and the poller share no interpreter lock."""
    latencies = []
    n = 0
    next_at = time.perf_counter()
    while not stop.is_set():
        path = "/api/v1" + PATHS[n % len(PATHS)]
        connection = http.client.HTTPConnection(host, port, timeout=10)
        start = time.perf_counter()
        connection.request("GET", path)
        answer = connection.getresponse()
        answer.read()
        latencies.append(time.perf_counter() - start)
        assert answer.status == 200, (path, answer.status)
        connection.close()
        n += 1
        next_at += POLL_INTERVAL
        time.sleep(max(0.0, next_at - time.perf_counter()))
    results.put(latencies)


def percentile(values, p):
    ordered = sorted(values)
    return ordered[min(len(ordered) - 1, int(p / 100 * len(ordered)))]


def micros(seconds_value):
    return f"{seconds_value * 1e6:8.0f}"


with tempfile.TemporaryDirectory() as work:
    env = dict(os.environ, XDG_CONFIG_HOME=os.path.join(work, "config"), LANGUAGE="C")
    port = free_port()
    emulator = subprocess.Popen([os.path.join(build, "bin", "regsim"), "--headless", "--port", str(port),
                                 "--control", "0"], stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True,
                                env=env, cwd=work)
    try:
        line = emulator.stderr.readline()
        url = line.strip().rsplit(" ", 1)[-1]
        api_host, api_port = url.split("//")[1].split("/")[0].split(":")
        deadline = time.monotonic() + 10
        while True:
            try:
                socket.create_connection(("127.0.0.1", port), timeout=0.5).close()
                break
            except OSError:
                if time.monotonic() > deadline:
                    raise
                time.sleep(0.05)
        master_round(port, 0.5)  # warm up
        quiet, polled, api = [], [], []
        rates = {"alone": [], "polled": []}
        for round_number in range(ROUNDS):
            with_poll = round_number % 2 == 1
            stop, results = multiprocessing.Event(), multiprocessing.Queue()
            process = multiprocessing.Process(target=poller, args=(api_host, int(api_port), stop, results))
            if with_poll:
                process.start()
                time.sleep(0.1)
            latencies = master_round(port, seconds)
            if with_poll:
                stop.set()
                api.extend(results.get(timeout=30))
                process.join()
            (polled if with_poll else quiet).extend(latencies)
            rates["polled" if with_poll else "alone"].append(len(latencies) / seconds)
        print(f"{'master':>16} {'req/s':>8} {'p50 us':>8} {'p99 us':>8}")
        for name, values in (("alone", quiet), ("API polled", polled)):
            key = "alone" if name == "alone" else "polled"
            print(f"{name:>16} {statistics.median(rates[key]):8.0f} {micros(percentile(values, 50))} "
                  f"{micros(percentile(values, 99))}")
        print(f"{'API round trip':>16} {len(api):8d} {micros(percentile(api, 50))} {micros(percentile(api, 99))}"
              "   (requests, p50 us, p99 us)")
        print(f"polled / alone, master req/s: {statistics.median(rates['polled']) / statistics.median(rates['alone']):.3f}")
    finally:
        emulator.terminate()
        emulator.wait(timeout=15)
