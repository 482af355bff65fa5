#pragma once
// The project file: the UTF-8 JSON of the project record as one length-prefixed gzip block.
//
//   {"frameCount":N,"frames":[F1,...],"background":B,"soundFile":S}
//   Fi = the JSON text of {"index":X,"image":I,"imageBytes":[],"thumbnail":T}, as a string
//
// Pictures (I, T, B) are base64 text: of the gzip block of the PNG in project files and
// share copies, of the PNG itself in built-in samples and the legacy file. An empty
// background is stored like any picture (the block of no bytes).
//
// Reading checks everything and loses nothing it can keep:
//  - every listed frame opens, up to the frames model's maximum; a `frameCount` that disagrees
//    with the list, and a list cut at the maximum, are said in a warning;
//  - a picture is bounded before it is inflated: its block by the PNG worst case of a picture
//    of the canvas's size, the project's pictures together by kProjectPictureTotal;
//  - each frame's picture is checked as a PNG (chunk walk, CRCs, header, image data present);
//    a frame whose picture fails is not dropped: it is named in `damagedFrames` and a warning,
//    and keeps its stored text (`storedImage`) so that a save writes it back unchanged;
//  - the background must decode to a PNG and the sound must be a bare file name (any path is
//    dropped with a warning, so a project file cannot point the studio elsewhere on disk).
// The first failure of the record itself stops the read and names what failed.
//
// Thread: any; nothing is shared.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace studio
{
    enum class PictureCoding
    {
        Block, // base64 of the gzip block of the PNG: project files and share copies
        Plain, // base64 of the PNG: built-in samples, the legacy file, authoring samples
    };

    struct FrameRecord
    {
        std::vector<uint8_t> image;     // PNG of the whole canvas
        std::vector<uint8_t> thumbnail; // PNG of the strip's thumbnail; may be empty
        // A picture that did not read: its text as the file stored it, in `storedCoding`; the
        // writers put it back as it was (`image` then holds what could be decoded, maybe nothing).
        std::string storedImage;
        PictureCoding storedCoding = PictureCoding::Block;
        // The number the frames model's record held when it was saved (1 for the first frame of a
        // new project, the key of one added or inserted, its 0-based position since an open):
        // written as the file's "index"; a read leaves it 0, for the frame's place in the list,
        // not this, says where it goes.
        int32_t index = 0;
    };

    struct ProjectRecord
    {
        std::vector<FrameRecord> frames;
        std::vector<uint8_t> background; // PNG or empty
        std::string soundFile;           // bare file name in the projects folder, or empty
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
        Unreadable, // the file cannot be read at all (missing, not allowed, a read error)
    };

    // What a read that failed means for the person who asked for it, the sentence its message
    // leads with before the cause ("The project file is damaged and cannot be opened"); empty
    // for None.
    const char* ReadFailureMeaning(ProjectError error);

    struct ProjectReadResult
    {
        ProjectError error = ProjectError::None;
        std::string detail; // what failed, for the log and the error panel
        // What the user is told: frames cut or a count that disagrees, damaged frames, a
        // dropped sound. One sentence each.
        std::vector<std::string> warnings;
        int64_t framesListed = 0;           // frames the file lists (before the maximum)
        std::vector<int32_t> damagedFrames; // 1-based frames whose picture does not read
        explicit operator bool() const { return error == ProjectError::None; }
    };

    // The frames model's maximum when a caller names none (the studio passes its own).
    constexpr int32_t kMaxProjectFrames = 1500;

    // What one read may take. A picture's block may not inflate beyond the PNG worst case of
    // a picture of the canvas's size (8-bit RGBA, every row filtered, stored deflate, chunk and
    // ancillary overhead); nor may a picture's header claim more than four canvases of pixels
    // (a picture from a larger screen opens and is scaled). The canvas is at least full HD, so
    // pictures of any screen the studio runs on fit.
    constexpr size_t kProjectPictureTotal = size_t(1) << 30; // all pictures of a project, inflated
    constexpr size_t kProjectTextLimit = size_t(512) << 20;  // the record's JSON text
    struct ReadLimits
    {
        ReadLimits(int32_t frames = kMaxProjectFrames) : maxFrames(frames) {}
        int32_t maxFrames;
        uint32_t canvasWidth = 1920, canvasHeight = 1080;
        size_t totalPictureBytes = kProjectPictureTotal;
        // The bounds of one picture for the canvas named.
        size_t PictureBytes() const;
        uint64_t PicturePixels() const;
    };

    // The checks a stored picture passes before it is taken for a PNG: signature, chunks within
    // the bytes with their CRCs, a valid header first, image data whose zlib header is sound,
    // the end chunk; `maxPixels` bounds width x height.
    enum class PngCheck
    {
        Ok,
        NoSignature,
        BadChunk,  // a chunk past the end or with a wrong CRC
        BadHeader, // no or an invalid IHDR
        TooLarge,  // more pixels than allowed
        NoImageData,
        NoEnd,
    };
    PngCheck CheckPng(const uint8_t* bytes, size_t size, uint64_t maxPixels);
    const char* PngCheckText(PngCheck check);

    // True for a file name the projects folder may hold: not empty, no '/', no NUL, not "."
    // or "..", at most 255 bytes.
    bool IsBareFileName(const std::string& name);

    bool IsPng(const std::vector<uint8_t>& bytes);

    // Runs body(i) for every i below count, on any threads, and returns when all ran (the
    // studio passes the job system); null runs them one after another here.
    using ParallelFor = std::function<void(size_t count, const std::function<void(size_t)>& body)>;
    // `parallel` run over consecutive runs of about count / steps tasks, one after another, with
    // `report(done, count)` on the calling thread after each run (a long save's or open's progress).
    ParallelFor InSteps(ParallelFor parallel, size_t steps, std::function<void(size_t done, size_t total)> report);

    // The record's JSON text (pictures coded as asked, each picture a task of `parallel`).
    std::string WriteProjectJson(const ProjectRecord& project, PictureCoding coding, int level,
                                 const ParallelFor& parallel = nullptr);
    // The project file's bytes. False only when the project is too large for one block.
    bool WriteProjectFile(const ProjectRecord& project, std::vector<uint8_t>& file, int level,
                          const ParallelFor& parallel = nullptr);

    // How far a read is: frames read of the frames the file says it has (bounded by the
    // maximum; never below `done`). Called on the reading thread after each batch of frames.
    using ReadProgress = std::function<void(int64_t done, int64_t total)>;

    // The record streams through the reader: each frame's record is parsed as it comes and its
    // pictures decode (as tasks of `parallel`) in batches, whose text is dropped once decoded, so
    // a read holds the pictures and one batch of text, never the whole text beside them. The
    // first failure in the order of the checks above is reported.
    ProjectReadResult ReadProjectJson(const char* json, size_t size, PictureCoding coding, ProjectRecord& out,
                                      const ReadLimits& limits = {}, const ParallelFor& parallel = nullptr,
                                      const ReadProgress& progress = nullptr);
    ProjectReadResult ReadProjectFile(const void* file, size_t size, ProjectRecord& out, const ReadLimits& limits = {},
                                      const ParallelFor& parallel = nullptr, const ReadProgress& progress = nullptr);
    // The same over bytes the read takes over.
    ProjectReadResult ReadProjectFile(std::vector<uint8_t>&& file, ProjectRecord& out, const ReadLimits& limits = {},
                                      const ParallelFor& parallel = nullptr, const ReadProgress& progress = nullptr);
    // The same over the file at `path`, read piece by piece as it inflates: a long project's open
    // holds its pictures and little more. A file that cannot be read is Unreadable.
    ProjectReadResult ReadProjectFileAt(const std::string& path, ProjectRecord& out, const ReadLimits& limits = {},
                                        const ParallelFor& parallel = nullptr, const ReadProgress& progress = nullptr);

    // What a preview shows, read without the rest: the frame count n as the readers above count
    // it and, for each frame index `pick(n)` names (below n), that frame's thumbnail, or its
    // picture when it has none. Only the picked frames' records are parsed and only their
    // pictures decoded (as tasks of `parallel`); the background is left alone. A picked frame
    // whose record or picture does not read fails the preview, as it would the full read.
    struct ProjectPreviewPictures
    {
        int32_t frameCount = 0;
        std::vector<std::vector<uint8_t>> pngs; // in the order `pick` gave
        // The file's text is empty or white space only: no project was ever written into it
        // (the read fails as no JSON).
        bool blankText = false;
    };
    using PreviewPick = std::function<std::vector<int32_t>(int32_t frameCount)>;
    ProjectReadResult ReadProjectPreviewJson(const char* json, size_t size, PictureCoding coding,
                                             const PreviewPick& pick, ProjectPreviewPictures& out,
                                             const ReadLimits& limits = {}, const ParallelFor& parallel = nullptr);
    ProjectReadResult ReadProjectPreviewFile(const void* file, size_t size, const PreviewPick& pick,
                                             ProjectPreviewPictures& out, const ReadLimits& limits = {},
                                             const ParallelFor& parallel = nullptr);
} // namespace studio
