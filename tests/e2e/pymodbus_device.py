"""A Modbus device made of pymodbus's own server, to be captured and learnt from:
`pymodbus_device.py PORT [rtu]`. Unit 1 has all four tables, unit 3 holding registers only;
every table is shorter than 65536, so reads beyond it are refused (exception 2)."""
import sys

from pymodbus.datastore import ModbusSequentialDataBlock, ModbusServerContext, ModbusSlaveContext
from pymodbus.framer.rtu_framer import ModbusRtuFramer
from pymodbus.framer.socket_framer import ModbusSocketFramer
from pymodbus.server import StartTcpServer

UNIT1 = {
    "hr": [i * 100 + 7 for i in range(20)],
    "ir": [1000 + i for i in range(10)],
    "co": [i % 3 == 0 for i in range(16)],
    "di": [i % 2 == 1 for i in range(8)],
}
UNIT3 = {"hr": [0xA000 + i for i in range(5)], "ir": [9], "co": [True], "di": [False]}


def context(tables):
    blocks = {name: ModbusSequentialDataBlock(0, values) for name, values in tables.items()}
    return ModbusSlaveContext(zero_mode=True, **blocks)


def main():
    port = int(sys.argv[1])
    framer = ModbusRtuFramer if len(sys.argv) > 2 and sys.argv[2] == "rtu" else ModbusSocketFramer
    server_context = ModbusServerContext(slaves={1: context(UNIT1), 3: context(UNIT3)}, single=False)
    print("serving", flush=True)
    StartTcpServer(context=server_context, address=("127.0.0.1", port), framer=framer)


if __name__ == "__main__":
    main()
