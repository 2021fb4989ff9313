#pragma once

#include <cstddef>
#include <string>

// Replaces a file's content so that a failure at any point leaves either the old file or the
// new one, never a mix or nothing: the bytes go to a temporary file beside the target (same
// folder, so the rename stays on one file system), are flushed to disk, and the temporary file
// is renamed over the target. Where the file system allows, the temporary file has no name until
// it is complete, so even a killed process leaves nothing behind. A symbolic link at the target
// is replaced by the file, not followed.
//
// Any thread; the fault injection is process-wide and meant for tests only.
namespace AtomicFileWriter
{
// The new content of one file while it is being written: created beside the target, invisible
// (or under a hidden temporary name) until commit puts it in place. Destroying it before commit
// removes it and leaves the target untouched.
//
// Call order: create, write through descriptor(), commit (once). One thread at a time.
class PendingFile
{
public:
    PendingFile() = default;
    ~PendingFile();
    PendingFile(const PendingFile&) = delete;
    PendingFile& operator=(const PendingFile&) = delete;

    // Creates the temporary file in the target's folder with the target's permissions (or
    // 0644). On failure `error` holds one line naming the step and the system's reason.
    bool create(const std::string& path, std::string& error);
    // Open for reading and writing until commit or abandon; -1 otherwise.
    int descriptor() const { return fd; }
    const std::string& targetPath() const { return target; }
    // Flushes the content to disk and renames it over the target; on failure the temporary
    // file is removed and the target is untouched.
    bool commit(std::string& error);
    // Removes the temporary file; the target is untouched.
    void abandon();

private:
    bool nameTemporary(std::string& error);

    std::string target;
    std::string folder;
    std::string tempName; // empty while the file has no name
    int fd = -1;
};

// On failure `error` holds one line naming the step and the system's reason; the temporary
// file is removed and the target is untouched. Temporary files that earlier saves of the same
// file left behind when they were killed are removed first (never one a save still works on).
bool replaceFile(const std::string& path, const void* data, size_t size, std::string& error);

// Keeps the file's current content under a free name beside it (path + ".bak", then
// ".bak1" ... ".bak99"), as a hard link where the file system allows, else as a copy.
// The chosen name goes to `keptPath`.
bool keepCopy(const std::string& path, std::string& keptPath, std::string& error);

// Moves the file (or whatever carries the name: a folder, a pipe) out of the way to a free name
// beside it, chosen as keepCopy does; nothing is copied or opened. The name goes to `keptPath`.
bool setAside(const std::string& path, std::string& keptPath, std::string& error);

// Test hook: makes the next replaceFile calls fail at the named step, after the temporary
// file exists (so the tests see that it is cleaned up); `rename` also fails PendingFile::commit.
enum class Fault
{
    none,
    write,
    rename,
};
void injectFaultForTesting(Fault fault);
} // namespace AtomicFileWriter
