#pragma once

#include <cstdint>
#include <span>
#include <vector>

// Joins a level's JPEGTables to one abbreviated tile (or strip) and returns a self-contained JPEG
// stream: SOI, the tables without their own SOI/EOI, then the tile without its SOI. Tables or a
// tile with or without those markers give the same stream. The component identifiers are then
// fixed (fixComponentIdentifiers) so that plain libjpeg picks the right colour space. An empty
// tile gives an empty result. Pure function; safe from any thread.
std::vector<uint8_t> assembleJPEG(std::span<const uint8_t> tables, std::span<const uint8_t> tile);
