/*
 * Turns a UTF-16 printf format and its arguments into UTF-16 text by the Windows wide rules. For
 * each directive, the flags, width and precision are parsed and rebuilt into a narrow directive
 * string. Numbers are then formatted by the C library's snprintf into a narrow buffer and widened
 * with Utf8ToUtf16, while characters, strings and pointers are assembled directly and padded by
 * Pad. FormatWide works on its own copy of the argument list, so the caller's va_list is left
 * where it was.
 */
#include "crt/Format.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "machine/Machine.h"

namespace kw {

namespace {

// Appends body padded to width characters: on the right with spaces when left is set, otherwise on
// the left with fill. A body already as wide or wider is appended whole. For example, width 6 and
// body "ab" add four pad characters.
void Pad(std::u16string& out, const std::u16string& body, int width, bool left, char16_t fill = u' ')
{
    int pad = width - (int)body.size();
    if (pad <= 0) {
        out += body;
        return;
    }
    if (left) {
        out += body;
        out.append((size_t)pad, u' ');
    } else {
        out.append((size_t)pad, fill);
        out += body;
    }
}

}  // namespace

bool FormatWide(std::u16string& out, const char16_t* fmt, va_list ap)
{
    if (!fmt) return false;
    va_list args;
    va_copy(args, ap);
    for (const char16_t* p = fmt; *p; ++p) {
        if (*p != u'%') {
            out += *p;
            continue;
        }
        ++p;
        // %% writes one percent sign and takes no argument.
        if (*p == u'%') {
            out += u'%';
            continue;
        }
        std::string flags;
        while (*p == u'-' || *p == u'+' || *p == u' ' || *p == u'#' || *p == u'0') flags += (char)*p++;
        int width = -1;
        // A * width takes an int argument, and a negative one means left justification, so "%*d"
        // with -4 becomes flags "-" and width 4.
        if (*p == u'*') {
            width = va_arg(args, int);
            if (width < 0) {
                flags += '-';
                width = -width;
            }
            ++p;
        } else {
            while (*p >= u'0' && *p <= u'9') width = (width < 0 ? 0 : width * 10) + (*p++ - u'0');
        }
        int prec = -1;
        if (*p == u'.') {
            ++p;
            prec = 0;
            // A * precision takes an int; a negative one leaves prec below zero, so no precision
            // goes into the directive.
            if (*p == u'*') {
                prec = va_arg(args, int);
                ++p;
            } else {
                while (*p >= u'0' && *p <= u'9') prec = prec * 10 + (*p++ - u'0');
            }
        }
        // Length: h, hh, l, ll, L, z, j, t, I, I32, I64.
        int len = 0;  // 0 int, 1 short/char text narrow, 2 long, 3 long long, 4 size_t, 5 wide text
        bool narrowText = false, wideText = false;
        // Length prefixes may repeat, and the last one that sets len wins. h and l also mark the
        // text width for %c and %s, and len 6 (from L) matters only to the floating conversions.
        for (;;) {
            if (*p == u'h') { narrowText = true; ++p; if (*p == u'h') ++p; }
            else if (*p == u'l') { wideText = true; ++p; len = 2; if (*p == u'l') { ++p; len = 3; } }
            else if (*p == u'L') { ++p; len = 6; }
            else if (*p == u'z' || *p == u't' || *p == u'j') { ++p; len = 4; }
            else if (*p == u'I') {
                ++p;
                if (p[0] == u'6' && p[1] == u'4') { p += 2; len = 3; }
                else if (p[0] == u'3' && p[1] == u'2') { p += 2; len = 0; }
                else len = 4;
            } else break;
        }
        char16_t conv = *p;
        // A format that ends inside a directive stops the loop; the text built so far is kept and
        // the result is still true.
        if (!conv) break;
        bool left = flags.find('-') != std::string::npos;
        // The rebuilt directive keeps flags, width and precision: "%-5d" with 42 rebuilds as "%-5"
        // plus "d", and snprintf gives "42   ".
        std::string directive = "%" + flags;
        if (width >= 0) directive += std::to_string(width);
        if (prec >= 0) directive += "." + std::to_string(prec);
        char buf[512];
        switch (conv) {
        case u'd': case u'i': case u'u': case u'x': case u'X': case u'o': {
            bool sgn = conv == u'd' || conv == u'i';
            // The length is re-added in its C form (ll, l, z) so snprintf reads the same type that
            // va_arg takes below; with no length, or with h or hh, the argument is a plain int.
            std::string s = directive + (len == 3 ? "ll" : len == 2 ? "l" : len == 4 ? "z" : "") + (char)conv;
            if (len == 3) {
                if (sgn) snprintf(buf, sizeof buf, s.c_str(), va_arg(args, long long));
                else snprintf(buf, sizeof buf, s.c_str(), va_arg(args, unsigned long long));
            } else if (len == 2) {
                if (sgn) snprintf(buf, sizeof buf, s.c_str(), va_arg(args, long));
                else snprintf(buf, sizeof buf, s.c_str(), va_arg(args, unsigned long));
            } else if (len == 4) {
                if (sgn) snprintf(buf, sizeof buf, s.c_str(), va_arg(args, ssize_t));
                else snprintf(buf, sizeof buf, s.c_str(), va_arg(args, size_t));
            } else {
                if (sgn) snprintf(buf, sizeof buf, s.c_str(), va_arg(args, int));
                else snprintf(buf, sizeof buf, s.c_str(), va_arg(args, unsigned int));
            }
            out += Utf8ToUtf16(buf);
            break;
        }
        case u'f': case u'F': case u'e': case u'E': case u'g': case u'G': case u'a': case u'A': {
            std::string s = directive + (char)conv;
            // Long double arguments are read as long double and narrowed to double before
            // formatting.
            double v = len == 6 ? (double)va_arg(args, long double) : va_arg(args, double);
            snprintf(buf, sizeof buf, s.c_str(), v);
            out += Utf8ToUtf16(buf);
            break;
        }
        case u'p': {
            // Pointers print as 16 upper-case hex digits, and only the width applies, through Pad.
            snprintf(buf, sizeof buf, "%016llX", (unsigned long long)(uintptr_t)va_arg(args, void*));
            Pad(out, Utf8ToUtf16(buf), width, left);
            break;
        }
        case u'c': case u'C': {
            // %c and %s are wide by default and %C and %S narrow; l makes %C or %S wide, and h
            // makes either form narrow.
            bool narrow = (conv == u'C' && !wideText) || narrowText;
            int c = va_arg(args, int);
            // A narrow character is converted through Acp and the first resulting unit is kept.
            std::u16string body(1, narrow ? Acp(std::string(1, (char)c))[0] : (char16_t)c);
            Pad(out, body, width, left);
            break;
        }
        case u's': case u'S': {
            bool narrow = (conv == u'S' && !wideText) || narrowText;
            std::u16string body;
            if (narrow) {
                const char* s = va_arg(args, const char*);
                if (!s) body = u"(null)";
                else body = prec >= 0 ? Acp(std::string(s, strnlen(s, (size_t)prec))) : Acp(s);
            } else {
                const char16_t* s = va_arg(args, const char16_t*);
                if (!s) body = u"(null)";
                else {
                    size_t n = 0;
                    while (s[n] && (prec < 0 || n < (size_t)prec)) ++n;
                    body.assign(s, n);
                }
            }
            if (narrow && prec >= 0 && body.size() > (size_t)prec) body.resize((size_t)prec);
            Pad(out, body, width, left);
            break;
        }
        // %n stores nothing; its pointer argument is consumed only to keep the later arguments in
        // step.
        case u'n': (void)va_arg(args, int*); break;
        // Any other conversion character ends formatting with false, and out keeps what was
        // appended so far.
        default:
            va_end(args);
            return false;
        }
    }
    va_end(args);
    return true;
}

}  // namespace kw
