#include "machine/Journal.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>

#include "machine/Faults.h"
#include "machine/FileIo.h"
#include "machine/MessageLog.h"

namespace kw {

namespace {

const std::string_view kMagic = "KWSTATE ";
// Snapshot blocks are gathered up to about this size.
const size_t kBlockTarget = 4096;

uint32_t Crc32(std::string_view data)
{
    static const auto table = [] {
        struct Table {
            uint32_t v[256];
        } t{};
        for (uint32_t i = 0; i < 256; ++i) {
            uint32_t c = i;
            for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t.v[i] = c;
        }
        return t;
    }();
    uint32_t c = 0xFFFFFFFFu;
    for (unsigned char b : data) c = table.v[(c ^ b) & 0xFF] ^ (c >> 8);
    return c ^ 0xFFFFFFFFu;
}

std::string Hex8(uint32_t v)
{
    static const char hex[] = "0123456789abcdef";
    std::string out(8, '0');
    for (int i = 7; i >= 0; --i, v >>= 4) out[(size_t)i] = hex[v & 15];
    return out;
}

bool IsHex8(std::string_view s)
{
    if (s.size() != 8) return false;
    for (char c : s)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    return true;
}

bool IsDigits(std::string_view s)
{
    if (s.empty()) return false;
    for (char c : s)
        if (c < '0' || c > '9') return false;
    return true;
}

std::string NewEpoch()
{
    static std::atomic<unsigned> counter{0};
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    return std::to_string(ts.tv_sec) + "." + std::to_string(ts.tv_nsec) + "." + std::to_string(getpid()) + "." +
           std::to_string(counter++);
}

// The identity of an epoch as the lock file keeps it (never 0, which means
// unknown).
uint64_t EpochId(const std::string& epoch) { return (uint64_t)Crc32(epoch) | (uint64_t)1 << 32; }

std::string HeaderFor(const std::string& epoch)
{
    std::string text = std::string(kMagic) + epoch;
    return text + " " + Hex8(Crc32(text)) + "\n";
}

std::string BlockFor(std::string_view body)
{
    std::string block = "B " + std::to_string(body.size()) + " " + Hex8(Crc32(body)) + "\n";
    block.reserve(block.size() + body.size() + 2);
    block += body;
    block += "E\n";
    return block;
}

enum class HeaderKind { Good, Older, Damaged };

struct Header {
    HeaderKind kind = HeaderKind::Damaged;
    std::string epoch;  // of a good or older header
    size_t length = 0;  // bytes before the first block
};

// "KWSTATE <epoch> <check>\n", or the older "KWSTATE <epoch>\n". A damaged
// header is taken to be the first line.
Header ParseHeader(std::string_view text)
{
    Header h;
    size_t end = text.find('\n');
    h.length = end == std::string_view::npos ? 0 : end + 1;
    if (end == std::string_view::npos || text.substr(0, kMagic.size()) != kMagic) return h;
    std::string_view line = text.substr(0, end);
    std::string_view fields = line.substr(kMagic.size());
    size_t space = fields.find(' ');
    std::string_view epoch = fields.substr(0, space);
    if (epoch.empty() || epoch.find_first_not_of("0123456789.") != std::string_view::npos) return h;
    if (space == std::string_view::npos) {
        h.kind = HeaderKind::Older;
    } else {
        std::string_view check = fields.substr(space + 1);
        if (!IsHex8(check) || Hex8(Crc32(line.substr(0, kMagic.size() + space))) != check) return h;
        h.kind = HeaderKind::Good;
    }
    h.epoch = std::string(epoch);
    return h;
}

enum class BlockKind { Whole, Torn, Bad };

struct Block {
    BlockKind kind = BlockKind::Bad;
    size_t size = 0;
    std::string_view body;
};

// True when s could be the start of a block header that is still being
// written: "B <digits> <hex>" cut anywhere before its line break.
bool IsHeaderStart(std::string_view s)
{
    if (s.empty() || s[0] != 'B') return false;
    if (s.size() == 1) return true;
    if (s[1] != ' ') return false;
    size_t i = 2;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i;
    if (i == s.size()) return true;
    if (i == 2 || s[i] != ' ') return false;
    std::string_view check = s.substr(i + 1);
    return check.size() < 8 && check.find_first_not_of("0123456789abcdef") == std::string_view::npos;
}

// The block at the start of rest.
Block BlockAt(std::string_view rest)
{
    Block b;
    if (rest.substr(0, 2) == "B\n") {
        // Older layout: no length and no check; the body runs to the end line.
        size_t end = rest.find("\nE\n", 1);
        if (end == std::string_view::npos) {
            b.kind = BlockKind::Torn;
            return b;
        }
        b.kind = BlockKind::Whole;
        b.body = rest.substr(2, end + 1 - 2);
        b.size = end + 3;
        return b;
    }
    size_t nl = rest.find('\n');
    if (nl == std::string_view::npos) {
        b.kind = IsHeaderStart(rest) ? BlockKind::Torn : BlockKind::Bad;
        return b;
    }
    std::string_view line = rest.substr(0, nl);
    size_t space = line.find(' ', 2);
    if (line.substr(0, 2) != "B " || space == std::string_view::npos) return b;
    std::string_view length = line.substr(2, space - 2);
    std::string_view check = line.substr(space + 1);
    if (!IsDigits(length) || length.size() > 12 || !IsHex8(check)) return b;
    const size_t bodyLength = std::stoull(std::string(length));
    const size_t start = nl + 1;
    if (start + bodyLength + 2 > rest.size()) {
        // Not all there. A writer that died leaves a block without its end
        // line; an end line further on means the length was damaged.
        std::string_view after = rest.substr(start);
        if (after.substr(0, 2) != "E\n" && after.find("\nE\n") == std::string_view::npos) b.kind = BlockKind::Torn;
        return b;
    }
    std::string_view body = rest.substr(start, bodyLength);
    if (rest.substr(start + bodyLength, 2) != "E\n" || Hex8(Crc32(body)) != check) return b;
    b.kind = BlockKind::Whole;
    b.body = body;
    b.size = start + bodyLength + 2;
    return b;
}

struct Scan {
    size_t taken = 0;     // offset after the last block or damaged stretch read
    bool torn = false;    // a torn block follows `taken`
    size_t damagedBytes = 0;
    size_t damagedPlaces = 0;
    size_t refused = 0;   // records the reader left out
};

// Applies every whole, good block of text from start on. Whatever lies
// between good blocks is damage and is stepped over; a block a writer did
// not finish may end the text when torn is allowed (a journal), and is
// damage otherwise (a snapshot is written whole).
Scan ScanBlocks(std::string_view text, size_t start, bool tornAllowed, const StateJournal::Reader& apply)
{
    Scan s;
    size_t pos = start;
    while (pos < text.size()) {
        Block b = BlockAt(text.substr(pos));
        if (b.kind == BlockKind::Whole) {
            s.refused += apply(b.body);
            pos += b.size;
            continue;
        }
        if (b.kind == BlockKind::Torn && tornAllowed) {
            s.torn = true;
            break;
        }
        // The next line that starts a block that reads.
        size_t next = text.size();
        bool nextTorn = false;
        for (size_t nl = text.find('\n', pos); nl != std::string_view::npos && nl + 1 < text.size();
             nl = text.find('\n', nl + 1)) {
            if (text[nl + 1] != 'B') continue;
            Block c = BlockAt(text.substr(nl + 1));
            if (c.kind == BlockKind::Whole || (c.kind == BlockKind::Torn && tornAllowed)) {
                next = nl + 1;
                nextTorn = c.kind == BlockKind::Torn;
                break;
            }
        }
        s.damagedBytes += next - pos;
        s.damagedPlaces += 1;
        pos = next;
        if (nextTorn) {
            s.torn = true;
            break;
        }
    }
    s.taken = pos;
    return s;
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

// Copies a damaged file's bytes to "<path>.damaged-<n>", n the first number
// not taken; the new name, or empty when it could not be written.
std::string KeepAside(const std::string& path, const std::string& bytes)
{
    for (int n = 1; n < 1000; ++n) {
        std::string aside = path + ".damaged-" + std::to_string(n);
        int fd = open(aside.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd < 0) {
            if (errno == EEXIST) continue;
            return {};
        }
        bool ok = WriteAt(fd, bytes, 0);
        ok = close(fd) == 0 && ok;
        if (ok) return aside;
        unlink(aside.c_str());
        return {};
    }
    return {};
}

// Moves what stands at a state file's path and cannot be read as that file
// (a folder, a file that does not open) to "<path>.damaged-<n>", so that the
// state can be written anew beside it and it is kept once, not copied again
// by every run; the new name, or empty when it could not be moved.
std::string MoveAside(const std::string& path)
{
    for (int n = 1; n < 1000; ++n) {
        std::string aside = path + ".damaged-" + std::to_string(n);
        struct stat st;
        if (lstat(aside.c_str(), &st) == 0) continue;
        if (errno != ENOENT) return {};
        return rename(path.c_str(), aside.c_str()) == 0 ? aside : std::string();
    }
    return {};
}

// Why the thing at a state file's path cannot be read as that file, or empty
// when it can (or is not there).
std::string Unusable(const std::string& path, int openFlags)
{
    struct stat st;
    if (lstat(path.c_str(), &st) != 0)
        return errno == ENOENT ? std::string() : std::string("it cannot be reached (") + strerror(errno) + ")";
    if (S_ISDIR(st.st_mode)) return "it is a folder, not a file";
    if (!S_ISREG(st.st_mode)) return "it is not a regular file";
    const int fd = open(path.c_str(), openFlags | O_CLOEXEC);
    if (fd < 0) return std::string("it cannot be opened (") + strerror(errno) + ")";
    close(fd);
    return {};
}

// What a damaged file lost, for the report.
struct Damage {
    bool header = false;
    std::string unusable;  // why the thing at the path cannot be read as the file (a folder, say)
    std::string aside;     // where it was moved
    bool gone = false;     // the file is not there although it was written
    uint64_t missing = 0;  // bytes short of the length last written
    Scan scan;

    bool Any() const
    {
        return header || !unusable.empty() || gone || missing > 0 || scan.damagedPlaces > 0 || scan.refused > 0;
    }
    std::string Describe() const
    {
        std::string out;
        auto add = [&out](const std::string& what) { out += (out.empty() ? "" : "; ") + what; };
        if (!unusable.empty()) add(unusable + ", so the changes it holds cannot be read");
        if (header) add("its header is damaged");
        if (gone)
            add("it is missing: the " + std::to_string(missing) +
                " bytes it held, written and acknowledged, are gone and the changes they held are lost");
        else if (missing > 0)
            add("it was cut: its last " + std::to_string(missing) +
                " bytes, written and acknowledged, are missing and the changes they held are lost");
        if (scan.damagedPlaces > 0)
            add(std::to_string(scan.damagedBytes) + " bytes in " + std::to_string(scan.damagedPlaces) +
                (scan.damagedPlaces == 1 ? " place" : " places") + " could not be read and were left out");
        if (scan.refused > 0)
            add(std::to_string(scan.refused) + (scan.refused == 1 ? " record does" : " records do") +
                " not parse and " + (scan.refused == 1 ? "was" : "were") + " left out");
        return out;
    }
};

// Removes the copies of a state's files that a writer made aside and never
// renamed in: those of a process that ended, and, whoever made them, empty
// journals that nothing refers to (their epoch is neither the snapshot's nor
// the one the lock file holds, which a compaction sets before it writes).
// Called with the state's file lock held.
void RemoveUnrenamedCopies(const std::string& folder, const std::string& name, uint64_t snapshotEpoch,
                           uint64_t committedEpoch)
{
    DIR* d = opendir(folder.c_str());
    if (!d) return;
    const std::string journal = name + ".jrn.new.", snapshot = name + ".snap.new.";
    while (dirent* e = readdir(d)) {
        const std::string entry = e->d_name;
        const bool isJournal = entry.compare(0, journal.size(), journal) == 0;
        if (!isJournal && entry.compare(0, snapshot.size(), snapshot) != 0) continue;
        const std::string digits = entry.substr(isJournal ? journal.size() : snapshot.size());
        const std::string path = folder + "/" + entry;
        struct stat st;
        if (!IsDigits(digits) || lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
        bool remove = ProcessEnded(digits);
        if (!remove && isJournal && st.st_size < 256) {
            std::string text;
            const Header h = ReadFileBytes(path, text) ? ParseHeader(text) : Header{};
            const uint64_t epoch = h.kind == HeaderKind::Good ? EpochId(h.epoch) : 0;
            remove = epoch != 0 && h.length == text.size() && epoch != snapshotEpoch && epoch != committedEpoch;
        }
        if (remove) unlink(path.c_str());
    }
    closedir(d);
}

}  // namespace

StateJournal::~StateJournal() { Close(); }

void StateJournal::Close()
{
    if (m_fd >= 0) close(m_fd);
    m_fd = -1;
}

void StateJournal::Invalidate() { Close(); }

bool StateJournal::Current(const MachineLock& lock) const
{
    return m_fd >= 0 && !m_needsRewrite && lock.Usable() && m_seen != 0 && m_seen == lock.Changes() &&
           m_generation == lock.Generation() && m_folder == lock.Folder();
}

void StateJournal::Changing(MachineLock& lock)
{
    lock.Changing();
    m_seen = lock.Changes();
}

void StateJournal::Refresh(MachineLock& lock, const std::function<void()>& reset, const Reader& apply)
{
    // The count is taken before the files are read: a change that comes
    // later (a reset by another process) is seen by the next Current.
    m_seen = lock.Changes();
    const std::string& folder = lock.Folder();
    const uint64_t generation = lock.Generation();
    std::string snapPath = folder + "/" + m_name + ".snap";
    std::string journal = folder + "/" + m_name + ".jrn";
    if (m_fd >= 0 && folder == m_folder && generation == m_generation) {
        // The open descriptor pins the journal's inode, so the same inode at
        // the path is the same file, and its size tells what is new.
        struct stat st;
        const MachineLock::Committed committed = lock.ReadCommitted();
        if (stat(journal.c_str(), &st) == 0 && st.st_dev == m_dev && st.st_ino == m_ino && st.st_size >= m_applied &&
            !(m_epochId != 0 && committed.epoch == m_epochId && committed.journal > (uint64_t)st.st_size)) {
            if (st.st_size == m_applied) return;
            std::string tail;
            if (ReadFrom(m_fd, m_applied, (size_t)(st.st_size - m_applied), tail)) {
                Scan s = ScanBlocks(tail, 0, true, apply);
                if (s.damagedPlaces == 0 && s.refused == 0) {
                    m_applied += (off_t)s.taken;
                    return;
                }
                // Damage: the rebuild below reports it and keeps it aside.
            }
        }
    }

    // Rebuild: the snapshot, then every block of the journal of its epoch.
    Close();
    m_folder = folder;
    m_generation = generation;
    m_needsRewrite = false;
    m_epochId = 0;
    m_snapshotCommitted = 0;
    const MachineLock::Committed committed = lock.ReadCommitted();
    std::string snapshot;
    Damage snapDamage, journalDamage;
    // What cannot be read as the file at its path is damage: it is moved
    // aside (kept once) and the state written anew from the other file.
    snapDamage.unusable = Unusable(snapPath, O_RDONLY);
    if (!snapDamage.unusable.empty()) snapDamage.aside = MoveAside(snapPath);
    journalDamage.unusable = Unusable(journal, O_RDWR);
    if (!journalDamage.unusable.empty()) journalDamage.aside = MoveAside(journal);
    if (!journalDamage.unusable.empty() && journalDamage.aside.empty()) {
        // It stays where it is, and so the journal cannot be written either:
        // nothing is read in place of what it holds.
        ReportMachineProblem("The " + m_name + " state file " + journal + " is damaged: " + journalDamage.Describe() +
                             ". It could not be moved aside (" + strerror(errno) +
                             "), so the state is neither read nor changed; move it somewhere safe.");
        return;
    }
    const bool haveSnapshot = snapDamage.unusable.empty() && ReadFileBytes(snapPath, snapshot);
    const bool snapshotGone = !haveSnapshot && snapDamage.unusable.empty() && errno == ENOENT;
    Header sh = haveSnapshot ? ParseHeader(snapshot) : Header{};
    m_snapshotSize = haveSnapshot ? (off_t)snapshot.size() : 0;

    std::string text;
    int fd = open(journal.c_str(), O_RDWR | O_CLOEXEC);
    const bool journalGone = fd < 0 && errno == ENOENT;
    struct stat st;
    bool usable = fd >= 0 && fstat(fd, &st) == 0 && ReadFrom(fd, 0, (size_t)st.st_size, text);
    Header jh = ParseHeader(text);
    // A file the lock file says was written under the epoch of the other one
    // (or under the only epoch there is) but that is not there was removed
    // behind the platform's back: what it held was acknowledged.
    if (journalGone && journalDamage.unusable.empty() && committed.epoch != 0 && committed.journal > 0 &&
        (!haveSnapshot || (sh.kind == HeaderKind::Good && EpochId(sh.epoch) == committed.epoch)) &&
        committed.journal > (haveSnapshot ? HeaderFor(sh.epoch).size() : 0)) {
        journalDamage.gone = true;
        journalDamage.missing = committed.journal;
    }
    if (snapshotGone && usable && jh.kind == HeaderKind::Good && committed.snapshot > 0 &&
        committed.epoch == EpochId(jh.epoch)) {
        snapDamage.gone = true;
        snapDamage.missing = committed.snapshot;
    }
    // Epochs that differ, both read from intact headers: the journal is older
    // than the snapshot and all it holds is in the snapshot.
    if (usable && haveSnapshot && sh.kind != HeaderKind::Damaged && jh.kind != HeaderKind::Damaged &&
        sh.epoch != jh.epoch)
        usable = false;

    RemoveUnrenamedCopies(folder, m_name, haveSnapshot && sh.kind != HeaderKind::Damaged ? EpochId(sh.epoch) : 0,
                          committed.epoch);

    reset();
    // A file shorter than the platform last wrote it was cut: what it lost
    // was acknowledged, so the cut is damage, never a writer that died.
    auto shortBy = [&committed](const Header& h, uint64_t committedLength, size_t length) -> uint64_t {
        if (h.kind != HeaderKind::Good || committed.epoch != EpochId(h.epoch) || committedLength <= length) return 0;
        return committedLength - length;
    };
    if (haveSnapshot) {
        snapDamage.header = sh.kind == HeaderKind::Damaged;
        snapDamage.missing = shortBy(sh, committed.snapshot, snapshot.size());
        if (sh.kind == HeaderKind::Older) {
            snapDamage.scan.refused = apply(std::string_view(snapshot).substr(sh.length));
            m_needsRewrite = true;
        } else {
            snapDamage.scan = ScanBlocks(snapshot, sh.length, false, apply);
        }
    }
    if (!usable) {
        // Missing, unreadable or older than the snapshot: start an empty one.
        if (fd >= 0) close(fd);
        text = HeaderFor(haveSnapshot && sh.kind != HeaderKind::Damaged ? sh.epoch : NewEpoch());
        jh = ParseHeader(text);
        Changing(lock);
        if (!AtomicWriteFile(journal, text)) return;
        fd = open(journal.c_str(), O_RDWR | O_CLOEXEC);
        if (fd < 0 || fstat(fd, &st) != 0) {
            if (fd >= 0) close(fd);
            return;
        }
    }
    journalDamage.header = jh.kind == HeaderKind::Damaged;
    if (!journalDamage.gone) journalDamage.missing = shortBy(jh, committed.journal, text.size());
    if (jh.kind == HeaderKind::Older) m_needsRewrite = true;
    journalDamage.scan = ScanBlocks(text, jh.length, true, apply);

    m_fd = fd;
    m_dev = st.st_dev;
    m_ino = st.st_ino;
    m_applied = (off_t)journalDamage.scan.taken;
    if (jh.kind == HeaderKind::Good) {
        m_epochId = EpochId(jh.epoch);
        if (haveSnapshot && sh.kind == HeaderKind::Good && sh.epoch == jh.epoch)
            m_snapshotCommitted = (uint64_t)snapshot.size();
        // Files read whole become what later cuts are measured against (a
        // lock file of the older layout learns them here); damaged ones are
        // written anew by the owner first.
        if (!snapDamage.Any() && !journalDamage.Any()) Commit(lock);
    }

    // Damage is told about and the file as it was kept aside; only then may
    // the owner write the state anew.
    auto report = [this](const std::string& path, const std::string& bytes, const Damage& damage) {
        if (!damage.Any()) return;
        std::string message = "The " + m_name + " state file " + path + " is damaged: " + damage.Describe() + ". ";
        if (!damage.unusable.empty()) {
            ReportMachineProblem(message +
                                 (damage.aside.empty() ? "It could not be moved aside"
                                                       : "It was moved aside as " + damage.aside) +
                                 "; the state is written anew from what the other file holds.");
            m_needsRewrite = true;
            return;
        }
        if (damage.gone) {
            // Nothing is left to keep aside.
            ReportMachineProblem(message + "The state is written anew from what the other file holds.");
            m_needsRewrite = true;
            return;
        }
        std::string aside = KeepAside(path, bytes);
        if (aside.empty()) {
            message += "It could not be copied aside (" + std::string(strerror(errno)) +
                    "), so it is left as it is; copy it somewhere safe and free the machine folder.";
        } else {
            message += "The damaged file was kept as " + aside +
                    "; everything else in it was read and the state is written anew without the damage.";
            m_needsRewrite = true;
        }
        ReportMachineProblem(message);
    };
    report(snapPath, snapshot, snapDamage);
    report(journal, text, journalDamage);
}

bool StateJournal::Append(MachineLock& lock, std::string_view body)
{
    if (m_fd < 0) return false;
    KillWhenStateChangeIsDue();
    Changing(lock);
    struct stat st;
    // A torn block left by a writer that died is cut off first.
    if (fstat(m_fd, &st) != 0 || (st.st_size != m_applied && ftruncate(m_fd, m_applied) != 0)) {
        Invalidate();
        return false;
    }
    std::string block = BlockFor(body);
    if (!WriteAt(m_fd, block, m_applied)) {
        // Cut what part got written; if even that fails, readers skip it as
        // a torn block and the next writer cuts it.
        int cut = ftruncate(m_fd, m_applied);
        (void)cut;
        Invalidate();
        return false;
    }
    m_applied += (off_t)block.size();
    Commit(lock);
    return true;
}

void StateJournal::Commit(MachineLock& lock)
{
    MachineLock::Committed c;
    c.epoch = m_epochId;
    c.journal = (uint64_t)m_applied;
    c.snapshot = m_snapshotCommitted;
    lock.SetCommitted(c);
}

bool StateJournal::WantsCompaction() const
{
    const off_t floor = 64 * 1024;
    return m_fd >= 0 && m_applied > (m_snapshotSize > floor ? m_snapshotSize : floor);
}

bool StateJournal::Compact(MachineLock& lock, const std::vector<std::string>& pieces)
{
    if (m_fd < 0) return false;
    Changing(lock);
    const std::string epoch = NewEpoch();
    std::string header = HeaderFor(epoch);
    std::string snapshot = header, body;
    for (const std::string& piece : pieces) {
        if (!body.empty() && body.size() + piece.size() > kBlockTarget) {
            snapshot += BlockFor(body);
            body.clear();
        }
        body += piece;
    }
    if (!body.empty()) snapshot += BlockFor(body);
    // The lengths are set before the files: until both are renamed in, the
    // files of the older epoch are not measured against them.
    MachineLock::Committed c;
    c.epoch = EpochId(epoch);
    c.journal = header.size();
    c.snapshot = snapshot.size();
    lock.SetCommitted(c);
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
    m_applied = (off_t)header.size();
    m_snapshotSize = (off_t)snapshot.size();
    m_epochId = c.epoch;
    m_snapshotCommitted = c.snapshot;
    m_needsRewrite = false;
    return true;
}

}  // namespace kw
