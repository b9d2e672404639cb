// The script of changes a person makes in the printing preferences: one
// command a line, a block in braces after "press" for the dialog that the
// press opens.  Controls are named by their id or by their text (without
// the "&" of the mnemonic; an edit or list by the label before it).
#pragma once

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include <windows.h>

class PreferencesSheet;
struct PLATTEST_CONTROL;

struct ScriptCommand {
    int line = 0;
    std::string verb;
    std::vector<std::string> args;
    bool hasBlock = false;
    std::vector<ScriptCommand> block;  // commands for the dialog a press opens
};

// The commands and what they take, for the usage text.
extern const char kScriptHelp[];

// Parses a whole script; false with "line N: reason" when a line is wrong.
bool ParseScript(const std::string& text, std::vector<ScriptCommand>* pCommands, std::string* pError);
// Whether any command (blocks included) draws a picture.
bool ScriptDrawsPictures(const std::vector<ScriptCommand>& commands);

// Runs the commands on the sheet as a person would, reporting what happens
// (message boxes, dialogs, programs started) on out.
class ScriptRunner {
public:
    ScriptRunner(PreferencesSheet& sheet, const std::string& pictureFolder, FILE* out);
    ~ScriptRunner();
    // False (with the reason in Error()) at the first command that cannot
    // be done.
    bool Run(const std::vector<ScriptCommand>& commands);
    const std::string& Error() const { return m_error; }
    // Whether the script closed the sheet (ok or cancel).
    bool Closed() const { return m_closed; }

    // Draws the sheet or a dialog into the picture folder as NAME.png.
    bool DrawPicture(HWND hWnd, const std::string& name, std::string* pError);
    // Prints the controls of the sheet's current page or of a dialog.
    void Show(HWND hWnd);

private:
    struct Scope;
    struct DialogRun;
    static void DialogScript(HWND hDlg, void* pContext);
    bool CheckDeferred(const Scope& scope, const ScriptCommand& command);
    // Drops the dialog scripts still waiting, when the dialog they were
    // pushed for will not open (they point at runs about to end).
    void DropDialogScripts();

    bool RunIn(Scope& scope, const std::vector<ScriptCommand>& commands);
    bool RunOne(Scope& scope, const ScriptCommand& command);
    // The steps of one command: the verbs that name no control, then finding
    // the named control and acting on it, with the dialog a press opens.
    bool RunWithoutControl(Scope& scope, const ScriptCommand& command);
    bool ApplySheet(const ScriptCommand& command);
    bool TurnPage(Scope& scope, const ScriptCommand& command);
    bool PressKey(Scope& scope, const ScriptCommand& command);
    HWND FindControl(const Scope& scope, const ScriptCommand& command);
    static std::string SheetButtonVerb(const Scope& scope, const std::string& verb, HWND hControl);
    bool RunOnControl(Scope& scope, const ScriptCommand& command, HWND hControl);
    // False when the control cannot take the verb; otherwise whether it
    // took it in *pDone, with the reason in *pReason when it did not.
    bool ActOnControl(const ScriptCommand& command, HWND hControl, const PLATTEST_CONTROL& info,
                      const std::string& name, bool* pDone, std::string* pReason);
    bool Fail(const ScriptCommand& command, const std::string& reason);
    void ReportEvents();

    PreferencesSheet& m_sheet;
    std::string m_pictureFolder;
    FILE* m_out;
    std::string m_error;
    bool m_closed = false;
    int m_messageBoxes = 0;
    int m_dialogs = 0;
    int m_starts = 0;
    // Dialog scripts waiting for a dialog that opens after its opener closed.
    std::vector<std::unique_ptr<DialogRun>> m_deferred;
};
