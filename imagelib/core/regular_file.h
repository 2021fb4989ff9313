#pragma once

#include <cstddef>
#include <string>

// Local files that we read are regular files, checked before anything can wait on them: a
// named pipe would block the reader until someone writes to it, a device may never end, a
// folder is no file. Every reader of a local file goes through here (slides, annotation,
// settings and link files); a URL is not a local file and does not.
//
// Stateless; any thread.

// Empty when `path` names a regular file (after following links); otherwise one line without
// a line feed saying what it is instead: "no such file", "is a directory", "is a named pipe
// (FIFO), not a file", "is a device, not a file", "symbolic link loop", ...
std::string whyNotRegularFile(const std::string& path);

// Opens a regular file read-only without ever blocking in the open. Returns the descriptor,
// or -1 with the reason (as above) in `reason`; `missing` tells a file that does not exist.
int openRegularFile(const std::string& path, std::string& reason, bool* missing = nullptr);

// Reads a whole regular file of at most `maxBytes` bytes. False with the reason when it is no
// regular file, larger, or unreadable.
bool readRegularFile(const std::string& path, size_t maxBytes, std::string& bytes,
                     std::string& reason, bool* missing = nullptr);
