#pragma once
// The cameras of this build: a substitute device list. "Test Pattern" draws eight colour
// bars (white, yellow, cyan, green, magenta, red, blue, black, left to right) with a moving
// frame counter (a white square on a black band at the bottom, one step to the right per
// frame) at the size asked for (1280 x 720 by default) and 30 frames per second. Every file
// that KOLVI_CAMERA_FILES names (':' between them; MP4/MOV or WebM) is a camera named by the
// file's name, playing the movie again and again at its own size and rate.
//
// Thread: any; a capture belongs to one thread at a time.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace media
{
    inline constexpr const char* kTestPatternCamera = "Test Pattern";

    struct CameraDeviceInfo
    {
        std::string name;
        bool frontFacing = false;
        int kind = 0; // 3: a depth camera (none here)
    };

    std::vector<CameraDeviceInfo> ListCameraDevices();

    // Frame `frame` of the test pattern into `rgba` (width x height, 4 bytes a pixel, top row
    // first).
    void DrawTestPattern(int width, int height, int64_t frame, uint8_t* rgba);

    class CameraCapture
    {
      public:
        virtual ~CameraCapture() = default;
        virtual int Width() const = 0;
        virtual int Height() const = 0;
        virtual double FrameRate() const = 0;
        // The picture of frame `frame` (top row first); false when there is none.
        virtual bool Read(int64_t frame, std::vector<uint8_t>& rgba) = 0;
    };

    // Null with the reason for an unknown device, a file camera's movie that does not open, or
    // a size outside 1..8192 (0 asks for 640 x 480); a rate of 0.1 or less asks for 24. File
    // cameras keep their movie's size and rate.
    std::unique_ptr<CameraCapture> OpenCamera(const std::string& name, int width, int height, double fps,
                                              std::string& error);
} // namespace media
