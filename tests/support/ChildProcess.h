// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Runs part of a test in a child process of its own, for code that might end
// the process it runs in (a fault the program is meant to survive, or one it
// must not swallow): the test binary goes on either way and sees how the
// child ended.

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>

namespace childProcess {

struct Ending
{
    bool exited = false; // by _exit, with `code`
    int code = -1;
    int signal = 0; // the signal that ended it otherwise

    std::string describe() const
    {
        return exited ? "exited with " + std::to_string(code) : "ended by signal " + std::to_string(signal);
    }
};

// `body` returns the child's exit code. A child that a signal ends leaves no
// core file behind.
template<typename Body>
Ending run(Body body)
{
    std::fflush(nullptr);
    const pid_t child = fork();
    if (child == 0) {
        const rlimit noCore{0, 0};
        setrlimit(RLIMIT_CORE, &noCore);
        _exit(body());
    }
    Ending ending;
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child)
        return ending;
    ending.exited = WIFEXITED(status);
    ending.code = ending.exited ? WEXITSTATUS(status) : -1;
    ending.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    return ending;
}

} // namespace childProcess
