#pragma once
// Benchmarks only: a program run as a child process, waited for.
#include <fcntl.h>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <vector>

extern char** environ;

namespace benchsupport
{
    // Runs `arguments` (the program's path first) and waits for it. Its standard output goes to
    // `stdoutPath` (created or truncated) and its standard error to `stderrPath`; a null path
    // leaves that stream the bench's own. Answers the exit status, or -1 when the program could
    // not start or a signal ended it. `usage`, when given, receives the child's processor
    // times and peak resident size (ru_maxrss, in kilobytes).
    inline int RunChild(const std::vector<std::string>& arguments, const char* stdoutPath, const char* stderrPath,
                        struct rusage* usage = nullptr)
    {
        std::vector<char*> argv;
        for (const std::string& a : arguments)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        if (stdoutPath != nullptr)
            posix_spawn_file_actions_addopen(&actions, 1, stdoutPath, O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (stderrPath != nullptr)
            posix_spawn_file_actions_addopen(&actions, 2, stderrPath, O_WRONLY | O_CREAT | O_TRUNC, 0644);
        pid_t pid = 0;
        const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        int status = 0;
        struct rusage own = {};
        if (spawned != 0 || wait4(pid, &status, 0, usage != nullptr ? usage : &own) != pid || !WIFEXITED(status))
            return -1;
        return WEXITSTATUS(status);
    }
} // namespace benchsupport
