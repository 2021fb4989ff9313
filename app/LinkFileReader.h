#pragma once

#include <cstddef>
#include <string>

// Reads an image-server link file (".sis") through the hardened XML reader: each child of the
// root is looked at in order; a "URL" gives its text, an "Image" the text of its first "URL"
// child (names compared without regard to case); the last text found is the link's. Text runs
// that are only blanks count for nothing, as the toolkit's parser dropped them.
//
// No toolkit code; stateless; any thread.
namespace LinkFileReader
{
constexpr size_t maxBytes = size_t {1} << 20;

// The link text, not yet resolved to a URL; empty when there is none or the bytes are not a
// document the reader accepts.
std::string urlText(std::string bytes);
} // namespace LinkFileReader
