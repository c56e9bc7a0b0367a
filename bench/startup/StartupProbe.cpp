// SPDX-License-Identifier: GPL-3.0-or-later
// Starts a program and reports how long it took from the fork to the first
// frame drawn into its first top-level window, and to the X server's notice
// that the window was mapped, and the program's own memory one second later.
//
//     startup-probe [--cwd FOLDER] [--settle MS] PROGRAM [ARGUMENT...]
//
// prints "startup_ms=<ms> map_ms=<ms> uss_kib=<KiB> dirty_kib=<KiB>" and
// ends the program. The first frame is the first XDamage notice on the mapped
// window: every top-level window gets a damage object as soon as the server
// says it was created, long before the program can map it and draw.
// Own memory is the unique set size: the private pages of
// /proc/PID/smaps_rollup, clean and dirty, which no other process shares; the
// dirty part alone leaves out the library code that only this process happens
// to have paged in, which another Qt program running beside it would share.
// The window counts only when its _NET_WM_PID names the started process.
#include <xcb/damage.h>
#include <xcb/xcb.h>

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <optional>
#include <string>

namespace {

constexpr int kTimeoutMs = 30'000;

double nowMs()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

[[noreturn]] void fail(const std::string& message)
{
    std::fprintf(stderr, "startup-probe: %s\n", message.c_str());
    std::exit(1);
}

xcb_atom_t atom(xcb_connection_t* connection, const char* name)
{
    const auto cookie = xcb_intern_atom(connection, 0, static_cast<uint16_t>(std::strlen(name)), name);
    std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> reply(
        xcb_intern_atom_reply(connection, cookie, nullptr), &std::free);
    return reply ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
}

std::optional<pid_t> windowPid(xcb_connection_t* connection, xcb_window_t window, xcb_atom_t pidAtom)
{
    const auto cookie = xcb_get_property(connection, 0, window, pidAtom, XCB_ATOM_CARDINAL, 0, 1);
    std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)> reply(
        xcb_get_property_reply(connection, cookie, nullptr), &std::free);
    if (!reply || xcb_get_property_value_length(reply.get()) != 4)
        return std::nullopt;
    return static_cast<pid_t>(*static_cast<uint32_t*>(xcb_get_property_value(reply.get())));
}

struct OwnMemory
{
    long unique = 0; // private pages, clean and dirty
    long dirty = 0;  // private pages the process has written
};

OwnMemory ownMemory(pid_t pid)
{
    std::ifstream rollup("/proc/" + std::to_string(pid) + "/smaps_rollup");
    if (!rollup)
        fail("cannot read /proc/" + std::to_string(pid) + "/smaps_rollup");
    OwnMemory memory;
    long value = 0;
    std::string line;
    while (std::getline(rollup, line)) {
        char name[64];
        if (std::sscanf(line.c_str(), "%63[^:]: %ld", name, &value) != 2)
            continue;
        if (std::strcmp(name, "Private_Clean") == 0) {
            memory.unique += value;
        } else if (std::strcmp(name, "Private_Dirty") == 0 || std::strcmp(name, "Private_Hugetlb") == 0) {
            memory.unique += value;
            memory.dirty += value;
        }
    }
    return memory;
}

void endChild(pid_t pid)
{
    kill(pid, SIGTERM);
    for (int i = 0; i < 200; ++i) {
        if (waitpid(pid, nullptr, WNOHANG) == pid)
            return;
        usleep(10'000);
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
}

} // namespace

int main(int argc, char* argv[])
{
    std::string folder;
    int settleMs = 1000;
    int first = 1;
    for (; first < argc && argv[first][0] == '-'; first += 2) {
        if (first + 1 >= argc)
            fail("an option lacks its value");
        if (std::strcmp(argv[first], "--cwd") == 0)
            folder = argv[first + 1];
        else if (std::strcmp(argv[first], "--settle") == 0)
            settleMs = std::atoi(argv[first + 1]);
        else
            fail(std::string("unknown option ") + argv[first]);
    }
    if (first >= argc)
        fail("usage: startup-probe [--cwd FOLDER] [--settle MS] PROGRAM [ARGUMENT...]");

    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(connection))
        fail("cannot connect to the X server named by DISPLAY");
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(connection, root, XCB_CW_EVENT_MASK, &mask);
    const xcb_atom_t pidAtom = atom(connection, "_NET_WM_PID");
    const xcb_query_extension_reply_t* damage = xcb_get_extension_data(connection, &xcb_damage_id);
    if (!damage || !damage->present)
        fail("the X server has no DAMAGE extension");
    // The version must be asked before the extension may be used.
    std::free(xcb_damage_query_version_reply(
        connection, xcb_damage_query_version(connection, XCB_DAMAGE_MAJOR_VERSION, XCB_DAMAGE_MINOR_VERSION), nullptr));
    const uint8_t damageNotify = damage->first_event + XCB_DAMAGE_NOTIFY;
    xcb_flush(connection);

    const double start = nowMs();
    const pid_t pid = fork();
    if (pid < 0)
        fail("cannot fork");
    if (pid == 0) {
        if (!folder.empty() && chdir(folder.c_str()) != 0)
            _exit(126);
        execv(argv[first], argv + first);
        _exit(127);
    }

    std::optional<double> mapped;
    std::optional<double> drawn;
    xcb_window_t shown = XCB_WINDOW_NONE;
    pollfd watch{xcb_get_file_descriptor(connection), POLLIN, 0};
    while (!drawn) {
        if (waitpid(pid, nullptr, WNOHANG) == pid)
            fail(std::string(argv[first]) + " ended before it drew a window");
        const int left = kTimeoutMs - static_cast<int>(nowMs() - start);
        if (left <= 0) {
            endChild(pid);
            fail(std::string(argv[first]) + " drew no window in time");
        }
        poll(&watch, 1, std::min(left, 50));
        while (xcb_generic_event_t* event = xcb_poll_for_event(connection)) {
            const double at = nowMs();
            const uint8_t type = event->response_type & 0x7F;
            if (type == XCB_CREATE_NOTIFY) {
                // The window is freed with its damage object, so none is kept.
                const auto* create = reinterpret_cast<xcb_create_notify_event_t*>(event);
                if (create->parent == root && !create->override_redirect) {
                    xcb_damage_create(connection, xcb_generate_id(connection), create->window,
                                      XCB_DAMAGE_REPORT_LEVEL_NON_EMPTY);
                    xcb_flush(connection);
                }
            } else if (type == XCB_MAP_NOTIFY && !mapped) {
                const auto* map = reinterpret_cast<xcb_map_notify_event_t*>(event);
                if (map->event == root && !map->override_redirect
                    && windowPid(connection, map->window, pidAtom) == pid) {
                    mapped = at;
                    shown = map->window;
                }
            } else if (type == damageNotify && mapped) {
                const auto* notice = reinterpret_cast<xcb_damage_notify_event_t*>(event);
                if (notice->drawable == shown)
                    drawn = at;
            }
            std::free(event);
        }
        if (xcb_connection_has_error(connection))
            fail("the connection to the X server broke");
    }

    usleep(static_cast<useconds_t>(settleMs) * 1000);
    if (waitpid(pid, nullptr, WNOHANG) == pid)
        fail(std::string(argv[first]) + " ended after it showed its window");
    const OwnMemory memory = ownMemory(pid);
    endChild(pid);
    xcb_disconnect(connection);
    std::printf("startup_ms=%.2f map_ms=%.2f uss_kib=%ld dirty_kib=%ld\n", *drawn - start, *mapped - start,
                memory.unique, memory.dirty);
    return 0;
}
