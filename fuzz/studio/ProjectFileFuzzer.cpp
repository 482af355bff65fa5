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
    return 0;
}
