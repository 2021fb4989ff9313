/*
 * Maps a slide's URL to two places: its local annotation file in the user's data folder, and its
 * sibling XML file on the server.
 */
#include "RemoteAnnotationFile.h"

#include "net/http_url.h"

#include <openssl/evp.h>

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
    const std::string key = HttpUrl::identity(url.toStdString());
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    // A failed digest gives an empty path; otherwise the 32 bytes become 64 hexadecimal digits
    // with no separators.
    if (EVP_Digest(key.data(), key.size(), digest, &length, EVP_sha256(), nullptr) != 1)
        return {};
    return folder()
        .getChildFile(juce::String::toHexString(digest, static_cast<int>(length), 0) + ".xml")
        .getFullPathName();
}

juce::String serverUrlFor(const juce::String& url)
{
    return juce::String(HttpUrl::siblingXml(url.toStdString()));
}
} // namespace RemoteAnnotationFile
