#pragma once

#include <string>
#include <string_view>

// Names of slides on a web server. Stateless; any thread.
namespace HttpUrl
{
// True for a name that starts with "http://" or "https://" (case-insensitive): such a name is
// read from the server, never looked up on disk.
bool isRemote(std::string_view name);

// The URL as it may appear in messages and logs: a password in the user part is replaced by
// "***", and the query (which carries the signature of a presigned URL) by "?...".
std::string redacted(std::string_view url);

// The URL as it goes on the wire: bytes a URL may not hold as they are (spaces, controls,
// quotes, angle brackets, non-ASCII) are percent-encoded; everything else, "%" included, is
// kept, so an already escaped URL passes unchanged.
std::string forRequest(std::string_view url);

// The annotation file beside a slide on the server: the file name loses its last four
// characters (three for ".tiff") and gains ".xml"; query and fragment are kept. Empty when the
// path has no file name longer than that.
std::string siblingXml(std::string_view url);
} // namespace HttpUrl
