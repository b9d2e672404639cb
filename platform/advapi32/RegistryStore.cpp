#include "advapi32/RegistryStore.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstring>

namespace kw {

namespace {

struct Cache {
    std::unique_ptr<RegKey> root;
    std::string file;
    uint64_t generation = 0;
    ino_t ino = 0;
    long long mtime = -1;
    off_t size = -1;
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

// Names are written percent-encoded (so tabs, line breaks and '%' survive).
std::string Encode(std::u16string_view s)
{
    std::string u = Utf16ToUtf8(s), out;
    for (unsigned char c : u) {
        if (c == '%' || c == '\t' || c == '\n' || c == '\r' || c < 0x20) {
            char b[4];
            snprintf(b, sizeof b, "%%%02X", c);
            out += b;
        } else {
            out += (char)c;
        }
    }
    return out;
}

std::u16string Decode(std::string_view s)
{
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '%' && i + 2 < s.size()) {
            out += (char)strtol(std::string(s.substr(i + 1, 2)).c_str(), nullptr, 16);
            i += 2;
        } else {
            out += s[i];
        }
    }
    return Utf8ToUtf16(out);
}

void Serialize(const RegKey& key, const std::u16string& path, std::string& out)
{
    if (!path.empty()) {
        out += "K\t" + Encode(path) + "\n";
        static const char* hex = "0123456789ABCDEF";
        for (const RegValue& v : key.values) {
            out += "V\t" + Encode(v.name) + "\t" + std::to_string(v.type) + "\t";
            for (unsigned char c : v.data) {
                out += hex[c >> 4];
                out += hex[c & 15];
            }
            out += "\n";
        }
    }
    for (const auto& [name, sub] : key.subkeys)
        Serialize(*sub, path.empty() ? sub->name : path + u"\\" + sub->name, out);
}

std::unique_ptr<RegKey> Parse(const std::string& text)
{
    auto root = EmptyTree();
    RegKey* cur = nullptr;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = text.find('\n', pos);
        if (end == std::string::npos) end = text.size();
        std::string_view line(text.data() + pos, end - pos);
        pos = end + 1;
        if (line.size() > 2 && line[0] == 'K' && line[1] == '\t') {
            cur = root.get();
            for (const auto& comp : SplitKeyPath(Decode(line.substr(2)))) {
                auto& slot = cur->subkeys[comp];
                if (!slot) {
                    slot = std::make_unique<RegKey>();
                    slot->name = comp;
                }
                cur = slot.get();
            }
        } else if (line.size() > 2 && line[0] == 'V' && line[1] == '\t' && cur) {
            std::string_view rest = line.substr(2);
            size_t t1 = rest.find('\t');
            size_t t2 = t1 == std::string_view::npos ? t1 : rest.find('\t', t1 + 1);
            if (t2 == std::string_view::npos) continue;
            RegValue v;
            v.name = Decode(rest.substr(0, t1));
            v.type = (DWORD)strtoul(std::string(rest.substr(t1 + 1, t2 - t1 - 1)).c_str(), nullptr, 10);
            std::string_view hex = rest.substr(t2 + 1);
            for (size_t i = 0; i + 1 < hex.size(); i += 2)
                v.data += (char)strtol(std::string(hex.substr(i, 2)).c_str(), nullptr, 16);
            cur->values.push_back(std::move(v));
        }
    }
    return root;
}

void Refresh()
{
    Cache& c = TheCache();
    std::string file = MachineFolder() + "/registry.dat";
    struct stat st;
    bool exists = stat(file.c_str(), &st) == 0;
    long long mtime = exists ? (long long)st.st_mtim.tv_sec * 1000000000LL + st.st_mtim.tv_nsec : -1;
    if (c.root && c.file == file && c.generation == MachineGeneration() &&
        (exists ? (c.ino == st.st_ino && c.mtime == mtime && c.size == st.st_size) : c.mtime == -1))
        return;
    std::string text;
    c.root = exists && ReadFileBytes(file, text) ? Parse(text) : EmptyTree();
    c.file = file;
    c.generation = MachineGeneration();
    c.ino = exists ? st.st_ino : 0;
    c.mtime = mtime;
    c.size = exists ? st.st_size : -1;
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

RegKey& RegistryTransaction::Root() { return *TheCache().root; }

RegKey* RegistryTransaction::Find(const std::vector<std::u16string>& path)
{
    RegKey* cur = &Root();
    for (const auto& comp : path) {
        auto it = cur->subkeys.find(comp);
        if (it == cur->subkeys.end()) return nullptr;
        cur = it->second.get();
    }
    return cur;
}

RegKey* RegistryTransaction::Create(const std::vector<std::u16string>& path, bool* created)
{
    if (created) *created = false;
    RegKey* cur = &Root();
    for (size_t i = 0; i < path.size(); ++i) {
        auto& slot = cur->subkeys[path[i]];
        if (!slot) {
            if (i == 0) return nullptr;  // no new roots
            slot = std::make_unique<RegKey>();
            slot->name = path[i];
            m_changed = true;
            if (created) *created = true;
        }
        cur = slot.get();
    }
    return cur;
}

bool RegistryTransaction::Remove(const std::vector<std::u16string>& path)
{
    if (path.size() < 2) return false;
    std::vector<std::u16string> parentPath(path.begin(), path.end() - 1);
    RegKey* parent = Find(parentPath);
    if (!parent || !parent->subkeys.erase(path.back())) return false;
    m_changed = true;
    return true;
}

bool RegistryTransaction::Commit()
{
    if (!m_changed) return true;
    m_changed = false;
    Cache& c = TheCache();
    std::string text = "KWREG 1\n";
    Serialize(*c.root, u"", text);
    bool ok = AtomicWriteFile(c.file, text);
    struct stat st;
    if (ok && stat(c.file.c_str(), &st) == 0) {
        c.ino = st.st_ino;
        c.mtime = (long long)st.st_mtim.tv_sec * 1000000000LL + st.st_mtim.tv_nsec;
        c.size = st.st_size;
    } else {
        c.root.reset();  // re-read what is on disk next time
    }
    return ok;
}

}  // namespace kw
