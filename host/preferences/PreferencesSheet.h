// The printing-preferences sheet as the printing host shows it: the
// printer's DEVMODE (the plug-in's defaults merged with the user's saved
// preferences), the host's own option items for orientation, paper size
// and copies (which the plug-in hides or fills), the plug-in's pages added
// through the common property-sheet function, and the host's share of
// applying: the plug-in's apply callback, then the DEVMODE saved as the
// user's preferences of the printer.
#pragma once

#include <windows.h>
#include <commctrl.h>
#include <printoem.h>

#include <memory>
#include <string>
#include <vector>

struct OEMDEV;

class PreferencesSheet {
public:
    PreferencesSheet();
    ~PreferencesSheet();
    PreferencesSheet(const PreferencesSheet&) = delete;
    PreferencesSheet& operator=(const PreferencesSheet&) = delete;

    // Opens the sheet of the printer through a plug-in object (which gets
    // the host's helper); the sheet is modeless and shows its first page.
    // False with a reason (what went wrong and what to do) when it cannot.
    bool Open(IPrintOemUI* pOemUI, const std::u16string& printerName, std::string* pError);
    // What Apply does on the sheet: every page applies, then the host's
    // items take the plug-in's choices and the DEVMODE is saved.  False
    // with a reason when a page refused or the preferences cannot be saved.
    bool Apply(std::string* pError);
    // Closes the sheet (nothing is saved).
    void Close();

    HWND Window() const { return m_hSheet; }
    const std::u16string& PrinterName() const { return m_printerName; }
    const std::u16string& DriverName() const { return m_driverName; }
    DEVMODEW* PublicDevMode();
    OEMDEV* Block();
    // The page captions, in page order, from the pages' templates.
    const std::vector<std::u16string>& PageTitles() const { return m_pageTitles; }
    // The host's own items (orientation, paper size, copies) with the
    // choice they show and whether the plug-in left them visible.
    struct HostItem {
        std::u16string name;
        std::u16string choice;
        bool visible;
    };
    std::vector<HostItem> HostItems() const;

    // The host helper's update of one of its items (IPrintOemDriverUI).
    void UpdateFromItem(const OPTITEM* pItem);
    // The common property-sheet function: collects the plug-in's pages.
    LONG_PTR AddPage(const PROPSHEETPAGEW* pPage);

private:
    struct Choices;
    class Helper;

    bool MakeDevMode(std::string* pError);
    void MakeHostItems();
    void Callback(WORD wReason);

    IPrintOemUI* m_pOemUI = nullptr;
    HANDLE m_hPrinter = nullptr;
    HANDLE m_hHeap = nullptr;
    HWND m_hSheet = nullptr;
    std::u16string m_printerName;
    std::u16string m_driverName;
    std::vector<BYTE> m_devMode;  // DEVMODEW followed by the private block
    DWORD m_cbPrivate = 0;
    Helper* m_pHelper;
    std::vector<std::unique_ptr<Choices>> m_choices;
    std::vector<OPTITEM> m_items;
    OPTITEM m_pluginItem = {};  // the plug-in asks for no items of its own
    OEMCUIPPARAM m_cuiParam = {};
    OEMUIPSPARAM m_psParam = {};
    std::vector<PROPSHEETPAGEW> m_pages;
    std::vector<std::u16string> m_pageTitles;
};
