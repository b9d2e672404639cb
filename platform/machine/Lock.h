// Exclusive lock on one piece of machine state, across threads and
// processes. Internal to the platform.
#pragma once

#include <mutex>
#include <string>

namespace kw {

// Holds "<machine>/<name>.lock" locked for its lifetime. A thread may take
// the same name again while it holds it (the platform calls back into
// plug-ins that call the platform); only the outermost lock takes and
// gives back the file lock.
class MachineLock {
public:
    explicit MachineLock(const char* name);
    ~MachineLock();
    MachineLock(const MachineLock&) = delete;
    MachineLock& operator=(const MachineLock&) = delete;

private:
    std::unique_lock<std::recursive_mutex> m_threadLock;
    int m_fd = -1;
    bool m_outer = false;
    std::string m_name;
};

}  // namespace kw
