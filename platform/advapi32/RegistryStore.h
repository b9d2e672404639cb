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
    const RegValue* FindValue(std::u16string_view n) const;
};

// Splits "A\B\\C" into its components (empty ones dropped).
std::vector<std::u16string> SplitKeyPath(std::u16string_view path);

// Reads the tree as every process sees it. The tree this process read last
// is used as it is while no process has changed the registry since, which
// costs no system call; otherwise it is brought up to date under the file
// lock. Reading the tree needs a reader or a transaction alive; a thread
// that holds a reader opens no transaction until the reader is gone.
class RegistryReader {
public:
    RegistryReader();
    // ERROR_SUCCESS, or ERROR_REGISTRY_IO_FAILED when the registry cannot be
    // reached (reported); nothing may then be read.
    LSTATUS Error() const { return m_error; }
    // The key at a full path; null when missing.
    const RegKey* Find(const std::vector<std::u16string>& path) const;

private:
    MachineLock m_lock;
    LSTATUS m_error = 0;
};

// Every change runs inside a RegistryTransaction, which holds the machine
// lock from start to end, brings the tree up to date and saves it when
// changed. The keys a transaction reaches through Find or Create are the
// ones it may change in place (values); after MarkChanged, Commit saves
// those keys and the removals.
class RegistryTransaction {
public:
    RegistryTransaction();
    ~RegistryTransaction();
    // ERROR_SUCCESS, or ERROR_REGISTRY_IO_FAILED when the registry cannot be
    // reached (reported); nothing may then be read or changed.
    LSTATUS Error() const { return m_error; }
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
    // False when the last save failed, or the registry cannot be reached.
    bool Commit();

private:
    MachineLock m_lock;
    LSTATUS m_error = 0;
    bool m_changed = false;
    std::vector<std::vector<std::u16string>> m_touched;
    std::vector<std::vector<std::u16string>> m_removed;
};

}  // namespace kw
