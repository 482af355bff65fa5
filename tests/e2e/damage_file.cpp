// Damages a file in place for the end-to-end tests of kolvi-player, the same way on every
// run (a seeded generator):
//   damage_file PATH truncate SIZE      keep the first SIZE bytes (SIZE < 0: drop -SIZE)
//   damage_file PATH zero               every byte 0, same size
//   damage_file PATH random SEED        random bytes, same size
//   damage_file PATH flip SEED          8 bytes at random places changed
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace
{
    uint64_t Next(uint64_t& state)
    {
        uint64_t z = (state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }

    bool Read(const char* path, std::vector<unsigned char>& bytes)
    {
        FILE* f = fopen(path, "rb");
        if (f == nullptr)
            return false;
        unsigned char buffer[65536];
        size_t n;
        while ((n = fread(buffer, 1, sizeof(buffer), f)) > 0)
            bytes.insert(bytes.end(), buffer, buffer + n);
        fclose(f);
        return true;
    }

    bool Write(const char* path, const std::vector<unsigned char>& bytes)
    {
        FILE* f = fopen(path, "wb");
        if (f == nullptr)
            return false;
        bool ok = bytes.empty() || fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
        return fclose(f) == 0 && ok;
    }
} // namespace

int main(int argc, char** argv)
{
    if (argc < 3 || (strcmp(argv[2], "zero") != 0 && argc < 4))
    {
        fprintf(stderr, "usage: damage_file PATH truncate SIZE | zero | random SEED | flip SEED\n");
        return 2;
    }
    std::vector<unsigned char> bytes;
    if (!Read(argv[1], bytes))
    {
        fprintf(stderr, "damage_file: cannot read %s\n", argv[1]);
        return 1;
    }
    const std::string mode = argv[2];
    const long long value = argc > 3 ? atoll(argv[3]) : 0;
    uint64_t state = uint64_t(value) * 7919u + bytes.size();
    if (mode == "truncate")
    {
        long long keep = value < 0 ? (long long)bytes.size() + value : value;
        if (keep < 0)
            keep = 0;
        if (size_t(keep) < bytes.size())
            bytes.resize(size_t(keep));
    }
    else if (mode == "zero")
        std::fill(bytes.begin(), bytes.end(), 0);
    else if (mode == "random")
        for (unsigned char& b : bytes)
            b = (unsigned char)Next(state);
    else if (mode == "flip")
    {
        for (int i = 0; i < 8 && !bytes.empty(); ++i)
        {
            uint64_t r = Next(state);
            bytes[r % bytes.size()] ^= (unsigned char)(1 + (r >> 32) % 255);
        }
    }
    else
    {
        fprintf(stderr, "damage_file: unknown mode %s\n", mode.c_str());
        return 2;
    }
    if (!Write(argv[1], bytes))
    {
        fprintf(stderr, "damage_file: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
