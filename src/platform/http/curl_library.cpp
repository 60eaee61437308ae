/*
 * Fills a CurlApi table by looking up each libcurl function under its exported name. It also holds
 * one libcurl.so.4 library object for the whole process, to which resolve is handed as the routine
 * that fills the table.
 */
#include "platform/http/curl_library.h"

namespace pdv::platform::http {

namespace {

void resolve(CurlApi& api, const loader::Symbols& symbol) {
    symbol(api.global_init, "curl_global_init");
    symbol(api.easy_init, "curl_easy_init");
    symbol(api.easy_reset, "curl_easy_reset");
    symbol(api.easy_cleanup, "curl_easy_cleanup");
    symbol(api.easy_perform, "curl_easy_perform");
    symbol(api.easy_strerror, "curl_easy_strerror");
    symbol(api.easy_setopt, "curl_easy_setopt");
    symbol(api.easy_getinfo, "curl_easy_getinfo");
    symbol(api.slist_append, "curl_slist_append");
    symbol(api.slist_free_all, "curl_slist_free_all");
    symbol(api.url, "curl_url");
    symbol(api.url_set, "curl_url_set");
    symbol(api.url_get, "curl_url_get");
    symbol(api.url_cleanup, "curl_url_cleanup");
    symbol(api.free, "curl_free");
}

}  // namespace

loader::LazyLibrary<CurlApi>& curlLibrary() {
    // A function-local static, so there is one library object per process, built on the first call
    // and shared by every thread afterwards.
    static loader::LazyLibrary<CurlApi> library("libcurl.so.4", resolve);
    return library;
}

}  // namespace pdv::platform::http
