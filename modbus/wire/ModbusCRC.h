#pragma once
// The check sum of the Modbus RTU serial line.
#include <cstdint>
#include <span>

/// CRC-16 of Bytes (polynomial 0xA001 reflected, start 0xFFFF); a frame carries its low byte first.
uint16_t ModbusCRC16(std::span<const uint8_t> Bytes);
