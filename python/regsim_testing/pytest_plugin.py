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


def _factory(kind):
    """Starts kind(first, options, ...) for a test and closes every one started after it."""
    started = []

    def start(first=None, *options, **kwargs):
        process = kind(first, options, **kwargs)
        started.append(process)
        return process

    try:
        yield start
    finally:
        for process in started:
            process.close()


@pytest.fixture
def regsim_factory():
    yield from _factory(Emulator)


@pytest.fixture
def regsim(regsim_factory):
    return regsim_factory()


@pytest.fixture
def regrelay_factory():
    yield from _factory(Dispatcher)
