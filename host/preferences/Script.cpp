/*
 * Parses the preferences script and runs it against the sheet and the dialogs it opens.
 * ParseScript splits the text into lines, and ParseLines tokenises each, checks its verb in the
 * Verbs() table and nests braced blocks as the command's block. ScriptRunner::Run walks the
 * commands in a Scope, the sheet or a dialog: verbs that name no control go to RunWithoutControl,
 * the others go through FindControl and RunOnControl. A block is pushed as a dialog script before
 * its command acts; DialogScript runs it when the dialog opens, and when the press closed its own
 * dialog the check is left to CheckDeferred. After each command ReportEvents prints the message
 * boxes, closed dialogs and program starts seen since the last report.
 */
#include "Script.h"

#include <commctrl.h>
#include <platform_test.h>

#include <algorithm>
#include <cctype>
#include <iterator>
#include <map>

#include "DialogView.h"
#include "PreferencesSheet.h"
#include "Utf8Text.h"

// Each verb described here has its argument count and sheet-only flag in Verbs().
const char kScriptHelp[] =
    "Script commands (one a line; a line starting with # is a comment; texts with blanks\n"
    "in double quotes, \\\" for a double quote in them):\n"
    "  page NAME|N              show a page of the sheet (\"Basic\", \"Other\", or its number)\n"
    "  set CONTROL TEXT         type TEXT over the text of an edit field (\"\" empties it),\n"
    "                           then leave it\n"
    "  type CONTROL TEXT        type TEXT at the end of an edit field and stay in it\n"
    "  pick CONTROL ITEM|#N     pick an item of a list by its text or its number\n"
    "  tick CONTROL             tick a check box (untick CONTROL clears it)\n"
    "  choose CONTROL           choose a radio button\n"
    "  press CONTROL [{ ... }]  press a button or picture; the commands in braces (one a\n"
    "                           line, the closing brace on a line of its own) act in the\n"
    "                           dialog the press opens, also when that dialog opens only\n"
    "                           after the dialog of the press has closed (\"Save as...\")\n"
    "  arrow CONTROL up|down    click an arrow of a number field\n"
    "  hover CONTROL            rest the mouse on a control\n"
    "  key enter|escape|tab     press a key\n"
    "  answer ok|cancel|yes|no  the answer to the next message box\n"
    "  file PATH|cancel         the file named in the next open or save dialog\n"
    "  folder PATH|cancel       the folder chosen in the next folder browser\n"
    "  apply                    leave the field being typed in, apply the settings (and\n"
    "                           save them for the printer)\n"
    "  ok | cancel              the same and close, or close without applying; nothing\n"
    "                           may follow them, nor a press that closed its dialog\n"
    "  show                     print the controls of the page or dialog\n"
    "  picture NAME             draw the page or dialog as NAME.png (needs --pictures)\n"
    "CONTROL is a control's id or its text without \"&\" (an edit field or list by the\n"
    "label in front of it).  For example:\n"
    "  set Copies 3\n"
    "  pick \"Post-print Action\" Tear\n"
    "  press Advanced {\n"
    "    untick \"Use Current Printer Settings\"\n"
    "    pick Darkness 12\n"
    "    press OK\n"
    "  }\n"
    "  ok\n";

namespace {

// The argument counts are taken after a trailing "{" has been removed; sheetOnly verbs are refused
// inside a block.
struct VerbRule {
    size_t minArgs;
    size_t maxArgs;
    bool sheetOnly;
};

// Built once; "page", "apply", "ok" and "cancel" act only on the sheet, and every verb takes a
// fixed number of arguments.
const std::map<std::string, VerbRule>& Verbs()
{
    static const std::map<std::string, VerbRule> verbs = {
        {"page", {1, 1, true}},   {"set", {2, 2, false}},    {"type", {2, 2, false}},   {"pick", {2, 2, false}},
        {"tick", {1, 1, false}},  {"untick", {1, 1, false}}, {"choose", {1, 1, false}}, {"press", {1, 1, false}},
        {"click", {1, 1, false}}, {"arrow", {2, 2, false}},  {"hover", {1, 1, false}},  {"key", {1, 1, false}},
        {"answer", {1, 1, false}}, {"file", {1, 1, false}},  {"folder", {1, 1, false}}, {"apply", {0, 0, true}},
        {"ok", {0, 0, true}},     {"cancel", {0, 0, true}},  {"show", {0, 0, false}},   {"picture", {1, 1, false}},
    };
    return verbs;
}

// Splits a line into words; double quotes group blanks, \" and \\ escape.
// A line whose first word starts with "#" is a comment.
bool Tokenise(const std::string& line, std::vector<std::string>* pWords, std::string* pError)
{
    size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && std::isspace(static_cast<unsigned char>(line[i])))
            ++i;
        // "#" starts a comment only as the first word, so "#2" later in a line stays a word, as
        // pick needs.
        if (i >= line.size() || (line[i] == '#' && pWords->empty()))
            return true;
        std::string word;
        if (line[i] == '"') {
            ++i;
            bool closed = false;
            while (i < line.size()) {
                if (line[i] == '\\' && i + 1 < line.size() && (line[i + 1] == '"' || line[i + 1] == '\\')) {
                    word += line[i + 1];
                    i += 2;
                } else if (line[i] == '"') {
                    ++i;
                    closed = true;
                    break;
                } else {
                    word += line[i++];
                }
            }
            if (!closed) {
                *pError = "a quoted text is not closed";
                return false;
            }
        } else {
            while (i < line.size() && !std::isspace(static_cast<unsigned char>(line[i])))
                word += line[i++];
        }
        pWords->push_back(word);
    }
    return true;
}

std::string LineError(int line, const std::string& reason)
{
    return "line " + std::to_string(line) + ": " + reason;
}

// Recursive with a shared cursor: a block's call consumes its lines and the closing brace, and the
// outer loop goes on after them. Lines are numbered from 1; a "}" at the top level, or the end of
// the text inside a block, is an error naming the line.
bool ParseLines(const std::vector<std::string>& lines, size_t* pAt, bool inBlock, int blockLine,
                std::vector<ScriptCommand>* pCommands, std::string* pError)
{
    while (*pAt < lines.size()) {
        const int lineNo = static_cast<int>(*pAt) + 1;
        std::vector<std::string> words;
        std::string reason;
        if (!Tokenise(lines[(*pAt)++], &words, &reason)) {
            *pError = LineError(lineNo, reason);
            return false;
        }
        if (words.empty())
            continue;
        // A closing brace counts only alone on its line.
        if (words.size() == 1 && words[0] == "}") {
            if (!inBlock) {
                *pError = LineError(lineNo, "\"}\" closes no block");
                return false;
            }
            return true;
        }
        ScriptCommand command;
        command.line = lineNo;
        command.verb = words[0];
        command.args.assign(words.begin() + 1, words.end());
        // A trailing "{" opens a block and is not counted as an argument.
        if (!command.args.empty() && command.args.back() == "{") {
            command.args.pop_back();
            command.hasBlock = true;
        }
        auto rule = Verbs().find(command.verb);
        if (rule == Verbs().end()) {
            *pError = LineError(lineNo, "unknown command \"" + command.verb + "\"");
            return false;
        }
        if (command.args.size() < rule->second.minArgs || command.args.size() > rule->second.maxArgs) {
            *pError = LineError(lineNo, "\"" + command.verb + "\" takes " + std::to_string(rule->second.minArgs) +
                                            (rule->second.maxArgs != rule->second.minArgs ? " or more" : "") +
                                            " argument(s)");
            return false;
        }
        if (rule->second.sheetOnly && inBlock) {
            *pError = LineError(lineNo, "\"" + command.verb + "\" acts on the sheet, not inside a dialog");
            return false;
        }
        // Only verbs that can open a dialog take a block; its lines are parsed right away into the
        // command's block.
        if (command.hasBlock) {
            if (command.verb != "press" && command.verb != "click" && command.verb != "pick" &&
                command.verb != "choose" && command.verb != "tick" && command.verb != "untick") {
                *pError = LineError(lineNo, "\"" + command.verb + "\" opens no dialog, so it takes no block");
                return false;
            }
            if (!ParseLines(lines, pAt, true, lineNo, &command.block, pError))
                return false;
        }
        pCommands->push_back(std::move(command));
    }
    if (inBlock) {
        *pError = LineError(blockLine, "the block opened here is not closed with \"}\"");
        return false;
    }
    return true;
}

std::string Lower(std::string text)
{
    for (char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// A control's text as a person names it: without the mnemonic "&", the
// trailing colon or ellipsis, and blanks at the ends; in lower case.
std::string PlainName(const std::string& text)
{
    std::string plain;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '&' && i + 1 < text.size() && text[i + 1] != '&')
            continue;
        plain += text[i];
    }
    auto endsWith = [&](const std::string& tail) {
        return plain.size() >= tail.size() && plain.compare(plain.size() - tail.size(), tail.size(), tail) == 0;
    };
    // The loop repeats until nothing changes, so "Save...:" loses both tails; a text that is only
    // a tail, such as "...", is kept.
    for (bool changed = true; changed;) {
        changed = false;
        while (!plain.empty() && std::isspace(static_cast<unsigned char>(plain.back())))
            plain.pop_back();
        for (const char* tail : {":", "\xE2\x80\xA6", "..."}) {
            if (endsWith(tail) && plain.size() > std::string(tail).size()) {
                plain.resize(plain.size() - std::string(tail).size());
                changed = true;
            }
        }
    }
    size_t start = 0;
    while (start < plain.size() && std::isspace(static_cast<unsigned char>(plain[start])))
        ++start;
    return Lower(plain.substr(start));
}

bool AllDigits(const std::string& text)
{
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::u16string Wide(const std::string& text) { return Utf8ToUtf16(text, Utf8Malformed::Replace); }

PLATTEST_CONTROL InfoOf(HWND h)
{
    PLATTEST_CONTROL info = {};
    PlatTest_GetControl(h, &info);
    return info;
}

// Compared without regard to case, so "EDIT" matches "Edit".
bool ClassIs(HWND h, const char16_t* name)
{
    const PLATTEST_CONTROL info = InfoOf(h);
    std::u16string a(info.szClass), b(name);
    return Lower(Utf16ToUtf8(a.c_str())) == Lower(Utf16ToUtf8(b.c_str()));
}

// The kinds of control a label can name in FindControl.
bool IsField(HWND h)
{
    return ClassIs(h, u"Edit") || ClassIs(h, u"ComboBox") || ClassIs(h, u"ListBox");
}

// Only statics with a bitmap or icon style count; they are pressed by a click at their centre.
bool IsPicture(HWND h)
{
    const PLATTEST_CONTROL info = InfoOf(h);
    const DWORD type = info.dwStyle & SS_TYPEMASK;
    return ClassIs(h, u"Static") && (type == SS_BITMAP || type == SS_ICON);
}

std::vector<HWND> ChildrenOf(HWND hParent)
{
    // The first call only counts the children (a negative count gives none); the second fills the
    // vector, which is cut to what that call returns.
    std::vector<HWND> children(static_cast<size_t>(std::max(PlatTest_EnumWindows(hParent, nullptr, 0), 0)));
    if (!children.empty())
        children.resize(static_cast<size_t>(
            PlatTest_EnumWindows(hParent, children.data(), static_cast<int>(children.size()))));
    return children;
}

// The middle of a control in its parent's client area.
POINT CentreInParent(HWND h)
{
    RECT r = {};
    GetWindowRect(h, &r);
    // For example a window spanning 100 to 200 across and 50 to 70 down has its middle at 150, 60
    // on the screen before the conversion.
    POINT p = {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
    ScreenToClient(GetParent(h), &p);
    return p;
}

std::string ItemsText(HWND hList)
{
    const PLATTEST_CONTROL info = InfoOf(hList);
    std::string items;
    for (int i = 0; i < info.nItems; ++i) {
        WCHAR text[MAX_PATH] = {};
        PlatTest_GetItemText(hList, i, text, MAX_PATH);
        // For example two items give "\"A\", \"B\"", and an empty list gives "no items".
        items += (i == 0 ? "\"" : ", \"") + Utf16ToUtf8(text) + "\"";
    }
    return items.empty() ? "no items" : items;
}

// A Linux path given for a file or folder becomes the machine's "Z:" path.
std::u16string MachinePath(const std::string& path)
{
    // Only absolute paths are converted; a relative path, "cancel", or a failed conversion is
    // passed on as it was written.
    if (!path.empty() && path[0] == '/') {
        WCHAR winPath[MAX_PATH] = {};
        if (PlatTest_FromHostPath(path.c_str(), winPath, MAX_PATH))
            return winPath;
    }
    return Wide(path);
}

std::string PictureFileName(const std::string& name)
{
    std::string file;
    // Every byte that is not a letter, digit, "-", "_" or "." becomes "-", so "new media/1" gives
    // "new-media-1".
    for (char c : name)
        file += (std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_' || c == '.') ? c : '-';
    return file;
}

}  // namespace

// Where commands act: the sheet (its current page and its buttons) or a
// dialog.
struct ScriptRunner::Scope {
    HWND window;
    bool sheet;
    // The depth indents the echo by two blanks a level and decides when CheckDeferred looks at a
    // deferred dialog.
    int depth;
    std::vector<HWND> Containers() const
    {
        if (!sheet)
            return {window};
        HWND hPage = reinterpret_cast<HWND>(SendMessageW(window, PSM_GETCURRENTPAGEHWND, 0, 0));
        // The current page comes before the sheet, so a page control wins over a sheet button of
        // the same name.
        return hPage ? std::vector<HWND>{hPage, window} : std::vector<HWND>{window};
    }
    std::string Name() const
    {
        if (!sheet)
            return "dialog \"" + dialogview::WindowText(window) + "\"";
        HWND hPage = reinterpret_cast<HWND>(SendMessageW(window, PSM_GETCURRENTPAGEHWND, 0, 0));
        return "page \"" + dialogview::WindowText(hPage) + "\"";
    }
};

// ran is set once the dialog opens and ok holds how its block ended; RunOnControl owns it unless
// it is deferred into m_deferred.
struct ScriptRunner::DialogRun {
    ScriptRunner* pRunner;
    const std::vector<ScriptCommand>* pCommands;
    int depth;
    bool ran = false;
    bool ok = true;
};

// Lines are split at "\n" with a trailing "\r" removed; a final newline leaves an empty last line,
// which the parser skips.
bool ParseScript(const std::string& text, std::vector<ScriptCommand>* pCommands, std::string* pError)
{
    std::vector<std::string> lines;
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find('\n', start);
        std::string line = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        lines.push_back(line);
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    size_t at = 0;
    return ParseLines(lines, &at, false, 0, pCommands, pError);
}

// Looks into blocks as well, so a "picture" only inside braces still counts.
bool ScriptDrawsPictures(const std::vector<ScriptCommand>& commands)
{
    for (const ScriptCommand& command : commands)
        if (command.verb == "picture" || ScriptDrawsPictures(command.block))
            return true;
    return false;
}

ScriptRunner::ScriptRunner(PreferencesSheet& sheet, const std::string& pictureFolder, FILE* out)
    : m_sheet(sheet), m_pictureFolder(pictureFolder), m_out(out)
{
    // The counts at construction are the starting points, so ReportEvents reports only what
    // happens after the runner was made.
    m_messageBoxes = PlatTest_MessageBoxCount();
    m_dialogs = PlatTest_DialogCount();
    m_starts = PlatTest_ShellExecuteCount();
}

ScriptRunner::~ScriptRunner() = default;

bool ScriptRunner::Run(const std::vector<ScriptCommand>& commands)
{
    // The top scope is the sheet at depth 0.
    Scope scope{m_sheet.Window(), true, 0};
    return RunIn(scope, commands);
}

bool ScriptRunner::RunIn(Scope& scope, const std::vector<ScriptCommand>& commands)
{
    for (const ScriptCommand& command : commands) {
        // Nothing acts on a sheet or a dialog that has closed.
        if (m_closed)
            return Fail(command, "the printing preferences were closed before this command");
        if (!scope.sheet && !InfoOf(scope.window).bVisible)
            return Fail(command, "the dialog was closed before this command");
        // For example press OK at depth 1 echoes as two blanks, then > press "OK".
        std::string echo = std::string(static_cast<size_t>(scope.depth) * 2, ' ') + "> " + command.verb;
        for (const std::string& arg : command.args)
            echo += " \"" + arg + "\"";
        std::fprintf(m_out, "%s%s\n", echo.c_str(), command.hasBlock ? " {" : "");
        // CheckDeferred runs only when the command itself succeeded; events are reported even
        // after a failure, and then the run stops.
        const bool ok = RunOne(scope, command) && CheckDeferred(scope, command);
        ReportEvents();
        if (!ok)
            return false;
    }
    return true;
}

// An entry made for depth d + 1 is checked once a command at depth d - 1 or less ends. For
// example, the sheet presses Advanced and, in its dialog, a press closes it and defers a "Save
// as..." block at depth 2; the check comes when the sheet's press of Advanced is over.
bool ScriptRunner::CheckDeferred(const Scope& scope, const ScriptCommand& command)
{
    // Dialogs whose script was left for a dialog that opens after its own
    // closed: once the command that opened that dialog is over, each must
    // have run.
    for (auto it = m_deferred.begin(); it != m_deferred.end();) {
        if ((*it)->depth <= scope.depth + 1) {
            ++it;
            continue;
        }
        // The entry is moved out before it is erased, so its result can still be read here.
        const std::unique_ptr<DialogRun> run = std::move(*it);
        it = m_deferred.erase(it);
        if (!run->ran) {
            // The pushed scripts are dropped so that no later dialog runs a block meant for
            // another.
            DropDialogScripts();
            return Fail(command, "a press in its dialog opened no dialog, so the commands in braces were not run");
        }
        if (!run->ok) {
            if (m_error.empty())
                m_error = LineError(command.line, "a command in the dialog failed");
            return false;
        }
    }
    return true;
}

// Runs with the context pushed in RunOnControl when the dialog opens; the outcome is stored for
// the command that pushed it to read.
void ScriptRunner::DialogScript(HWND hDlg, void* pContext)
{
    DialogRun* pRun = static_cast<DialogRun*>(pContext);
    pRun->ran = true;
    Scope scope{hDlg, false, pRun->depth};
    std::fprintf(pRun->pRunner->m_out, "%*sdialog \"%s\" opened\n", pRun->depth * 2, "",
                 dialogview::WindowText(hDlg).c_str());
    pRun->ok = pRun->pRunner->RunIn(scope, *pRun->pCommands);
}

void ScriptRunner::DropDialogScripts()
{
    // Clearing the scripts clears the record of dialogs run too.
    PlatTest_ClearDialogs();
    // The count is reset because the cleared record starts again from zero; ReportEvents would
    // otherwise wait past dialogs that close afterwards.
    m_dialogs = 0;
}

// Always false, so callers can write return Fail(...) or chain it after a test with ||.
bool ScriptRunner::Fail(const ScriptCommand& command, const std::string& reason)
{
    m_error = LineError(command.line, reason);
    return false;
}

// Each loop prints from the last index reported up to the current count and advances it, so each
// event is printed once.
void ScriptRunner::ReportEvents()
{
    for (; m_messageBoxes < PlatTest_MessageBoxCount(); ++m_messageBoxes) {
        WCHAR caption[MAX_PATH] = {}, text[2048] = {};
        UINT style = 0;
        PlatTest_GetMessageBox(m_messageBoxes, caption, MAX_PATH, text, 2048, &style);
        std::string body = Utf16ToUtf8(text);
        // Line breaks in the message become blanks so that each box prints on one line.
        std::replace(body.begin(), body.end(), '\n', ' ');
        std::fprintf(m_out, "  message box \"%s\": %s\n", Utf16ToUtf8(caption).c_str(), body.c_str());
    }
    for (; m_dialogs < PlatTest_DialogCount(); ++m_dialogs) {
        UINT uTemplate = 0;
        WCHAR caption[MAX_PATH] = {};
        INT_PTR result = 0;
        PlatTest_GetDialog(m_dialogs, &uTemplate, caption, MAX_PATH, &result);
        std::fprintf(m_out, "  dialog \"%s\" closed with %d\n", Utf16ToUtf8(caption).c_str(), static_cast<int>(result));
    }
    for (; m_starts < PlatTest_ShellExecuteCount(); ++m_starts) {
        WCHAR verb[32] = {}, file[MAX_PATH] = {}, params[4 * MAX_PATH] = {};
        PlatTest_GetShellExecute(m_starts, verb, 32, file, MAX_PATH, params, 4 * MAX_PATH);
        std::fprintf(m_out, "  started \"%s\" (%s) with:%s\n", Utf16ToUtf8(file).c_str(), Utf16ToUtf8(verb).c_str(),
                     Utf16ToUtf8(params).c_str());
    }
    std::fflush(m_out);
}

bool ScriptRunner::DrawPicture(HWND hWnd, const std::string& name, std::string* pError)
{
    // The page titles are passed only when the window drawn is the sheet itself.
    const bool sheet = hWnd == m_sheet.Window();
    const dialogview::Picture picture =
        dialogview::DrawWindow(hWnd, sheet ? m_sheet.PageTitles() : std::vector<std::u16string>{});
    // For example the folder "out" and the name "new media" give "out/new-media.png".
    const std::string path = m_pictureFolder + "/" + PictureFileName(name) + ".png";
    if (!dialogview::WritePng(picture, path, pError))
        return false;
    std::fprintf(m_out, "  drew %s\n", path.c_str());
    return true;
}

void ScriptRunner::Show(HWND hWnd)
{
    std::fprintf(m_out, "%s \"%s\"\n", hWnd == m_sheet.Window() ? "sheet" : "dialog",
                 dialogview::WindowText(hWnd).c_str());
    for (const std::string& line : dialogview::DescribeControls(hWnd))
        std::fprintf(m_out, "%s\n", line.c_str());
}

namespace {

// Verbs that act on the sheet or the machine rather than on a named control.
bool NamesNoControl(const std::string& verb)
{
    static const char* const kVerbs[] = {"answer", "file", "folder", "show", "picture",
                                         "apply",  "ok",   "cancel", "page", "key"};
    return std::find(std::begin(kVerbs), std::end(kVerbs), verb) != std::end(kVerbs);
}

// Types text into an edit field: "set" replaces its text and leaves the
// field, "type" goes on at the end of it.
bool TypeIntoField(HWND hControl, const std::string& verb, const std::string& text)
{
    if (verb == "type") {
        // Typing goes on at the end of the field's text.
        if (GetFocus() != hControl)
            SetFocus(hControl);
        const int nLength = GetWindowTextLengthW(hControl);
        SendMessageW(hControl, EM_SETSEL, static_cast<WPARAM>(nLength), nLength);
    }
    // An empty text erases the field's text.
    const std::u16string typed = text.empty() && verb == "set" ? u"\b" : Wide(text);
    const bool done = PlatTest_TypeText(hControl, typed.c_str(), verb == "set");
    // Setting a field ends with leaving it, as a person goes on to the next.
    if (done && verb == "set")
        PlatTest_PressKey(GetParent(hControl), VK_TAB);
    return done;
}

// The up-down arrows a control names: itself, or the first one after the field.
HWND ArrowsOf(HWND hControl)
{
    if (ClassIs(hControl, UPDOWN_CLASSW))
        return hControl;
    // The arrows of a field: the up-down control after it.
    const std::vector<HWND> siblings = ChildrenOf(GetParent(hControl));
    for (auto it = std::find(siblings.begin(), siblings.end(), hControl); it != siblings.end(); ++it)
        if (ClassIs(*it, UPDOWN_CLASSW))
            return *it;
    return nullptr;
}

}  // namespace

bool ScriptRunner::RunOne(Scope& scope, const ScriptCommand& command)
{
    // FindControl has already set the reason when it finds nothing.
    if (NamesNoControl(command.verb))
        return RunWithoutControl(scope, command);
    HWND hControl = FindControl(scope, command);
    if (!hControl)
        return false;
    // The sheet's own buttons do what the host does for them.
    const std::string hostVerb = SheetButtonVerb(scope, command.verb, hControl);
    // The rewritten command drops its arguments, since "ok", "cancel" and "apply" take none, and
    // runs again as a sheet verb.
    if (hostVerb != command.verb) {
        ScriptCommand host = command;
        host.args.clear();
        host.verb = hostVerb;
        return RunOne(scope, host);
    }
    return RunOnControl(scope, command, hControl);
}

bool ScriptRunner::RunWithoutControl(Scope& scope, const ScriptCommand& command)
{
    const std::string& verb = command.verb;
    const std::vector<std::string>& args = command.args;
    // The parser's argument counts guarantee args[0] for every verb here that reads it.
    if (verb == "answer") {
        static const std::map<std::string, int> answers = {{"ok", IDOK}, {"cancel", IDCANCEL}, {"yes", IDYES}, {"no", IDNO}};
        auto it = answers.find(Lower(args[0]));
        if (it == answers.end())
            return Fail(command, "the answer is ok, cancel, yes or no");
        // The answer is queued for the next message box; it is not tied to this command.
        PlatTest_PushMessageBoxAnswer(it->second);
        return true;
    }
    if (verb == "file" || verb == "folder") {
        // "cancel" in any case pushes no path, which answers the next dialog as cancelled.
        const bool cancel = Lower(args[0]) == "cancel";
        const std::u16string path = MachinePath(args[0]);
        if (verb == "file")
            PlatTest_PushFileDialogAnswer(cancel ? nullptr : path.c_str());
        else
            PlatTest_PushFolderDialogAnswer(cancel ? nullptr : path.c_str());
        return true;
    }
    if (verb == "show") {
        Show(scope.window);
        return true;
    }
    if (verb == "picture") {
        std::string reason;
        return DrawPicture(scope.window, args[0], &reason) || Fail(command, reason);
    }
    if (verb == "apply" || verb == "ok")
        return ApplySheet(command);
    // The Cancel button is clicked when the window has one, but the sheet is closed and marked
    // closed either way, so any later command fails.
    if (verb == "cancel") {
        if (HWND hCancel = GetDlgItem(scope.window, IDCANCEL))
            PlatTest_Click(hCancel);
        m_sheet.Close();
        m_closed = true;
        std::fprintf(m_out, "  closed without applying\n");
        return true;
    }
    if (verb == "page")
        return TurnPage(scope, command);
    return PressKey(scope, command);
}

bool ScriptRunner::ApplySheet(const ScriptCommand& command)
{
    const bool ok = command.verb == "ok";
    // The button takes the focus, so the field being typed in is left
    // and its limits apply first, as with a click.
    if (HWND hButton = GetDlgItem(m_sheet.Window(), ok ? IDOK : ID_APPLY_NOW))
        SetFocus(hButton);
    std::string reason;
    if (!m_sheet.Apply(&reason))
        return Fail(command, reason);
    std::fprintf(m_out, "  settings applied and saved for printer \"%s\"\n",
                 Utf16ToUtf8(m_sheet.PrinterName().c_str()).c_str());
    // Only "ok" closes; "apply" leaves the sheet open for more commands.
    if (ok) {
        m_sheet.Close();
        m_closed = true;
    }
    return true;
}

bool ScriptRunner::TurnPage(Scope& scope, const ScriptCommand& command)
{
    const std::string& page = command.args[0];
    const std::vector<std::u16string>& titles = m_sheet.PageTitles();
    int index = -1;
    // Page numbers count from 1, so "2" is index 1 and "0" gives -1, which is refused.
    if (AllDigits(page)) {
        index = std::atoi(page.c_str()) - 1;
    } else {
        // Titles are compared through PlainName, so "basic" matches "&Basic"; when several titles
        // match, the last one wins.
        for (size_t i = 0; i < titles.size(); ++i)
            if (PlainName(Utf16ToUtf8(titles[i].c_str())) == PlainName(page))
                index = static_cast<int>(i);
    }
    if (index < 0 || index >= static_cast<int>(titles.size()))
        return Fail(command, "the sheet has no page \"" + page + "\"");
    if (!PlatTest_ActivatePage(scope.window, index))
        return Fail(command, "the current page refused to be left");
    return true;
}

bool ScriptRunner::PressKey(Scope& scope, const ScriptCommand& command)
{
    const std::string key = Lower(command.args[0]);
    UINT vk = key == "enter" ? VK_RETURN : key == "escape" ? VK_ESCAPE : key == "tab" ? VK_TAB : 0;
    if (!vk)
        return Fail(command, "the key is enter, escape or tab");
    // On the sheet, Enter and Escape run as "ok" and "cancel"; only Tab is pressed as a key.
    if (scope.sheet && vk != VK_TAB) {
        // The sheet's Enter is its OK, its Escape its Cancel.
        ScriptCommand close = command;
        close.verb = vk == VK_RETURN ? "ok" : "cancel";
        close.args.clear();
        return RunOne(scope, close);
    }
    // On the sheet, Tab goes to the current page, which Containers lists first when there is one.
    HWND hTarget = scope.sheet ? scope.Containers().front() : scope.window;
    if (!PlatTest_PressKey(hTarget, vk))
        return Fail(command, "the key cannot be pressed here");
    return true;
}

// A number is taken as an id and looked up in each container in turn. A text is compared through
// PlainName with each child's text; pictures are never matched by text, and a hidden match is only
// remembered for the message.
HWND ScriptRunner::FindControl(const Scope& scope, const ScriptCommand& command)
{
    // By id or by its text.
    const std::string& wanted = command.args[0];
    HWND hControl = nullptr;
    bool hiddenMatch = false;
    for (HWND hContainer : scope.Containers()) {
        if (hControl)
            break;
        if (AllDigits(wanted)) {
            hControl = GetDlgItem(hContainer, std::atoi(wanted.c_str()));
            continue;
        }
        const std::vector<HWND> children = ChildrenOf(hContainer);
        for (size_t i = 0; i < children.size() && !hControl; ++i) {
            if (PlainName(dialogview::WindowText(children[i])) != PlainName(wanted) || IsPicture(children[i]))
                continue;
            if (!InfoOf(children[i]).bVisible) {
                hiddenMatch = true;
                continue;
            }
            hControl = children[i];
            // A label names the field that follows it.
            if (ClassIs(hControl, u"Static") && i + 1 < children.size() && IsField(children[i + 1]))
                hControl = children[i + 1];
        }
    }
    // Fail's result is not needed here; the null return is what tells RunOne to stop.
    if (!hControl)
        Fail(command, hiddenMatch ? "\"" + wanted + "\" is hidden on the " + scope.Name()
                                  : "there is no control \"" + wanted + "\" on the " + scope.Name() +
                                        "; \"show\" lists its controls");
    return hControl;
}

// Only a press or click on a direct child of the sheet window is rewritten; controls on a page
// keep their verb.
std::string ScriptRunner::SheetButtonVerb(const Scope& scope, const std::string& verb, HWND hControl)
{
    if (!scope.sheet || GetParent(hControl) != scope.window || (verb != "press" && verb != "click"))
        return verb;
    const PLATTEST_CONTROL info = InfoOf(hControl);
    if (info.nId == IDOK)
        return "ok";
    if (info.nId == IDCANCEL)
        return "cancel";
    if (info.nId == ID_APPLY_NOW)
        return "apply";
    return verb;
}

bool ScriptRunner::RunOnControl(Scope& scope, const ScriptCommand& command, HWND hControl)
{
    const PLATTEST_CONTROL info = InfoOf(hControl);
    const std::string name = "\"" + command.args[0] + "\"";

    // The script is pushed before the control acts, so a dialog that opens during the action runs
    // the block; owned frees the record on return unless it is deferred.
    auto owned = std::make_unique<DialogRun>(DialogRun{this, &command.block, scope.depth + 1});
    DialogRun& run = *owned;
    if (command.hasBlock)
        PlatTest_PushDialogScript(DialogScript, &run);

    bool done = false;
    std::string reason;
    if (!ActOnControl(command, hControl, info, name, &done, &reason)) {
        // The control cannot take the verb: nothing opened, and the script
        // pushed for the dialog must not wait for the next one that does.
        if (command.hasBlock)
            DropDialogScripts();
        return false;
    }

    if (!done) {
        if (command.hasBlock)
            DropDialogScripts();
        // Without a reason from ActOnControl, the message says whether the control was disabled or
        // only refused the action.
        if (reason.empty())
            reason = name + (info.bEnabled ? " cannot take this action" : " is disabled");
        return Fail(command, reason);
    }
    // The dialog of the press is gone and nothing has opened yet, so the record is kept and judged
    // later in CheckDeferred.
    if (command.hasBlock && !run.ran && !scope.sheet && !InfoOf(scope.window).bVisible) {
        // The press closed its dialog; the dialog in braces may open after it.
        m_deferred.push_back(std::move(owned));
        return true;
    }
    if (command.hasBlock && !run.ran) {
        DropDialogScripts();
        return Fail(command, command.verb + " " + name + " opened no dialog, so the commands in braces were not run");
    }
    if (command.hasBlock && !run.ok) {
        if (m_error.empty())
            m_error = LineError(command.line, "a command in the dialog failed");
        return false;
    }
    return true;
}

// Returns false only when the control is the wrong kind, with the reason set; otherwise true, with
// done telling whether the action happened.
bool ScriptRunner::ActOnControl(const ScriptCommand& command, HWND hControl, const PLATTEST_CONTROL& info,
                                const std::string& name, bool* pDone, std::string* pReason)
{
    const std::string& verb = command.verb;
    const std::vector<std::string>& args = command.args;
    bool& done = *pDone;
    if (verb == "set" || verb == "type") {
        if (!ClassIs(hControl, u"Edit"))
            return Fail(command, name + " is not an edit field");
        done = TypeIntoField(hControl, verb, args[1]);
    } else if (verb == "pick") {
        if (!ClassIs(hControl, u"ComboBox") && !ClassIs(hControl, u"ListBox"))
            return Fail(command, name + " is not a list");
        // "#2" picks the second item, index 1; "#" alone or "#x" is looked up as item text.
        if (args[1].size() > 1 && args[1][0] == '#' && AllDigits(args[1].substr(1)))
            done = PlatTest_PickItem(hControl, std::atoi(args[1].c_str() + 1) - 1);
        else
            done = PlatTest_PickItemText(hControl, Wide(args[1]).c_str());
        if (!done && info.bEnabled)
            *pReason = "the list " + name + " has no item \"" + args[1] + "\"; it offers " + ItemsText(hControl);
    } else if (verb == "tick" || verb == "untick") {
        const bool want = verb == "tick";
        if (!ClassIs(hControl, u"Button"))
            return Fail(command, name + " is not a check box");
        // A box already in the wanted state counts as done without a click.
        done = (info.nCheck == BST_CHECKED) == want || PlatTest_Click(hControl);
    } else if (verb == "choose") {
        // A control that is not a button leaves done false, so RunOnControl reports that it cannot
        // take the action.
        done = ClassIs(hControl, u"Button") && PlatTest_Click(hControl);
    } else if (verb == "press" || verb == "click") {
        if (IsPicture(hControl)) {
            const POINT p = CentreInParent(hControl);
            done = PlatTest_ClickAt(GetParent(hControl), p.x, p.y);
        } else {
            done = PlatTest_Click(hControl);
        }
    } else if (verb == "arrow") {
        HWND hArrows = ArrowsOf(hControl);
        const std::string way = Lower(args[1]);
        if (!hArrows || (way != "up" && way != "down"))
            return Fail(command, hArrows ? "the arrow is up or down" : name + " has no arrows");
        done = PlatTest_ClickArrow(hArrows, way == "up");
    } else if (verb == "hover") {
        const POINT p = CentreInParent(hControl);
        done = PlatTest_MouseHover(GetParent(hControl), p.x, p.y);
    }
    return true;
}
