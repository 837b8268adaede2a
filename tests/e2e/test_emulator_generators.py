"""Values that move, end to end: a real master (pymodbus) reads generated registers and
bits from the headless emulator and checks them against each kind's formula."""
import math
import os
import shutil
import struct
import subprocess
import time

import pytest
from pymodbus.client import ModbusTcpClient

from logged_process import wait_until
from regsim_process import BIN_DIR, EXAMPLES, PROJECT_FILES, Regsim


def client_for(port):
    client = ModbusTcpClient("127.0.0.1", port=port, timeout=3, retries=0)
    assert client.connect()
    return client


def registers(client, first, count):
    reply = client.read_holding_registers(first, count, slave=1)
    assert not reply.isError(), reply
    return reply.registers


def plant_with(folder, generators, replay=None):
    """The example plant project in folder with a [Generators] section (and .RSIM-V)."""
    for ext in PROJECT_FILES:
        shutil.copy(os.path.join(EXAMPLES, "plant" + ext), os.path.join(folder, "moving" + ext))
    with open(os.path.join(folder, "moving.RSIM"), "a", encoding="utf-8", newline="") as f:
        f.write("\r\n[Generators]\r\n" + "".join(f"{line}\r\n" for line in generators))
    if replay:
        with open(os.path.join(folder, "moving.RSIM-V"), "w", encoding="utf-8", newline="") as f:
            f.write("Table;Address;Milliseconds;Value\r\n" + "".join(f"{line}\r\n" for line in replay))
    return os.path.join(folder, "moving.RSIM")


def test_a_master_reads_counter_sine_and_toggle_moving_as_their_formulas_say(tmp_path):
    with Regsim("--generate", "holding:0=counter:period=100ms",
                "--generate", "holding:2=sine:offset=50,amplitude=10,period=2s,type=float32",
                "--generate", "coils:3=toggle:period=400ms", cwd=tmp_path) as emulator:
        emulator.wait_serving()
        client = client_for(emulator.port)
        counts, bits = [], set()
        end = time.monotonic() + 2.5
        while time.monotonic() < end:
            count, _, low, high = registers(client, 0, 4)
            # One tick computes both: the counter tells its time to within a tenth of a second.
            sine = struct.unpack(">f", struct.pack(">HH", high, low))[0]  # low word first
            expected = 50 + 10 * math.sin(math.pi * (count + 0.5) * 0.1)
            assert abs(sine - expected) <= 10 * math.pi * 0.05 + 1e-3, (count, sine)
            counts.append(count)
            bits.add(client.read_coils(3, 1, slave=1).bits[0])
            time.sleep(0.02)
        client.close()
        assert counts == sorted(counts), "the counter only counts up"
        # About ten counts a second, the first of them at once.
        assert 20 <= counts[-1] - counts[0] <= 27, counts
        assert len(set(counts)) >= 15
        assert bits == {True, False}


def test_a_masters_write_holds_until_the_next_tick(tmp_path):
    project = plant_with(tmp_path, ["TickMs=1500", "holding:10=constant:value=5"])
    with Regsim(project, cwd=tmp_path) as emulator:
        emulator.wait_serving()
        client = client_for(emulator.port)
        wait_until(lambda: registers(client, 10, 1) == [5], 5, "the first tick")
        # Written just after a tick, the value is read back until the next one.
        for _ in range(3):
            wait_until(lambda: registers(client, 10, 1) == [5], 5, "a tick")
            assert not client.write_register(10, 99, slave=1).isError()
            if registers(client, 10, 1) == [99]:
                break
        else:
            raise AssertionError("the write never held")
        written = time.monotonic()
        wait_until(lambda: registers(client, 10, 1) == [5], 3, "the next tick")
        assert time.monotonic() - written <= 1.6
        client.close()


def test_replay_plays_the_recorded_values_in_their_order_and_stays_at_the_last(tmp_path):
    project = plant_with(tmp_path, ["TickMs=20", "holding:20=replay"],
                         ["holding;20;0;100", "holding;20;400;200", "holding;20;800;300"])
    with Regsim(project, cwd=tmp_path) as emulator:
        emulator.wait_serving()
        client = client_for(emulator.port)
        seen = []
        end = time.monotonic() + 1.5
        while time.monotonic() < end:
            value = registers(client, 20, 1)[0]
            if not seen or seen[-1] != value:
                seen.append(value)
            time.sleep(0.01)
        client.close()
        assert seen == [100, 200, 300]


@pytest.mark.parametrize("generator,status,words", [
    ("holding:4=sine:period=soon", 2, ("holding:4", "soon")),
    ("holding:999=constant:type=float32", 1, ("holding:999", "1000")),  # a new project's 1000 registers
    ("coils:500=toggle", 1, ("coils:500", "500")),
])
def test_a_bad_generator_is_one_clear_error_and_nothing_starts(tmp_path, generator, status, words):
    result = subprocess.run([os.path.join(BIN_DIR, "regsim"), "--headless", "--port", "0", "--generate", generator],
                            capture_output=True, text=True, timeout=10, cwd=tmp_path)
    assert result.returncode == status
    assert result.stdout == ""
    assert result.stderr.count("\n") == 1
    assert all(word in result.stderr for word in words), result.stderr
