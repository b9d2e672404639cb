// A test's scratch folder: removed with everything in it when the object
// goes, without running a shell.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <string>
#include <system_error>

class ScratchFolder {
public:
    ScratchFolder() = default;
    ~ScratchFolder() { Remove(); }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    // Makes the folder afresh: one left at that path is removed first.
    // False when it cannot be made.
    bool Make(const std::string& path)
    {
        Adopt(path);
        std::error_code ec;
        std::filesystem::remove_all(m_path, ec);
        std::filesystem::create_directories(m_path, ec);
        return std::filesystem::is_directory(m_path, ec);
    }
    // Makes a new folder of a name no other process holds, in the temporary
    // folder: the prefix and six characters. False when it cannot be made.
    bool MakeUnique(const std::string& prefix)
    {
        Remove();
        std::error_code ec;
        std::string path = (std::filesystem::temp_directory_path(ec) / (prefix + "XXXXXX")).string();
        if (ec || mkdtemp(path.data()) == nullptr) return false;
        m_path = path;
        return true;
    }
    // Takes charge of a folder made elsewhere (or still to be made).
    void Adopt(const std::string& path)
    {
        Remove();
        m_path = path;
    }
    void Remove()
    {
        if (m_path.empty()) return;
        std::error_code ec;
        std::filesystem::remove_all(m_path, ec);
        m_path.clear();
    }
    const std::string& Path() const { return m_path; }

private:
    std::string m_path;
};
