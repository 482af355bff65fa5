// Writes a studio project file of N frames of line art, as the studio saves it, for the
// end-to-end cases that need long projects: frame k is white with a black bar whose height
// on the canvas moves with k, so neighbouring frames differ.
// usage: kolvi_make_project FILE FRAMES        exit 1 when the file cannot be written
#include "app/project/ProjectFile.h"
#include "tests/support/PngEncode.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <vector>

namespace
{
    constexpr int kWidth = 1280, kHeight = 720;

    std::vector<uint8_t> Drawing(int frame, int frames, int w, int h)
    {
        std::vector<uint8_t> rgba(size_t(w) * size_t(h) * 4, 255);
        const int top = (h / 8) + int(int64_t(h) * 3 / 4 * frame / (frames > 1 ? frames - 1 : 1)) % (h * 3 / 4);
        for (int y = top; y < top + std::max(2, h / 90) && y < h; ++y)
            for (int x = w / 8; x < w * 7 / 8; ++x)
            {
                uint8_t* p = &rgba[(size_t(y) * size_t(w) + size_t(x)) * 4];
                p[0] = p[1] = p[2] = 0;
            }
        return rgba;
    }
} // namespace

int main(int argc, char** argv)
{
    const int frames = argc == 3 ? std::atoi(argv[2]) : 0;
    if (frames < 1)
    {
        std::fprintf(stderr, "usage: %s FILE FRAMES\n", argv[0]);
        return 2;
    }
    studio::ProjectRecord project;
    for (int f = 0; f < frames; ++f)
        project.frames.push_back({testsupport::EncodeRgbaPng(Drawing(f, frames, kWidth, kHeight), kWidth, kHeight),
                                  testsupport::EncodeRgbaPng(Drawing(f, frames, 400, 225), 400, 225)});
    std::vector<uint8_t> file;
    if (!studio::WriteProjectFile(project, file, 1))
    {
        std::fprintf(stderr, "%s: the project did not encode\n", argv[1]);
        return 1;
    }
    std::ofstream out(argv[1], std::ios::binary);
    out.write(reinterpret_cast<const char*>(file.data()), std::streamsize(file.size()));
    if (!out.good())
    {
        std::fprintf(stderr, "%s: cannot write\n", argv[1]);
        return 1;
    }
    std::printf("frames=%d bytes=%zu\n", frames, file.size());
    return 0;
}
