/*
 * Reads facts about this process from /proc with plain stdio: a thread's schedstat times, and the
 * process's unreaped children, taken from each thread's children list or, where no such list
 * opens, from the parent field of every process's stat.
 */
#include "platform/ProcSelf.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <string>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

// The parent id in /proc/<pid>/stat: "pid (name) state ppid ...", where the
// name may itself hold blanks and parentheses; -1 when unreadable.
pid_t ParentOf(const char* pid)
{
    const std::string path = std::string("/proc/") + pid + "/stat";
    std::FILE* f = std::fopen(path.c_str(), "r");
    if (f == nullptr)
        return -1;
    char line[1024];
    const bool got = std::fgets(line, sizeof line, f) != nullptr;
    std::fclose(f);
    if (!got)
        return -1;
    // The last ')' ends the name, so a name holding ')' still parses: "12 (a) b) S 7 ..." leaves "
    // S 7", giving state S and parent 7.
    const char* close = std::strrchr(line, ')');
    char state = 0;
    int parent = -1;
    if (close == nullptr || std::sscanf(close + 1, " %c %d", &state, &parent) != 2)
        return -1;
    return parent;
}

bool AllDigits(const char* text)
{
    // Empty names and names such as "." or "self" are rejected, so only numeric process or task
    // ids are read.
    if (*text == '\0')
        return false;
    for (; *text != '\0'; ++text)
        if (*text < '0' || *text > '9')
            return false;
    return true;
}

}  // namespace

pid_t CurrentThreadId()
{
    // This is the kernel's thread id, which differs from getpid() in every thread but the first.
    return static_cast<pid_t>(syscall(SYS_gettid));
}

ThreadSchedTimes ReadThreadSchedTimes(pid_t tid)
{
    ThreadSchedTimes t;
    char path[64];
    std::snprintf(path, sizeof path, "/proc/self/task/%d/schedstat", static_cast<int>(tid));
    std::FILE* f = std::fopen(path, "r");
    if (f == nullptr)
        return t;
    long long run = 0, queued = 0;
    // Only the first two fields are read; on failure the times stay zero and valid stays false.
    t.valid = std::fscanf(f, "%lld %lld", &run, &queued) == 2;
    std::fclose(f);
    if (t.valid) {
        t.runNs = run;
        t.queuedNs = queued;
    }
    return t;
}

ThreadSchedTimes CurrentThreadSchedTimes()
{
    return ReadThreadSchedTimes(CurrentThreadId());
}

std::vector<pid_t> ChildProcessIds()
{
    std::vector<pid_t> children;
    // Each thread's children, where the kernel lists them.
    bool listed = false;
    if (DIR* tasks = opendir("/proc/self/task")) {
        while (const dirent* e = readdir(tasks)) {
            if (!AllDigits(e->d_name))
                continue;
            const std::string path = std::string("/proc/self/task/") + e->d_name + "/children";
            std::FILE* f = std::fopen(path.c_str(), "r");
            if (f == nullptr)
                continue;
            // One list that opens is enough: an empty list then means no children, and the /proc
            // scan is skipped.
            listed = true;
            int pid = 0;
            while (std::fscanf(f, "%d", &pid) == 1)
                children.push_back(static_cast<pid_t>(pid));
            std::fclose(f);
        }
        closedir(tasks);
    }
    if (listed)
        return children;
    // Otherwise every process whose parent we are.
    const pid_t self = getpid();
    if (DIR* all = opendir("/proc")) {
        while (const dirent* e = readdir(all))
            if (AllDigits(e->d_name) && ParentOf(e->d_name) == self)
                children.push_back(static_cast<pid_t>(std::atoi(e->d_name)));
        closedir(all);
    }
    return children;
}
