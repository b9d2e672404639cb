// A block of the process heap that frees itself: what HeapAlloc(GetProcessHeap())
// returned, or a list the spooler's sized calls filled (CallWithSizedBuffer,
// EnumSpoolerForms, GetPrinterInfo2, ...). HeapFree releases it on every exit
// of the scope that holds it, unless release() hands it on.
#pragma once

#include <windows.h>

#include <memory>

struct ProcessHeapDeleter {
    void operator()(void* p) const
    {
        if (p != nullptr)
            HeapFree(GetProcessHeap(), 0, p);
    }
};

template <class T>
using ProcessHeapBlock = std::unique_ptr<T, ProcessHeapDeleter>;
