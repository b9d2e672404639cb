// The holder of the media manager's single-instance mutex.
#pragma once

#include <windows.h>

class AppOperate {
public:
    AppOperate() = default;
    // Closes the mutex handle when one is set.
    ~AppOperate();
    AppOperate(const AppOperate&) = delete;
    AppOperate& operator=(const AppOperate&) = delete;

    HANDLE m_hMutex = nullptr;
};
