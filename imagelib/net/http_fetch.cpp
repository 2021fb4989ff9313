/*
 * Fetches a whole file over one HttpConnection and tries again on transient failures. The settings
 * are copied once at the start, every try reuses the same connection, and cancelled is read both
 * inside perform and before each retry.
 */
#include "net/http_fetch.h"

#include "net/http_connection.h"
#include "net/http_settings.h"
#include "net/http_url.h"

#include <algorithm>
#include <thread>

HttpFetchResult vx_httpFetchFile(const std::string& url, int64_t maxBytes,
                                 const std::atomic<bool>& cancelled)
{
    HttpFetchResult result;
    if (!HttpUrl::isRemote(url))
    {
        result.reason = "not an http or https URL";
        return result;
    }
    const HttpSettings settings = vx_getHttpSettings();
    HttpRequest request;
    request.url = HttpUrl::forRequest(url);
    request.maxBody = maxBytes;
    request.connectTimeout = settings.connectTimeout;
    request.stallTimeout = settings.stallTimeout;
    HttpConnection connection;
    for (int32_t tryNumber = 1;; ++tryNumber)
    {
        HttpReply reply = connection.perform(request, cancelled);
        if (reply.outcome == HttpReply::Outcome::ok)
        {
            result.found = true;
            result.bytes = std::move(reply.body);
            return result;
        }
        // Checked before the outcome, since acceptBody marks 404 and 410 fatal.
        if (reply.status == 404 || reply.status == 410)
        {
            result.missing = true;
            return result;
        }
        if (reply.outcome != HttpReply::Outcome::transient ||
            tryNumber >= std::max(settings.attempts, 1) || cancelled.load())
        {
            result.reason = reply.reason;
            return result;
        }
        // Waits 100 ms after the first try, 200 ms after the second, and so on.
        std::this_thread::sleep_for(std::chrono::milliseconds(100 * tryNumber));
    }
}
