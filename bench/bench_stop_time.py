#!/usr/bin/python3
"""bench_stop_time.py [BUILD_DIR] [RUNS]: how long a headless emulator takes from SIGTERM
to its end. Starts `regsim --headless` on the example project RUNS times (20 by default)
in each of three states: idle, with a master connected, and with the example's script
running (ScriptEnabled set in a copy; the script sees Terminated). Prints the median and
the largest time per state. Every process is stopped by its own PID."""
import os
import shutil
import signal
import socket
import statistics
import subprocess
import sys
import tempfile
import time

build = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else "build")
runs = int(sys.argv[2]) if len(sys.argv) > 2 else 20
examples = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "examples")


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def stop_time(project, folder, connect):
    port = free_port()
    proc = subprocess.Popen([os.path.join(build, "bin", "regsim"), "--headless", "--port", str(port), project],
                            cwd=folder, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                            stderr=subprocess.DEVNULL, text=True)
    try:
        for line in proc.stdout:
            if line.rstrip("\n") == "Emulator running":
                break
        master = socket.create_connection(("127.0.0.1", port)) if connect else None
        time.sleep(0.05)
        start = time.monotonic()
        proc.send_signal(signal.SIGTERM)
        proc.wait(timeout=30)
        took = time.monotonic() - start
        if master:
            master.close()
        return took
    finally:
        if proc.poll() is None:
            proc.kill()
            proc.wait()


def main():
    with tempfile.TemporaryDirectory() as folder:
        plain = os.path.join(examples, "plant.RSIM")
        scripted = os.path.join(folder, "scripted")
        for ext in (".RSIM", ".RSIM-R", ".RSIM-B", ".RSIM-S"):
            shutil.copy(os.path.join(examples, "plant" + ext), scripted + ext)
        with open(scripted + ".RSIM") as f:
            text = f.read()
        with open(scripted + ".RSIM", "w") as f:
            f.write(text.replace("ScriptEnabled=FALSE", "ScriptEnabled=TRUE"))
        for name, project, connect in (("idle", plain, False), ("a master connected", plain, True),
                                       ("script running", scripted + ".RSIM", False)):
            times = [stop_time(project, folder, connect) for _ in range(runs)]
            print(f"{name}: median {statistics.median(times) * 1000:.1f} ms, "
                  f"at most {max(times) * 1000:.1f} ms ({runs} runs)")


main()
