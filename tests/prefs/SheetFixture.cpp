/*
 * Opens a printer's preferences sheet the way the printing host does. SetUp builds a fresh machine
 * with user folders, the resource library and an immediately exiting program named KWMD37Act, then
 * attaches the plug-in through DllMain and creates its UI object. Tests then add the printer,
 * optionally save user preferences shaped by a callback, and open the sheet on that UI object.
 * Helpers read, type into, pick from and click controls on the current page, and queue functions
 * for modal dialogs; those functions are owned by a file-level list until TearDown. TearDown
 * undoes SetUp in reverse order.
 */
#include "SheetFixture.h"

#include <filesystem>

#include "MachineSetUp.h"
#include "UserDevMode.h"

namespace prefstest {
namespace {

// The scripts queued for the next dialogs; freed with the test.
std::vector<std::unique_ptr<std::function<void(HWND)>>> g_scripts;

// Adapts the platform's C-style dialog callback to a std::function: the context is always one
// owned by g_scripts, so it stays valid until TearDown clears the list.
void RunFunction(HWND hDlg, void* pContext)
{
    (*static_cast<std::function<void(HWND)>*>(pContext))(hDlg);
}

}  // namespace

void SheetTest::SetUp()
{
    MachineTest::SetUp();
    MakeUserFolders(u"Tester");
    // The resource library in the driver folder, loaded as the plug-in's
    // entry routine loads it.
    ASSERT_TRUE(InstallResourceLibrary(KW_RESOURCE_SO));
    const std::filesystem::path hostDir = HostDriverFolder();
    // A program that starts and ends at once stands for the media manager,
    // so that starting it succeeds.
    std::filesystem::copy_file("/bin/true", hostDir / "KWMD37Act",
                               std::filesystem::copy_options::overwrite_existing);
    // The address of g_cComponents is passed as the module handle, so the next assertion can tell
    // that attaching replaced g_hResourceModule with the loaded resource library.
    ASSERT_TRUE(DllMain(reinterpret_cast<HINSTANCE>(&g_cComponents), DLL_PROCESS_ATTACH, nullptr));
    ASSERT_NE(g_hResourceModule, reinterpret_cast<HINSTANCE>(&g_cComponents)) << "the resource library loads";
    // Empties the platform's records so that each test sees only the boxes, dialogs, launches and
    // file dialogs it caused itself.
    PlatTest_ClearMessageBoxes();
    PlatTest_ClearDialogs();
    PlatTest_ClearShellExecutes();
    PlatTest_ClearFileDialogs();
    oemui_ = CreateOemUI();
    ASSERT_NE(oemui_, nullptr);
}

void SheetTest::TearDown()
{
    // The sheet is destroyed before the UI object it was opened on is released, and both before
    // the plug-in detaches.
    sheet_.reset();
    if (oemui_)
        oemui_->Release();
    oemui_ = nullptr;
    DllMain(nullptr, DLL_PROCESS_DETACH, nullptr);
    // Dialogs are cleared before the queued functions are freed, so no pending script is left
    // pointing at a destroyed function.
    PlatTest_ClearDialogs();
    g_scripts.clear();
    // Switches a test may have turned on are reset here, so the next test starts without them.
    PlatTest_RefuseElevation(FALSE);
    PlatTest_DenySpoolerWrites(FALSE);
    MachineTest::TearDown();
}

void SheetTest::AddLabelPrinter(const WCHAR* driver, const std::function<void(DEVMODEW*, OEMDEV*)>& prepare)
{
    ASSERT_TRUE(AddPrinter(kPrinter, driver));
    oemui_->PrinterEvent(const_cast<PWSTR>(kPrinter), PRINTER_EVENT_INITIALIZE, 0, 0);
    // Without prepare, the printer keeps what the initialise event set up, and no user DEVMODE is
    // saved.
    if (!prepare)
        return;
    // The user's preferences as a DEVMODE of the plug-in's defaults.
    Printer printer(kPrinter);
    // One zeroed buffer holds the public DEVMODEW followed directly by the plug-in's block, as
    // dmDriverExtra declares; the block starts at byte offset sizeof(DEVMODEW).
    std::vector<BYTE> devMode(sizeof(DEVMODEW) + sizeof(OEMDEV), 0);
    DEVMODEW* pPublic = reinterpret_cast<DEVMODEW*>(devMode.data());
    OEMDEV* pBlock = reinterpret_cast<OEMDEV*>(devMode.data() + sizeof(DEVMODEW));
    pPublic->dmSize = sizeof(DEVMODEW);
    pPublic->dmDriverExtra = sizeof(OEMDEV);
    pPublic->dmCopies = 1;
    pPublic->dmMediaType = DMMEDIA_STANDARD;
    OEMDMPARAM param = {};
    param.cbSize = sizeof(param);
    param.hPrinter = printer.get();
    // In and out point at the same public DEVMODE, so the plug-in fills in its defaults in place;
    // prepare then edits both parts before they are saved.
    param.pPublicDMIn = pPublic;
    param.pPublicDMOut = pPublic;
    param.pOEMDMOut = pBlock;
    param.cbBufSize = sizeof(OEMDEV);
    ASSERT_EQ(oemui_->DevMode(OEMDM_DEFAULT, &param), S_OK);
    prepare(pPublic, pBlock);
    ASSERT_TRUE(SaveUserDevMode(kPrinter, pPublic));
}

void SheetTest::Open(const WCHAR* driver, const std::function<void(DEVMODEW*, OEMDEV*)>& prepare)
{
    // The printer is added only if it does not exist yet, so a printer set up earlier keeps its
    // saved preferences, and prepare is then ignored.
    if (!Printer(kPrinter).get())
        AddLabelPrinter(driver, prepare);
    sheet_ = std::make_unique<PreferencesSheet>();
    std::string error;
    ASSERT_TRUE(sheet_->Open(oemui_, kPrinter, &error)) << error;
}

DEVMODEW SheetTest::SavedPublic()
{
    std::vector<BYTE> saved;
    EXPECT_TRUE(LoadUserDevMode(kPrinter, sizeof(OEMDEV), &saved));
    DEVMODEW dm = {};
    // A saved record shorter than a DEVMODEW yields an all-zero one instead of reading past the
    // data.
    if (saved.size() >= sizeof(DEVMODEW))
        std::memcpy(&dm, saved.data(), sizeof(dm));
    return dm;
}

OEMDEV SheetTest::SavedBlock()
{
    std::vector<BYTE> saved;
    EXPECT_TRUE(LoadUserDevMode(kPrinter, sizeof(OEMDEV), &saved));
    OEMDEV block = {};
    // The block is read only from a record of exactly public plus block size; any other size
    // returns a zeroed block.
    if (saved.size() == sizeof(DEVMODEW) + sizeof(OEMDEV))
        std::memcpy(&block, saved.data() + sizeof(DEVMODEW), sizeof(block));
    return block;
}

HWND SheetTest::Page() const
{
    return reinterpret_cast<HWND>(SendMessageW(Sheet(), PSM_GETCURRENTPAGEHWND, 0, 0));
}

void SheetTest::ShowPage(int index)
{
    ASSERT_TRUE(PlatTest_ActivatePage(Sheet(), index));
}

bool SheetTest::Apply()
{
    std::string error;
    const bool ok = sheet_->Apply(&error);
    EXPECT_TRUE(ok) << error;
    return ok;
}

std::u16string SheetTest::Text(HWND h)
{
    WCHAR text[2048] = {};
    // Text longer than 2047 characters is cut; the zeroed array keeps it terminated.
    GetWindowTextW(h, text, 2048);
    return text;
}

std::vector<std::u16string> SheetTest::Items(HWND h)
{
    std::vector<std::u16string> items;
    WCHAR text[MAX_PATH];
    // Stops at the first index the platform cannot read.
    for (int i = 0; PlatTest_GetItemText(h, i, text, MAX_PATH); ++i)
        items.push_back(text);
    return items;
}

PLATTEST_CONTROL SheetTest::Info(HWND h)
{
    PLATTEST_CONTROL info = {};
    EXPECT_TRUE(PlatTest_GetControl(h, &info));
    return info;
}

void SheetTest::Enter(HWND hEdit, const std::u16string& text)
{
    EXPECT_TRUE(PlatTest_TypeText(hEdit, text.c_str(), TRUE));
    // Tab is pressed on the field's parent to leave the field, which makes the field take the
    // typed value.
    PlatTest_PressKey(GetParent(hEdit), VK_TAB);
}

bool SheetTest::ClickPicture(int id)
{
    RECT r = {};
    GetWindowRect(Item(id), &r);
    // The centre is computed in screen coordinates and converted to the page's client coordinates,
    // because the click goes to the page. For example, a rect from 100 to 140 by 50 to 70 gives
    // (120, 60) before conversion.
    POINT p = {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
    ScreenToClient(Page(), &p);
    return PlatTest_ClickAt(Page(), p.x, p.y);
}

void SheetTest::OnNextDialog(std::function<void(HWND)> fn)
{
    // Owning the function in g_scripts keeps the raw pointer handed to the platform valid until
    // TearDown.
    g_scripts.push_back(std::make_unique<std::function<void(HWND)>>(std::move(fn)));
    PlatTest_PushDialogScript(RunFunction, g_scripts.back().get());
}

std::vector<std::u16string> SheetTest::MessageBoxes()
{
    std::vector<std::u16string> boxes;
    WCHAR caption[MAX_PATH], text[2048];
    for (int i = 0; PlatTest_GetMessageBox(i, caption, MAX_PATH, text, 2048, nullptr); ++i)
        boxes.push_back(std::u16string(caption) + u"|" + text);
    return boxes;
}

void SheetTest::StoreLabelMedium(const std::u16string& name, DWORD width, DWORD length)
{
    StoreMedium(kPrinter, name, StoredMedium{0, 0, width, length, 0, 0, 0, 0, 1, 30, 0, 30, 0});
}

}  // namespace prefstest
