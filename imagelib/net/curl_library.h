#pragma once

#include <curl/curl.h>
#include <string>

// libcurl's functions, loaded the first time a URL is read: a process that reads only local
// files never loads libcurl and the two dozen libraries it brings along (a few milliseconds at
// every start of the command-line tool).
//
// Loaded and initialised once, safe from any thread; the functions are libcurl's own, with its
// thread-safety rules (one easy or multi handle per thread at a time).
struct CurlLibrary
{
    CURLSH* share = nullptr; // DNS answers and TLS sessions shared by every connection

    CURL* (*easyInit)() = nullptr;
    CURLcode (*easySetopt)(CURL*, CURLoption, ...) = nullptr;
    CURLcode (*easyGetinfo)(CURL*, CURLINFO, ...) = nullptr;
    void (*easyCleanup)(CURL*) = nullptr;
    const char* (*easyStrerror)(CURLcode) = nullptr;
    CURLM* (*multiInit)() = nullptr;
    CURLMcode (*multiAddHandle)(CURLM*, CURL*) = nullptr;
    CURLMcode (*multiRemoveHandle)(CURLM*, CURL*) = nullptr;
    CURLMcode (*multiPerform)(CURLM*, int*) = nullptr;
    CURLMcode (*multiPoll)(CURLM*, curl_waitfd*, unsigned int, int, int*) = nullptr;
    CURLMsg* (*multiInfoRead)(CURLM*, int*) = nullptr;
    CURLMcode (*multiWakeup)(CURLM*) = nullptr;
    CURLMcode (*multiCleanup)(CURLM*) = nullptr;
};

// The library, or null with a one-line reason (libcurl 7.85 or later is not installed).
const CurlLibrary* vx_curlLibrary(std::string* reason = nullptr);
