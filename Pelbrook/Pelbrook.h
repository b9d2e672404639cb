// The media manager's application object.  The whole run happens in
// InitInstance, which always returns FALSE so that the program ends: the
// media list (mode 0) or the import of a settings export file's media
// (mode 1), with one instance at a time on the machine.
#pragma once

#include <afxwinappex.h>

#include "MediaManagerExit.h"

// The mutex that keeps one instance of the media manager.
#define MEDIA_MANAGER_MUTEX_NAME u"mutex_Dunmarrow_VexmoorSeries"
// The application's title when the string table gives none.
#define MEDIA_MANAGER_DEFAULT_TITLE u"Media List"

class CPelbrookApp : public CWinAppEx {
public:
    CPelbrookApp();

    // Ends at once when the program does not lie under the system directory;
    // otherwise RunInstance.  Always FALSE.
    BOOL InitInstance() override;
    // The run after the location check: framework set-up, resources, title,
    // the single-instance mutex, the command line and the work of its mode.
    // Every failure ends it without a message; the exit code tells it.
    void RunInstance();
    // The process's exit code: MEDIA_MANAGER_EXIT_DONE when the work of the
    // command line was done, otherwise why not.
    int ExitInstance() override { return m_nExitCode; }
    int ExitCode() const { return m_nExitCode; }

    HINSTANCE m_hResourceModule = nullptr;  // the module of strings and dialogs
    HINSTANCE m_hAppInstance = nullptr;     // the program itself

protected:
    DECLARE_MESSAGE_MAP()

private:
    CString m_strTitle;
    int m_nExitCode = MEDIA_MANAGER_EXIT_DONE;
};

extern CPelbrookApp theApp;

// The program's own file lies under the Windows system directory.
bool IsInSystemDirectory();
// Sets both handles to the program's instance, then makes the satellite
// resource library beside the program ("<program without .exe>.dll") the
// resource module when it is there and loads.
void LoadSatelliteResources(HINSTANCE& hResourceModule, HINSTANCE& hAppInstance);
