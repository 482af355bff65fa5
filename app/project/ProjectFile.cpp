#include "app/project/ProjectFile.h"

#include "app/project/Base64.h"
#include "app/project/GzipBlock.h"

#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <algorithm>
#include <cstring>

namespace studio
{
    namespace
    {
        // A picture's PNG is bounded well above a 4K canvas's worst case.
        constexpr size_t kPictureLimit = size_t(256) << 20;

        using Writer = rapidjson::Writer<rapidjson::StringBuffer>;

        void WriteString(Writer& w, const std::string& s)
        {
            w.String(s.data(), rapidjson::SizeType(s.size()));
        }

        std::string CodePicture(const std::vector<uint8_t>& png, PictureCoding coding, int level)
        {
            if (coding == PictureCoding::Plain)
                return EncodeBase64(png);
            std::vector<uint8_t> block;
            CompressBlock(png.data(), png.size(), block, level);
            return EncodeBase64(block);
        }

        // An empty text stands for no picture in every coding (older files wrote nothing).
        bool DecodePicture(const std::string& text, PictureCoding coding, std::vector<uint8_t>& png)
        {
            png.clear();
            if (text.empty())
                return true;
            std::vector<uint8_t> raw;
            if (!DecodeBase64(text, raw))
                return false;
            if (coding == PictureCoding::Plain)
            {
                png = std::move(raw);
                return true;
            }
            return DecompressBlock(raw.data(), raw.size(), png, kPictureLimit) == BlockError::None;
        }

        ProjectReadResult Fail(ProjectError error, std::string detail)
        {
            ProjectReadResult r;
            r.error = error;
            r.detail = std::move(detail);
            return r;
        }

        // Reads member `key` of `object` as a string into `out`; absent leaves it empty.
        bool OptionalString(const rapidjson::Value& object, const char* key, std::string& out)
        {
            out.clear();
            auto it = object.FindMember(key);
            if (it == object.MemberEnd() || it->value.IsNull())
                return true;
            if (!it->value.IsString())
                return false;
            out.assign(it->value.GetString(), it->value.GetStringLength());
            return true;
        }

        void RunAll(const ParallelFor& parallel, size_t count, const std::function<void(size_t)>& body)
        {
            if (parallel && count > 1)
                parallel(count, body);
            else
                for (size_t i = 0; i < count; ++i)
                    body(i);
        }

        bool ParseObject(rapidjson::Document& d, const char* text, size_t size)
        {
            // Iterative: a deeply nested text cannot exhaust the stack.
            d.Parse<rapidjson::kParseIterativeFlag | rapidjson::kParseValidateEncodingFlag>(text, size);
            return !d.HasParseError() && d.IsObject();
        }
    } // namespace

    bool IsBareFileName(const std::string& name)
    {
        return !name.empty() && name.size() <= 255 && name != "." && name != ".." &&
               name.find('/') == std::string::npos && name.find('\0') == std::string::npos;
    }

    bool IsPng(const std::vector<uint8_t>& bytes)
    {
        static const uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
        return bytes.size() >= 8 && std::memcmp(bytes.data(), kSignature, 8) == 0;
    }

    namespace
    {
        // `s` as a JSON string value, quotes included.
        std::string Escaped(const char* s, size_t size)
        {
            rapidjson::StringBuffer buffer;
            Writer w(buffer);
            w.String(s, rapidjson::SizeType(size));
            return std::string(buffer.GetString(), buffer.GetSize());
        }

        // The record's JSON in pieces whose concatenation is the whole text, as the JSON writer
        // writes it: the head, one piece per frame (its record's JSON text as a string, after a
        // comma from the second on), the tail. Each piece is its own task.
        std::string HeadPiece(size_t frames)
        {
            return "{\"frameCount\":" + std::to_string(int(frames)) + ",\"frames\":[";
        }

        std::string FramePiece(const Project& project, size_t i, PictureCoding coding, int level)
        {
            const ProjectFrame& frame = project.frames[i];
            const std::string image = CodePicture(frame.image, coding, level);
            const std::string thumbnail = CodePicture(frame.thumbnail, coding, level);
            rapidjson::StringBuffer inner;
            Writer f(inner);
            f.StartObject();
            f.Key("index");
            f.Int(int(i));
            f.Key("image");
            WriteString(f, image);
            f.Key("imageBytes");
            f.StartArray();
            f.EndArray();
            f.Key("thumbnail");
            WriteString(f, thumbnail);
            f.EndObject();
            return (i > 0 ? "," : "") + Escaped(inner.GetString(), inner.GetSize());
        }

        std::string TailPiece(const Project& project, PictureCoding coding, int level)
        {
            const std::string background = CodePicture(project.background, coding, level);
            return "],\"background\":" + Escaped(background.data(), background.size()) +
                   ",\"soundFile\":" + Escaped(project.soundFile.data(), project.soundFile.size()) + "}";
        }

        // Piece k of n + 2: the head, the frames, the tail.
        std::string Piece(const Project& project, size_t k, PictureCoding coding, int level)
        {
            const size_t n = project.frames.size();
            if (k == 0)
                return HeadPiece(n);
            if (k <= n)
                return FramePiece(project, k - 1, coding, level);
            return TailPiece(project, coding, level);
        }
    } // namespace

    std::string WriteProjectJson(const Project& project, PictureCoding coding, int level, const ParallelFor& parallel)
    {
        std::vector<std::string> pieces(project.frames.size() + 2);
        RunAll(parallel, pieces.size(), [&](size_t k) { pieces[k] = Piece(project, k, coding, level); });
        size_t total = 0;
        for (const std::string& p : pieces)
            total += p.size();
        std::string json;
        json.reserve(total);
        for (const std::string& p : pieces)
            json += p;
        return json;
    }

    bool WriteProjectFile(const Project& project, std::vector<uint8_t>& file, int level, const ParallelFor& parallel)
    {
        // Every piece is coded and compressed by its own task; only the join is serial.
        std::vector<DeflatedPiece> pieces(project.frames.size() + 2);
        std::vector<BlockError> errors(pieces.size(), BlockError::None);
        RunAll(parallel, pieces.size(),
               [&](size_t k)
               {
                   const std::string text = Piece(project, k, PictureCoding::Block, level);
                   errors[k] = DeflatePiece(text.data(), text.size(), k + 1 == pieces.size(), pieces[k], level);
               });
        for (BlockError e : errors)
            if (e != BlockError::None)
                return false;
        return JoinPieces(pieces, file) == BlockError::None;
    }

    namespace
    {
        ProjectReadResult ReadInto(const char* json, size_t size, PictureCoding coding, Project& out, int32_t maxFrames,
                                   const ParallelFor& parallel)
        {
            rapidjson::Document d;
            if (!ParseObject(d, json, size))
                return Fail(ProjectError::NotJson, "the project is no JSON object");

            int64_t declared = 0;
            auto count = d.FindMember("frameCount");
            if (count != d.MemberEnd())
            {
                if (!count->value.IsInt64())
                    return Fail(ProjectError::BadField, "frameCount is no integer");
                declared = count->value.GetInt64();
            }
            auto frames = d.FindMember("frames");
            if (frames != d.MemberEnd() && !frames->value.IsArray() && !frames->value.IsNull())
                return Fail(ProjectError::BadField, "frames is no array");
            const int64_t listed = frames != d.MemberEnd() && frames->value.IsArray() ? frames->value.Size() : 0;
            const int64_t n = std::min({declared, listed, int64_t(maxFrames)});
            if (n < 1)
                return Fail(ProjectError::NoFrames, "the project has no frames (frameCount " +
                                                        std::to_string(declared) + ", " + std::to_string(listed) +
                                                        " listed)");

            std::string background;
            if (!OptionalString(d, "background", background))
                return Fail(ProjectError::BadField, "background is no string");
            if (!DecodePicture(background, coding, out.background) ||
                (!out.background.empty() && !IsPng(out.background)))
                return Fail(ProjectError::BadPicture, "the background is no PNG picture");

            ProjectReadResult result;
            std::string sound;
            if (!OptionalString(d, "soundFile", sound))
                return Fail(ProjectError::BadField, "soundFile is no string");
            if (!sound.empty() && !IsBareFileName(sound))
                result.warnings.push_back("the sound \"" + sound +
                                          "\" is no file name of the projects folder; dropped");
            else
                out.soundFile = sound;

            // The records parse here; their pictures decode as tasks afterwards.
            const size_t frameTotal = static_cast<size_t>(n);
            std::vector<std::string> images(frameTotal), thumbnails(frameTotal);
            for (int64_t i = 0; i < n; ++i)
            {
                const rapidjson::Value& text = frames->value[rapidjson::SizeType(i)];
                const std::string where = "frame " + std::to_string(i + 1);
                if (!text.IsString())
                    return Fail(ProjectError::BadFrame, where + " is no text");
                rapidjson::Document f;
                if (!ParseObject(f, text.GetString(), text.GetStringLength()))
                    return Fail(ProjectError::BadFrame, where + " is no JSON object");
                if (!OptionalString(f, "image", images[size_t(i)]) ||
                    !OptionalString(f, "thumbnail", thumbnails[size_t(i)]))
                    return Fail(ProjectError::BadFrame, where + " has a picture that is no string");
            }
            out.frames.resize(frameTotal);
            std::vector<uint8_t> bad(2 * frameTotal, 0);
            RunAll(parallel, bad.size(),
                   [&](size_t t)
                   {
                       ProjectFrame& frame = out.frames[t / 2];
                       if (t % 2 == 0)
                           bad[t] = !DecodePicture(images[t / 2], coding, frame.image) || !IsPng(frame.image);
                       else
                           bad[t] = !DecodePicture(thumbnails[t / 2], coding, frame.thumbnail) ||
                                    (!frame.thumbnail.empty() && !IsPng(frame.thumbnail));
                   });
            for (size_t t = 0; t < bad.size(); ++t)
                if (bad[t])
                    return Fail(ProjectError::BadPicture,
                                "frame " + std::to_string(t / 2 + 1) +
                                    (t % 2 == 0 ? ": the picture is no PNG" : ": the thumbnail is no PNG"));
            return result;
        }
    } // namespace

    namespace
    {
        // The preview's read over a text it may change in place (NUL-terminated at `size`).
        ProjectReadResult ReadPreviewInPlace(char* json, size_t size, PictureCoding coding, const PreviewPick& pick,
                                             ProjectPreviewPictures& out, int32_t maxFrames,
                                             const ParallelFor& parallel)
        {
            // The records of frames not previewed are only skipped over: the outer text parses
            // in place without checking its encoding; each picked record is checked when it parses.
            rapidjson::Document d;
            d.ParseInsitu<rapidjson::kParseIterativeFlag>(json);
            if (d.HasParseError() || !d.IsObject())
                return Fail(ProjectError::NotJson, "the project is no JSON object");
            (void)size;
            int64_t declared = 0;
            auto count = d.FindMember("frameCount");
            if (count != d.MemberEnd())
            {
                if (!count->value.IsInt64())
                    return Fail(ProjectError::BadField, "frameCount is no integer");
                declared = count->value.GetInt64();
            }
            auto frames = d.FindMember("frames");
            if (frames != d.MemberEnd() && !frames->value.IsArray() && !frames->value.IsNull())
                return Fail(ProjectError::BadField, "frames is no array");
            const int64_t listed = frames != d.MemberEnd() && frames->value.IsArray() ? frames->value.Size() : 0;
            const int64_t n = std::min({declared, listed, int64_t(maxFrames)});
            if (n < 1)
                return Fail(ProjectError::NoFrames, "the project has no frames (frameCount " +
                                                        std::to_string(declared) + ", " + std::to_string(listed) +
                                                        " listed)");
            out.frameCount = int32_t(n);
            const std::vector<int32_t> picked = pick ? pick(out.frameCount) : std::vector<int32_t>{};
            std::vector<std::string> texts(picked.size());
            for (size_t k = 0; k < picked.size(); ++k)
            {
                const int32_t i = picked[k];
                const std::string where = "frame " + std::to_string(int64_t(i) + 1);
                if (i < 0 || i >= n)
                    return Fail(ProjectError::BadFrame, where + " is not in the project");
                const rapidjson::Value& text = frames->value[rapidjson::SizeType(i)];
                if (!text.IsString())
                    return Fail(ProjectError::BadFrame, where + " is no text");
                rapidjson::Document f;
                if (!ParseObject(f, text.GetString(), text.GetStringLength()))
                    return Fail(ProjectError::BadFrame, where + " is no JSON object");
                std::string image;
                if (!OptionalString(f, "thumbnail", texts[k]) || !OptionalString(f, "image", image))
                    return Fail(ProjectError::BadFrame, where + " has a picture that is no string");
                if (texts[k].empty())
                    texts[k] = std::move(image);
            }
            out.pngs.assign(picked.size(), {});
            std::vector<uint8_t> bad(picked.size(), 0);
            RunAll(parallel, picked.size(),
                   [&](size_t k) { bad[k] = !DecodePicture(texts[k], coding, out.pngs[k]) || !IsPng(out.pngs[k]); });
            for (size_t k = 0; k < bad.size(); ++k)
                if (bad[k])
                    return Fail(ProjectError::BadPicture,
                                "frame " + std::to_string(int64_t(picked[k]) + 1) + ": the preview is no PNG");
            return ProjectReadResult{};
        }
    } // namespace

    ProjectReadResult ReadProjectPreviewJson(const char* json, size_t size, PictureCoding coding,
                                             const PreviewPick& pick, ProjectPreviewPictures& out, int32_t maxFrames,
                                             const ParallelFor& parallel)
    {
        out = ProjectPreviewPictures{};
        std::vector<char> text(json, json + size);
        text.push_back('\0');
        ProjectReadResult r = ReadPreviewInPlace(text.data(), size, coding, pick, out, maxFrames, parallel);
        if (!r)
            out = ProjectPreviewPictures{};
        return r;
    }

    ProjectReadResult ReadProjectPreviewFile(const void* file, size_t size, const PreviewPick& pick,
                                             ProjectPreviewPictures& out, int32_t maxFrames,
                                             const ParallelFor& parallel)
    {
        out = ProjectPreviewPictures{};
        std::vector<uint8_t> json;
        const BlockError e = DecompressBlock(file, size, json);
        if (e != BlockError::None)
            return Fail(e == BlockError::TooLarge ? ProjectError::TooLarge : ProjectError::NotABlock,
                        std::string("the file is no project file: ") + BlockErrorText(e));
        const size_t length = json.size();
        json.push_back(0);
        ProjectReadResult r = ReadPreviewInPlace(reinterpret_cast<char*>(json.data()), length, PictureCoding::Block,
                                                 pick, out, maxFrames, parallel);
        if (!r)
            out = ProjectPreviewPictures{};
        return r;
    }

    ProjectReadResult ReadProjectJson(const char* json, size_t size, PictureCoding coding, Project& out,
                                      int32_t maxFrames, const ParallelFor& parallel)
    {
        out = Project{};
        ProjectReadResult r = ReadInto(json, size, coding, out, maxFrames, parallel);
        if (!r)
            out = Project{};
        return r;
    }

    ProjectReadResult ReadProjectFile(const void* file, size_t size, Project& out, int32_t maxFrames,
                                      const ParallelFor& parallel)
    {
        out = Project{};
        std::vector<uint8_t> json;
        const BlockError e = DecompressBlock(file, size, json);
        if (e != BlockError::None)
            return Fail(e == BlockError::TooLarge ? ProjectError::TooLarge : ProjectError::NotABlock,
                        std::string("the file is no project file: ") + BlockErrorText(e));
        return ReadProjectJson(reinterpret_cast<const char*>(json.data()), json.size(), PictureCoding::Block, out,
                               maxFrames, parallel);
    }
} // namespace studio
