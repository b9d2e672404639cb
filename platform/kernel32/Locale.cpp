// Locale information and code pages. The machine is an English (United
// States) one unless a test sets the decimal separator or measurement.
#include <iconv.h>

#include <cerrno>
#include <cstring>
#include <mutex>
#include <string>

#include "machine/Machine.h"
#include "platform_test.h"
#include "winbase.h"
#include "winnls.h"

namespace {
// Guards g_decimal and g_measure, which LocaleValue reads and PlatTest_SetLocale writes from any
// thread.
std::mutex g_localeMutex;
// Each thread starts at 0x0409. SetThreadLocale changes only the calling thread's copy, and
// ResolveCodePage reads it only for CP_THREAD_ACP.
thread_local LCID t_threadLocale = 0x0409;

// CP_THREAD_ACP is the ANSI code page of the calling thread's locale.
UINT ResolveCodePage(UINT codePage)
{
    // Every other value passes through unchanged, CP_ACP included; the converters decide
    // afterwards which code pages they accept.
    if (codePage != CP_THREAD_ACP)
        return codePage;
    // The mask keeps the low ten bits of the locale id. For example, 0x0804 & 0x3FF = 0x04 gives
    // 936, 0x0411 gives 0x11 and so 932, and 0x0409 gives 0x09 and falls to 1252.
    switch (t_threadLocale & 0x3FF) {   // primary language
    case 0x04: return 936;               // Chinese
    case 0x11: return 932;               // Japanese
    default: return 1252;
    }
}
// The thousands and list separators are derived from this value in LocaleValue, so a test that
// changes it changes all three.
std::u16string g_decimal = u".";
// Holds only 0 or 1, because PlatTest_SetLocale folds every nonzero measure to 1.
int g_measure = 1;

// Fills out with the text for one LCTYPE and holds the mutex for the lookup. Any type not listed
// returns false, which GetLocaleInfoW reports as ERROR_INVALID_FLAGS.
bool LocaleValue(LCTYPE type, std::u16string& out)
{
    std::lock_guard<std::mutex> lock(g_localeMutex);
    switch (type) {
    case LOCALE_IMEASURE: out = g_measure == 0 ? u"0" : u"1"; return true;
    case LOCALE_SDECIMAL: out = g_decimal; return true;
    // With "," as the decimal separator, the thousands separator is "." and the list separator is
    // ";". With any other decimal, both are ",".
    case LOCALE_STHOUSAND: out = g_decimal == u"," ? u"." : u","; return true;
    case LOCALE_SLIST: out = g_decimal == u"," ? u";" : u","; return true;
    case LOCALE_ILANGUAGE: out = u"0409"; return true;
    case LOCALE_SLANGUAGE: out = u"English (United States)"; return true;
    case LOCALE_SENGLANGUAGE: out = u"English"; return true;
    case LOCALE_SABBREVLANGNAME: out = u"ENU"; return true;
    case LOCALE_SNAME: out = u"en-US"; return true;
    case LOCALE_IDIGITS: out = u"2"; return true;
    case LOCALE_ILZERO: out = u"1"; return true;
    default: return false;
    }
}
// Double-byte code pages go through the C library's converters.
const char* IconvCharset(UINT codePage)
{
    // Only these three code pages have a converter. A null result tells WideCharToMultiByte and
    // MultiByteToWideChar that the code page is unsupported.
    switch (codePage) {
    case 932: return "CP932";
    case 936: return "CP936";
    case 54936: return "GB18030";
    default: return nullptr;
    }
}

// Lead bytes of Shift-JIS, whose invalid pairs are replaced as one character.
bool IsSjisLead(unsigned char b)
{
    // The accepted ranges are 0x81–0x9F and 0xE0–0xFC.
    return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
}

// Bytes of a double-byte code page to UTF-16. An invalid sequence fails when
// bStrict is set, else it becomes the code page's default character. false
// with the last error set on failure.
bool DecodeDoubleByte(UINT codePage, std::string_view in, bool bStrict, std::u16string& out)
{
    // Callers reach this only with a code page that IconvCharset knows. A converter that cannot be
    // opened is still reported as ERROR_INVALID_PARAMETER.
    iconv_t cd = iconv_open("UTF-16LE", IconvCharset(codePage));
    if (cd == (iconv_t)-1) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    // Code page 932 replaces bad input with U+30FB; the other code pages use U+FFFD.
    const char16_t replacement = codePage == 932 ? u'\u30FB' : u'\uFFFD';
    char* src = const_cast<char*>(in.data());
    size_t srcLeft = in.size();
    char16_t buf[256];
    bool ok = true;
    while (srcLeft > 0) {
        char* dst = reinterpret_cast<char*>(buf);
        size_t dstLeft = sizeof buf;
        const size_t rc = iconv(cd, &src, &srcLeft, &dst, &dstLeft);
        // Appends before the result is checked, so characters converted ahead of an error or a
        // full buffer are kept.
        out.append(buf, (sizeof buf - dstLeft) / sizeof(char16_t));
        // Success, or E2BIG when the 256-unit buffer is full, loops on. iconv has already advanced
        // src and srcLeft, so the loop ends once the input is used up.
        if (rc != (size_t)-1 || errno == E2BIG)
            continue;
        // EILSEQ, or EINVAL for a sequence cut short by the end of the input.
        if (bStrict) {
            ok = false;
            break;
        }
        // In lenient mode each bad spot costs one replacement. For 932, a lead byte with a second
        // byte after it skips both: bytes 0x81 0x20 give one U+30FB. Every other case skips a
        // single byte.
        out.push_back(replacement);
        const size_t skip = codePage == 932 && srcLeft >= 2 && IsSjisLead((unsigned char)*src) ? 2 : 1;
        src += skip;
        srcLeft -= skip;
    }
    iconv_close(cd);
    // The error is set after iconv_close, so closing cannot disturb it.
    if (!ok) SetLastError(ERROR_NO_UNICODE_TRANSLATION);
    return ok;
}

// UTF-16 to a double-byte code page; a character the code page lacks becomes
// the default character.
bool EncodeDoubleByte(UINT codePage, std::u16string_view in, char def, std::string& out, BOOL* pUsedDefault)
{
    iconv_t cd = iconv_open(IconvCharset(codePage), "UTF-16LE");
    if (cd == (iconv_t)-1) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    // The input is handed to iconv as raw bytes, so srcLeft counts bytes, two per UTF-16 unit.
    char* src = reinterpret_cast<char*>(const_cast<char16_t*>(in.data()));
    size_t srcLeft = in.size() * sizeof(char16_t);
    char buf[512];
    while (srcLeft > 0) {
        char* dst = buf;
        size_t dstLeft = sizeof buf;
        const size_t rc = iconv(cd, &src, &srcLeft, &dst, &dstLeft);
        out.append(buf, sizeof buf - dstLeft);
        if (rc != (size_t)-1 || errno == E2BIG)
            continue;
        // The unconvertible character becomes def, which is the caller's lpDefaultChar or '?', and
        // the used-default flag is raised.
        out.push_back(def);
        *pUsedDefault = TRUE;
        // A surrogate pair counts as one character.
        const char16_t c = *reinterpret_cast<const char16_t*>(src);
        // A high surrogate with its partner still in the input skips 4 bytes. For example, U+1F600
        // (D83D DE00) becomes one default character, not two. Anything else skips 2 bytes.
        const size_t skip = (c >= 0xD800 && c <= 0xDBFF && srcLeft >= 4) ? 4 : 2;
        src += skip;
        // Clamps at zero so an odd leftover byte count cannot wrap around.
        srcLeft = srcLeft >= skip ? srcLeft - skip : 0;
    }
    iconv_close(cd);
    // Once the converter opens, this function always succeeds; characters the code page lacks
    // never fail it.
    return true;
}

}  // namespace

extern "C" {

int GetLocaleInfoW(LCID, LCTYPE LCType, LPWSTR lpLCData, int cchData)
{
    // LOCALE_RETURN_NUMBER asks for a DWORD instead of text. Both flags are stripped before the
    // lookup, and the LCID is ignored, so every locale gives the same answers.
    bool number = (LCType & LOCALE_RETURN_NUMBER) != 0;
    LCTYPE type = LCType & ~(LOCALE_RETURN_NUMBER | LOCALE_NOUSEROVERRIDE);
    std::u16string v;
    // A bad size or buffer gives ERROR_INVALID_PARAMETER. An unknown type gives
    // ERROR_INVALID_FLAGS.
    if (cchData < 0 || (cchData > 0 && !lpLCData) || !LocaleValue(type, v)) {
        SetLastError(cchData < 0 || (cchData > 0 && !lpLCData) ? ERROR_INVALID_PARAMETER : ERROR_INVALID_FLAGS);
        return 0;
    }
    if (number) {
        if (type != LOCALE_IMEASURE && type != LOCALE_ILANGUAGE && type != LOCALE_IDIGITS && type != LOCALE_ILZERO) {
            SetLastError(ERROR_INVALID_FLAGS);
            return 0;
        }
        // Sizes count WCHARs, and a DWORD fills two of them, so a size query answers 2.
        if (cchData == 0) return 2;
        if (cchData < 2) {
            SetLastError(ERROR_INSUFFICIENT_BUFFER);
            return 0;
        }
        // ILANGUAGE is read as hex ("0409" becomes 0x409); the other types are read as decimal
        // ("2" becomes 2). The memcpy writes 4 bytes across two WCHARs.
        DWORD n = (DWORD)std::stoul(kw::Utf16ToUtf8(v), nullptr, type == LOCALE_ILANGUAGE ? 16 : 10);
        memcpy(lpLCData, &n, sizeof n);
        return 2;
    }
    // The count includes the terminator, so "en-US" needs 6.
    int need = (int)v.size() + 1;
    if (cchData == 0) return need;
    if (cchData < need) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    memcpy(lpLCData, v.c_str(), need * sizeof(char16_t));
    return need;
}

int GetLocaleInfoA(LCID Locale, LCTYPE LCType, LPSTR lpLCData, int cchData)
{
    WCHAR w[128];
    // Drops LOCALE_RETURN_NUMBER, so the ANSI form always returns text. It is fetched into 128
    // WCHARs, then converted, and then measured in bytes.
    if (!GetLocaleInfoW(Locale, LCType & ~LOCALE_RETURN_NUMBER, w, 128)) return 0;
    std::string a = kw::ToAcp(kw::View(w));
    int need = (int)a.size() + 1;
    if (cchData == 0) return need;
    if (!lpLCData || cchData < need) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    memcpy(lpLCData, a.c_str(), need);
    return need;
}

// Stays fixed at 0x0409 whatever SetThreadLocale was given.
LCID GetUserDefaultLCID() { return 0x0409; }
LCID GetSystemDefaultLCID() { return 0x0409; }
LCID GetThreadLocale() { return t_threadLocale; }

BOOL SetThreadLocale(LCID Locale)
{
    // Accepts any value. It only affects how CP_THREAD_ACP resolves on this thread.
    t_threadLocale = Locale;
    return TRUE;
}
LANGID GetUserDefaultUILanguage() { return 0x0409; }
LANGID GetUserDefaultLangID() { return 0x0409; }
UINT GetACP() { return 1252; }
UINT GetOEMCP() { return 437; }

int WideCharToMultiByte(UINT CodePage, DWORD, LPCWSTR lpWideCharStr, int cchWideChar, LPSTR lpMultiByteStr,
                        int cbMultiByte, LPCSTR lpDefaultChar, LPBOOL lpUsedDefaultChar)
{
    if (!lpWideCharStr || cchWideChar == 0 || cbMultiByte < 0 || (cbMultiByte > 0 && !lpMultiByteStr)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    // Resolves before dispatching, so a thread locale of 0x0804 sends CP_THREAD_ACP to the iconv
    // path as 936.
    CodePage = ResolveCodePage(CodePage);
    // A negative count means the string is null-terminated. The terminator is converted too, so
    // the result and the returned count include a zero byte.
    size_t n = cchWideChar < 0 ? kw::Wcslen(lpWideCharStr) + 1 : (size_t)cchWideChar;
    std::u16string_view in(lpWideCharStr, n);
    std::string out;
    BOOL usedDefault = FALSE;
    if (CodePage == CP_UTF8) {
        out = kw::Utf16ToUtf8(in);
    } else if (CodePage == CP_ACP || CodePage == CP_THREAD_ACP || CodePage == 1252 || CodePage == CP_OEMCP) {
        char def = lpDefaultChar ? *lpDefaultChar : '?';
        // Converts one UTF-16 unit at a time, so CP_OEMCP gets the same mapping as 1252, and each
        // half of a surrogate pair is mapped on its own.
        for (char16_t c : in) {
            std::string one = kw::ToAcp(std::u16string_view(&c, 1));
            // A "?" produced for anything other than '?' itself is taken as unmappable and is
            // swapped for the default character.
            if (one == "?" && c != u'?') {
                one[0] = def;
                usedDefault = TRUE;
            }
            out += one;
        }
    } else if (IconvCharset(CodePage)) {
        if (!EncodeDoubleByte(CodePage, in, lpDefaultChar ? *lpDefaultChar : '?', out, &usedDefault)) return 0;
    } else {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    if (lpUsedDefaultChar) *lpUsedDefaultChar = usedDefault;
    // A size query (cbMultiByte 0) converts everything but writes nothing, and returns the byte
    // count.
    if (cbMultiByte == 0) return (int)out.size();
    // No partial output: a buffer that is too small receives nothing, and the call returns 0.
    if (out.size() > (size_t)cbMultiByte) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    memcpy(lpMultiByteStr, out.data(), out.size());
    return (int)out.size();
}

int MultiByteToWideChar(UINT CodePage, DWORD dwFlags, LPCSTR lpMultiByteStr, int cbMultiByte, LPWSTR lpWideCharStr,
                        int cchWideChar)
{
    if (!lpMultiByteStr || cbMultiByte == 0 || cchWideChar < 0 || (cchWideChar > 0 && !lpWideCharStr)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    CodePage = ResolveCodePage(CodePage);
    size_t n = cbMultiByte < 0 ? strlen(lpMultiByteStr) + 1 : (size_t)cbMultiByte;
    std::string_view in(lpMultiByteStr, n);
    std::u16string out;
    if (CodePage == CP_UTF8) out = kw::Utf8ToUtf16(in);
    else if (CodePage == CP_ACP || CodePage == CP_THREAD_ACP || CodePage == 1252 || CodePage == CP_OEMCP) out = kw::Acp(in);
    else if (IconvCharset(CodePage)) {
        // dwFlags is read only here. MB_ERR_INVALID_CHARS makes an invalid double-byte sequence
        // fail the call instead of being replaced.
        if (!DecodeDoubleByte(CodePage, in, (dwFlags & MB_ERR_INVALID_CHARS) != 0, out)) return 0;
    } else {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    // Counts here are UTF-16 units, not bytes.
    if (cchWideChar == 0) return (int)out.size();
    if (out.size() > (size_t)cchWideChar) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    memcpy(lpWideCharStr, out.data(), out.size() * sizeof(char16_t));
    return (int)out.size();
}

// A test hook. A null separator keeps the current decimal, a negative measure keeps the current
// measure, and any other nonzero measure is stored as 1.
void PlatTest_SetLocale(LPCWSTR decimalSeparator, int measure)
{
    std::lock_guard<std::mutex> lock(g_localeMutex);
    if (decimalSeparator) g_decimal = kw::View(decimalSeparator);
    if (measure >= 0) g_measure = measure ? 1 : 0;
}

}  // extern "C"
