// The platform library's export table holds only what its public headers
// declare: Windows names, and the PlatTest_ controls of the tests.
#include <cxxabi.h>
#include <elf.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

namespace {

std::string ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The names a shared library exports: the defined, visible global, weak and
// unique symbols of its dynamic symbol table.
std::vector<std::string> ExportedNames(const std::string& library)
{
    const std::string image = ReadAll(library);
    std::vector<std::string> names;
    if (image.size() < sizeof(Elf64_Ehdr)) return names;
    Elf64_Ehdr eh;
    memcpy(&eh, image.data(), sizeof eh);
    if (memcmp(eh.e_ident, ELFMAG, SELFMAG) != 0 || eh.e_ident[EI_CLASS] != ELFCLASS64) return names;
    auto section = [&](size_t i) {
        Elf64_Shdr sh{};
        const size_t at = eh.e_shoff + i * eh.e_shentsize;
        if (at + sizeof sh <= image.size()) memcpy(&sh, image.data() + at, sizeof sh);
        return sh;
    };
    for (size_t i = 0; i < eh.e_shnum; ++i) {
        const Elf64_Shdr sh = section(i);
        if (sh.sh_type != SHT_DYNSYM) continue;
        const Elf64_Shdr strings = section(sh.sh_link);
        for (size_t off = sh.sh_offset; off + sizeof(Elf64_Sym) <= sh.sh_offset + sh.sh_size; off += sizeof(Elf64_Sym)) {
            Elf64_Sym sym;
            memcpy(&sym, image.data() + off, sizeof sym);
            const int bind = ELF64_ST_BIND(sym.st_info);
            const int vis = ELF64_ST_VISIBILITY(sym.st_other);
            if (sym.st_shndx == SHN_UNDEF || sym.st_name == 0) continue;
            if (bind != STB_GLOBAL && bind != STB_WEAK && bind != STB_GNU_UNIQUE) continue;
            if (vis != STV_DEFAULT && vis != STV_PROTECTED) continue;
            names.emplace_back(image.c_str() + strings.sh_offset + sym.st_name);
        }
    }
    return names;
}

// Every identifier of a header, comments and quoted text left out.
void CollectIdentifiers(const std::string& text, std::set<std::string>& out)
{
    size_t i = 0;
    while (i < text.size()) {
        const char c = text[i];
        if (text.compare(i, 2, "//") == 0) {
            i = text.find('\n', i);
            if (i == std::string::npos) break;
        } else if (text.compare(i, 2, "/*") == 0) {
            i = text.find("*/", i + 2);
            if (i == std::string::npos) break;
            i += 2;
        } else if (c == '"' || c == '\'') {
            for (++i; i < text.size() && text[i] != c; ++i)
                if (text[i] == '\\') ++i;
            ++i;
        } else if (isalpha(static_cast<unsigned char>(c)) || c == '_') {
            size_t j = i;
            while (j < text.size() && (isalnum(static_cast<unsigned char>(text[j])) || text[j] == '_')) ++j;
            out.insert(text.substr(i, j - i));
            i = j;
        } else if (isdigit(static_cast<unsigned char>(c))) {
            while (i < text.size() && (isalnum(static_cast<unsigned char>(text[i])) || text[i] == '_')) ++i;
        } else {
            ++i;
        }
    }
}

// The scope and name parts of a demangled C++ name ("Gdiplus::Bitmap::Bitmap"
// for "Gdiplus::Bitmap::Bitmap(int, int)"), template arguments left out; a
// class's destructor counts as the class and an operator as "operator".
// Empty when the name has another shape (a return type before it), which no
// declaration of the public headers has.
std::vector<std::string> QualifiedParts(std::string name)
{
    for (const char* prefix : {"vtable for ", "typeinfo for ", "typeinfo name for ", "VTT for "})
        if (name.rfind(prefix, 0) == 0) name = name.substr(strlen(prefix));
    std::string bare;
    int depth = 0;
    for (char c : name) {
        if (c == '<') ++depth;
        else if (c == '>') --depth;
        else if (c == '(' && depth == 0) break;
        else if (depth == 0) bare += c;
    }
    std::vector<std::string> parts;
    size_t pos = 0;
    for (;;) {
        const size_t sep = bare.find("::", pos);
        parts.push_back(bare.substr(pos, sep == std::string::npos ? std::string::npos : sep - pos));
        if (sep == std::string::npos) break;
        pos = sep + 2;
    }
    for (size_t i = 0; i < parts.size(); ++i) {
        std::string& part = parts[i];
        // A class's destructor is declared with the class; an operator, of a
        // class or a free one, is declared as "operator".
        if (i + 1 == parts.size()) {
            if (i > 0 && part == "~" + parts[i - 1]) part = parts[i - 1];
            else if (part.rfind("operator", 0) == 0 && part.find_first_of("=+-*/<>![]") == 8) part = "operator";
        }
        if (part.empty() || part.find_first_not_of(
                                "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789_") != std::string::npos)
            return {};
    }
    return parts;
}

TEST(Exports, OnlyWindowsNamesAndTestControls)
{
    std::set<std::string> windowsNames, controls;
    for (const auto& entry : std::filesystem::directory_iterator(KW_PLATFORM_INCLUDE)) {
        if (entry.path().extension() != ".h") continue;
        const bool testHeader = entry.path().filename() == "platform_test.h";
        CollectIdentifiers(ReadAll(entry.path().string()), testHeader ? controls : windowsNames);
    }
    ASSERT_GT(windowsNames.count("CreateFileW"), 0u) << "the public headers were not found";

    const std::vector<std::string> exported = ExportedNames(KW_PLATFORM_LIBRARY);
    ASSERT_GT(exported.size(), 100u) << "the export table of " << KW_PLATFORM_LIBRARY << " was not read";
    const std::set<std::string> ownScopes = {"std", "__gnu_cxx", "__cxxabiv1", "kw"};
    for (const std::string& symbol : exported) {
        // A sanitizer build exports an ODR indicator beside each exported
        // global; it stands for that global.
        const std::string odrIndicator = "__odr_asan.";
        const std::string mangled =
            symbol.rfind(odrIndicator, 0) == 0 ? symbol.substr(odrIndicator.size()) : symbol;
#if defined(__clang__) && defined(__has_feature)
#if __has_feature(address_sanitizer)
        // Built by clang, the sanitizers' function-type check also exports
        // the type information of every function type it compares (typeinfo
        // and its name, "_ZTIF..." and "_ZTSF..."); it names no symbol.
        if (mangled.rfind("_ZTIF", 0) == 0 || mangled.rfind("_ZTSF", 0) == 0) continue;
#endif
#endif
        std::string name = mangled;
        if (mangled.rfind("_Z", 0) == 0) {
            int status = 0;
            char* demangled = abi::__cxa_demangle(mangled.c_str(), nullptr, nullptr, &status);
            name = status == 0 && demangled ? demangled : "";
            free(demangled);
        }
        const std::vector<std::string> parts = QualifiedParts(name);
        bool declared = !parts.empty() && !ownScopes.count(parts.front());
        for (const std::string& part : parts) {
            const bool control = part.rfind("PlatTest_", 0) == 0 && controls.count(part);
            declared = declared && (windowsNames.count(part) || control);
        }
        EXPECT_TRUE(declared) << symbol << " (" << name << ") is exported but is no declared Windows name or test control";
    }
}

}  // namespace
