/*
 * Lists cameras, opens one by name and produces RGBA pictures by frame number. OpenCamera picks
 * between two CameraCapture kinds: a pattern computed from the frame number alone, and a movie
 * file decoded forward and rewound when an earlier frame is asked for. Size and rate requests go
 * through the two Pick functions for the pattern only; a file camera ignores them. Listing and
 * opening each read KOLVI_CAMERA_FILES afresh, so a name listed earlier opens only while the
 * variable still holds its file.
 */
#include "platform/media/CameraDevices.h"

#include "platform/media/MovieReader.h"
#include "platform/media/WebmModule.h"

#include "platform/media/AvLibraries.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <strings.h>

namespace media
{
    namespace
    {
        const uint8_t kBars[8][3] = {{255, 255, 255}, {255, 255, 0}, {0, 255, 255}, {0, 255, 0},
                                     {255, 0, 255},   {255, 0, 0},   {0, 0, 255},   {0, 0, 0}};

        // Keeps no state between reads, so frames can be asked for in any order and the same
        // number gives the same picture.
        class TestPattern final : public CameraCapture
        {
          public:
            TestPattern(int w, int h, double fps) : m_Width(w), m_Height(h), m_Rate(fps) {}
            int Width() const override { return m_Width; }
            int Height() const override { return m_Height; }
            double FrameRate() const override { return m_Rate; }
            bool Read(int64_t frame, std::vector<uint8_t>& rgba) override
            {
                // DrawTestPattern writes through a bare pointer, so the buffer must have its full
                // size first.
                rgba.resize(size_t(m_Width) * size_t(m_Height) * 4);
                DrawTestPattern(m_Width, m_Height, frame, rgba.data());
                return true;
            }

          private:
            int m_Width, m_Height;
            double m_Rate;
        };
        // The files KOLVI_CAMERA_FILES names, ':' between them.
        std::vector<std::string> CameraFiles()
        {
            std::vector<std::string> files;
            const char* list = std::getenv("KOLVI_CAMERA_FILES");
            if (list == nullptr)
                return files;
            std::string all(list);
            size_t at = 0;
            // A missing ':' makes find answer npos, which min turns into the end of the text.
            // "a:b" gives "a" (0 to 1), then "b" (2 to 3), and at = 4 ends the loop. Empty
            // entries, as in "a::b", are skipped.
            while (at <= all.size())
            {
                const size_t end = std::min(all.find(':', at), all.size());
                if (end > at)
                    files.push_back(all.substr(at, end - at));
                at = end + 1;
            }
            return files;
        }

        std::string DeviceName(const std::string& path)
        {
            const size_t slash = path.find_last_of('/');
            return slash == std::string::npos ? path : path.substr(slash + 1);
        }

        // A camera that plays a movie file, again from the start when it ends, at the movie's
        // own size and rate.
        class FileCamera final : public CameraCapture
        {
          public:
            // The movie must not be null: the getters and Read use it unchecked. OpenFileCamera
            // ensures that.
            explicit FileCamera(std::unique_ptr<MovieSource> movie) : m_Movie(std::move(movie)) {}
            // Av() aborts before the libraries are loaded; OpenFileCamera loads them before it
            // makes this object, so the call holds even if Read never ran.
            ~FileCamera() override { Av().sws_freeContext(m_Scaler); }
            int Width() const override { return m_Movie->Info().width; }
            int Height() const override { return m_Movie->Info().height; }
            double FrameRate() const override { return m_Movie->Info().frameRate; }
            bool Read(int64_t frame, std::vector<uint8_t>& rgba) override
            {
                // A movie that reports no frames counts as one, which keeps the modulo below from
                // dividing by zero.
                const int64_t count = int64_t(std::max<uint64_t>(1, m_Movie->Info().frameCount));
                const int64_t wanted = frame % count;
                // Decoding only goes forward, so an earlier frame means starting over. With 4
                // frames, frame 5 wants 1; after frame 3 the movie rewinds and decodes 0 and 1.
                // Asking for the same frame again decodes nothing and converts the held picture
                // once more.
                if (wanted < m_Last)
                {
                    m_Movie->Seek(0.0);
                    m_Last = -1;
                }
                bool got = false;
                // One call decodes at most 1000 pictures. A longer jump forward shows the picture
                // reached, and the next call goes on from there.
                for (int guard = 0; m_Last < wanted && guard < 1000; ++guard)
                {
                    const ReadResult r = m_Movie->ReadPicture(m_Picture);
                    if (r != ReadResult::kPicture)
                    {
                        // The end of the movie and a failed read are treated alike: rewind, so
                        // that the next call decodes from the start.
                        m_Movie->Seek(0.0);
                        m_Last = -1;
                        break;
                    }
                    m_Last = m_Picture.index;
                    got = true;
                }
                // A camera has no sound: what the movie decoded of its tracks is let go.
                for (size_t t = 0; t < m_Movie->Info().audioTracks.size(); ++t)
                    m_Movie->TakeAudio(uint16_t(t), m_Dropped);
                // Without a new picture the last one is shown again; only when none was ever
                // decoded is there nothing to give.
                if (!got && m_Picture.y.empty())
                    return false;
                const int w = m_Picture.width, h = m_Picture.height;
                // The cached context is kept while size and formats match and replaced, with the
                // old one freed, when they change, so the result must go back into m_Scaler.
                m_Scaler = Av().sws_getCachedContext(m_Scaler, w, h, AV_PIX_FMT_YUV420P, w, h, AV_PIX_FMT_RGBA,
                                                     SWS_POINT, nullptr, nullptr, nullptr);
                if (m_Scaler == nullptr)
                    return false;
                rgba.resize(size_t(w) * size_t(h) * 4);
                const uint8_t* planes[3] = {m_Picture.y.data(), m_Picture.cb.data(), m_Picture.cr.data()};
                // Planes are packed without padding, and chroma is half as wide, rounded up: a
                // width of 33 has chroma rows of 17 bytes.
                const int strides[3] = {w, (w + 1) / 2, (w + 1) / 2};
                uint8_t* out[1] = {rgba.data()};
                const int outStride[1] = {w * 4};
                Av().sws_scale(m_Scaler, planes, strides, 0, h, out, outStride);
                return true;
            }

          private:
            std::unique_ptr<MovieSource> m_Movie;
            std::vector<float> m_Dropped;
            Picture m_Picture;
            // Index of the last picture decoded since the movie was at its start; -1 when the next
            // read begins there.
            int64_t m_Last = -1;
            SwsContext* m_Scaler = nullptr;
        };

        std::unique_ptr<CameraCapture> OpenFileCamera(const std::string& path, std::string& error)
        {
            // Its pictures are converted to RGBA by libswscale, whatever the container.
            if (!LoadAvLibraries(error))
                return nullptr;
            // The container is chosen by extension, in any letter case; other names go to
            // MovieReader. For "/a.b/movie" the text after the last dot is "b/movie", so it is not
            // taken for WebM.
            const size_t dot = path.rfind('.');
            const bool webm = dot != std::string::npos && strcasecmp(path.c_str() + dot, ".webm") == 0;
            std::unique_ptr<ByteSource> bytes = OpenFileRange(path, 0, 0, &error);
            if (bytes == nullptr)
            {
                error = path + ": " + error;
                return nullptr;
            }
            std::unique_ptr<MovieSource> movie;
            if (webm)
                movie = OpenWebmMovie(std::move(bytes), error);
            else
                movie = MovieReader::Open(std::move(bytes), error);
            if (movie == nullptr)
            {
                error = path + ": " + error;
                return nullptr;
            }
            return std::make_unique<FileCamera>(std::move(movie));
        }
    } // namespace

    namespace
    {
        // The sizes a phone's back camera records for the session presets low, 352 x 288,
        // medium, 640 x 480, 1280 x 720, 1920 x 1080 and 3840 x 2160, in that order.
        const std::vector<std::pair<int, int>>& TestPatternResolutions()
        {
            static const std::vector<std::pair<int, int>> kSizes = {{192, 144},  {352, 288},   {480, 360},  {640, 480},
                                                                    {1280, 720}, {1920, 1080}, {3840, 2160}};
            return kSizes;
        }
        const std::vector<CameraFrameRateRange>& TestPatternFrameRates()
        {
            static const std::vector<CameraFrameRateRange> kRates = {{1.0, 60.0}};
            return kRates;
        }
    } // namespace

    std::vector<CameraDeviceInfo> ListCameraDevices()
    {
        CameraDeviceInfo pattern;
        pattern.name = kTestPatternCamera;
        pattern.resolutions = TestPatternResolutions();
        pattern.frameRates = TestPatternFrameRates();
        std::vector<CameraDeviceInfo> devices{pattern};
        // Files are listed without being opened, so a missing movie shows up here and fails only
        // in OpenCamera. Sizes and rates stay empty.
        for (const std::string& file : CameraFiles())
        {
            CameraDeviceInfo camera;
            camera.name = DeviceName(file);
            devices.push_back(camera);
        }
        return devices;
    }

    bool CameraCapture::SetFocusPoint(float x, float y)
    {
        // The edges 0 and 1 still count as inside the picture.
        if (x < 0.0f || x > 1.0f || y < 0.0f || y > 1.0f)
        {
            m_FocusX = m_FocusY = 0.5;
            m_FocusMode = CameraFocusMode::kContinuousAutoFocus;
        }
        else
        {
            m_FocusX = x;
            m_FocusY = 1.0 - y;
            m_FocusMode = CameraFocusMode::kAutoFocusOnce;
        }
        // The point and mode are stored before this answer, so they hold even when it is false.
        return FocusPointSupported(m_FocusMode);
    }

    int PickCaptureResolution(const std::vector<std::pair<int, int>>& resolutions, int width, int height)
    {
        if (width <= 0)
            width = 640;
        if (height <= 0)
            height = 480;
        // Long is compared with width and short with height, so 720 x 1280 picks the same size as
        // 1280 x 720.
        const double longSide = std::max(width, height), shortSide = std::min(width, height);
        int best = -1;
        double bestScore = 0.0;
        for (size_t i = 0; i < resolutions.size(); ++i)
        {
            const auto& [w, h] = resolutions[i];
            if (w <= 0 || h <= 0)
                continue;
            // Logarithms measure ratios: half and double the size are equally far. For 1000 x 600,
            // 1280 x 720 scores 0.25 + 0.18 = 0.43 and 640 x 480 scores 0.45 + 0.22 = 0.67, so the
            // former wins.
            const double score = std::fabs(std::log(longSide / w)) + std::fabs(std::log(shortSide / h));
            if (best < 0 || score < bestScore)
            {
                best = int(i);
                bestScore = score;
            }
        }
        return best;
    }

    double PickAvailableFrameRate(const std::vector<CameraFrameRateRange>& ranges, double wanted)
    {
        // Written as a negation so that NaN also falls back to 24.
        if (!(wanted > 0.1))
            wanted = 24.0;
        const CameraFrameRateRange* nearest = nullptr;
        double nearestDistance = 0.0;
        for (const CameraFrameRateRange& range : ranges)
        {
            // The rate is returned unclamped: 60.05 against 1 to 60 stays 60.05.
            if (range.minimum < wanted + 0.1 && range.maximum > wanted - 0.1)
                return wanted;
            const double distance = std::min(std::fabs(wanted - range.minimum), std::fabs(wanted - range.maximum));
            if (nearest == nullptr || distance < nearestDistance)
            {
                nearest = &range;
                nearestDistance = distance;
            }
        }
        if (nearest == nullptr)
            return wanted;
        // The wanted rate lies outside the range here, so it is either above the maximum or below
        // the minimum. For 40 with 2 to 30 and 60 to 120, the distances are 10 and 20, which gives
        // 30.
        return wanted > nearest->maximum ? nearest->maximum : nearest->minimum;
    }

    void DrawTestPattern(int width, int height, int64_t frame, uint8_t* rgba)
    {
        if (width <= 0 || height <= 0 || rgba == nullptr)
            return;
        // At 160 x 80 the band is 10 rows and the square 10 pixels wide, leaving 150 positions.
        // The lower limits of 1 keep tiny pictures drawable and the modulo from dividing by zero.
        const int band = std::max(1, height / 8);
        const int square = std::min(band, std::max(1, width / 16));
        const int64_t span = std::max(1, width - square);
        // The second modulo brings negative frames into range: with 150 positions, frame -1 lands
        // at 149 and frame 150 back at 0.
        const int at = int(((frame % span) + span) % span);
        for (int y = 0; y < height; ++y)
        {
            uint8_t* row = rgba + size_t(y) * size_t(width) * 4;
            const bool inBand = y >= height - band;
            for (int x = 0; x < width; ++x)
            {
                uint8_t* p = row + size_t(x) * 4;
                if (inBand)
                {
                    const bool lit = x >= at && x < at + square;
                    p[0] = p[1] = p[2] = lit ? 255 : 0;
                }
                else
                {
                    const uint8_t* c = kBars[std::min(7, x * 8 / width)];
                    p[0] = c[0];
                    p[1] = c[1];
                    p[2] = c[2];
                }
                p[3] = 255;
            }
        }
    }

    std::unique_ptr<CameraCapture> OpenCamera(const std::string& name, int width, int height, double fps,
                                              std::string& error)
    {
        // Checked before the name, so an oversized request is refused for file cameras too, though
        // they ignore the size.
        if (width > kMaxPictureSide || height > kMaxPictureSide)
        {
            error = "camera size " + std::to_string(width) + "x" + std::to_string(height) + " is outside 1.." +
                    std::to_string(kMaxPictureSide);
            return nullptr;
        }
        if (name.empty() || name == kTestPatternCamera)
        {
            // The list is never empty and its sides are positive, so the index cannot be -1 and
            // the cast is sound.
            const std::pair<int, int> size =
                TestPatternResolutions()[size_t(PickCaptureResolution(TestPatternResolutions(), width, height))];
            return std::make_unique<TestPattern>(size.first, size.second,
                                                 PickAvailableFrameRate(TestPatternFrameRates(), fps));
        }
        // When two files in different folders share a name, the first one listed is opened.
        for (const std::string& file : CameraFiles())
            if (DeviceName(file) == name)
                return OpenFileCamera(file, error);
        error = "no camera named " + name;
        return nullptr;
    }
} // namespace media
