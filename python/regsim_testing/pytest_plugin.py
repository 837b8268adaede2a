"""pytest fixtures for testing a Modbus master against the emulator:

    def test_master_reads_setpoint(regsim):
        regsim.holding[4] = 1234
        ...  # the master under test reads ("127.0.0.1", regsim.port), unit regsim.unit

`regsim` is an emulator serving a new project; `regsim_factory(project, *options)` starts
more, each stopped after the test; `regrelay_factory({unit: project or None}, *options)`
starts dispatchers. Installed with the package it loads by itself; from a source tree,
run pytest with `-p regsim_testing.pytest_plugin` and python/ on PYTHONPATH.
"""
import pytest

from regsim_testing.processes import Dispatcher, Emulator


@pytest.fixture
def regsim_factory():
    started = []

    def start(project=None, *options, **kwargs):
        emulator = Emulator(project, options, **kwargs)
        started.append(emulator)
        return emulator

    yield start
    for emulator in started:
        emulator.close()


@pytest.fixture
def regsim(regsim_factory):
    return regsim_factory()


@pytest.fixture
def regrelay_factory():
    started = []

    def start(units, *options, **kwargs):
        dispatcher = Dispatcher(units, options, **kwargs)
        started.append(dispatcher)
        return dispatcher

    yield start
    for dispatcher in started:
        dispatcher.close()
