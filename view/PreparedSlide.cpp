/*
 * Gathers on a worker thread what a remote slide's view needs. The slide is opened through the
 * given stream, every level's directory is read and the overview is decoded. Where no local
 * annotation file exists, the one on the server is fetched and decoded to UTF-8. Cancellation is
 * checked between steps, and an early return hands back the slide with what was gathered so far.
 */
#include "PreparedSlide.h"

#include "AnnotationFileReader.h"
#include "RemoteAnnotationFile.h"
#include "net/http_fetch.h"
#include "net/http_url.h"
#include "net/vx_http_stream.h"
#include "xml/xml_reader.h"

#include <cstdio>

vx_ptr<imageContainer> decodeOverviewPicture(vx_tileloader_base& loader, int imageIndex)
{
    vx_ptr<imageContainer> picture = vx_createImageContainer();
    // A failure to create, load or allocate the picture ends in null.
    if (!picture ||
        !loader.loadTile(0, 0, ASSOCIATED_THUMBNAIL, imageIndex, picture.get(), PF_RGB) ||
        !picture->isAllocated())
        return nullptr;
    // The toolkit's byte order, as the thumbnail navigator draws it.
    if (picture->canConvert(PF_RGB, PF_BGR))
        picture->convertTo(PF_BGR);
    return picture;
}

PreparedSlide prepareRemoteSlide(const juce::String& url, const vx_ptr<vx_http_stream>& stream,
                                 const std::atomic<bool>& cancelled)
{
    PreparedSlide slide;
    slide.path = url;
    slide.opened = openSlideOnServer(stream);
    if (!slide.opened.loader || cancelled.load())
        return slide;
    // The rest of the directory chain, now rather than on the message thread.
    slide.opened.loader->getLevelSizes(0);
    slide.overview = decodeOverviewPicture(*slide.opened.loader, 0);

    const juce::File local(RemoteAnnotationFile::localPathFor(url));
    const juce::String beside = RemoteAnnotationFile::serverUrlFor(url);
    // A local annotation file takes precedence, so the server is not asked; an empty server URL
    // leaves nothing to fetch.
    if (local.existsAsFile() || beside.isEmpty() || cancelled.load())
        return slide;
    const HttpFetchResult fetched =
        vx_httpFetchFile(beside.toStdString(), AnnotationFileReader::maxFileBytes, cancelled);
    if (fetched.found)
    {
        slide.serverAnnotations = true;
        // Any encoding an annotation file may come in, as UTF-8.
        slide.serverAnnotationText = juce::String::fromUTF8(
            decodeXmlBytes(std::string(fetched.bytes.begin(), fetched.bytes.end())).c_str());
    }
    else if (!fetched.missing)
        std::fprintf(stderr, "Cannot read the annotation file %s: %s\n",
                     HttpUrl::redacted(beside.toStdString()).c_str(), fetched.reason.c_str());
    return slide;
}
