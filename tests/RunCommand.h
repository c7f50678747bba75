// Test aid: runs a helper program (a Python reference script, sqlite3, the
// importer ...) and hands back its exit status and output, for the tests
// of every folder. The program is started directly with its arguments, no
// shell in between, so that file names with blanks or quotes need no
// quoting; RunShell is there for the few commands that need a shell's
// pipes or redirections.
#pragma once

#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <fcntl.h>
#include <string>
#include <vector>

extern char** environ;

namespace test_aids {

// The non-empty lines of a text (keepEmpty: all of them), without their
// line ends ("\n" or "\r\n"); a last line without a line end counts.
inline std::vector<std::string> SplitLines(const std::string& text, bool keepEmpty = false)
{
    std::vector<std::string> lines;
    size_t from = 0;
    while (from < text.size()) {
        size_t nl = text.find('\n', from);
        if (nl == std::string::npos)
            nl = text.size();
        std::string line = text.substr(from, nl - from);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (keepEmpty || !line.empty())
            lines.push_back(std::move(line));
        from = nl + 1;
    }
    return lines;
}

// The words of an argument string, split at blanks (no quoting: for
// arguments that hold no blank, such as numbers and temporary paths).
inline std::vector<std::string> SplitWords(const std::string& text)
{
    std::vector<std::string> words;
    size_t from = text.find_first_not_of(" \t\n");
    while (from != std::string::npos) {
        const size_t end = text.find_first_of(" \t\n", from);
        words.push_back(text.substr(from, end == std::string::npos ? std::string::npos : end - from));
        from = end == std::string::npos ? end : text.find_first_not_of(" \t\n", end);
    }
    return words;
}

struct CommandResult {
    int status = -1;   // exit status; -1 when it could not start or a signal ended it
    std::string out;   // standard output
    std::string err;   // standard error (empty with CommandOptions::mergeErr)

    bool Ok() const { return status == 0; }
    std::vector<std::string> Lines(bool keepEmpty = false) const { return SplitLines(out, keepEmpty); }
    // The first line of the output, without its line end ("" when none).
    std::string FirstLine() const
    {
        const std::vector<std::string> l = SplitLines(out, true);
        return l.empty() ? std::string() : l[0];
    }
};

struct CommandOptions {
    bool mergeErr = false;   // standard error into `out`, in order
    std::string stdinFile;   // standard input from this file (else /dev/null)
};

// Runs argv[0] (looked up on PATH when it holds no '/') with the arguments
// and waits for it.
inline CommandResult RunCommand(const std::vector<std::string>& argv, const CommandOptions& options = {})
{
    CommandResult r;
    if (argv.empty())
        return r;
    int outPipe[2], errPipe[2];
    if (pipe2(outPipe, O_CLOEXEC) != 0)
        return r;
    if (pipe2(errPipe, O_CLOEXEC) != 0) {
        close(outPipe[0]);
        close(outPipe[1]);
        return r;
    }
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 0, options.stdinFile.empty() ? "/dev/null" : options.stdinFile.c_str(),
                                     O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&fa, outPipe[1], 1);
    posix_spawn_file_actions_adddup2(&fa, options.mergeErr ? outPipe[1] : errPipe[1], 2);
    std::vector<char*> args;
    for (const std::string& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid = -1;
    const int spawned = posix_spawnp(&pid, args[0], &fa, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&fa);
    close(outPipe[1]);
    close(errPipe[1]);
    if (spawned != 0) {
        close(outPipe[0]);
        close(errPipe[0]);
        r.err = "cannot start " + argv[0];
        return r;
    }
    // Both pipes at once, so that a program that fills one while the other
    // is read does not stall.
    pollfd fds[2] = {{outPipe[0], POLLIN, 0}, {errPipe[0], POLLIN, 0}};
    std::string* sinks[2] = {&r.out, &r.err};
    int open = 2;
    char buf[65536];
    while (open > 0) {
        if (poll(fds, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || fds[i].revents == 0)
                continue;
            const ssize_t n = read(fds[i].fd, buf, sizeof buf);
            if (n > 0) {
                sinks[i]->append(buf, static_cast<size_t>(n));
            } else if (n == 0 || errno != EINTR) {
                close(fds[i].fd);
                fds[i].fd = -1;
                --open;
            }
        }
    }
    for (pollfd& p : fds)
        if (p.fd >= 0)
            close(p.fd);
    int st = 0;
    while (waitpid(pid, &st, 0) < 0 && errno == EINTR) {
    }
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    return r;
}

// A Python script of the tests (path as given, e.g. under
// ORVANE_TEST_SOURCE_DIR) run by the tests' Python with the arguments.
inline CommandResult RunPython(const std::string& script, const std::vector<std::string>& args = {},
                               const CommandOptions& options = {})
{
    std::vector<std::string> argv = {ORVANE_PYTHON, script};
    argv.insert(argv.end(), args.begin(), args.end());
    return RunCommand(argv, options);
}

// A command line for /bin/sh, for what needs a shell (pipes, redirections,
// jobs run side by side).
inline CommandResult RunShell(const std::string& command, const CommandOptions& options = {})
{
    return RunCommand({"/bin/sh", "-c", command}, options);
}

}  // namespace test_aids
