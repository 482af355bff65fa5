// The replay program of a fuzz target in test builds: runs the target's entry point once
// on every seed file of the corpus folder given. A crash ends the program (the test
// fails); a missing or empty folder is an error, so a target never replays nothing.
#include <cstdint>
#include <cstdio>
#include <dirent.h>
#include <string>
#include <sys/stat.h>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace
{
    bool ReadAll(const std::string& path, std::vector<uint8_t>& bytes)
    {
        FILE* f = std::fopen(path.c_str(), "rb");
        if (f == nullptr)
            return false;
        uint8_t buffer[65536];
        size_t n;
        while ((n = std::fread(buffer, 1, sizeof(buffer), f)) > 0)
            bytes.insert(bytes.end(), buffer, buffer + n);
        bool ok = std::ferror(f) == 0;
        std::fclose(f);
        return ok;
    }
} // namespace

int main(int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf(stderr, "usage: %s CORPUS_FOLDER\n", argv[0]);
        return 2;
    }
    const std::string folder = argv[1];
    DIR* dir = opendir(folder.c_str());
    if (dir == nullptr)
    {
        std::fprintf(stderr, "no corpus folder %s\n", folder.c_str());
        return 1;
    }
    std::vector<std::string> seeds;
    while (dirent* d = readdir(dir))
    {
        struct stat st;
        const std::string path = folder + "/" + d->d_name;
        if (d->d_name[0] != '.' && stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode))
            seeds.push_back(path);
    }
    closedir(dir);
    for (const std::string& path : seeds)
    {
        std::vector<uint8_t> bytes;
        if (!ReadAll(path, bytes))
        {
            std::fprintf(stderr, "cannot read %s\n", path.c_str());
            return 1;
        }
        LLVMFuzzerTestOneInput(bytes.data(), bytes.size());
    }
    std::printf("replayed %zu seeds of %s\n", seeds.size(), folder.c_str());
    return seeds.empty() ? 1 : 0;
}
