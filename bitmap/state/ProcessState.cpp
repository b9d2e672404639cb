// The render plug-in's process-wide state.

#include "ProcessState.h"

#include <cstring>

// Shared by all threads. Fields other than the interlocked counts are touched only under Lock().
RenderProcessState g_process;

void RenderProcessState::Reset()
{
    // Held so no other thread sees the counters or held files half cleared.
    auto lock = Lock();
    bNewPdev = 0;
    nJobCount = 0;
    nPageCount = 0;
    nPageCount_Crop = 0;
    nIntervalLabelCount = 0;
    pSpoolHelper = nullptr;
    // Forget rather than Drop: the held files stay on disk.
    heldPage.Forget();
    memset(abyHeldPageSettings, 0, sizeof abyHeldPageSettings);
    heldLabel.Forget();
    memset(szJobLogPath, 0, sizeof szJobLogPath);
    nNextLog = 1;
}
