#include "machine/Lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <map>

#include "machine/Folder.h"

namespace kw {

namespace {
std::recursive_mutex g_stateMutex;
thread_local std::map<std::string, int> t_lockDepth;
}  // namespace

MachineLock::MachineLock(const char* name) : m_threadLock(g_stateMutex)
{
    int& depth = t_lockDepth[name];
    if (depth++ > 0) return;
    m_outer = true;
    std::string path = MachineFolder() + "/" + name + ".lock";
    m_fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (m_fd >= 0) {
        while (flock(m_fd, LOCK_EX) != 0 && errno == EINTR) {
        }
    }
    m_name = name;
}

MachineLock::~MachineLock()
{
    int& depth = t_lockDepth[m_name];
    --depth;
    if (m_outer && m_fd >= 0) {
        flock(m_fd, LOCK_UN);
        close(m_fd);
    }
}

}  // namespace kw
