#include "RemoteAnnotationFile.h"

#include "net/http_url.h"

namespace RemoteAnnotationFile
{
juce::File folder()
{
    return juce::File::getSpecialLocation(juce::File::userApplicationDataDirectory)
        .getChildFile("Velaxis")
        .getChildFile("Remote Annotations");
}

juce::String localPathFor(const juce::String& url)
{
    const std::string hash = HttpUrl::identityHash(url.toStdString());
    if (hash.empty())
        return {};
    return folder().getChildFile(juce::String(hash) + ".xml").getFullPathName();
}

juce::String serverUrlFor(const juce::String& url)
{
    return juce::String(HttpUrl::siblingXml(url.toStdString()));
}
} // namespace RemoteAnnotationFile
