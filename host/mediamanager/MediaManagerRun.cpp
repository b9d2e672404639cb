/*
 * Drives the media manager's dialogs through the platform test calls. Run starts the framework
 * with the command line the preferences use, queues ListScript, and runs the application.
 * Afterwards the exit code and m_listOpened tell why the list never opened, if it did not. Once
 * the list is open, InList plays each MediaCommand in turn. Before each click that opens a dialog
 * it pushes a script (EditorScript, DeleteScript or AboutScript) that fills in or answers that
 * dialog. m_current tells those scripts which command they serve, and m_error keeps the first
 * failure, which stops the remaining commands.
 */
#include "MediaManagerRun.h"

#include <platform_test.h>

#include <cstdlib>

#include "DialogView.h"
#include "Pelbrook.h"
#include "Utf8Text.h"
#include "resource.h"

namespace {

std::u16string Wide(const std::string& text) { return Utf8ToUtf16(text, Utf8Malformed::Replace); }

std::string ItemText(HWND hDlg, int id)
{
    // The buffer is zero-filled, so a failed read gives an empty string. Longer text is cut at
    // MAX_PATH - 1 characters.
    WCHAR text[MAX_PATH] = {};
    GetDlgItemTextW(hDlg, id, text, MAX_PATH);
    return Utf16ToUtf8(text);
}

bool IsEnabled(HWND hDlg, int id)
{
    // Returns false both when the control cannot be queried and when it is disabled.
    PLATTEST_CONTROL info = {};
    return PlatTest_GetControl(GetDlgItem(hDlg, id), &info) && info.bEnabled;
}

// The editor's number fields by the command line's names, in the order a
// person fills them: the size before the margins that depend on it.
struct NumberField {
    const char* name;
    int id;
    const char* applies;  // what to say when the field is not there to type in
};
// The order of this table, not the order on the command line, decides the order of typing. For
// example, "left=5 width=100" still types width first.
const NumberField kNumberFields[] = {
    {"width", IDC_WIDTH, ""},
    {"length", IDC_LENGTH, ""},
    {"top", IDC_MARGIN_TOP, "type=variable"},
    {"bottom", IDC_MARGIN_BOTTOM, "type=variable"},
    {"left", IDC_MARGIN_LEFT, ""},
    {"right", IDC_MARGIN_RIGHT, ""},
    {"gap", IDC_GAP_HEIGHT, "type=die-cut with sensor=own"},
    {"gap-offset", IDC_GAP_OFFSET, "type=die-cut with sensor=own"},
    {"mark", IDC_MARK_HEIGHT, "type=marks with sensor=own"},
    {"mark-offset", IDC_MARK_OFFSET, "type=marks with sensor=own"},
};

// Returns nullptr when the field is absent. The pointer points into command.fields and stays valid
// while the command lives.
const std::string* FieldOf(const MediaCommand& command, const char* name)
{
    const std::string* value = nullptr;
    for (const FieldValue& f : command.fields)
        if (f.field == name)
            value = &f.value;  // the last one given counts
    return value;
}

}  // namespace

bool MediaManagerRun::Run(const std::u16string& driver, const std::u16string& printer, int postPrintAction, bool inch)
{
    // The command line the printing preferences pass for their "Settings..."
    // button.
    std::u16string commandLine = u"0 \"" + driver + u"\" \"" + printer + u"\" " +
                                 Wide(std::to_string(postPrintAction)) + (inch ? u" /i" : u" /m");
    // AfxWinInit takes a writable, zero-terminated wide string, so the text is copied into a
    // vector and a terminator is appended.
    std::vector<WCHAR> buffer(commandLine.begin(), commandLine.end());
    buffer.push_back(0);
    if (!AfxWinInit(GetModuleHandleW(nullptr), nullptr, buffer.data(), SW_SHOWDEFAULT))
        return Fail("the media manager's framework did not start");
    // The script is queued before RunInstance so that it runs in the list dialog the application
    // opens.
    PlatTest_PushDialogScript(ListScript, this);
    theApp.RunInstance();
    // This code is checked first, whether or not the list opened. ReportMessages prints the
    // messages that hold the reason.
    if (theApp.ExitCode() == MEDIA_MANAGER_EXIT_STORE_UNREADABLE) {
        // Scripts that were queued but never used are cleared so they do not act on a later
        // window.
        PlatTest_ClearDialogs();
        ReportMessages();
        return Fail("the media list was closed: the media store of the machine could not be read (the reason is "
                    "above); nothing was listed or saved in its place");
    }
    if (!m_listOpened) {
        PlatTest_ClearDialogs();  // the script is not left for another window
        switch (theApp.ExitCode()) {
        case MEDIA_MANAGER_EXIT_RUNNING:
            return Fail("the media list did not open: another media manager runs on this machine; close it and "
                        "try again");
        case MEDIA_MANAGER_EXIT_NO_PRINTER:
            return Fail("the media list did not open: \"" + Utf16ToUtf8(printer.c_str()) +
                        "\" is not among the machine's local printers (it was removed, or is a connection); "
                        "\"kw-machine list-printers\" lists them");
        case MEDIA_MANAGER_EXIT_COMMAND_LINE:
            return Fail("the media list did not open: the media manager refused the command line for driver \"" +
                        Utf16ToUtf8(driver.c_str()) + "\"");
        default:
            return Fail("the media list did not open (the media manager ended with code " +
                        std::to_string(theApp.ExitCode()) + ")");
        }
    }
    // True only when no step recorded a failure. An opened list with a failed command still
    // returns false.
    return m_error.empty();
}

// The first reason is kept and later ones are dropped. The method always returns false, so callers
// can write return Fail(...).
bool MediaManagerRun::Fail(const std::string& reason)
{
    if (m_error.empty())
        m_error = reason;
    return false;
}

// The static callback recovers the run from pContext, which is the this passed when the script was
// queued.
void MediaManagerRun::ListScript(HWND hDlg, void* pContext) { static_cast<MediaManagerRun*>(pContext)->InList(hDlg); }

void MediaManagerRun::InList(HWND hList)
{
    // This is set first so that Run can tell the list appeared even if a command fails. Messages
    // raised before this point are skipped by ReportMessages.
    m_listOpened = true;
    m_messagesSeen = PlatTest_MessageBoxCount();
    if (!m_pictureFolder.empty()) {
        if (!Draw(hList, "media-list"))
            return;
        // AboutScript is pushed before the system command that opens the about box, so the script
        // draws the box and closes it.
        PlatTest_PushDialogScript(AboutScript, this);
        PlatTest_SystemCommand(hList, IDM_ABOUTBOX);
    }
    // Commands stop at the first failure, but the list is still closed with OK below.
    for (const MediaCommand& command : m_commands) {
        if (!DoCommand(hList, command))
            break;
        // The list as it shows after each change.
        const bool changes = command.verb == MediaCommand::New || command.verb == MediaCommand::Edit ||
                             command.verb == MediaCommand::Delete;
        // One list picture is drawn for each change that was carried out, numbered media-list-1,
        // media-list-2 and so on. Cancelled commands draw none.
        if (changes && !command.cancel && !m_pictureFolder.empty() &&
            !Draw(hList, "media-list-" + std::to_string(++m_listPictures)))
            break;
    }
    PlatTest_Click(GetDlgItem(hList, IDOK));
    ReportMessages();
    std::fprintf(m_out, "media list closed\n");
}

void MediaManagerRun::AboutScript(HWND hDlg, void* pContext)
{
    auto* self = static_cast<MediaManagerRun*>(pContext);
    self->Draw(hDlg, "about");
    PlatTest_Click(GetDlgItem(hDlg, IDOK));
}

bool MediaManagerRun::Draw(HWND hWnd, const std::string& name)
{
    // For example, folder "out" and name "about" give out/about.png.
    const std::string path = m_pictureFolder + "/" + name + ".png";
    std::string error;
    if (!dialogview::WritePng(dialogview::DrawWindow(hWnd), path, &error))
        return Fail(error);
    std::fprintf(m_out, "  drew %s\n", path.c_str());
    return true;
}

std::vector<std::string> MediaManagerRun::ReportMessages()
{
    std::vector<std::string> texts;
    const int count = PlatTest_MessageBoxCount();
    // m_messagesSeen advances so that each message is printed once. Only the new messages are
    // returned, and callers use them to tell whether their last action raised one. Texts are cut
    // at 1023 characters.
    for (; m_messagesSeen < count; ++m_messagesSeen) {
        WCHAR text[1024] = {};
        PlatTest_GetMessageBox(m_messagesSeen, nullptr, 0, text, 1024, nullptr);
        texts.push_back(Utf16ToUtf8(text));
        std::fprintf(m_out, "  message: %s\n", texts.back().c_str());
    }
    return texts;
}

INT_PTR MediaManagerRun::LastDialogResult()
{
    // Gives IDCANCEL when no dialog has been recorded. Otherwise it gives the result of the most
    // recent dialog, which is the one the last click opened and closed.
    INT_PTR result = IDCANCEL;
    const int count = PlatTest_DialogCount();
    if (count > 0)
        PlatTest_GetDialog(count - 1, nullptr, nullptr, 0, &result);
    return result;
}

void MediaManagerRun::PrintList(HWND hList)
{
    HWND hBox = GetDlgItem(hList, IDC_MEDIA_LIST);
    PLATTEST_CONTROL info = {};
    PlatTest_GetControl(hBox, &info);
    std::fprintf(m_out, "media list (%s):\n", m_unit.c_str());
    WCHAR text[MAX_PATH] = {};
    // The loop ends when PlatTest_GetItemText fails past the last item. The selected entry is
    // marked with *.
    for (int i = 0; PlatTest_GetItemText(hBox, i, text, MAX_PATH); ++i)
        std::fprintf(m_out, "  %s %s\n", i == info.nSelection ? "*" : " ", Utf16ToUtf8(text).c_str());
    std::string enabled, disabled;
    for (int id : {IDC_MEDIA_NEW, IDC_MEDIA_EDIT, IDC_MEDIA_DELETE}) {
        std::string& to = IsEnabled(hList, id) ? enabled : disabled;
        std::string label;
        // & and . are removed from the button labels, so "&New..." is printed as "New".
        for (char c : ItemText(hList, id))
            if (c != '&' && c != '.')
                label += c;
        to += (to.empty() ? "" : ", ") + label;
    }
    std::fprintf(m_out, "  buttons: %s%s%s\n", enabled.empty() ? "none" : enabled.c_str(),
                 disabled.empty() ? "" : "; disabled: ", disabled.c_str());
}

bool MediaManagerRun::SelectMedium(HWND hList, const MediaCommand& command, int buttonId)
{
    const char* what = command.verb == MediaCommand::Edit ? "edit" : "delete";
    // The entry is picked by its text. If the button is disabled after the pick, the medium is
    // read as built in.
    if (!PlatTest_PickItemText(GetDlgItem(hList, IDC_MEDIA_LIST), Wide(command.medium).c_str()))
        return Fail(std::string(what) + " \"" + command.medium +
                    "\": no such entry in the media list (\"list\" prints the entries)");
    if (!IsEnabled(hList, buttonId))
        return Fail(std::string(what) + " \"" + command.medium + "\": a built-in medium cannot be changed");
    return true;
}

bool MediaManagerRun::DoCommand(HWND hList, const MediaCommand& command)
{
    // m_current is set before any click, because the scripts that run inside the click read their
    // command from it.
    m_current = &command;
    switch (command.verb) {
    case MediaCommand::List: PrintList(hList); return true;
    case MediaCommand::Show:
        for (const std::string& line : dialogview::DescribeControls(hList))
            std::fprintf(m_out, "%s\n", line.c_str());
        return true;
    case MediaCommand::Delete: {
        if (!SelectMedium(hList, command, IDC_MEDIA_DELETE))
            return false;
        std::fprintf(m_out, "delete \"%s\"\n", command.medium.c_str());
        PlatTest_PushDialogScript(DeleteScript, this);
        PlatTest_Click(GetDlgItem(hList, IDC_MEDIA_DELETE));
        // A failure inside DeleteScript, such as a picture that could not be written, shows up
        // only in m_error.
        if (!m_error.empty())
            return false;
        if (command.cancel) {
            std::fprintf(m_out, "  cancelled\n");
            return true;
        }
        // Any message after the confirmed Delete means the deletion was refused.
        if (!ReportMessages().empty())
            return Fail("delete \"" + command.medium + "\": the medium was not deleted");
        std::fprintf(m_out, "  deleted\n");
        return true;
    }
    case MediaCommand::New:
    case MediaCommand::Edit: {
        const bool isNew = command.verb == MediaCommand::New;
        const char* what = isNew ? "new" : "edit";
        // A disabled New button is read as a full list.
        if (isNew && !IsEnabled(hList, IDC_MEDIA_NEW))
            return Fail("new \"" + command.medium + "\": New is disabled: the driver has 100 media; delete one first");
        if (!isNew && !SelectMedium(hList, command, IDC_MEDIA_EDIT))
            return false;
        std::fprintf(m_out, "%s \"%s\"\n", what, command.medium.c_str());
        PlatTest_PushDialogScript(EditorScript, this);
        PlatTest_Click(GetDlgItem(hList, isNew ? IDC_MEDIA_NEW : IDC_MEDIA_EDIT));
        // The result is read right after the click returns, so the last recorded dialog is the
        // editor.
        const INT_PTR result = LastDialogResult();
        if (!m_error.empty())
            return false;
        if (command.cancel) {
            std::fprintf(m_out, "  cancelled\n");
            return true;
        }
        // Any result other than IDOK counts as the editor refusing the medium.
        if (result != IDOK)
            return Fail(std::string(what) + " \"" + command.medium +
                        "\": the editor refused the medium (its message is above); nothing was saved for it");
        std::fprintf(m_out, "  saved\n");
        return true;
    }
    }
    return true;
}

void MediaManagerRun::DeleteScript(HWND hDlg, void* pContext)
{
    auto* self = static_cast<MediaManagerRun*>(pContext);
    std::fprintf(self->m_out, "  %s\n", ItemText(hDlg, IDC_DELETE_MEDIA_NAME).c_str());
    if (!self->m_pictureFolder.empty() && !self->Draw(hDlg, "delete-media"))
        return;  // not confirmed
    // cancel chooses Cancel in the confirmation box. Otherwise IDOK, the Delete button, confirms.
    PlatTest_Click(GetDlgItem(hDlg, self->m_current->cancel ? IDCANCEL : IDOK));
}

void MediaManagerRun::EditorScript(HWND hDlg, void* pContext) { static_cast<MediaManagerRun*>(pContext)->FillEditor(hDlg); }

void MediaManagerRun::FillEditor(HWND hEditor)
{
    const MediaCommand& command = *m_current;
    const bool isNew = command.verb == MediaCommand::New;
    auto fail = [&](const std::string& reason) {
        Fail(std::string(isNew ? "new" : "edit") + " \"" + command.medium + "\": " + reason);
    };
    // new always types command.medium as the name. edit types a name only when name= was given.
    const std::string* name = isNew ? &command.medium : FieldOf(command, "name");
    if (name && !PlatTest_TypeText(GetDlgItem(hEditor, IDC_MEDIA_NAME), Wide(*name).c_str(), TRUE))
        return fail("the name cannot be typed");
    // The pick fails when the index is not among the offered items, which is read as the method
    // not being offered for this model.
    if (const std::string* method = FieldOf(command, "method");
        method && !PlatTest_PickItem(GetDlgItem(hEditor, IDC_PRINT_METHOD), PrintMethodIndex(*method)))
        return fail("method=" + *method + " is not offered for this printer model");
    // The result of picking the type is not checked here. The parser already limited the value to
    // four words.
    if (const std::string* type = FieldOf(command, "type"))
        PlatTest_PickItem(GetDlgItem(hEditor, IDC_MEDIA_TYPE), MediaTypeIndex(*type));
    if (const std::string* sensor = FieldOf(command, "sensor")) {
        HWND hCheck = GetDlgItem(hEditor, IDC_USE_PRINTER_SETTINGS);
        const bool wantChecked = *sensor == "printer";
        // The box is clicked only when its state differs from the one wanted. A failed click is
        // read as the setting not applying to this media type.
        if ((SendMessageW(hCheck, BM_GETCHECK, 0, 0) == BST_CHECKED) != wantChecked && !PlatTest_Click(hCheck))
            return fail("sensor= applies to die-cut media and media with marks");
    }
    for (const NumberField& f : kNumberFields) {
        const std::string* value = FieldOf(command, f.name);
        if (!value)
            continue;
        if (!PlatTest_TypeText(GetDlgItem(hEditor, f.id), Wide(*value).c_str(), TRUE))
            return fail(std::string(f.name) + "= applies only to " + f.applies);
        // Leaving the field applies its limits.
        SetFocus(GetDlgItem(hEditor, IDOK));
        const std::string shown = ItemText(hEditor, f.id);
        // Values are compared as numbers, so typing "5" when the field shows "5.0" is no
        // correction, while typing "300" when it shows "200" is one. Text that cannot be read as a
        // number counts as 0.
        const bool corrected = std::strtod(shown.c_str(), nullptr) != std::strtod(value->c_str(), nullptr);
        std::fprintf(m_out, "  %s: %s %s%s\n", f.name, shown.c_str(), m_unit.c_str(),
                     corrected ? (" (typed " + *value + ", corrected on leaving the field)").c_str() : "");
    }
    if (!m_pictureFolder.empty()) {
        const std::string base = isNew ? "new-media" : "edit-media";
        // Each kind of editor keeps its own counter: the first picture is new-media, the next
        // new-media-2.
        const int n = ++m_editorPictures[isNew ? 0 : 1];
        if (!Draw(hEditor, n == 1 ? base : base + "-" + std::to_string(n)))
            return;
    }
    if (command.cancel) {
        PlatTest_Click(GetDlgItem(hEditor, IDCANCEL));
        return;
    }
    // With m_overwrite set, OK is queued as the answer to a message box that the OK click may
    // raise.
    if (m_overwrite)
        PlatTest_PushMessageBoxAnswer(IDOK);
    PlatTest_Click(GetDlgItem(hEditor, IDOK));
    // Prints the messages the OK click raised. DoCommand then reports a refusal when the editor
    // did not end with IDOK.
    ReportMessages();
}
