"""The pytest plugin as a user's test suite meets it: run by pytest in a process of its own
on a test file, with the module from the source tree."""
import os
import subprocess
import textwrap

from regsim_process import BIN_DIR, SOURCE_DIR


def run_pytest(folder, source):
    """pytest's exit status and output for one test file holding source."""
    (folder / "test_user.py").write_text(textwrap.dedent(source))
    env = dict(os.environ, PYTHONPATH=os.path.join(SOURCE_DIR, "python"), REGSIM_BIN_DIR=os.path.abspath(BIN_DIR))
    done = subprocess.run(["/usr/bin/python3", "-m", "pytest", "-q", "-p", "no:cacheprovider",
                           "-p", "regsim_testing.pytest_plugin", "test_user.py"],
                          cwd=folder, env=env, capture_output=True, text=True, timeout=120)
    return done.returncode, done.stdout + done.stderr


def test_the_example_master_test_passes_and_leaves_no_emulator(tmp_path):
    example = open(os.path.join(SOURCE_DIR, "examples/pytest/test_master.py")).read()
    code, output = run_pytest(tmp_path, example + textwrap.dedent("""
        def test_records_its_emulator(regsim):
            open("pid", "w").write(str(regsim.pid))
        """))
    assert code == 0, output
    assert "2 passed" in output
    assert not os.path.exists(f"/proc/{int((tmp_path / 'pid').read_text())}")


def test_a_master_that_reads_wrong_fails_its_test(tmp_path):
    code, output = run_pytest(tmp_path, """
        from pymodbus.client import ModbusTcpClient

        def test_wrong(regsim):
            regsim.holding[0:3] = [5, 6, 7]
            master = ModbusTcpClient("127.0.0.1", port=regsim.port)
            master.connect()
            assert master.read_holding_registers(0, 3, slave=1).registers == [5, 6, 8]
        """)
    assert code == 1 and "1 failed" in output and "[5, 6, 7]" in output, output


def test_test_settings_and_a_dispatcher_reach_the_master(tmp_path):
    code, output = run_pytest(tmp_path, """
        import time
        from pymodbus.client import ModbusTcpClient

        def test_delay_switched_on_and_off(regsim):
            master = ModbusTcpClient("127.0.0.1", port=regsim.port, timeout=5)
            master.connect()
            regsim.simulation(delay_ms=300)
            started = time.monotonic()
            master.read_holding_registers(0, 1, slave=1)
            assert time.monotonic() - started >= 0.3
            assert regsim.simulation(delay_ms=0)["delay_ms"] == 0

        def test_units_behind_a_dispatcher(regrelay_factory):
            relay = regrelay_factory({2: None, 5: None})
            relay.unit(5).holding[3] = 42
            master = ModbusTcpClient("127.0.0.1", port=relay.port)
            master.connect()
            assert master.read_holding_registers(3, 1, slave=5).registers == [42]
            assert master.read_holding_registers(3, 1, slave=2).registers == [0]
        """)
    assert code == 0 and "2 passed" in output, output
