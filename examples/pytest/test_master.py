# A complete test of a Modbus master (here pymodbus's client) against the emulator.
from pymodbus.client import ModbusTcpClient


def test_master_reads_the_setpoint_and_writes_the_command(regsim):
    regsim.holding[4] = 1234  # set out of band, not over Modbus
    master = ModbusTcpClient("127.0.0.1", port=regsim.port)
    assert master.connect()
    assert master.read_holding_registers(4, 1, slave=regsim.unit).registers == [1234]
    master.write_register(10, 77, slave=regsim.unit)
    assert regsim.wait_for_write("holding", 10)["values"] == [77]
    master.close()
