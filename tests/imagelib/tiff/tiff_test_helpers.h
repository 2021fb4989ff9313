#pragma once

#include "core/vx_file_stream.h"
#include "core/vx_memory_stream.h"
#include "tiff/tiff_directory_chain.h"
#include "tiff/vx_svs_ifdDir_read.h"
#include "tiff/vx_svs_stream_read.h"

#include <filesystem>
#include <span>
#include <vector>

// A reader over bytes the test keeps alive, or over a file.
inline vx_ptr<vx_svs_stream_read> readerOver(std::span<const uint8_t> bytes)
{
    vx_ptr<vx_stream> stream;
    if (vx_createMemoryStream(bytes, stream) != VX_OK)
        return {};
    return vx_make<vx_svs_stream_read>(stream);
}

inline vx_ptr<vx_svs_stream_read> readerOver(const std::filesystem::path& path)
{
    vx_ptr<vx_stream> stream;
    if (vx_openFileStream(path.c_str(), stream) != VX_OK)
        return {};
    return vx_make<vx_svs_stream_read>(stream);
}

// Everything a loader would touch: header, the whole chain, every entry's values and the pixel
// format. Returns the number of directories read; never expected to crash on any input.
inline size_t readEverything(vx_svs_stream_read& reader)
{
    TiffHeader header;
    if (!reader.readHeader(header))
        return 0;
    std::vector<vx_svs_ifdDir_read> dirs;
    readDirectoryChain(reader, header, dirs);
    for (auto& dir : dirs)
    {
        for (const auto& entry : dir.getEntries())
        {
            auto& e = dir.findEntry(entry.getTag());
            e.loadValues(reader);
            int64_t v;
            int32_t v32;
            e.getInt64At(0, v);
            e.getInt64At(e.getCount() - 1, v);
            e.getInt32(v32);
            e.getInt32At(v32, e.getCount() - 1);
            int64_t n, d;
            e.getRational(n, d);
        }
        dir.derivePixelFormat(reader);
    }
    return dirs.size();
}
