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

MachineLock::MachineLock(const char* name) : m_threadLock(g_stateMutex), m_name(name)
{
    // The name is kept before anything else: a nested lock gives back the
    // depth of the same name that it took.
    int& depth = t_lockDepth[m_name];
    if (depth++ > 0) return;
    m_outer = true;
    std::string path = MachineFolder() + "/" + m_name + ".lock";
    m_fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (m_fd >= 0) {
        while (flock(m_fd, LOCK_EX) != 0 && errno == EINTR) {
        }
    }
}

MachineLock::~MachineLock()
{
    auto it = t_lockDepth.find(m_name);
    if (it != t_lockDepth.end() && --it->second <= 0) t_lockDepth.erase(it);
    if (m_outer && m_fd >= 0) {
        flock(m_fd, LOCK_UN);
        close(m_fd);
    }
}

}  // namespace kw
