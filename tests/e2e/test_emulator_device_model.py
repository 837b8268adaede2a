"""The device model against real masters: each input table mode, gaps and read-only ranges,
with pymodbus and mbpoll."""
import subprocess

import pytest
from pymodbus.client import ModbusTcpClient

from regsim_process import Regsim

REGISTERS = [100 + i for i in range(10)]
INPUT_REGISTERS = [4660, 7, 65535, 0]
COILS = [True, False, True, False, False, False, False, True]
DISCRETE_INPUTS = [False, True, True, False]


def table_file(path, header, rows):
    path.write_bytes(("\r\n".join([header] + rows) + "\r\n").encode())


@pytest.fixture
def project(tmp_path):
    """Ten holding registers and eight coils; four input registers and four discrete inputs
    of their own; holding registers 4 and 5 missing from the map and 8 to 9 read-only."""
    (tmp_path / "device.RSIM").write_bytes(
        b"[Project]\r\nNumRegisters=10\r\nNumBits=8\r\nInputRegisters=Own\r\nNumInputRegisters=4\r\n"
        b"DiscreteInputs=Own\r\nNumDiscreteInputs=4\r\n\r\n[AccessMap]\r\nGaps.holding=4-5\r\n"
        b"ReadOnly.holding=8-9\r\nGaps.coils=6\r\n")
    register_header = "No;Value;Word;DWord;Float;Hex;Binary;Info"
    table_file(tmp_path / "device.RSIM-R", register_header,
               [f"{i};{v};;;;;;" for i, v in enumerate(REGISTERS)] + ["10;;;;;;;"])
    table_file(tmp_path / "device.RSIM-B", "No;Binary;Info", [f"{i};{int(b)};" for i, b in enumerate(COILS)])
    table_file(tmp_path / "device.RSIM-I", register_header,
               [f"{i};{v};;;;;;" for i, v in enumerate(INPUT_REGISTERS)] + ["4;;;;;;;"])
    table_file(tmp_path / "device.RSIM-D", "No;Binary;Info", [f"{i};{int(b)};" for i, b in enumerate(DISCRETE_INPUTS)])
    return tmp_path / "device.RSIM"


def serve(project, *options):
    return Regsim("--view-request", *options, str(project), cwd=project.parent)


def connect(emulator):
    client = ModbusTcpClient("127.0.0.1", port=emulator.port, timeout=3, retries=0)
    assert client.connect()
    return client


@pytest.mark.parametrize("options, registers, bits", [
    ((), INPUT_REGISTERS, DISCRETE_INPUTS),
    (("--input-registers", "zeros", "--discrete-inputs", "coils"), [0, 0, 0, 0], COILS[:4]),
    (("--input-registers", "holding"), REGISTERS[:4], DISCRETE_INPUTS),
], ids=["own", "zeros-and-coils", "holding"])
def test_functions_4_and_2_read_the_table_of_their_mode(project, options, registers, bits):
    with serve(project, *options) as emulator:
        emulator.wait_serving()
        client = connect(emulator)
        try:
            assert client.read_input_registers(0, 4, slave=1).registers == registers
            assert client.read_discrete_inputs(0, 4, slave=1).bits[:4] == bits
            # Own tables end at their own counts; the others at the holding registers' and coils'.
            own = not options
            beyond = client.read_input_registers(4, 1, slave=1)
            assert beyond.isError() == own
            if own:
                assert beyond.exception_code == 2
                assert client.read_discrete_inputs(4, 1, slave=1).exception_code == 2
            # Masters write only the coils and the holding registers.
            assert not client.write_register(0, 9, slave=1).isError()
            follows_holding = options[1:2] == ("holding",)
            assert client.read_input_registers(0, 1, slave=1).registers == [9 if follows_holding else registers[0]]
        finally:
            client.close()


def test_gaps_and_read_only_ranges_answer_exception_2_and_store_nothing(project):
    with serve(project) as emulator:
        emulator.wait_serving()
        client = connect(emulator)
        try:
            for refused in (client.read_holding_registers(3, 2, slave=1),
                            client.write_register(5, 1, slave=1),
                            client.write_registers(7, [1, 2], slave=1),
                            client.write_register(9, 1, slave=1),
                            client.read_coils(0, 8, slave=1),
                            client.write_coil(6, True, slave=1)):
                assert refused.isError() and refused.exception_code == 2
            assert client.read_holding_registers(6, 4, slave=1).registers == REGISTERS[6:10]
            assert client.read_holding_registers(0, 4, slave=1).registers == REGISTERS[:4]
            assert client.read_coils(0, 6, slave=1).bits[:6] == COILS[:6]
            assert not client.write_register(7, 1, slave=1).isError()
            assert client.read_holding_registers(7, 1, slave=1).registers == [1]
        finally:
            client.close()
        emulator.wait_line("Refused: exception 2 to 127.0.0.1 / Function 3: address in a gap of the map")
        emulator.wait_line("Refused: exception 2 to 127.0.0.1 / Function 6: read-only address")


def test_mbpoll_reads_the_own_tables_and_meets_the_map(project):
    with serve(project) as emulator:
        emulator.wait_serving()
        common = ["mbpoll", "-m", "tcp", "-p", str(emulator.port), "-1", "-o", "2"]
        run = lambda *args: subprocess.run(common + list(args), capture_output=True, text=True, timeout=20)
        # mbpoll counts references from 1: -t 3 input registers, -t 1 discrete inputs.
        inputs = run("-t", "3", "-r", "1", "-c", "4", "127.0.0.1")
        assert inputs.returncode == 0, inputs.stderr
        # mbpoll adds the signed reading in brackets: "65535 (-1)".
        assert [line.split("\t")[1].split()[0] for line in inputs.stdout.splitlines() if line.startswith("[")] == [
            str(v) for v in INPUT_REGISTERS]
        bits = run("-t", "1", "-r", "1", "-c", "4", "127.0.0.1")
        assert [line.split("\t")[1] for line in bits.stdout.splitlines() if line.startswith("[")] == [
            str(int(b)) for b in DISCRETE_INPUTS]
        written = run("-t", "4", "-r", "9", "127.0.0.1", "5")
        assert "Illegal data address" in written.stderr
        gap = run("-t", "4", "-r", "5", "-c", "1", "127.0.0.1")
        assert "Illegal data address" in gap.stderr
        emulator.wait_line("Read input registers from 127.0.0.1 / Start 0 Count 4")
        emulator.wait_line("Read discrete inputs from 127.0.0.1 / Start 0 Count 4")


@pytest.mark.parametrize("options, message", [
    (("--input-registers", "mirror"), "zeros, holding and own"),
    (("--gap", "holding:10"), "holding: the range 10 lies outside the table (0 to 9)"),
    (("--read-only", "holding:4"), "holding: a gap and a read-only range overlap at 4"),
])
def test_a_bad_device_model_option_is_one_error_and_serves_nothing(project, options, message):
    with serve(project, *options) as emulator:
        assert emulator.proc.wait(timeout=20) == 2
        assert message in emulator.proc.stderr.read()
        assert "Emulator running" not in emulator.lines
