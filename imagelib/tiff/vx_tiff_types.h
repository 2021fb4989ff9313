#pragma once

#include <cstdint>

// TIFF field types (TIFF 6.0 and BigTIFF) and their element sizes, shared by the reader and the
// writer. Codes 14 and 15 were never assigned and count as unrecognised.
enum vx_tiff_type : int16_t
{
    VX_TIFF_NOTYPE = 0,
    VX_TIFF_BYTE = 1,
    VX_TIFF_ASCII = 2,
    VX_TIFF_SHORT = 3,
    VX_TIFF_LONG = 4,
    VX_TIFF_RATIONAL = 5,
    VX_TIFF_SBYTE = 6,
    VX_TIFF_UNDEFINED = 7,
    VX_TIFF_SSHORT = 8,
    VX_TIFF_SLONG = 9,
    VX_TIFF_SRATIONAL = 10,
    VX_TIFF_FLOAT = 11,
    VX_TIFF_DOUBLE = 12,
    VX_TIFF_IFD = 13,
    VX_TIFF_LONG8 = 16,
    VX_TIFF_SLONG8 = 17,
    VX_TIFF_IFD8 = 18,
};

// Bytes per value of a field type; 0 for an unrecognised code.
constexpr int32_t vx_tiffTypeSize(int32_t code)
{
    switch (code)
    {
    case VX_TIFF_BYTE:
    case VX_TIFF_ASCII:
    case VX_TIFF_SBYTE:
    case VX_TIFF_UNDEFINED:
        return 1;
    case VX_TIFF_SHORT:
    case VX_TIFF_SSHORT:
        return 2;
    case VX_TIFF_LONG:
    case VX_TIFF_SLONG:
    case VX_TIFF_FLOAT:
    case VX_TIFF_IFD:
        return 4;
    case VX_TIFF_RATIONAL:
    case VX_TIFF_SRATIONAL:
    case VX_TIFF_DOUBLE:
    case VX_TIFF_LONG8:
    case VX_TIFF_SLONG8:
    case VX_TIFF_IFD8:
        return 8;
    default:
        return 0;
    }
}
