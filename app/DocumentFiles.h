#pragma once

#include <juce_core/juce_core.h>

// File-name rules of document opening, free of any window: how many images a file holds and
// how an image-server link file (".sis") names its image. Safe from any thread.
namespace DocumentFiles
{
// Images in the file: 1 for a URL (http or https), a name that is not ".tif"/".tiff" or an
// unreadable file; otherwise the count of the loader that opens it, 0 when none does (`reason`,
// when given, then says why).
int countImages(const juce::String& path, juce::String* reason = nullptr);

// The URL of a link-file text: "http:" followed by the text, URL-unescaped except for a
// "((...))" section, which is kept as it stands. A text that is a whole http or https URL
// stands as it is.
juce::String resolveLinkURL(const juce::String& text);

// The last "URL" (or "Image"/"URL") text of a link file, resolved; empty when there is none,
// the file is no regular file or larger than a link file can be, or the XML reader refuses it.
juce::String readLinkFile(const juce::File& file);

// The part of a path after its last slash or backslash (for a URL, without its query).
juce::String fileNameOf(const juce::String& path);

// The path as the log and the file label show it: a URL without its password and query (a
// presigned URL's signature).
juce::String shownPath(const juce::String& path);
} // namespace DocumentFiles
