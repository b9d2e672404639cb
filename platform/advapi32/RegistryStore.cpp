#include "advapi32/RegistryStore.h"

#include <cstdio>
#include <cstring>
#include <unordered_set>

#include "machine/Journal.h"

namespace kw {

namespace {

struct Cache {
    std::unique_ptr<RegKey> root;
    uint64_t shape = 0;
    StateJournal journal{"registry"};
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
    return 0;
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

void Serialize(const RegKey& key, const std::u16string& path, std::string& out)
{
    if (!path.empty()) EmitKey(key, path, out);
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

// Applies snapshot or journal lines: "K" sets a key's values (making it and
// its parents), the "V" lines after it are those values, "D" removes a key.
void Apply(std::string_view text, RegKey& root)
{
    RegKey* cur = nullptr;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = text.find('\n', pos);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(pos, end - pos);
        pos = end + 1;
        if (line.size() < 2 || line[1] != '\t') continue;
        if (line[0] == 'K') {
            cur = &root;
            for (const auto& comp : SplitKeyPath(PercentDecode(line.substr(2)))) {
                auto& slot = cur->subkeys[comp];
                if (!slot) {
                    slot = std::make_unique<RegKey>();
                    slot->name = comp;
                }
                cur = slot.get();
            }
            cur->values.clear();
        } else if (line[0] == 'D') {
            RemoveAt(root, SplitKeyPath(PercentDecode(line.substr(2))));
            cur = nullptr;
        } else if (line[0] == 'V' && cur) {
            std::string_view rest = line.substr(2);
            size_t t1 = rest.find('\t');
            size_t t2 = t1 == std::string_view::npos ? t1 : rest.find('\t', t1 + 1);
            if (t2 == std::string_view::npos) continue;
            RegValue v;
            v.name = PercentDecode(rest.substr(0, t1));
            v.type = (DWORD)strtoul(std::string(rest.substr(t1 + 1, t2 - t1 - 1)).c_str(), nullptr, 10);
            std::string_view hex = rest.substr(t2 + 1);
            v.data.resize(hex.size() / 2);
            for (size_t i = 0; i < v.data.size(); ++i)
                v.data[i] = (char)(HexDigit(hex[2 * i]) * 16 + HexDigit(hex[2 * i + 1]));
            cur->values.push_back(std::move(v));
        }
    }
}

void Refresh()
{
    Cache& c = TheCache();
    c.journal.Refresh(
        [&c](std::string_view snapshot) {
            c.root = EmptyTree();
            Apply(snapshot, *c.root);
            ++c.shape;
        },
        [&c](std::string_view block) {
            Apply(block, *c.root);
            ++c.shape;
        });
    if (!c.root) {
        c.root = EmptyTree();
        ++c.shape;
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

}  // namespace

RegValue* RegKey::FindValue(std::u16string_view n)
{
    for (auto& v : values)
        if (EqualNoCase(v.name, n)) return &v;
    return nullptr;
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

RegistryTransaction::RegistryTransaction() : m_lock("registry") { Refresh(); }

RegistryTransaction::~RegistryTransaction() { Commit(); }

uint64_t RegistryTransaction::Shape() { return TheCache().shape; }

RegKey& RegistryTransaction::Root() { return *TheCache().root; }

RegKey* RegistryTransaction::Find(const std::vector<std::u16string>& path)
{
    RegKey* key = Walk(Root(), path, nullptr);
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
    if (!c.journal.Append(body)) return false;  // the next transaction re-reads what is on disk
    if (c.journal.WantsCompaction()) {
        std::string all;
        Serialize(*c.root, u"", all);
        c.journal.Compact(all);
    }
    return true;
}

}  // namespace kw
