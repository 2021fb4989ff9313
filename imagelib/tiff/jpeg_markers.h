#pragma once

#include <cstdint>

// The second byte of the JPEG markers the readers and writers look for (the first is FF).
namespace jpeg_marker
{
constexpr uint8_t SOF0 = 0xC0;
constexpr uint8_t SOF1 = 0xC1;
constexpr uint8_t SOF2 = 0xC2;
constexpr uint8_t DHT = 0xC4;
constexpr uint8_t SOF9 = 0xC9;
constexpr uint8_t SOF10 = 0xCA;
constexpr uint8_t RST0 = 0xD0;
constexpr uint8_t SOI = 0xD8;
constexpr uint8_t EOI = 0xD9;
constexpr uint8_t SOS = 0xDA;
constexpr uint8_t DQT = 0xDB;
constexpr uint8_t DRI = 0xDD;
constexpr uint8_t APP0 = 0xE0;
constexpr uint8_t TEM = 0x01;
} // namespace jpeg_marker
