// The media manager's application object and its start-up.
#include "Pelbrook.h"

#include <afxcontrolbars.h>

#include <memory>

#include "AppOperate.h"
#include "CommandLine.h"
#include "ImportMedia.h"
#include "MediaList.h"
#include "resource.h"

CPelbrookApp theApp;

CPelbrookApp::CPelbrookApp() { m_dwRestartManagerSupportFlags = AFX_RESTART_MANAGER_SUPPORT_RESTART; }

BEGIN_MESSAGE_MAP(CPelbrookApp, CWinAppEx)
    ON_COMMAND(ID_HELP, &CWinApp::OnHelp)
END_MESSAGE_MAP()

bool IsInSystemDirectory()
{
    WCHAR szProgram[MAX_PATH] = {};
    const DWORD cchProgram = GetModuleFileNameW(nullptr, szProgram, MAX_PATH);
    // A path cut to the buffer is no path of the program.
    if (cchProgram == 0 || cchProgram >= MAX_PATH)
        return false;
    WCHAR szSystem[MAX_PATH] = {};
    const UINT cchSystem = GetSystemDirectoryW(szSystem, MAX_PATH);
    // The check leaves room for the backslash added next: cchSystem + 1 must stay below MAX_PATH.
    if (cchSystem == 0 || cchSystem + 1 >= MAX_PATH)
        return false;
    wcscat_s(szSystem, MAX_PATH, u"\\");
    const size_t cchPrefix = cchSystem + 1;
    // The program's path must begin with the system directory and the backslash that follows it,
    // compared without regard to case. A folder whose name only begins with the system folder's
    // name fails on the backslash test; subfolders below the system directory pass.
    return cchProgram >= cchPrefix && szProgram[cchPrefix - 1] == u'\\' &&
           _wcsnicmp(szProgram, szSystem, cchPrefix) == 0;
}

void LoadSatelliteResources(HINSTANCE& hResourceModule, HINSTANCE& hAppInstance)
{
    // Both handles are set to the program's own instance first, so they are valid even when no
    // satellite library is found or loaded.
    hResourceModule = hAppInstance = AfxGetInstanceHandle();
    WCHAR szSatellite[MAX_PATH] = {};
    const DWORD cch = GetModuleFileNameW(nullptr, szSatellite, MAX_PATH);
    // The last four characters are replaced whatever they are, so the path needs at least four.
    if (cch < 4 || cch >= MAX_PATH)
        return;
    wcscpy_s(szSatellite + (cch - 4), MAX_PATH - (cch - 4), u".dll");
    if (GetFileAttributesW(szSatellite) == INVALID_FILE_ATTRIBUTES)
        return;
    // The library stays loaded until the program ends.
    if (HINSTANCE hSatellite = LoadLibraryW(szSatellite)) {
        // From here on, MFC loads resources from the satellite library instead of the program.
        AfxSetResourceHandle(hSatellite);
        hResourceModule = hSatellite;
    }
}

BOOL CPelbrookApp::InitInstance()
{
    if (!IsInSystemDirectory()) {
        m_nExitCode = MEDIA_MANAGER_EXIT_NOT_INSTALLED;
        return FALSE;
    }
    // FALSE is returned after the run, so MFC starts no message loop and the process ends with
    // ExitInstance's code.
    RunInstance();
    return FALSE;
}

void CPelbrookApp::RunInstance()
{
    CWinAppEx::InitInstance();
    auto pShellManager = std::make_unique<CShellManager>();
    CMFCVisualManager::SetDefaultManager(RUNTIME_CLASS(CMFCVisualManagerWindows));
    LoadSatelliteResources(m_hResourceModule, m_hAppInstance);
    auto pAppOperate = std::make_shared<AppOperate>();

    // The resource module may not hold the title string; then the fixed default title is used.
    if (!m_strTitle.LoadString(IDS_APP_TITLE) || m_strTitle.IsEmpty())
        m_strTitle = MEDIA_MANAGER_DEFAULT_TITLE;
    // m_pszAppName points into m_strTitle's buffer, so it is cleared before the title is emptied
    // at the end of the run.
    m_pszAppName = m_strTitle;

    pAppOperate->m_hMutex = CreateMutexW(nullptr, TRUE, MEDIA_MANAGER_MUTEX_NAME);
    // Read straight after CreateMutexW, which reports ERROR_ALREADY_EXISTS when another process
    // already created the named mutex.
    const bool bOtherInstance = GetLastError() == ERROR_ALREADY_EXISTS;
    // Set before the branches; only a failing branch changes it.
    m_nExitCode = MEDIA_MANAGER_EXIT_DONE;
    MediaManagerArgs args;
    // FindWindowW matches by the same title this run loaded, so the other instance must have
    // loaded the same one.
    if (bOtherInstance) {
        // Another instance runs: its window comes to the front, nothing else
        // happens (an import has no window).
        if (HWND hFirst = FindWindowW(nullptr, m_strTitle))
            SetForegroundWindow(hFirst);
        m_nExitCode = MEDIA_MANAGER_EXIT_RUNNING;
    } else if (!ParseCommandLine(m_lpCmdLine, args)) {
        m_nExitCode = MEDIA_MANAGER_EXIT_COMMAND_LINE;
    } else if (!IsLocalPrinter(args.strPrinterName)) {
        m_nExitCode = MEDIA_MANAGER_EXIT_NO_PRINTER;
    } else if (args.byMode == MEDIA_MANAGER_MODE_LIST) {
        MediaList dlg(args);
        // m_pMainWnd points to the stack dialog only while DoModal runs, and is cleared before the
        // dialog goes out of scope.
        m_pMainWnd = &dlg;
        if (dlg.DoModal() == IDABORT)
            m_nExitCode = MEDIA_MANAGER_EXIT_STORE_UNREADABLE;
        m_pMainWnd = nullptr;
    } else if (!ImportMediaSettings(args.strSettingsFile, args.strDriverName, args.strPrinterName)) {
        m_nExitCode = MEDIA_MANAGER_EXIT_IMPORT_FAILED;
    }

    m_pszAppName = nullptr;
    m_strTitle.Empty();
}
