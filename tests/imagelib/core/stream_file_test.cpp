/*
 * Tests the file-backed stream: creating writes and truncates, opening is read-only, seeks use
 * origins 0, 1 and 2 for the start, current position and end, and every call after close fails.
 * Failed opens clear the caller's pointer, and copyTo writes the whole file into another stream,
 * refuses null, itself or a target that accepts nothing, and puts the position back.
 */
#include "core/vx_file_stream.h"
#include "core/vx_memory_stream.h"
#include "core/vx_memory_write_stream.h"
#include "paths.h"

#include <array>
#include <fstream>
#include <gtest/gtest.h>
#include <vector>

namespace
{
// Bytes i * 31 + i / 256, cut to 8 bits, so each 256-byte block is shifted by one from the last:
// byte 0 is 0 and byte 256 is 1.
std::vector<uint8_t> pattern(size_t n)
{
    std::vector<uint8_t> bytes(n);
    for (size_t i = 0; i < n; ++i)
        bytes[i] = static_cast<uint8_t>(i * 31 + i / 256);
    return bytes;
}

std::filesystem::path writeSample(const std::string& dir, size_t n)
{
    const auto path = corvane::test::scratchDir(dir) / "sample.bin";
    const auto bytes = pattern(n);
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(n));
    return path;
}
} // namespace

TEST(FileStream, WritesReadsSeeksAndTells)
{
    const auto path = corvane::test::scratchDir("file-rw") / "out.bin";
    vx_ptr<vx_stream> s;
    ASSERT_EQ(vx_createFileStream(path.c_str(), s), VX_OK);
    EXPECT_EQ(s->useCount(), 1);
    const auto bytes = pattern(10000);
    EXPECT_EQ(s->write(bytes), 10000);
    EXPECT_EQ(s->tell(), 10000);
    EXPECT_TRUE(s->atEnd());
    EXPECT_EQ(s->flush(), VX_OK);
    EXPECT_EQ(s->size(), 10000);

    // From the end of 10000 bytes, back 100 gives 9900; seek returns 0 on success and -1 on
    // failure.
    ASSERT_EQ(s->seek(-100, 2), 0);
    EXPECT_EQ(s->tell(), 9900);
    EXPECT_FALSE(s->atEnd());
    std::array<uint8_t, 300> buf {};
    // Only 100 bytes remain, so the 300-byte buffer is filled partly and the next read gets 0.
    EXPECT_EQ(s->read(buf), 100);
    EXPECT_EQ(buf[0], bytes[9900]);
    EXPECT_EQ(s->read(buf), 0);
    // Origin 1 is relative to the current position, 10000 after the reads.
    ASSERT_EQ(s->seek(-50, 1), 0);
    EXPECT_EQ(s->tell(), 9950);
    EXPECT_EQ(s->seek(-1, 0), -1) << "the system refuses a negative position";
    EXPECT_EQ(s->seek(0, 7), -1) << "unknown origin";
    EXPECT_EQ(s->close(), VX_OK);

    // After close every call fails the way the system does for a closed descriptor.
    EXPECT_EQ(s->flush(), VX_FAILED);
    EXPECT_EQ(s->read(buf), -1);
    EXPECT_EQ(s->write(buf), -1);
    EXPECT_EQ(s->seek(0, 0), -1);
    EXPECT_EQ(s->tell(), -1);
    EXPECT_EQ(s->size(), -1);
    EXPECT_EQ(s->close(), VX_OK);
}

TEST(FileStream, OpenIsReadOnlyAndCreateTruncates)
{
    const auto path = writeSample("file-open", 5000);
    vx_ptr<vx_stream> s;
    ASSERT_EQ(vx_openFileStream(path.c_str(), s), VX_OK);
    EXPECT_EQ(s->size(), 5000);
    const uint8_t one[1] = {1};
    EXPECT_EQ(s->write(one), -1);
    // Dropping the pointer releases the stream before the same path is created anew.
    s = nullptr;

    ASSERT_EQ(vx_createFileStream(path.c_str(), s), VX_OK);
    EXPECT_EQ(s->size(), 0);
    s = nullptr;
    EXPECT_EQ(std::filesystem::file_size(path), 0u);
}

TEST(FileStream, OpeningWhatIsNotThereFailsWithoutAStream)
{
    const auto dir = corvane::test::scratchDir("file-missing");
    struct Case
    {
        const char* name;
        std::string path;
        bool create;
    };
    const Case cases[] = {
        {"missing file", (dir / "nothing.svs").string(), false},
        {"empty path", "", false},
        {"folder opened for writing", dir.string(), true},
        {"missing folder", (dir / "no" / "such.tif").string(), true},
    };
    for (const auto& c : cases)
    {
        // The pointer starts non-null so each case shows a failed open clears it.
        vx_ptr<vx_stream> s = vx_make<vx_memoryWriteStream>();
        const int rc = c.create ? vx_createFileStream(c.path.c_str(), s)
                                : vx_openFileStream(c.path.c_str(), s);
        EXPECT_EQ(rc, VX_FAILED) << c.name;
        EXPECT_FALSE(s) << c.name;
    }
    vx_ptr<vx_stream> s;
    EXPECT_EQ(vx_openFileStream(nullptr, s), VX_FAILED);
}

TEST(FileStream, CopyToCopiesEverythingAndRestoresThePosition)
{
    const auto path = writeSample("file-copy", 10000);
    vx_ptr<vx_stream> s;
    ASSERT_EQ(vx_openFileStream(path.c_str(), s), VX_OK);
    // copyTo starts from mid-file, yet the whole content must arrive and the position must come
    // back to 1234.
    ASSERT_EQ(s->seek(1234, 0), 0);
    vx_ptr<vx_memoryWriteStream> target;
    ASSERT_EQ(vx_createMemoryWriteStream(4096, target), VX_OK);
    EXPECT_EQ(s->copyTo(target.get()), VX_OK);
    EXPECT_EQ(s->tell(), 1234);
    EXPECT_EQ(std::vector<uint8_t>(target->content().begin(), target->content().end()),
              pattern(10000));

    EXPECT_EQ(s->copyTo(nullptr), VX_FAILED);
    EXPECT_EQ(s->copyTo(s.get()), VX_FAILED) << "into itself it would never reach the end";
    const uint8_t none[1] = {0};
    vx_ptr<vx_stream> readOnly;
    // A one-byte memory stream accepts no writes.
    ASSERT_EQ(vx_createMemoryStream(none, readOnly), VX_OK);
    EXPECT_EQ(s->copyTo(readOnly.get()), VX_FAILED) << "refused writes are a failure";
    EXPECT_EQ(s->tell(), 1234);
}

TEST(FileStream, CopyToAnotherFile)
{
    const auto path = writeSample("file-copy2", 9000);
    const auto copy = path.parent_path() / "copy.bin";
    vx_ptr<vx_stream> src, dst;
    ASSERT_EQ(vx_openFileStream(path.c_str(), src), VX_OK);
    ASSERT_EQ(vx_createFileStream(copy.c_str(), dst), VX_OK);
    EXPECT_EQ(src->copyTo(dst.get()), VX_OK);
    // The copy is closed before std::ifstream reads it back.
    EXPECT_EQ(dst->close(), VX_OK);
    std::ifstream in(copy, std::ios::binary);
    std::vector<uint8_t> back((std::istreambuf_iterator<char>(in)), {});
    EXPECT_EQ(back, pattern(9000));
}
