#include "app/home/GalleryPreview.h"

namespace home
{
    std::vector<int32_t> PreviewFrameIndices(int32_t frameCount)
    {
        std::vector<int32_t> indices;
        const int32_t step = frameCount >= 4 ? frameCount / 2 - 1 : 1;
        for (int32_t i = 0; i < frameCount; i += step)
            indices.push_back(i);
        return indices;
    }

    namespace
    {
        PreviewPictures Pick(const studio::ProjectReadResult& read, studio::Project& project)
        {
            PreviewPictures out;
            if (!read)
            {
                out.error = read.detail;
                return out;
            }
            out.frameCount = int32_t(project.frames.size());
            for (int32_t i : PreviewFrameIndices(out.frameCount))
            {
                studio::ProjectFrame& frame = project.frames[size_t(i)];
                out.pngs.push_back(std::move(frame.thumbnail.empty() ? frame.image : frame.thumbnail));
            }
            return out;
        }
    } // namespace

    PreviewPictures PreviewOfProjectFile(const std::vector<uint8_t>& file, const studio::ParallelFor& parallel)
    {
        studio::Project project;
        const studio::ProjectReadResult read =
            studio::ReadProjectFile(file.data(), file.size(), project, studio::kMaxProjectFrames, parallel);
        return Pick(read, project);
    }

    PreviewPictures PreviewOfPlainJson(const std::vector<uint8_t>& json, const studio::ParallelFor& parallel)
    {
        studio::Project project;
        const studio::ProjectReadResult read =
            studio::ReadProjectJson(reinterpret_cast<const char*>(json.data()), json.size(),
                                    studio::PictureCoding::Plain, project, studio::kMaxProjectFrames, parallel);
        return Pick(read, project);
    }
} // namespace home
