// Points HOME at a fresh temporary folder for the life of a test program, so every suite starts
// without stored editor settings and never writes the real per-user folder. The X authority file
// stays where it was.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

namespace selvane::test
{
class ScratchHome
{
public:
    ScratchHome()
    {
        const char* home = std::getenv ("HOME");
        if (std::getenv ("XAUTHORITY") == nullptr && home != nullptr)
            setenv ("XAUTHORITY", (std::string (home) + "/.Xauthority").c_str(), 1);
        unsetenv ("VIMBREL_SETTINGS_HOME");

        std::error_code error;
        auto pattern = (std::filesystem::temp_directory_path (error) / "selvane-home-XXXXXX").string();
        if (mkdtemp (pattern.data()) != nullptr)
        {
            folder = pattern;
            setenv ("HOME", folder.c_str(), 1);
        }
    }

    ~ScratchHome()
    {
        std::error_code error;
        if (! folder.empty())
            std::filesystem::remove_all (folder, error);
    }

    ScratchHome (const ScratchHome&) = delete;
    ScratchHome& operator= (const ScratchHome&) = delete;

private:
    std::string folder;
};
} // namespace selvane::test
