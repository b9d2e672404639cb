// A process that takes one of the machine's lock files and hangs while it
// holds it, for tests of what the others do meanwhile.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

namespace kwtest {

// The child holds the lock file (e.g. "<machine>/registry.lock") from the
// constructor on; Held() tells whether it got it. The destructor or Release
// kills it.
class HungLockHolder {
public:
    explicit HungLockHolder(const std::string& lockFile)
    {
        int ready[2];
        if (pipe(ready) != 0) return;
        m_pid = fork();
        if (m_pid == 0) {
            const int fd = open(lockFile.c_str(), O_RDWR | O_CREAT, 0644);
            if (fd < 0 || flock(fd, LOCK_EX) != 0 || write(ready[1], "r", 1) != 1) _exit(1);
            pause();
            _exit(0);
        }
        char c = 0;
        m_held = m_pid > 0 && read(ready[0], &c, 1) == 1;
        close(ready[0]);
        close(ready[1]);
    }
    ~HungLockHolder() { Release(); }
    HungLockHolder(const HungLockHolder&) = delete;
    HungLockHolder& operator=(const HungLockHolder&) = delete;
    bool Held() const { return m_held; }
    void Release()
    {
        if (m_pid > 0) {
            kill(m_pid, SIGKILL);
            waitpid(m_pid, nullptr, 0);
        }
        m_pid = -1;
        m_held = false;
    }

private:
    pid_t m_pid = -1;
    bool m_held = false;
};

}  // namespace kwtest
