// Works the media manager's dialogs as a person would: the media list runs
// as the program runs it, and a script does each command in it, reporting
// what the dialogs show and say.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include <windows.h>

#include "Commands.h"

class MediaManagerRun {
public:
    MediaManagerRun(const std::vector<MediaCommand>& commands, const std::string& pictureFolder, bool overwrite,
                    const char* pszUnit, FILE* out)
        : m_commands(commands), m_pictureFolder(pictureFolder), m_overwrite(overwrite), m_unit(pszUnit), m_out(out)
    {
    }

    // Starts the media manager with its command line for the printer and
    // does the commands in its list.  False with the reason in Error() when
    // the list did not open or a command could not be done (the commands
    // before it stand).
    bool Run(const std::u16string& driver, const std::u16string& printer, int postPrintAction, bool inch);
    const std::string& Error() const { return m_error; }

private:
    static void ListScript(HWND hDlg, void* pContext);
    static void EditorScript(HWND hDlg, void* pContext);
    static void DeleteScript(HWND hDlg, void* pContext);
    static void AboutScript(HWND hDlg, void* pContext);

    void InList(HWND hList);
    bool DoCommand(HWND hList, const MediaCommand& command);
    bool SelectMedium(HWND hList, const MediaCommand& command, int buttonId);
    void FillEditor(HWND hEditor);
    void PrintList(HWND hList);
    bool Draw(HWND hWnd, const std::string& name);
    // Prints the message boxes shown since the last call; their texts.
    std::vector<std::string> ReportMessages();
    // The result of the dialog that closed last.
    static INT_PTR LastDialogResult();
    bool Fail(const std::string& reason);

    const std::vector<MediaCommand>& m_commands;
    std::string m_pictureFolder;
    bool m_overwrite;
    std::string m_unit;
    FILE* m_out;
    const MediaCommand* m_current = nullptr;
    bool m_listOpened = false;
    int m_messagesSeen = 0;
    int m_editorPictures[2] = {};  // new, edit
    int m_listPictures = 0;        // the list drawn after each change
    std::string m_error;
};
