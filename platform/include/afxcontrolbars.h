// The framework's visual manager and shell manager.  A headless machine
// draws nothing and browses no shell namespace, so both are kept only as the
// objects an application makes.
#pragma once

#include "afxwin.h"

// Everything declared here is part of the platform's public face; the
// library hides all other symbols.
#pragma GCC visibility push(default)

class CShellManager : public CObject {
public:
    CShellManager();
    ~CShellManager() override;
};

class CMFCVisualManager : public CObject {
public:
    ~CMFCVisualManager() override;
    // Makes an object of the class the application's visual manager.
    static void SetDefaultManager(const CRuntimeClass* pRTI);
    // The visual manager in use; null before one was chosen.
    static CMFCVisualManager* GetInstance();

protected:
    CMFCVisualManager() = default;
};

class CMFCVisualManagerWindows : public CMFCVisualManager {
public:
    static const CRuntimeClass classCMFCVisualManagerWindows;
    static CObject* CreateObject();
};

#pragma GCC visibility pop
