// libFuzzer target: the image-server link file (".sis") reader.

#include "LinkFileReader.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text =
        LinkFileReader::urlText(std::string(reinterpret_cast<const char*>(data), size));
    // The link is text of the file: never longer than what decoding could make of it.
    if (text.size() > 2 * size + 16)
        std::abort();
    return 0;
}
