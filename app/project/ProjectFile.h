#pragma once
// The project file: the UTF-8 JSON of the project record as one length-prefixed gzip block.
//
//   {"frameCount":N,"frames":[F1,...],"background":B,"soundFile":S}
//   Fi = the JSON text of {"index":i,"image":I,"imageBytes":[],"thumbnail":T}, as a string
//
// Pictures (I, T, B) are base64 text: of the gzip block of the PNG in project files and
// share copies, of the PNG itself in built-in samples and the legacy file. An empty
// background is stored like any picture (the block of no bytes).
//
// Reading checks everything: the frame count is min(frameCount, frames, maxFrames) and
// must be at least 1; every picture must decode (base64, block) to a PNG (a thumbnail or
// background may be empty); the sound must be a bare file name (any path is dropped with a
// warning, so a project file cannot point the studio elsewhere on disk). The first failure
// stops the read and names what failed.
//
// Thread: any; nothing is shared.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace studio
{
    struct ProjectFrame
    {
        std::vector<uint8_t> image;     // PNG of the whole canvas
        std::vector<uint8_t> thumbnail; // PNG of the strip's thumbnail; may be empty
    };

    struct Project
    {
        std::vector<ProjectFrame> frames;
        std::vector<uint8_t> background; // PNG or empty
        std::string soundFile;           // bare file name in the projects folder, or empty
    };

    enum class PictureCoding
    {
        Block, // base64 of the gzip block of the PNG: project files and share copies
        Plain, // base64 of the PNG: built-in samples, the legacy file, authoring samples
    };

    enum class ProjectError
    {
        None,
        NotABlock,  // the file is no length-prefixed gzip block
        NotJson,    // the text is no JSON object
        BadField,   // a field of the wrong type
        NoFrames,   // frame count below 1
        BadFrame,   // a frame record that is no JSON object of the right fields
        BadPicture, // a picture that does not decode to a PNG
        TooLarge,   // a length beyond the bounds
    };

    struct ProjectReadResult
    {
        ProjectError error = ProjectError::None;
        std::string detail;                // what failed, for the log and the error panel
        std::vector<std::string> warnings; // what was dropped (a sound that was no file name)
        explicit operator bool() const { return error == ProjectError::None; }
    };

    // The most frames a project may hold: the frames model's maximum.
    constexpr int32_t kMaxProjectFrames = 999;

    // True for a file name the projects folder may hold: not empty, no '/', no NUL, not "."
    // or "..", at most 255 bytes.
    bool IsBareFileName(const std::string& name);

    bool IsPng(const std::vector<uint8_t>& bytes);

    // Runs body(i) for every i below count, on any threads, and returns when all ran (the
    // studio passes the job system); null runs them one after another here.
    using ParallelFor = std::function<void(size_t count, const std::function<void(size_t)>& body)>;

    // The record's JSON text (pictures coded as asked, each picture a task of `parallel`).
    std::string WriteProjectJson(const Project& project, PictureCoding coding, int level,
                                 const ParallelFor& parallel = nullptr);
    // The project file's bytes. False only when the project is too large for one block.
    bool WriteProjectFile(const Project& project, std::vector<uint8_t>& file, int level,
                          const ParallelFor& parallel = nullptr);

    // Pictures decode as tasks of `parallel`; the first failure in frame order is reported.
    ProjectReadResult ReadProjectJson(const char* json, size_t size, PictureCoding coding, Project& out,
                                      int32_t maxFrames = kMaxProjectFrames, const ParallelFor& parallel = nullptr);
    ProjectReadResult ReadProjectFile(const void* file, size_t size, Project& out,
                                      int32_t maxFrames = kMaxProjectFrames, const ParallelFor& parallel = nullptr);

    // What a preview shows, read without the rest: the frame count n as the readers above count
    // it and, for each frame index `pick(n)` names (below n), that frame's thumbnail, or its
    // picture when it has none. Only the picked frames' records are parsed and only their
    // pictures decoded (as tasks of `parallel`); the background is left alone. A picked frame
    // whose record or picture does not read fails the preview, as it would the full read.
    struct ProjectPreviewPictures
    {
        int32_t frameCount = 0;
        std::vector<std::vector<uint8_t>> pngs; // in the order `pick` gave
    };
    using PreviewPick = std::function<std::vector<int32_t>(int32_t frameCount)>;
    ProjectReadResult ReadProjectPreviewJson(const char* json, size_t size, PictureCoding coding,
                                             const PreviewPick& pick, ProjectPreviewPictures& out,
                                             int32_t maxFrames = kMaxProjectFrames,
                                             const ParallelFor& parallel = nullptr);
    ProjectReadResult ReadProjectPreviewFile(const void* file, size_t size, const PreviewPick& pick,
                                             ProjectPreviewPictures& out, int32_t maxFrames = kMaxProjectFrames,
                                             const ParallelFor& parallel = nullptr);
} // namespace studio
