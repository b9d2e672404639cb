// C run-time streams opened by Windows path, with the encoding marks of the
// "ccs=" modes.
#include <cerrno>
#include <cstdio>
#include <string>

#include "crt_wide.h"
#include "machine/Machine.h"

errno_t _wfopen_s(FILE** pFile, const char16_t* filename, const char16_t* mode)
{
    if (!pFile) return EINVAL;
    *pFile = nullptr;
    if (!filename || !mode || !*filename) return EINVAL;
    std::string m = kw::Utf16ToUtf8(kw::View(mode));
    // The stdio mode is whatever precedes the first comma. Any ccs= part runs to the end of the
    // string and is trimmed of trailing blanks and upper-cased, so "utf-8" is accepted.
    std::string base = m.substr(0, m.find(','));
    std::string ccs;
    size_t at = m.find("ccs=");
    if (at != std::string::npos) {
        ccs = m.substr(at + 4);
        while (!ccs.empty() && (ccs.back() == ' ' || ccs.back() == '\t')) ccs.pop_back();
        for (auto& c : ccs) c = (char)toupper((unsigned char)c);
        if (ccs != "UTF-16LE" && ccs != "UNICODE" && ccs != "UTF-8") return EINVAL;
    }
    std::string mode8;
    for (char c : base)
        if (c == 'r' || c == 'w' || c == 'a' || c == '+' || c == 'b' || c == 'x') mode8 += c;
    if (mode8.empty() || (mode8[0] != 'r' && mode8[0] != 'w' && mode8[0] != 'a')) return EINVAL;
    // An encoded stream is opened in binary, so "w, ccs=UTF-8" becomes "wb".
    if (!ccs.empty() && mode8.find('b') == std::string::npos) mode8 += 'b';
    // kw::FileChangePoint runs before any open that can write, which is every mode except r
    // without +.
    if (mode8[0] != 'r' || mode8.find('+') != std::string::npos) kw::FileChangePoint();
    std::string path;
    if (!kw::ResolvePath(kw::View(filename), path)) return EINVAL;
    FILE* f = fopen(path.c_str(), mode8.c_str());
    if (!f) return errno;
    // Only w modes write an encoding mark: three bytes for UTF-8, two for UTF-16LE or UNICODE. The
    // r and a modes add none. A failed write closes the file and returns errno, or EIO when errno
    // is zero.
    if (!ccs.empty() && mode8[0] == 'w') {
        bool utf8 = ccs == "UTF-8";
        const char* bom = utf8 ? "\xEF\xBB\xBF" : "\xFF\xFE";
        if (fwrite(bom, 1, utf8 ? 3 : 2, f) != (utf8 ? 3u : 2u)) {
            int e = errno ? errno : EIO;
            fclose(f);
            return e;
        }
    }
    *pFile = f;
    return 0;
}

FILE* _wfopen(const char16_t* filename, const char16_t* mode)
{
    FILE* f = nullptr;
    errno_t e = _wfopen_s(&f, filename, mode);
    // errno is set only on failure; on success it is left as it was.
    if (e) errno = e;
    return f;
}
