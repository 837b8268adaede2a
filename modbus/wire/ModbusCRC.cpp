/*
 * Computes the CRC bit by bit, without a table; no bytes at all yield the start value 0xFFFF.
 */
#include "modbus/wire/ModbusCRC.h"

uint16_t ModbusCRC16(std::span<const uint8_t> Bytes)
{
    uint16_t crc = 0xFFFF;
    for (const uint8_t byte : Bytes) {
        crc ^= byte;
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 1) != 0 ? static_cast<uint16_t>((crc >> 1) ^ 0xA001) : static_cast<uint16_t>(crc >> 1);
    }
    return crc;
}
