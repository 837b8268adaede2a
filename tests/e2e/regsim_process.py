"""Starts `regsim --headless` as a real process for end-to-end tests."""
import os
import queue
import signal
import socket
import subprocess
import threading
import time

BIN_DIR = os.environ.get("REGSIM_BIN_DIR", os.path.join(os.path.dirname(__file__), "../../build/bin"))
SOURCE_DIR = os.environ.get("REGSIM_SOURCE_DIR", os.path.join(os.path.dirname(__file__), "../.."))
EXAMPLES = os.path.join(SOURCE_DIR, "examples")


def free_port():
    with socket.socket(socket.AF_INET, socket.SOCK_STREAM) as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def wait_for_port(port, deadline=10.0):
    end = time.monotonic() + deadline
    while time.monotonic() < end:
        try:
            with socket.create_connection(("127.0.0.1", port), timeout=0.5):
                return
        except OSError:
            time.sleep(0.05)
    raise TimeoutError(f"nothing listens on port {port}")


class Regsim:
    """A headless emulator process whose standard output is collected line by line."""

    def __init__(self, *args, port=None, cwd=None, env=None):
        self.port = port if port is not None else free_port()
        cmd = [os.path.join(BIN_DIR, "regsim"), "--headless", "--port", str(self.port), *args]
        full_env = dict(os.environ)
        full_env.setdefault("XDG_CONFIG_HOME", os.path.join(cwd or "/tmp", ".config-e2e"))
        full_env.update(env or {})
        self.proc = subprocess.Popen(cmd, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                     stderr=subprocess.PIPE, text=True, cwd=cwd, env=full_env)
        self.lines = []
        self._queue = queue.Queue()
        self._reader = threading.Thread(target=self._read, daemon=True)
        self._reader.start()

    def _read(self):
        for line in self.proc.stdout:
            self._queue.put(line.rstrip("\n"))

    def _drain(self):
        while True:
            try:
                self.lines.append(self._queue.get_nowait())
            except queue.Empty:
                return

    def wait_line(self, text, deadline=10.0):
        """Waits until a log line equal to text has been printed; returns its index."""
        end = time.monotonic() + deadline
        while True:
            self._drain()
            if text in self.lines:
                return self.lines.index(text)
            remaining = end - time.monotonic()
            if remaining <= 0 or self.proc.poll() is not None and self._queue.empty():
                raise AssertionError(f"no line {text!r}; got {self.lines}")
            try:
                self.lines.append(self._queue.get(timeout=min(remaining, 0.2)))
            except queue.Empty:
                pass

    def wait_serving(self, deadline=10.0):
        self.wait_line("Emulator running", deadline)
        wait_for_port(self.port, deadline)
        return self

    def stop(self, deadline=10.0):
        """Sends SIGTERM and waits for the end; returns the exit code."""
        if self.proc.poll() is None:
            self.proc.send_signal(signal.SIGTERM)
        try:
            code = self.proc.wait(timeout=deadline)
        finally:
            if self.proc.poll() is None:
                self.proc.kill()
                self.proc.wait()
        self._reader.join(timeout=deadline)
        self._drain()
        return code

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.stop()
