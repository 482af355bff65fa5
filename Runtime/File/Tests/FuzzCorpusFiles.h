#pragma once
// Test support for the tests that replay the checked-in corpora of the libFuzzer targets
// (fuzz/<area>/corpus/<Target>/): finding a corpus folder from a source file of the
// repository, listing it, and reading and writing its files. Header-only.

#include <cstdint>
#include <cstdio>
#include <dirent.h>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace FuzzCorpusFiles
{
    // <repository>/fuzz/<area>/corpus, found by walking up from the folder of `sourceFile`
    // (pass __FILE__); "./fuzz/<area>/corpus" when no folder above holds it.
    inline std::string CorpusFolder(const char* sourceFile, const char* area)
    {
        const std::string tail = std::string("/fuzz/") + area + "/corpus";
        std::string folder = sourceFile;
        for (size_t at = folder.rfind('/'); at != std::string::npos; at = folder.rfind('/'))
        {
            folder.resize(at);
            struct stat info;
            if (stat((folder + tail).c_str(), &info) == 0 && S_ISDIR(info.st_mode))
                return folder + tail;
        }
        return "." + tail;
    }

    // The paths of the files in the folder (hidden files left out), in no fixed order.
    inline std::vector<std::string> ListFiles(const std::string& folder)
    {
        std::vector<std::string> files;
        if (DIR* dir = opendir(folder.c_str()))
        {
            while (dirent* entry = readdir(dir))
                if (entry->d_name[0] != '.')
                    files.push_back(folder + "/" + entry->d_name);
            closedir(dir);
        }
        return files;
    }

    // The file's bytes; empty when it cannot be read.
    inline std::vector<uint8_t> ReadFile(const std::string& path)
    {
        std::vector<uint8_t> bytes;
        if (FILE* f = fopen(path.c_str(), "rb"))
        {
            uint8_t buffer[4096];
            size_t n;
            while ((n = fread(buffer, 1, sizeof(buffer), f)) > 0)
                bytes.insert(bytes.end(), buffer, buffer + n);
            fclose(f);
        }
        return bytes;
    }

    inline bool WriteFile(const std::string& path, const void* data, size_t size)
    {
        FILE* f = fopen(path.c_str(), "wb");
        if (f == nullptr)
            return false;
        const bool written = fwrite(data, 1, size, f) == size;
        return fclose(f) == 0 && written;
    }
} // namespace FuzzCorpusFiles
