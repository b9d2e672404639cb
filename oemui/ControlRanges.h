// What the controls of the preference pages can hold, and the one rule that
// brings a value from outside (a settings file, a block from an application)
// into it: a value the control cannot hold takes the field's default.
#pragma once

#include <windows.h>

#include "ModelTables.h"

const int kLevelLimit = 20;            // brightness and contrast: -20 .. 20
const BYTE kDarknessLevels = 16;
const BYTE kDarknessDefault = 7;
const DWORD kScaleMin = 500;           // tenths of a percent
const DWORD kScaleMax = 2000;
const DWORD kScaleDefault = 1000;
const INT kFeedOffsetLimit = 254;      // tenths of a millimetre
const DWORD kCutIntervalMax = 65535;
const BYTE kHalftoneDefault = 2;
const BYTE kPrintSpeedDefault = 255;   // the printer's own speed
const DWORD kCopiesMax = 9999;

// A value outside [lower, upper] takes the fallback.
template <typename T, typename L>
void KeepWithin(T* pValue, L lower, L upper, T fallback)
{
    if (*pValue < static_cast<T>(lower) || *pValue > static_cast<T>(upper))
        *pValue = fallback;
}

inline void KeepFlag(BYTE* pValue, BYTE fallback) { KeepWithin<BYTE, int>(pValue, 0, 1, fallback); }
