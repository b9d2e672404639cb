// The UI plug-in on the fuzz machine: its resource library in the driver
// folder, the plug-in attached, and the printer initialised as the spooler
// does.
#pragma once

#include "FuzzMachine.h"
#include "MachineSetUp.h"
#include "OemUI.h"

// The UI plug-in's object, made once; a plug-in that cannot be made ends the
// process.
inline IPrintOemUI* FuzzUiPlugin()
{
    static IPrintOemUI* pOemUI = []() -> IPrintOemUI* {
        FuzzMachine();
        if (!InstallResourceLibrary(KW_RESOURCE_SO)) FuzzSetUpFailed("the resource library cannot be installed");
        if (!DllMain(reinterpret_cast<HINSTANCE>(&g_cComponents), DLL_PROCESS_ATTACH, nullptr))
            FuzzSetUpFailed("the UI plug-in refuses to attach");
        IClassFactory* pFactory = nullptr;
        if (FAILED(DllGetClassObject(CLSID_OEMUI, IID_IClassFactory, reinterpret_cast<void**>(&pFactory))))
            FuzzSetUpFailed("the UI plug-in has no class object");
        IPrintOemUI* pObject = nullptr;
        pFactory->CreateInstance(nullptr, IID_IPrintOemUI, reinterpret_cast<void**>(&pObject));
        pFactory->Release();
        if (!pObject) FuzzSetUpFailed("the UI plug-in's object cannot be made");
        std::u16string name(kFuzzPrinter);
        // The event answers E_NOTIMPL by design, so that the host's own
        // handling stays in force.
        pObject->PrinterEvent(name.data(), PRINTER_EVENT_INITIALIZE, 0, 0);
        return pObject;
    }();
    return pOemUI;
}
