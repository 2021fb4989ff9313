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
// What names the same file on the same server, whoever asks: scheme and host in lower case, no
// user part, no default port, no fragment, and none of the query parameters that only sign or
// time a URL (those of presigned S3, Google Cloud Storage and Azure URLs), so that a slide
// opened again with a fresh signature is the same slide.
std::string identity(std::string_view url);
} // namespace HttpUrl
