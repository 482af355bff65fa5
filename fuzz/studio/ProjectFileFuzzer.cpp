#include "app/project/ProjectFile.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    studio::ProjectRecord project;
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
    // Every frame not named damaged holds a checked PNG within the picture bound; the named
    // ones are in frame order and within the frames read.
    const studio::ReadLimits limits(64);
    size_t next = 0;
    for (size_t i = 0; i < project.frames.size(); ++i)
    {
        const studio::FrameRecord& f = project.frames[i];
        const bool damaged = next < r.damagedFrames.size() && r.damagedFrames[next] == int32_t(i + 1);
        next += damaged ? 1 : 0;
        if (!damaged &&
            (studio::CheckPng(f.image.data(), f.image.size(), limits.PicturePixels()) != studio::PngCheck::Ok ||
             f.image.size() > limits.PictureBytes()))
            std::abort();
    }
    if (next != r.damagedFrames.size() || (next > 0 && r.warnings.empty()))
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
            if (studio::CheckPng(png.data(), png.size(), limits.PicturePixels()) != studio::PngCheck::Ok)
                std::abort();
    }
    return 0;
}
