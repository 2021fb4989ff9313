/*
 * Walks a TIFF directory chain one directory per readNext call, refusing loops and too many
 * directories or entries; readDirectoryChain drains the chain into a vector.
 */
#include "tiff/tiff_directory_chain.h"

#include "tiff/vx_svs_stream_read.h"

TiffDirectoryChain::TiffDirectoryChain(const TiffHeader& header, size_t maxDirs, size_t maxEnts)
    : bigTiff(header.bigTiff), next(header.firstOffset), maxDirectories(maxDirs),
      maxEntries(maxEnts)
{
}

bool TiffDirectoryChain::readNext(vx_svs_stream_read& reader, vx_svs_ifdDir_read& dir)
{
    if (broken || next == 0)
        return false;
    if (visited.size() >= maxDirectories || visited.count(next) != 0)
    {
        broken = true;
        return false;
    }
    // Reads into a local so that dir is untouched on failure; entriesRead never exceeds
    // maxEntries, so the subtraction cannot wrap.
    vx_svs_ifdDir_read read(next, bigTiff);
    if (!reader.readDirectory(read) || read.getEntries().size() > maxEntries - entriesRead)
    {
        broken = true;
        return false;
    }
    visited.insert(next);
    entriesRead += read.getEntries().size();
    next = read.getNextOffset();
    dir = std::move(read);
    return true;
}

bool readDirectoryChain(vx_svs_stream_read& reader, const TiffHeader& header,
                        std::vector<vx_svs_ifdDir_read>& out)
{
    out.clear();
    TiffDirectoryChain chain(header);
    vx_svs_ifdDir_read dir;
    while (chain.readNext(reader, dir))
        out.push_back(std::move(dir));
    // Reaching offset 0 ends the loop without failure.
    return !chain.failed();
}
