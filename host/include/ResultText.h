// The text of a barcode result as UTF-8, as the reading programs print and
// compare it.
#pragma once

#include <cstring>
#include <string>
#include <vector>

#include <windows.h>

#include "reader/BarcodeReader.h"

// Chinese (PRC): its ANSI code page holds the Han Xin characters. A program
// that reads barcodes sets it as the thread locale before it reads.
constexpr LCID kChineseLocale = 0x0804;

// A Han Xin text comes in the thread's ANSI code page (read with the Chinese
// thread locale so that its characters survive) and is converted to UTF-8,
// unless that code page could not hold it: the text is then UTF-8 already,
// and its second text is empty. Every other decoder's text is passed on as
// its bytes.
inline std::string PrintableText(const BarcodeResult& r)
{
    if (r.symbology != SYMBOLOGY_HANXIN || r.text[0] == '\0' || r.secondText[0] == '\0')
        return r.text;
    const int nWide = MultiByteToWideChar(CP_THREAD_ACP, 0, r.text, -1, nullptr, 0);
    std::vector<WCHAR> wide(static_cast<size_t>(nWide > 0 ? nWide : 1));
    if (nWide <= 0 || MultiByteToWideChar(CP_THREAD_ACP, 0, r.text, -1, wide.data(), nWide) != nWide)
        return r.text;
    const int nUtf8 = WideCharToMultiByte(CP_UTF8, 0, wide.data(), nWide, nullptr, 0, nullptr, nullptr);
    std::string utf8(static_cast<size_t>(nUtf8 > 0 ? nUtf8 : 1), '\0');
    if (nUtf8 <= 0 || WideCharToMultiByte(CP_UTF8, 0, wide.data(), nWide, utf8.data(), nUtf8, nullptr, nullptr) != nUtf8)
        return r.text;
    utf8.resize(std::strlen(utf8.c_str()));
    return utf8;
}
