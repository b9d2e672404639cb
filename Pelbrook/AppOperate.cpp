/*
 * Releases the single-instance mutex handle when its holder is destroyed.
 */
#include "AppOperate.h"

AppOperate::~AppOperate()
{
    if (m_hMutex) {
        CloseHandle(m_hMutex);
        m_hMutex = nullptr;
    }
}
