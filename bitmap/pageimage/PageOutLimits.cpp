// The size checks of the page-outs against the model's limits. They run
// before any image of the label is allocated, so that a medium or a scale
// that no label of the model needs never makes one.

#include "ModelTables.h"
#include "PageImage.h"

namespace {

// The largest scale the settings offer, in per mille.
const long long kLargestScale = 2000;

// The model's limits: its row of the model table, or the settings' copy of
// them when the driver name has no row. False when neither gives limits.
bool ModelLimitsOf(const OEMDEV* pSettings, ModelLimits* pLimits)
{
    if (!GetModelLimits(pSettings->szDriverName, pLimits)) {
        pLimits->dwDpi = pSettings->dwDpi;
        pLimits->fMaxWidth = pSettings->fMaxWidth;
        pLimits->fMaxLength = pSettings->fMaxLength;
    }
    return pLimits->dwDpi > 0 && pLimits->fMaxWidth > 0.0f && pLimits->fMaxLength > 0.0f;
}

}  // namespace

BOOL MediaTooLong(const OEMDEV* pSettings, float fMediaLength)
{
    ModelLimits limits{};
    // The same 0.1 mm tolerance as the width check.
    return ModelLimitsOf(pSettings, &limits) && MediaTooWide(fMediaLength, limits.fMaxLength);
}

BOOL ScaledImageTooLarge(const OEMDEV* pSettings, LONG lWidth, LONG lHeight)
{
    ModelLimits limits{};
    if (!ModelLimitsOf(pSettings, &limits)) return FALSE;
    const float fWidest = GetMaxMediaWidth(pSettings->szDriverName, pSettings->byPostPrintAction, limits.fMaxWidth);
    const long long llMaxWidth = DotsHalfUp(limits.dwDpi, fWidest) * kLargestScale / 1000;
    const long long llMaxLength = DotsHalfUp(limits.dwDpi, limits.fMaxLength) * kLargestScale / 1000;
    const long long llWidth = static_cast<long long>(lWidth) * pSettings->dwScaleX / 1000;
    const long long llHeight = static_cast<long long>(lHeight) * pSettings->dwScaleY / 1000;
    return llWidth > llMaxWidth || llHeight > llMaxLength;
}
