#include "app/project/ProjectFile.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    studio::Project project;
    const studio::ProjectReadResult r = studio::ReadProjectFile(data, size, project, 64);
    if (!r)
    {
        if (!project.frames.empty())
            std::abort();
        return 0;
    }
    if (project.frames.empty() || project.frames.size() > 64 ||
        (!project.soundFile.empty() && !studio::IsBareFileName(project.soundFile)))
        std::abort();
    for (const studio::ProjectFrame& f : project.frames)
        if (!studio::IsPng(f.image))
            std::abort();
    // The plain-JSON readers (samples, the legacy file) parse the same text.
    studio::ReadProjectJson(reinterpret_cast<const char*>(data), size, studio::PictureCoding::Plain, project, 64);
    // The gallery's preview reader: what it shows is PNG pictures of frames the record holds.
    const auto pick = [](int32_t n) { return std::vector<int32_t>{0, n / 2, n - 1}; };
    for (int plain = 0; plain < 2; ++plain)
    {
        studio::ProjectPreviewPictures preview;
        const studio::ProjectReadResult p =
            plain ? studio::ReadProjectPreviewJson(reinterpret_cast<const char*>(data), size,
                                                   studio::PictureCoding::Plain, pick, preview, 64)
                  : studio::ReadProjectPreviewFile(data, size, pick, preview, 64);
        if (p && (preview.frameCount < 1 || preview.frameCount > 64 || preview.pngs.size() != 3))
            std::abort();
        for (const std::vector<uint8_t>& png : preview.pngs)
            if (!studio::IsPng(png))
                std::abort();
    }
    return 0;
}
