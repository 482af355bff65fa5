#include "platform/media/CameraDevices.h"

#include "platform/media/MovieReader.h"

#include <algorithm>
#include <cstring>

namespace media
{
    namespace
    {
        const uint8_t kBars[8][3] = {{255, 255, 255}, {255, 255, 0}, {0, 255, 255}, {0, 255, 0},
                                     {255, 0, 255},   {255, 0, 0},   {0, 0, 255},   {0, 0, 0}};

        class TestPattern final : public CameraCapture
        {
          public:
            TestPattern(int w, int h, double fps) : m_Width(w), m_Height(h), m_Rate(fps) {}
            int Width() const override { return m_Width; }
            int Height() const override { return m_Height; }
            double FrameRate() const override { return m_Rate; }
            bool Read(int64_t frame, std::vector<uint8_t>& rgba) override
            {
                rgba.resize(size_t(m_Width) * size_t(m_Height) * 4);
                DrawTestPattern(m_Width, m_Height, frame, rgba.data());
                return true;
            }

          private:
            int m_Width, m_Height;
            double m_Rate;
        };
    } // namespace

    std::vector<CameraDeviceInfo> ListCameraDevices()
    {
        return {CameraDeviceInfo{kTestPatternCamera, false}};
    }

    void DrawTestPattern(int width, int height, int64_t frame, uint8_t* rgba)
    {
        if (width <= 0 || height <= 0 || rgba == nullptr)
            return;
        const int band = std::max(1, height / 8);
        const int square = std::min(band, std::max(1, width / 16));
        const int64_t span = std::max(1, width - square);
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
        if (width <= 0)
            width = 1280;
        if (height <= 0)
            height = 720;
        if (!(fps > 0.0))
            fps = 30.0;
        if (width > kMaxPictureSide || height > kMaxPictureSide)
        {
            error = "camera size " + std::to_string(width) + "x" + std::to_string(height) + " is outside 1.." +
                    std::to_string(kMaxPictureSide);
            return nullptr;
        }
        if (name.empty() || name == kTestPatternCamera)
            return std::make_unique<TestPattern>(width, height, fps);
        error = "no camera named " + name;
        return nullptr;
    }
} // namespace media
