#include "machine/Paths.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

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

}  // namespace

std::string ToHostPath(std::u16string_view win)
{
    std::string base;
    std::u16string_view rest = win;
    if (win.size() >= 2 && win[1] == u':' &&
        ((win[0] >= u'a' && win[0] <= u'z') || (win[0] >= u'A' && win[0] <= u'Z'))) {
        char16_t drive = FoldLower(win[0]);
        base = drive == u'z' ? std::string("/") : MachineFolder() + "/drive_" + (char)drive;
        rest = win.substr(2);
    } else if (!win.empty() && (win[0] == u'/' || (win[0] == u'\\' && !(win.size() > 1 && win[1] == u'\\')))) {
        base = win[0] == u'/' ? "/" : MachineFolder() + "/drive_c";
    }
    // Split on both separators; drop empty components and ".". A ".." takes
    // back the component before it and stays at the root of a drive, as on
    // the platform, so no path leaves the drive's folder; only a relative
    // path keeps a leading "..".
    std::string path = base;
    std::vector<size_t> starts;  // where each component taken back by ".." begins in path
    std::u16string comp;
    auto flush = [&]() {
        if (comp.empty() || comp == u".") {
        } else if (comp == u"..") {
            if (!starts.empty()) {
                path.resize(starts.back());
                starts.pop_back();
            } else if (base.empty()) {
                path += path.empty() ? ".." : "/..";
            }
        } else {
            starts.push_back(path.size());
            AppendComponent(path, comp);
        }
        comp.clear();
    };
    for (char16_t c : rest) {
        if (c == u'\\' || c == u'/') flush();
        else comp += c;
    }
    flush();
    if (path.empty()) path = base.empty() ? "." : base;
    bool trailing = !win.empty() && (win.back() == u'\\' || win.back() == u'/');
    if (trailing && path.back() != '/') path += '/';
    return path;
}

bool ValidPathName(std::u16string_view win)
{
    for (size_t i = 0; i < win.size(); ++i) {
        const char16_t c = win[i];
        if (c == u':' && i == 1) continue;  // the drive's colon
        if (c == u'<' || c == u'>' || c == u':' || c == u'"' || c == u'|' || c == u'?' || c == u'*') return false;
    }
    return true;
}

std::u16string FromHostPath(const std::string& host)
{
    std::string abs = host;
    if (abs.empty() || abs[0] != '/') {
        char cwd[4096];
        if (getcwd(cwd, sizeof cwd)) abs = std::string(cwd) + "/" + abs;
    }
    std::string driveC = MachineFolder() + "/drive_c";
    std::u16string out;
    std::string rest;
    if (abs.compare(0, driveC.size(), driveC) == 0 && (abs.size() == driveC.size() || abs[driveC.size()] == '/')) {
        out = u"C:";
        rest = abs.substr(driveC.size());
    } else {
        out = u"Z:";
        rest = abs;
    }
    if (rest.empty()) return out + u"\\";
    for (char16_t c : Utf8ToUtf16(rest)) out += c == u'/' ? u'\\' : c;
    return out;
}

}  // namespace kw
