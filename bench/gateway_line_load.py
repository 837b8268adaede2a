#!/usr/bin/python3
"""Round trips per second through the real emulator's serial gateway: one RTU master on a
pseudo-terminal sends FC3 reads back to back and waits for each answer. A pseudo-terminal
has no baud rate, so what is measured is the gateway's own cost: the silence that ends each
request (about 2 ms at the example's 19200 baud), the loopback TCP exchange and the
emulator's handling.

Usage: REGSIM_BIN_DIR=build-release/bin bench/gateway_line_load.py [seconds per case]
"""
import os
import statistics
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "../tests/e2e"))

from regsim_process import Regsim  # noqa: E402
from rtu_line import Pty, hex_frame, make_project  # noqa: E402


def run_case(line, count, seconds):
    request = hex_frame(f"01 03 0000 {count:04X}")
    answer_size = 5 + 2 * count
    latencies = []
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        start = time.perf_counter()
        line.write(request)
        answer = line.read(answer_size, within=3.0)
        if len(answer) != answer_size:
            raise SystemExit(f"no full answer to a read of {count}: {answer.hex(' ')}")
        latencies.append(time.perf_counter() - start)
    total = sum(latencies)
    quantiles = statistics.quantiles(latencies, n=100)
    print(f"FC3 x {count:3}: {len(latencies) / total:7.1f} round trips/s, "
          f"p50 {quantiles[49] * 1000:.2f} ms, p99 {quantiles[98] * 1000:.2f} ms ({len(latencies)} requests)")


def main():
    seconds = float(sys.argv[1]) if len(sys.argv) > 1 else 3.0
    with tempfile.TemporaryDirectory() as folder:
        line = Pty()
        try:
            project = make_project(folder, "load", ComPort={"Port": line.path},
                                   Project={"GatewayEnabled": "TRUE", "NumRegisters": "125"})
            with Regsim("--keep-gateway", project, cwd=folder) as emulator:
                emulator.wait_serving()
                emulator.wait_line("COM port running")
                for count in (1, 125):
                    run_case(line, count, seconds)
        finally:
            line.close()


if __name__ == "__main__":
    main()
