/*
 * Implements the file-name rules of document opening. It counts the images of a TIFF by opening it
 * with the slide loader, and turns a link file's text into an http URL by percent-unescaping
 * everything outside a "((...))" section. It also derives display names and redacted paths for
 * URLs. Link files are read with a size cap before LinkFileReader picks their URL text.
 */
#include "DocumentFiles.h"

#include "LinkFileReader.h"
#include "core/regular_file.h"
#include "loaders/slide_open.h"
#include "net/http_url.h"

namespace
{
bool isHttp(const juce::String& path)
{
    return HttpUrl::isRemote(path.toStdString());
}

int hexValue(char c)
{
    return juce::CharacterFunctions::getHexDigitValue(static_cast<juce::juce_wchar>(c));
}

// "+" is a space and "%" with two hex digits a byte; a "%" without them stays as it is.
juce::String unescape(const juce::String& text)
{
    // Decoding works on the UTF-8 bytes, so an escaped multi-byte sequence such as "%C3%A9"
    // becomes one character again when the bytes are read back as UTF-8.
    juce::MemoryOutputStream bytes;
    const std::string utf8 = text.toStdString();
    for (size_t i = 0; i < utf8.size(); ++i)
    {
        const char c = utf8[i];
        if (c == '+')
            bytes.writeByte(' ');
        else if (c == '%' && i + 2 < utf8.size() && hexValue(utf8[i + 1]) >= 0 &&
                 hexValue(utf8[i + 2]) >= 0)
        {
            bytes.writeByte(static_cast<char>(hexValue(utf8[i + 1]) * 16 + hexValue(utf8[i + 2])));
            i += 2;
        }
        else
            bytes.writeByte(c);
    }
    return juce::String::fromUTF8(static_cast<const char*>(bytes.getData()),
                                  static_cast<int>(bytes.getDataSize()));
}
} // namespace

namespace DocumentFiles
{
int countImages(const juce::String& path, juce::String* reason)
{
    // URLs and non-TIFF names count as one image without the file being touched.
    if (isHttp(path) || !(path.endsWithIgnoreCase(".tif") || path.endsWithIgnoreCase(".tiff")))
        return 1;
    // Not opened here: a named pipe or a device must not block; opening reports the reason.
    if (!whyNotRegularFile(path.toStdString()).empty())
        return 1;
    const SlideOpenResult opened = openSlideFile(path.toStdString());
    if (!opened.loader)
    {
        if (reason != nullptr)
            *reason = juce::String(opened.reason);
        return 0;
    }
    // A loader count that casts below zero is reported as 0.
    return juce::jmax(0, static_cast<int>(opened.loader->getImageCount()));
}

juce::String resolveLinkURL(const juce::String& text)
{
    // A link that already names its scheme (an https server) keeps it.
    if (isHttp(text))
        return text;
    const int open = text.indexOf("((");
    // The search for "))" starts after "((", so the "((" itself can never be taken as the closing
    // pair.
    const int close = open >= 0 ? text.indexOf(open + 2, "))") : -1;
    // If either marker is missing, the whole text is unescaped.
    if (open < 0 || close < 0)
        return "http:" + unescape(text);
    // For example, "a%20b((x%20y))c%20" gives "http:a b((x%20y))c ": the section keeps its
    // escapes, while the "))" and the text after it are unescaped.
    return "http:" + unescape(text.substring(0, open)) + text.substring(open, close) +
           unescape(text.substring(close));
}

juce::String readLinkFile(const juce::File& file)
{
    std::string bytes;
    std::string reason;
    if (!readRegularFile(file.getFullPathName().toStdString(), LinkFileReader::maxBytes, bytes,
                         reason))
        return {};
    const std::string found = LinkFileReader::urlText(std::move(bytes));
    if (found.empty())
        return {};
    return resolveLinkURL(juce::String::fromUTF8(found.data(), static_cast<int>(found.size())));
}

juce::String fileNameOf(const juce::String& fullName)
{
    // A URL's query and fragment are not part of its file name.
    const juce::String path = isHttp(fullName) ? fullName.upToFirstOccurrenceOf("?", false, false)
                                                     .upToFirstOccurrenceOf("#", false, false)
                                               : fullName;
    // lastIndexOfChar gives -1 when the character is absent, so a path with no separator is
    // returned whole. "C:\\a/b.tif" gives "b.tif".
    const int slash = juce::jmax(path.lastIndexOfChar('/'), path.lastIndexOfChar('\\'));
    return path.substring(slash + 1);
}

juce::String shownPath(const juce::String& path)
{
    const std::string text = path.toStdString();
    return HttpUrl::isRemote(text) ? juce::String(HttpUrl::redacted(text)) : path;
}
} // namespace DocumentFiles
