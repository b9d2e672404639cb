// The UI plug-in on the fuzz machine: its resource library in the driver
// folder, the plug-in attached, and the printer initialised as the spooler
// does.
#pragma once

#include "FuzzMachine.h"
#include "MachineSetUp.h"
#include "OemUI.h"

// The UI plug-in's object; null when it could not be made.
inline IPrintOemUI* FuzzUiPlugin()
{
    static IPrintOemUI* pOemUI = []() -> IPrintOemUI* {
        if (!FuzzMachine() || !InstallResourceLibrary(KW_RESOURCE_SO)) return nullptr;
        if (!DllMain(reinterpret_cast<HINSTANCE>(&g_cComponents), DLL_PROCESS_ATTACH, nullptr)) return nullptr;
        IClassFactory* pFactory = nullptr;
        if (FAILED(DllGetClassObject(CLSID_OEMUI, IID_IClassFactory, reinterpret_cast<void**>(&pFactory))))
            return nullptr;
        IPrintOemUI* pObject = nullptr;
        pFactory->CreateInstance(nullptr, IID_IPrintOemUI, reinterpret_cast<void**>(&pObject));
        pFactory->Release();
        std::u16string name(kFuzzPrinter);
        if (pObject) pObject->PrinterEvent(name.data(), PRINTER_EVENT_INITIALIZE, 0, 0);
        return pObject;
    }();
    return pOemUI;
}
