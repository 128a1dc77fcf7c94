/*
 * Runs libcurl's global initialisation at the first call; the static keeps later calls from
 * repeating it.
 */
#include "core/support/CurlInit.h"

#include <curl/curl.h>

void initCurlOnce()
{
    static const bool initialised = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
    static_cast<void>(initialised);
}
