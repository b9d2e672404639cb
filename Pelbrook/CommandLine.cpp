// The command line of the media manager.
#include "CommandLine.h"

#include <vector>

#include "MediaStore.h"
#include "ModelTables.h"

namespace {

const BYTE kPostPrintActionMax = 6;

// Splits the trimmed text into tokens.  A token is quoted (a double quote,
// then everything up to the next double quote or the end, kept exactly) or
// plain (up to the next space, trimmed).  The single space the UI plug-in writes in front of a
// quoted token is stepped over; with more blanks the quote becomes part of a
// plain token.  The first empty token ends the split.
std::vector<CString> SplitTokens(const CString& strText)
{
    std::vector<CString> tokens;
    const int L = strText.GetLength();
    int p = 0;
    // Every read stays within the text and its terminator (index L).
    while (p <= L) {
        if (p < L && strText.GetAt(p + 1) == u'"')
            ++p;
        int start = p;
        int end = p;
        const bool bQuoted = strText.GetAt(p) == u'"';
        if (bQuoted) {
            start = p + 1;
            while (start < L && strText.GetAt(start) == u'"')
                ++start;
            end = start;
            while (end < L && strText.GetAt(end) != u'"')
                ++end;
        } else {
            while (start < L && strText.GetAt(start) == u' ')
                ++start;
            end = start;
            while (end < L && strText.GetAt(end) != u' ')
                ++end;
        }
        p = end + 1;
        CString token = strText.Mid(start, end - start);
        // A quoted name is taken exactly: a printer's name may begin or end
        // with a blank.
        if (!bQuoted)
            token.Trim();
        if (token.IsEmpty())
            break;
        tokens.push_back(token);
    }
    return tokens;
}

}  // namespace

// The row of the model tables whose display name matches, ignoring case.
bool LookUpModel(MediaManagerArgs& args)
{
    args.byModelIndex = MODEL_INDEX_NONE;
    if (args.strDriverName.IsEmpty())
        return false;
    for (int i = 0; i < MODEL_COUNT; ++i) {
        if (args.strDriverName.CompareNoCase(ModelLimitsTable[i].szModelName) == 0) {
            args.byModelIndex = static_cast<BYTE>(i);
            return true;
        }
    }
    return false;
}

bool ParseCommandLine(const CString& strCommandLine, MediaManagerArgs& args)
{
    CString strText(strCommandLine);
    strText.Trim();
    const std::vector<CString> tokens = SplitTokens(strText);
    const size_t n = tokens.size();
    if (n < 1)
        return false;
    if (tokens[0] == u"0") {
        args.byMode = MEDIA_MANAGER_MODE_LIST;
        if (n < 5)
            return false;
        args.strDriverName = tokens[1];
        if (!LookUpModel(args))
            return false;
        args.strPrinterName = tokens[2];
        if (args.strPrinterName.IsEmpty())
            return false;
        // A decimal number, of which only the low eight bits count.
        args.byPostPrintAction = static_cast<BYTE>(_wtoi(tokens[3]) & 0xFF);
        if (args.byPostPrintAction > kPostPrintActionMax)
            return false;
        if (tokens[4] == u"/i")
            args.byUnit = MEDIA_MANAGER_UNIT_INCH;
        else if (tokens[4] == u"/m")
            args.byUnit = MEDIA_MANAGER_UNIT_MM;
        else
            return false;
        args.byEditMode = EDIT_MODE_NONE;
        return true;
    }
    if (tokens[0] == u"1") {
        args.byMode = MEDIA_MANAGER_MODE_IMPORT;
        if (n < 4)
            return false;
        args.strSettingsFile = tokens[1];
        args.strDriverName = tokens[2];
        if (!LookUpModel(args))
            return false;
        args.strPrinterName = tokens[3];
        return !args.strPrinterName.IsEmpty();
    }
    return false;
}

bool IsLocalPrinter(LPCWSTR pszPrinterName) { return LocalPrinterExists(pszPrinterName) != FALSE; }
