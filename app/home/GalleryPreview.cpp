/*
 * Picks the frames a gallery tile previews, has the project reader fetch their pictures, and turns
 * those into pixels ready for a texture. The two readers, for project files and plain JSON, share
 * one step that maps the outcome to pictures or to an error. Decoding is a separate later call
 * that takes this result and carries its error, message and blank flag along. The same index
 * function serves reading and decoding, which is what ties each picture to its frame.
 */
#include "app/home/GalleryPreview.h"

#include "Modules/ImageConversion/PngLibrary.h"

#include <cstring>

namespace home
{
    std::vector<int32_t> PreviewFrameIndices(int32_t frameCount)
    {
        std::vector<int32_t> indices;
        // Below 4 frames the formula would give 0 or less and the loop would not advance properly,
        // hence the fixed 1. With 6 frames the step is 2 (0, 2, 4); with 5 it is 1, so all five
        // are previewed. A count of 0 gives an empty list.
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
            // Set before the failure check, because a blank project text also counts as a failed
            // read and the tile needs both facts.
            out.blankText = pictures.blankText;
            if (!read)
            {
                out.error = read.detail;
                out.message = std::string(studio::ReadFailureMeaning(read.error)) + ": " + read.detail;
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
        // The index function is handed over as a callback, since the frame count is known only
        // once the reader has parsed the project.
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

    namespace
    {
        // Decodes when the header says width x height; a PNG of another size is handed on
        // whole, one that does not decode is dropped.
        void DecodeOnePreview(std::vector<uint8_t>& png, int32_t frame, int32_t width, int32_t height,
                              std::vector<PreviewImage>& out)
        {
            // Without the library nothing decodes (its load logged why).
            if (!imageconversion::PngLibraryLoaded())
                return;
            png_image image{};
            image.version = PNG_IMAGE_VERSION;
            if (!imageconversion::Png().png_image_begin_read_from_memory(&image, png.data(), png.size()))
                return;
            // Compared before any pixel buffer is allocated, so a header claiming 100000 x 100000
            // costs nothing here. The image must be freed by hand on this path, as the finishing
            // read that would release it is not reached.
            if (image.width != png_uint_32(width) || image.height != png_uint_32(height))
            {
                imageconversion::Png().png_image_free(&image);
                PreviewImage whole;
                whole.frame = frame;
                // Empties the caller's element, which is fine because DecodePreviewImages owns its
                // pictures by value.
                whole.png = std::move(png);
                out.push_back(std::move(whole));
                return;
            }
            // Makes libpng convert whatever colour type the PNG has to four bytes a pixel,
            // matching the buffer size below.
            image.format = PNG_FORMAT_RGBA;
            PreviewImage decoded;
            decoded.frame = frame;
            decoded.width = width;
            decoded.height = height;
            decoded.rgba.resize(size_t(width) * size_t(height) * 4);
            // A negative stride stores the bottom row first, as textures keep their images.
            if (!imageconversion::Png().png_image_finish_read(&image, nullptr, decoded.rgba.data(),
                                                              -png_int_32(width) * 4, nullptr))
            {
                imageconversion::Png().png_image_free(&image);
                return;
            }
            out.push_back(std::move(decoded));
        }
    } // namespace

    PreviewImages DecodePreviewImages(PreviewPictures pictures, int32_t width, int32_t height)
    {
        PreviewImages out;
        out.frameCount = pictures.frameCount;
        out.error = std::move(pictures.error);
        out.message = std::move(pictures.message);
        out.blankText = pictures.blankText;
        // The pictures come in the order of the previewed frames.
        const std::vector<int32_t> frames = PreviewFrameIndices(pictures.frameCount);
        // An empty picture is skipped but still uses up its index k, so later ones keep their
        // frames: for 10 frames with the second picture empty, the third is still frame 8.
        // Pictures beyond the index list are numbered by position.
        for (size_t k = 0; k < pictures.pngs.size(); ++k)
            if (!pictures.pngs[k].empty())
                DecodeOnePreview(pictures.pngs[k], k < frames.size() ? frames[k] : int32_t(k), width, height,
                                 out.images);
        return out;
    }
} // namespace home
