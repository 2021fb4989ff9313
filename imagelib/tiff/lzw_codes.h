#pragma once

// The fixed codes and code widths of TIFF LZW (TIFF 6.0 section 13), shared by the decoder and
// the coder.
namespace tiff_lzw
{
inline constexpr int codeClear = 256;
inline constexpr int codeEOI = 257;
inline constexpr int firstFree = 258;
inline constexpr int tableSize = 4096;
inline constexpr int minWidth = 9;
inline constexpr int maxWidth = 12;
} // namespace tiff_lzw
