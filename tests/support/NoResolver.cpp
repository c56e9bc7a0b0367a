// SPDX-License-Identifier: GPL-3.0-or-later
// A test that links this has no system resolver: every name it looks up,
// through libcurl, Qt or anything else in the process, must come from a host
// table. The executable's own getaddrinfo is found before the C library's by
// every library, one opened later with dlopen too. A loopback address still
// goes to the C library, and "localhost" is answered as 127.0.0.1 (or ::1
// when only IPv6 is asked for), both as numbers that need no resolver; any
// other name ends the test at once, saying which, rather than letting it ask
// a name server.

#include <arpa/inet.h>
#include <dlfcn.h>
#include <netdb.h>
#include <netinet/in.h>
#include <strings.h>

#include <cstdio>
#include <cstdlib>

namespace {

bool isLoopback(const char* name)
{
    in_addr v4{};
    if (inet_pton(AF_INET, name, &v4) == 1)
        return (ntohl(v4.s_addr) >> 24) == 127;
    in6_addr v6{};
    return inet_pton(AF_INET6, name, &v6) == 1 && IN6_IS_ADDR_LOOPBACK(&v6);
}

} // namespace

extern "C" int getaddrinfo(const char* node, const char* service, const addrinfo* hints, addrinfo** result)
{
    addrinfo numeric = hints ? *hints : addrinfo{};
    if (node && strcasecmp(node, "localhost") == 0) {
        node = numeric.ai_family == AF_INET6 ? "::1" : "127.0.0.1";
        numeric.ai_flags |= AI_NUMERICHOST;
        hints = &numeric;
    }
    // No name at all asks for this machine's own addresses.
    if (node && !isLoopback(node)) {
        std::fprintf(stderr,
                     "FAIL: a lookup of \"%s\", which is not this machine's own, would reach the system's "
                     "resolver or leave the machine; give the test a host table that answers it\n",
                     node);
        std::fflush(stderr);
        std::abort();
    }
    using Lookup = int (*)(const char*, const char*, const addrinfo*, addrinfo**);
    static const auto real = reinterpret_cast<Lookup>(dlsym(RTLD_NEXT, "getaddrinfo"));
    return real ? real(node, service, hints, result) : EAI_SYSTEM;
}
