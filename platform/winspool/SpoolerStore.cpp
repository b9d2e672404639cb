#include "winspool/SpoolerStore.h"

#include <signal.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "winspool.h"

namespace kw {

namespace {

struct Cache {
    std::vector<SpoolPrinter> printers;
    DWORD nextJob = 1;
    bool loaded = false;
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

std::string Enc(std::u16string_view s)
{
    std::string u = Utf16ToUtf8(s), out;
    for (unsigned char c : u) {
        if (c == '%' || c < 0x20) {
            char b[4];
            snprintf(b, sizeof b, "%%%02X", c);
            out += b;
        } else {
            out += (char)c;
        }
    }
    return out;
}

std::u16string Dec(const std::string& s)
{
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '%' && i + 2 < s.size()) {
            out += (char)strtol(s.substr(i + 1, 2).c_str(), nullptr, 16);
            i += 2;
        } else {
            out += s[i];
        }
    }
    return Utf8ToUtf16(out);
}

std::vector<std::string> Fields(const std::string& line)
{
    std::vector<std::string> f;
    size_t pos = 0;
    for (;;) {
        size_t t = line.find('\t', pos);
        f.push_back(line.substr(pos, t == std::string::npos ? std::string::npos : t - pos));
        if (t == std::string::npos) break;
        pos = t + 1;
    }
    return f;
}

long N(const std::vector<std::string>& f, size_t i) { return i < f.size() ? strtol(f[i].c_str(), nullptr, 10) : 0; }

void Parse(const std::string& text, Cache& c)
{
    c.printers.clear();
    c.nextJob = 1;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = text.find('\n', pos);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(pos, end - pos);
        pos = end + 1;
        auto f = Fields(line);
        if (f[0] == "N") {
            c.nextJob = (DWORD)N(f, 1);
        } else if (f[0] == "P" && f.size() >= 7) {
            SpoolPrinter p;
            p.name = Dec(f[1]);
            p.driver = Dec(f[2]);
            p.port = Dec(f[3]);
            p.attributes = (DWORD)N(f, 4);
            p.connection = N(f, 5) != 0;
            p.server = Dec(f[6]);
            c.printers.push_back(std::move(p));
        } else if (f[0] == "F" && f.size() >= 9 && !c.printers.empty()) {
            SpoolForm fm;
            fm.name = Dec(f[1]);
            fm.flags = (DWORD)N(f, 2);
            fm.cx = N(f, 3);
            fm.cy = N(f, 4);
            fm.left = N(f, 5);
            fm.top = N(f, 6);
            fm.right = N(f, 7);
            fm.bottom = N(f, 8);
            c.printers.back().forms.push_back(std::move(fm));
        } else if (f[0] == "J" && f.size() >= 13 && !c.printers.empty()) {
            SpoolJob j;
            j.id = (DWORD)N(f, 1);
            j.document = Dec(f[2]);
            j.status = (DWORD)N(f, 3);
            j.pid = (DWORD)N(f, 4);
            j.size = (DWORD)N(f, 5);
            WORD* t = &j.submitted.wYear;
            for (int k = 0; k < 7; ++k) t[k] = (WORD)N(f, 6 + (size_t)k);
            c.printers.back().jobs.push_back(std::move(j));
        }
    }
}

std::string Serialize(const Cache& c)
{
    std::string out = "KWSPOOL 1\nN\t" + std::to_string(c.nextJob) + "\n";
    for (const auto& p : c.printers) {
        out += "P\t" + Enc(p.name) + "\t" + Enc(p.driver) + "\t" + Enc(p.port) + "\t" + std::to_string(p.attributes) +
               "\t" + (p.connection ? "1" : "0") + "\t" + Enc(p.server) + "\n";
        for (const auto& f : p.forms)
            out += "F\t" + Enc(f.name) + "\t" + std::to_string(f.flags) + "\t" + std::to_string(f.cx) + "\t" +
                   std::to_string(f.cy) + "\t" + std::to_string(f.left) + "\t" + std::to_string(f.top) + "\t" +
                   std::to_string(f.right) + "\t" + std::to_string(f.bottom) + "\n";
        for (const auto& j : p.jobs) {
            out += "J\t" + std::to_string(j.id) + "\t" + Enc(j.document) + "\t" + std::to_string(j.status) + "\t" +
                   std::to_string(j.pid) + "\t" + std::to_string(j.size);
            const WORD* t = &j.submitted.wYear;
            for (int k = 0; k < 7; ++k) out += "\t" + std::to_string(t[k]);
            out += "\n";
        }
    }
    return out;
}

void Refresh()
{
    Cache& c = TheCache();
    std::string file = MachineFolder() + "/spooler.dat";
    struct stat st;
    bool exists = stat(file.c_str(), &st) == 0;
    long long mtime = exists ? (long long)st.st_mtim.tv_sec * 1000000000LL + st.st_mtim.tv_nsec : -1;
    if (c.loaded && c.file == file && c.generation == MachineGeneration() &&
        (exists ? (c.ino == st.st_ino && c.mtime == mtime && c.size == st.st_size) : c.mtime == -1))
        return;
    std::string text;
    if (exists && ReadFileBytes(file, text)) Parse(text, c);
    else {
        c.printers.clear();
        c.nextJob = 1;
    }
    c.loaded = true;
    c.file = file;
    c.generation = MachineGeneration();
    c.ino = exists ? st.st_ino : 0;
    c.mtime = mtime;
    c.size = exists ? st.st_size : -1;
}

}  // namespace

const std::vector<SpoolForm>& StandardForms()
{
    // Sizes in micrometres; the imageable area is the whole sheet.
    static const std::vector<SpoolForm> forms = [] {
        struct Row { const char16_t* name; LONG cx, cy; };
        static const Row rows[] = {
            {u"Letter", 215900, 279400},
            {u"Letter Small", 215900, 279400},
            {u"Tabloid", 279400, 431800},
            {u"Ledger", 431800, 279400},
            {u"Legal", 215900, 355600},
            {u"Statement", 139700, 215900},
            {u"Executive", 184150, 266700},
            {u"A3", 297000, 420000},
            {u"A4", 210000, 297000},
            {u"A4 Small", 210000, 297000},
            {u"A5", 148000, 210000},
            {u"B4 (JIS)", 257000, 364000},
            {u"B5 (JIS)", 182000, 257000},
            {u"Folio", 215900, 330200},
            {u"Quarto", 215000, 275000},
            {u"10x14", 254000, 355600},
            {u"11x17", 279400, 431800},
            {u"Note", 215900, 279400},
            {u"Envelope #9", 98425, 225425},
            {u"Envelope #10", 104775, 241300},
            {u"Envelope #11", 114300, 263525},
            {u"Envelope #12", 120650, 279400},
            {u"Envelope #14", 127000, 292100},
            {u"C size sheet", 431800, 558800},
            {u"D size sheet", 558800, 863600},
            {u"E size sheet", 863600, 1117600},
            {u"Envelope DL", 110000, 220000},
            {u"Envelope C5", 162000, 229000},
            {u"Envelope C3", 324000, 458000},
            {u"Envelope C4", 229000, 324000},
            {u"Envelope C6", 114000, 162000},
            {u"Envelope C65", 114000, 229000},
            {u"Envelope B4", 250000, 353000},
            {u"Envelope B5", 176000, 250000},
            {u"Envelope B6", 176000, 125000},
            {u"Envelope", 110000, 230000},
            {u"Envelope Monarch", 98425, 190500},
            {u"6 3/4 Envelope", 92075, 165100},
            {u"US Std Fanfold", 377825, 279400},
            {u"German Std Fanfold", 215900, 304800},
            {u"German Legal Fanfold", 215900, 330200},
        };
        std::vector<SpoolForm> v;
        for (const Row& r : rows) {
            SpoolForm f;
            f.name = r.name;
            f.flags = FORM_BUILTIN;
            f.cx = r.cx;
            f.cy = r.cy;
            f.right = r.cx;
            f.bottom = r.cy;
            v.push_back(f);
        }
        return v;
    }();
    return forms;
}

SpoolerTransaction::SpoolerTransaction() : m_lock("spooler")
{
    Refresh();
    // Jobs of processes that ended without closing their document are gone.
    for (auto& p : TheCache().printers) {
        for (auto it = p.jobs.begin(); it != p.jobs.end();) {
            if (it->pid && kill((pid_t)it->pid, 0) != 0 && errno == ESRCH) {
                it = p.jobs.erase(it);
                m_changed = true;
            } else {
                ++it;
            }
        }
    }
}

SpoolerTransaction::~SpoolerTransaction() { Commit(); }

std::vector<SpoolPrinter>& SpoolerTransaction::Printers() { return TheCache().printers; }

SpoolPrinter* SpoolerTransaction::Find(std::u16string_view name)
{
    for (auto& p : Printers())
        if (EqualNoCase(p.name, name)) return &p;
    return nullptr;
}

DWORD SpoolerTransaction::NextJobId()
{
    m_changed = true;
    return TheCache().nextJob++;
}

bool SpoolerTransaction::Commit()
{
    if (!m_changed) return true;
    m_changed = false;
    Cache& c = TheCache();
    bool ok = AtomicWriteFile(c.file, Serialize(c));
    struct stat st;
    if (ok && stat(c.file.c_str(), &st) == 0) {
        c.ino = st.st_ino;
        c.mtime = (long long)st.st_mtim.tv_sec * 1000000000LL + st.st_mtim.tv_nsec;
        c.size = st.st_size;
    } else {
        c.loaded = false;
    }
    return ok;
}

}  // namespace kw
