#pragma once
// The cameras of this build: a substitute device list. "Test Pattern" draws eight colour
// bars (white, yellow, cyan, green, magenta, red, blue, black, left to right) with a moving
// frame counter (a white square on a black band at the bottom, one step to the right per
// frame) at the capture size closest to the one asked for, among the seven a phone camera's
// presets give (192 x 144 up to 3840 x 2160), and at the rate asked for within 1 to 60
// frames a second. Every file
// that KOLVI_CAMERA_FILES names (':' between them; MP4/MOV or WebM) is a camera named by the
// file's name, playing the movie again and again at its own size and rate.
//
// Thread: any; a capture belongs to one thread at a time.
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace media
{
    inline constexpr const char* kTestPatternCamera = "Test Pattern";

    // Frames a second a camera can deliver, from `minimum` to `maximum`.
    struct CameraFrameRateRange
    {
        double minimum = 0, maximum = 0;
    };

    // What a camera is, as the shell lists it to the engine.
    enum class CameraKind
    {
        kPlain = 1,
        kTelephoto = 2,
        kColorAndDepth = 3, // none here
    };

    struct CameraDeviceInfo
    {
        std::string name;
        bool frontFacing = false;
        // Focuses on a point of interest once asked (auto-focus); none of this build's cameras does.
        bool autoFocusPointSupported = false;
        CameraKind kind = CameraKind::kPlain;
        // Capture sizes (width >= height), one per preset, in preset order; a file camera has
        // none (it keeps its movie's size).
        std::vector<std::pair<int, int>> resolutions;
        std::vector<CameraFrameRateRange> frameRates;
    };

    // The index of the size closest to the request (a side of 0 or less asks for 640 or 480):
    // the least |ln(long / size width)| + |ln(short / size height)|, the first of equals;
    // -1 when there are no sizes.
    int PickCaptureResolution(const std::vector<std::pair<int, int>>& resolutions, int width, int height);
    // The rate asked for (24 when it is 0.1 or less) when a range holds it (within a tenth);
    // else the nearest end of the nearest range (the first of equals). `wanted` as it is (or
    // 24) when there are no ranges.
    double PickAvailableFrameRate(const std::vector<CameraFrameRateRange>& ranges, double wanted);

    std::vector<CameraDeviceInfo> ListCameraDevices();

    // Frame `frame` of the test pattern into `rgba` (width x height, 4 bytes a pixel, top row
    // first).
    void DrawTestPattern(int width, int height, int64_t frame, uint8_t* rgba);

    enum class CameraFocusMode
    {
        kAutoFocusOnce = 1,
        kContinuousAutoFocus = 2,
    };

    class CameraCapture
    {
      public:
        virtual ~CameraCapture() = default;
        virtual int Width() const = 0;
        virtual int Height() const = 0;
        virtual double FrameRate() const = 0;
        // The picture of frame `frame` (top row first); false when there is none.
        virtual bool Read(int64_t frame, std::vector<uint8_t>& rgba) = 0;

        // Focus on a point of the picture (0..1 each, y from the bottom): kept as the camera's
        // own point (y from the top) to focus on once; a point outside 0..1 asks for the
        // centre, focused continuously. True when the camera took it: none of this build's
        // cameras has a focus point of interest, so the request is kept and false answered.
        bool SetFocusPoint(float x, float y);
        double FocusPointX() const { return m_FocusX; }
        double FocusPointY() const { return m_FocusY; }
        CameraFocusMode FocusMode() const { return m_FocusMode; }

      protected:
        virtual bool FocusPointSupported(CameraFocusMode) const { return false; }

      private:
        double m_FocusX = 0.5, m_FocusY = 0.5;
        CameraFocusMode m_FocusMode = CameraFocusMode::kContinuousAutoFocus;
    };

    // Null with the reason for an unknown device, a file camera's movie that does not open, or
    // a size above 8192. The test pattern opens at its closest size and rate (above); file
    // cameras keep their movie's size and rate.
    std::unique_ptr<CameraCapture> OpenCamera(const std::string& name, int width, int height, double fps,
                                              std::string& error);
} // namespace media
