#include "DocumentFiles.h"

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
int countImages(const juce::String& path)
{
    if (isHttp(path) || !(path.endsWithIgnoreCase(".tif") || path.endsWithIgnoreCase(".tiff")))
        return 1;
    if (juce::FileInputStream(juce::File(path)).failedToOpen())
        return 1;
    const SlideOpenResult opened = openSlideFile(path.toStdString());
    if (!opened.loader)
        return 0;
    return juce::jmax(0, static_cast<int>(opened.loader->getImageCount()));
}

juce::String resolveLinkURL(const juce::String& text)
{
    // A link that already names its scheme (an https server) keeps it.
    if (isHttp(text))
        return text;
    const int open = text.indexOf("((");
    const int close = open >= 0 ? text.indexOf(open + 2, "))") : -1;
    if (open < 0 || close < 0)
        return "http:" + unescape(text);
    return "http:" + unescape(text.substring(0, open)) + text.substring(open, close) +
           unescape(text.substring(close));
}

juce::String readLinkFile(const juce::File& file)
{
    const auto root = juce::XmlDocument::parse(file);
    if (root == nullptr)
        return {};
    juce::String found;
    for (auto* child : root->getChildIterator())
    {
        if (child->getTagName().equalsIgnoreCase("URL"))
            found = child->getAllSubText();
        else if (child->getTagName().equalsIgnoreCase("Image"))
            for (auto* inner : child->getChildIterator())
                if (inner->getTagName().equalsIgnoreCase("URL"))
                {
                    found = inner->getAllSubText();
                    break;
                }
    }
    return found.isEmpty() ? juce::String() : resolveLinkURL(found);
}

juce::String fileNameOf(const juce::String& fullName)
{
    // A URL's query and fragment are not part of its file name.
    const juce::String path = isHttp(fullName) ? fullName.upToFirstOccurrenceOf("?", false, false)
                                                     .upToFirstOccurrenceOf("#", false, false)
                                               : fullName;
    const int slash = juce::jmax(path.lastIndexOfChar('/'), path.lastIndexOfChar('\\'));
    return path.substring(slash + 1);
}
} // namespace DocumentFiles
