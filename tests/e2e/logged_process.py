"""A program started as a real process whose standard output is collected line by line."""
import os
import queue
import signal
import socket
import subprocess
import sys
import threading
import time

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "../../python"))
from regsim_testing.processes import free_port_range  # noqa: E402


# The tests pick ports as the shipped test module does (below the ephemeral range: the
# program under test binds them later, and in that range any test's outgoing connection
# may take one meanwhile).
free_range = free_port_range


def free_port():
    """A port that is free right now (see free_range)."""
    return free_range(1)


def wait_for_port(port, deadline=10.0):
    end = time.monotonic() + deadline
    while time.monotonic() < end:
        try:
            with socket.create_connection(("127.0.0.1", port), timeout=0.5):
                return
        except OSError:
            time.sleep(0.05)
    raise TimeoutError(f"nothing listens on port {port}")


def wait_until(condition, deadline=10.0, what="condition"):
    end = time.monotonic() + deadline
    while not condition():
        if time.monotonic() >= end:
            raise AssertionError(f"timed out waiting for {what}")
        time.sleep(0.05)


class LoggedProcess:
    """Runs cmd; `lines` holds what it printed so far (see wait_line)."""

    def __init__(self, cmd, cwd=None, env=None):
        self.proc = subprocess.Popen(cmd, cwd=cwd, env=env, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                     stderr=subprocess.PIPE, text=True)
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

    def wait_line(self, text, deadline=10.0, after=0):
        """Waits for a line equal to text at index `after` or later; returns its index."""
        return self.wait_match(lambda line: line == text, deadline, after, what=repr(text))

    def wait_match(self, matches, deadline=10.0, after=0, what="matching"):
        """Waits for a line for which matches(line) holds, at index `after` or later;
        returns its index."""
        end = time.monotonic() + deadline
        while True:
            self._drain()
            found = next((i for i in range(after, len(self.lines)) if matches(self.lines[i])), None)
            if found is not None:
                return found
            remaining = end - time.monotonic()
            if remaining <= 0 or (self.proc.poll() is not None and self._queue.empty()):
                raise AssertionError(f"no line {what}; got {self.lines[after:]}{self._ending()}")
            try:
                self.lines.append(self._queue.get(timeout=min(remaining, 0.2)))
            except queue.Empty:
                pass

    def _ending(self):
        """How the process ended, with what it said on standard error, when it has."""
        if self.proc.poll() is None:
            return ""
        return f"; it ended with {self.proc.returncode}, saying on standard error: {self.proc.stderr.read()!r}"

    def kill_stragglers(self):
        """Called before the process is killed because it did not end in time."""

    def stop(self, deadline=10.0):
        """Sends SIGTERM and waits for the end; returns the exit code."""
        if self.proc.poll() is None:
            self.proc.send_signal(signal.SIGTERM)
        try:
            return self.proc.wait(timeout=deadline)
        finally:
            if self.proc.poll() is None:
                self.kill_stragglers()
                self.proc.kill()
                self.proc.wait()
            self._reader.join(timeout=deadline)
            self._drain()

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.stop()
