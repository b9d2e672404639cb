#include "advapi32/RegistryStore.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <unordered_set>

#include "machine/Journal.h"
#include "winerror.h"

namespace kw {

namespace {

// A key found by its path, kept while no key has come or gone.
struct Found {
    std::vector<std::u16string> path;
    uint64_t shape = ~uint64_t(0);
    RegKey* key = nullptr;
};

struct Cache {
    std::unique_ptr<RegKey> root;
    uint64_t shape = 0;
    StateJournal journal{"registry"};
    // Calls go key after key (a handle's values, a listing's indices): the
    // last few keys found are looked up again without walking the tree.
    std::array<Found, 4> found;
    size_t nextFound = 0;
};

Cache& TheCache()
{
    static Cache* c = new Cache();
    return *c;
}

const char16_t* const kRoots[] = {u"HKEY_CLASSES_ROOT", u"HKEY_CURRENT_USER", u"HKEY_LOCAL_MACHINE", u"HKEY_USERS",
                                  u"HKEY_CURRENT_CONFIG"};

std::unique_ptr<RegKey> EmptyTree()
{
    auto root = std::make_unique<RegKey>();
    for (const char16_t* r : kRoots) {
        auto k = std::make_unique<RegKey>();
        k->name = r;
        root->subkeys[r] = std::move(k);
    }
    return root;
}

int HexDigit(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

bool IsRootName(std::u16string_view name)
{
    for (const char16_t* r : kRoots)
        if (EqualNoCase(name, r)) return true;
    return false;
}

// "K\t<path>" then one "V\t<name>\t<type>\t<hex data>" line per value: the
// whole state of one key (subkeys are keys of their own).
void EmitKey(const RegKey& key, const std::u16string& path, std::string& out)
{
    static const char* hex = "0123456789ABCDEF";
    out += "K\t";
    out += PercentEncode(path);
    out += '\n';
    for (const RegValue& v : key.values) {
        out += "V\t";
        out += PercentEncode(v.name);
        out += '\t';
        out += std::to_string(v.type);
        out += '\t';
        for (unsigned char c : v.data) {
            out += hex[c >> 4];
            out += hex[c & 15];
        }
        out += '\n';
    }
}

// The whole tree, one piece per key.
void Serialize(const RegKey& key, const std::u16string& path, std::vector<std::string>& out)
{
    if (!path.empty()) {
        out.emplace_back();
        EmitKey(key, path, out.back());
    }
    for (const auto& [name, sub] : key.subkeys)
        Serialize(*sub, path.empty() ? sub->name : path + u"\\" + sub->name, out);
}

bool RemoveAt(RegKey& root, const std::vector<std::u16string>& path)
{
    if (path.size() < 2) return false;
    RegKey* cur = &root;
    for (size_t i = 0; i + 1 < path.size(); ++i) {
        auto it = cur->subkeys.find(path[i]);
        if (it == cur->subkeys.end()) return false;
        cur = it->second.get();
    }
    return cur->subkeys.erase(path.back()) > 0;
}

// A key path of a record: an encoded path under one of the roots.
bool ParseKeyPath(std::string_view field, std::vector<std::u16string>& path)
{
    std::u16string text;
    if (!PercentDecode(field, text)) return false;
    path = SplitKeyPath(text);
    return !path.empty() && IsRootName(path.front());
}

// "V\t<name>\t<type>\t<hex data>"
bool ParseValue(std::string_view rest, RegValue& v)
{
    size_t t1 = rest.find('\t');
    size_t t2 = t1 == std::string_view::npos ? t1 : rest.find('\t', t1 + 1);
    if (t2 == std::string_view::npos || rest.find('\t', t2 + 1) != std::string_view::npos) return false;
    if (!PercentDecode(rest.substr(0, t1), v.name)) return false;
    std::string_view type = rest.substr(t1 + 1, t2 - t1 - 1);
    if (type.empty() || type.size() > 10) return false;
    uint64_t t = 0;
    for (char c : type) {
        if (c < '0' || c > '9') return false;
        t = t * 10 + (uint64_t)(c - '0');
    }
    if (t > 0xFFFFFFFFu) return false;
    v.type = (DWORD)t;
    std::string_view hex = rest.substr(t2 + 1);
    if (hex.size() % 2 != 0) return false;
    v.data.resize(hex.size() / 2);
    for (size_t i = 0; i < v.data.size(); ++i) {
        int hi = HexDigit(hex[2 * i]), lo = HexDigit(hex[2 * i + 1]);
        if (hi < 0 || lo < 0) return false;
        v.data[i] = (char)(hi * 16 + lo);
    }
    return true;
}

// Applies snapshot or journal lines: "K" sets a key's values (making it and
// its parents), the "V" lines after it are those values, "D" removes a key.
// A line that does not parse is left out, and so are the values of a key
// whose line did not; returns how many lines were left out.
size_t Apply(std::string_view text, RegKey& root)
{
    size_t refused = 0;
    RegKey* cur = nullptr;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = text.find('\n', pos);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(pos, end - pos);
        pos = end + 1;
        std::vector<std::u16string> path;
        RegValue v;
        if (line.size() < 2 || line[1] != '\t') {
            ++refused;
        } else if (line[0] == 'K') {
            cur = nullptr;
            if (!ParseKeyPath(line.substr(2), path)) {
                ++refused;
                continue;
            }
            cur = &root;
            for (const auto& comp : path) {
                auto& slot = cur->subkeys[comp];
                if (!slot) {
                    slot = std::make_unique<RegKey>();
                    slot->name = comp;
                }
                cur = slot.get();
            }
            cur->values.clear();
        } else if (line[0] == 'D') {
            cur = nullptr;
            if (!ParseKeyPath(line.substr(2), path) || path.size() < 2) {
                ++refused;
                continue;
            }
            RemoveAt(root, path);
        } else if (line[0] == 'V' && cur && ParseValue(line.substr(2), v)) {
            cur->values.push_back(std::move(v));
        } else {
            ++refused;
        }
    }
    return refused;
}

void Refresh(MachineLock& lock)
{
    Cache& c = TheCache();
    c.journal.Refresh(
        lock,
        [&c] {
            c.root = EmptyTree();
            ++c.shape;
        },
        [&c](std::string_view block) {
            ++c.shape;
            return Apply(block, *c.root);
        });
    if (!c.root) {
        c.root = EmptyTree();
        ++c.shape;
    }
    // What could be read of damaged files is written anew.
    if (c.journal.NeedsRewrite()) {
        std::vector<std::string> all;
        Serialize(*c.root, u"", all);
        c.journal.Compact(lock, all);
    }
}

std::u16string JoinPath(const std::vector<std::u16string>& path)
{
    std::u16string out;
    for (const auto& comp : path) {
        if (!out.empty()) out += u'\\';
        out += comp;
    }
    return out;
}

// The key at path with the path spelt as the keys are named; null when missing.
RegKey* Walk(RegKey& root, const std::vector<std::u16string>& path, std::u16string* spelt)
{
    RegKey* cur = &root;
    for (const auto& comp : path) {
        auto it = cur->subkeys.find(comp);
        if (it == cur->subkeys.end()) return nullptr;
        cur = it->second.get();
        if (spelt) {
            if (!spelt->empty()) *spelt += u'\\';
            *spelt += cur->name;
        }
    }
    return cur;
}

// Paths of keys looked up one after another share their start (a listing's
// parent, a printer's forms), so they are compared from the end.
bool SamePath(const std::vector<std::u16string>& a, const std::vector<std::u16string>& b)
{
    return a.size() == b.size() && std::equal(a.rbegin(), a.rend(), b.rbegin());
}

// Walk without the spelling, through the keys found last.
RegKey* FindKey(const std::vector<std::u16string>& path)
{
    Cache& c = TheCache();
    for (const Found& f : c.found)
        if (f.shape == c.shape && SamePath(f.path, path)) return f.key;
    Found& f = c.found[c.nextFound++ % c.found.size()];
    f.key = Walk(*c.root, path, nullptr);
    f.path = path;
    f.shape = c.shape;
    return f.key;
}

}  // namespace

const RegValue* RegKey::FindValue(std::u16string_view n) const
{
    for (const auto& v : values)
        if (EqualNoCase(v.name, n)) return &v;
    return nullptr;
}

RegValue* RegKey::FindValue(std::u16string_view n)
{
    return const_cast<RegValue*>(static_cast<const RegKey*>(this)->FindValue(n));
}

std::vector<std::u16string> SplitKeyPath(std::u16string_view path)
{
    std::vector<std::u16string> out;
    std::u16string cur;
    for (char16_t c : path) {
        if (c == u'\\') {
            if (!cur.empty()) out.push_back(cur);
            cur.clear();
        } else {
            cur += c;
        }
    }
    if (!cur.empty()) out.push_back(cur);
    return out;
}

RegistryReader::RegistryReader() : m_lock("registry", MachineLock::Deferred)
{
    if (TheCache().root && TheCache().journal.Current(m_lock)) return;
    if (m_lock.Take()) Refresh(m_lock);
    else m_error = ERROR_REGISTRY_IO_FAILED;
}

const RegKey* RegistryReader::Find(const std::vector<std::u16string>& path) const
{
    return m_error ? nullptr : FindKey(path);
}

RegistryTransaction::RegistryTransaction() : m_lock("registry")
{
    if (m_lock.Held()) Refresh(m_lock);
    else m_error = ERROR_REGISTRY_IO_FAILED;
}

RegistryTransaction::~RegistryTransaction() { Commit(); }

uint64_t RegistryTransaction::Shape() { return TheCache().shape; }

RegKey& RegistryTransaction::Root() { return *TheCache().root; }

RegKey* RegistryTransaction::Find(const std::vector<std::u16string>& path)
{
    RegKey* key = FindKey(path);
    if (key && !path.empty()) m_touched.push_back(path);
    return key;
}

RegKey* RegistryTransaction::Create(const std::vector<std::u16string>& path, bool* created)
{
    if (created) *created = false;
    RegKey* cur = &Root();
    for (size_t i = 0; i < path.size(); ++i) {
        auto it = cur->subkeys.find(path[i]);
        if (it == cur->subkeys.end()) {
            if (i == 0) return nullptr;  // no new roots
            auto key = std::make_unique<RegKey>();
            key->name = path[i];
            it = cur->subkeys.emplace(path[i], std::move(key)).first;
            ++TheCache().shape;
            m_changed = true;
            if (created) *created = true;
        }
        cur = it->second.get();
    }
    if (!path.empty()) m_touched.push_back(path);
    return cur;
}

bool RegistryTransaction::Remove(const std::vector<std::u16string>& path)
{
    if (!RemoveAt(Root(), path)) return false;
    ++TheCache().shape;
    m_removed.push_back(path);
    m_changed = true;
    return true;
}

bool RegistryTransaction::Clear(const std::vector<std::u16string>& path)
{
    RegKey* key = Find(path);
    if (!key) return false;
    for (const auto& [name, sub] : key->subkeys) {
        m_removed.push_back(path);
        m_removed.back().push_back(sub->name);
    }
    key->subkeys.clear();
    key->values.clear();
    ++TheCache().shape;
    m_changed = true;
    return true;
}

bool RegistryTransaction::Commit()
{
    std::vector<std::vector<std::u16string>> touched, removed;
    touched.swap(m_touched);
    removed.swap(m_removed);
    if (m_error) return false;
    if (!m_changed) return true;
    m_changed = false;
    Cache& c = TheCache();
    // Removals first; then the final state of every key reached that still
    // exists (a key made again after a removal is among those).
    std::string body;
    for (const auto& path : removed) {
        body += "D\t";
        body += PercentEncode(JoinPath(path));
        body += '\n';
    }
    std::unordered_set<const RegKey*> written;
    for (const auto& path : touched) {
        std::u16string spelt;
        RegKey* key = Walk(*c.root, path, &spelt);
        if (key && written.insert(key).second) EmitKey(*key, spelt, body);
    }
    if (body.empty()) return true;
    if (!c.journal.Append(m_lock, body)) return false;  // the next transaction re-reads what is on disk
    if (c.journal.WantsCompaction()) {
        std::vector<std::string> all;
        Serialize(*c.root, u"", all);
        c.journal.Compact(m_lock, all);
    }
    return true;
}

}  // namespace kw
