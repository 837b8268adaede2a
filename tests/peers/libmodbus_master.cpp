// A libmodbus master for the end-to-end tests: report server id (17), mask write register
// (22) and read/write registers (23) against the emulator at 127.0.0.1:PORT, unit 1. Prints
// one line per function and exits 0 when every answer is as expected.
#include <modbus.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

namespace {

int Fail(const char* What)
{
    std::fprintf(stderr, "%s: %s\n", What, modbus_strerror(errno));
    return 1;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s PORT PRODUCT-NAME\n", argv[0]);
        return 2;
    }
    modbus_t* ctx = modbus_new_tcp("127.0.0.1", std::atoi(argv[1]));
    if (ctx == NULL || modbus_set_slave(ctx, 1) != 0 || modbus_connect(ctx) != 0)
        return Fail("connect");

    uint8_t id[MODBUS_MAX_PDU_LENGTH];
    const int idLength = modbus_report_slave_id(ctx, sizeof id, id);
    if (idLength < 2)
        return Fail("report server id");
    // Server id, run indicator, then the product name.
    const std::string_view name = argv[2];
    const auto nameLength = static_cast<int>(name.size());
    if (id[0] != 1 || id[1] != 0xFF || idLength != 2 + nameLength
        || std::string_view(reinterpret_cast<const char*>(id) + 2, name.size()) != name) {
        std::fprintf(stderr, "report server id: unexpected answer of %d bytes\n", idLength);
        return 1;
    }
    std::printf("17 id=%d run=%02X name=%.*s\n", id[0], id[1], nameLength, reinterpret_cast<const char*>(id) + 2);

    if (modbus_write_register(ctx, 3, 0x1234) != 1 || modbus_mask_write_register(ctx, 3, 0xF2F2, 0x2525) != 1)
        return Fail("mask write register");
    uint16_t masked = 0;
    if (modbus_read_registers(ctx, 3, 1, &masked) != 1)
        return Fail("read masked register");
    std::printf("22 %04X\n", masked);
    if (masked != ((0x1234 & 0xF2F2) | (0x2525 & ~0xF2F2)))
        return 1;

    // The write comes first: the read over the same registers sees the new values.
    const uint16_t written[2] = { 0xBEEF, 0x0102 };
    uint16_t read[4] = { 0 };
    if (modbus_write_and_read_registers(ctx, 10, 2, written, 9, 4, read) != 4)
        return Fail("read/write registers");
    std::printf("23 %04X %04X\n", read[1], read[2]);
    if (read[1] != 0xBEEF || read[2] != 0x0102)
        return 1;

    modbus_close(ctx);
    modbus_free(ctx);
    return 0;
}
