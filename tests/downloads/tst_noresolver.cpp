// SPDX-License-Identifier: GPL-3.0-or-later
// The guard the download tests link: a lookup of any name but this machine's
// own ends the process that made it, whether the test asked for it or
// libcurl, opened later, did. Each lookup runs in a child process without a
// network of its own, so that a guard that failed to catch it still reaches
// nothing.

#include "downloads/transport/HttpTransfer.h"
#include "tests/support/ChildProcess.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <dlfcn.h>
#include <netdb.h>
#include <sched.h>

#include <csignal>
#include <string>

namespace {

constexpr int kAnswered = 0;
constexpr int kNotAnswered = 1;
constexpr int kNoPrivateNetwork = 2;
constexpr int kNotAborted = 3;

struct LookupCase
{
    const char* name;
    const char* node;
    const char* address; // what it is answered with; nullptr: the lookup ends the process
};

class Lookup : public ::testing::TestWithParam<LookupCase>
{
};

TEST_P(Lookup, OnlyThisMachinesOwnNamesAreAnswered)
{
    const LookupCase& row = GetParam();
    const childProcess::Ending ending = childProcess::run([&] {
        if (unshare(CLONE_NEWNET) != 0)
            return kNoPrivateNetwork;
        addrinfo hints{};
        hints.ai_socktype = SOCK_STREAM;
        // Found as any library finds it, not linked by name: the guard must
        // be in the executable and exported, where nothing here points to it.
        using Function = int (*)(const char*, const char*, const addrinfo*, addrinfo**);
        const auto lookUp = reinterpret_cast<Function>(dlsym(RTLD_DEFAULT, "getaddrinfo"));
        addrinfo* found = nullptr;
        if (!lookUp || lookUp(row.node, "80", &hints, &found) != 0 || !found)
            return kNotAnswered;
        char text[INET6_ADDRSTRLEN] = {};
        const sockaddr* address = found->ai_addr;
        const void* bytes = address->sa_family == AF_INET6
                                ? static_cast<const void*>(&reinterpret_cast<const sockaddr_in6*>(address)->sin6_addr)
                                : static_cast<const void*>(&reinterpret_cast<const sockaddr_in*>(address)->sin_addr);
        inet_ntop(address->sa_family, bytes, text, sizeof text);
        freeaddrinfo(found);
        return std::string(text) == row.address ? kAnswered : kNotAnswered;
    });
    if (ending.exited && ending.code == kNoPrivateNetwork)
        GTEST_SKIP() << "no private network namespace can be made here";
    if (row.address)
        EXPECT_TRUE(ending.exited && ending.code == kAnswered) << ending.describe();
    else
        EXPECT_EQ(ending.signal, SIGABRT) << ending.describe();
}

INSTANTIATE_TEST_SUITE_P(NoResolver, Lookup,
                         ::testing::Values(LookupCase{"AName", "files.example.invalid", nullptr},
                                           LookupCase{"AnAddressElsewhere", "192.0.2.1", nullptr},
                                           LookupCase{"Localhost", "localhost", "127.0.0.1"},
                                           LookupCase{"LoopbackV4", "127.0.0.1", "127.0.0.1"},
                                           LookupCase{"LoopbackV6", "::1", "::1"}),
                         [](const auto& info) { return std::string(info.param.name); });

// libcurl is opened with dlopen at the first transfer and looks names up on
// a thread of its own: the guard must still be the getaddrinfo it finds.
TEST(NoResolver, ALookupByLibcurlEndsTheProcess)
{
    const childProcess::Ending ending = childProcess::run([] {
        if (unshare(CLONE_NEWNET) != 0)
            return kNoPrivateNetwork;
        int argc = 1;
        char name[] = "tst_noresolver";
        char* argv[] = {name, nullptr};
        QCoreApplication application(argc, argv);
        qputenv("no_proxy", "*");
        HttpTransfer transfer({});
        QEventLoop loop;
        QObject::connect(&transfer, &HttpTransfer::finished, &loop, &QEventLoop::quit);
        QTimer::singleShot(10'000, &loop, &QEventLoop::quit);
        transfer.get(QUrl(QStringLiteral("http://files.example.invalid/a.zip")));
        loop.exec();
        return kNotAborted;
    });
    if (ending.exited && ending.code == kNoPrivateNetwork)
        GTEST_SKIP() << "no private network namespace can be made here";
    EXPECT_EQ(ending.signal, SIGABRT) << ending.describe();
}

} // namespace
