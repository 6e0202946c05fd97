// libcurl, loaded on first use so that commands which never talk to the service
// do not pay for loading it (nor fail when it is missing).
#pragma once

#include <curl/curl.h>

#include "base/error.h"

namespace vl::client {

// The few libcurl functions the client uses, resolved from libcurl.so.4.
struct CurlApi {
  decltype(&curl_easy_init) easy_init;
  decltype(&curl_easy_setopt) easy_setopt;
  decltype(&curl_easy_perform) easy_perform;
  decltype(&curl_easy_getinfo) easy_getinfo;
  decltype(&curl_easy_reset) easy_reset;
  decltype(&curl_easy_cleanup) easy_cleanup;
  decltype(&curl_easy_strerror) easy_strerror;
  decltype(&curl_slist_append) slist_append;
  decltype(&curl_slist_free_all) slist_free_all;
  decltype(&curl_share_init) share_init;
  decltype(&curl_share_setopt) share_setopt;
  decltype(&curl_share_cleanup) share_cleanup;
};

// Loads and initialises libcurl once per process; later calls return the same
// table or the same error.
Result<const CurlApi*> loadCurl();

}  // namespace vl::client
