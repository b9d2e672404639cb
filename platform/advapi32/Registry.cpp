// Registry calls over the machine's persistent registry tree.
#include <cstring>
#include <memory>
#include <mutex>
#include <unordered_set>

#include "advapi32/RegistryStore.h"
#include "winreg.h"

using kw::RegistryReader;
using kw::RegistryTransaction;
using kw::RegKey;
using kw::RegValue;

namespace {

// A key's path from the root, e.g. {HKEY_LOCAL_MACHINE, SOFTWARE}; shared by
// the copies of a handle that each call takes.
using KeyPath = std::shared_ptr<const std::vector<std::u16string>>;

// What an opened HKEY points to: the key's path, the access mask granted when it was opened (with
// the view flags removed), and whether paths under it use the 32-bit view. Resolve copies this
// state out, and the path is shared, so a call keeps working on its own copy even if the handle is
// closed meanwhile.
struct KeyHandle {
    KeyPath path;
    REGSAM access = 0;
    bool wow32 = false;
};

// Guards Handles(); it is taken by Resolve, NewHandle and RegCloseKey.
std::mutex g_handlesMutex;
// The set of live handle pointers. It is allocated once and never freed, so it stays usable during
// static destruction. A non-root HKEY is dereferenced only after it is found here, so an unknown
// or closed value gives ERROR_INVALID_HANDLE instead of a read of freed memory.
std::unordered_set<KeyHandle*>& Handles()
{
    static auto* h = new std::unordered_set<KeyHandle*>();
    return *h;
}

// A requested mask with any of these bits counts as a write request, and it is refused while
// writes are denied.
const DWORD kWriteAccess = KEY_SET_VALUE | KEY_CREATE_SUB_KEY | 0x00010000 /* DELETE */;

// Wraps a component list in shared immutable storage, so copies of a handle share one vector.
KeyPath PathOf(std::vector<std::u16string> path)
{
    return std::make_shared<const std::vector<std::u16string>>(std::move(path));
}

// Maps the predefined root handle values to their one-component paths. For example, a low half of
// 0x80000002 selects roots[2], HKEY_LOCAL_MACHINE. Any low half not listed, such as 0x80000004, is
// not a root here.
bool RootOf(HKEY h, KeyHandle& out)
{
    // Built once, on the first call; every use of the same root shares one path object.
    static const KeyPath roots[] = {PathOf({u"HKEY_CLASSES_ROOT"}), PathOf({u"HKEY_CURRENT_USER"}),
                                    PathOf({u"HKEY_LOCAL_MACHINE"}), PathOf({u"HKEY_USERS"}),
                                    PathOf({u"HKEY_CURRENT_CONFIG"})};
    int root = 0;
    switch ((ULONG_PTR)h & 0xFFFFFFFF) {
    case 0x80000000: root = 0; break;
    case 0x80000001: root = 1; break;
    case 0x80000002: root = 2; break;
    case 0x80000003: root = 3; break;
    case 0x80000005: root = 4; break;
    default: return false;
    }
    // The high half must be all zeros or all ones, so both the zero-extended and the sign-extended
    // 64-bit forms match. For example, 0xFFFFFFFF80000001 is HKEY_CURRENT_USER.
    if (((ULONG_PTR)h >> 32) != 0 && ((ULONG_PTR)h >> 32) != 0xFFFFFFFF) return false;
    out.path = roots[root];
    // Roots grant every right and start in the 64-bit view; a child picks its own view in Child.
    out.access = KEY_ALL_ACCESS;
    out.wow32 = false;
    return true;
}

// The handle's state (a copy); false for an unknown handle.
bool Resolve(HKEY h, KeyHandle& out)
{
    // Roots are recognised without taking the lock; every other value must be in the set.
    if (RootOf(h, out)) return true;
    std::lock_guard<std::mutex> lock(g_handlesMutex);
    auto it = Handles().find((KeyHandle*)h);
    if (it == Handles().end()) return false;
    // The state is copied while the lock is held, so the caller never touches the heap handle
    // after unlocking.
    out = **it;
    return true;
}

// The 32-bit view keeps its software under "SOFTWARE\Wow6432Node".
void ApplyView(std::vector<std::u16string>& path, bool wow32)
{
    // Only paths under HKEY_LOCAL_MACHINE\SOFTWARE are redirected, and the names are compared
    // case-insensitively. For example, {HKEY_LOCAL_MACHINE, SOFTWARE, Foo} in the 32-bit view
    // becomes {HKEY_LOCAL_MACHINE, SOFTWARE, Wow6432Node, Foo}.
    if (!wow32 || path.size() < 2 || !kw::EqualNoCase(path[0], u"HKEY_LOCAL_MACHINE") ||
        !kw::EqualNoCase(path[1], u"SOFTWARE"))
        return;
    // A path already inside the node is left alone. This makes a child of a 32-bit handle, which
    // inherits the view, keep a single Wow6432Node.
    if (path.size() >= 3 && kw::EqualNoCase(path[2], u"Wow6432Node")) return;
    path.insert(path.begin() + 2, u"Wow6432Node");
}

// Builds the state of hKey's subkey at sub, and also fills parent so callers can check that hKey's
// key still exists. An empty sub gives the parent's own path. A leading backslash is refused.
// Other separators, whether doubled or trailing, collapse because SplitKeyPath skips empty
// components.
LSTATUS Child(HKEY hKey, std::u16string_view sub, REGSAM sam, KeyHandle& parent, KeyHandle& child)
{
    if (!Resolve(hKey, parent)) return ERROR_INVALID_HANDLE;
    if (!sub.empty() && sub[0] == u'\\') return ERROR_BAD_PATHNAME;
    std::vector<std::u16string> path = *parent.path;
    for (auto& c : kw::SplitKeyPath(sub)) path.push_back(c);
    // An explicit 32-bit flag wins, then an explicit 64-bit flag; otherwise the view is inherited
    // from the parent handle.
    child.wow32 = (sam & KEY_WOW64_32KEY) ? true : (sam & KEY_WOW64_64KEY) ? false : parent.wow32;
    ApplyView(path, child.wow32);
    child.path = PathOf(std::move(path));
    // The view flags are stripped so that later access checks see only rights bits.
    child.access = sam & ~(KEY_WOW64_32KEY | KEY_WOW64_64KEY);
    return ERROR_SUCCESS;
}

// The HKEY value is the heap address of a copy of k; only RegCloseKey frees it.
HKEY NewHandle(const KeyHandle& k)
{
    auto* h = new KeyHandle(k);
    std::lock_guard<std::mutex> lock(g_handlesMutex);
    Handles().insert(h);
    return (HKEY)h;
}

// The fault switch is read at every write attempt, so turning it on takes effect on the very next
// call.
bool WritesDenied() { return kw::GetFaults().denyRegistryWrites.load(); }

bool IsText(DWORD type) { return type == REG_SZ || type == REG_EXPAND_SZ || type == REG_MULTI_SZ; }

// Stored text is UTF-16 bytes, and this converts them to the ANSI code page. The code unit count
// is size/2, so an odd trailing byte is not copied. Any stored terminator is converted along with
// the text.
std::string ToAnsiData(const std::string& data)
{
    std::u16string w(data.size() / 2, u'\0');
    memcpy(w.data(), data.data(), w.size() * 2);
    return kw::ToAcp(w);
}

// The reverse of ToAnsiData: ANSI bytes become UTF-16 code units, and their raw bytes are returned
// as the stored data.
std::string FromAnsiData(const BYTE* p, DWORD cb)
{
    std::u16string w = kw::Acp(std::string_view((const char*)p, cb));
    return std::string((const char*)w.data(), w.size() * 2);
}

// The checks run in order: output pointer, path, write denial, store readability, parent
// existence, child existence. A parent that is gone means hKey's key was removed after it was
// opened, so the result is ERROR_KEY_DELETED rather than not found.
LSTATUS Open(HKEY hKey, std::u16string_view sub, REGSAM sam, PHKEY phkResult)
{
    if (!phkResult) return ERROR_INVALID_PARAMETER;
    *phkResult = nullptr;
    KeyHandle parent, child;
    if (LSTATUS st = Child(hKey, sub, sam, parent, child)) return st;
    // A write request is refused before the store is read at all.
    if ((child.access & kWriteAccess) && WritesDenied()) return ERROR_ACCESS_DENIED;
    RegistryReader reader;
    if (reader.Error()) return reader.Error();
    if (!reader.Find(*parent.path)) return ERROR_KEY_DELETED;
    if (!reader.Find(*child.path)) return ERROR_FILE_NOT_FOUND;
    *phkResult = NewHandle(child);
    return ERROR_SUCCESS;
}

// Runs under a transaction, so the existence check and the creation see the same tree. Opening an
// existing key only needs the write-denial check. Making a new key also needs KEY_CREATE_SUB_KEY
// on hKey; a KEY_READ handle, for example, can reach existing subkeys this way but cannot add new
// ones.
LSTATUS CreateKey(HKEY hKey, std::u16string_view sub, REGSAM sam, PHKEY phkResult, LPDWORD disposition)
{
    if (!phkResult) return ERROR_INVALID_PARAMETER;
    *phkResult = nullptr;
    KeyHandle parent, child;
    if (LSTATUS st = Child(hKey, sub, sam, parent, child)) return st;
    RegistryTransaction tx;
    if (tx.Error()) return tx.Error();
    if (!tx.Find(*parent.path)) return ERROR_KEY_DELETED;
    bool exists = tx.Find(*child.path) != nullptr;
    if (!exists && (WritesDenied() || !(parent.access & KEY_CREATE_SUB_KEY))) return ERROR_ACCESS_DENIED;
    if ((child.access & kWriteAccess) && WritesDenied()) return ERROR_ACCESS_DENIED;
    bool created = false;
    // Create fails only when the first component is not a root, and that is reported as access
    // denied.
    if (!tx.Create(*child.path, &created)) return ERROR_ACCESS_DENIED;
    if (!tx.Commit()) return ERROR_REGISTRY_IO_FAILED;
    // The disposition and the handle are set only after the commit succeeds.
    if (disposition) *disposition = created ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
    *phkResult = NewHandle(child);
    return ERROR_SUCCESS;
}

// The value of a key handle, for reading; sets *st on failure.
const RegValue* ReadValue(const RegistryReader& reader, const KeyHandle& k, std::u16string_view name, LSTATUS* st)
{
    // Access is checked before the store is read, so a handle without query rights fails even for
    // a value that does not exist.
    if (!(k.access & KEY_QUERY_VALUE)) {
        *st = ERROR_ACCESS_DENIED;
        return nullptr;
    }
    if (reader.Error()) {
        *st = reader.Error();
        return nullptr;
    }
    const RegKey* key = reader.Find(*k.path);
    if (!key) {
        *st = ERROR_KEY_DELETED;
        return nullptr;
    }
    // Names match case-insensitively, and the first match in stored order wins.
    const RegValue* v = key->FindValue(name);
    *st = v ? ERROR_SUCCESS : ERROR_FILE_NOT_FOUND;
    return v;
}

// Copies data with the two-call protocol of the registry.
LSTATUS CopyData(const std::string& data, LPBYTE lpData, LPDWORD lpcbData)
{
    // Implements the two-call protocol. With lpData null, only the size is reported. If the buffer
    // is too small, the size is still reported and the buffer is left untouched. For example, 10
    // stored bytes with *lpcbData = 8 set *lpcbData to 10 and return ERROR_MORE_DATA. No
    // terminator is added.
    if (lpData && !lpcbData) return ERROR_INVALID_PARAMETER;
    // With neither a size nor a buffer, the call succeeds; the caller wanted only the type or the
    // existence of the value.
    if (!lpcbData) return ERROR_SUCCESS;
    DWORD have = *lpcbData;
    *lpcbData = (DWORD)data.size();
    if (!lpData) return ERROR_SUCCESS;
    if (have < data.size()) return ERROR_MORE_DATA;
    if (!data.empty()) memcpy(lpData, data.data(), data.size());
    return ERROR_SUCCESS;
}

LSTATUS Query(HKEY hKey, std::u16string_view name, LPDWORD lpType, LPBYTE lpData, LPDWORD lpcbData, bool ansi)
{
    KeyHandle k;
    if (!Resolve(hKey, k)) return ERROR_INVALID_HANDLE;
    RegistryReader reader;
    LSTATUS st;
    const RegValue* v = ReadValue(reader, k, name, &st);
    if (!v) return st;
    if (lpType) *lpType = v->type;
    // For ANSI callers, only text types are converted, and the size reported is that of the
    // converted bytes, not the stored UTF-16 ones.
    return CopyData(ansi && IsText(v->type) ? ToAnsiData(v->data) : v->data, lpData, lpcbData);
}

LSTATUS Set(HKEY hKey, std::u16string_view name, DWORD type, std::string data)
{
    KeyHandle k;
    if (!Resolve(hKey, k)) return ERROR_INVALID_HANDLE;
    // Writes need KEY_SET_VALUE on the handle and a cleared fault switch; both are checked before
    // the transaction takes the lock.
    if (!(k.access & KEY_SET_VALUE) || WritesDenied()) return ERROR_ACCESS_DENIED;
    RegistryTransaction tx;
    if (tx.Error()) return tx.Error();
    RegKey* key = tx.Find(*k.path);
    if (!key) return ERROR_KEY_DELETED;
    // An existing value keeps its position and gets a new type and new data. A new value goes at
    // the end, which is where RegEnumValue will list it.
    if (RegValue* v = key->FindValue(name)) {
        v->type = type;
        v->data = std::move(data);
    } else {
        key->values.push_back(RegValue{std::u16string(name), type, std::move(data)});
    }
    // Editing values through Find does not flag the transaction, and Commit writes nothing for an
    // unflagged transaction.
    tx.MarkChanged();
    return tx.Commit() ? ERROR_SUCCESS : ERROR_REGISTRY_IO_FAILED;
}

LSTATUS EnumKey(HKEY hKey, DWORD index, std::u16string& name)
{
    KeyHandle k;
    if (!Resolve(hKey, k)) return ERROR_INVALID_HANDLE;
    if (!(k.access & KEY_ENUMERATE_SUB_KEYS)) return ERROR_ACCESS_DENIED;
    RegistryReader reader;
    if (reader.Error()) return reader.Error();
    const RegKey* key = reader.Find(*k.path);
    if (!key) return ERROR_KEY_DELETED;
    // The index is checked against the count first, so the iterator below never advances past the
    // end.
    if (index >= key->subkeys.size()) return ERROR_NO_MORE_ITEMS;
    // Listings go index after index: carry on from the last position while
    // no key has come or gone (the machine lock guards the cursor).
    static struct {
        const RegKey* key = nullptr;
        uint64_t shape = 0;
        DWORD index = 0;
        std::map<std::u16string, std::unique_ptr<RegKey>, kw::NoCaseLess>::const_iterator it;
    } cursor;
    // Subkeys are listed in the map's case-insensitive order. When the same key is listed again at
    // an equal or higher index and no key has been added or removed since (the shape is
    // unchanged), the walk resumes from the cached iterator. For example, indices 0, 1, 2 each
    // advance one step; a lower index walks again from the start.
    auto it = key->subkeys.cbegin();
    if (cursor.key == key && cursor.shape == RegistryTransaction::Shape() && cursor.index <= index) {
        it = cursor.it;
        std::advance(it, index - cursor.index);
    } else {
        std::advance(it, index);
    }
    // The cursor is replaced on every successful call, so only the latest listing is remembered.
    cursor = {key, RegistryTransaction::Shape(), index, it};
    name = it->second->name;
    return ERROR_SUCCESS;
}

LSTATUS DeleteKey(HKEY hKey, std::u16string_view sub, REGSAM sam, bool tree)
{
    KeyHandle parent, child;
    if (LSTATUS st = Child(hKey, sub, sam, parent, child)) return st;
    // The view bits in sam pick the path; any rights bits in it are never checked here.
    if (WritesDenied()) return ERROR_ACCESS_DENIED;
    RegistryTransaction tx;
    if (tx.Error()) return tx.Error();
    RegKey* key = tx.Find(*child.path);
    // For a missing key, an existing parent gives not found; a missing parent means hKey's own key
    // is gone.
    if (!key) return tx.Find(*parent.path) ? ERROR_FILE_NOT_FOUND : ERROR_KEY_DELETED;
    // One-component paths are roots and cannot be deleted or emptied.
    if (child.path->size() < 2) return ERROR_ACCESS_DENIED;
    if (tree && sub.empty()) {
        // RegDeleteTreeW without a subkey empties the key itself.
        tx.Clear(*child.path);
    } else {
        // A plain delete refuses a key that has subkeys; the tree form removes the whole subtree.
        if (!tree && !key->subkeys.empty()) return ERROR_ACCESS_DENIED;
        tx.Remove(*child.path);
    }
    return tx.Commit() ? ERROR_SUCCESS : ERROR_REGISTRY_IO_FAILED;
}

// Converts an ANSI name for the shared implementation through kw::FromAnsiZ.
std::u16string A(LPCSTR s) { return kw::FromAnsiZ(s); }

// Runs in two passes. The first pass validates every entry and resolves its path. The second
// applies all entries in one transaction and one commit, so an invalid entry anywhere leaves the
// store unchanged.
LSTATUS WriteKeys(HKEY hKey, const REG_KEY_WRITE_W* pWrites, DWORD cWrites)
{
    if (cWrites && !pWrites) return ERROR_INVALID_PARAMETER;
    // Every change is checked before the first one is made.
    std::vector<KeyHandle> children(cWrites);
    KeyHandle parent;
    for (DWORD i = 0; i < cWrites; ++i) {
        const REG_KEY_WRITE_W& w = pWrites[i];
        // An empty subkey is refused, so no entry can target hKey's own key.
        if (!w.lpSubKey || !*w.lpSubKey || (w.cValues && !w.pValues)) return ERROR_INVALID_PARAMETER;
        if (w.dwAction != REG_KEY_WRITE_SET_VALUES && w.dwAction != REG_KEY_WRITE_DELETE_TREE)
            return ERROR_INVALID_PARAMETER;
        for (DWORD v = 0; v < w.cValues; ++v)
            if (!w.pValues[v].ve_valuename || (w.pValues[v].ve_valuelen && !w.pValues[v].ve_valueptr))
                return ERROR_INVALID_PARAMETER;
        // KEY_ALL_ACCESS only sets each child's rights, and the view is inherited from hKey. Every
        // iteration refills parent with the same state of hKey.
        if (LSTATUS st = Child(hKey, kw::View(w.lpSubKey), KEY_ALL_ACCESS, parent, children[i])) return st;
        if (children[i].path->size() < 2) return ERROR_ACCESS_DENIED;
    }
    // hKey's own write rights are checked once, after all entries have passed validation.
    if (!(parent.access & kWriteAccess) || WritesDenied()) return ERROR_ACCESS_DENIED;
    RegistryTransaction tx;
    if (tx.Error()) return tx.Error();
    for (DWORD i = 0; i < cWrites; ++i) {
        const REG_KEY_WRITE_W& w = pWrites[i];
        const std::vector<std::u16string>& path = *children[i].path;
        if (w.dwAction == REG_KEY_WRITE_DELETE_TREE) {
            // Deleting a key that does not exist is not an error here; Remove's result is ignored.
            tx.Remove(path);
            continue;
        }
        bool created = false;
        RegKey* key = tx.Create(path, &created);
        if (!key) return ERROR_ACCESS_DENIED;  // not committed: the next transaction reads the saved tree
        // Setting values replaces the key's whole list, so values not listed are gone. Entries
        // apply in array order, so a delete followed by a set on the same path recreates that key.
        key->values.clear();
        for (DWORD v = 0; v < w.cValues; ++v) {
            const VALENTW& e = w.pValues[v];
            key->values.push_back(RegValue{std::u16string(kw::View(e.ve_valuename)), e.ve_type,
                                           std::string((const char*)e.ve_valueptr, e.ve_valuelen)});
        }
    }
    // Flags the value edits; key creation and removal already flag the transaction themselves.
    tx.MarkChanged();
    return tx.Commit() ? ERROR_SUCCESS : ERROR_REGISTRY_IO_FAILED;
}

}  // namespace

extern "C" {

LSTATUS RegOpenKeyExW(HKEY hKey, LPCWSTR lpSubKey, DWORD, REGSAM samDesired, PHKEY phkResult)
{
    return Open(hKey, kw::View(lpSubKey), samDesired, phkResult);
}

LSTATUS RegOpenKeyExA(HKEY hKey, LPCSTR lpSubKey, DWORD, REGSAM samDesired, PHKEY phkResult)
{
    return Open(hKey, A(lpSubKey), samDesired, phkResult);
}

// Unlike the open calls, a null subkey is refused here. The class, options and security arguments
// are ignored.
LSTATUS RegCreateKeyExW(HKEY hKey, LPCWSTR lpSubKey, DWORD, LPWSTR, DWORD, REGSAM samDesired,
                        const LPSECURITY_ATTRIBUTES, PHKEY phkResult, LPDWORD lpdwDisposition)
{
    if (!lpSubKey) return ERROR_INVALID_PARAMETER;
    return CreateKey(hKey, kw::View(lpSubKey), samDesired, phkResult, lpdwDisposition);
}

LSTATUS RegCreateKeyExA(HKEY hKey, LPCSTR lpSubKey, DWORD, LPSTR, DWORD, REGSAM samDesired,
                        const LPSECURITY_ATTRIBUTES, PHKEY phkResult, LPDWORD lpdwDisposition)
{
    if (!lpSubKey) return ERROR_INVALID_PARAMETER;
    return CreateKey(hKey, A(lpSubKey), samDesired, phkResult, lpdwDisposition);
}

// Root values close successfully and free nothing. Closing the same value a second time gives
// ERROR_INVALID_HANDLE.
LSTATUS RegCloseKey(HKEY hKey)
{
    KeyHandle root;
    if (RootOf(hKey, root)) return ERROR_SUCCESS;
    KeyHandle* h = nullptr;
    {
        std::lock_guard<std::mutex> lock(g_handlesMutex);
        auto it = Handles().find((KeyHandle*)hKey);
        if (it == Handles().end()) return ERROR_INVALID_HANDLE;
        h = *it;
        Handles().erase(it);
    }
    // The handle is freed after the lock is released. This is safe because Resolve callers hold
    // copies, not the pointer.
    delete h;
    return ERROR_SUCCESS;
}

// Each change is already committed by its own call, so flushing only validates the handle.
LSTATUS RegFlushKey(HKEY hKey)
{
    KeyHandle k;
    return Resolve(hKey, k) ? ERROR_SUCCESS : ERROR_INVALID_HANDLE;
}

LSTATUS RegQueryValueExW(HKEY hKey, LPCWSTR lpValueName, LPDWORD, LPDWORD lpType, LPBYTE lpData, LPDWORD lpcbData)
{
    return Query(hKey, kw::View(lpValueName), lpType, lpData, lpcbData, false);
}

LSTATUS RegQueryValueExA(HKEY hKey, LPCSTR lpValueName, LPDWORD, LPDWORD lpType, LPBYTE lpData, LPDWORD lpcbData)
{
    return Query(hKey, A(lpValueName), lpType, lpData, lpcbData, true);
}

// Opens the subkey (if one is given) with query rights only. The first query gets the type and
// size, the type is checked against dwFlags, and a second query copies the data. Only the type
// bits of dwFlags are consulted. For example, REG_BINARY (3) gives mask 1<<3, which is
// RRF_RT_REG_BINARY.
LSTATUS RegGetValueW(HKEY hkey, LPCWSTR lpSubKey, LPCWSTR lpValue, DWORD dwFlags, LPDWORD pdwType, PVOID pvData,
                     LPDWORD pcbData)
{
    HKEY key = hkey;
    bool opened = false;
    if (lpSubKey && *lpSubKey) {
        if (LSTATUS st = RegOpenKeyExW(hkey, lpSubKey, 0, KEY_QUERY_VALUE, &key)) return st;
        opened = true;
    }
    DWORD type = 0, size = 0;
    LSTATUS st = RegQueryValueExW(key, lpValue, nullptr, &type, nullptr, &size);
    if (st == ERROR_SUCCESS) {
        DWORD mask = type < 16 ? (1u << type) : 0;
        if (type == REG_DWORD) mask = RRF_RT_REG_DWORD;
        if (type == REG_SZ) mask = RRF_RT_REG_SZ;
        if (!(dwFlags & mask)) {
            st = ERROR_UNSUPPORTED_TYPE;
        } else {
            // The type is reported only once it has been accepted.
            if (pdwType) *pdwType = type;
            st = RegQueryValueExW(key, lpValue, nullptr, nullptr, (LPBYTE)pvData, pcbData);
        }
    }
    // A key opened here is closed on every path after a successful open.
    if (opened) RegCloseKey(key);
    return st;
}

LSTATUS RegSetValueExW(HKEY hKey, LPCWSTR lpValueName, DWORD, DWORD dwType, const BYTE* lpData, DWORD cbData)
{
    // Null data with a nonzero size is refused; null data with a zero size stores an empty value.
    if (!lpData && cbData) return ERROR_NOACCESS;
    return Set(hKey, kw::View(lpValueName), dwType, std::string((const char*)lpData, lpData ? cbData : 0));
}

LSTATUS RegSetValueExA(HKEY hKey, LPCSTR lpValueName, DWORD, DWORD dwType, const BYTE* lpData, DWORD cbData)
{
    if (!lpData && cbData) return ERROR_NOACCESS;
    // Text types are stored as UTF-16. cbData is taken as given, including any terminator the
    // caller counted.
    std::string data = IsText(dwType) && lpData ? FromAnsiData(lpData, cbData)
                                                : std::string((const char*)lpData, lpData ? cbData : 0);
    return Set(hKey, A(lpValueName), dwType, data);
}

LSTATUS RegEnumKeyExW(HKEY hKey, DWORD dwIndex, LPWSTR lpName, LPDWORD lpcchName, LPDWORD, LPWSTR lpClass,
                      LPDWORD lpcchClass, PFILETIME lpftLastWriteTime)
{
    if (!lpName || !lpcchName) return ERROR_INVALID_PARAMETER;
    std::u16string name;
    if (LSTATUS st = EnumKey(hKey, dwIndex, name)) return st;
    // *lpcchName is the buffer size in characters, including the terminator, and on success it
    // becomes the length without the terminator. For example, "Foo" with 3 gives ERROR_MORE_DATA
    // and leaves the count unchanged; with 4 the name is copied and the count is set to 3.
    if (name.size() >= *lpcchName) return ERROR_MORE_DATA;
    memcpy(lpName, name.c_str(), (name.size() + 1) * sizeof(char16_t));
    *lpcchName = (DWORD)name.size();
    // No key class or write time is stored, so an empty class and a zero time are reported.
    if (lpClass && lpcchClass && *lpcchClass) lpClass[0] = 0;
    if (lpcchClass) *lpcchClass = 0;
    if (lpftLastWriteTime) memset(lpftLastWriteTime, 0, sizeof(FILETIME));
    return ERROR_SUCCESS;
}

LSTATUS RegEnumKeyExA(HKEY hKey, DWORD dwIndex, LPSTR lpName, LPDWORD lpcchName, LPDWORD, LPSTR lpClass,
                      LPDWORD lpcchClass, PFILETIME lpftLastWriteTime)
{
    if (!lpName || !lpcchName) return ERROR_INVALID_PARAMETER;
    std::u16string name;
    if (LSTATUS st = EnumKey(hKey, dwIndex, name)) return st;
    std::string a = kw::ToAcp(name);
    // The length is checked after conversion, since the ANSI length can differ from the UTF-16
    // length.
    if (a.size() >= *lpcchName) return ERROR_MORE_DATA;
    memcpy(lpName, a.c_str(), a.size() + 1);
    *lpcchName = (DWORD)a.size();
    if (lpClass && lpcchClass && *lpcchClass) lpClass[0] = 0;
    if (lpcchClass) *lpcchClass = 0;
    if (lpftLastWriteTime) memset(lpftLastWriteTime, 0, sizeof(FILETIME));
    return ERROR_SUCCESS;
}

LSTATUS RegEnumKeyW(HKEY hKey, DWORD dwIndex, LPWSTR lpName, DWORD cchName)
{
    // The size goes into a local copy because this signature has no size to report back.
    DWORD n = cchName;
    return RegEnumKeyExW(hKey, dwIndex, lpName, &n, nullptr, nullptr, nullptr, nullptr);
}

static LSTATUS EnumValue(HKEY hKey, DWORD dwIndex, RegValue& out)
{
    KeyHandle k;
    if (!Resolve(hKey, k)) return ERROR_INVALID_HANDLE;
    if (!(k.access & KEY_QUERY_VALUE)) return ERROR_ACCESS_DENIED;
    RegistryReader reader;
    if (reader.Error()) return reader.Error();
    const RegKey* key = reader.Find(*k.path);
    if (!key) return ERROR_KEY_DELETED;
    if (dwIndex >= key->values.size()) return ERROR_NO_MORE_ITEMS;
    // The value is copied because the reader, and the cache pointer it gives, are valid only until
    // this returns. Values are indexed in stored order.
    out = key->values[dwIndex];
    return ERROR_SUCCESS;
}

LSTATUS RegEnumValueW(HKEY hKey, DWORD dwIndex, LPWSTR lpValueName, LPDWORD lpcchValueName, LPDWORD,
                      LPDWORD lpType, LPBYTE lpData, LPDWORD lpcbData)
{
    if (!lpValueName || !lpcchValueName) return ERROR_INVALID_PARAMETER;
    RegValue v;
    if (LSTATUS st = EnumValue(hKey, dwIndex, v)) return st;
    // The name is checked first; if it does not fit, no type or data is reported.
    if (v.name.size() >= *lpcchValueName) return ERROR_MORE_DATA;
    memcpy(lpValueName, v.name.c_str(), (v.name.size() + 1) * sizeof(char16_t));
    *lpcchValueName = (DWORD)v.name.size();
    if (lpType) *lpType = v.type;
    return CopyData(v.data, lpData, lpcbData);
}

LSTATUS RegEnumValueA(HKEY hKey, DWORD dwIndex, LPSTR lpValueName, LPDWORD lpcchValueName, LPDWORD,
                      LPDWORD lpType, LPBYTE lpData, LPDWORD lpcbData)
{
    if (!lpValueName || !lpcchValueName) return ERROR_INVALID_PARAMETER;
    RegValue v;
    if (LSTATUS st = EnumValue(hKey, dwIndex, v)) return st;
    std::string a = kw::ToAcp(v.name);
    if (a.size() >= *lpcchValueName) return ERROR_MORE_DATA;
    memcpy(lpValueName, a.c_str(), a.size() + 1);
    *lpcchValueName = (DWORD)a.size();
    if (lpType) *lpType = v.type;
    // Text data is converted to ANSI as in RegQueryValueExA, and the size reported is the
    // converted size.
    return CopyData(IsText(v.type) ? ToAnsiData(v.data) : v.data, lpData, lpcbData);
}

LSTATUS RegQueryInfoKeyW(HKEY hKey, LPWSTR lpClass, LPDWORD lpcchClass, LPDWORD, LPDWORD lpcSubKeys,
                         LPDWORD lpcbMaxSubKeyLen, LPDWORD lpcbMaxClassLen, LPDWORD lpcValues,
                         LPDWORD lpcbMaxValueNameLen, LPDWORD lpcbMaxValueLen, LPDWORD lpcbSecurityDescriptor,
                         PFILETIME lpftLastWriteTime)
{
    // No access right is checked: any valid handle can read these counts.
    KeyHandle k;
    if (!Resolve(hKey, k)) return ERROR_INVALID_HANDLE;
    RegistryReader reader;
    if (reader.Error()) return reader.Error();
    const RegKey* key = reader.Find(*k.path);
    if (!key) return ERROR_KEY_DELETED;
    DWORD maxSub = 0, maxName = 0, maxData = 0;
    // Name maxima count UTF-16 characters without a terminator, while the data maximum counts
    // stored bytes.
    for (auto& [n, s] : key->subkeys) maxSub = std::max(maxSub, (DWORD)s->name.size());
    for (auto& v : key->values) {
        maxName = std::max(maxName, (DWORD)v.name.size());
        maxData = std::max(maxData, (DWORD)v.data.size());
    }
    if (lpClass && lpcchClass && *lpcchClass) lpClass[0] = 0;
    if (lpcchClass) *lpcchClass = 0;
    if (lpcSubKeys) *lpcSubKeys = (DWORD)key->subkeys.size();
    if (lpcbMaxSubKeyLen) *lpcbMaxSubKeyLen = maxSub;
    if (lpcbMaxClassLen) *lpcbMaxClassLen = 0;
    if (lpcValues) *lpcValues = (DWORD)key->values.size();
    if (lpcbMaxValueNameLen) *lpcbMaxValueNameLen = maxName;
    if (lpcbMaxValueLen) *lpcbMaxValueLen = maxData;
    if (lpcbSecurityDescriptor) *lpcbSecurityDescriptor = 0;
    if (lpftLastWriteTime) memset(lpftLastWriteTime, 0, sizeof(FILETIME));
    return ERROR_SUCCESS;
}

LSTATUS RegDeleteKeyW(HKEY hKey, LPCWSTR lpSubKey)
{
    if (!lpSubKey) return ERROR_INVALID_PARAMETER;
    // sam 0 keeps the view of hKey.
    return DeleteKey(hKey, kw::View(lpSubKey), 0, false);
}

LSTATUS RegDeleteKeyA(HKEY hKey, LPCSTR lpSubKey)
{
    if (!lpSubKey) return ERROR_INVALID_PARAMETER;
    return DeleteKey(hKey, A(lpSubKey), 0, false);
}

LSTATUS RegDeleteKeyExW(HKEY hKey, LPCWSTR lpSubKey, REGSAM samDesired, DWORD)
{
    if (!lpSubKey) return ERROR_INVALID_PARAMETER;
    return DeleteKey(hKey, kw::View(lpSubKey), samDesired, false);
}

LSTATUS RegDeleteTreeW(HKEY hKey, LPCWSTR lpSubKey) { return DeleteKey(hKey, kw::View(lpSubKey), 0, true); }

static LSTATUS DeleteValue(HKEY hKey, std::u16string_view name)
{
    KeyHandle k;
    if (!Resolve(hKey, k)) return ERROR_INVALID_HANDLE;
    // Only the first case-insensitive match is removed.
    if (!(k.access & KEY_SET_VALUE) || WritesDenied()) return ERROR_ACCESS_DENIED;
    RegistryTransaction tx;
    if (tx.Error()) return tx.Error();
    RegKey* key = tx.Find(*k.path);
    if (!key) return ERROR_KEY_DELETED;
    for (auto it = key->values.begin(); it != key->values.end(); ++it) {
        if (kw::EqualNoCase(it->name, name)) {
            key->values.erase(it);
            tx.MarkChanged();
            return tx.Commit() ? ERROR_SUCCESS : ERROR_REGISTRY_IO_FAILED;
        }
    }
    // Nothing was flagged, so the transaction's destructor commits without writing anything.
    return ERROR_FILE_NOT_FOUND;
}

LSTATUS RegDeleteValueW(HKEY hKey, LPCWSTR lpValueName) { return DeleteValue(hKey, kw::View(lpValueName)); }
LSTATUS RegDeleteValueA(HKEY hKey, LPCSTR lpValueName) { return DeleteValue(hKey, A(lpValueName)); }

LSTATUS RegWriteKeysTransactedW(HKEY hKey, const REG_KEY_WRITE_W* pWrites, DWORD cWrites)
{
    return WriteKeys(hKey, pWrites, cWrites);
}

}  // extern "C"
