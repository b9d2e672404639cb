// Programs started on the machine, their process handles and exit codes,
// and the process's own command line.
#include "kernel32/Process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <map>
#include <mutex>
#include <vector>

#include "kernel32/Handles.h"
#include "machine/Machine.h"
#include "winbase.h"

extern char** environ;

namespace {

std::mutex g_mutex;
// Exit codes of reaped children, keyed by pid. waitpid reports a child only once, so every later
// wait or exit-code query reads the code from here. Entries are never removed.
std::map<pid_t, DWORD>& Finished()
{
    static auto* m = new std::map<pid_t, DWORD>();
    return *m;
}

DWORD ExitCodeOf(int status)
{
    if (WIFEXITED(status)) return (DWORD)WEXITSTATUS(status);
    // A signal gives 0xC0000000 | signal number, so SIGKILL (9) gives 0xC0000009. Any other status
    // gives 1.
    if (WIFSIGNALED(status)) return 0xC0000000u | (DWORD)WTERMSIG(status);
    return 1;
}

// Reaps the child when it has ended; true with its code.
bool Reap(pid_t pid, bool block, DWORD& code)
{
    {
        // Checks the table first, so a child that is already reaped answers without calling
        // waitpid again.
        std::lock_guard<std::mutex> lock(g_mutex);
        auto it = Finished().find(pid);
        if (it != Finished().end()) {
            code = it->second;
            return true;
        }
    }
    int status = 0;
    pid_t r;
    // Retries on EINTR. With WNOHANG a running child returns 0, and that, like an error such as
    // ECHILD, fails the r != pid test.
    do r = waitpid(pid, &status, block ? 0 : WNOHANG);
    while (r < 0 && errno == EINTR);
    if (r != pid) return false;
    code = ExitCodeOf(status);
    std::lock_guard<std::mutex> lock(g_mutex);
    Finished()[pid] = code;
    return true;
}

// True while a process that this one did not start runs.
bool ForeignRuns(pid_t pid) { return kill(pid, 0) == 0 || errno == EPERM; }

struct ProcessObject : kw::WaitableObject {
    pid_t pid = 0;
    bool foreign = false;  // opened by its id (OpenProcess), not started here
    DWORD Wait(DWORD ms) override
    {
        // A child started here is waited on through WaitForChild, where STILL_ACTIVE means the
        // time ran out.
        if (!foreign) return kw::WaitForChild(pid, ms) == STILL_ACTIVE ? WAIT_TIMEOUT : WAIT_OBJECT_0;
        // Polls every 2 ms. waited adds up the sleeps, not clock time, so time spent checking is
        // not counted.
        for (DWORD waited = 0;; waited += 2) {
            if (!ForeignRuns(pid)) return WAIT_OBJECT_0;
            if (ms != INFINITE && waited >= ms) return WAIT_TIMEOUT;
            usleep(2000);
        }
    }
};

// Splits parameters as the C run-time of a Windows program would: blanks
// separate, double quotes group (and are dropped).
std::vector<std::string> SplitArguments(const std::u16string& text)
{
    std::vector<std::string> args;
    std::u16string cur;
    bool quoted = false, any = false;
    for (char16_t c : text) {
        if (c == u'"') {
            quoted = !quoted;
            any = true;
        } else if ((c == u' ' || c == u'\t') && !quoted) {
            if (any) args.push_back(kw::Utf16ToUtf8(cur));
            cur.clear();
            any = false;
        } else {
            cur += c;
            any = true;
        }
    }
    if (any) args.push_back(kw::Utf16ToUtf8(cur));
    return args;
}

}  // namespace

namespace kw {

bool StartProgram(const std::string& hostPath, const std::u16string& commandLine, const std::string& directory,
                  pid_t& pid, DWORD& error)
{
    // Everything the child needs is made before the fork.
    std::u16string params = commandLine;
    // A leading quoted program name is cut off. With no closing quote, there are no parameters at
    // all.
    if (!params.empty() && params[0] == u'"') {
        size_t close = params.find(u'"', 1);
        params = close == std::u16string::npos ? std::u16string() : params.substr(close + 1);
    }
    std::vector<std::string> argStore{hostPath};
    for (auto& a : SplitArguments(params)) argStore.push_back(a);
    std::vector<std::string> envStore;
    for (char** e = environ; e && *e; ++e) {
        // Inherited KW_ variables are dropped, so the values added next are the only ones the
        // child sees.
        if (!strncmp(*e, "KW_MACHINE=", 11) || !strncmp(*e, "KW_COMMAND_LINE=", 16) || !strncmp(*e, "KW_COMMAND_LINE_PID=", 20))
            continue;
        envStore.push_back(*e);
    }
    envStore.push_back("KW_MACHINE=" + MachineFolder());
    envStore.push_back("KW_COMMAND_LINE=" + Utf16ToUtf8(commandLine));
    // The ten zero digits are a placeholder that the child overwrites once its pid is known, so
    // the child needs no allocation after the fork.
    envStore.push_back("KW_COMMAND_LINE_PID=0000000000");
    std::vector<char*> argv, envp;
    for (auto& a : argStore) argv.push_back(a.data());
    argv.push_back(nullptr);
    for (auto& e : envStore) envp.push_back(e.data());
    envp.push_back(nullptr);
    // Points into the last environment string. envStore is not changed after this, so the pointer
    // stays valid.
    char* pidDigits = envStore.back().data() + strlen("KW_COMMAND_LINE_PID=");

    int fds[2];
    // The pipe is close-on-exec, so a successful execve closes the write end and the parent reads
    // end of file. A failed start writes its errno instead.
    if (pipe2(fds, O_CLOEXEC) != 0) {
        error = ERROR_NOT_ENOUGH_MEMORY;
        return false;
    }
    pid = fork();
    if (pid < 0) {
        close(fds[0]);
        close(fds[1]);
        error = ERROR_NOT_ENOUGH_MEMORY;
        return false;
    }
    if (pid == 0) {
        // The child names itself in its command-line record, so that only it
        // (not a program it starts in turn) takes the command line as its own.
        unsigned long me = (unsigned long)getpid();
        // Writes the pid right-aligned in ten digits, so 4321 becomes "0000004321", which
        // GetCommandLineW reads back with strtoul.
        for (int i = 9; i >= 0; --i, me /= 10) pidDigits[i] = (char)('0' + me % 10);
        int e = 0;
        if (!directory.empty() && chdir(directory.c_str()) != 0) e = errno;
        if (!e) {
            execve(argv[0], argv.data(), envp.data());
            e = errno;
        }
        ssize_t w = write(fds[1], &e, sizeof e);
        (void)w;
        // _exit leaves the parent's atexit handlers and stdio buffers alone in the failed child.
        _exit(127);
    }
    // The parent must close its copy of the write end, or the read would never see end of file.
    close(fds[1]);
    int childError = 0;
    ssize_t r;
    do r = read(fds[0], &childError, sizeof childError);
    while (r < 0 && errno == EINTR);
    close(fds[0]);
    // A full errno means the child never ran. It is reaped so it leaves no zombie, and ENOENT maps
    // to ERROR_FILE_NOT_FOUND.
    if (r == (ssize_t)sizeof childError) {
        DWORD ignored;
        Reap(pid, true, ignored);
        error = childError == ENOENT ? ERROR_FILE_NOT_FOUND : ErrnoToWin32(childError);
        return false;
    }
    return true;
}

HANDLE NewProcessHandle(pid_t pid)
{
    auto* p = new ProcessObject();
    p->pid = pid;
    return AddHandle(p);
}

DWORD WaitForChild(pid_t pid, DWORD dwMilliseconds)
{
    DWORD code = STILL_ACTIVE;
    // INFINITE blocks in waitpid. Otherwise the loop polls every 2 ms against the monotonic clock,
    // and a timeout of 0 checks just once.
    if (dwMilliseconds == INFINITE) return Reap(pid, true, code) ? code : STILL_ACTIVE;
    struct timespec start;
    clock_gettime(CLOCK_MONOTONIC, &start);
    for (;;) {
        if (Reap(pid, false, code)) return code;
        struct timespec now;
        clock_gettime(CLOCK_MONOTONIC, &now);
        long long elapsed = (now.tv_sec - start.tv_sec) * 1000LL + (now.tv_nsec - start.tv_nsec) / 1000000;
        if (elapsed >= dwMilliseconds) return STILL_ACTIVE;
        usleep(2000);
    }
}

}  // namespace kw

extern "C" {

LPWSTR GetCommandLineW()
{
    static std::u16string line;
    static std::once_flag once;
    std::call_once(once, [] {
        const char* given = getenv("KW_COMMAND_LINE");
        const char* owner = getenv("KW_COMMAND_LINE_PID");
        // The inherited line is used only when its pid field names this process. A program started
        // in turn inherits the variables but has a different pid.
        if (given && owner && strtoul(owner, nullptr, 10) == (unsigned long)getpid()) {
            line = kw::Utf8ToUtf16(given);
            return;
        }
        std::string args;
        // Otherwise the line is rebuilt from /proc. The program path is quoted, then each argument
        // after argv[0] follows, quoted when it is empty or holds blanks: arguments "a b" and c
        // give `"<exe>" "a b" c`.
        kw::ReadFileBytes("/proc/self/cmdline", args);
        char exe[4096];
        ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
        std::string program = n > 0 ? std::string(exe, (size_t)n) : std::string();
        line = u"\"" + kw::FromHostPath(program) + u"\"";
        size_t pos = args.find('\0');
        // Stops at the trailing zero of the last argument.
        while (pos != std::string::npos && pos + 1 < args.size()) {
            size_t end = args.find('\0', pos + 1);
            std::string a = args.substr(pos + 1, end == std::string::npos ? std::string::npos : end - pos - 1);
            bool quote = a.empty() || a.find_first_of(" \t") != std::string::npos;
            line += u" " + (quote ? u"\"" + kw::Utf8ToUtf16(a) + u"\"" : kw::Utf8ToUtf16(a));
            pos = end;
        }
    });
    // Every call returns the same static buffer.
    return line.data();
}

HANDLE OpenProcess(DWORD, BOOL, DWORD dwProcessId)
{
    const pid_t pid = (pid_t)dwProcessId;
    // The id must fit in a pid_t, be positive, and name a process that exists.
    if (pid <= 0 || (DWORD)pid != dwProcessId || !ForeignRuns(pid)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    auto* p = new ProcessObject();
    p->pid = pid;
    // Opening this process's own id is not treated as foreign.
    p->foreign = pid != getpid();
    return kw::AddHandle(p);
}

BOOL GetExitCodeProcess(HANDLE hProcess, LPDWORD lpExitCode)
{
    auto* p = kw::GetHandleObject<ProcessObject>(hProcess);
    if (!p || !lpExitCode) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    if (p->foreign) {
        // The exit code of a process this one did not start is not known.
        *lpExitCode = ForeignRuns(p->pid) ? STILL_ACTIVE : 0;
        return TRUE;
    }
    DWORD code = STILL_ACTIVE;
    *lpExitCode = Reap(p->pid, false, code) ? code : STILL_ACTIVE;
    return TRUE;
}

}  // extern "C"
