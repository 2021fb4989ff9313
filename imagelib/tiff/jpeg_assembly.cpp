/*
 * Builds one self-contained JPEG stream from a level's tables and a tile. It strips the markers
 * the joined stream must not repeat, then has jpeg_header rewrite the component identifiers in
 * place.
 */
#include "jpeg_assembly.h"

#include "jpeg_header.h"
#include "jpeg_markers.h"

namespace
{
bool startsWithSOI(std::span<const uint8_t> b)
{
    return b.size() >= 2 && b[0] == 0xFF && b[1] == jpeg_marker::SOI;
}

bool endsWithEOI(std::span<const uint8_t> b)
{
    return b.size() >= 2 && b[b.size() - 2] == 0xFF && b[b.size() - 1] == jpeg_marker::EOI;
}
} // namespace

std::vector<uint8_t> assembleJPEG(std::span<const uint8_t> tables, std::span<const uint8_t> tile)
{
    if (tile.empty())
        return {};
    if (startsWithSOI(tables))
        tables = tables.subspan(2);
    // A trailing EOI in the tables would end the image before the tile's frame.
    if (endsWithEOI(tables))
        tables = tables.first(tables.size() - 2);
    if (startsWithSOI(tile))
        tile = tile.subspan(2);

    std::vector<uint8_t> out;
    out.reserve(2 + tables.size() + tile.size());
    out.push_back(0xFF);
    out.push_back(jpeg_marker::SOI);
    out.insert(out.end(), tables.begin(), tables.end());
    out.insert(out.end(), tile.begin(), tile.end());

    vx_jpeg_header header;
    // A joined stream that cannot be parsed is returned as it is.
    if (scanJPEGHeader(header, std::span<const uint8_t>(out)))
        fixComponentIdentifiers(header, out);
    return out;
}
