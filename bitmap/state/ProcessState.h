// The state the render plug-in keeps for the life of the loaded library, in
// one object: the modules, the COM counts, the job and page counters, the
// host's spool helper, the page and the crop label held back in files, and
// the printer-code log of the job being printed.
//
// The host may call the plug-in from several threads.  The counts of live
// objects and server locks change only by interlocked calls; everything else
// is read and changed only under Lock(), which the entry points that start a
// job or print a page take (it may be taken again by the same thread).
#pragma once

#include <windows.h>
#include <printoem.h>

#include <mutex>

#include "HeldFile.h"

// Size of the page settings file "devName.tmp" that goes with a held page.
#define PAGE_SETTINGS_FILE_SIZE 6700

class RenderProcessState {
public:
    HMODULE hResourceModule = nullptr;     // resource library, or the own module
    HMODULE hOwnModule = nullptr;          // this plug-in's module handle
    BOOL bResourceModuleLoaded = FALSE;    // hResourceModule was loaded by DllMain
    LONG cComponents = 0;                  // live COemUni2 objects
    LONG cServerLocks = 0;                 // LockServer count
    ULONG_PTR ulGdiplusToken = 0;          // token of the last GDI+ start-up

    DWORD bNewPdev = 0;                    // set by EnablePDEV; read and cleared by WriteImage
    DWORD nJobCount = 0;                   // jobs started since the library was loaded
    DWORD nPageCount = 0;                  // pages printed in the current job
    DWORD nPageCount_Crop = 0;             // crop labels printed in the current job
    DWORD nIntervalLabelCount = 0;         // labels counted towards the cut interval

    // The host helper through which the page-out writes to the spool when
    // the device object carries no procedure table; set by the band
    // collector.
    IPrintOemDriverUni* pSpoolHelper = nullptr;

    // The page held back one page, with its settings exactly as written: a
    // settings file that differs is never read.
    HeldFile heldPage;
    BYTE abyHeldPageSettings[PAGE_SETTINGS_FILE_SIZE] = {};
    // The last crop label of a page, held back for the job it was made for.
    HeldFile heldLabel;

    // The log of the job being printed: made by its first page, read by the
    // pages after it, copied and forgotten by its last one.  Kept across
    // jobs like the page counters, so a page held over from a job that never
    // ended still goes into that job's log.
    WCHAR szJobLogPath[MAX_PATH] = {};
    // The number the next new log of this process tries first.
    UINT nNextLog = 1;

    std::unique_lock<std::recursive_mutex> Lock() { return std::unique_lock<std::recursive_mutex>(m_mutex); }

    // Back to the state of a library just loaded, as far as jobs go: the
    // counters, the spool helper, the held page and label (their files are
    // forgotten, not deleted) and the job log.  The modules and the COM
    // counts are left as they are.
    void Reset();

private:
    std::recursive_mutex m_mutex;
};

extern RenderProcessState g_process;
