#pragma once
// Benchmarks only: a folder of the bench's own under the temporary folder, named after the bench
// and the process, made on first use and removed with what it holds when the process ends. The
// project files and videos a run writes (up to 200 MB) stayed behind otherwise, one set a run.
// One folder a process: the name of the first call counts.
#include <filesystem>
#include <string>
#include <system_error>
#include <unistd.h>

namespace benchsupport
{
    inline const std::string& ScratchFolder(const char* bench)
    {
        struct Folder
        {
            std::string path;
            explicit Folder(const char* name)
                : path(std::filesystem::temp_directory_path().string() + "/" + name + "-" + std::to_string(::getpid()))
            {
                std::filesystem::create_directories(path);
            }
            ~Folder()
            {
                std::error_code ignored;
                std::filesystem::remove_all(path, ignored);
            }
        };
        static const Folder folder(bench);
        return folder.path;
    }
} // namespace benchsupport
