/*
 * Turns a project record into JSON text or a length-prefixed gzip block, and reads either back
 * with its pictures decoded and checked. Writing cuts the text into pieces that tasks code apart
 * and a serial step joins. A full read pulls chunks through BlockText and TextStream into
 * RecordHandler, which decodes frame pictures batch by batch and settles the outcome in Finish. A
 * preview read inflates the whole text instead and decodes only the picked frames. Tasks share
 * presized slots and two atomics; a failed read hands back an empty record, or a preview empty but
 * for its blank-text mark.
 */
#include "app/project/ProjectFile.h"

#include "app/project/Base64.h"
#include "app/project/GzipUtil.h"

#include <rapidjson/document.h>
#include <rapidjson/reader.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <zlib.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <climits>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <string_view>

namespace studio
{
    namespace
    {
        using Writer = rapidjson::Writer<rapidjson::StringBuffer>;

        // The length goes along with the bytes, so a NUL inside `s` is written as an escape and
        // does not end the string.
        void WriteString(Writer& w, const std::string& s)
        {
            w.String(s.data(), rapidjson::SizeType(s.size()));
        }

        // Plain puts the PNG itself into base64; Block first wraps it in its own length-prefixed
        // gzip block, so `level` counts only there. PictureRaw and InflatePicture undo the two
        // steps in reverse order.
        std::string CodePicture(const std::vector<uint8_t>& png, PictureCoding coding, int level)
        {
            if (coding == PictureCoding::Plain)
                return EncodeBase64(png);
            std::vector<uint8_t> block;
            CompressBlock(png.data(), png.size(), block, level);
            return EncodeBase64(block);
        }

        // TooLarge is kept apart because Background reports it as a project too large, and the
        // other failures as a bad picture.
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
            // With fewer than four bytes there is no whole prefix; the few bytes count as they
            // are, and the inflate judges the block.
            if (coding == PictureCoding::Plain || raw.size() < 4)
                return raw.size();
            // Little-endian: 00 00 01 00 gives 65,536. Each byte is widened first, since a
            // promoted int shifted by 24 could run into its sign bit.
            const uint32_t n =
                uint32_t(raw[0]) | uint32_t(raw[1]) << 8 | uint32_t(raw[2]) << 16 | uint32_t(raw[3]) << 24;
            // A prefix with the top bit set is a negative length; it counts as 0 and takes nothing
            // from the project's total.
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
                // The buffer is handed over without a copy, so `raw` is spent after this call.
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

        // Both steps in one for the preview, which keeps no total; Flush and Background call them
        // apart, to claim the size in between.
        PictureRead DecodePicture(std::string_view text, PictureCoding coding, size_t limit, std::vector<uint8_t>& png)
        {
            png.clear();
            std::vector<uint8_t> raw;
            if (!PictureRaw(text, raw))
                return PictureRead::NotBase64;
            return InflatePicture(raw, coding, limit, png);
        }

        // PNG stores lengths, sizes and checksums highest byte first, the reverse of the block
        // prefix: 00 00 00 0D is 13.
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
            // Null counts as absent; only a value of another kind fails.
            if (it == object.MemberEnd() || it->value.IsNull())
                return true;
            if (!it->value.IsString())
                return false;
            out.assign(it->value.GetString(), it->value.GetStringLength());
            return true;
        }

        // Callers use the results as soon as this returns, so `parallel` must come back only when
        // all bodies have run. No order may be counted on. Without `parallel`, or with a single
        // task, the bodies run here in turn.
        void RunAll(const ParallelFor& parallel, size_t count, const std::function<void(size_t)>& body)
        {
            if (parallel && count > 1)
                parallel(count, body);
            else
                for (size_t i = 0; i < count; ++i)
                    body(i);
        }

        // Leaves `text` as it was, since strings are copied into `d`; the preview needs that when
        // the same frame is picked twice.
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
            // The parse in place takes no size and stops at the first NUL, so without this check
            // whatever follows an inner NUL would be passed over unseen.
            if (std::memchr(text, 0, size) != nullptr)
                return false;
            d.ParseInsitu<rapidjson::kParseIterativeFlag | rapidjson::kParseValidateEncodingFlag>(text);
            return !d.HasParseError() && d.IsObject();
        }

        // Member `key` of `object` as a view of its string; absent or null leaves it empty.
        bool OptionalView(const rapidjson::Value& object, const char* key, std::string_view& out)
        {
            // The view points into the document or, after a parse in place, into its text, and
            // holds only as long as that does.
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

    // Wraps `parallel` so that a long run goes in batches, each finished before `report` hears of
    // it on the calling thread. The wrapper holds its own `parallel` and `report`, so it may
    // outlive the call that made it.
    ParallelFor InSteps(ParallelFor parallel, size_t steps, std::function<void(size_t done, size_t total)> report)
    {
        return [parallel = std::move(parallel), steps = std::max<size_t>(steps, 1),
                report = std::move(report)](size_t count, const std::function<void(size_t)>& body)
        {
            // Rounds up, so there are at most `steps` batches: 10 tasks in 4 steps give a step of
            // 3 and reports at 3, 6, 9 and 10. With no tasks nothing is reported.
            const size_t step = std::max<size_t>(1, (count + steps - 1) / steps);
            for (size_t first = 0; first < count; first += step)
            {
                const size_t n = std::min(step, count - first);
                // RunAll counts from 0 within the batch; `first` shifts the index back to its
                // place in the whole run.
                RunAll(parallel, n, [&](size_t i) { body(first + i); });
                if (report)
                    report(first + n, count);
            }
        };
    }

    // A slash would lead into another folder, `.` and `..` name folders, and a NUL would cut the
    // name where it is handed on as a C string. The 255 counts bytes, so a name in a multi-byte
    // script reaches it sooner.
    bool IsBareFileName(const std::string& name)
    {
        return !name.empty() && name.size() <= 255 && name != "." && name != ".." &&
               name.find('/') == std::string::npos && name.find('\0') == std::string::npos;
    }

    // Looks at the signature alone; a PNG damaged after its first 8 bytes passes here and is left
    // to CheckPng.
    bool IsPng(const std::vector<uint8_t>& bytes)
    {
        static const uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
        return bytes.size() >= 8 && std::memcmp(bytes.data(), kSignature, 8) == 0;
    }

    // Each row counts a filter byte and 4 bytes per pixel; a 64th and 64 KB come on top. A canvas
    // smaller than 1920 by 1080 counts as that size: 1080 * 7681 = 8,295,480, plus 129,616, plus
    // 65,536, gives 8,490,632 bytes.
    size_t ReadLimits::PictureBytes() const
    {
        const size_t w = std::max<uint32_t>(canvasWidth, 1920), h = std::max<uint32_t>(canvasHeight, 1080);
        const size_t filtered = h * (1 + 4 * w);
        return filtered + filtered / 64 + (size_t(64) << 10);
    }

    // Four times the canvas's area, so a picture may be twice as wide and twice as high: for a
    // small canvas 8,294,400 pixels, or 3840 by 2160. The widening comes first, as the product
    // could pass 32 bits.
    uint64_t ReadLimits::PicturePixels() const
    {
        return 4 * uint64_t(std::max<uint32_t>(canvasWidth, 1920)) * std::max<uint32_t>(canvasHeight, 1080);
    }

    // Six kinds of damage fold into one sentence here; the exact cause stays in the result's
    // `detail`.
    const char* ReadFailureMeaning(ProjectError error)
    {
        // Without a default case, a compiler that warns of unhandled enumerators points here when
        // an error is added. The return after the switch takes a value outside the enum.
        switch (error)
        {
        case ProjectError::None:
            return "";
        case ProjectError::NotABlock:
        case ProjectError::NotJson:
        case ProjectError::BadField:
        case ProjectError::NoFrames:
        case ProjectError::BadFrame:
        case ProjectError::BadPicture:
            return "The project file is damaged and cannot be opened";
        case ProjectError::TooLarge:
            return "The project is larger than the studio can open";
        case ProjectError::Unreadable:
            return "The project file cannot be read";
        }
        return "The project cannot be opened";
    }

    // Phrases without a capital or a full stop, so that they fit into a longer sentence.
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

    // Walks the chunks without inflating the image, so it costs one pass of checksums and no
    // memory for pixels. `Ok` needs the header first, at least one image chunk and the end chunk;
    // bytes after the end chunk are not looked at.
    PngCheck CheckPng(const uint8_t* bytes, size_t size, uint64_t maxPixels)
    {
        static const uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
        if (size < 8 || std::memcmp(bytes, kSignature, 8) != 0)
            return PngCheck::NoSignature;
        size_t at = 8;
        bool header = false, data = false;
        // Twelve bytes are the least a chunk takes: length, type and CRC of 4 each. `at` stays
        // within `size`, so the subtraction cannot wrap.
        while (size - at >= 12)
        {
            const uint32_t length = BigEndian32(bytes + at);
            // Compared with what is left instead of being added to `at`, so a huge length cannot
            // overflow; the CRC read below then lies within the buffer.
            if (length > size - at - 12)
                return PngCheck::BadChunk;
            const uint8_t* type = bytes + at + 4;
            const uint8_t* body = type + 4;
            // The CRC covers the type and the body but not the length field, hence `length + 4`
            // bytes from `type`.
            const uint32_t crc = uint32_t(crc32(crc32(0, nullptr, 0), type, uInt(length + 4)));
            if (crc != BigEndian32(body + length))
                return PngCheck::BadChunk;
            // Matched against `header`, which tells whether IHDR was seen: both false means
            // another chunk comes before it, both true means it comes twice.
            const bool isHeader = std::memcmp(type, "IHDR", 4) == 0;
            // The header comes first and only once.
            if (header == isHeader)
                return PngCheck::BadHeader;
            if (isHeader)
            {
                if (length != 13)
                    return PngCheck::BadHeader;
                const uint32_t w = BigEndian32(body), h = BigEndian32(body + 4);
                // PNG allows each colour type its own depths: greyscale (0) up to 16 bits, palette
                // (3) up to 8, and types 2, 4 and 6 only 8 or 16.
                const uint8_t depth = body[8], colour = body[9];
                const bool depthOk =
                    (colour == 0 && (depth == 1 || depth == 2 || depth == 4 || depth == 8 || depth == 16)) ||
                    (colour == 3 && (depth == 1 || depth == 2 || depth == 4 || depth == 8)) ||
                    ((colour == 2 || colour == 4 || colour == 6) && (depth == 8 || depth == 16));
                // PNG caps each side at 2^31 - 1 and knows one compression and one filter method,
                // both 0; interlacing is 0 or 1.
                if (w == 0 || h == 0 || w > 0x7FFFFFFFu || h > 0x7FFFFFFFu || !depthOk || body[10] != 0 ||
                    body[11] != 0 || body[12] > 1)
                    return PngCheck::BadHeader;
                // Sides of at most 31 bits cannot overflow the 64-bit product. With a limit of
                // 8,294,400, 3840 by 2160 just passes and one more row does not.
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
                // Later image chunks go on with the same stream, so only the first is tested for a
                // zlib header. The common 78 9C passes: low nibble 8, high nibble 7, 0x789C =
                // 30,876 = 31 * 996, and bit 0x20 clear.
                data = true;
            }
            else if (std::memcmp(type, "IEND", 4) == 0)
                return data ? PngCheck::Ok : PngCheck::NoImageData;
            // The header's 13 bytes make a chunk of 25, so the walk goes from 8 to 33.
            at += size_t(length) + 12;
        }
        // Too few bytes remain for another chunk and no end chunk came; if not even a header
        // fitted, that is what is told.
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
            // With 3 frames this gives {"frameCount":3,"frames":[ and leaves the bracket open for
            // TailPiece to close.
            return "{\"frameCount\":" + std::to_string(int(frames)) + ",\"frames\":[";
        }

        // A frame's record is JSON inside a JSON string: the inner writer makes the object and
        // Escaped quotes it, so the outer array holds texts that the readers parse once more. The
        // project is only read here, which lets tasks run side by side.
        std::string FramePiece(const ProjectRecord& project, size_t i, PictureCoding coding, int level)
        {
            const FrameRecord& frame = project.frames[i];
            // A damaged picture goes back as the file had it.
            const std::string image = !frame.storedImage.empty() && frame.storedCoding == coding
                                          ? frame.storedImage
                                          : CodePicture(frame.image, coding, level);
            // A thumbnail has no stored form to fall back on: Flush cleared one that did not read,
            // and it is coded as it stands now.
            const std::string thumbnail = CodePicture(frame.thumbnail, coding, level);
            rapidjson::StringBuffer inner;
            Writer f(inner);
            f.StartObject();
            // Neither reader looks this number up; they take a frame's place from the order of the
            // list.
            f.Key("index");
            f.Int(int(frame.index));
            f.Key("image");
            WriteString(f, image);
            f.Key("imageBytes");
            f.StartArray();
            f.EndArray();
            f.Key("thumbnail");
            WriteString(f, thumbnail);
            f.EndObject();
            // The comma stands outside the quoted text; put into the inner writer it would become
            // part of the record.
            return (i > 0 ? "," : "") + Escaped(inner.GetString(), inner.GetSize());
        }

        // A project without a sound gets an empty text, which the reader takes like an absent one.
        std::string TailPiece(const ProjectRecord& project, PictureCoding coding, int level)
        {
            const std::string background = CodePicture(project.background, coding, level);
            return "],\"background\":" + Escaped(background.data(), background.size()) +
                   ",\"soundFile\":" + Escaped(project.soundFile.data(), project.soundFile.size()) + "}";
        }

        // Piece k of n + 2: the head, the frames, the tail.
        std::string Piece(const ProjectRecord& project, size_t k, PictureCoding coding, int level)
        {
            // With 3 frames, piece 0 is the head, 1 to 3 are frames 0 to 2, and 4 is the tail.
            const size_t n = project.frames.size();
            if (k == 0)
                return HeadPiece(n);
            if (k <= n)
                return FramePiece(project, k - 1, coding, level);
            return TailPiece(project, coding, level);
        }
    } // namespace

    // Each task fills only the slot of its own index in a vector sized beforehand, so no lock is
    // needed and the text comes out the same in whatever order the tasks end.
    std::string WriteProjectJson(const ProjectRecord& project, PictureCoding coding, int level,
                                 const ParallelFor& parallel)
    {
        std::vector<std::string> pieces(project.frames.size() + 2);
        RunAll(parallel, pieces.size(), [&](size_t k) { pieces[k] = Piece(project, k, coding, level); });
        // Summed first so that the text is allocated once; the pieces still stand beside it, so
        // the text is held twice until the return.
        size_t total = 0;
        for (const std::string& p : pieces)
            total += p.size();
        std::string json;
        json.reserve(total);
        for (const std::string& p : pieces)
            json += p;
        return json;
    }

    // A piece's text lives only within its task, so the whole text is not built up in one place.
    // False when a piece or the join fails; a failed piece leaves `file` untouched.
    bool WriteProjectFile(const ProjectRecord& project, std::vector<uint8_t>& file, int level,
                          const ParallelFor& parallel)
    {
        // Every piece is coded and compressed by its own task; only the join is serial.
        std::vector<DeflatedPiece> pieces(project.frames.size() + 2);
        // Tasks return nothing through RunAll, so each leaves its outcome in its own slot.
        std::vector<BlockError> errors(pieces.size(), BlockError::None);
        RunAll(parallel, pieces.size(),
               [&](size_t k)
               {
                   const std::string text = Piece(project, k, PictureCoding::Block, level);
                   // Only the last piece is flagged as the end of the stream; the flag has to
                   // agree with the order in which JoinPieces gets them.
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
            // `declared` is what frameCount says, `listed` what the array holds, `opened` the part
            // within the limit. A frameCount of 3 with 5 frames listed and room for 100 opens 5
            // and gives one warning.
            int64_t declared = 0, listed = 0, opened = 0;
        };

        // The list decides, not frameCount: a missing one reads as 0 and leads only to a warning.
        // On success `frames` points into `d` and has at least one entry, which ReadPreviewInPlace
        // relies on when it indexes.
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
            // A null list counts as absent, so it ends as a project without frames and not as a
            // bad field.
            auto list = d.FindMember("frames");
            if (list != d.MemberEnd() && !list->value.IsArray() && !list->value.IsNull())
                return Fail(ProjectError::BadField, "frames is no array");
            if (list != d.MemberEnd() && list->value.IsArray())
                frames = &list->value;
            c.listed = frames ? frames->Size() : 0;
            // A negative maximum is lifted to 0, which then fails as no frames.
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

        // Twelve numbers come out as the first ten and "and 2 more", which bounds the warning's
        // length.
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
            // The sum is not taken back when it does not fit, so after one failed claim the later
            // ones fail too. `before` is this task's own place in the sum, so two tasks cannot
            // both take the last room.
            const size_t before = total.fetch_add(bytes, std::memory_order_relaxed);
            // Subtracting only after the first test avoids a wrap: with a limit of 100 and 70
            // spent, 30 fits and 40 does not.
            return before <= limit && bytes <= limit - before;
        }

        ProjectReadResult TotalTooLarge(size_t limit)
        {
            return Fail(ProjectError::TooLarge, "the project's pictures come to more than " +
                                                    std::to_string(limit >> 20) + " MB, more than the studio opens");
        }

        // Fills `into` with up to `capacity` bytes of a file; 0 at its end.
        using ByteSource = std::function<size_t(uint8_t* into, size_t capacity)>;

        // The record's text as the reader walks it: chunks that `refill` hands over in turn
        // (a whole text in memory, or the block inflating piece by piece). A NUL byte ends the
        // text and is remembered: a NUL inside the text is no JSON.
        class TextStream
        {
          public:
            using Ch = char;
            // Sets `data` and `size` to the next chunk; false at the end (or on a failure the
            // source keeps for itself).
            using Refill = std::function<bool(const char*& data, size_t& size)>;
            explicit TextStream(Refill refill) : m_Refill(std::move(refill)) {}

            // RapidJSON takes '\0' for the end of the text, so the true end and a failed refill
            // look alike to it; SawNul and the block's error tell them apart afterwards.
            Ch Peek() { return m_At < m_End || Fill() ? *m_At : '\0'; }
            Ch Take()
            {
                if (m_At == m_End && !Fill())
                    return '\0';
                // Counted across chunks, since the reader uses Tell for the place of a parse
                // error.
                ++m_Taken;
                return *m_At++;
            }
            size_t Tell() const { return m_Taken; }
            bool SawNul() const { return m_Nul; }
            // Reads to the end without parsing (after a failure, so that a damaged block is
            // told apart from damaged JSON).
            void Drain()
            {
                // Skips each chunk unread; pulling it is what makes the block run its checks.
                while (Fill())
                    m_At = m_End;
            }
            // The reader never writes into a stream that it does not parse in place.
            Ch* PutBegin() { return nullptr; }
            void Put(Ch) {}
            void Flush() {}
            size_t PutEnd(Ch*) { return 0; }

          private:
            // Asks for more only when the current chunk is used up, because the source may write
            // the next one over the same buffer. It loops, as a chunk may be empty.
            bool Fill()
            {
                while (!m_Nul && m_At == m_End)
                {
                    const char* data = nullptr;
                    size_t size = 0;
                    if (!m_Refill(data, size))
                        return false;
                    m_At = data;
                    m_End = data + size;
                    if (const void* nul = std::memchr(data, 0, size))
                    {
                        // The chunk is cut here: what stands before the NUL is still read, then
                        // the text ends.
                        m_End = static_cast<const char*>(nul);
                        m_Nul = true;
                    }
                }
                return m_At < m_End;
            }

            Refill m_Refill;
            // Both point into the source's chunk, which has to stay in place until the next
            // refill.
            const char* m_At = nullptr;
            const char* m_End = nullptr;
            size_t m_Taken = 0;
            bool m_Nul = false;
        };

        // A length-prefixed gzip block inflated piece by piece from `source`, with the checks of
        // DecompressBlock: the prefix within `limit`, the stream whole (CRC, trailer), exactly the
        // prefix's bytes, nothing after it.
        class BlockText
        {
          public:
            BlockText(ByteSource source, size_t limit) : m_Source(std::move(source)), m_Limit(limit)
            {
                // 15 + 16 asks zlib for its largest window and the gzip wrapper alone. A failure
                // waits in `m_Open` for Start to report it.
                m_Open = inflateInit2(&m_Z, 15 + 16) == Z_OK;
            }
            ~BlockText()
            {
                if (m_Open)
                    inflateEnd(&m_Z);
            }
            // zlib's state points back at its z_stream, so a copied object could not go on
            // inflating.
            BlockText(const BlockText&) = delete;
            BlockText& operator=(const BlockText&) = delete;

            // Has to run once before Next: it takes the prefix off the source, so that the gzip
            // stream begins at the following byte, and sets the size that Next checks against.
            BlockError Start()
            {
                uint8_t prefix[4];
                size_t got = 0;
                while (got < 4)
                {
                    // A source may give fewer bytes than asked, so the prefix is gathered in
                    // turns; 0 means the file ended within it.
                    const size_t n = m_Source(prefix + got, 4 - got);
                    if (n == 0)
                        return m_Error = BlockError::TooShort;
                    got += n;
                }
                // Little-endian: 10 27 00 00 gives 10,000.
                const int32_t n = int32_t(uint32_t(prefix[0]) | uint32_t(prefix[1]) << 8 | uint32_t(prefix[2]) << 16 |
                                          uint32_t(prefix[3]) << 24);
                // Tested before the cast to size_t, which would make a huge size of a negative
                // length.
                if (n < 0)
                    return m_Error = BlockError::NegativeLength;
                if (size_t(n) > m_Limit)
                    return m_Error = BlockError::TooLarge;
                if (!m_Open)
                    return m_Error = BlockError::NotGzip;
                m_Claimed = size_t(n);
                return BlockError::None;
            }

            // The next inflated piece; false at the stream's end or on a failure (error()).
            bool Next(const char*& data, size_t& size)
            {
                // After the end or a failure further calls change nothing, so the reader may peek
                // past the end again.
                if (m_Error != BlockError::None || m_Ended)
                    return false;
                m_Z.next_out = m_Out;
                m_Z.avail_out = sizeof m_Out;
                // Runs until there is some output, since inflate can take input without giving
                // any, as it does for the gzip header.
                while (m_Z.avail_out == sizeof m_Out)
                {
                    // Input left over from the last call is used up first: one input buffer can
                    // fill the output many times.
                    if (m_Z.avail_in == 0)
                    {
                        m_Z.next_in = m_In;
                        m_Z.avail_in = uInt(m_Source(m_In, sizeof m_In));
                        m_SourceDone = m_Z.avail_in == 0;
                    }
                    const int rc = inflate(&m_Z, Z_NO_FLUSH);
                    if (rc == Z_STREAM_END)
                    {
                        m_Ended = true;
                        break;
                    }
                    // Z_BUF_ERROR says only that inflate could not go on without more input. It is
                    // a failure once the source has none, and then the stream was cut.
                    if (rc != Z_OK && !(rc == Z_BUF_ERROR && !m_SourceDone))
                    {
                        m_Error = rc == Z_BUF_ERROR ? BlockError::Truncated : BlockError::NotGzip;
                        return false;
                    }
                    // No input is left and the last of it gave no output, so the stream stops
                    // short of its end.
                    if (m_SourceDone && m_Z.avail_in == 0 && m_Z.avail_out == sizeof m_Out)
                    {
                        m_Error = BlockError::Truncated;
                        return false;
                    }
                }
                size = sizeof m_Out - m_Z.avail_out;
                m_Produced += size;
                // Checked with each piece, so a stream longer than its prefix is stopped within
                // one output buffer. A prefix of 70,000 is met by, say, pieces of 65,536 and
                // 4,464.
                if (m_Produced > m_Claimed)
                {
                    m_Error = BlockError::LengthMismatch; // more data than the prefix says
                    return false;
                }
                // The last piece is held back when the end does not check out. The parser then
                // sees an early end, and ReadStream reports the block's error before the JSON's.
                if (m_Ended && !CheckEnd())
                    return false;
                data = reinterpret_cast<const char*>(m_Out);
                // False here only when the stream ended without adding a byte, so no empty last
                // chunk is handed on.
                return size > 0 || !m_Ended ? true : false;
            }

            // What went wrong in the block; a stream the reader stopped short of its end is
            // read on to find out.
            BlockError error() const { return m_Error; }

          private:
            // Reached once zlib has met the stream's end and checked the gzip trailer. Too little
            // data shows only here, as Next catches too much. Anything left, such as a second gzip
            // member, is trailing. A source may be asked again after it has given 0 and must then
            // give 0 again.
            bool CheckEnd()
            {
                if (m_Produced != m_Claimed)
                    m_Error = BlockError::LengthMismatch;
                else if (m_Z.avail_in != 0 || m_Source(m_In, 1) != 0)
                    m_Error = BlockError::TrailingBytes;
                return m_Error == BlockError::None;
            }

            ByteSource m_Source;
            size_t m_Limit;
            z_stream m_Z{};
            bool m_Open = false, m_Ended = false, m_SourceDone = false;
            size_t m_Claimed = 0, m_Produced = 0;
            BlockError m_Error = BlockError::None;
            // The two buffers make the object larger than 128 KB; ReadBlock keeps it on the heap.
            uint8_t m_In[64 << 10];
            // Overwritten by each Next, so a chunk is good only until the following one is asked
            // for.
            uint8_t m_Out[64 << 10];
        };

        // What the reader gathers from the record's top level and its frames while the text
        // streams by. Frame records are parsed as they arrive and their pictures decoded in
        // batches (the batch's text is dropped once decoded), so the read holds one batch of
        // text beside the pictures. Every failure is noted where it shows; which one the read
        // reports is decided at the end, in the order of the checks of a whole record.
        class RecordHandler : public rapidjson::BaseReaderHandler<rapidjson::UTF8<>, RecordHandler>
        {
          public:
            // Limits, tasks and progress are held by reference and have to outlive the handler,
            // which ReadStream keeps within its own call.
            RecordHandler(PictureCoding coding, ProjectRecord& out, const ReadLimits& limits,
                          const ParallelFor& parallel, const ReadProgress& progress)
                : m_Coding(coding), m_Out(out), m_Limits(limits), m_Parallel(parallel), m_Progress(progress),
                  m_PictureLimit(limits.PictureBytes())
            {
            }

            // ---- the reader's events
            bool StartObject() { return Open(Kind::Object); }
            bool StartArray() { return Open(Kind::Array); }
            bool EndObject(rapidjson::SizeType) { return Close(); }
            bool EndArray(rapidjson::SizeType) { return Close(); }
            bool Key(const char* s, rapidjson::SizeType n, bool)
            {
                // Depth 1 is the record's own object. Keys deeper down are passed over, so an
                // inner "frames" is not taken for the list.
                if (m_Depth == 1)
                    m_Key = TopKeyOf(std::string_view(s, n));
                return true;
            }
            bool Null() { return Scalar(Kind::Null); }
            bool Bool(bool) { return Scalar(Kind::Other); }
            bool Int(int v) { return Integer(v); }
            bool Uint(unsigned v) { return Integer(int64_t(v)); }
            bool Int64(int64_t v) { return Integer(v); }
            // A number beyond INT64_MAX is no frame count, the same line that CountFrames draws
            // with IsInt64.
            bool Uint64(uint64_t v) { return v <= uint64_t(INT64_MAX) ? Integer(int64_t(v)) : Scalar(Kind::Other); }
            bool Double(double) { return Scalar(Kind::Other); }
            bool String(const char* s, rapidjson::SizeType n, bool)
            {
                // An entry of the frames list. The reader's string lives only during this event,
                // so Record makes a copy.
                if (m_Depth == 2 && m_InFrames)
                {
                    Record(std::string_view(s, n));
                    return true;
                }
                // These two are wanted as strings; a string under frameCount or frames goes on to
                // Scalar, which notes the error.
                if (m_Depth == 1 && (m_Key == TopKey::Background || m_Key == TopKey::Sound))
                {
                    std::string& into = m_Key == TopKey::Background ? m_Background : m_Sound;
                    if (Take(m_Key))
                        into.assign(s, n);
                    return true;
                }
                return Scalar(Kind::Other);
            }

            // ---- once the text has been read whole and parsed
            ProjectReadResult Finish()
            {
                // Decodes the last, partly filled batch. It has to come first, as the damage marks
                // and the total are not complete before it.
                Flush();
                if (m_RootNotObject)
                    return Fail(ProjectError::NotJson, "the project is no JSON object");
                // The first failure in this fixed order is the one told, wherever it stood in the
                // text; a frame's error waits until the background and the sound have been judged.
                if (!m_FieldError.empty())
                    return Fail(ProjectError::BadField, m_FieldError);
                if (m_FramesError)
                    return Fail(ProjectError::BadField, "frames is no array");
                // The same count and words as in CountFrames, so that a preview and a full read
                // agree on the number of frames.
                const int64_t opened = std::min(m_Listed, int64_t(std::max(m_Limits.maxFrames, 0)));
                if (opened < 1)
                    return Fail(ProjectError::NoFrames, "the project has no frames (frameCount " +
                                                            std::to_string(m_Declared) + ", " +
                                                            std::to_string(m_Listed) + " listed)");
                ProjectReadResult result;
                result.framesListed = m_Listed;
                if (m_Listed > opened)
                    result.warnings.push_back("only the first " + std::to_string(opened) + " of its " +
                                              std::to_string(m_Listed) + " frames opened, the most the studio holds");
                // m_Declared is 0 when the text has no frameCount, so that case warns as well.
                if (m_Declared != m_Listed)
                    result.warnings.push_back("it says " + std::to_string(m_Declared) + " frames but lists " +
                                              std::to_string(m_Listed) + "; all listed opened");
                if (m_BackgroundError)
                    return Fail(ProjectError::BadField, "background is no string");
                // Flush has run, so the background claims only what the frames left of the total.
                if (ProjectReadResult r = Background(); !r)
                    return r;
                if (m_SoundError)
                    return Fail(ProjectError::BadField, "soundFile is no string");
                // A bad sound name costs the project its sound but not the read.
                if (!m_Sound.empty() && !IsBareFileName(m_Sound))
                    result.warnings.push_back("the sound \"" + m_Sound +
                                              "\" is no file name of the projects folder; dropped");
                else
                    m_Out.soundFile = m_Sound;
                if (m_FrameError.error != ProjectError::None)
                    return m_FrameError;
                if (m_OverTotal.load())
                    return TotalTooLarge(m_Limits.totalPictureBytes);
                // m_BadImage grows together with the frames in Flush, so one index fits both.
                // Frames are told counting from 1: index 4 is frame 5.
                for (size_t i = 0; i < m_Out.frames.size(); ++i)
                    if (m_BadImage[i])
                        result.damagedFrames.push_back(int32_t(i + 1));
                if (!result.damagedFrames.empty())
                    result.warnings.push_back(
                        (result.damagedFrames.size() == 1 ? "frame " : "frames ") + FrameList(result.damagedFrames) +
                        (result.damagedFrames.size() == 1 ? " does not open; it is kept as stored"
                                                          : " do not open; they are kept as stored"));
                // Batches may have told a larger total, taken from frameCount; this closes on the
                // true one. With 100 declared and 90 listed, the last call says 90 of 90.
                if (m_Progress)
                    m_Progress(int64_t(m_Out.frames.size()), int64_t(m_Out.frames.size()));
                return result;
            }

          private:
            // Only what the checks tell apart; numbers, booleans and strings out of place all come
            // as Other.
            enum class Kind
            {
                Object,
                Array,
                Null,
                Other,
            };
            // The values serve as bit numbers in m_Seen too, so there may be no more of them than
            // an unsigned has bits.
            enum class TopKey
            {
                None,
                FrameCount,
                Frames,
                Background,
                Sound,
            };
            static TopKey TopKeyOf(std::string_view key)
            {
                if (key == "frameCount")
                    return TopKey::FrameCount;
                if (key == "frames")
                    return TopKey::Frames;
                if (key == "background")
                    return TopKey::Background;
                if (key == "soundFile")
                    return TopKey::Sound;
                return TopKey::None;
            }

            // The first member of a name is the one read (a later one of the same name is not).
            bool Take(TopKey key)
            {
                // FrameCount is 1 and takes bit value 2, Frames is 2 and takes 4. A second frames
                // list finds its bit set and is passed over, just as FindMember gives the preview
                // the first one.
                const unsigned bit = 1u << unsigned(key);
                const bool first = (m_Seen & bit) == 0;
                m_Seen |= bit;
                return first;
            }

            // False stops the parse. Only a root that is no object does so, here and in Scalar;
            // other errors are noted and the text is read on.
            bool Open(Kind kind)
            {
                if (m_Depth == 0 && kind != Kind::Object)
                {
                    m_RootNotObject = true;
                    return false;
                }
                // Judged at the parent's depth, so the count goes up afterwards. An object among
                // the frames is one bad entry; its own contents lie deeper and are not counted.
                if (m_Depth == 1)
                    TopValue(kind);
                else if (m_Depth == 2 && m_InFrames)
                    Record(std::nullopt);
                ++m_Depth;
                return true;
            }

            bool Close()
            {
                --m_Depth;
                // A top-level value has ended. If the flag stayed set, the entries of a later
                // array would be taken for frames.
                if (m_Depth == 1)
                    m_InFrames = false;
                return true;
            }

            bool Integer(int64_t v)
            {
                if (m_Depth == 1 && m_Key == TopKey::FrameCount)
                {
                    if (Take(m_Key))
                        Declared(v);
                    return true;
                }
                return Scalar(Kind::Other);
            }

            void Declared(int64_t v)
            {
                m_Declared = v;
                // Serves only to reserve memory and to tell progress, hence the clamp: with a
                // maximum of 500, a frameCount of 1,000,000,000 reserves 500 and -3 reserves none.
                // m_Declared keeps the number as written for the warning.
                const int64_t expected = std::clamp<int64_t>(v, 0, std::max(m_Limits.maxFrames, 0));
                m_Out.frames.reserve(size_t(expected));
                m_Expected = expected;
            }

            // Does for plain values what Open does for containers, but the depth stays.
            bool Scalar(Kind kind)
            {
                if (m_Depth == 0)
                {
                    m_RootNotObject = true;
                    return false;
                }
                if (m_Depth == 1)
                    TopValue(kind);
                else if (m_Depth == 2 && m_InFrames)
                    Record(std::nullopt);
                return true;
            }

            // A top-level member's value that is no string (strings and integers come apart).
            void TopValue(Kind kind)
            {
                if (!Take(m_Key))
                    return;
                switch (m_Key)
                {
                case TopKey::FrameCount:
                    // Null ends here too: frameCount has to be an integer if it is present, while
                    // the other three members may be null.
                    m_FieldError = "frameCount is no integer";
                    break;
                case TopKey::Frames:
                    // From here until Close, strings at depth 2 go to Record.
                    m_InFrames = kind == Kind::Array;
                    m_FramesError = kind != Kind::Array && kind != Kind::Null;
                    break;
                case TopKey::Background:
                    m_BackgroundError = kind != Kind::Null;
                    break;
                case TopKey::Sound:
                    m_SoundError = kind != Kind::Null;
                    break;
                case TopKey::None:
                    break;
                }
            }

            // A relaxed read is enough: the tasks that set the flag have ended by the time Flush
            // returns.
            bool Failed() const
            {
                return m_FrameError.error != ProjectError::None || !m_FieldError.empty() || m_FramesError ||
                       m_OverTotal.load(std::memory_order_relaxed);
            }

            // One entry of the frames list: its record's text, or nothing for a value of another
            // kind. Entries past the maximum are only counted.
            void Record(std::optional<std::string_view> text)
            {
                // Counted before any return, since the warnings need the true length of the list.
                const int64_t i = m_Listed++;
                // The first bad frame is the one reported; after it the entries are only counted.
                if (i >= m_Limits.maxFrames || m_FrameError.error != ProjectError::None)
                    return;
                const std::string where = "frame " + std::to_string(i + 1);
                if (!text)
                {
                    m_FrameError = Fail(ProjectError::BadFrame, where + " is no text");
                    return;
                }
                Pending p;
                // The parse in place writes into its text and needs a NUL to stop at, so the
                // record gets a copy of its own.
                p.text.assign(text->begin(), text->end());
                p.text.push_back('\0');
                // Parsed even when the pictures' total is already spent, because Finish reports a
                // bad frame before that.
                rapidjson::Document f;
                if (!ParseObjectInPlace(f, p.text.data(), text->size()))
                {
                    m_FrameError = Fail(ProjectError::BadFrame, where + " is no JSON object");
                    return;
                }
                // The views point into `p.text`, not into `f`, so they outlast the document.
                if (!OptionalView(f, "image", p.image) || !OptionalView(f, "thumbnail", p.thumbnail))
                {
                    m_FrameError = Fail(ProjectError::BadFrame, where + " has a picture that is no string");
                    return;
                }
                // A read that fails already decodes nothing more.
                if (Failed())
                    return;
                // Has to come before the move, which empties `p`.
                m_PendingBytes += p.text.size();
                // Moving a vector hands over its buffer, so the views stay valid here and when
                // m_Pending grows.
                m_Pending.push_back(std::move(p));
                if (m_PendingBytes >= kBatchBytes || m_Pending.size() >= kBatchFrames)
                    Flush();
            }

            // The pending records' pictures, decoded as tasks; their text goes, but for a picture
            // that did not read, which the frame keeps as stored.
            void Flush()
            {
                if (m_Pending.empty())
                    return;
                // Frames and marks get their size before the tasks start; growing them during the
                // run would move elements that tasks are writing.
                const size_t first = m_Out.frames.size(), count = m_Pending.size();
                m_Out.frames.resize(first + count);
                m_BadImage.resize(first + count, 0);
                // Bytes and not vector<bool>, whose neighbours share storage and could not be
                // written by two tasks at once.
                std::vector<uint8_t> badThumbnail(count, 0);
                // Two tasks per frame, even ones for the image and odd ones for the thumbnail:
                // with `first` at 64, task 5 is the thumbnail of record 2, frame index 66.
                RunAll(m_Parallel, 2 * count,
                       [&](size_t t)
                       {
                           const size_t k = t / 2;
                           const bool isImage = t % 2 == 0;
                           FrameRecord& frame = m_Out.frames[first + k];
                           std::vector<uint8_t>& png = isImage ? frame.image : frame.thumbnail;
                           uint8_t& bad = isImage ? m_BadImage[first + k] : badThumbnail[k];
                           std::vector<uint8_t> raw;
                           // Bad until shown otherwise, so that each early return below leaves the
                           // mark set.
                           bad = 1;
                           if (!PictureRaw(isImage ? m_Pending[k].image : m_Pending[k].thumbnail, raw))
                               return;
                           // One picture beyond its bound is damaged; only pictures within it count.
                           const size_t claimed = ClaimedSize(raw, m_Coding);
                           if (claimed > m_PictureLimit)
                               return;
                           // Claimed before the inflate takes memory. Running over the total fails
                           // the whole read, unlike the mark of a single picture.
                           if (!Claim(m_Total, claimed, m_Limits.totalPictureBytes))
                           {
                               m_OverTotal.store(true, std::memory_order_relaxed);
                               return;
                           }
                           if (InflatePicture(raw, m_Coding, m_PictureLimit, png) != PictureRead::Ok)
                               return;
                           // A frame needs a picture; a thumbnail may be absent.
                           if (png.empty())
                               bad = isImage;
                           else
                               bad = CheckPng(png.data(), png.size(), m_Limits.PicturePixels()) != PngCheck::Ok;
                       });
                for (size_t k = 0; k < count; ++k)
                {
                    FrameRecord& frame = m_Out.frames[first + k];
                    // A damaged thumbnail is dropped without a warning; the frame itself still
                    // opens.
                    if (badThumbnail[k])
                        frame.thumbnail.clear();
                    if (!m_BadImage[first + k])
                        continue;
                    // Copied now, as the view points into a record that goes with m_Pending below.
                    // FramePiece writes this text back when the coding is the same.
                    frame.storedImage = std::string(m_Pending[k].image);
                    frame.storedCoding = m_Coding;
                }
                m_Pending.clear();
                m_PendingBytes = 0;
                if (m_Progress)
                {
                    const int64_t done = int64_t(m_Out.frames.size());
                    // Keeps the total from falling below `done`: after 64 frames it says 64 of 200
                    // if 200 are expected, but 64 of 64 if only 10 are.
                    m_Progress(done, std::max(done, m_Expected));
                }
            }

            // A background that does not open fails the project, where a bad frame picture is only
            // marked. An absent one is accepted and stays empty.
            ProjectReadResult Background()
            {
                std::vector<uint8_t> raw;
                if (!PictureRaw(m_Background, raw))
                    return Fail(ProjectError::BadPicture, "the background is no picture");
                const size_t claimed = ClaimedSize(raw, m_Coding);
                // A background beyond its own bound is not claimed: InflatePicture then answers
                // TooLarge, and the message names the background instead of the total.
                if (claimed <= m_PictureLimit && !Claim(m_Total, claimed, m_Limits.totalPictureBytes))
                    return TotalTooLarge(m_Limits.totalPictureBytes);
                const PictureRead r = InflatePicture(raw, m_Coding, m_PictureLimit, m_Out.background);
                if (r == PictureRead::TooLarge)
                    return Fail(ProjectError::TooLarge, "the background is larger than the studio opens");
                if (r != PictureRead::Ok ||
                    (!m_Out.background.empty() && CheckPng(m_Out.background.data(), m_Out.background.size(),
                                                           m_Limits.PicturePixels()) != PngCheck::Ok))
                    return Fail(ProjectError::BadPicture, "the background is no PNG picture");
                return ProjectReadResult{};
            }

            // A record's text (parsed in place: the views point into it) until its pictures decode.
            struct Pending
            {
                // A vector and not a std::string: a short string may keep its letters inside the
                // object, and a move would leave the views pointing at the old place.
                std::vector<char> text;
                std::string_view image, thumbnail;
            };
            // A batch is decoded once it holds this much text or this many frames.
            static constexpr size_t kBatchBytes = size_t(8) << 20;
            // Whichever comes first counts: 64 small records, or 8,388,608 bytes of text. A single
            // record larger than that is decoded as soon as it is in.
            static constexpr size_t kBatchFrames = 64;

            PictureCoding m_Coding;
            ProjectRecord& m_Out;
            const ReadLimits& m_Limits;
            const ParallelFor& m_Parallel;
            const ReadProgress& m_Progress;
            const size_t m_PictureLimit;

            // 0 before the root, 1 in the record's object, 2 in one of its values.
            int m_Depth = 0;
            TopKey m_Key = TopKey::None;
            unsigned m_Seen = 0;
            bool m_InFrames = false;
            // m_Listed includes entries past the maximum; m_Expected stays 0 until frameCount has
            // been read.
            int64_t m_Declared = 0, m_Listed = 0, m_Expected = 0;
            std::string m_Background, m_Sound;
            bool m_RootNotObject = false, m_FramesError = false, m_BackgroundError = false, m_SoundError = false;
            std::string m_FieldError;
            ProjectReadResult m_FrameError;
            std::vector<Pending> m_Pending;
            size_t m_PendingBytes = 0;
            std::vector<uint8_t> m_BadImage;
            // Atomic because the tasks of a batch add to it at once. It runs on over all batches
            // and the background.
            std::atomic<size_t> m_Total{0};
            std::atomic<bool> m_OverTotal{false};
        };

        // Reads the record from `text`; `blockError` names what went wrong in the block beneath
        // it (None for a text in memory), which outranks anything the text's parse found.
        ProjectReadResult ReadStream(TextStream& text, const std::function<BlockError()>& blockError,
                                     PictureCoding coding, ProjectRecord& out, const ReadLimits& limits,
                                     const ParallelFor& parallel, const ReadProgress& progress)
        {
            out = ProjectRecord{};
            ProjectReadResult r;
            {
                RecordHandler handler(coding, out, limits, parallel, progress);
                rapidjson::Reader reader;
                // A parse that succeeds has looked past the last brace for the end of the text,
                // which takes the block through its final checks. One that fails stops early,
                // hence the drain.
                const rapidjson::ParseResult parsed =
                    reader.Parse<rapidjson::kParseIterativeFlag | rapidjson::kParseValidateEncodingFlag>(text, handler);
                if (!parsed || text.SawNul())
                    text.Drain();
                // A cut block breaks the JSON as well; asked first, it gives the cause and not the
                // consequence.
                if (const BlockError e = blockError(); e != BlockError::None)
                    r = Fail(e == BlockError::TooLarge ? ProjectError::TooLarge : ProjectError::NotABlock,
                             std::string("the file is no project file: ") + BlockErrorText(e));
                else if (!parsed || text.SawNul())
                    r = Fail(ProjectError::NotJson, "the project is no JSON object");
                else
                    r = handler.Finish();
            }
            // Batches may have filled `out` already; the caller gets a whole record or an empty
            // one.
            if (!r)
                out = ProjectRecord{};
            return r;
        }

        ProjectReadResult ReadBlock(ByteSource source, ProjectRecord& out, const ReadLimits& limits,
                                    const ParallelFor& parallel, const ReadProgress& progress)
        {
            // Start can fail before ReadStream gets to empty `out`.
            out = ProjectRecord{};
            auto block = std::make_unique<BlockText>(std::move(source), kProjectTextLimit);
            if (const BlockError e = block->Start(); e != BlockError::None)
                return Fail(e == BlockError::TooLarge ? ProjectError::TooLarge : ProjectError::NotABlock,
                            std::string("the file is no project file: ") + BlockErrorText(e));
            // `block` has to outlive `text`, whose chunks lie in the block's buffer.
            TextStream text([&block](const char*& data, size_t& size) { return block->Next(data, size); });
            return ReadStream(
                text, [&block] { return block->error(); }, PictureCoding::Block, out, limits, parallel, progress);
        }

        ByteSource MemorySource(const void* bytes, size_t size)
        {
            // The position lives in the closure, so a copy of the source goes on from its own
            // place. The bytes are not copied and must outlive it. Past the end it gives 0 each
            // time, which CheckEnd counts on.
            return [at = static_cast<const uint8_t*>(bytes), left = size](uint8_t* into, size_t capacity) mutable
            {
                const size_t n = std::min(capacity, left);
                std::memcpy(into, at, n);
                at += n;
                left -= n;
                return n;
            };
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
            // Writes into `json`, which is used up afterwards; the frame texts in `d` point into
            // it.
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
            // `pick` gets the number of frames that can be opened and gives indexes from 0;
            // without it only the count is read.
            const std::vector<int32_t> picked = pick ? pick(out.frameCount) : std::vector<int32_t>{};
            std::vector<std::string> texts(picked.size());
            for (size_t k = 0; k < picked.size(); ++k)
            {
                const int32_t i = picked[k];
                // Widened before adding 1, as the largest int32 would overflow.
                const std::string where = "frame " + std::to_string(int64_t(i) + 1);
                // Tested before the cast to an unsigned index, where -1 would become a huge one.
                if (i < 0 || i >= n)
                    return Fail(ProjectError::BadFrame, where + " is not in the project");
                const rapidjson::Value& text = (*frames)[rapidjson::SizeType(i)];
                if (!text.IsString())
                    return Fail(ProjectError::BadFrame, where + " is no text");
                rapidjson::Document f;
                if (!ParseObject(f, text.GetString(), text.GetStringLength()))
                    return Fail(ProjectError::BadFrame, where + " is no JSON object");
                std::string image;
                // `f` ends with each turn of the loop, so the pictures' texts are copied out of it
                // for the tasks.
                if (!OptionalString(f, "thumbnail", texts[k]) || !OptionalString(f, "image", image))
                    return Fail(ProjectError::BadFrame, where + " has a picture that is no string");
                // The full image stands in only for a missing or empty thumbnail; one that is
                // present but damaged fails the preview.
                if (texts[k].empty())
                    texts[k] = std::move(image);
            }
            // One slot per pick, in the order of the picks, sized before the tasks start.
            out.pngs.assign(picked.size(), {});
            std::vector<uint8_t> bad(picked.size(), 0);
            RunAll(parallel, picked.size(),
                   [&](size_t k)
                   {
                       // A frame with neither text decodes to no bytes, which CheckPng turns down
                       // for want of a signature.
                       bad[k] =
                           DecodePicture(texts[k], coding, limits.PictureBytes(), out.pngs[k]) != PictureRead::Ok ||
                           CheckPng(out.pngs[k].data(), out.pngs[k].size(), limits.PicturePixels()) != PngCheck::Ok;
                   });
            // Gone through in the order of the picks, so the frame named does not depend on which
            // task ended first.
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
        // The parse writes into its text, and `json` is the caller's and const, so it works on a
        // copy.
        std::vector<char> text(json, json + size);
        text.push_back('\0');
        ProjectReadResult r = ReadPreviewInPlace(text.data(), size, coding, pick, out, limits, parallel);
        if (!r)
            out = ProjectPreviewPictures{};
        return r;
    }

    namespace
    {
        // A block whose length prefix is beyond the limit is a project too large only when its
        // gzip stream could inflate that far: deflate gives at most about 1032 to 1, so a prefix
        // beyond that of the file's size (a text file's first four letters) is damage.
        ProjectReadResult DamageNotSize(ProjectReadResult r, const uint8_t* head, size_t headSize, uint64_t fileSize)
        {
            // TooLarge from the pictures comes through here too and stays, as the prefix of a
            // block that did inflate is within deflate's reach.
            if (r.error != ProjectError::TooLarge || headSize < 4)
                return r;
            const uint32_t claimed =
                uint32_t(head[0]) | uint32_t(head[1]) << 8 | uint32_t(head[2]) << 16 | uint32_t(head[3]) << 24;
            // A file of 2,000 bytes reaches at most 2,065,024. Starting with the letters {"fr it
            // would claim 1,919,296,123 and is called damaged. The product is taken in 64 bits;
            // only the error changes, `detail` keeps its words.
            if (uint64_t(claimed) > fileSize * 1032 + 1024)
                r.error = ProjectError::NotABlock;
            return r;
        }
    } // namespace

    ProjectReadResult ReadProjectPreviewFile(const void* file, size_t size, const PreviewPick& pick,
                                             ProjectPreviewPictures& out, const ReadLimits& limits,
                                             const ParallelFor& parallel)
    {
        out = ProjectPreviewPictures{};
        std::vector<uint8_t> json;
        // Inflated as a whole, since the parse in place needs the text in one run.
        const BlockError e = DecompressBlock(file, size, json, kProjectTextLimit);
        if (e != BlockError::None)
            return DamageNotSize(Fail(e == BlockError::TooLarge ? ProjectError::TooLarge : ProjectError::NotABlock,
                                      std::string("the file is no project file: ") + BlockErrorText(e)),
                                 static_cast<const uint8_t*>(file), size, size);
        const size_t length = json.size();
        // Holds for a text of no bytes as well. The bytes are unsigned, as isspace must not be
        // given a negative value.
        if (std::all_of(json.begin(), json.end(), [](uint8_t c) { return std::isspace(c) != 0; }))
        {
            // This mark outlives the failure, while the other failures hand back an empty `out`.
            out.blankText = true;
            return Fail(ProjectError::NotJson, "the project text is empty");
        }
        // `length` was taken before this, so it does not count the NUL.
        json.push_back(0);
        ProjectReadResult r = ReadPreviewInPlace(reinterpret_cast<char*>(json.data()), length, PictureCoding::Block,
                                                 pick, out, limits, parallel);
        if (!r)
            out = ProjectPreviewPictures{};
        return r;
    }

    ProjectReadResult ReadProjectJson(const char* json, size_t size, PictureCoding coding, ProjectRecord& out,
                                      const ReadLimits& limits, const ParallelFor& parallel,
                                      const ReadProgress& progress)
    {
        bool given = false;
        TextStream text(
            [&](const char*& data, size_t& n)
            {
                // The whole text is a single chunk, read where it lies without a copy; the second
                // call says that it is over.
                if (given)
                    return false;
                given = true;
                data = json;
                n = size;
                return true;
            });
        return ReadStream(
            text, [] { return BlockError::None; }, coding, out, limits, parallel, progress);
    }

    ProjectReadResult ReadProjectFile(const void* file, size_t size, ProjectRecord& out, const ReadLimits& limits,
                                      const ParallelFor& parallel, const ReadProgress& progress)
    {
        // `file` is looked at twice, by the source and then for its first four bytes, and stays
        // the caller's.
        return DamageNotSize(ReadBlock(MemorySource(file, size), out, limits, parallel, progress),
                             static_cast<const uint8_t*>(file), size, size);
    }

    ProjectReadResult ReadProjectFile(std::vector<uint8_t>&& file, ProjectRecord& out, const ReadLimits& limits,
                                      const ParallelFor& parallel, const ReadProgress& progress)
    {
        // Moved into a local, so the bytes last until DamageNotSize has seen the prefix and are
        // freed on return, whatever the outcome.
        const std::vector<uint8_t> bytes = std::move(file);
        return DamageNotSize(ReadBlock(MemorySource(bytes.data(), bytes.size()), out, limits, parallel, progress),
                             bytes.data(), bytes.size(), bytes.size());
    }

    ProjectReadResult ReadProjectFileAt(const std::string& path, ProjectRecord& out, const ReadLimits& limits,
                                        const ParallelFor& parallel, const ReadProgress& progress)
    {
        out = ProjectRecord{};
        // Only a regular file, opened without blocking: a FIFO in the file's place waits for no
        // writer, a folder reads as nothing.
        const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        struct stat info;
        // Asked of the open descriptor and not of the path, so the answer is about the very file
        // that is read.
        if (fd >= 0 && (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)))
        {
            ::close(fd);
            // Told as damage and not as Unreadable: the open worked, but what lies there is no
            // project file.
            return Fail(ProjectError::NotABlock, "the file '" + path + "' cannot be read (it is not a regular file)");
        }
        // From here the FILE owns `fd` and closes it; only when fdopen gives nothing does `fd`
        // still have to be closed by hand.
        std::unique_ptr<std::FILE, int (*)(std::FILE*)> f(fd >= 0 ? ::fdopen(fd, "rb") : nullptr, &std::fclose);
        if (fd >= 0 && !f)
            ::close(fd);
        // A failed open ends here as well, since `f` is then empty.
        if (!f)
            return Fail(ProjectError::Unreadable, "the file '" + path + "' cannot be read");
        bool failed = false;
        uint8_t head[4];
        size_t headSize = 0;
        uint64_t fileSize = 0;
        ProjectReadResult r = ReadBlock(
            [&](uint8_t* into, size_t capacity)
            {
                // A read error gives a short count, which the block takes for the end of the file;
                // `failed` remembers it, so that it outranks the block's verdict below.
                const size_t n = std::fread(into, 1, capacity, f.get());
                failed = failed || std::ferror(f.get()) != 0;
                // The prefix may arrive in parts, so `head` is filled across calls.
                for (size_t i = 0; i < n && headSize < sizeof head; ++i)
                    head[headSize++] = into[i];
                fileSize += n;
                return n;
            },
            out, limits, parallel, progress);
        if (r.error == ProjectError::TooLarge)
        {
            // What the prefix claims is set against the whole file.
            uint8_t rest[4096];
            size_t n;
            // A refused prefix leaves `fileSize` at 4, and 4 bytes could give only 5,152. Without
            // counting the rest, a truly large project would pass for a damaged one.
            while (!failed && (n = std::fread(rest, 1, sizeof rest, f.get())) > 0)
                fileSize += n;
            r = DamageNotSize(std::move(r), head, headSize, fileSize);
        }
        if (failed)
        {
            // Part of the record may have been filled in before the error; none of it is handed
            // back.
            out = ProjectRecord{};
            return Fail(ProjectError::Unreadable, "the file '" + path + "' cannot be read");
        }
        return r;
    }
} // namespace studio
