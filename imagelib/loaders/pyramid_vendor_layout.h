#pragma once

#include "tiff/tiff_header.h"

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

class vx_svs_ifdDir_read;
class vx_svs_ifdItem_read;
class vx_svs_stream_read;

// The layouts the pyramid loader tells apart (getFormatKind). The numbers are reported to
// callers and never change.
enum vx_pyramid_format_kind : int32_t
{
    PYRAMID_GENERIC = 0,
    PYRAMID_LEICA_SCN = 1,
    PYRAMID_APERIO = 2,
    PYRAMID_VENTANA_BIF = 3,
    PYRAMID_PACKED_BIGTIFF = 4,
    PYRAMID_MCU_OFFSETS = 5,
    PYRAMID_VENTANA = 6,
    PYRAMID_PHILIPS = 7,
};

// Layouts of other scanner makers that this loader does not read.
bool isRefusedFormatKind(int32_t kind);

// ASCII case-insensitive prefix test (locale-independent).
bool startsWithIgnoringCase(std::string_view text, std::string_view prefix);
bool equalsIgnoringCase(std::string_view a, std::string_view b);

// The text of an ASCII (or byte) entry up to its first NUL; empty when absent or unreadable.
// The caller holds the reader's lock.
std::string readEntryText(vx_svs_ifdItem_read& entry, vx_svs_stream_read& reader);

// Software of a Philips scanner on a tiled or untiled first directory.
bool isPhilipsSoftware(std::string_view software);

// Layouts recognised on an untiled first directory: PYRAMID_MCU_OFFSETS, PYRAMID_VENTANA,
// PYRAMID_PHILIPS, or PYRAMID_GENERIC for none. The caller holds the reader's lock.
int32_t detectUntiledVendor(vx_svs_ifdDir_read& dir, vx_svs_stream_read& reader, int64_t fileSize);

// A description holding an XML document of the Leica SCN 2010 namespace.
bool isLeicaScnDescription(std::string_view description);

// Ventana BIF: the description "Label Image" (any case) and an XMP packet that is well-formed
// XML whose first element is "iScan".
bool isLabelImageDescription(std::string_view description);
bool isIScanXmp(std::span<const uint8_t> xmp);

// The packed BigTIFF layout: a BigTIFF whose first directory (JPEG, no JPEGTables) sits at
// offset 16 and every further directory starts where the previous one ends, none of them with
// NewSubfileType or strip, resolution, predictor or JPEGTables tags. Reads the directory chain
// (loop-safe); the caller holds the reader's lock.
bool isPackedBigTiff(vx_svs_stream_read& reader, const TiffHeader& header,
                     const vx_svs_ifdDir_read& first);
