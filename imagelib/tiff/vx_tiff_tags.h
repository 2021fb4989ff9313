#pragma once

#include <cstdint>

// Tags the readers and the writer look up (TIFF 6.0 and BigTIFF names; private tags by use).
enum vx_tiff_tag : uint16_t
{
    VX_TAG_NEW_SUBFILE_TYPE = 254,
    VX_TAG_IMAGE_WIDTH = 256,
    VX_TAG_IMAGE_LENGTH = 257,
    VX_TAG_BITS_PER_SAMPLE = 258,
    VX_TAG_COMPRESSION = 259,
    VX_TAG_PHOTOMETRIC = 262,
    VX_TAG_IMAGE_DESCRIPTION = 270,
    VX_TAG_MAKE = 271,
    VX_TAG_STRIP_OFFSETS = 273,
    VX_TAG_SAMPLES_PER_PIXEL = 277,
    VX_TAG_ROWS_PER_STRIP = 278,
    VX_TAG_STRIP_BYTE_COUNTS = 279,
    VX_TAG_X_RESOLUTION = 282,
    VX_TAG_Y_RESOLUTION = 283,
    VX_TAG_RESOLUTION_UNIT = 296,
    VX_TAG_SOFTWARE = 305,
    VX_TAG_PREDICTOR = 317,
    VX_TAG_TILE_WIDTH = 322,
    VX_TAG_TILE_LENGTH = 323,
    VX_TAG_TILE_OFFSETS = 324,
    VX_TAG_TILE_BYTE_COUNTS = 325,
    VX_TAG_JPEG_TABLES = 347,
    VX_TAG_YCBCR_SUBSAMPLING = 530,
    VX_TAG_XMP = 700,
    // Private tags of one scanner maker: source-lens magnification and MCU start offsets.
    VX_TAG_SCANNER_MAGNIFICATION = 65421,
    VX_TAG_SCANNER_MCU_STARTS = 65426,
};

// Compression codes the readers tell apart. Aperio writes JPEG 2000 tiles as 33003 or 33005;
// both are the same codestream and are read as 33003.
enum vx_tiff_compression : int32_t
{
    VX_COMPRESSION_NONE = 1,
    VX_COMPRESSION_LZW = 5,
    VX_COMPRESSION_JPEG = 7,
    VX_COMPRESSION_APERIO_J2K = 33003,
    VX_COMPRESSION_APERIO_J2K_RGB = 33005,
};

// PhotometricInterpretation values the readers tell apart.
enum vx_tiff_photometric : int32_t
{
    VX_PHOTOMETRIC_MINISBLACK = 1,
    VX_PHOTOMETRIC_RGB = 2,
    VX_PHOTOMETRIC_YCBCR = 6,
};
