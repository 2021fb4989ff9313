// Local files are looked at before anything waits on them: a named pipe, a device, a folder or
// a link loop is refused with its own reason, by the check and by the slide file stream.
#include "core/regular_file.h"
#include "core/vx_file_stream.h"
#include "paths.h"

#include <fstream>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

TEST(RegularFile, EachKindOfPathGetsItsOwnReason)
{
    // Each test gets its own scratch folder for the paths it creates.
    const auto dir = corvane::test::scratchDir("regular-file");
    const auto file = dir / "slide.svs";
    std::ofstream(file) << "0123456789";
    const auto fifo = dir / "pipe.svs";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const auto loop = dir / "loop.svs";
    // Two links naming each other, so resolving either never ends in a real file.
    std::filesystem::create_symlink(dir / "loop2.svs", loop);
    std::filesystem::create_symlink(loop, dir / "loop2.svs");
    const auto link = dir / "link.svs";
    // A link to the regular file is accepted like the file itself.
    std::filesystem::create_symlink(file, link);

    const struct Case
    {
        std::string path;
        std::string reason;
        // missing is true only where nothing exists at the path, including a name below a regular
        // file.
        bool missing;
    } cases[] = {
        {file.string(), "", false},
        {link.string(), "", false},
        {(dir / "none.svs").string(), "no such file", true},
        {(file / "below").string(), "no such file", true},
        {dir.string(), "is a directory", false},
        {fifo.string(), "is a named pipe (FIFO), not a file", false},
        {"/dev/null", "is a device, not a file", false},
        {loop.string(), "symbolic link loop", false},
        {"", "no file name", false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(whyNotRegularFile(c.path), c.reason);
        std::string reason;
        // Starts true so rows expecting false prove openRegularFile cleared it.
        bool missing = true;
        const int fd = openRegularFile(c.path, reason, &missing);
        EXPECT_EQ(reason, c.reason);
        EXPECT_EQ(missing, c.missing);
        // A descriptor is returned exactly when there is no reason.
        EXPECT_EQ(fd >= 0, c.reason.empty());
        if (fd >= 0)
            ::close(fd);
        vx_ptr<vx_stream> stream;
        // Opening a slide file stream must give the same verdict as the check.
        EXPECT_EQ(vx_openFileStream(c.path.c_str(), stream) == VX_OK, c.reason.empty());
    }
}

TEST(RegularFile, ReadsWholeFilesUpToALimit)
{
    const auto file = corvane::test::scratchDir("regular-read") / "a.xml";
    std::ofstream(file) << "0123456789";
    std::string bytes;
    std::string reason;
    // A limit equal to the file size is enough; one byte less fails with a reason and leaves bytes
    // empty.
    EXPECT_TRUE(readRegularFile(file.string(), 10, bytes, reason));
    EXPECT_EQ(bytes, "0123456789");
    EXPECT_FALSE(readRegularFile(file.string(), 9, bytes, reason));
    EXPECT_EQ(reason, "is larger than 9 bytes");
    EXPECT_TRUE(bytes.empty());
}
