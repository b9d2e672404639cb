/*
 * Maps Windows-style paths onto the host file system: a drive letter other than Z selects
 * "<machine>/drive_<letter>", and Z: selects the host root. FullWindowsPath turns any path into a
 * normalized full path using the process's current folder. ToHostPath walks that result component
 * by component through AppendComponent, which prefers an existing entry that matches ignoring
 * case. FromHostPath goes the other way. The current folder is shared state guarded by a mutex;
 * until SetCurrentDirectoryPath is called, CurrentDirectory derives it from the host working
 * folder.
 */
#include "machine/Paths.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <mutex>
#include <vector>

#include "machine/Folder.h"
#include "machine/Text.h"

namespace kw {

namespace {

// Appends one component to a Linux path, taking an existing entry that
// matches ignoring case when the exact name does not exist.
void AppendComponent(std::string& path, const std::u16string& comp)
{
    std::string name = Utf16ToUtf8(comp);
    std::string exact = path + (path.empty() || path.back() == '/' ? "" : "/") + name;
    struct stat st;
    if (lstat(exact.c_str(), &st) == 0) {
        path = exact;
        return;
    }
    // The first entry in readdir order that matches ignoring case wins. With "<m>/drive_c" and
    // "Foo" where only "foo" exists, the path becomes ".../drive_c/foo"; with no match it becomes
    // ".../Foo", keeping the given spelling for an entry that does not exist.
    DIR* d = opendir(path.empty() ? "." : path.c_str());
    if (d) {
        while (dirent* e = readdir(d)) {
            if (EqualNoCase(Utf8ToUtf16(e->d_name), comp)) {
                std::string found = path + (path.empty() || path.back() == '/' ? "" : "/") + e->d_name;
                closedir(d);
                path = found;
                return;
            }
        }
        closedir(d);
    }
    path = exact;
}

// The current folder once the process set one.
std::mutex g_currentMutex;
// g_currentSet tells an empty g_current apart from none being set; both are read and written only
// under g_currentMutex.
bool g_currentSet = false;
std::u16string g_current;

bool HasDrive(std::u16string_view win)
{
    return win.size() >= 2 && win[1] == u':' &&
           ((win[0] >= u'a' && win[0] <= u'z') || (win[0] >= u'A' && win[0] <= u'Z'));
}

}  // namespace

std::u16string CurrentDirectory()
{
    {
        std::lock_guard<std::mutex> lock(g_currentMutex);
        // The inner scope releases the lock before getcwd, so the fallback runs unlocked.
        if (g_currentSet) return g_current;
    }
    char cwd[4096];
    if (getcwd(cwd, sizeof cwd)) {
        std::u16string started = FromHostPath(cwd);
        // FromHostPath gives a path starting with C: only for folders under drive_c, so any other
        // start folder falls back to C:\.
        if (FoldLower(started[0]) == u'c') return started;
    }
    return u"C:\\";
}

void SetCurrentDirectoryPath(const std::u16string& fullPath)
{
    std::lock_guard<std::mutex> lock(g_currentMutex);
    g_current = fullPath;
    g_currentSet = true;
}

std::u16string FullWindowsPath(std::u16string_view win)
{
    std::u16string full;
    // With current folder "C:\x": "\a" becomes "C:\a" (the current drive only), and "a" becomes
    // "C:\x\a".
    if (HasDrive(win)) {
        full = win;
    } else if (!win.empty() && win[0] == u'/') {
        full = u"Z:" + std::u16string(win);
    } else {
        const std::u16string current = CurrentDirectory();
        if (!win.empty() && win[0] == u'\\' && !(win.size() > 1 && win[1] == u'\\'))
            full = current.substr(0, 2) + std::u16string(win);
        else
            full = current + u"\\" + std::u16string(win);
    }
    // Split on both separators; drop empty components and ".". A ".." takes
    // back the component before it and stays at the root of the drive, as on
    // the platform, so no path leaves the drive's folder.
    std::vector<std::u16string> parts;
    std::u16string comp;
    // Starts at 2 to skip the drive letter and colon. For example, "C:\x\a\..\.\b" gives parts x
    // and b and so "C:\x\b", and "C:\.." gives "C:\".
    for (size_t i = 2; i <= full.size(); ++i) {
        if (i == full.size() || full[i] == u'\\' || full[i] == u'/') {
            if (comp == u"..") {
                if (!parts.empty()) parts.pop_back();
            } else if (!comp.empty() && comp != u".") {
                parts.push_back(comp);
            }
            comp.clear();
        } else {
            comp += full[i];
        }
    }
    std::u16string out = full.substr(0, 2) + u"\\";
    for (size_t i = 0; i < parts.size(); ++i) out += (i ? u"\\" : u"") + parts[i];
    // A trailing separator on the input is kept: "a\" with current folder "C:\x" gives "C:\x\a\".
    if (!win.empty() && (win.back() == u'\\' || win.back() == u'/') && out.back() != u'\\') out += u'\\';
    return out;
}

std::string ToHostPath(std::u16string_view win)
{
    const std::u16string full = FullWindowsPath(win);
    const char16_t drive = FoldLower(full[0]);
    // The drive letter is lowered, so "D:\" and "d:\" reach the same drive_d folder.
    std::string path = drive == u'z' ? std::string("/") : MachineFolder() + "/drive_" + (char)drive;
    std::u16string comp;
    // Index 3 skips the "X:\" prefix that FullWindowsPath always produces.
    for (size_t i = 3; i <= full.size(); ++i) {
        if (i == full.size() || full[i] == u'\\') {
            if (!comp.empty()) AppendComponent(path, comp);
            comp.clear();
        } else {
            comp += full[i];
        }
    }
    if (full.back() == u'\\' && path.back() != '/') path += '/';
    return path;
}

bool ValidPathName(std::u16string_view win)
{
    for (size_t i = 0; i < win.size(); ++i) {
        const char16_t c = win[i];
        // A colon passes only as the second character: "C:\a" is valid while "a:b" and "C:\a:b"
        // are not.
        if (c == u':' && i == 1) continue;  // the drive's colon
        if (c == u'<' || c == u'>' || c == u':' || c == u'"' || c == u'|' || c == u'?' || c == u'*') return false;
    }
    return true;
}

std::u16string FromHostPath(const std::string& host)
{
    std::string abs = host;
    // A relative host path is joined to the working folder; if getcwd fails, it is used as given.
    if (abs.empty() || abs[0] != '/') {
        char cwd[4096];
        if (getcwd(cwd, sizeof cwd)) abs = std::string(cwd) + "/" + abs;
    }
    std::string driveC = MachineFolder() + "/drive_c";
    std::u16string out;
    std::string rest;
    // The check on the character after the prefix keeps "<machine>/drive_cx" from being read as
    // drive C.
    if (abs.compare(0, driveC.size(), driveC) == 0 && (abs.size() == driveC.size() || abs[driveC.size()] == '/')) {
        out = u"C:";
        rest = abs.substr(driveC.size());
    } else {
        out = u"Z:";
        rest = abs;
    }
    // "<machine>/drive_c" gives "C:\", and "/tmp/a" gives "Z:\tmp\a".
    if (rest.empty()) return out + u"\\";
    for (char16_t c : Utf8ToUtf16(rest)) out += c == u'/' ? u'\\' : c;
    return out;
}

}  // namespace kw
