#pragma once

#include <cstddef>
#include <string>

// Replaces a file's content so that a failure at any point leaves either the old file or the
// new one, never a mix or nothing: the bytes go to a temporary file beside the target (same
// folder, so the rename stays on one file system), are flushed to disk, and the temporary file
// is renamed over the target. A symbolic link at the target is replaced by the file, not
// followed.
//
// Any thread; the fault injection is process-wide and meant for tests only.
namespace AtomicFileWriter
{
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
// file exists (so the tests see that it is cleaned up).
enum class Fault
{
    none,
    write,
    rename,
};
void injectFaultForTesting(Fault fault);
} // namespace AtomicFileWriter
