// Reads a studio project file with the tests' independent reader (tests/support) and prints
// what it found, one "key=value" a line, for the end-to-end scripts:
//   frameCount=N framesListed=N sound=NAME
//   image K=WxH png=0|1 (one line per frame), thumbnail K=WxH png=0|1, index K=N (the frame
//   record's number), background=WxH png=0|1
// usage: kolvi_project_probe FILE        exit 1 when the file does not read
//        kolvi_project_probe --make FRAMES WIDTHxHEIGHT FILE [DECLARED [DAMAGED [NOT_INFLATING]]]
//            writes a project of FRAMES frames of line art (its record saying DECLARED frames,
//            FRAMES by default; frame DAMAGED stores a picture that is no PNG, frame
//            NOT_INFLATING a PNG whose image data does not inflate; 0 for none)
#include "tests/support/ProjectFileProbe.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <fstream>
#include <iterator>

int main(int argc, char** argv)
{
    if (argc >= 5 && std::string(argv[1]) == "--make")
    {
        const long long frames = std::atoll(argv[2]);
        unsigned width = 0, height = 0;
        if (frames < 0 || std::sscanf(argv[3], "%ux%u", &width, &height) != 2 || width == 0 || height == 0)
        {
            std::fprintf(stderr, "bad --make arguments\n");
            return 2;
        }
        const long long declared = argc >= 6 ? std::atoll(argv[5]) : frames;
        const long long damaged = argc >= 7 ? std::atoll(argv[6]) : 0;
        const long long notInflating = argc >= 8 ? std::atoll(argv[7]) : 0;
        const std::vector<uint8_t> file =
            testsupport::MakeProjectFile(frames, declared, width, height, damaged, notInflating);
        std::ofstream out(argv[4], std::ios::binary);
        out.write(reinterpret_cast<const char*>(file.data()), std::streamsize(file.size()));
        return out.good() ? 0 : 1;
    }
    if (argc != 2)
    {
        std::fprintf(stderr, "usage: %s FILE\n", argv[0]);
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    const std::vector<uint8_t> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (!in.good() && !in.eof())
    {
        std::fprintf(stderr, "%s: cannot read\n", argv[1]);
        return 1;
    }
    const testsupport::ProbedProject p = testsupport::ProbeProjectFile(file);
    if (!p.error.empty())
    {
        std::printf("error=%s\n", p.error.c_str());
        return 1;
    }
    std::printf("frameCount=%lld framesListed=%zu sound=%s\n", static_cast<long long>(p.frameCount), p.framesListed,
                p.soundFile.c_str());
    auto picture = [](const char* what, size_t k, const testsupport::ProbedPicture& pic)
    { std::printf("%s %zu=%ux%u png=%d\n", what, k, pic.width, pic.height, pic.png ? 1 : 0); };
    for (size_t k = 0; k < p.images.size(); ++k)
        picture("image", k + 1, p.images[k]);
    for (size_t k = 0; k < p.thumbnails.size(); ++k)
        picture("thumbnail", k + 1, p.thumbnails[k]);
    for (size_t k = 0; k < p.indices.size(); ++k)
        std::printf("index %zu=%lld\n", k + 1, static_cast<long long>(p.indices[k]));
    std::printf("background=%ux%u png=%d\n", p.background.width, p.background.height, p.background.png ? 1 : 0);
    return 0;
}
