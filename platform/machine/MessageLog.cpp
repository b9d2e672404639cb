/*
 * Keeps the machine's message log as a text file of escaped, tab-separated title and text records
 * in the machine folder. Every call that touches the file first takes the machine lock named
 * "messages" and gives up when that lock is not usable, so appends, reads and clearing from
 * different processes do not interleave. AppendMessageLog escapes before writing and
 * ReadMessageLog unescapes after splitting lines, so titles and texts may hold tabs and line
 * breaks. ReportMachineProblem writes to standard error first, then to the log, and reports on
 * standard error again when the log write fails.
 */
#include "machine/MessageLog.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "machine/FileIo.h"
#include "machine/Folder.h"
#include "machine/Lock.h"

namespace kw {

namespace {

std::string LogPath() { return MachineFolder() + "/messages.log"; }

// One record per line: title, a tab, text; backslash, tab, CR and LF
// written as \\ \t \r \n.
std::string Escape(const std::string& s)
{
    std::string out;
    for (char c : s) {
        switch (c) {
        case '\\': out += "\\\\"; break;
        case '\t': out += "\\t"; break;
        case '\r': out += "\\r"; break;
        case '\n': out += "\\n"; break;
        default: out += c;
        }
    }
    return out;
}

// Reverses Escape: a backslash takes the next character, turning t, r and n into tab, CR and LF
// and any other character into itself, so "\\" gives one backslash; a backslash at the very end is
// kept as it is.
std::string Unescape(const std::string& s)
{
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '\\' && i + 1 < s.size()) {
            char c = s[++i];
            out += c == 't' ? '\t' : c == 'r' ? '\r' : c == 'n' ? '\n' : c;
        } else {
            out += s[i];
        }
    }
    return out;
}

}  // namespace

bool AppendMessageLog(const std::string& title, const std::string& text)
{
    const std::string record = Escape(title) + "\t" + Escape(text) + "\n";
    MachineLock lock("messages");
    if (!lock.Usable()) return false;
    int fd = open(LogPath().c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    // The size before writing is the length the file is cut back to if a write fails; a 120-byte
    // log stays 120 bytes after a failed partial append.
    struct stat st;
    if (fstat(fd, &st) != 0) {
        int e = errno;
        close(fd);
        errno = e;
        return false;
    }
    size_t off = 0;
    while (off < record.size()) {
        ssize_t n = write(fd, record.data() + off, record.size() - off);
        // Interrupted writes are retried, and a short write continues from off with the rest of
        // the record.
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            // A write of zero bytes is reported as ENOSPC, so errno still carries a reason when
            // the call returns false.
            int e = n == 0 ? ENOSPC : errno;
            // A part of a record would run into the next one.
            int cut = ftruncate(fd, st.st_size);
            (void)cut;
            close(fd);
            errno = e;
            return false;
        }
        off += (size_t)n;
    }
    if (close(fd) != 0) return false;
    return true;
}

std::vector<std::pair<std::string, std::string>> ReadMessageLog()
{
    std::vector<std::pair<std::string, std::string>> out;
    std::string text;
    MachineLock lock("messages");
    if (!lock.Usable() || !ReadFileBytes(LogPath(), text)) return out;
    size_t pos = 0;
    // Lines without a tab are skipped, and a last line without a newline is still read; a missing
    // or unreadable log gives an empty list.
    while (pos < text.size()) {
        size_t end = text.find('\n', pos);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(pos, end - pos);
        pos = end + 1;
        size_t tab = line.find('\t');
        if (tab == std::string::npos) continue;
        out.emplace_back(Unescape(line.substr(0, tab)), Unescape(line.substr(tab + 1)));
    }
    return out;
}

void ClearMessageLog()
{
    MachineLock lock("messages");
    // Removing the file is the clearing; the next append creates it again through O_CREAT.
    if (lock.Usable()) unlink(LogPath().c_str());
}

void ReportMachineProblem(const std::string& text)
{
    fprintf(stderr, "kw-platform: %s\n", text.c_str());
    fflush(stderr);
    if (!AppendMessageLog("Machine state", text))
        fprintf(stderr, "kw-platform: the message log of %s cannot be written either (%s)\n", MachineFolder().c_str(),
                strerror(errno));
}

}  // namespace kw
