/*
 * Turns slide URLs into the forms the rest of the program needs: a test for http and https, a copy
 * fit to show with the password and query hidden, the escaped form sent on the wire, the URL of
 * the XML file beside a slide, and a key that stays the same when only credentials, host case,
 * default port, fragment or signing parameters differ. Each function works on the raw text by
 * finding "://" and the end of the authority, without parsing the URL fully.
 */
#include "net/http_url.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <openssl/evp.h>
#include <vector>

namespace
{
// Lowers only ASCII letters of the text; prefix must be lower case.
bool startsWithNoCase(std::string_view text, std::string_view prefix)
{
    if (text.size() < prefix.size())
        return false;
    for (size_t i = 0; i < prefix.size(); ++i)
    {
        char c = text[i];
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
        if (c != prefix[i])
            return false;
    }
    return true;
}

// Where the authority (user, host, port) ends: the first "/", "?" or "#" after "//".
size_t authorityEnd(std::string_view url, size_t start)
{
    // Searches from start, just past "://"; with none of the three characters present, the
    // authority runs to the end of the url.
    const size_t end = url.find_first_of("/?#", start);
    return end == std::string_view::npos ? url.size() : end;
}

// npos when the url has no "://"; callers then skip the authority handling.
size_t authorityStart(std::string_view url)
{
    const size_t scheme = url.find("://");
    return scheme == std::string_view::npos ? std::string_view::npos : scheme + 3;
}
// The cast to unsigned char keeps std::tolower defined for bytes above 0x7f.
std::string lower(std::string_view text)
{
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
}

// Query parameters that sign or time a URL rather than name the file.
bool isSigningParameter(std::string_view name)
{
    const std::string key = lower(name);
    // Names compare case-insensitively: whole families by prefix first, then single names from the
    // table.
    if (key.rfind("x-amz-", 0) == 0 || key.rfind("x-goog-", 0) == 0)
        return true;
    static const char* const signing[] = {"awsaccesskeyid",
                                          "signature",
                                          "expires",
                                          "googleaccessid", // S3, Google (older form)
                                          "sig",
                                          "se",
                                          "st",
                                          "sp",
                                          "sv",
                                          "sr",
                                          "spr",
                                          "ss",
                                          "srt",
                                          "si", // Azure shared access
                                          "skoid",
                                          "sktid",
                                          "skt",
                                          "ske",
                                          "sks",
                                          "skv"};
    return std::find(std::begin(signing), std::end(signing), key) != std::end(signing);
}
} // namespace

namespace HttpUrl
{
bool isRemote(std::string_view name)
{
    return startsWithNoCase(name, "http://") || startsWithNoCase(name, "https://");
}

std::string redacted(std::string_view url)
{
    std::string out(url);
    const size_t start = authorityStart(url);
    if (start != std::string_view::npos)
    {
        const size_t end = authorityEnd(url, start);
        // The last "@" within the authority ends the user part, so an "@" inside a password is
        // hidden too.
        const size_t at = url.rfind('@', end);
        if (at != std::string_view::npos && at >= start)
        {
            const size_t colon = url.find(':', start);
            if (colon != std::string_view::npos && colon < at)
                out = std::string(url.substr(0, colon + 1)) + "***" + std::string(url.substr(at));
        }
    }
    const size_t query = out.find('?');
    if (query != std::string::npos)
    {
        const size_t fragment = out.find('#', query);
        out = out.substr(0, query) + "?..." +
              (fragment == std::string::npos ? std::string() : out.substr(fragment));
    }
    return out;
}

// Percent-encodes spaces, control bytes, bytes above 0x7e and the listed characters, and keeps
// everything else, "%" included, so existing escapes pass through unchanged. Example: a space
// becomes "%20".
std::string forRequest(std::string_view url)
{
    std::string out;
    out.reserve(url.size());
    for (const char c : url)
    {
        const auto byte = static_cast<unsigned char>(c);
        const bool keep = byte > 0x20 && byte < 0x7f && c != '"' && c != '<' && c != '>' &&
                          c != '\\' && c != '^' && c != '`' && c != '{' && c != '|' && c != '}';
        if (keep)
            out += c;
        else
        {
            // Room for "%", two hex digits and the terminating NUL.
            char escaped[4];
            std::snprintf(escaped, sizeof escaped, "%%%02X", byte);
            out += escaped;
        }
    }
    return out;
}

std::string siblingXml(std::string_view url)
{
    const size_t start = authorityStart(url);
    if (start == std::string_view::npos)
        return {};
    const size_t pathStart = authorityEnd(url, start);
    size_t pathEnd = url.find_first_of("?#", pathStart);
    if (pathEnd == std::string_view::npos)
        pathEnd = url.size();
    const size_t slash = url.rfind('/', pathEnd == 0 ? 0 : pathEnd - 1);
    if (slash == std::string_view::npos || slash < pathStart)
        return {};
    // As beside a local slide: ".tiff" keeps one letter of its extension (slide.t.xml).
    const std::string_view name = url.substr(slash + 1, pathEnd - slash - 1);
    const size_t drop =
        name.size() >= 5 && startsWithNoCase(name.substr(name.size() - 5), ".tiff") ? 3 : 4;
    // A name no longer than the part dropped, such as "a.xy", gives no result.
    if (name.size() <= drop)
        return {};
    return std::string(url.substr(0, pathEnd - drop)) + ".xml" + std::string(url.substr(pathEnd));
}
std::string identity(std::string_view url)
{
    const size_t start = authorityStart(url);
    if (start == std::string_view::npos)
        return std::string(url);
    const std::string scheme = lower(url.substr(0, start - 3));
    const size_t end = authorityEnd(url, start);
    std::string_view authority = url.substr(start, end - start);
    if (const size_t at = authority.rfind('@'); at != std::string_view::npos)
        authority.remove_prefix(at + 1);
    std::string host = lower(authority);
    const std::string defaultPort = scheme == "https" ? ":443" : ":80";
    // Only the scheme's default port is dropped; "host:8443" stays.
    if (host.size() > defaultPort.size() &&
        host.compare(host.size() - defaultPort.size(), defaultPort.size(), defaultPort) == 0)
        host.resize(host.size() - defaultPort.size());

    std::string_view rest = url.substr(end);
    if (const size_t hash = rest.find('#'); hash != std::string_view::npos)
        rest = rest.substr(0, hash);
    const size_t question = rest.find('?');
    std::string path(rest.substr(0, question));
    if (path.empty())
        path.push_back('/');
    std::vector<std::string_view> kept;
    if (question != std::string_view::npos)
    {
        std::string_view query = rest.substr(question + 1);
        while (!query.empty())
        {
            const size_t amp = query.find('&');
            const std::string_view pair = query.substr(0, amp);
            // Empty pairs, as between "&&", are dropped along with signing parameters; the name is
            // the part before "=", or the whole pair when it has none.
            if (!pair.empty() && !isSigningParameter(pair.substr(0, pair.find('='))))
                kept.push_back(pair);
            query = amp == std::string_view::npos ? std::string_view() : query.substr(amp + 1);
        }
    }
    std::string out = scheme;
    out.append("://").append(host).append(path);
    for (size_t i = 0; i < kept.size(); ++i)
    {
        out.push_back(i == 0 ? '?' : '&');
        out.append(kept[i]);
    }
    return out;
}

} // namespace HttpUrl
