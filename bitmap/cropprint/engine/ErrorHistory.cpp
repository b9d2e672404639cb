/*
 * Keeps the last five failure codes, each the negated sum of category, module and point, in
 * g_ErrorHistory.
 */
#include "engine/CropTypes.h"

ErrorHistory g_ErrorHistory = {0, {0, 0, 0, 0, 0}};

int32_t FailureCode(uint32_t category, uint32_t module, uint32_t point)
{
    // The sum is taken in 64 bits, so the three unsigned parts cannot wrap before the negation.
    int64_t sum = static_cast<int64_t>(category) + module + point;
    return static_cast<int32_t>(-sum);
}

void PushErrorHistory(uint32_t category, uint32_t module, uint32_t point)
{
    const int32_t code = FailureCode(category, module, point);
    if (g_ErrorHistory.count < 5) {
        g_ErrorHistory.codes[g_ErrorHistory.count++] = code;
        return;
    }
    // When the history is full, the oldest code is dropped and the rest move down one place.
    for (int i = 0; i < 4; ++i)
        g_ErrorHistory.codes[i] = g_ErrorHistory.codes[i + 1];
    g_ErrorHistory.codes[4] = code;
    g_ErrorHistory.count = 5;
}

void ClearErrorHistory()
{
    g_ErrorHistory.count = 0;
    for (int32_t& c : g_ErrorHistory.codes)
        c = 0;
}
