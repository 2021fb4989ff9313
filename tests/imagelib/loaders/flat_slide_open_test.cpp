// Opening a file through the ordered loader list: which loader takes it, and the one-line
// reason when none does.

#include "fixture_slides.h"
#include "loaders/slide_open.h"
#include "paths.h"

#include <functional>
#include <gtest/gtest.h>

using namespace corvane::test;

namespace
{
struct OpenCase
{
    const char* name;
    std::function<std::filesystem::path(const std::filesystem::path&)> make;
    const char* loader; // empty: refused
    const char* reason; // part of the reason when refused
};

FlatOptions flatWith(uint16_t compression)
{
    FlatOptions options;
    options.compression = compression;
    return options;
}

const OpenCase openCases[] = {
    {"pyramid", [](const auto& f) { return buildPyramid(f).path; }, "pyramid", ""},
    {"svs", [](const auto& f) { return buildSvs(f).path; }, "pyramid", ""},
    {"flat", [](const auto& f) { return buildFlatTiff(f).path; }, "flat", ""},
    {"flat_lzw", [](const auto& f) { return buildFlatTiff(f, flatWith(kCompressionLzw)).path; },
     "flat", ""},
    {"flat_deflate",
     [](const auto& f) { return buildFlatTiff(f, flatWith(kCompressionDeflate)).path; }, "",
     "compressed flat TIFF (compression 8)"},
    {"leica", [](const auto& f) { return buildVendorSlide(f, VendorLayout::LeicaScn).path; }, "",
     "unsupported layout: Leica SCN"},
    {"ventana", [](const auto& f) { return buildVendorSlide(f, VendorLayout::VentanaMake).path; },
     "", "unsupported layout: Ventana"},
    {"philips",
     [](const auto& f) { return buildVendorSlide(f, VendorLayout::PhilipsUntiled).path; }, "",
     "unsupported layout: Philips"},
    {"garbage",
     [](const auto& f)
     {
         const auto path = f / "garbage.svs";
         writeFileBytes(path, std::vector<uint8_t>(300, 0x42));
         return path;
     },
     "", "not a TIFF file"},
    {"missing", [](const auto& f) { return f / "missing.tif"; }, "", "no such file"},
    {"directory", [](const auto& f) { return f; }, "", "is a directory"},
};

class SlideOpen : public ::testing::TestWithParam<OpenCase>
{
};

TEST_P(SlideOpen, TheFirstLoaderThatReadsTheFileTakesIt)
{
    const OpenCase& c = GetParam();
    const auto path = c.make(scratchDir(std::string("open_") + c.name));
    const SlideOpenResult result = openSlideFile(path.string());
    if (*c.loader)
    {
        ASSERT_TRUE(result.loader) << result.reason;
        EXPECT_EQ(result.loaderName, c.loader);
        EXPECT_TRUE(result.reason.empty());
        return;
    }
    EXPECT_FALSE(result.loader);
    EXPECT_NE(result.reason.find(c.reason), std::string::npos) << result.reason;
    EXPECT_EQ(result.reason.find('\n'), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Files, SlideOpen, ::testing::ValuesIn(openCases),
                         [](const auto& info) { return std::string(info.param.name); });
} // namespace
