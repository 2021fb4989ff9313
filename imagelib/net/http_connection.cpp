/*
 * Runs single HTTP GET requests through the function table vx_curlLibrary returns, with one easy
 * handle driven by its own multi handle per connection. perform points the shared state at the
 * caller's request and at a local reply, then polls the multi handle. Meanwhile onHeader records
 * the status, Content-Range, validators and length, and onBody checks the first body bytes with
 * acceptBody before it keeps any. After the transfer, perform sorts the result into cancelled,
 * stalled, refused, libcurl error, or a finished response whose range and length it checks against
 * the request. The state's request and reply pointers are valid only during one perform.
 */
#include "net/http_connection.h"

#include "net/curl_library.h"

#include <cstdlib>
#include <cstring>
#include <string_view>

namespace
{
// Compares case-insensitively by lowering only the text, so prefix must already be lower case, as
// every caller here passes it.
bool startsWithNoCase(std::string_view text, std::string_view prefix)
{
    if (text.size() < prefix.size())
        return false;
    for (size_t i = 0; i < prefix.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(text[i])) != prefix[i])
            return false;
    return true;
}

std::string_view trim(std::string_view text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r' ||
                             text.back() == '\n'))
        text.remove_suffix(1);
    return text;
}

// Reads plain decimal digits only, with no sign or spaces. At most 18 digits are taken, so the
// value stays below 10^18 and value * 10 cannot overflow int64_t.
bool parseNumber(std::string_view text, int64_t& out)
{
    if (text.empty() || text.size() > 18)
        return false;
    int64_t value = 0;
    for (const char c : text)
    {
        if (c < '0' || c > '9')
            return false;
        value = value * 10 + (c - '0');
    }
    out = value;
    return true;
}

// "bytes FIRST-LAST/TOTAL"; TOTAL may be "*" (unknown).
void parseContentRange(std::string_view value, HttpReply& reply)
{
    // Example: "bytes 0-262143/1048576" gives first 0, last 262143 and total 1048576. A malformed
    // value, or one with last before first, leaves the reply's -1 fields untouched.
    if (!startsWithNoCase(value, "bytes "))
        return;
    value.remove_prefix(6);
    const size_t dash = value.find('-');
    const size_t slash = value.find('/');
    if (dash == std::string_view::npos || slash == std::string_view::npos || slash < dash)
        return;
    int64_t first = 0, last = 0, total = -1;
    if (!parseNumber(trim(value.substr(0, dash)), first) ||
        !parseNumber(trim(value.substr(dash + 1, slash - dash - 1)), last) || last < first)
        return;
    // A "*" or otherwise unreadable total is kept as -1 rather than rejecting the whole range.
    if (!parseNumber(trim(value.substr(slash + 1)), total))
        total = -1;
    reply.rangeFirst = first;
    reply.rangeLast = last;
    reply.totalSize = total;
}

// Used only when the response carried no reason phrase; codes not listed give an empty phrase.
const char* standardPhrase(long status)
{
    switch (status)
    {
    case 400:
        return "Bad Request";
    case 401:
        return "Unauthorized";
    case 403:
        return "Forbidden";
    case 404:
        return "Not Found";
    case 410:
        return "Gone";
    case 416:
        return "Range Not Satisfiable";
    case 429:
        return "Too Many Requests";
    case 500:
        return "Internal Server Error";
    case 502:
        return "Bad Gateway";
    case 503:
        return "Service Unavailable";
    case 504:
        return "Gateway Timeout";
    default:
        return "";
    }
}

// Statuses worth trying again; acceptBody treats every other status of 400 or more as fatal.
bool isTransientStatus(long status)
{
    return status == 408 || status == 429 || status == 500 || status == 502 || status == 503 ||
           status == 504;
}
} // namespace

// Example: 503 with an empty phrase gives "the server answered 503 Service Unavailable"; 418 with
// no phrase gives just "the server answered 418".
std::string describeHttpStatus(long status, const std::string& phrase)
{
    std::string text = "the server answered " + std::to_string(status);
    const std::string shown = phrase.empty() ? standardPhrase(status) : phrase;
    if (!shown.empty())
        text += " " + shown;
    return text;
}

// The easy and multi handles of one slot and what the callbacks of the running request fill.
struct HttpConnectionState
{
    const CurlLibrary* curl = nullptr;
    std::string unavailable; // why libcurl is missing or unfit for use, when it is
    CURLM* multi = nullptr;
    CURL* easy = nullptr;
    // libcurl writes the detail of a failed transfer here; perform empties it before each request.
    char errors[CURL_ERROR_SIZE] = {};

    // The running request; touched by perform and the callbacks it drives, on one thread.
    const HttpRequest* request = nullptr;
    HttpReply* reply = nullptr;
    std::string phrase;
    // From the Content-Length of the current response; -1 when absent or unreadable, which lets
    // acceptBody's size checks pass.
    int64_t contentLength = -1;
    bool refused = false; // the write callback ended the transfer; reply.reason says why
    // Set when perform starts and on every header or body callback; perform ends the request once
    // no callback has come for longer than the stall timeout.
    std::chrono::steady_clock::time_point lastActivity;

    static size_t onHeader(char* data, size_t size, size_t count, void* self);
    static size_t onBody(char* data, size_t size, size_t count, void* self);
    bool acceptBody();
};

// Returning anything other than bytes would make libcurl abort the transfer, so every line is
// accepted, recognised or not. libcurl passes each header line whole with its CRLF, which trim
// strips.
size_t HttpConnectionState::onHeader(char* data, size_t size, size_t count, void* self)
{
    auto& s = *static_cast<HttpConnectionState*>(self);
    const size_t bytes = size * count;
    s.lastActivity = std::chrono::steady_clock::now();
    const std::string_view line(data, bytes);
    HttpReply& reply = *s.reply;
    // Example: "HTTP/1.1 206 Partial Content" gives status 206 and phrase "Partial Content";
    // "HTTP/2 200" gives 200 and an empty phrase.
    if (startsWithNoCase(line, "http/"))
    {
        // A new response (after a redirect or an interim 1xx): forget the last one's headers.
        const std::string_view rest = line.substr(
            line.find(' ') == std::string_view::npos ? line.size() : line.find(' ') + 1);
        int64_t status = 0;
        const size_t space = rest.find(' ');
        parseNumber(trim(rest.substr(0, space)), status);
        reply.status = static_cast<long>(status);
        s.phrase = space == std::string_view::npos ? std::string()
                                                   : std::string(trim(rest.substr(space + 1)));
        reply.rangeFirst = reply.rangeLast = reply.totalSize = -1;
        reply.etag.clear();
        reply.lastModified.clear();
        s.contentLength = -1;
        return bytes;
    }
    // Lines without a colon, such as the blank line that ends the headers, are skipped.
    const size_t colon = line.find(':');
    if (colon == std::string_view::npos)
        return bytes;
    const std::string_view name = line.substr(0, colon);
    const std::string_view value = trim(line.substr(colon + 1));
    // Exact, case-insensitive name match; the length check keeps "etag" from matching a longer
    // name that begins with it.
    auto is = [&](std::string_view wanted)
    { return name.size() == wanted.size() && startsWithNoCase(name, wanted); };
    if (is("content-range"))
        parseContentRange(value, reply);
    else if (is("etag"))
        reply.etag = std::string(value);
    else if (is("last-modified"))
        reply.lastModified = std::string(value);
    else if (is("content-length"))
    {
        int64_t length = -1;
        if (parseNumber(value, length))
            s.contentLength = length;
    }
    return bytes;
}

// Looked at before the first byte of a body is kept: the body must be the one asked for.
bool HttpConnectionState::acceptBody()
{
    HttpReply& r = *reply;
    // A length of -1 means a whole-file GET; any other length means a byte range.
    const bool ranged = request->length >= 0;
    // Errors are checked first, so a 404 to a range request is reported as that status. The
    // statuses isTransientStatus lists become transient; all others are fatal.
    if (r.status >= 400)
    {
        r.outcome =
            isTransientStatus(r.status) ? HttpReply::Outcome::transient : HttpReply::Outcome::fatal;
        r.reason = describeHttpStatus(r.status, phrase);
        return false;
    }
    if (ranged && r.status == 200)
    {
        // A whole file no longer than the range asked from its start is the answer asked for.
        if (request->offset == 0 && contentLength >= 0 && contentLength <= request->length)
            return true;
        r.outcome = HttpReply::Outcome::fatal;
        r.reason = "the server does not answer range requests (it sent the whole file)";
        return false;
    }
    // Any status other than 206 to a range request is refused as fatal.
    if (ranged && r.status != 206)
    {
        r.outcome = HttpReply::Outcome::fatal;
        r.reason = describeHttpStatus(r.status, phrase) + " to a range request";
        return false;
    }
    if (!ranged && r.status != 200)
    {
        r.outcome = HttpReply::Outcome::fatal;
        r.reason = describeHttpStatus(r.status, phrase);
        return false;
    }
    // Refused before any byte is kept when Content-Length already exceeds maxBody; without that
    // header, onBody's running limit catches an oversized body.
    if (!ranged && contentLength > request->maxBody)
    {
        r.outcome = HttpReply::Outcome::fatal;
        r.reason = "the file is larger than " + std::to_string(request->maxBody) + " bytes";
        return false;
    }
    // Reserving the asked length avoids regrowth as pieces arrive; onBody never lets the body grow
    // past it.
    if (ranged)
        r.body.reserve(static_cast<size_t>(request->length));
    return true;
}

// Runs for each piece of body. The first piece goes through acceptBody while body is still empty.
// CURL_WRITEFUNC_ERROR makes libcurl end the transfer, and refused tells perform the reply already
// holds the outcome and reason.
size_t HttpConnectionState::onBody(char* data, size_t size, size_t count, void* self)
{
    auto& s = *static_cast<HttpConnectionState*>(self);
    const size_t bytes = size * count;
    s.lastActivity = std::chrono::steady_clock::now();
    HttpReply& reply = *s.reply;
    // The body of a redirect that is being followed is not ours.
    if (reply.status >= 300 && reply.status < 400)
        return bytes;
    if (reply.body.empty() && !s.acceptBody())
    {
        s.refused = true;
        return CURL_WRITEFUNC_ERROR;
    }
    // Ranged requests stop at their length, whole ones at maxBody. Example: a 262144-byte range
    // that already holds 200000 bytes refuses a further 65536-byte piece.
    const int64_t limit = s.request->length >= 0 ? s.request->length : s.request->maxBody;
    if (static_cast<int64_t>(reply.body.size() + bytes) > limit)
    {
        reply.outcome = HttpReply::Outcome::fatal;
        reply.reason = "the server sent more bytes than asked for";
        s.refused = true;
        return CURL_WRITEFUNC_ERROR;
    }
    reply.body.insert(reply.body.end(), data, data + bytes);
    return bytes;
}

// state is allocated before anything can fail, so the destructor always has it. If the library,
// the multi handle or the easy handle is missing, the connection stays invalid and perform reports
// why.
HttpConnection::HttpConnection() : state(new HttpConnectionState)
{
    const CurlLibrary* curl = vx_curlLibrary(&state->unavailable);
    if (!curl)
        return;
    state->curl = curl;
    state->multi = curl->multiInit();
    state->easy = curl->easyInit();
    if (!state->multi || !state->easy)
        return;
    CURL* easy = state->easy;
    // NOSIGNAL keeps libcurl from using signals, which use from several threads needs; the error
    // buffer receives the detail text that describeCurlError adds.
    const auto set = curl->easySetopt;
    set(easy, CURLOPT_SHARE, curl->share);
    set(easy, CURLOPT_NOSIGNAL, 1L);
    set(easy, CURLOPT_ERRORBUFFER, state->errors);
    // Only http and https, also after a redirect, and verified certificates: a libcurl that
    // does not take these options (older than 7.85) is not used rather than used without them.
    if (set(easy, CURLOPT_PROTOCOLS_STR, "http,https") != CURLE_OK ||
        set(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https") != CURLE_OK ||
        set(easy, CURLOPT_SSL_VERIFYPEER, 1L) != CURLE_OK ||
        set(easy, CURLOPT_SSL_VERIFYHOST, 2L) != CURLE_OK)
    {
        // The easy handle is freed and set to null, so isValid is false and the destructor does
        // not free it a second time.
        state->unavailable = "the installed libcurl is older than 7.85";
        curl->easyCleanup(easy);
        state->easy = nullptr;
        return;
    }
    set(easy, CURLOPT_FOLLOWLOCATION, 1L);
    set(easy, CURLOPT_MAXREDIRS, 8L);
    // A laboratory's own certificate authority: the bundle named where OpenSSL looks for one.
    if (const char* bundle = std::getenv("SSL_CERT_FILE"); bundle && *bundle)
        set(easy, CURLOPT_CAINFO, bundle);
    set(easy, CURLOPT_TCP_KEEPALIVE, 1L);
    // Blocks arrive in few large pieces rather than many of the default 16 KB.
    set(easy, CURLOPT_BUFFERSIZE, 256L * 1024L);
    set(easy, CURLOPT_USERAGENT, "Corvane");
    set(easy, CURLOPT_HEADERFUNCTION, &HttpConnectionState::onHeader);
    set(easy, CURLOPT_HEADERDATA, state);
    set(easy, CURLOPT_WRITEFUNCTION, &HttpConnectionState::onBody);
    set(easy, CURLOPT_WRITEDATA, state);
}

// curl is set before either handle is created, so it is non-null whenever a handle needs cleanup.
HttpConnection::~HttpConnection()
{
    if (state->easy)
        state->curl->easyCleanup(state->easy);
    if (state->multi)
        state->curl->multiCleanup(state->multi);
    delete state;
}

bool HttpConnection::isValid() const
{
    return state->multi && state->easy;
}

// multiWakeup interrupts perform's multiPoll wait. The cancel flag must be set before this call,
// or the loop may read it too early and wait up to another 100 ms.
void HttpConnection::wakeUp()
{
    if (state->multi)
        state->curl->multiWakeup(state->multi);
}

namespace
{
// Only dropped or broken transfers are worth another try. A libcurl timeout maps to timedOut;
// anything else, including unresolved hosts and certificate failures, is fatal.
HttpReply::Outcome outcomeOf(CURLcode code)
{
    switch (code)
    {
    case CURLE_OPERATION_TIMEDOUT:
        return HttpReply::Outcome::timedOut;
    case CURLE_PARTIAL_FILE:
    case CURLE_RECV_ERROR:
    case CURLE_SEND_ERROR:
    case CURLE_GOT_NOTHING:
    case CURLE_HTTP2:
    case CURLE_HTTP2_STREAM:
    case CURLE_HTTP3:
        return HttpReply::Outcome::transient;
    default:
        return HttpReply::Outcome::fatal;
    }
}

// detail is the error buffer and may be empty. Each listed code gets a plain sentence; other codes
// get libcurl's own text.
std::string describeCurlError(const CurlLibrary& curl, CURLcode code, const char* detail)
{
    switch (code)
    {
    case CURLE_COULDNT_RESOLVE_HOST:
        return std::string("unknown host (") + detail + ")";
    case CURLE_COULDNT_CONNECT:
        return std::string("cannot connect to the server (") + detail + ")";
    case CURLE_OPERATION_TIMEDOUT:
        return std::string("the server did not answer in time (") + detail + ")";
    case CURLE_PARTIAL_FILE:
    case CURLE_RECV_ERROR:
    case CURLE_GOT_NOTHING:
    case CURLE_SEND_ERROR:
        return std::string("the connection dropped before the answer was complete (") + detail +
               ")";
    case CURLE_PEER_FAILED_VERIFICATION:
        return std::string("the server's certificate cannot be verified (") + detail + ")";
    case CURLE_SSL_CONNECT_ERROR:
        return std::string("the secure connection failed (") + detail + ")";
    case CURLE_TOO_MANY_REDIRECTS:
        return "too many redirects";
    case CURLE_UNSUPPORTED_PROTOCOL:
        return std::string("redirected to a scheme other than http or https (") + detail + ")";
    case CURLE_URL_MALFORMAT:
        return "not a valid URL";
    default:
        return std::string(curl.easyStrerror(code)) +
               (*detail ? std::string(" (") + detail + ")" : std::string());
    }
}
} // namespace

// Only one perform may run at a time, since it reuses the one easy handle and the callbacks'
// state. A reply returned early keeps the default outcome fatal, which covers an unusable
// connection and a handle that cannot be added.
HttpReply HttpConnection::perform(const HttpRequest& request, const std::atomic<bool>& cancelled)
{
    HttpReply reply;
    if (!isValid())
    {
        reply.reason = state->unavailable.empty() ? std::string("cannot set up a connection")
                                                  : state->unavailable;
        return reply;
    }
    const CurlLibrary& curl = *state->curl;
    CURL* easy = state->easy;
    // The callbacks reach the request and the reply only through these pointers; they are cleared
    // again before reply is returned.
    state->request = &request;
    state->reply = &reply;
    state->phrase.clear();
    state->contentLength = -1;
    state->refused = false;
    // Reset for each request because the handle, and with it the error buffer, serves many
    // requests in turn.
    state->errors[0] = '\0';
    state->lastActivity = std::chrono::steady_clock::now();

    curl.easySetopt(easy, CURLOPT_URL, request.url.c_str());
    curl.easySetopt(easy, CURLOPT_CONNECTTIMEOUT_MS,
                    static_cast<long>(request.connectTimeout.count()));
    // The range is inclusive: offset 524288 with length 262144 asks for "524288-786431".
    std::string range;
    if (request.length >= 0)
        range = std::to_string(request.offset) + "-" +
                std::to_string(request.offset + request.length - 1);
    // nullptr removes any range the previous request left on the reused handle.
    curl.easySetopt(easy, CURLOPT_RANGE, range.empty() ? nullptr : range.c_str());

    CURLcode result = CURLE_OK;
    bool stalled = false, stopped = false;
    if (curl.multiAddHandle(state->multi, easy) != CURLM_OK)
    {
        reply.reason = "cannot start the request";
        return reply;
    }
    // Drives the transfer until it ends, the caller cancels, or nothing has arrived within the
    // stall timeout.
    for (;;)
    {
        int running = 0;
        // A failure of the multi handle itself is treated like a dropped connection, so it counts
        // as transient.
        if (curl.multiPerform(state->multi, &running) != CURLM_OK)
        {
            result = CURLE_RECV_ERROR;
            break;
        }
        if (running == 0)
        {
            int left = 0;
            // Drains every queued message; the DONE message of the one handle gives the transfer's
            // result.
            while (CURLMsg* message = curl.multiInfoRead(state->multi, &left))
                if (message->msg == CURLMSG_DONE)
                    result = message->data.result;
            break;
        }
        if (cancelled.load())
        {
            stopped = true;
            break;
        }
        // Any header or body byte resets the clock through lastActivity. With the default 15000
        // ms, fifteen seconds of silence end the request as stalled.
        if (std::chrono::steady_clock::now() - state->lastActivity > request.stallTimeout)
        {
            stalled = true;
            break;
        }
        // Waits up to 100 ms for network activity or wakeUp, which bounds how late a cancel or a
        // stall is noticed.
        curl.multiPoll(state->multi, nullptr, 0, 100, nullptr);
    }
    // The handle leaves the multi handle on every path out of the loop, so the next perform can
    // add it again.
    curl.multiRemoveHandle(state->multi, easy);
    // A response without a body never reached the checks of the body callback.
    const bool checked = stopped || stalled || state->refused || result != CURLE_OK ||
                         !reply.body.empty() || state->acceptBody();
    // Cleared before reply leaves this frame, so no callback state points at it afterwards.
    state->request = nullptr;
    state->reply = nullptr;

    // Recorded on every path, failures included, as the URL the last response came from.
    char* effective = nullptr;
    if (curl.easyGetinfo(easy, CURLINFO_EFFECTIVE_URL, &effective) == CURLE_OK && effective)
        reply.effectiveUrl = effective;
    if (stopped)
    {
        reply.outcome = HttpReply::Outcome::cancelled;
        reply.reason = "reading was cancelled";
        return reply;
    }
    if (stalled)
    {
        reply.outcome = HttpReply::Outcome::timedOut;
        reply.reason = "the server stopped answering (nothing arrived for " +
                       std::to_string(request.stallTimeout.count()) + " ms)";
        return reply;
    }
    if (state->refused)
        return reply; // outcome and reason set where the body was refused
    if (result != CURLE_OK)
    {
        reply.outcome = outcomeOf(result);
        reply.reason = describeCurlError(curl, result, state->errors);
        return reply;
    }
    // acceptBody refused a response without a body and has already set its outcome and reason.
    if (!checked)
        return reply;
    const auto received = static_cast<int64_t>(reply.body.size());
    // A 206 must start at the offset asked for, and its Content-Range must count exactly the bytes
    // received. A 200 (a whole file, or a short whole file accepted for a range from 0) instead
    // sets totalSize to the bytes received.
    if (request.length >= 0 && reply.status == 206)
    {
        if (reply.rangeFirst != request.offset ||
            reply.rangeLast - reply.rangeFirst + 1 != received)
        {
            reply.outcome = HttpReply::Outcome::transient;
            reply.reason = "the server sent other bytes than asked for";
            return reply;
        }
    }
    else
        reply.totalSize = received;
    // A body shorter than asked is fine only at the end of the file. Example: offset 0, length
    // 262144 and a 100000-byte file sent whole passes, since offset + received equals totalSize;
    // with totalSize unknown it is transient.
    if (request.length >= 0 && received < request.length &&
        (reply.totalSize < 0 || request.offset + received < reply.totalSize))
    {
        reply.outcome = HttpReply::Outcome::transient;
        reply.reason = "the server sent fewer bytes than asked for";
        return reply;
    }
    reply.outcome = HttpReply::Outcome::ok;
    return reply;
}
