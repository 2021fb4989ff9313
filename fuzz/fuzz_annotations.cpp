// libFuzzer target: the annotation loader, end to end. Whatever loads is written, read again
// and written again: the two texts must be equal, and hold as many layers and regions. The
// set is also asked for regions in an area and drawn into a small picture.

#include "AnnotationSet.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/mman.h>
#include <unistd.h>

namespace
{
// The bytes as a file without touching the disk: the loader reads files only.
struct MemoryFile
{
    explicit MemoryFile(const std::string& bytes)
    {
        fd = ::memfd_create("annotations", MFD_CLOEXEC);
        if (fd >= 0 &&
            ::write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()))
        {
            ::close(fd);
            fd = -1;
        }
        path = "/proc/self/fd/" + std::to_string(fd);
    }
    ~MemoryFile()
    {
        if (fd >= 0)
            ::close(fd);
    }
    int fd = -1;
    std::string path;
};

size_t regionCount(const AnnotationSet& set)
{
    size_t n = 0;
    for (const auto& layer : set.getLayers())
        n += layer->getRegions().size();
    return n;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    const MemoryFile file(bytes);
    if (file.fd < 0)
        return 0;
    AnnotationSet set;
    if (!set.loadAnnotations(1000, 800, juce::String(file.path)))
    {
        if (set.getLastError().isEmpty())
            std::abort();
        return 0;
    }
    const auto first = set.createAnnotationText();
    if (first.isEmpty())
        std::abort();

    const MemoryFile again(first.toStdString());
    AnnotationSet reread;
    if (!reread.loadAnnotations(1000, 800, juce::String(again.path)))
    {
        std::fprintf(stderr, "written text does not load: %s\n", reread.getLastError().toRawUTF8());
        std::abort();
    }
    if (reread.getLayers().size() != set.getLayers().size() ||
        regionCount(reread) != regionCount(set) || reread.createAnnotationText() != first)
    {
        std::fprintf(stderr, "written text reads otherwise\n");
        std::abort();
    }

    // The index and the overlay over what was read, at a zoom the input picks.
    const float zoom = size > 0 ? 1.0f + static_cast<float>(data[0] % 200) : 50.0f;
    const auto found = set.regionsWithin({100.0f, 100.0f, 400.0f, 300.0f});
    for (size_t i = 1; i < found.size(); ++i)
        if (found[i - 1] == found[i])
            std::abort();
    juce::Image picture(juce::Image::RGB, 64, 48, true);
    juce::Graphics g(picture);
    set.paintOverlay(g, {zoom, size > 1 ? data[1] % 4 : 0, 2, 3});
    return 0;
}
