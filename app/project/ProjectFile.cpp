#include "app/project/ProjectFile.h"

#include "app/project/Base64.h"
#include "app/project/GzipBlock.h"

#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <string_view>

namespace studio
{
    namespace
    {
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

        enum class PictureRead
        {
            Ok,
            NotBase64,
            NotBlock,
            TooLarge,
        };

        // The picture's raw bytes (base64 decoded): the block in Block coding, the PNG in Plain.
        bool PictureRaw(std::string_view text, std::vector<uint8_t>& raw)
        {
            raw.clear();
            return text.empty() || DecodeBase64(text, raw);
        }

        // The bytes the picture inflates to, as its block's prefix claims (the raw size in Plain).
        size_t ClaimedSize(const std::vector<uint8_t>& raw, PictureCoding coding)
        {
            if (coding == PictureCoding::Plain || raw.size() < 4)
                return raw.size();
            const uint32_t n =
                uint32_t(raw[0]) | uint32_t(raw[1]) << 8 | uint32_t(raw[2]) << 16 | uint32_t(raw[3]) << 24;
            return int32_t(n) < 0 ? 0 : size_t(n);
        }

        // An empty text stands for no picture in every coding (older files wrote nothing).
        PictureRead InflatePicture(std::vector<uint8_t>& raw, PictureCoding coding, size_t limit,
                                   std::vector<uint8_t>& png)
        {
            png.clear();
            if (coding == PictureCoding::Plain)
            {
                if (raw.size() > limit)
                    return PictureRead::TooLarge;
                png = std::move(raw);
                return PictureRead::Ok;
            }
            if (raw.empty())
                return PictureRead::Ok;
            const BlockError e = DecompressBlock(raw.data(), raw.size(), png, limit);
            if (e == BlockError::TooLarge)
                return PictureRead::TooLarge;
            return e == BlockError::None ? PictureRead::Ok : PictureRead::NotBlock;
        }

        PictureRead DecodePicture(std::string_view text, PictureCoding coding, size_t limit, std::vector<uint8_t>& png)
        {
            png.clear();
            std::vector<uint8_t> raw;
            if (!PictureRaw(text, raw))
                return PictureRead::NotBase64;
            return InflatePicture(raw, coding, limit, png);
        }

        uint32_t BigEndian32(const uint8_t* p)
        {
            return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]);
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

        // The same over `size` bytes the parse may change, NUL-terminated at `size`: the strings
        // stay in the text (a project's pictures are not copied once more). A NUL inside the text
        // is no JSON.
        bool ParseObjectInPlace(rapidjson::Document& d, char* text, size_t size)
        {
            if (std::memchr(text, 0, size) != nullptr)
                return false;
            d.ParseInsitu<rapidjson::kParseIterativeFlag | rapidjson::kParseValidateEncodingFlag>(text);
            return !d.HasParseError() && d.IsObject();
        }

        // Member `key` of `object` as a view of its string; absent or null leaves it empty.
        bool OptionalView(const rapidjson::Value& object, const char* key, std::string_view& out)
        {
            out = {};
            auto it = object.FindMember(key);
            if (it == object.MemberEnd() || it->value.IsNull())
                return true;
            if (!it->value.IsString())
                return false;
            out = std::string_view(it->value.GetString(), it->value.GetStringLength());
            return true;
        }
    } // namespace

    ParallelFor InSteps(ParallelFor parallel, size_t steps, std::function<void(size_t done, size_t total)> report)
    {
        return [parallel = std::move(parallel), steps = std::max<size_t>(steps, 1),
                report = std::move(report)](size_t count, const std::function<void(size_t)>& body)
        {
            const size_t step = std::max<size_t>(1, (count + steps - 1) / steps);
            for (size_t first = 0; first < count; first += step)
            {
                const size_t n = std::min(step, count - first);
                RunAll(parallel, n, [&](size_t i) { body(first + i); });
                if (report)
                    report(first + n, count);
            }
        };
    }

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

    size_t ReadLimits::PictureBytes() const
    {
        const size_t w = std::max<uint32_t>(canvasWidth, 1920), h = std::max<uint32_t>(canvasHeight, 1080);
        const size_t filtered = h * (1 + 4 * w);
        return filtered + filtered / 64 + (size_t(64) << 10);
    }

    uint64_t ReadLimits::PicturePixels() const
    {
        return 4 * uint64_t(std::max<uint32_t>(canvasWidth, 1920)) * std::max<uint32_t>(canvasHeight, 1080);
    }

    const char* PngCheckText(PngCheck check)
    {
        switch (check)
        {
        case PngCheck::Ok:
            return "a PNG";
        case PngCheck::NoSignature:
            return "no PNG";
        case PngCheck::BadChunk:
            return "a damaged PNG (a chunk is cut or fails its check)";
        case PngCheck::BadHeader:
            return "a PNG with a damaged header";
        case PngCheck::TooLarge:
            return "a PNG larger than the studio opens";
        case PngCheck::NoImageData:
            return "a PNG without sound image data";
        case PngCheck::NoEnd:
            return "a PNG cut before its end";
        }
        return "no PNG";
    }

    PngCheck CheckPng(const uint8_t* bytes, size_t size, uint64_t maxPixels)
    {
        static const uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
        if (size < 8 || std::memcmp(bytes, kSignature, 8) != 0)
            return PngCheck::NoSignature;
        size_t at = 8;
        bool header = false, data = false;
        while (size - at >= 12)
        {
            const uint32_t length = BigEndian32(bytes + at);
            if (length > size - at - 12)
                return PngCheck::BadChunk;
            const uint8_t* type = bytes + at + 4;
            const uint8_t* body = type + 4;
            const uint32_t crc = uint32_t(crc32(crc32(0, nullptr, 0), type, uInt(length + 4)));
            if (crc != BigEndian32(body + length))
                return PngCheck::BadChunk;
            const bool isHeader = std::memcmp(type, "IHDR", 4) == 0;
            // The header comes first and only once.
            if (header == isHeader)
                return PngCheck::BadHeader;
            if (isHeader)
            {
                if (length != 13)
                    return PngCheck::BadHeader;
                const uint32_t w = BigEndian32(body), h = BigEndian32(body + 4);
                const uint8_t depth = body[8], colour = body[9];
                const bool depthOk =
                    (colour == 0 && (depth == 1 || depth == 2 || depth == 4 || depth == 8 || depth == 16)) ||
                    (colour == 3 && (depth == 1 || depth == 2 || depth == 4 || depth == 8)) ||
                    ((colour == 2 || colour == 4 || colour == 6) && (depth == 8 || depth == 16));
                if (w == 0 || h == 0 || w > 0x7FFFFFFFu || h > 0x7FFFFFFFu || !depthOk || body[10] != 0 ||
                    body[11] != 0 || body[12] > 1)
                    return PngCheck::BadHeader;
                if (uint64_t(w) * h > maxPixels)
                    return PngCheck::TooLarge;
                header = true;
            }
            else if (std::memcmp(type, "IDAT", 4) == 0)
            {
                // The first image chunk starts the zlib stream: deflate, a window zlib reads,
                // a header whose check holds, no preset dictionary.
                if (!data && (length < 2 || (body[0] & 0x0F) != 8 || (body[0] >> 4) > 7 ||
                              ((uint32_t(body[0]) << 8 | body[1]) % 31) != 0 || (body[1] & 0x20) != 0))
                    return PngCheck::NoImageData;
                data = true;
            }
            else if (std::memcmp(type, "IEND", 4) == 0)
                return data ? PngCheck::Ok : PngCheck::NoImageData;
            at += size_t(length) + 12;
        }
        return header ? PngCheck::NoEnd : PngCheck::BadHeader;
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
            // A damaged picture goes back as the file had it.
            const std::string image = !frame.storedImage.empty() && frame.storedCoding == coding
                                          ? frame.storedImage
                                          : CodePicture(frame.image, coding, level);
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
        // The frames a read opens: every listed one up to the maximum. What disagrees is said.
        struct FrameCount
        {
            int64_t declared = 0, listed = 0, opened = 0;
        };

        ProjectReadResult CountFrames(const rapidjson::Document& d, int32_t maxFrames, FrameCount& c,
                                      const rapidjson::Value*& frames)
        {
            frames = nullptr;
            auto count = d.FindMember("frameCount");
            if (count != d.MemberEnd())
            {
                if (!count->value.IsInt64())
                    return Fail(ProjectError::BadField, "frameCount is no integer");
                c.declared = count->value.GetInt64();
            }
            auto list = d.FindMember("frames");
            if (list != d.MemberEnd() && !list->value.IsArray() && !list->value.IsNull())
                return Fail(ProjectError::BadField, "frames is no array");
            if (list != d.MemberEnd() && list->value.IsArray())
                frames = &list->value;
            c.listed = frames ? frames->Size() : 0;
            c.opened = std::min(c.listed, int64_t(std::max(maxFrames, 0)));
            if (c.opened < 1)
                return Fail(ProjectError::NoFrames, "the project has no frames (frameCount " +
                                                        std::to_string(c.declared) + ", " + std::to_string(c.listed) +
                                                        " listed)");
            ProjectReadResult r;
            r.framesListed = c.listed;
            if (c.listed > c.opened)
                r.warnings.push_back("only the first " + std::to_string(c.opened) + " of its " +
                                     std::to_string(c.listed) + " frames opened, the most the studio holds");
            if (c.declared != c.listed)
                r.warnings.push_back("it says " + std::to_string(c.declared) + " frames but lists " +
                                     std::to_string(c.listed) + "; all listed opened");
            return r;
        }

        std::string FrameList(const std::vector<int32_t>& frames)
        {
            std::string s;
            const size_t shown = std::min<size_t>(frames.size(), 10);
            for (size_t k = 0; k < shown; ++k)
                s += (k ? ", " : "") + std::to_string(frames[k]);
            if (frames.size() > shown)
                s += " and " + std::to_string(frames.size() - shown) + " more";
            return s;
        }

        // Reads the inflated-size claims first, so that no picture inflates once the project's
        // total is spent; true while the total holds.
        bool Claim(std::atomic<size_t>& total, size_t bytes, size_t limit)
        {
            const size_t before = total.fetch_add(bytes, std::memory_order_relaxed);
            return before <= limit && bytes <= limit - before;
        }

        ProjectReadResult TotalTooLarge(size_t limit)
        {
            return Fail(ProjectError::TooLarge, "the project's pictures come to more than " +
                                                    std::to_string(limit >> 20) + " MB, more than the studio opens");
        }

        // Over a text it may change in place (NUL-terminated at `size`).
        ProjectReadResult ReadInto(char* json, size_t size, PictureCoding coding, Project& out,
                                   const ReadLimits& limits, const ParallelFor& parallel)
        {
            rapidjson::Document d;
            if (!ParseObjectInPlace(d, json, size))
                return Fail(ProjectError::NotJson, "the project is no JSON object");
            FrameCount c;
            const rapidjson::Value* frames = nullptr;
            ProjectReadResult result = CountFrames(d, limits.maxFrames, c, frames);
            if (!result)
                return result;

            const size_t pictureLimit = limits.PictureBytes();
            std::atomic<size_t> total{0};
            std::string_view background;
            if (!OptionalView(d, "background", background))
                return Fail(ProjectError::BadField, "background is no string");
            {
                std::vector<uint8_t> raw;
                if (!PictureRaw(background, raw))
                    return Fail(ProjectError::BadPicture, "the background is no picture");
                const size_t claimed = ClaimedSize(raw, coding);
                if (claimed <= pictureLimit && !Claim(total, claimed, limits.totalPictureBytes))
                    return TotalTooLarge(limits.totalPictureBytes);
                const PictureRead r = InflatePicture(raw, coding, pictureLimit, out.background);
                if (r == PictureRead::TooLarge)
                    return Fail(ProjectError::TooLarge, "the background is larger than the studio opens");
                if (r != PictureRead::Ok ||
                    (!out.background.empty() &&
                     CheckPng(out.background.data(), out.background.size(), limits.PicturePixels()) != PngCheck::Ok))
                    return Fail(ProjectError::BadPicture, "the background is no PNG picture");
            }

            std::string sound;
            if (!OptionalString(d, "soundFile", sound))
                return Fail(ProjectError::BadField, "soundFile is no string");
            if (!sound.empty() && !IsBareFileName(sound))
                result.warnings.push_back("the sound \"" + sound +
                                          "\" is no file name of the projects folder; dropped");
            else
                out.soundFile = sound;

            // The records parse here; their pictures decode as tasks afterwards.
            const size_t frameTotal = static_cast<size_t>(c.opened);
            // Each record's text is a NUL-terminated string of the parsed text, parsed in place in turn.
            std::vector<std::string_view> images(frameTotal), thumbnails(frameTotal);
            std::vector<rapidjson::Document> records(frameTotal);
            for (size_t i = 0; i < frameTotal; ++i)
            {
                const rapidjson::Value& text = (*frames)[rapidjson::SizeType(i)];
                const std::string where = "frame " + std::to_string(i + 1);
                if (!text.IsString())
                    return Fail(ProjectError::BadFrame, where + " is no text");
                rapidjson::Document& f = records[i];
                if (!ParseObjectInPlace(f, const_cast<char*>(text.GetString()), text.GetStringLength()))
                    return Fail(ProjectError::BadFrame, where + " is no JSON object");
                if (!OptionalView(f, "image", images[i]) || !OptionalView(f, "thumbnail", thumbnails[i]))
                    return Fail(ProjectError::BadFrame, where + " has a picture that is no string");
            }
            out.frames.resize(frameTotal);
            // Per task: the picture's failure (the frame keeps its text), the thumbnail's (made anew).
            std::vector<uint8_t> badImage(frameTotal, 0), badThumbnail(frameTotal, 0);
            std::atomic<bool> overTotal{false};
            RunAll(parallel, 2 * frameTotal,
                   [&](size_t t)
                   {
                       const size_t i = t / 2;
                       const bool isImage = t % 2 == 0;
                       ProjectFrame& frame = out.frames[i];
                       std::vector<uint8_t>& png = isImage ? frame.image : frame.thumbnail;
                       uint8_t& bad = (isImage ? badImage : badThumbnail)[i];
                       std::vector<uint8_t> raw;
                       bad = 1;
                       if (!PictureRaw(isImage ? images[i] : thumbnails[i], raw))
                           return;
                       // One picture beyond its bound is damaged; only pictures within it count.
                       const size_t claimed = ClaimedSize(raw, coding);
                       if (claimed > pictureLimit)
                           return;
                       if (!Claim(total, claimed, limits.totalPictureBytes))
                       {
                           overTotal.store(true, std::memory_order_relaxed);
                           return;
                       }
                       if (InflatePicture(raw, coding, pictureLimit, png) != PictureRead::Ok)
                           return;
                       // A frame needs a picture; a thumbnail may be absent.
                       if (png.empty())
                           bad = isImage;
                       else
                           bad = CheckPng(png.data(), png.size(), limits.PicturePixels()) != PngCheck::Ok;
                   });
            if (overTotal.load())
            {
                out.frames.clear();
                return TotalTooLarge(limits.totalPictureBytes);
            }
            for (size_t i = 0; i < frameTotal; ++i)
            {
                ProjectFrame& frame = out.frames[i];
                if (badThumbnail[i])
                    frame.thumbnail.clear();
                if (!badImage[i])
                    continue;
                frame.storedImage = std::string(images[i]);
                frame.storedCoding = coding;
                result.damagedFrames.push_back(int32_t(i + 1));
            }
            if (!result.damagedFrames.empty())
                result.warnings.push_back((result.damagedFrames.size() == 1 ? "frame " : "frames ") +
                                          FrameList(result.damagedFrames) +
                                          (result.damagedFrames.size() == 1 ? " does not open; it is kept as stored"
                                                                            : " do not open; they are kept as stored"));
            return result;
        }
    } // namespace

    namespace
    {
        // The preview's read over a text it may change in place (NUL-terminated at `size`).
        ProjectReadResult ReadPreviewInPlace(char* json, size_t size, PictureCoding coding, const PreviewPick& pick,
                                             ProjectPreviewPictures& out, const ReadLimits& limits,
                                             const ParallelFor& parallel)
        {
            // The records of frames not previewed are only skipped over: the outer text parses
            // in place without checking its encoding; each picked record is checked when it parses.
            rapidjson::Document d;
            d.ParseInsitu<rapidjson::kParseIterativeFlag>(json);
            if (d.HasParseError() || !d.IsObject())
                return Fail(ProjectError::NotJson, "the project is no JSON object");
            (void)size;
            FrameCount c;
            const rapidjson::Value* frames = nullptr;
            if (ProjectReadResult r = CountFrames(d, limits.maxFrames, c, frames); !r)
                return r;
            const int64_t n = c.opened;
            out.frameCount = int32_t(n);
            const std::vector<int32_t> picked = pick ? pick(out.frameCount) : std::vector<int32_t>{};
            std::vector<std::string> texts(picked.size());
            for (size_t k = 0; k < picked.size(); ++k)
            {
                const int32_t i = picked[k];
                const std::string where = "frame " + std::to_string(int64_t(i) + 1);
                if (i < 0 || i >= n)
                    return Fail(ProjectError::BadFrame, where + " is not in the project");
                const rapidjson::Value& text = (*frames)[rapidjson::SizeType(i)];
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
                   [&](size_t k)
                   {
                       bad[k] =
                           DecodePicture(texts[k], coding, limits.PictureBytes(), out.pngs[k]) != PictureRead::Ok ||
                           CheckPng(out.pngs[k].data(), out.pngs[k].size(), limits.PicturePixels()) != PngCheck::Ok;
                   });
            for (size_t k = 0; k < bad.size(); ++k)
                if (bad[k])
                    return Fail(ProjectError::BadPicture,
                                "frame " + std::to_string(int64_t(picked[k]) + 1) + ": the preview is no PNG");
            return ProjectReadResult{};
        }
    } // namespace

    ProjectReadResult ReadProjectPreviewJson(const char* json, size_t size, PictureCoding coding,
                                             const PreviewPick& pick, ProjectPreviewPictures& out,
                                             const ReadLimits& limits, const ParallelFor& parallel)
    {
        out = ProjectPreviewPictures{};
        std::vector<char> text(json, json + size);
        text.push_back('\0');
        ProjectReadResult r = ReadPreviewInPlace(text.data(), size, coding, pick, out, limits, parallel);
        if (!r)
            out = ProjectPreviewPictures{};
        return r;
    }

    ProjectReadResult ReadProjectPreviewFile(const void* file, size_t size, const PreviewPick& pick,
                                             ProjectPreviewPictures& out, const ReadLimits& limits,
                                             const ParallelFor& parallel)
    {
        out = ProjectPreviewPictures{};
        std::vector<uint8_t> json;
        const BlockError e = DecompressBlock(file, size, json, kProjectTextLimit);
        if (e != BlockError::None)
            return Fail(e == BlockError::TooLarge ? ProjectError::TooLarge : ProjectError::NotABlock,
                        std::string("the file is no project file: ") + BlockErrorText(e));
        const size_t length = json.size();
        json.push_back(0);
        ProjectReadResult r = ReadPreviewInPlace(reinterpret_cast<char*>(json.data()), length, PictureCoding::Block,
                                                 pick, out, limits, parallel);
        if (!r)
            out = ProjectPreviewPictures{};
        return r;
    }

    ProjectReadResult ReadProjectJson(const char* json, size_t size, PictureCoding coding, Project& out,
                                      const ReadLimits& limits, const ParallelFor& parallel)
    {
        out = Project{};
        std::vector<char> text(json, json + size);
        text.push_back('\0');
        ProjectReadResult r = ReadInto(text.data(), size, coding, out, limits, parallel);
        if (!r)
            out = Project{};
        return r;
    }

    namespace
    {
        // The record inside a project file's block, once the block is inflated into `json`.
        ProjectReadResult ReadInflated(BlockError e, std::vector<uint8_t>& json, Project& out, const ReadLimits& limits,
                                       const ParallelFor& parallel)
        {
            if (e != BlockError::None)
                return Fail(e == BlockError::TooLarge ? ProjectError::TooLarge : ProjectError::NotABlock,
                            std::string("the file is no project file: ") + BlockErrorText(e));
            const size_t size = json.size();
            json.push_back(0);
            ProjectReadResult r =
                ReadInto(reinterpret_cast<char*>(json.data()), size, PictureCoding::Block, out, limits, parallel);
            if (!r)
                out = Project{};
            return r;
        }
    } // namespace

    ProjectReadResult ReadProjectFile(const void* file, size_t size, Project& out, const ReadLimits& limits,
                                      const ParallelFor& parallel)
    {
        out = Project{};
        std::vector<uint8_t> json;
        const BlockError e = DecompressBlock(file, size, json, kProjectTextLimit);
        return ReadInflated(e, json, out, limits, parallel);
    }

    ProjectReadResult ReadProjectFile(std::vector<uint8_t>&& file, Project& out, const ReadLimits& limits,
                                      const ParallelFor& parallel)
    {
        out = Project{};
        std::vector<uint8_t> json;
        const BlockError e = DecompressBlock(file.data(), file.size(), json, kProjectTextLimit);
        // The file's bytes are not needed beside their text.
        std::vector<uint8_t>().swap(file);
        return ReadInflated(e, json, out, limits, parallel);
    }
} // namespace studio
