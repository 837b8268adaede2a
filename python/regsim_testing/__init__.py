"""Start `regsim` and `regrelay` from a test, wait until they serve, and drive them
through their control API while a Modbus master under test talks to them.

    from regsim_testing import start_emulator
    with start_emulator() as emu:
        emu.holding[4] = 1234            # set out of band, read by the master
        ...                               # the master connects to ("127.0.0.1", emu.port)
        emu.wait_for_write("holding", 10) # the master's write, without polling

The pytest fixtures `regsim`, `regsim_factory` and `regrelay_factory` (pytest_plugin.py)
are made of these.
"""
from regsim_testing.processes import Dispatcher, Emulator, start_dispatcher, start_emulator

__all__ = ["Dispatcher", "Emulator", "start_dispatcher", "start_emulator"]
