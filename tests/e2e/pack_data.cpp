// Packs a baked bundle's data files into the player data archive, for the end-to-end tests
// of kolvi-player that run a bundle from "data.kolvi3d":
//   pack_data DATA_FOLDER
// Every regular file directly in DATA_FOLDER but "boot.config" (which the shell reads before
// the engine's file systems exist) becomes a node of DATA_FOLDER/data.kolvi3d, LZ4 blocks,
// and is removed; folders stay as they are. Exit 0 when packed, 1 otherwise.
#include "tools/archive/ArchiveWriter.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>
#include <vector>

namespace
{
    bool ReadWhole(const std::filesystem::path& path, std::vector<uint8_t>& out)
    {
        std::ifstream in(path, std::ios::binary);
        if (!in)
            return false;
        out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        return !in.bad();
    }

    bool WriteWhole(const std::filesystem::path& path, const std::vector<uint8_t>& bytes)
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        return bool(out);
    }
} // namespace

int main(int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf(stderr, "usage: pack_data DATA_FOLDER\n");
        return 1;
    }
    const std::filesystem::path folder(argv[1]);
    std::error_code error;
    std::vector<std::filesystem::path> files;
    for (const std::filesystem::directory_entry& entry : std::filesystem::directory_iterator(folder, error))
        if (entry.is_regular_file() && entry.path().filename() != "boot.config" &&
            entry.path().filename() != "data.kolvi3d")
            files.push_back(entry.path());
    if (error || files.empty())
    {
        std::fprintf(stderr, "pack_data: no data files in %s\n", argv[1]);
        return 1;
    }
    std::sort(files.begin(), files.end());
    std::vector<ArchiveWriterNode> nodes;
    for (const std::filesystem::path& file : files)
    {
        ArchiveWriterNode node;
        node.path = file.filename().string();
        node.flags = 4;
        if (!ReadWhole(file, node.data))
        {
            std::fprintf(stderr, "pack_data: cannot read %s\n", file.c_str());
            return 1;
        }
        nodes.push_back(std::move(node));
    }
    std::vector<uint8_t> packed;
    if (!WriteKolviFSArchive(nodes, ArchiveWriterOptions(), packed) || !WriteWhole(folder / "data.kolvi3d", packed))
    {
        std::fprintf(stderr, "pack_data: cannot write %s\n", (folder / "data.kolvi3d").c_str());
        return 1;
    }
    for (const std::filesystem::path& file : files)
        if (!std::filesystem::remove(file, error))
        {
            std::fprintf(stderr, "pack_data: cannot remove %s\n", file.c_str());
            return 1;
        }
    std::printf("pack_data: %zu files packed into %s\n", files.size(), (folder / "data.kolvi3d").c_str());
    return 0;
}
