#include "app/ExportPictures.h"

#include "Modules/ImageConversion/ImageDecoder.h"
#include "Runtime/Jobs/JobFence.h"
#include "Runtime/Jobs/JobSystem.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

namespace studio
{
    ExportPlacement PlaceCanvas(float canvasWidth, float canvasHeight, int32_t width, int32_t height)
    {
        ExportPlacement p;
        if (canvasWidth <= 0 || canvasHeight <= 0 || width <= 0 || height <= 0)
            return p;
        const double scale = std::min(double(width) / canvasWidth, double(height) / canvasHeight);
        // A side the canvas fills is the picture's side exactly: the float sizes' rounding
        // (12.8 x 7.2 is not 16:9 in floats) would move every third row of a 1.5 times
        // enlargement to its neighbour.
        auto side = [](double fitted, int32_t whole) { return fitted > whole - 0.01 ? double(whole) : fitted; };
        p.width = side(canvasWidth * scale, width);
        p.height = side(canvasHeight * scale, height);
        p.left = 0.5 * (width - p.width);
        p.bottom = 0.5 * (height - p.height);
        return p;
    }

    namespace
    {
        // For each of `count` destination pixels, the source pixel whose area holds its centre;
        // -1 outside the placement.
        std::vector<int32_t> NearestIndices(int32_t count, double start, double extent, uint32_t source)
        {
            std::vector<int32_t> out(size_t(std::max(count, 0)), -1);
            if (extent <= 0 || source == 0)
                return out;
            for (int32_t i = 0; i < count; ++i)
            {
                const double offset = i + 0.5 - start;
                if (offset < 0 || offset >= extent)
                    continue;
                out[size_t(i)] = std::min(int32_t(source) - 1, int32_t(std::floor(offset * source / extent)));
            }
            return out;
        }
    } // namespace

    namespace
    {
        // The rows and columns of the canvas a picture of the export's size shows, and what
        // its pixels come from.
        struct Fit
        {
            const uint8_t* source = nullptr;
            uint32_t sourceWidth = 1, sourceHeight = 1;
            std::vector<int32_t> columns, rows;
            uint8_t fill[4] = {};

            // A drawing of `width` x `height` pixels (0 x 0: one that did not decode, shown
            // as blank paper); `pixels`, when given, holds it whole, the bottom row first.
            Fit(uint32_t width, uint32_t height, const uint8_t* pixels, const ExportPlacement& placement,
                ExportColour background, int32_t pictureWidth, int32_t pictureHeight)
                : fill{background.r, background.g, background.b, background.a}
            {
                static const uint8_t kPaper[4] = {255, 255, 255, 255};
                const bool decoded = width > 0 && height > 0;
                sourceWidth = decoded ? width : 1;
                sourceHeight = decoded ? height : 1;
                source = decoded ? pixels : kPaper;
                columns = NearestIndices(pictureWidth, placement.left, placement.width, sourceWidth);
                rows = NearestIndices(pictureHeight, placement.bottom, placement.height, sourceHeight);
            }
            Fit(const DecodedPicture& picture, const ExportPlacement& placement, ExportColour background, int32_t width,
                int32_t height)
                : Fit(Decoded(picture) ? picture.width : 0, Decoded(picture) ? picture.height : 0, picture.rgba.data(),
                      placement, background, width, height)
            {
            }
            static bool Decoded(const DecodedPicture& picture)
            {
                return picture.ok && picture.width > 0 && picture.height > 0 &&
                       picture.rgba.size() >= size_t(picture.width) * picture.height * 4;
            }

            // The source row picture row y (the bottom row 0) shows, counted from the top;
            // -1 where it shows the background.
            int32_t SourceRowFromTop(int32_t y) const
            {
                const int32_t sy = rows[size_t(y)];
                return sy < 0 ? -1 : int32_t(sourceHeight) - 1 - sy;
            }

            // Row y (the bottom row 0) into `out`, columns.size() RGBA pixels.
            void Row(int32_t y, uint8_t* out) const
            {
                const int32_t sy = rows[size_t(y)];
                RowFrom(sy < 0 ? nullptr : source + size_t(sy) * sourceWidth * 4, out);
            }
            // A row of the picture from the source row `from` (sourceWidth pixels; null: the
            // background).
            void RowFrom(const uint8_t* from, uint8_t* out) const
            {
                const size_t width = columns.size();
                if (from == nullptr)
                {
                    for (size_t x = 0; x < width; ++x)
                        std::memcpy(out + x * 4, fill, 4);
                    return;
                }
                for (size_t x = 0; x < width; ++x)
                {
                    const int32_t sx = columns[x];
                    std::memcpy(out + x * 4, sx < 0 ? fill : from + size_t(sx) * 4, 4);
                }
            }
        };

        // Rows fitted and converted at a time: a band of a 1080p picture is some 120 KB.
        constexpr int32_t kBandRows = 16;

        // The picture's rows fitted and converted as the decoder hands the drawing's rows
        // over, top first: the drawing is never held whole (at 1280 x 720 that is 3.7 MB a
        // picture being made).
        struct RowStream
        {
            const Fit& fit;
            const ExportPictures::Settings& s;
            ExportPictures::Picture& picture;
            size_t rowBytes = 0;
            // The next picture row (from the top) and the rows waiting in the band.
            int32_t next = 0, banded = 0;
            bool converted = true;

            // Picture rows up to the last that shows source row `y` (from the top), with the
            // background rows before and after them; `row` null: background rows only.
            void Take(int32_t y, const uint8_t* row)
            {
                while (next < s.height && converted)
                {
                    const int32_t want = fit.SourceRowFromTop(s.height - 1 - next);
                    if (want >= 0 && (row == nullptr || want > y))
                        return;
                    fit.RowFrom(want < 0 ? nullptr : row, picture.band.data() + size_t(banded) * rowBytes);
                    ++next;
                    if (++banded == kBandRows || next == s.height)
                    {
                        converted =
                            picture.converter->ConvertRows(picture.band.data(), rowBytes, next - banded, banded);
                        banded = 0;
                    }
                }
            }
            static void Sink(void* user, uint32_t y, const uint8_t* row)
            {
                static_cast<RowStream*>(user)->Take(int32_t(y), row);
            }
        };
    } // namespace

    void FitPicture(const DecodedPicture& picture, const ExportPlacement& placement, ExportColour background,
                    int32_t width, int32_t height, std::vector<uint8_t>& out)
    {
        out.resize(size_t(std::max(width, 0)) * size_t(std::max(height, 0)) * 4);
        if (out.empty())
            return;
        const Fit fit(picture, placement, background, width, height);
        for (int32_t y = 0; y < height; ++y)
            fit.Row(y, out.data() + size_t(y) * size_t(width) * 4);
    }

    struct ExportPictures::Job
    {
        size_t index = 0;
        PngBytes png;
        const Settings* settings = nullptr;
        std::shared_ptr<Picture> out;
        JobFence fence;

        static void Run(void* data)
        {
            Job& job = *static_cast<Job*>(data);
            Picture& picture = *job.out;
            picture.decoded = false;
            picture.made = false;
            const Settings& s = *job.settings;
            media::PictureConverter* converter = picture.converter.get();
            if (!converter || converter->width() != s.width || converter->height() != s.height)
            {
                DecodeInto(job.png, picture.drawing);
                picture.decoded = picture.drawing.ok;
                return;
            }
            switch (Stream(job.png, s, picture))
            {
            case Streamed::Whole:
                picture.decoded = true;
                picture.made = converter->Finished();
                return;
            case Streamed::ConverterFailed:
                return;
            case Streamed::NotStreamable:
                // Stored in passes, the drawing is decoded whole first.
                DecodeInto(job.png, picture.drawing);
                picture.decoded = picture.drawing.ok;
                break;
            case Streamed::DidNotDecode:
                break;
            }
            static const DecodedPicture kNone;
            const Fit fit(picture.decoded ? picture.drawing : kNone, s.placement, s.background, s.width, s.height);
            picture.made = FitWhole(fit, s, picture);
            // What an interlaced drawing took goes: the next one most likely streams.
            picture.drawing = DecodedPicture{};
        }

        // A fit of a drawing held whole into the picture's planes.
        static bool FitWhole(const Fit& fit, const Settings& s, Picture& picture)
        {
            media::PictureConverter& converter = *picture.converter;
            // Top row first, as the encoder takes them; the fit counts rows from the bottom.
            const size_t rowBytes = size_t(s.width) * 4;
            picture.band.resize(rowBytes * kBandRows);
            converter.Begin(picture.yuv);
            for (int32_t top = 0; top < s.height; top += kBandRows)
            {
                const int32_t rows = std::min(kBandRows, s.height - top);
                for (int32_t r = 0; r < rows; ++r)
                    fit.Row(s.height - 1 - (top + r), picture.band.data() + size_t(r) * rowBytes);
                if (!converter.ConvertRows(picture.band.data(), rowBytes, top, rows))
                    return false;
            }
            return converter.Finished();
        }

        enum class Streamed
        {
            Whole,
            DidNotDecode,
            NotStreamable,
            ConverterFailed,
        };

        static Streamed Stream(const PngBytes& png, const Settings& s, Picture& picture)
        {
            if (!png || png->empty())
                return Streamed::DidNotDecode;
            MemoryReadStream stream{png->data(), png->size()};
            PngDecoder decoder;
            decoder.Open(&stream, &ReadFromMemoryStream);
            if (decoder.IsFailed() || decoder.GetWidth() == 0 || decoder.GetHeight() == 0)
                return Streamed::DidNotDecode;
            if (decoder.IsInterlaced())
                return Streamed::NotStreamable;
            const Fit fit(decoder.GetWidth(), decoder.GetHeight(), nullptr, s.placement, s.background, s.width,
                          s.height);
            RowStream rows{fit, s, picture};
            rows.rowBytes = size_t(s.width) * 4;
            picture.band.resize(rows.rowBytes * kBandRows);
            picture.row.resize(size_t(decoder.GetWidth()) * 4);
            picture.converter->Begin(picture.yuv);
            decoder.DecodeRows(picture.row.data(), &RowStream::Sink, &rows, kImageDecodeRGBA32);
            if (decoder.IsFailed())
                return Streamed::DidNotDecode;
            // The background rows under the canvas.
            rows.Take(0, nullptr);
            if (!rows.converted)
                return Streamed::ConverterFailed;
            return rows.next == s.height ? Streamed::Whole : Streamed::DidNotDecode;
        }

        // As DecodePicture, into storage kept from an earlier drawing.
        static void DecodeInto(const PngBytes& png, DecodedPicture& picture)
        {
            picture.ok = false;
            picture.width = picture.height = 0;
            if (!png || png->empty())
                return;
            MemoryReadStream stream{png->data(), png->size()};
            PngDecoder decoder;
            decoder.Open(&stream, &ReadFromMemoryStream);
            if (decoder.IsFailed() || decoder.GetWidth() == 0 || decoder.GetHeight() == 0)
                return;
            const size_t rowBytes = size_t(decoder.GetWidth()) * 4;
            picture.rgba.resize(rowBytes * decoder.GetHeight());
            decoder.Decode(picture.rgba.data(), rowBytes, true, kImageDecodeRGBA32);
            if (decoder.IsFailed())
                return;
            picture.ok = true;
            picture.width = decoder.GetWidth();
            picture.height = decoder.GetHeight();
        }
    };

    ExportPictures::ExportPictures(std::vector<PngBytes> drawings, const Settings& settings)
        : m_Drawings(std::move(drawings)), m_Settings(settings)
    {
        m_Settings.ahead = std::max<size_t>(m_Settings.ahead, 1);
    }

    ExportPictures::~ExportPictures()
    {
        for (auto& job : m_Jobs)
            job->fence.Complete();
    }

    void ExportPictures::Start(size_t i)
    {
        auto job = std::make_unique<Job>();
        job->index = i;
        job->png = m_Drawings[i];
        job->settings = &m_Settings;
        for (const std::shared_ptr<Picture>& picture : m_Pictures)
            if (picture.use_count() == 1)
            {
                job->out = picture;
                break;
            }
        if (!job->out)
        {
            job->out = m_Pictures.emplace_back(std::make_shared<Picture>());
            // A converter that cannot be made leaves the picture unmade, which the caller sees.
            std::string error;
            job->out->converter = media::PictureConverter::Create(m_Settings.width, m_Settings.height, error);
        }
        ScheduleJob(job->fence, &Job::Run, job.get());
        m_Jobs.push_back(std::move(job));
    }

    bool ExportPictures::Ready(size_t i) const
    {
        for (const auto& job : m_Jobs)
            if (job->index == i)
                return job->fence.IsDone();
        return false;
    }

    std::shared_ptr<const ExportPictures::Picture> ExportPictures::Take(size_t i)
    {
        if (i >= m_Drawings.size())
            return nullptr;
        // Jobs for drawings before this one are not wanted any more; one out of order starts
        // the row anew from it.
        while (!m_Jobs.empty() && m_Jobs.front()->index != i)
        {
            m_Jobs.front()->fence.Complete();
            m_Jobs.pop_front();
        }
        if (m_Jobs.empty())
        {
            m_Next = i;
            Start(m_Next++);
        }
        std::unique_ptr<Job> job = std::move(m_Jobs.front());
        m_Jobs.pop_front();
        // The next drawings start while this one is handed over.
        while (m_Jobs.size() < m_Settings.ahead && m_Next < m_Drawings.size())
            Start(m_Next++);
        job->fence.Complete();
        return job->out;
    }
} // namespace studio
