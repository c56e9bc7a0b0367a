// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/support/SilentResolver.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

// Gives the calling process a private network whose name server never replies. Without root it
// first enters a user namespace to gain the privileges the rest needs; then it leaves the shared
// network and mount namespaces, raises lo, binds port 53 and mounts its own resolv.conf. Each step
// returns an empty string for success or a text that failed() makes from errno. The first problem
// ends the sequence, and namespaces entered by then are not left again.
QString failed(const char* what)
{
    return QStringLiteral("%1: %2").arg(QString::fromLatin1(what), QString::fromLocal8Bit(std::strerror(errno)));
}

// Opens without O_CREAT, so the file must exist, as those under /proc do. The text goes out in a
// single write, which the kernel requires for the id maps; a short write counts as failure.
bool writeFile(const char* path, const std::string& text)
{
    const int file = ::open(path, O_WRONLY | O_CLOEXEC);
    if (file < 0)
        return false;
    const bool written = ::write(file, text.data(), text.size()) == ssize_t(text.size());
    ::close(file);
    return written;
}

// Without root, a user namespace of our own makes us root inside it.
QString becomeRootInside()
{
    // Read before unshare(): in the new namespace the ids show as the overflow id until the maps
    // are written.
    const uid_t uid = ::getuid();
    const gid_t gid = ::getgid();
    if (::unshare(CLONE_NEWUSER) != 0)
        return failed("unshare(CLONE_NEWUSER)");
    // The kernel refuses an unprivileged gid_map until setgroups is denied, so that comes first. A
    // map line is inside id, outside id, count: for uid 1000, "0 1000 1" makes that one user root
    // inside.
    if (!writeFile("/proc/self/setgroups", "deny")
        || !writeFile("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1")
        || !writeFile("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1"))
        return failed("the user namespace's maps");
    return QString();
}

QString bringUpLoopback()
{
    const int socket = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (socket < 0)
        return failed("socket");
    ifreq request{};
    std::strncpy(request.ifr_name, "lo", IFNAMSIZ - 1);
    // Reads the flags first, so that setting IFF_UP keeps the others.
    const bool up = ::ioctl(socket, SIOCGIFFLAGS, &request) == 0
                    && (request.ifr_flags |= IFF_UP, ::ioctl(socket, SIOCSIFFLAGS, &request) == 0);
    ::close(socket);
    return up ? QString() : failed("bringing up lo");
}

// Bound for the rest of the run and never read: every query waits in its queue.
QString listenSilently()
{
    const int socket = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (socket < 0)
        return failed("socket");
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(53);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(socket, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
        return failed("binding 127.0.0.1:53");
    return QString();
}

// A resolv.conf of our own over the system's, in our mount namespace only.
QString nameTheSilentServer()
{
    // Keeps the bind mount below from spreading to other mount namespaces through a shared root.
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        return failed("making / private");
    char path[] = "/tmp/orvek-silent-resolv-XXXXXX";
    const int file = ::mkstemp(path);
    if (file < 0)
        return failed("mkstemp");
    // Eight seconds before a lookup gives up: longer than a test waits on one.
    const std::string text = "nameserver 127.0.0.1\noptions timeout:4 attempts:2\n";
    const bool written = ::write(file, text.data(), text.size()) == ssize_t(text.size());
    ::fchmod(file, 0644);
    ::close(file);
    const bool mounted = written && ::mount(path, "/etc/resolv.conf", nullptr, MS_BIND, nullptr) == 0;
    // Built before unlink(), which could change errno. The bind mount holds the file itself, so
    // its name in /tmp can go.
    const QString problem = mounted ? QString() : failed("bind-mounting /etc/resolv.conf");
    ::unlink(path);
    return problem;
}

} // namespace

QString enterSilentResolverNamespaces()
{
    if (::geteuid() != 0) {
        if (const QString problem = becomeRootInside(); !problem.isEmpty())
            return problem;
    }
    if (::unshare(CLONE_NEWNET | CLONE_NEWNS) != 0)
        return failed("unshare(CLONE_NEWNET | CLONE_NEWNS)");
    for (QString (*step)() : {&bringUpLoopback, &listenSilently, &nameTheSilentServer}) {
        if (const QString problem = step(); !problem.isEmpty())
            return problem;
    }
    return QString();
}
