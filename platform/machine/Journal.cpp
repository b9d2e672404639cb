#include "machine/Journal.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

#include "machine/Machine.h"

namespace kw {

namespace {

const std::string_view kMagic = "KWSTATE ";

std::string NewEpoch()
{
    static std::atomic<unsigned> counter{0};
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    return std::to_string(ts.tv_sec) + "." + std::to_string(ts.tv_nsec) + "." + std::to_string(getpid()) + "." +
           std::to_string(counter++);
}

// The epoch of a "KWSTATE <epoch>\n" header and the header's length; false
// when the text does not start with one.
bool ParseHeader(std::string_view text, std::string& epoch, size_t& length)
{
    if (text.substr(0, kMagic.size()) != kMagic) return false;
    size_t end = text.find('\n');
    if (end == std::string_view::npos) return false;
    epoch = std::string(text.substr(kMagic.size(), end - kMagic.size()));
    length = end + 1;
    return !epoch.empty();
}

// Applies the whole blocks at the start of text; returns the bytes taken.
size_t ApplyBlocks(std::string_view text, const std::function<void(std::string_view)>& apply)
{
    size_t pos = 0;
    while (text.substr(pos, 2) == "B\n") {
        size_t end = text.find("\nE\n", pos + 1);
        if (end == std::string_view::npos) break;
        apply(text.substr(pos + 2, end + 1 - (pos + 2)));
        pos = end + 3;
    }
    return pos;
}

bool WriteAt(int fd, std::string_view data, off_t at)
{
    size_t off = 0;
    while (off < data.size()) {
        ssize_t n = pwrite(fd, data.data() + off, data.size() - off, at + (off_t)off);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        off += (size_t)n;
    }
    return true;
}

bool ReadFrom(int fd, off_t at, size_t count, std::string& out)
{
    out.resize(count);
    size_t off = 0;
    while (off < count) {
        ssize_t n = pread(fd, out.data() + off, count - off, at + (off_t)off);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        off += (size_t)n;
    }
    out.resize(off);
    return off == count;
}

}  // namespace

StateJournal::~StateJournal() { Close(); }

void StateJournal::Close()
{
    if (m_fd >= 0) close(m_fd);
    m_fd = -1;
}

void StateJournal::Invalidate() { Close(); }

void StateJournal::Refresh(const std::function<void(std::string_view)>& reset,
                           const std::function<void(std::string_view)>& apply)
{
    std::string folder = MachineFolder();
    uint64_t generation = MachineGeneration();
    std::string journal = folder + "/" + m_name + ".jrn";
    if (m_fd >= 0 && folder == m_folder && generation == m_generation) {
        // The open descriptor pins the journal's inode, so the same inode at
        // the path is the same file, and its size tells what is new.
        struct stat st;
        if (stat(journal.c_str(), &st) == 0 && st.st_dev == m_dev && st.st_ino == m_ino && st.st_size >= m_applied) {
            if (st.st_size == m_applied) return;
            std::string tail;
            if (ReadFrom(m_fd, m_applied, (size_t)(st.st_size - m_applied), tail)) {
                m_applied += (off_t)ApplyBlocks(tail, apply);
                return;
            }
        }
    }

    // Rebuild: the snapshot, then every block of the journal of its epoch.
    Close();
    m_folder = folder;
    m_generation = generation;
    std::string snapshot, snapEpoch;
    size_t headerLength = 0;
    bool haveSnapshot = ReadFileBytes(folder + "/" + m_name + ".snap", snapshot) &&
                        ParseHeader(snapshot, snapEpoch, headerLength);
    m_snapshotSize = haveSnapshot ? (off_t)snapshot.size() : 0;
    reset(haveSnapshot ? std::string_view(snapshot).substr(headerLength) : std::string_view());

    std::string text, epoch;
    int fd = open(journal.c_str(), O_RDWR | O_CLOEXEC);
    struct stat st;
    bool usable = fd >= 0 && fstat(fd, &st) == 0 && ReadFrom(fd, 0, (size_t)st.st_size, text) &&
                  ParseHeader(text, epoch, headerLength) && (!haveSnapshot || epoch == snapEpoch);
    if (!usable) {
        // Missing, unreadable or older than the snapshot: start an empty one.
        if (fd >= 0) close(fd);
        epoch = haveSnapshot ? snapEpoch : NewEpoch();
        text = std::string(kMagic) + epoch + "\n";
        headerLength = text.size();
        if (!AtomicWriteFile(journal, text)) return;
        fd = open(journal.c_str(), O_RDWR | O_CLOEXEC);
        if (fd < 0 || fstat(fd, &st) != 0) {
            if (fd >= 0) close(fd);
            return;
        }
    }
    m_fd = fd;
    m_dev = st.st_dev;
    m_ino = st.st_ino;
    m_epoch = epoch;
    m_applied = (off_t)(headerLength + ApplyBlocks(std::string_view(text).substr(headerLength), apply));
}

bool StateJournal::Append(std::string_view body)
{
    if (m_fd < 0) return false;
    struct stat st;
    // A torn block left by a writer that died is cut off first.
    if (fstat(m_fd, &st) != 0 || (st.st_size != m_applied && ftruncate(m_fd, m_applied) != 0)) {
        Invalidate();
        return false;
    }
    std::string block;
    block.reserve(body.size() + 4);
    block += "B\n";
    block += body;
    block += "E\n";
    if (!WriteAt(m_fd, block, m_applied)) {
        // Cut what part got written; if even that fails, readers skip it as
        // a torn block and the next writer cuts it.
        int cut = ftruncate(m_fd, m_applied);
        (void)cut;
        Invalidate();
        return false;
    }
    m_applied += (off_t)block.size();
    return true;
}

bool StateJournal::WantsCompaction() const
{
    const off_t floor = 64 * 1024;
    return m_fd >= 0 && m_applied > (m_snapshotSize > floor ? m_snapshotSize : floor);
}

bool StateJournal::Compact(std::string_view body)
{
    if (m_fd < 0) return false;
    std::string epoch = NewEpoch();
    std::string header = std::string(kMagic) + epoch + "\n";
    std::string snapshot = header;
    snapshot += body;
    if (!AtomicWriteFile(m_folder + "/" + m_name + ".snap", snapshot)) return false;  // the journal still holds all
    std::string journal = m_folder + "/" + m_name + ".jrn";
    Close();
    int fd = -1;
    struct stat st;
    if (!AtomicWriteFile(journal, header) || (fd = open(journal.c_str(), O_RDWR | O_CLOEXEC)) < 0 ||
        fstat(fd, &st) != 0) {
        // The old journal is now older than the snapshot; the next Refresh
        // drops it and rebuilds from the snapshot.
        if (fd >= 0) close(fd);
        return false;
    }
    m_fd = fd;
    m_dev = st.st_dev;
    m_ino = st.st_ino;
    m_epoch = epoch;
    m_applied = (off_t)header.size();
    m_snapshotSize = (off_t)snapshot.size();
    return true;
}

}  // namespace kw
