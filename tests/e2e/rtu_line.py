"""A serial Modbus RTU line for end-to-end tests: pseudo-terminals, a null-modem cable
between two of them, the RTU CRC-16, and an example project wired to a line."""
import os
import select
import shutil
import threading
import time
import tty

from regsim_process import EXAMPLES


def crc16(data):
    """The Modbus RTU CRC-16 of data."""
    crc = 0xFFFF
    for byte in data:
        crc ^= byte
        for _ in range(8):
            crc = (crc >> 1) ^ 0xA001 if crc & 1 else crc >> 1
    return crc


def with_crc(frame):
    """The frame followed by its CRC, low byte first."""
    return frame + crc16(frame).to_bytes(2, "little")


def hex_frame(text):
    """An RTU frame from hex text (spaces allowed), with its CRC appended."""
    return with_crc(bytes.fromhex(text))


def _write_all(fd, data):
    while data:
        data = data[os.write(fd, data):]


class Pty:
    """A pseudo-terminal pair. A serial program opens path; the test talks on the master.

    The device side stays open here too, so reading the master never fails when the
    program closes the port; and the line starts raw, so the settings that the program
    restores on close echo nothing back."""

    def __init__(self):
        self.master, self.device = os.openpty()
        # The two sides share one set of line settings.
        tty.setraw(self.device)
        self.path = os.ttyname(self.device)

    def write(self, data):
        _write_all(self.master, data)

    def read(self, count, within=3.0):
        """Reads count bytes, or fewer when within seconds pass first."""
        data = b""
        end = time.monotonic() + within
        while len(data) < count:
            left = end - time.monotonic()
            if left <= 0 or not select.select([self.master], [], [], left)[0]:
                break
            data += os.read(self.master, count - len(data))
        return data

    def heard_within(self, seconds):
        """Whatever arrives within seconds; empty when the line stayed quiet."""
        return self.read(1 << 16, seconds)

    def close(self):
        os.close(self.master)
        os.close(self.device)


class NullModem:
    """Copies bytes both ways between two pseudo-terminal masters, as a crossed cable joins
    two serial ports. Each block is passed on as soon as it is read, so the cable never
    splits a frame by holding part of it."""

    def __init__(self, master_a, master_b):
        self._peer = {master_a: master_b, master_b: master_a}
        self._wake_read, self._wake_write = os.pipe()
        self._thread = threading.Thread(target=self._run, daemon=True)
        self._thread.start()

    def _run(self):
        while True:
            ready = select.select([*self._peer, self._wake_read], [], [])[0]
            if self._wake_read in ready:
                return
            for fd in ready:
                _write_all(self._peer[fd], os.read(fd, 4096))

    def close(self):
        os.write(self._wake_write, b"x")
        self._thread.join(timeout=5)
        os.close(self._wake_read)
        os.close(self._wake_write)
        assert not self._thread.is_alive(), "the cable did not stop"

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()


def make_project(folder, name, **sections):
    """Copies the example plant project to folder/name.* with keys changed per section,
    e.g. ComPort={"Port": path}; returns the path of the .RSIM file. Every key given must
    already be in the example, and the file keeps the program's CR LF line ends."""
    for ext in ("RSIM-R", "RSIM-B", "RSIM-S"):
        shutil.copyfile(os.path.join(EXAMPLES, f"plant.{ext}"), os.path.join(folder, f"{name}.{ext}"))
    with open(os.path.join(EXAMPLES, "plant.RSIM"), encoding="utf-8", newline="") as f:
        lines = f.read().splitlines()
    pending = {(section, key): value for section, keys in sections.items() for key, value in keys.items()}
    section = None
    for i, text in enumerate(lines):
        if text.startswith("[") and text.endswith("]"):
            section = text[1:-1]
        elif "=" in text and (section, text.split("=", 1)[0]) in pending:
            key = text.split("=", 1)[0]
            lines[i] = f"{key}={pending.pop((section, key))}"
    assert not pending, f"keys not in the example project: {sorted(pending)}"
    project = os.path.join(folder, f"{name}.RSIM")
    with open(project, "w", encoding="utf-8", newline="") as f:
        f.write("\r\n".join(lines) + "\r\n")
    return project
