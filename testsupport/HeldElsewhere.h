// A file handle held open by another process of the machine, for tests of
// share modes.
#pragma once

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <windows.h>

namespace kwtest {

// A handle opened by a child process (with OPEN_EXISTING) and held until
// Release or the end of the object; Kill ends the child without closing
// anything. Opened() tells whether the child's open succeeded.
class HeldElsewhere {
public:
    HeldElsewhere(const WCHAR* path, DWORD access, DWORD share, DWORD flags = 0)
    {
        int ready[2], release[2];
        if (pipe(ready) != 0 || pipe(release) != 0) return;
        m_pid = fork();
        if (m_pid == 0) {
            close(ready[0]);
            close(release[1]);
            const char opened = CreateFileW(path, access, share, nullptr, OPEN_EXISTING, flags, nullptr) !=
                                INVALID_HANDLE_VALUE;
            char c = 0;
            if (write(ready[1], &opened, 1) == 1) (void)!read(release[0], &c, 1);
            _exit(0);
        }
        close(ready[1]);
        close(release[0]);
        m_release = release[1];
        char opened = 0;
        m_opened = read(ready[0], &opened, 1) == 1 && opened;
        close(ready[0]);
    }
    ~HeldElsewhere() { Release(); }
    bool Opened() const { return m_opened; }
    void Release()
    {
        if (m_release >= 0) close(m_release);
        m_release = -1;
        Wait();
    }
    void Kill()
    {
        if (m_pid > 0) kill(m_pid, SIGKILL);
        Wait();
    }

private:
    void Wait()
    {
        if (m_pid > 0) waitpid(m_pid, nullptr, 0);
        m_pid = -1;
    }
    pid_t m_pid = -1;
    int m_release = -1;
    bool m_opened = false;
};

}  // namespace kwtest
