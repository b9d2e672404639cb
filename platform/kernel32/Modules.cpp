// Modules: "name.dll" loads "name.so" from the mapped folder and runs its
// DllMain; a FALSE from process attach fails the load. The system libraries
// (for instance "Wtsapi32.dll") are built into the platform.
#include "kernel32/Modules.h"

#include <dlfcn.h>
#include <elf.h>
#include <fcntl.h>
#include <link.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <map>
#include <mutex>
#include <string>

#include "machine/Machine.h"
#include "winbase.h"

namespace {

// One record per dlopen handle. refs counts loads not yet matched by FreeLibrary. hostPath is the
// Linux file that was loaded, and it stays empty for the platform library. builtin marks that
// library, whose DllMain is never called here.
struct Module {
    int refs = 0;
    std::string hostPath;
    bool builtin = false;
};

// Reads exactly count bytes at offset; false when the file ends before.
bool ReadExactly(int fd, void* buffer, size_t count, off_t offset)
{
    // Loops because pread may return fewer bytes than asked. Zero (end of file) or an error makes
    // it return false.
    size_t done = 0;
    while (done < count) {
        const ssize_t n = pread(fd, static_cast<char*>(buffer) + done, count - done, offset + (off_t)done);
        if (n <= 0) return false;
        done += (size_t)n;
    }
    return true;
}

// False when the file is an ELF image that does not hold everything its
// headers say is in it (a library cut short): the loader maps its segments,
// and a read of a mapped page past the end of the file raises SIGBUS
// instead of failing the load. A file that is no ELF image is left to the
// loader, which refuses it.
bool ImageIsWhole(const std::string& path)
{
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    // A file that cannot be opened counts as whole, so dlopen reports its own failure.
    if (fd < 0) return true;
    struct stat st;
    Elf64_Ehdr eh;
    bool whole = true;
    // Only a file whose header reads in full and starts with the ELF magic is checked; anything
    // else stays "whole".
    if (fstat(fd, &st) == 0 && ReadExactly(fd, &eh, sizeof eh, 0) && memcmp(eh.e_ident, ELFMAG, SELFMAG) == 0) {
        const uint64_t size = (uint64_t)st.st_size;
        // Tests offset + length ≤ size without adding the two, so large values cannot overflow.
        // With size 1000, offset 900 and length 200, the check 200 ≤ 100 fails.
        auto within = [size](uint64_t offset, uint64_t length) { return offset <= size && length <= size - offset; };
        // Requires a 64-bit image with the standard program-header entry size. The program-header
        // table, and the section-header table when there is one, must lie inside the file.
        whole = eh.e_ident[EI_CLASS] == ELFCLASS64 && eh.e_phentsize == sizeof(Elf64_Phdr) &&
                within(eh.e_phoff, (uint64_t)eh.e_phnum * sizeof(Elf64_Phdr)) &&
                (eh.e_shnum == 0 || within(eh.e_shoff, (uint64_t)eh.e_shnum * eh.e_shentsize));
        // Reads each program header in turn and stops at the first failure. The file bytes of
        // every entry that is not PT_NULL must lie inside the file.
        for (unsigned i = 0; whole && i < eh.e_phnum; ++i) {
            Elf64_Phdr ph;
            whole = ReadExactly(fd, &ph, sizeof ph, (off_t)(eh.e_phoff + (uint64_t)i * sizeof ph)) &&
                    (ph.p_type == PT_NULL || within(ph.p_offset, ph.p_filesz));
        }
    }
    close(fd);
    return whole;
}

// Guards the module table. DllMain runs while the lock is held, so a DllMain that calls
// LoadLibrary or FreeLibrary on the same thread re-enters the lock instead of blocking.
std::recursive_mutex g_mutex;
std::map<void*, Module>& Modules()
{
    // Allocated once and never freed, so the table outlives static destructors.
    static auto* m = new std::map<void*, Module>();
    return *m;
}

// Names are compared without regard to case, after Load's names without an extension get ".dll"
// added.
const char* const kBuiltin[] = {"kernel32.dll", "advapi32.dll", "winspool.drv", "gdi32.dll", "gdiplus.dll",
                                "user32.dll",   "wtsapi32.dll", "ole32.dll",    "shlwapi.dll", "comctl32.dll",
                                "comdlg32.dll", "shell32.dll",  "msvcrt.dll",   "ntdll.dll"};

// Finds the shared object that holds this code, by the address of this function. RTLD_NOLOAD loads
// nothing new, but each success adds a loader reference that must later be dropped with dlclose.
void* PlatformHandle()
{
    Dl_info info;
    if (!dladdr((void*)&PlatformHandle, &info) || !info.dli_fname) return nullptr;
    return dlopen(info.dli_fname, RTLD_NOW | RTLD_NOLOAD);
}

bool IsBuiltinName(std::u16string_view name)
{
    // Any separator makes the name a file path, so "C:\x\kernel32.dll" is loaded from disk rather
    // than taken as built in.
    if (name.find_first_of(u"\\/") != std::u16string_view::npos) return false;
    std::u16string n(name);
    // "USER32" becomes "USER32.dll" and matches "user32.dll".
    if (n.find(u'.') == std::u16string::npos) n += u".dll";
    for (const char* b : kBuiltin)
        if (kw::EqualNoCase(n, kw::Utf8ToUtf16(b))) return true;
    return false;
}

// "x\name.dll" -> "<mapped x>/name.so"
std::string ModuleHostPath(std::u16string_view name)
{
    std::u16string n(name);
    size_t dot = n.rfind(u'.');
    size_t sep = n.find_last_of(u"\\/");
    // Only an extension after the last separator counts. ".dll", ".drv" and ".exe" become ".so",
    // any other extension is kept, and a name with no extension gets ".so" added: "foo" becomes
    // "foo.so".
    if (dot != std::u16string::npos && (sep == std::u16string::npos || dot > sep)) {
        std::u16string ext = n.substr(dot);
        if (kw::EqualNoCase(ext, u".dll") || kw::EqualNoCase(ext, u".drv") || kw::EqualNoCase(ext, u".exe"))
            n = n.substr(0, dot) + u".so";
    } else {
        n += u".so";
    }
    if (sep == std::u16string::npos) {
        // A bare name: the system folder, then the folder of the program.
        std::string sys = kw::ToHostPath(u"C:\\Windows\\System32\\" + n);
        struct stat st;
        if (stat(sys.c_str(), &st) == 0) return sys;
        char exe[4096];
        // readlink does not terminate the string, so one byte is kept free for the zero.
        ssize_t len = readlink("/proc/self/exe", exe, sizeof exe - 1);
        if (len > 0) {
            exe[len] = 0;
            std::string dir(exe);
            dir = dir.substr(0, dir.rfind('/'));
            return dir + "/" + kw::Utf16ToUtf8(n);
        }
        // Falls back to the bare relative name when /proc/self/exe cannot be read.
        return kw::Utf16ToUtf8(n);
    }
    return kw::ToHostPath(n);
}

typedef BOOL (*DllMainProc)(HINSTANCE, DWORD, LPVOID);

// Uses ModuleOwnSymbol, so a DllMain that only a dependency exports is not taken as this module's.
DllMainProc EntryOf(void* handle) { return (DllMainProc)kw::ModuleOwnSymbol((HMODULE)handle, "DllMain"); }

HMODULE Load(std::u16string_view name)
{
    if (name.empty()) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    std::lock_guard<std::recursive_mutex> lock(g_mutex);
    if (IsBuiltinName(name)) {
        void* h = PlatformHandle();
        if (!h) {
            SetLastError(ERROR_MOD_NOT_FOUND);
            return nullptr;
        }
        Module& m = Modules()[h];
        // The table keeps exactly one loader reference per handle. The first load keeps
        // PlatformHandle's reference, a repeat load drops the extra one, and the last FreeLibrary
        // releases the one that remains.
        if (m.refs++ > 0) dlclose(h);
        m.builtin = true;
        return (HMODULE)h;
    }
    if (!kw::ValidPathName(name)) {
        SetLastError(ERROR_INVALID_NAME);
        return nullptr;
    }
    std::string path = ModuleHostPath(name);
    struct stat st;
    // A missing path, or a folder, is reported as ERROR_MOD_NOT_FOUND.
    if (stat(path.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) {
        SetLastError(ERROR_MOD_NOT_FOUND);
        return nullptr;
    }
    // A cut-short image is refused before dlopen could map it, with the same error as a file the
    // loader rejects.
    void* h = ImageIsWhole(path) ? dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL) : nullptr;
    if (!h) {
        SetLastError(ERROR_BAD_EXE_FORMAT);
        return nullptr;
    }
    auto it = Modules().find(h);
    // When the module is already loaded, dlopen returned the same handle with one more loader
    // reference. The load is counted in the table, and that extra reference is dropped.
    if (it != Modules().end() && it->second.refs > 0) {
        it->second.refs++;
        dlclose(h);  // the table holds one reference of the loader
        return (HMODULE)h;
    }
    Module& m = Modules()[h];
    m.refs = 1;
    m.hostPath = path;
    // Process attach runs only on the first load, and only if the module defines DllMain. On
    // FALSE, detach runs first, then the record is erased and the library closed, so nothing of
    // the failed load remains.
    if (DllMainProc entry = EntryOf(h)) {
        if (!entry((HINSTANCE)h, DLL_PROCESS_ATTACH, nullptr)) {
            entry((HINSTANCE)h, DLL_PROCESS_DETACH, nullptr);
            Modules().erase(h);
            dlclose(h);
            SetLastError(ERROR_DLL_INIT_FAILED);
            return nullptr;
        }
    }
    return (HMODULE)h;
}

}  // namespace

namespace kw {

bool ModuleContains(HMODULE hModule, const void* address)
{
    struct link_map* lm = nullptr;
    // The link map gives the load base (l_addr) and the file name of the module's object.
    if (!hModule || dlinfo((void*)hModule, RTLD_DI_LINKMAP, &lm) != 0 || !lm) return false;
    Dl_info info;
    if (!dladdr(address, &info)) return false;
    // Matches when the object holding the address has the module's load base, or the same
    // non-empty file name. The l_name[0] test keeps the main program's empty name from matching
    // another empty name.
    return (ElfW(Addr))info.dli_fbase == lm->l_addr ||
           (lm->l_name && info.dli_fname && strcmp(lm->l_name, info.dli_fname) == 0 && lm->l_name[0]);
}

void* ModuleOwnSymbol(HMODULE hModule, const char* name)
{
    if (!hModule) return nullptr;
    void* sym = dlsym((void*)hModule, name);
    // dlsym on a handle also finds symbols of the library's dependencies. This filter keeps only
    // those that lie inside the module itself.
    if (!sym || !ModuleContains(hModule, sym)) return nullptr;
    return sym;
}

}  // namespace kw

namespace {
// Copies at most nSize - 1 characters; a cut name returns nSize with
// ERROR_INSUFFICIENT_BUFFER, as Windows does.
template <typename C> DWORD PutModuleName(const std::basic_string<C>& name, C* lpFilename, DWORD nSize)
{
    if (name.empty()) {
        SetLastError(ERROR_MOD_NOT_FOUND);
        return 0;
    }
    if (!lpFilename || nSize == 0) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    // Truncates: for a 9-character name and nSize 5, four characters and a zero are written, and 5
    // is returned.
    if (name.size() >= nSize) {
        memcpy(lpFilename, name.data(), (nSize - 1) * sizeof(C));
        lpFilename[nSize - 1] = 0;
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return nSize;
    }
    memcpy(lpFilename, name.c_str(), (name.size() + 1) * sizeof(C));
    SetLastError(ERROR_SUCCESS);
    // Success returns the length without the terminator and clears the last error.
    return (DWORD)name.size();
}
}  // namespace

extern "C" {

HMODULE LoadLibraryW(LPCWSTR lpLibFileName) { return Load(kw::View(lpLibFileName)); }
// The ANSI name is converted to UTF-16 first. The Ex form ignores its extra arguments.
HMODULE LoadLibraryA(LPCSTR lpLibFileName) { return Load(kw::FromAnsiZ(lpLibFileName)); }
HMODULE LoadLibraryExW(LPCWSTR lpLibFileName, HANDLE, DWORD) { return Load(kw::View(lpLibFileName)); }

BOOL FreeLibrary(HMODULE hLibModule)
{
    std::unique_lock<std::recursive_mutex> lock(g_mutex);
    auto it = Modules().find((void*)hLibModule);
    // An unknown handle, or one whose loads are all freed, is rejected.
    if (it == Modules().end() || it->second.refs <= 0) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    if (--it->second.refs > 0) return TRUE;
    // The flag is read before erase, which invalidates the iterator. Detach runs with the lock
    // held, and then dlclose drops the table's one loader reference.
    bool builtin = it->second.builtin;
    Modules().erase(it);
    if (!builtin)
        if (DllMainProc entry = EntryOf((void*)hLibModule)) entry(hLibModule, DLL_PROCESS_DETACH, nullptr);
    dlclose((void*)hLibModule);
    return TRUE;
}

FARPROC GetProcAddress(HMODULE hModule, LPCSTR lpProcName)
{
    // Lookup by ordinal (an integer resource value) is not supported and fails with
    // ERROR_PROC_NOT_FOUND. A null module gives ERROR_INVALID_HANDLE.
    if (!hModule || !lpProcName || IS_INTRESOURCE(lpProcName)) {
        SetLastError(hModule ? ERROR_PROC_NOT_FOUND : ERROR_INVALID_HANDLE);
        return nullptr;
    }
    // Unlike ModuleOwnSymbol, this accepts a symbol found in one of the module's dependencies.
    void* sym = dlsym((void*)hModule, lpProcName);
    if (!sym) {
        SetLastError(ERROR_PROC_NOT_FOUND);
        return nullptr;
    }
    return (FARPROC)sym;
}

HMODULE GetModuleHandleW(LPCWSTR lpModuleName)
{
    // A null name returns the main program's handle, which ModuleFileName maps back to the
    // program.
    if (!lpModuleName) return (HMODULE)dlopen(nullptr, RTLD_NOW);
    std::u16string_view name = kw::View(lpModuleName);
    std::lock_guard<std::recursive_mutex> lock(g_mutex);
    if (IsBuiltinName(name)) return (HMODULE)PlatformHandle();
    // Strips the folder and the extension: "C:\x\Foo.DLL" becomes "Foo", which is compared with
    // loaded files named in the same way.
    std::u16string base(name.substr(name.find_last_of(u"\\/") == std::u16string_view::npos ? 0 : name.find_last_of(u"\\/") + 1));
    size_t dot = base.rfind(u'.');
    if (dot != std::u16string::npos) base = base.substr(0, dot);
    for (auto& [h, m] : Modules()) {
        if (m.builtin || m.refs <= 0) continue;
        // "/m/x/foo.so" becomes "foo". The first loaded match in handle order is returned.
        std::string file = m.hostPath.substr(m.hostPath.rfind('/') + 1);
        file = file.substr(0, file.rfind('.'));
        if (kw::EqualNoCase(kw::Utf8ToUtf16(file), base)) return (HMODULE)h;
    }
    SetLastError(ERROR_MOD_NOT_FOUND);
    return nullptr;
}

HMODULE GetModuleHandleA(LPCSTR lpModuleName)
{
    return lpModuleName ? GetModuleHandleW(kw::FromAnsiZ(lpModuleName).c_str()) : GetModuleHandleW(nullptr);
}

static std::u16string ModuleFileName(HMODULE hModule)
{
    // The program's own handle (GetModuleHandleW of null) names the program.
    static void* const program = dlopen(nullptr, RTLD_NOW | RTLD_NOLOAD);
    // The main program's handle is treated like null, so it names the program rather than being
    // looked up in the table.
    if (hModule == (HMODULE)program) hModule = nullptr;
    std::string path;
    if (!hModule) {
        char exe[4096];
        ssize_t len = readlink("/proc/self/exe", exe, sizeof exe - 1);
        if (len > 0) path.assign(exe, (size_t)len);
    } else {
        std::lock_guard<std::recursive_mutex> lock(g_mutex);
        auto it = Modules().find((void*)hModule);
        // Modules loaded through Load give the path they were loaded from. Any other handle falls
        // back to the loader's link-map name.
        if (it != Modules().end() && !it->second.hostPath.empty()) {
            path = it->second.hostPath;
        } else {
            struct link_map* lm = nullptr;
            if (dlinfo((void*)hModule, RTLD_DI_LINKMAP, &lm) == 0 && lm && lm->l_name) path = lm->l_name;
        }
    }
    if (path.empty()) return u"";
    std::u16string win = kw::FromHostPath(path);
    // A loaded "name.so" is known to its callers as "name.dll", and a program
    // kept without an extension as "name.exe".
    if (win.size() > 3 && win.compare(win.size() - 3, 3, u".so") == 0) {
        win = win.substr(0, win.size() - 3) + u".dll";
    } else if (!hModule) {
        size_t sep = win.find_last_of(u"\\/");
        // The dot is searched only after the last separator, so a dot in a folder name does not
        // count as an extension.
        if (win.find(u'.', sep == std::u16string::npos ? 0 : sep + 1) == std::u16string::npos) win += u".exe";
    }
    return win;
}

DWORD GetModuleFileNameW(HMODULE hModule, LPWSTR lpFilename, DWORD nSize)
{
    return PutModuleName(ModuleFileName(hModule), lpFilename, nSize);
}

DWORD GetModuleFileNameA(HMODULE hModule, LPSTR lpFilename, DWORD nSize)
{
    // Converted to ANSI before measuring, so the size and any truncation are counted in bytes.
    return PutModuleName(kw::ToAcp(ModuleFileName(hModule)), lpFilename, nSize);
}

BOOL DisableThreadLibraryCalls(HMODULE) { return TRUE; }

}  // extern "C"
