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
        PreviewPictures PreviewFrom(const studio::ProjectReadResult& read, studio::ProjectPreviewPictures& pictures)
        {
            PreviewPictures out;
            if (!read)
            {
                out.error = read.detail;
                return out;
            }
            out.frameCount = pictures.frameCount;
            out.pngs = std::move(pictures.pngs);
            return out;
        }
    } // namespace

    PreviewPictures PreviewOfProjectFile(const std::vector<uint8_t>& file, const studio::ParallelFor& parallel)
    {
        studio::ProjectPreviewPictures pictures;
        const studio::ProjectReadResult read = studio::ReadProjectPreviewFile(
            file.data(), file.size(), PreviewFrameIndices, pictures, studio::kMaxProjectFrames, parallel);
        return PreviewFrom(read, pictures);
    }

    PreviewPictures PreviewOfPlainJson(const std::vector<uint8_t>& json, const studio::ParallelFor& parallel)
    {
        studio::ProjectPreviewPictures pictures;
        const studio::ProjectReadResult read = studio::ReadProjectPreviewJson(
            reinterpret_cast<const char*>(json.data()), json.size(), studio::PictureCoding::Plain, PreviewFrameIndices,
            pictures, studio::kMaxProjectFrames, parallel);
        return PreviewFrom(read, pictures);
    }
} // namespace home
