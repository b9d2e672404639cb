// The machine's registry: one tree kept in memory by each process and
// persisted as "<machine>/registry.snap" plus the journal "registry.jrn"
// (see machine/Journal.h). A commit appends the state of each key it
// touched, so a write costs the size of that key. Internal to the platform
// (the spooler keeps printer keys in it too).
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "machine/Machine.h"
#include "windef.h"

namespace kw {

struct NoCaseLess {
    bool operator()(const std::u16string& a, const std::u16string& b) const { return CompareNoCase(a, b) < 0; }
};

struct RegValue {
    std::u16string name;
    DWORD type = 0;
    std::string data;
};

struct RegKey {
    std::u16string name;
    std::map<std::u16string, std::unique_ptr<RegKey>, NoCaseLess> subkeys;
    std::vector<RegValue> values;

    RegValue* FindValue(std::u16string_view n);
};

// Splits "A\B\\C" into its components (empty ones dropped).
std::vector<std::u16string> SplitKeyPath(std::u16string_view path);

// Every call below must run inside a RegistryTransaction, which holds the
// machine lock, brings the tree up to date and saves it when changed. The
// keys a transaction reaches through Find or Create are the ones it may
// change in place (values); after MarkChanged, Commit saves those keys and
// the removals.
class RegistryTransaction {
public:
    RegistryTransaction();
    ~RegistryTransaction();
    RegKey& Root();
    // The key at a full path ("HKEY_LOCAL_MACHINE\SOFTWARE\..."); null when missing.
    RegKey* Find(const std::vector<std::u16string>& path);
    // The key at a full path, made with its parents when missing.
    RegKey* Create(const std::vector<std::u16string>& path, bool* created);
    // Removes the key with its subtree; false when missing.
    bool Remove(const std::vector<std::u16string>& path);
    // Removes every subkey and value of the key; false when missing.
    bool Clear(const std::vector<std::u16string>& path);
    void MarkChanged() { m_changed = true; }
    // Changes whenever a key is added or removed anywhere in the tree.
    static uint64_t Shape();
    // False when the last save failed.
    bool Commit();

private:
    MachineLock m_lock;
    bool m_changed = false;
    std::vector<std::vector<std::u16string>> m_touched;
    std::vector<std::vector<std::u16string>> m_removed;
};

}  // namespace kw
