// libcurl, opened on first use (platform/loader): every curl function this folder calls. Only
// this folder calls curl; it reports a missing library as the failure of the request.
#pragma once

#include "platform/loader/loader.h"

#include <curl/curl.h>

namespace pdv::platform::http {

struct CurlApi {
    decltype(&::curl_global_init) global_init;
    decltype(&::curl_easy_init) easy_init;
    decltype(&::curl_easy_reset) easy_reset;
    decltype(&::curl_easy_cleanup) easy_cleanup;
    decltype(&::curl_easy_perform) easy_perform;
    decltype(&::curl_easy_strerror) easy_strerror;
    // Variadic in curl itself, called through a pointer of the same type.
    CURLcode (*easy_setopt)(CURL*, CURLoption, ...);
    CURLcode (*easy_getinfo)(CURL*, CURLINFO, ...);
    decltype(&::curl_slist_append) slist_append;
    decltype(&::curl_slist_free_all) slist_free_all;
    decltype(&::curl_url) url;
    decltype(&::curl_url_set) url_set;
    decltype(&::curl_url_get) url_get;
    decltype(&::curl_url_cleanup) url_cleanup;
    decltype(&::curl_free) free;
};

// The process's libcurl (libcurl.so.4); tests point it at another soname.
loader::LazyLibrary<CurlApi>& curlLibrary();

// curlLibrary().get(): throws loader::LibraryUnavailable.
inline const CurlApi& curl() {
    return curlLibrary().get();
}

}  // namespace pdv::platform::http
