// SPDX-License-Identifier: GPL-3.0-or-later
// Stands in for libproxy.so.1 where a test puts it first on the library
// path: the desktop's proxy lookup of a network whose PAC script takes
// 8 seconds to answer. Its answer names a proxy, so a caller that waited for
// it can be told from one that went direct.
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>

extern "C" {

void* px_proxy_factory_new()
{
    static int factory;
    return &factory;
}

char** px_proxy_factory_get_proxies(void*, const char*)
{
    std::this_thread::sleep_for(std::chrono::seconds(8));
    auto** proxies = static_cast<char**>(std::calloc(2, sizeof(char*)));
    proxies[0] = strdup("http://late-desktop-proxy.invalid:3128");
    return proxies;
}

void px_proxy_factory_free_proxies(char** proxies)
{
    for (char** proxy = proxies; proxy && *proxy; ++proxy)
        std::free(*proxy);
    std::free(proxies);
}

void px_proxy_factory_free(void*) { }
}
