#include "loaders/slide_open.h"
#include "net/http_url.h"
#include "net/vx_http_stream.h"

SlideOpenResult openSlideOnServer(const vx_ptr<vx_http_stream>& stream)
{
    SlideOpenResult result;
    if (!stream)
    {
        result.reason = "out of memory";
        return result;
    }
    if (!HttpUrl::isRemote(stream->getUrl()))
    {
        result.reason = "not an http or https URL";
        return result;
    }
    if (!stream->open(result.reason))
        return result;
    const int64_t failedBefore = stream->getFailedReads();
    result = openSlideStream(stream);
    // A read that failed on the way says more than what the loaders made of the short file.
    if (!result.loader && stream->getFailedReads() > failedBefore)
        result.reason = stream->failureReason();
    return result;
}

SlideOpenResult openSlideURL(const std::string& url)
{
    return openSlideOnServer(vx_createHttpStream(url));
}
