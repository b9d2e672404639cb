// Spooler calls: printers, drivers, forms, printer data, jobs and device
// capabilities over the machine's persistent spooler state.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <unordered_set>

#include "advapi32/RegistryStore.h"
#include "winspool.h"
#include "winspool/SpoolerStore.h"
#include "winbase.h"
#include "winreg.h"
#include "platform_test.h"

using kw::SpoolerReader;
using kw::SpoolerTransaction;
using kw::SpoolForm;
using kw::SpoolJob;
using kw::SpoolPrinter;

namespace {

// Reported by GetPrinterDriverDirectoryW; sizeof counts the terminating null, so the wide answer
// is (length + 1) * 2 bytes.
const char16_t kDriverDirectory[] = u"C:\\Windows\\System32\\spool\\drivers\\x64";
// Root of the machine's local printer keys; PrinterKeyPath splits it into components and appends
// the printer name.
const char16_t kPrintersKey[] = u"HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Control\\Print\\Printers";
// Root of connection keys, which sit under the current user rather than the machine.
const char16_t kConnectionsKey[] = u"HKEY_CURRENT_USER\\Printers\\Connections";

// State behind every HANDLE the printer calls return: the handle value is this object's address,
// and it counts as valid only while it is a member of Handles().
struct PrinterHandle {
    std::u16string name;  // empty: the print server
    // Id of the document started on this handle; zero means none is open, which DocHandle reports
    // as ERROR_SPL_NO_STARTDOC.
    DWORD jobId = 0;
    // Descriptor of the job's spool file, opened by the first WritePrinter of a job and closed by
    // EndJob; -1 while none is open.
    int spoolFd = -1;
};

// Guards Handles(); every lookup, insert and erase of a handle takes it.
std::mutex g_handlesMutex;
std::unordered_set<PrinterHandle*>& Handles()
{
    // Allocated on first use and never deleted.
    static auto* h = new std::unordered_set<PrinterHandle*>();
    return *h;
}

// Checks a caller's HANDLE by set membership instead of dereferencing it, so a stale or foreign
// value yields null; the pointer is then used after the lock is released.
PrinterHandle* GetHandle(HANDLE h)
{
    std::lock_guard<std::mutex> lock(g_handlesMutex);
    auto it = Handles().find((PrinterHandle*)h);
    return it == Handles().end() ? nullptr : *it;
}

// The handle of a printer with a document started, or null with the last
// error set.
PrinterHandle* DocHandle(HANDLE h)
{
    PrinterHandle* ph = GetHandle(h);
    // An unknown handle gives ERROR_INVALID_HANDLE; a known one with no started document gives
    // ERROR_SPL_NO_STARTDOC.
    if (!ph || !ph->jobId) {
        SetLastError(ph ? ERROR_SPL_NO_STARTDOC : ERROR_INVALID_HANDLE);
        return nullptr;
    }
    return ph;
}

// False, with the last error set, when the spooler cannot be reached.
template <typename Tx> bool Reached(const Tx& tx)
{
    // Error() is a Win32 code that is nonzero when the store could not be opened; it becomes the
    // last error unchanged.
    if (!tx.Error()) return true;
    SetLastError(tx.Error());
    return false;
}

// The printer of a name inside a reader or transaction; null with the last
// error set.
template <typename Tx> auto PrinterNamed(Tx& tx, std::u16string_view name) -> decltype(tx.Find(name))
{
    // The return type follows tx.Find, so a transaction yields a mutable printer and a reader a
    // const one.
    if (!Reached(tx)) return nullptr;
    auto* p = tx.Find(name);
    if (!p) SetLastError(ERROR_INVALID_PRINTER_NAME);
    return p;
}

// The printer of a handle inside a reader or transaction; null with the
// last error set.
template <typename Tx> auto PrinterOf(Tx& tx, HANDLE h, PrinterHandle** out = nullptr) -> decltype(tx.Find(u""))
{
    PrinterHandle* ph = GetHandle(h);
    // The handle is handed out even when the lookup fails, so StartDocPrinterW can reach its jobId
    // once the printer is found.
    if (out) *out = ph;
    // A server handle (empty name, from OpenPrinter with no name) owns no printer, so
    // printer-level calls on it fail as invalid handles.
    if (!ph || ph->name.empty()) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    return PrinterNamed(tx, ph->name);
}

bool SpoolerWritesDenied()
{
    // A fault switch that lets tests make every spooler write fail with ERROR_ACCESS_DENIED.
    if (kw::GetFaults().denySpoolerWrites.load()) {
        SetLastError(ERROR_ACCESS_DENIED);
        return true;
    }
    return false;
}

bool FormAddsDenied()
{
    // Form adds and edits are refused when either the general write switch or the narrower form
    // switch is on; both give ERROR_ACCESS_DENIED.
    if (SpoolerWritesDenied()) return true;
    if (kw::GetFaults().denyFormAdds.load()) {
        SetLastError(ERROR_ACCESS_DENIED);
        return true;
    }
    return false;
}

// Registry path of a printer's key. A connection "\\srv\p" is the user's,
// not the machine's: its key is ",,srv,p" under the user's connections.
std::vector<std::u16string> PrinterKeyPath(const SpoolPrinter& p)
{
    // A local printer's key is the components of kPrintersKey with the printer name appended, so
    // printer "HP" lives at ...\Control\Print\Printers\HP.
    if (!p.connection) {
        std::vector<std::u16string> path = kw::SplitKeyPath(kPrintersKey);
        path.push_back(p.name);
        return path;
    }
    std::vector<std::u16string> path = kw::SplitKeyPath(kConnectionsKey);
    std::u16string name = p.name;
    // Backslash separates key components, so a connection name is flattened: "\\srv\p" becomes
    // ",,srv,p", a single key name under kConnectionsKey.
    std::replace(name.begin(), name.end(), u'\\', u',');
    path.push_back(name);
    return path;
}

// ---- packing records and their strings into the caller's buffer ---------------------------

template <typename C> struct Packer {
    BYTE* base = nullptr;  // null: measuring
    size_t pos = 0;        // next free byte after the records

    // Places s with its terminator after the records and returns its address, or null while
    // measuring; pos advances identically in both passes, so the measured size equals the written
    // one.
    C* Str(const std::u16string& s)
    {
        size_t bytes;
        // Narrow records store the string converted to the ANSI code page, whose byte length can
        // differ from the UTF-16 length; u"abc" takes 4 bytes here.
        if constexpr (sizeof(C) == 1) {
            std::string a = kw::ToAcp(s);
            bytes = a.size() + 1;
            C* out = base ? (C*)(base + pos) : nullptr;
            if (base) memcpy(base + pos, a.c_str(), bytes);
            pos += bytes;
            return out;
        } else {
            // Wide strings take (length + 1) * 2 bytes, so u"abc" takes 8.
            bytes = (s.size() + 1) * sizeof(char16_t);
            // Rounds pos up to even so each UTF-16 string is 2-byte aligned, e.g. 13 becomes 14;
            // odd offsets can follow odd-sized records.
            pos = (pos + 1) & ~(size_t)1;
            C* out = base ? (C*)(base + pos) : nullptr;
            if (base) memcpy(base + pos, s.c_str(), bytes);
            pos += bytes;
            return out;
        }
    }
    // Copies a fixed structure such as a DEVMODE into the string area and returns its address, or
    // null while measuring.
    void* Block(const void* data, size_t size)
    {
        // Rounds pos up to a multiple of 8, e.g. 45 becomes 48, so the copied structure starts
        // aligned.
        pos = (pos + 7) & ~(size_t)7;
        void* out = base ? base + pos : nullptr;
        if (base) memcpy(base + pos, data, size);
        pos += size;
        return out;
    }
};

// The test hook run after a size answer (PlatTest_OnInsufficientBuffer).
void (*g_sizeHook)(void*) = nullptr;
// Passed unchanged to the hook when it fires.
void* g_sizeHookContext = nullptr;
// Set by Pack when it answers ERROR_INSUFFICIENT_BUFFER; per thread, so one thread's size answer
// does not fire the hook for a call on another thread.
thread_local bool t_sizeAnswered = false;

// Declared first in a call of the size protocol: once the call is done (its
// store lock released), runs the armed test hook if the call answered
// ERROR_INSUFFICIENT_BUFFER.
struct SizeAnswerHook {
    // Clearing here means only a size answer within this very call fires the hook.
    SizeAnswerHook() { t_sizeAnswered = false; }
    ~SizeAnswerHook()
    {
        if (!t_sizeAnswered || !g_sizeHook) return;
        t_sizeAnswered = false;
        auto hook = g_sizeHook;
        // Disarmed before the call, so the hook runs once, and a size call made from inside it
        // does not run it again.
        g_sizeHook = nullptr;
        // The last error is saved and restored so anything the hook calls cannot change the error
        // the caller sees.
        const DWORD error = GetLastError();
        hook(g_sizeHookContext);
        SetLastError(error);
    }
};

// Runs fill(packer, index, record) twice: to measure, then to write. The
// two-call protocol: a null or short buffer gives FALSE and
// ERROR_INSUFFICIENT_BUFFER with the needed size.
template <typename C, typename Rec, typename Fill>
BOOL Pack(size_t count, Fill fill, LPBYTE buf, DWORD cbBuf, LPDWORD pcbNeeded, LPDWORD pcReturned)
{
    Packer<C> measure;
    // Strings follow the whole record array: with 3 records of 40 bytes the first string starts at
    // offset 120 in both passes.
    measure.pos = count * sizeof(Rec);
    Rec scratch;
    for (size_t i = 0; i < count; ++i) {
        // Zeroed each time so the measuring fill sees the same blank record the writing pass gets.
        memset(&scratch, 0, sizeof scratch);
        fill(measure, i, scratch);
    }
    // No records need no bytes, so an empty list succeeds with any buffer, null included: needed 0
    // passes the check below and *pcReturned becomes 0.
    size_t needed = count ? measure.pos : 0;
    if (pcbNeeded) *pcbNeeded = (DWORD)needed;
    // Zero until the records are actually written, so a size answer reports no records returned.
    if (pcReturned) *pcReturned = 0;
    // A null buffer fails even with a large cbBuf whenever something must be written.
    if (needed > cbBuf || (needed && !buf)) {
        t_sizeAnswered = true;
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    Packer<C> write;
    write.base = buf;
    write.pos = count * sizeof(Rec);
    for (size_t i = 0; i < count; ++i) {
        // Records are written in place at the front of buf, and their string pointers point
        // further into the same buffer, so the result is self-contained.
        Rec* r = (Rec*)(buf + i * sizeof(Rec));
        memset(r, 0, sizeof(Rec));
        fill(write, i, *r);
    }
    if (pcReturned) *pcReturned = (DWORD)count;
    return TRUE;
}

DEVMODEW DefaultDevMode(const SpoolPrinter& p)
{
    DEVMODEW dm;
    memset(&dm, 0, sizeof dm);
    // The name is cut to CCHDEVICENAME - 1 characters so the zeroed last one stays the terminator.
    size_t n = std::min<size_t>(p.name.size(), CCHDEVICENAME - 1);
    memcpy(dm.dmDeviceName, p.name.data(), n * sizeof(char16_t));
    dm.dmSpecVersion = DM_SPECVERSION;
    dm.dmSize = sizeof(DEVMODEW);
    // The same mask DC_FIELDS reports; it lists exactly the members set below.
    dm.dmFields = DM_ORIENTATION | DM_PAPERSIZE | DM_COPIES | DM_PRINTQUALITY | DM_YRESOLUTION | DM_COLLATE | DM_FORMNAME;
    dm.dmOrientation = DMORIENT_PORTRAIT;
    dm.dmPaperSize = DMPAPER_LETTER;
    dm.dmScale = 100;
    dm.dmCopies = 1;
    dm.dmPrintQuality = 300;
    dm.dmYResolution = 300;
    dm.dmCollate = DMCOLLATE_FALSE;
    // Seven characters: "Letter" plus its terminator.
    memcpy(dm.dmFormName, u"Letter", 7 * sizeof(char16_t));
    return dm;
}

DEVMODEA NarrowDevMode(const DEVMODEW& w)
{
    DEVMODEA a;
    memset(&a, 0, sizeof a);
    std::string name = kw::ToAcp(kw::View(w.dmDeviceName));
    memcpy(a.dmDeviceName, name.c_str(), std::min<size_t>(name.size(), CCHDEVICENAME - 1));
    // Between dmDeviceName and dmFormName the two structures have the same layout, so one copy
    // carries every member in that range; dmSize is then corrected.
    memcpy(&a.dmSpecVersion, &w.dmSpecVersion, offsetof(DEVMODEW, dmFormName) - offsetof(DEVMODEW, dmSpecVersion));
    a.dmSize = sizeof(DEVMODEA);
    std::string form = kw::ToAcp(kw::View(w.dmFormName));
    memcpy(a.dmFormName, form.c_str(), std::min<size_t>(form.size(), CCHFORMNAME - 1));
    // Everything from dmLogPixels to the end matches likewise and is copied as one block.
    memcpy(&a.dmLogPixels, &w.dmLogPixels, sizeof(DEVMODEW) - offsetof(DEVMODEW, dmLogPixels));
    return a;
}

template <typename C, typename Info2> void FillInfo2(Packer<C>& pk, const SpoolPrinter& p, Info2& r)
{
    // Only connections report a server name; local printers leave it null.
    r.pServerName = p.connection ? pk.Str(p.server) : nullptr;
    r.pPrinterName = pk.Str(p.name);
    r.pShareName = pk.Str(u"");
    r.pPortName = pk.Str(p.port);
    r.pDriverName = pk.Str(p.driver);
    r.pComment = pk.Str(u"");
    r.pLocation = pk.Str(u"");
    DEVMODEW dm = DefaultDevMode(p);
    // Narrow records carry a DEVMODEA made from the wide default, wide ones the DEVMODEW itself.
    if constexpr (sizeof(C) == 1) {
        DEVMODEA a = NarrowDevMode(dm);
        r.pDevMode = (LPDEVMODEA)pk.Block(&a, sizeof a);
    } else {
        r.pDevMode = (LPDEVMODEW)pk.Block(&dm, sizeof dm);
    }
    r.pSepFile = pk.Str(u"");
    r.pPrintProcessor = pk.Str(u"winprint");
    r.pDatatype = pk.Str(u"RAW");
    r.pParameters = pk.Str(u"");
    r.pSecurityDescriptor = nullptr;
    r.Attributes = p.attributes;
    r.Priority = 1;
    r.DefaultPriority = 0;
    r.Status = 0;
    // The queue length at the moment of the call.
    r.cJobs = (DWORD)p.jobs.size();
    r.AveragePPM = 0;
}

template <typename C, typename Info4> void FillInfo4(Packer<C>& pk, const SpoolPrinter& p, Info4& r)
{
    r.pPrinterName = pk.Str(p.name);
    r.pServerName = p.connection ? pk.Str(p.server) : nullptr;
    r.Attributes = p.attributes;
}

template <typename C> void FillInfo1(Packer<C>& pk, const SpoolPrinter& p, PRINTER_INFO_1W& r)
{
    r.Flags = 0x00800000;  // PRINTER_ENUM_ICON8
    // The description joins name, driver and port with commas, e.g. "HP,Generic,LPT1:".
    r.pDescription = (LPWSTR)pk.Str(p.name + u"," + p.driver + u"," + p.port);
    r.pName = (LPWSTR)pk.Str(p.name);
    r.pComment = (LPWSTR)pk.Str(u"");
}

// Printers an enumeration lists: local ones, then connections, each in name order.
std::vector<const SpoolPrinter*> Select(const SpoolerReader& reader, DWORD flags, std::u16string_view name)
{
    bool local = (flags & PRINTER_ENUM_LOCAL) != 0;
    bool conn = (flags & PRINTER_ENUM_CONNECTIONS) != 0;
    // With PRINTER_ENUM_NAME, a name other than empty or this machine's yields an empty list,
    // which Pack turns into success with zero records.
    if (flags & PRINTER_ENUM_NAME) {
        // Only this machine is known; it is named by no name or its own.
        if (name.empty() || kw::EqualNoCase(name, u"\\\\KW-MACHINE")) local = true;
        else return {};
    }
    std::vector<const SpoolPrinter*> out;
    // Pass 0 collects local printers when local is set; pass 1 collects connections when conn is
    // set.
    for (int pass = 0; pass < 2; ++pass) {
        std::vector<const SpoolPrinter*> group;
        for (const auto& p : reader.Printers())
            if (p.connection == (pass == 1) && (pass == 0 ? local : conn)) group.push_back(&p);
        // Case-insensitive order within each group; the pointers refer into the reader's data and
        // are valid only while it lives.
        std::sort(group.begin(), group.end(),
                  [](const SpoolPrinter* a, const SpoolPrinter* b) { return kw::CompareNoCase(a->name, b->name) < 0; });
        out.insert(out.end(), group.begin(), group.end());
    }
    return out;
}

template <typename C, typename I1, typename I2, typename I4>
BOOL EnumPrintersT(DWORD Flags, std::u16string_view name, DWORD Level, LPBYTE buf, DWORD cb, LPDWORD pcbNeeded,
                   LPDWORD pcReturned)
{
    SpoolerReader reader;
    if (!Reached(reader)) return FALSE;
    auto list = Select(reader, Flags, name);
    switch (Level) {
    case 1:
        // Level 1 is built only for wide characters; for the narrow call it falls through to the
        // break and ERROR_INVALID_LEVEL.
        if constexpr (sizeof(C) == 2)
            return Pack<C, I1>(list.size(), [&](Packer<C>& pk, size_t i, I1& r) { FillInfo1(pk, *list[i], r); }, buf, cb,
                               pcbNeeded, pcReturned);
        break;
    case 2:
        return Pack<C, I2>(list.size(), [&](Packer<C>& pk, size_t i, I2& r) { FillInfo2(pk, *list[i], r); }, buf, cb,
                           pcbNeeded, pcReturned);
    case 4:
        return Pack<C, I4>(list.size(), [&](Packer<C>& pk, size_t i, I4& r) { FillInfo4(pk, *list[i], r); }, buf, cb,
                           pcbNeeded, pcReturned);
    }
    SetLastError(ERROR_INVALID_LEVEL);
    return FALSE;
}

template <typename C, typename I1, typename I2, typename I4>
BOOL GetPrinterT(HANDLE h, DWORD Level, LPBYTE buf, DWORD cb, LPDWORD pcbNeeded)
{
    SpoolerReader reader;
    const SpoolPrinter* p = PrinterOf(reader, h);
    if (!p) return FALSE;
    switch (Level) {
    case 1:
        // As in EnumPrintersT, level 1 exists only for the wide form; the narrow form reports
        // ERROR_INVALID_LEVEL.
        if constexpr (sizeof(C) == 2)
            return Pack<C, I1>(1, [&](Packer<C>& pk, size_t, I1& r) { FillInfo1(pk, *p, r); }, buf, cb, pcbNeeded, nullptr);
        break;
    case 2: return Pack<C, I2>(1, [&](Packer<C>& pk, size_t, I2& r) { FillInfo2(pk, *p, r); }, buf, cb, pcbNeeded, nullptr);
    case 4: return Pack<C, I4>(1, [&](Packer<C>& pk, size_t, I4& r) { FillInfo4(pk, *p, r); }, buf, cb, pcbNeeded, nullptr);
    }
    SetLastError(ERROR_INVALID_LEVEL);
    return FALSE;
}

// The new handle is registered before it is returned, so GetHandle finds it at once.
HANDLE NewHandle(std::u16string name)
{
    auto* ph = new PrinterHandle();
    ph->name = std::move(name);
    std::lock_guard<std::mutex> lock(g_handlesMutex);
    Handles().insert(ph);
    return (HANDLE)ph;
}

BOOL Open(std::u16string_view name, LPHANDLE ph, ACCESS_MASK access, bool haveDefaults)
{
    if (!ph) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    *ph = nullptr;
    // Denial is checked only when defaults ask for administer access; a plain open still succeeds
    // while writes are denied.
    if (haveDefaults && (access & (PRINTER_ACCESS_ADMINISTER | SERVER_ACCESS_ADMINISTER)) && SpoolerWritesDenied())
        return FALSE;
    // No name opens the print server: no lookup, and the handle keeps an empty name.
    if (name.empty()) {
        *ph = NewHandle(u"");
        return TRUE;
    }
    SpoolerReader reader;
    const SpoolPrinter* p = PrinterNamed(reader, name);
    if (!p) return FALSE;
    *ph = NewHandle(p->name);
    return TRUE;
}

void EndJob(PrinterHandle* ph, bool remove)
{
    // Closed first, whether or not the job record can still be found.
    if (ph->spoolFd >= 0) {
        close(ph->spoolFd);
        ph->spoolFd = -1;
    }
    // Without a job, closing the spool file is all there is to do.
    if (!ph->jobId) return;
    SpoolerTransaction tx;
    // If the store cannot be opened or the printer is gone, the job record is left alone, but the
    // handle is still cleared below.
    if (SpoolPrinter* p = tx.Error() ? nullptr : tx.Find(ph->name)) {
        auto& jobs = p->jobs;
        jobs.erase(std::remove_if(jobs.begin(), jobs.end(), [&](const SpoolJob& j) { return j.id == ph->jobId; }),
                   jobs.end());
        tx.MarkChanged();
    }
    // Only an abort deletes the spool file, e.g. ...\spool\PRINTERS\7.SPL for job 7; EndDocPrinter
    // keeps it.
    if (remove) unlink(kw::ToHostPath(u"C:\\Windows\\System32\\spool\\PRINTERS\\" +
                                      kw::Utf8ToUtf16(std::to_string(ph->jobId)) + u".SPL").c_str());
    ph->jobId = 0;
}

const SpoolForm* FindForm(const SpoolPrinter& p, std::u16string_view name)
{
    // Names compare case-insensitively and the first match wins.
    for (const auto& f : p.forms)
        if (kw::EqualNoCase(f.name, name)) return &f;
    return nullptr;
}

SpoolForm* FindForm(SpoolPrinter& p, std::u16string_view name)
{
    // Reuses the const search; the form belongs to the mutable printer, so dropping const is
    // sound.
    return const_cast<SpoolForm*>(FindForm(static_cast<const SpoolPrinter&>(p), name));
}

// Reads the form a caller passed to AddFormW or SetFormW into f, leaving flags to the caller.
bool ReadForm(DWORD Level, LPBYTE pForm, SpoolForm& f, bool needName)
{
    if (Level != 1 && Level != 2) {
        SetLastError(ERROR_INVALID_LEVEL);
        return false;
    }
    if (!pForm) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    // Both levels are read through FORM_INFO_1W, whose fields FORM_INFO_2W also starts with.
    const auto* fi = (const FORM_INFO_1W*)pForm;
    // AddFormW requires a name; SetFormW passes false because it takes the name separately.
    if (needName && (!fi->pName || !*fi->pName)) {
        SetLastError(ERROR_INVALID_FORM_NAME);
        return false;
    }
    // Width and height must be positive; the imageable area is taken as given, without checks.
    if (fi->Size.cx <= 0 || fi->Size.cy <= 0) {
        SetLastError(ERROR_INVALID_FORM_SIZE);
        return false;
    }
    // Without a name, f keeps its current one.
    if (fi->pName) f.name = kw::View(fi->pName);
    f.cx = fi->Size.cx;
    f.cy = fi->Size.cy;
    f.left = fi->ImageableArea.left;
    f.top = fi->ImageableArea.top;
    f.right = fi->ImageableArea.right;
    f.bottom = fi->ImageableArea.bottom;
    return true;
}

template <typename C, typename FI> void FillForm(Packer<C>& pk, const SpoolForm& f, FI& r)
{
    r.Flags = f.flags;
    r.pName = pk.Str(f.name);
    r.Size.cx = f.cx;
    r.Size.cy = f.cy;
    r.ImageableArea.left = f.left;
    r.ImageableArea.top = f.top;
    r.ImageableArea.right = f.right;
    r.ImageableArea.bottom = f.bottom;
}

template <typename C, typename FI>
BOOL EnumFormsT(HANDLE h, DWORD Level, LPBYTE buf, DWORD cb, LPDWORD pcbNeeded, LPDWORD pcReturned)
{
    SpoolerReader reader;
    const SpoolPrinter* p = PrinterOf(reader, h);
    if (!p) return FALSE;
    // The level is checked after the handle, so a bad handle reports ERROR_INVALID_HANDLE even
    // with a bad level.
    if (Level != 1) {
        SetLastError(ERROR_INVALID_LEVEL);
        return FALSE;
    }
    return Pack<C, FI>(p->forms.size(), [&](Packer<C>& pk, size_t i, FI& r) { FillForm(pk, p->forms[i], r); }, buf, cb,
                       pcbNeeded, pcReturned);
}

DWORD GetData(HANDLE h, std::u16string_view key, std::u16string_view value, LPDWORD pType, LPBYTE pData, DWORD nSize,
              LPDWORD pcbNeeded)
{
    std::vector<std::u16string> path;
    {
        SpoolerReader reader;
        const SpoolPrinter* p = PrinterOf(reader, h);
        if (!p) return GetLastError();
        path = PrinterKeyPath(*p);
    }
    // The key's components go below the printer's key, e.g. "PrinterDriverData" gives
    // ...\Printers\HP\PrinterDriverData.
    for (auto& c : kw::SplitKeyPath(key)) path.push_back(c);
    kw::RegistryReader reader;
    if (reader.Error()) return reader.Error();
    const kw::RegKey* k = reader.Find(path);
    const kw::RegValue* v = k ? k->FindValue(value) : nullptr;
    // A missing key and a missing value both give ERROR_FILE_NOT_FOUND.
    if (!v) return ERROR_FILE_NOT_FOUND;
    if (pType) *pType = v->type;
    // Type and size are reported even when the answer is ERROR_MORE_DATA, so the caller can retry
    // with the right size; a zero-length value succeeds with null pData.
    if (pcbNeeded) *pcbNeeded = (DWORD)v->data.size();
    if (v->data.size() > nSize || (!pData && !v->data.empty())) return ERROR_MORE_DATA;
    if (!v->data.empty()) memcpy(pData, v->data.data(), v->data.size());
    return ERROR_SUCCESS;
}

DWORD SetData(HANDLE h, std::u16string_view key, std::u16string_view value, DWORD type, LPBYTE pData, DWORD cb)
{
    // The empty key is refused before the handle is checked.
    if (key.empty()) return ERROR_INVALID_PARAMETER;
    std::vector<std::u16string> path;
    {
        SpoolerReader reader;
        const SpoolPrinter* p = PrinterOf(reader, h);
        if (!p) return GetLastError();
        path = PrinterKeyPath(*p);
    }
    // The write switch is checked after the handle, so a bad handle reports its own error first.
    if (kw::GetFaults().denySpoolerWrites.load()) return ERROR_ACCESS_DENIED;
    if (!pData && cb) return ERROR_INVALID_PARAMETER;
    for (auto& c : kw::SplitKeyPath(key)) path.push_back(c);
    kw::RegistryTransaction rtx;
    if (rtx.Error()) return rtx.Error();
    kw::RegKey* k = rtx.Create(path, nullptr);
    if (!k) return ERROR_INVALID_PARAMETER;
    // A null buffer with cb 0 stores an empty value.
    std::string data((const char*)pData, pData ? cb : 0);
    // An existing value is replaced in place, keeping its position and name spelling.
    if (kw::RegValue* v = k->FindValue(value)) {
        v->type = type;
        v->data = data;
    } else {
        k->values.push_back(kw::RegValue{std::u16string(value), type, data});
    }
    rtx.MarkChanged();
    return rtx.Commit() ? ERROR_SUCCESS : ERROR_WRITE_FAULT;
}

DWORD DeleteData(HANDLE h, std::u16string_view key, std::u16string_view value)
{
    std::vector<std::u16string> path;
    {
        SpoolerReader reader;
        const SpoolPrinter* p = PrinterOf(reader, h);
        if (!p) return GetLastError();
        path = PrinterKeyPath(*p);
    }
    if (kw::GetFaults().denySpoolerWrites.load()) return ERROR_ACCESS_DENIED;
    for (auto& c : kw::SplitKeyPath(key)) path.push_back(c);
    kw::RegistryTransaction rtx;
    if (rtx.Error()) return rtx.Error();
    kw::RegKey* k = rtx.Find(path);
    if (!k) return ERROR_FILE_NOT_FOUND;
    // Only the first case-insensitive match is erased.
    for (auto it = k->values.begin(); it != k->values.end(); ++it) {
        if (kw::EqualNoCase(it->name, value)) {
            k->values.erase(it);
            rtx.MarkChanged();
            return ERROR_SUCCESS;
        }
    }
    return ERROR_FILE_NOT_FOUND;
}

// A printer despools one job at a time, in the order the jobs came: the
// first job of its queue is printing, every later one waits spooled.
DWORD QueueStatus(DWORD pos, DWORD status)
{
    // Other status bits are kept: position 1 with SPOOLING becomes PRINTING; position 2 with
    // PRINTING becomes SPOOLING.
    return pos == 1 ? (status & ~(DWORD)JOB_STATUS_SPOOLING) | JOB_STATUS_PRINTING
                    : (status & ~(DWORD)JOB_STATUS_PRINTING) | JOB_STATUS_SPOOLING;
}

// pos is the job's 1-based position in id order, which QueueStatus turns into printing or
// spooling.
template <typename C, typename J> void FillJob(Packer<C>& pk, const SpoolPrinter& p, const SpoolJob& j, DWORD pos, J& r)
{
    r.JobId = j.id;
    r.pPrinterName = pk.Str(p.name);
    r.pMachineName = pk.Str(u"\\\\KW-MACHINE");
    r.pUserName = pk.Str(u"User");
    r.pDocument = pk.Str(j.document);
    // Level 2 adds the notify name, driver, size and processor fields; the other branch fills
    // JOB_INFO_1W.
    if constexpr (std::is_same_v<J, JOB_INFO_2W>) {
        r.pNotifyName = pk.Str(u"User");
        r.pDatatype = pk.Str(u"RAW");
        r.pPrintProcessor = pk.Str(u"winprint");
        r.pParameters = pk.Str(u"");
        r.pDriverName = pk.Str(p.driver);
        r.pDevMode = nullptr;
        r.pStatus = nullptr;
        r.pSecurityDescriptor = nullptr;
        r.Status = QueueStatus(pos, j.status);
        r.Priority = 1;
        r.Position = pos;
        r.TotalPages = 0;
        r.Size = j.size;
        r.Submitted = j.submitted;
        r.PagesPrinted = 0;
    } else {
        r.pDatatype = pk.Str(u"RAW");
        r.pStatus = nullptr;
        r.Status = QueueStatus(pos, j.status);
        r.Priority = 1;
        r.Position = pos;
        r.TotalPages = 0;
        r.PagesPrinted = 0;
        r.Submitted = j.submitted;
    }
}

// A printer's forms, names and sizes for the capability queries.
bool FormsOf(std::u16string_view device, std::vector<SpoolForm>& forms)
{
    SpoolerReader reader;
    const SpoolPrinter* p = PrinterNamed(reader, device);
    if (!p) return false;
    // Copied so the reader is released before the capabilities are computed.
    forms = p->forms;
    return true;
}

template <typename C> int DeviceCaps(std::u16string_view device, WORD cap, C* out)
{
    std::vector<SpoolForm> forms;
    // An unknown device gives -1, with the last error set by PrinterNamed.
    if (!FormsOf(device, forms)) return -1;
    int n = (int)forms.size();
    switch (cap) {
    // Paper ids are the forms' 1-based positions in the list: three forms give 1, 2, 3.
    case DC_PAPERS:
        if (out)
            for (int i = 0; i < n; ++i) {
                WORD w = (WORD)(i + 1);
                // The output is typed as characters but holds WORDs, so each is copied bytewise at
                // its WORD offset.
                memcpy((BYTE*)out + i * sizeof(WORD), &w, sizeof w);
            }
        return n;
    case DC_PAPERNAMES:
        if (out)
            for (int i = 0; i < n; ++i) {
                // Each name takes a 64-character slot, zero-filled and cut to 63 characters so it
                // stays terminated.
                C* slot = out + (size_t)i * 64;
                memset(slot, 0, 64 * sizeof(C));
                if constexpr (sizeof(C) == 1) {
                    std::string a = kw::ToAcp(forms[i].name);
                    memcpy(slot, a.data(), std::min<size_t>(a.size(), 63));
                } else {
                    memcpy(slot, forms[i].name.data(), std::min<size_t>(forms[i].name.size(), 63) * sizeof(C));
                }
            }
        return n;
    case DC_PAPERSIZE:
        if (out)
            for (int i = 0; i < n; ++i) {
                // Form sizes are in thousandths of a millimetre and the answer is in tenths, so
                // 215900 becomes 2159.
                POINT pt = {forms[i].cx / 100, forms[i].cy / 100};
                memcpy((BYTE*)out + i * sizeof(POINT), &pt, sizeof pt);
            }
        return n;
    case DC_MINEXTENT:
    case DC_MAXEXTENT: {
        LONG x = 0, y = 0;
        // Each dimension is reduced on its own, so x and y can come from different forms; with no
        // forms both stay 0.
        for (int i = 0; i < n; ++i) {
            LONG fx = forms[i].cx / 100, fy = forms[i].cy / 100;
            if (i == 0) x = fx, y = fy;
            else if (cap == DC_MINEXTENT) x = std::min(x, fx), y = std::min(y, fy);
            else x = std::max(x, fx), y = std::max(y, fy);
        }
        // x is in the low word and y in the high word.
        return MAKELONG(x, y);
    }
    case DC_FIELDS:
        return (int)(DM_ORIENTATION | DM_PAPERSIZE | DM_COPIES | DM_PRINTQUALITY | DM_YRESOLUTION | DM_COLLATE | DM_FORMNAME);
    case DC_COPIES: return 9999;
    case DC_SIZE: return sizeof(C) == 1 ? (int)sizeof(DEVMODEA) : (int)sizeof(DEVMODEW);
    case DC_EXTRA: return 0;
    case DC_VERSION: return DM_SPECVERSION;
    case DC_DRIVER: return 0x0400;
    case DC_ORIENTATION: return 90;
    case DC_COLLATE: return 1;
    case DC_DUPLEX: return 0;
    case DC_BINS:
    case DC_BINNAMES:
    case DC_ENUMRESOLUTIONS:
    case DC_MEDIATYPES:
    case DC_MEDIATYPENAMES: return 0;
    // Any capability not listed fails with ERROR_NOT_SUPPORTED and -1.
    default: SetLastError(ERROR_NOT_SUPPORTED); return -1;
    }
}

}  // namespace

extern "C" {

BOOL OpenPrinterW(LPCWSTR pPrinterName, LPHANDLE phPrinter, LPPRINTER_DEFAULTSW pDefault)
{
    // DesiredAccess counts only when defaults are given; without them, access is 0 and denial is
    // not checked.
    return Open(kw::View(pPrinterName), phPrinter, pDefault ? pDefault->DesiredAccess : 0, pDefault != nullptr);
}

BOOL OpenPrinterA(LPCSTR pPrinterName, LPHANDLE phPrinter, LPPRINTER_DEFAULTSA pDefault)
{
    return Open(kw::FromAnsiZ(pPrinterName), phPrinter, pDefault ? pDefault->DesiredAccess : 0, pDefault != nullptr);
}

BOOL ClosePrinter(HANDLE hPrinter)
{
    PrinterHandle* ph = GetHandle(hPrinter);
    if (!ph) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    // Ends any open job but keeps its spool file, as EndDocPrinter does.
    EndJob(ph, false);
    {
        std::lock_guard<std::mutex> lock(g_handlesMutex);
        // Removed from the set before it is freed, so no later lookup returns freed memory.
        Handles().erase(ph);
    }
    delete ph;
    return TRUE;
}

BOOL GetPrinterW(HANDLE hPrinter, DWORD Level, LPBYTE pPrinter, DWORD cbBuf, LPDWORD pcbNeeded)
{
    SizeAnswerHook sizeHook;
    return GetPrinterT<char16_t, PRINTER_INFO_1W, PRINTER_INFO_2W, PRINTER_INFO_4W>(hPrinter, Level, pPrinter, cbBuf,
                                                                                   pcbNeeded);
}

BOOL GetPrinterA(HANDLE hPrinter, DWORD Level, LPBYTE pPrinter, DWORD cbBuf, LPDWORD pcbNeeded)
{
    SizeAnswerHook sizeHook;
    // PRINTER_INFO_1W only fills the template slot: level 1 is compiled out for narrow characters
    // and reports ERROR_INVALID_LEVEL.
    return GetPrinterT<char, PRINTER_INFO_1W, PRINTER_INFO_2A, PRINTER_INFO_4A>(hPrinter, Level, pPrinter, cbBuf,
                                                                               pcbNeeded);
}

BOOL EnumPrintersW(DWORD Flags, LPWSTR Name, DWORD Level, LPBYTE pPrinterEnum, DWORD cbBuf, LPDWORD pcbNeeded,
                   LPDWORD pcReturned)
{
    SizeAnswerHook sizeHook;
    return EnumPrintersT<char16_t, PRINTER_INFO_1W, PRINTER_INFO_2W, PRINTER_INFO_4W>(
        Flags, kw::View(Name), Level, pPrinterEnum, cbBuf, pcbNeeded, pcReturned);
}

BOOL EnumPrintersA(DWORD Flags, LPSTR Name, DWORD Level, LPBYTE pPrinterEnum, DWORD cbBuf, LPDWORD pcbNeeded,
                   LPDWORD pcReturned)
{
    SizeAnswerHook sizeHook;
    return EnumPrintersT<char, PRINTER_INFO_1W, PRINTER_INFO_2A, PRINTER_INFO_4A>(
        Flags, kw::FromAnsiZ(Name), Level, pPrinterEnum, cbBuf, pcbNeeded, pcReturned);
}

HANDLE AddPrinterW(LPWSTR, DWORD Level, LPBYTE pPrinter)
{
    if (Level != 2) {
        SetLastError(ERROR_INVALID_LEVEL);
        return nullptr;
    }
    const auto* info = (const PRINTER_INFO_2W*)pPrinter;
    // Name and driver must be non-empty; the port must be present but may be empty.
    if (!info || !info->pPrinterName || !*info->pPrinterName || !info->pDriverName || !*info->pDriverName ||
        !info->pPortName) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    std::u16string name(kw::View(info->pPrinterName));
    // Names containing a backslash, comma or '!', or longer than 220 characters, are refused.
    if (name.find_first_of(u"\\,!") != std::u16string::npos || name.size() > 220) {
        SetLastError(ERROR_INVALID_PRINTER_NAME);
        return nullptr;
    }
    if (SpoolerWritesDenied()) return nullptr;
    SpoolerTransaction tx;
    if (!Reached(tx)) return nullptr;
    // A printer already found under the name gives ERROR_PRINTER_ALREADY_EXISTS without changing
    // anything.
    if (tx.Find(name)) {
        SetLastError(ERROR_PRINTER_ALREADY_EXISTS);
        return nullptr;
    }
    SpoolPrinter p;
    p.name = name;
    p.driver = kw::View(info->pDriverName);
    p.port = kw::View(info->pPortName);
    // Whatever the caller passes, a new printer is local and never network.
    p.attributes = (info->Attributes & ~PRINTER_ATTRIBUTE_NETWORK) | PRINTER_ATTRIBUTE_LOCAL;
    p.forms = kw::StandardForms();
    {
        // The registry key gets Name, Printer Driver and Port values and an empty
        // PrinterDriverData subkey, where Get/SetPrinterDataW look.
        kw::RegistryTransaction rtx;
        if (!Reached(rtx)) return nullptr;
        auto path = PrinterKeyPath(p);
        kw::RegKey* key = rtx.Create(path, nullptr);
        // REG_SZ data includes the terminator: "HP" becomes 6 bytes.
        auto sz = [](const std::u16string& s) { return std::string((const char*)s.c_str(), (s.size() + 1) * 2); };
        // Cleared so values left on a key of the same name do not survive.
        key->values.clear();
        key->values.push_back(kw::RegValue{u"Name", REG_SZ, sz(p.name)});
        key->values.push_back(kw::RegValue{u"Printer Driver", REG_SZ, sz(p.driver)});
        key->values.push_back(kw::RegValue{u"Port", REG_SZ, sz(p.port)});
        path.push_back(u"PrinterDriverData");
        rtx.Create(path, nullptr);
        rtx.MarkChanged();
    }
    // The spooler record is added only after the registry block has finished.
    tx.Printers().push_back(std::move(p));
    tx.MarkChanged();
    if (!tx.Commit()) {
        SetLastError(ERROR_WRITE_FAULT);
        return nullptr;
    }
    return NewHandle(name);
}

BOOL DeletePrinter(HANDLE hPrinter)
{
    SpoolerTransaction tx;
    SpoolPrinter* p = PrinterOf(tx, hPrinter);
    if (!p) return FALSE;
    if (SpoolerWritesDenied()) return FALSE;
    {
        kw::RegistryTransaction rtx;
        if (!Reached(rtx)) return FALSE;
        // The registry key goes in its own transaction before the printer record is erased.
        rtx.Remove(PrinterKeyPath(*p));
    }
    auto& list = tx.Printers();
    // The printer points into the list, so its index is the pointer difference.
    list.erase(list.begin() + (p - list.data()));
    tx.MarkChanged();
    return tx.Commit() ? TRUE : (SetLastError(ERROR_WRITE_FAULT), FALSE);
}

static BOOL AddConnection(std::u16string_view full, std::u16string_view server, std::u16string_view driver)
{
    if (SpoolerWritesDenied()) return FALSE;
    SpoolerTransaction tx;
    if (!Reached(tx)) return FALSE;
    // A connection that already exists is success, with nothing changed.
    if (tx.Find(full)) return TRUE;
    SpoolPrinter p;
    p.name = full;
    p.server = server;
    p.driver = driver;
    // Connections have no port; their driver comes from the caller.
    p.port = u"";
    p.connection = true;
    p.attributes = PRINTER_ATTRIBUTE_NETWORK;
    p.forms = kw::StandardForms();
    {
        kw::RegistryTransaction rtx;
        if (!Reached(rtx)) return FALSE;
        auto path = PrinterKeyPath(p);
        path.push_back(u"PrinterDriverData");
        rtx.Create(path, nullptr);
        rtx.MarkChanged();
    }
    tx.Printers().push_back(std::move(p));
    tx.MarkChanged();
    return tx.Commit() ? TRUE : (SetLastError(ERROR_WRITE_FAULT), FALSE);
}

// "\\server\share": the share names a printer of this machine, whose driver
// the connection takes.
BOOL AddPrinterConnectionW(LPWSTR pName)
{
    std::u16string_view name = kw::View(pName);
    // The search starts after the leading "\\": for "\\srv\p", sep is 5, the server is "\\srv" and
    // the share is "p".
    size_t sep = name.size() > 2 ? name.find(u'\\', 2) : std::u16string_view::npos;
    // Refuses names shorter than 5, names without the leading "\\", an empty server (sep == 2) and
    // an empty share.
    if (name.size() < 5 || name.substr(0, 2) != u"\\\\" || sep == std::u16string_view::npos || sep == 2 ||
        sep + 1 >= name.size()) {
        SetLastError(ERROR_INVALID_PRINTER_NAME);
        return FALSE;
    }
    std::u16string driver;
    {
        SpoolerReader reader;
        if (!Reached(reader)) return FALSE;
        // The share must name a local printer of this machine; a connection cannot be shared
        // again.
        const SpoolPrinter* shared = reader.Find(name.substr(sep + 1));
        if (!shared || shared->connection) {
            SetLastError(ERROR_INVALID_PRINTER_NAME);
            return FALSE;
        }
        driver = shared->driver;
    }
    // The connection is stored under the full "\\server\share" name, and its server keeps the
    // leading backslashes.
    return AddConnection(name, name.substr(0, sep), driver);
}

BOOL DeletePrinterConnectionW(LPWSTR pName)
{
    SpoolerTransaction tx;
    if (!Reached(tx)) return FALSE;
    SpoolPrinter* p = tx.Find(kw::View(pName));
    // Only connections can be removed here; local printers go through DeletePrinter.
    if (!p || !p->connection) {
        SetLastError(ERROR_INVALID_PRINTER_NAME);
        return FALSE;
    }
    if (SpoolerWritesDenied()) return FALSE;
    {
        kw::RegistryTransaction rtx;
        if (!Reached(rtx)) return FALSE;
        rtx.Remove(PrinterKeyPath(*p));
    }
    auto& list = tx.Printers();
    list.erase(list.begin() + (p - list.data()));
    tx.MarkChanged();
    return TRUE;
}

void PlatTest_OnInsufficientBuffer(void (*hook)(void* context), void* context)
{
    // Arms a one-shot hook: the next size answer, on whichever thread, fires it and disarms it.
    g_sizeHook = hook;
    g_sizeHookContext = context;
}

BOOL PlatTest_AddPrinterConnection(LPCWSTR connectionName, LPCWSTR serverName, LPCWSTR driverName)
{
    // Skips the share check of AddPrinterConnectionW; the server name may be null.
    if (!connectionName || !*connectionName || !driverName) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    return AddConnection(kw::View(connectionName), kw::View(serverName), kw::View(driverName));
}

BOOL GetDefaultPrinterW(LPWSTR pszBuffer, LPDWORD pcchBuffer)
{
    if (!pcchBuffer) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    SpoolerReader reader;
    if (!Reached(reader)) return FALSE;
    // Local printers first, then connections, each group in name order.
    auto list = Select(reader, PRINTER_ENUM_LOCAL | PRINTER_ENUM_CONNECTIONS, u"");
    const SpoolPrinter* def = nullptr;
    // The last printer flagged default in that order wins.
    for (auto* p : list)
        if (p->attributes & PRINTER_ATTRIBUTE_DEFAULT) def = p;
    // With no flag set, the first listed printer is the default.
    if (!def && !list.empty()) def = list[0];
    if (!def) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return FALSE;
    }
    // Counted in characters, terminator included: "HP" needs 3.
    DWORD need = (DWORD)def->name.size() + 1;
    // The needed count is written back in both cases, so a short or null buffer tells the caller
    // what to allocate.
    if (!pszBuffer || *pcchBuffer < need) {
        *pcchBuffer = need;
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    memcpy(pszBuffer, def->name.c_str(), need * sizeof(char16_t));
    *pcchBuffer = need;
    return TRUE;
}

// The driver directory in the caller's buffer (level 1 only), with the
// two-call size protocol: too small a buffer reports the size it needs.
static BOOL CopyDriverDirectory(const void* pData, DWORD cbData, DWORD Level, LPBYTE pBuf, DWORD cbBuf,
                                LPDWORD pcbNeeded)
{
    if (Level != 1) {
        SetLastError(ERROR_INVALID_LEVEL);
        return FALSE;
    }
    // The needed size is reported before the check, so a failing call still answers it.
    if (pcbNeeded) *pcbNeeded = cbData;
    if (!pBuf || cbBuf < cbData) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    memcpy(pBuf, pData, cbData);
    return TRUE;
}

BOOL GetPrinterDriverDirectoryW(LPWSTR, LPWSTR, DWORD Level, LPBYTE pDriverDirectory, DWORD cbBuf, LPDWORD pcbNeeded)
{
    return CopyDriverDirectory(kDriverDirectory, sizeof(kDriverDirectory), Level, pDriverDirectory, cbBuf, pcbNeeded);
}

BOOL GetPrinterDriverDirectoryA(LPSTR, LPSTR, DWORD Level, LPBYTE pDriverDirectory, DWORD cbBuf, LPDWORD pcbNeeded)
{
    // The ANSI form converts the same path; its size is the converted length plus the terminator.
    const std::string a = kw::ToAcp(kDriverDirectory);
    return CopyDriverDirectory(a.c_str(), (DWORD)a.size() + 1, Level, pDriverDirectory, cbBuf, pcbNeeded);
}

BOOL GetPrinterDriverW(HANDLE hPrinter, LPWSTR, DWORD Level, LPBYTE pDriverInfo, DWORD cbBuf, LPDWORD pcbNeeded)
{
    SpoolerReader reader;
    const SpoolPrinter* p = PrinterOf(reader, hPrinter);
    if (!p) return FALSE;
    if (Level == 1)
        return Pack<char16_t, DRIVER_INFO_1W>(
            1, [&](Packer<char16_t>& pk, size_t, DRIVER_INFO_1W& r) { r.pName = pk.Str(p->driver); }, pDriverInfo,
            cbBuf, pcbNeeded, nullptr);
    if (Level == 2)
        return Pack<char16_t, DRIVER_INFO_2W>(
            1,
            [&](Packer<char16_t>& pk, size_t, DRIVER_INFO_2W& r) {
                // Level 2 gives a fixed version and environment, and empty file paths.
                r.cVersion = 3;
                r.pName = pk.Str(p->driver);
                r.pEnvironment = pk.Str(u"Windows x64");
                r.pDriverPath = pk.Str(u"");
                r.pDataFile = pk.Str(u"");
                r.pConfigFile = pk.Str(u"");
            },
            pDriverInfo, cbBuf, pcbNeeded, nullptr);
    SetLastError(ERROR_INVALID_LEVEL);
    return FALSE;
}

// ---- forms ----------------------------------------------------------------------------

BOOL AddFormW(HANDLE hPrinter, DWORD Level, LPBYTE pForm)
{
    SpoolForm f;
    // The form is checked before the store is opened, so malformed input fails without touching
    // the store.
    if (!ReadForm(Level, pForm, f, true)) return FALSE;
    SpoolerTransaction tx;
    SpoolPrinter* p = PrinterOf(tx, hPrinter);
    if (!p || FormAddsDenied()) return FALSE;
    // Names compare case-insensitively, so "letter" collides with "Letter".
    if (FindForm(*p, f.name)) {
        SetLastError(ERROR_FILE_EXISTS);
        return FALSE;
    }
    // Added forms are user forms, which SetFormW and DeleteFormW may later change or remove.
    f.flags = FORM_USER;
    p->forms.push_back(f);
    tx.MarkChanged();
    return tx.Commit() ? TRUE : (SetLastError(ERROR_WRITE_FAULT), FALSE);
}

BOOL SetFormW(HANDLE hPrinter, LPCWSTR pFormName, DWORD Level, LPBYTE pForm)
{
    SpoolForm f;
    if (!ReadForm(Level, pForm, f, false)) return FALSE;
    SpoolerTransaction tx;
    SpoolPrinter* p = PrinterOf(tx, hPrinter);
    if (!p || FormAddsDenied()) return FALSE;
    SpoolForm* have = FindForm(*p, kw::View(pFormName));
    if (!pFormName || !have) {
        SetLastError(ERROR_INVALID_FORM_NAME);
        return FALSE;
    }
    // The system's own paper sizes cannot be changed.
    if (have->flags & FORM_BUILTIN) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // A form set to the values it already has leaves the machine's state
    // unwritten.
    if (have->cx == f.cx && have->cy == f.cy && have->left == f.left && have->top == f.top &&
        have->right == f.right && have->bottom == f.bottom)
        return TRUE;
    // The name is not changed; only size and imageable area are copied in.
    have->cx = f.cx;
    have->cy = f.cy;
    have->left = f.left;
    have->top = f.top;
    have->right = f.right;
    have->bottom = f.bottom;
    tx.MarkChanged();
    return tx.Commit() ? TRUE : (SetLastError(ERROR_WRITE_FAULT), FALSE);
}

BOOL GetFormW(HANDLE hPrinter, LPCWSTR pFormName, DWORD Level, LPBYTE pForm, DWORD cbBuf, LPDWORD pcbNeeded)
{
    SizeAnswerHook sizeHook;
    SpoolerReader reader;
    const SpoolPrinter* p = PrinterOf(reader, hPrinter);
    if (!p) return FALSE;
    // The level is checked after the handle, matching EnumFormsT.
    if (Level != 1) {
        SetLastError(ERROR_INVALID_LEVEL);
        return FALSE;
    }
    const SpoolForm* f = FindForm(*p, kw::View(pFormName));
    if (!pFormName || !f) {
        SetLastError(ERROR_INVALID_FORM_NAME);
        return FALSE;
    }
    return Pack<char16_t, FORM_INFO_1W>(
        1, [&](Packer<char16_t>& pk, size_t, FORM_INFO_1W& r) { FillForm(pk, *f, r); }, pForm, cbBuf, pcbNeeded,
        nullptr);
}

BOOL DeleteFormW(HANDLE hPrinter, LPCWSTR pFormName)
{
    SpoolerTransaction tx;
    SpoolPrinter* p = PrinterOf(tx, hPrinter);
    // Deletion depends only on the general write switch, not on the form switch that AddFormW and
    // SetFormW also check.
    if (!p || SpoolerWritesDenied()) return FALSE;
    SpoolForm* f = FindForm(*p, kw::View(pFormName));
    if (!pFormName || !f) {
        SetLastError(ERROR_INVALID_FORM_NAME);
        return FALSE;
    }
    if (f->flags & FORM_BUILTIN) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // The form points into the printer's list, so its index is the pointer difference.
    p->forms.erase(p->forms.begin() + (f - p->forms.data()));
    tx.MarkChanged();
    return tx.Commit() ? TRUE : (SetLastError(ERROR_WRITE_FAULT), FALSE);
}

BOOL EnumFormsW(HANDLE hPrinter, DWORD Level, LPBYTE pForm, DWORD cbBuf, LPDWORD pcbNeeded, LPDWORD pcReturned)
{
    SizeAnswerHook sizeHook;
    return EnumFormsT<char16_t, FORM_INFO_1W>(hPrinter, Level, pForm, cbBuf, pcbNeeded, pcReturned);
}

BOOL EnumFormsA(HANDLE hPrinter, DWORD Level, LPBYTE pForm, DWORD cbBuf, LPDWORD pcbNeeded, LPDWORD pcReturned)
{
    SizeAnswerHook sizeHook;
    // The narrow records carry form names converted to the ANSI code page.
    return EnumFormsT<char, FORM_INFO_1A>(hPrinter, Level, pForm, cbBuf, pcbNeeded, pcReturned);
}

// ---- printer data -------------------------------------------------------------------------

DWORD GetPrinterDataW(HANDLE h, LPCWSTR pValueName, LPDWORD pType, LPBYTE pData, DWORD nSize, LPDWORD pcbNeeded)
{
    // Plain printer data lives under the PrinterDriverData subkey that AddPrinterW and
    // AddConnection create.
    return GetData(h, u"PrinterDriverData", kw::View(pValueName), pType, pData, nSize, pcbNeeded);
}

DWORD SetPrinterDataW(HANDLE h, LPCWSTR pValueName, DWORD Type, LPBYTE pData, DWORD cbData)
{
    return SetData(h, u"PrinterDriverData", kw::View(pValueName), Type, pData, cbData);
}

DWORD GetPrinterDataExW(HANDLE h, LPCWSTR pKeyName, LPCWSTR pValueName, LPDWORD pType, LPBYTE pData, DWORD nSize,
                        LPDWORD pcbNeeded)
{
    return GetData(h, kw::View(pKeyName), kw::View(pValueName), pType, pData, nSize, pcbNeeded);
}

DWORD SetPrinterDataExW(HANDLE h, LPCWSTR pKeyName, LPCWSTR pValueName, DWORD Type, LPBYTE pData, DWORD cbData)
{
    return SetData(h, kw::View(pKeyName), kw::View(pValueName), Type, pData, cbData);
}

DWORD DeletePrinterDataW(HANDLE h, LPCWSTR pValueName) { return DeleteData(h, u"PrinterDriverData", kw::View(pValueName)); }
DWORD DeletePrinterDataExW(HANDLE h, LPCWSTR pKeyName, LPCWSTR pValueName)
{
    return DeleteData(h, kw::View(pKeyName), kw::View(pValueName));
}

// ---- jobs -------------------------------------------------------------------------------

DWORD StartDocPrinterW(HANDLE hPrinter, DWORD Level, LPBYTE pDocInfo)
{
    PrinterHandle* ph = nullptr;
    SpoolerTransaction tx;
    // The handle is taken as well, since its jobId must be checked and set.
    SpoolPrinter* p = PrinterOf(tx, hPrinter, &ph);
    if (!p) return 0;
    // Both levels are read through DOC_INFO_1W, whose leading fields DOC_INFO_2W shares.
    if (Level != 1 && Level != 2) {
        SetLastError(ERROR_INVALID_LEVEL);
        return 0;
    }
    // One document per handle; a second StartDocPrinterW before EndDocPrinter fails.
    if (ph->jobId) {
        SetLastError(ERROR_INVALID_PRINTER_STATE);
        return 0;
    }
    const auto* di = (const DOC_INFO_1W*)pDocInfo;
    SpoolJob j;
    j.id = tx.NextJobId();
    // No document info gives an unnamed job.
    j.document = di ? kw::View(di->pDocName) : u"";
    j.status = JOB_STATUS_SPOOLING;
    j.pid = (DWORD)getpid();
    GetSystemTime(&j.submitted);
    p->jobs.push_back(j);
    tx.MarkChanged();
    if (!tx.Commit()) {
        SetLastError(ERROR_WRITE_FAULT);
        return 0;
    }
    // The handle takes the job only after the commit succeeds, so a failed commit leaves it free
    // for another try.
    ph->jobId = j.id;
    return j.id;
}

namespace {
BOOL EndDoc(HANDLE hPrinter, bool bAbort)
{
    // Fails without a started document, so ending twice gives ERROR_SPL_NO_STARTDOC the second
    // time.
    PrinterHandle* ph = DocHandle(hPrinter);
    if (!ph) return FALSE;
    EndJob(ph, bAbort);
    return TRUE;
}
}  // namespace

BOOL EndDocPrinter(HANDLE hPrinter) { return EndDoc(hPrinter, false); }
BOOL AbortPrinter(HANDLE hPrinter) { return EndDoc(hPrinter, true); }

// Pages are not tracked; the call succeeds whenever a document is started.
BOOL StartPagePrinter(HANDLE hPrinter) { return DocHandle(hPrinter) ? TRUE : FALSE; }

BOOL EndPagePrinter(HANDLE hPrinter) { return StartPagePrinter(hPrinter); }

// Appends to the job's spool file "C:\Windows\System32\spool\PRINTERS\<id>.SPL".
BOOL WritePrinter(HANDLE hPrinter, LPVOID pBuf, DWORD cbBuf, LPDWORD pcWritten)
{
    // Cleared first so every failure reports nothing written.
    if (pcWritten) *pcWritten = 0;
    PrinterHandle* ph = DocHandle(hPrinter);
    if (!ph) return FALSE;
    if (!pBuf && cbBuf) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // The spool file is opened on the first write of a job and appended to after that.
    if (ph->spoolFd < 0) {
        std::string path = kw::ToHostPath(u"C:\\Windows\\System32\\spool\\PRINTERS\\" +
                                          kw::Utf8ToUtf16(std::to_string(ph->jobId)) + u".SPL");
        ph->spoolFd = open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
        if (ph->spoolFd < 0) {
            SetLastError(kw::ErrnoToWin32(errno));
            return FALSE;
        }
    }
    // A test limit can shorten the write: with cbBuf 100 and a limit of 40, n is 40.
    DWORD n = PlatTest_ApplySpoolWriteLimit(cbBuf);
    size_t done = 0;
    // Retries on EINTR and continues after partial writes; stops on any other error or a zero-byte
    // write.
    while (done < n) {
        ssize_t w = write(ph->spoolFd, (const char*)pBuf + done, n - done);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) break;
        done += (size_t)w;
    }
    if (pcWritten) *pcWritten = (DWORD)done;
    {
        // The job's recorded size grows by the bytes actually written.
        SpoolerTransaction tx;
        if (SpoolPrinter* p = tx.Error() ? nullptr : tx.Find(ph->name))
            for (auto& j : p->jobs)
                if (j.id == ph->jobId) {
                    j.size += (DWORD)done;
                    tx.MarkChanged();
                }
    }
    // Fails only when the whole request was attempted and not all of it went out; a test-shortened
    // write returns TRUE with fewer bytes reported.
    if (done < cbBuf && n == cbBuf) {
        SetLastError(ERROR_WRITE_FAULT);
        return FALSE;
    }
    return TRUE;
}

BOOL EnumJobsW(HANDLE hPrinter, DWORD FirstJob, DWORD NoJobs, DWORD Level, LPBYTE pJob, DWORD cbBuf, LPDWORD pcbNeeded,
               LPDWORD pcReturned)
{
    SizeAnswerHook sizeHook;
    SpoolerReader reader;
    const SpoolPrinter* p = PrinterOf(reader, hPrinter);
    if (!p) return FALSE;
    // Jobs are copied and sorted by id, which sets the positions reported.
    std::vector<SpoolJob> jobs = p->jobs;
    std::sort(jobs.begin(), jobs.end(), [](const SpoolJob& a, const SpoolJob& b) { return a.id < b.id; });
    // Clamped so an out-of-range FirstJob gives zero records: with 5 jobs, FirstJob 3 and NoJobs
    // 10 give jobs 4 and 5 at positions 4 and 5.
    size_t first = std::min<size_t>(FirstJob, jobs.size());
    size_t count = std::min<size_t>(NoJobs, jobs.size() - first);
    if (Level == 1)
        return Pack<char16_t, JOB_INFO_1W>(
            count, [&](Packer<char16_t>& pk, size_t i, JOB_INFO_1W& r) {
                FillJob(pk, *p, jobs[first + i], (DWORD)(first + i + 1), r);
            },
            pJob, cbBuf, pcbNeeded, pcReturned);
    if (Level == 2)
        return Pack<char16_t, JOB_INFO_2W>(
            count, [&](Packer<char16_t>& pk, size_t i, JOB_INFO_2W& r) {
                FillJob(pk, *p, jobs[first + i], (DWORD)(first + i + 1), r);
            },
            pJob, cbBuf, pcbNeeded, pcReturned);
    SetLastError(ERROR_INVALID_LEVEL);
    return FALSE;
}

BOOL GetJobW(HANDLE hPrinter, DWORD JobId, DWORD Level, LPBYTE pJob, DWORD cbBuf, LPDWORD pcbNeeded)
{
    SizeAnswerHook sizeHook;
    SpoolerReader reader;
    const SpoolPrinter* p = PrinterOf(reader, hPrinter);
    if (!p) return FALSE;
    std::vector<SpoolJob> jobs = p->jobs;
    std::sort(jobs.begin(), jobs.end(), [](const SpoolJob& a, const SpoolJob& b) { return a.id < b.id; });
    // The position reported is the job's 1-based index in id order.
    for (size_t i = 0; i < jobs.size(); ++i) {
        if (jobs[i].id != JobId) continue;
        if (Level == 1)
            return Pack<char16_t, JOB_INFO_1W>(
                1, [&](Packer<char16_t>& pk, size_t, JOB_INFO_1W& r) { FillJob(pk, *p, jobs[i], (DWORD)(i + 1), r); },
                pJob, cbBuf, pcbNeeded, nullptr);
        if (Level == 2)
            return Pack<char16_t, JOB_INFO_2W>(
                1, [&](Packer<char16_t>& pk, size_t, JOB_INFO_2W& r) { FillJob(pk, *p, jobs[i], (DWORD)(i + 1), r); },
                pJob, cbBuf, pcbNeeded, nullptr);
        SetLastError(ERROR_INVALID_LEVEL);
        return FALSE;
    }
    // An id matching no job of this printer gives ERROR_INVALID_PARAMETER.
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
}

// ---- device capabilities ---------------------------------------------------------------

int DeviceCapabilitiesW(LPCWSTR pDevice, LPCWSTR, WORD fwCapability, LPWSTR pOutput, const DEVMODEW*)
{
    // The port and DEVMODE arguments are ignored; answers depend only on the device's forms.
    return DeviceCaps<char16_t>(kw::View(pDevice), fwCapability, pOutput);
}

int DeviceCapabilitiesA(LPCSTR pDevice, LPCSTR, WORD fwCapability, LPSTR pOutput, const DEVMODEA*)
{
    return DeviceCaps<char>(kw::FromAnsiZ(pDevice), fwCapability, pOutput);
}

}  // extern "C"
