// The extended application and dialog classes, the visual manager and the
// shell manager.
#include "afxcontrolbars.h"
#include "afxdialogex.h"
#include "afxwinappex.h"

namespace {

// Owned here: SetDefaultManager deletes the previous manager, and a manager's destructor clears
// this pointer when it is the current one.
CMFCVisualManager* g_pVisualManager = nullptr;
// Set by the CShellManager constructor and cleared by its destructor.
CShellManager* g_pShellManager = nullptr;

}  // namespace

// The BOOL argument is ignored.
CWinAppEx::CWinAppEx(BOOL) {}

BOOL CWinAppEx::InitInstance() { return CWinApp::InitInstance(); }

CDialogEx::CDialogEx(UINT nIDTemplate, CWnd* pParentWnd) : CDialog(nIDTemplate, pParentWnd) {}

CDialogEx::CDialogEx(LPCWSTR lpszTemplateName, CWnd* pParentWnd) : CDialog(lpszTemplateName, pParentWnd) {}

BEGIN_MESSAGE_MAP(CDialogEx, CDialog)
END_MESSAGE_MAP()

CShellManager::CShellManager() { g_pShellManager = this; }

CShellManager::~CShellManager()
{
    if (g_pShellManager == this) g_pShellManager = nullptr;
}

CMFCVisualManager::~CMFCVisualManager()
{
    if (g_pVisualManager == this) g_pVisualManager = nullptr;
}

void CMFCVisualManager::SetDefaultManager(const CRuntimeClass* pRTI)
{
    // A null runtime class, or an object that is not a visual manager, leaves the current manager
    // in place.
    CMFCVisualManager* pNew = pRTI ? dynamic_cast<CMFCVisualManager*>(pRTI->CreateObject()) : nullptr;
    if (!pNew) return;
    // The old manager's destructor clears g_pVisualManager itself, just before it is reassigned.
    delete g_pVisualManager;
    g_pVisualManager = pNew;
}

CMFCVisualManager* CMFCVisualManager::GetInstance() { return g_pVisualManager; }

CObject* CMFCVisualManagerWindows::CreateObject() { return new CMFCVisualManagerWindows; }

// Pairs the class name with the factory that SetDefaultManager calls.
const CRuntimeClass CMFCVisualManagerWindows::classCMFCVisualManagerWindows = {"CMFCVisualManagerWindows",
                                                                               &CMFCVisualManagerWindows::CreateObject};
