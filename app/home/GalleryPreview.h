#pragma once
// Which frames a gallery tile previews, and the pictures of those frames from a project's
// record. A project of n frames previews frames 0, step, 2 x step, ... below n, step being
// n / 2 - 1 from 4 frames up, else 1 (10 frames: 0, 4, 8). Records are read by the project
// file's preview reader, which counts as the full reader does (n = min(frameCount, frames
// listed, the frame limit)) but parses and decodes only the previewed frames; a record that
// does not read, or has no frame, previews nothing (the tile keeps its placeholder).
//
// Thread: any (the caller of `parallel` waits for its tasks).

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
    };
    // A project file (one compressed block, pictures in blocks); its pictures decode as tasks
    // of `parallel` (the gallery's tiles pass the job system's).
    PreviewPictures PreviewOfProjectFile(const std::vector<uint8_t>& file,
                                         const studio::ParallelFor& parallel = nullptr);
    // A built-in sample or legacy record: plain JSON with plain base64 PNG pictures.
    PreviewPictures PreviewOfPlainJson(const std::vector<uint8_t>& json, const studio::ParallelFor& parallel = nullptr);
} // namespace home
