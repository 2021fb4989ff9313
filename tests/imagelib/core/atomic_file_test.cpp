// A file being replaced is either the old one or the new one, and nothing else is ever left in
// its folder: not after a failure, not after abandoning, not after the process is killed.
#include "core/atomic_file_writer.h"
#include "paths.h"
#include "test_files.h"

#include <algorithm>
#include <csignal>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace corvane::test;

namespace
{
std::string text(const std::filesystem::path& path)
{
    const auto bytes = readFileBytes(path);
    return {bytes.begin(), bytes.end()};
}

void writeText(const std::filesystem::path& path, const std::string& content)
{
    ASSERT_TRUE(writeFileBytes(
        path, std::span(reinterpret_cast<const uint8_t*>(content.data()), content.size())));
}

// Writes straight to the pending file's descriptor, and counts as a success only when a single
// write call took every byte.
bool writeTo(AtomicFileWriter::PendingFile& file, const std::string& content)
{
    return ::write(file.descriptor(), content.data(), content.size()) ==
           static_cast<ssize_t>(content.size());
}
} // namespace

TEST(AtomicFile, CommitReplacesAndKeepsPermissions)
{
    const auto dir = scratchDir("atomic-commit");
    const auto target = dir / "out.tif";
    writeText(target, "old");
    // The target starts with mode 0640, so the replacement can only end with 0640 if the commit
    // carries the old file's permissions over.
    ASSERT_EQ(::chmod(target.c_str(), 0640), 0);
    AtomicFileWriter::PendingFile file;
    std::string error;
    ASSERT_TRUE(file.create(target.string(), error)) << error;
    ASSERT_TRUE(writeTo(file, "new content"));
    // Until the commit the old file is all there is.
    EXPECT_EQ(text(target), "old");
    // Even while new content is pending, the folder lists nothing but the target.
    EXPECT_EQ(folderListing(dir), std::vector<std::string> {"out.tif"});
    ASSERT_TRUE(file.commit(error)) << error;
    EXPECT_EQ(text(target), "new content");
    struct stat info
    {
    };
    ASSERT_EQ(::stat(target.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0640u);
    EXPECT_EQ(folderListing(dir), std::vector<std::string> {"out.tif"});
    // After the commit the pending file no longer holds a descriptor.
    EXPECT_EQ(file.descriptor(), -1);
}

TEST(AtomicFile, AbandonedFailedAndKilledWritesLeaveTheOldFileAlone)
{
    const auto dir = scratchDir("atomic-abandon");
    const auto target = dir / "out.jpg";
    writeText(target, "previous");
    std::string error;
    {
        AtomicFileWriter::PendingFile file;
        ASSERT_TRUE(file.create(target.string(), error));
        ASSERT_TRUE(writeTo(file, "half"));
    } // destroyed without commit
    EXPECT_EQ(text(target), "previous");
    EXPECT_EQ(folderListing(dir), std::vector<std::string> {"out.jpg"});

    // The injected fault makes the commit's rename fail. It stays in force until it is set back to
    // none below, so any other write in the process would fail while it is set.
    AtomicFileWriter::injectFaultForTesting(AtomicFileWriter::Fault::rename);
    {
        AtomicFileWriter::PendingFile file;
        ASSERT_TRUE(file.create(target.string(), error));
        ASSERT_TRUE(writeTo(file, "whole"));
        EXPECT_FALSE(file.commit(error));
        // The failure message must name the target file.
        EXPECT_NE(error.find("out.jpg"), std::string::npos) << error;
    }
    AtomicFileWriter::injectFaultForTesting(AtomicFileWriter::Fault::none);
    EXPECT_EQ(text(target), "previous");
    EXPECT_EQ(folderListing(dir), std::vector<std::string> {"out.jpg"});

    // A process killed half-way through its write.
    const pid_t child = ::fork();
    // The child kills itself with SIGKILL right after writing, so neither a destructor nor an exit
    // handler runs. The _exit is reached only if the signal does not end the process.
    ASSERT_GE(child, 0);
    if (child == 0)
    {
        AtomicFileWriter::PendingFile file;
        std::string why;
        if (file.create(target.string(), why))
            writeTo(file, "interrupted");
        ::raise(SIGKILL);
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // WIFSIGNALED confirms that the child died by the signal rather than by exiting.
    EXPECT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(text(target), "previous");
    EXPECT_EQ(folderListing(dir), std::vector<std::string> {"out.jpg"});
}

TEST(AtomicFile, AFolderThatCannotBeWrittenFailsCleanly)
{
    const auto dir = scratchDir("atomic-folders");
    std::string error;
    AtomicFileWriter::PendingFile missing;
    // A target inside folders that do not exist is refused at create time, with the missing part
    // of the path in the message and no descriptor left open.
    EXPECT_FALSE(missing.create((dir / "no" / "such" / "out.tif").string(), error));
    EXPECT_NE(error.find("no/such"), std::string::npos) << error;
    EXPECT_EQ(missing.descriptor(), -1);

    AtomicFileWriter::PendingFile nothing;
    // Committing a file that was never created fails.
    EXPECT_FALSE(nothing.commit(error));

    // A read-only folder. Root ignores permissions, so the attempt runs in a child that gives
    // up root first.
    const auto locked = dir / "locked";
    std::filesystem::create_directory(locked);
    writeText(locked / "out.tif", "kept");
    ASSERT_EQ(::chmod(dir.c_str(), 0755), 0);
    ASSERT_EQ(::chmod((locked / "out.tif").c_str(), 0666), 0);
    // Only the folder loses write permission and the file itself stays writable, so the refusal
    // comes from the folder's permissions, not the file's.
    ASSERT_EQ(::chmod(locked.c_str(), 0555), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0)
    {
        // The group is dropped before the user, because a process that has stopped being root can
        // no longer change its group. Exit code 2 means root could not be given up, 1 that create
        // succeeded, and 0 that it refused.
        if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0))
            ::_exit(2);
        AtomicFileWriter::PendingFile file;
        std::string why;
        ::_exit(file.create((locked / "out.tif").string(), why) ? 1 : 0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_EQ(text(locked / "out.tif"), "kept");
    EXPECT_EQ(folderListing(locked), std::vector<std::string> {"out.tif"});
    ::chmod(locked.c_str(), 0755);
}
