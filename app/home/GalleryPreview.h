#pragma once
// Which frames a gallery tile previews, and the pictures of those frames from a project's
// record. A project of n frames previews frames 0, step, 2 x step, ... below n, step being
// n / 2 - 1 from 4 frames up, else 1 (10 frames: 0, 4, 8). Records are read by the project
// file's preview reader, which counts as the full reader does (n = min(frameCount, frames
// listed, the frame limit)) but parses and decodes only the previewed frames; a record that
// does not read, or has no frame, previews nothing (the tile keeps its placeholder and says
// why: `message`).
//
// Thread: any (the caller of `parallel` waits for its tasks); decoding keeps no state.

#include "app/project/ProjectFile.h"

#include <cstdint>
#include <string>
#include <vector>

namespace home
{
    std::vector<int32_t> PreviewFrameIndices(int32_t frameCount);

    struct PreviewPictures
    {
        std::vector<std::vector<uint8_t>> pngs; // thumbnail, else the frame's image
        int32_t frameCount = 0;
        std::string error; // why nothing previews
        // What the tile tells the person when nothing previews: what it means for them, then the
        // cause ("The project file is damaged and cannot be opened: ..."); empty otherwise.
        std::string message;
        // The project's text is empty or white space only (a project file): its tile leaves the
        // gallery as one whose file is missing.
        bool blankText = false;
    };
    // A project file (one compressed block, pictures in blocks); its pictures decode as tasks
    // of `parallel` (the gallery's tiles pass the job system's).
    PreviewPictures PreviewOfProjectFile(const std::vector<uint8_t>& file,
                                         const studio::ParallelFor& parallel = nullptr);
    // A built-in sample or legacy record: plain JSON with plain base64 PNG pictures.
    PreviewPictures PreviewOfPlainJson(const std::vector<uint8_t>& json, const studio::ParallelFor& parallel = nullptr);

    // A preview picture as a texture takes it: RGBA bytes, the picture's bottom row first. Only
    // a PNG whose header gives exactly the tile's size is decoded here (nothing larger is ever
    // allocated for outside bytes); a picture of any other size keeps its PNG for the engine's
    // loader and scaler.
    struct PreviewImage
    {
        int32_t width = 0, height = 0;
        std::vector<uint8_t> rgba; // width x height x 4, or empty
        std::vector<uint8_t> png;  // the picture as read, when not decoded
        int32_t frame = 0;         // the project's frame it shows (a texture is named after it)
    };
    struct PreviewImages
    {
        std::vector<PreviewImage> images; // in the pictures' order; undecodable ones dropped
        int32_t frameCount = 0;
        std::string error, message;
        bool blankText = false;
    };
    PreviewImages DecodePreviewImages(PreviewPictures pictures, int32_t width, int32_t height);
} // namespace home
