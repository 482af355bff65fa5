#pragma once
// WebCamTexture: a video texture whose pictures come from a camera of platform/media's device
// list. Play opens the camera (the requested size and rate; an empty device name is the
// default camera, the first of the list) and sizes the video memory to it; once a frame, the
// video-textures step copies the camera's picture of the current frame into the buffer and
// uploads it. Pause keeps the camera open; Stop closes it and frees the picture, so the next
// Play opens it again. Pixels are read back as 32-bit colours of the texture's size; a buffer sized
// unlike the frame is refused with an error.
//
// Lifetime: made from script; registered for the step while it exists. Thread: main.
#include "Modules/Video/Public/BaseVideoTexture.h"
#include "platform/media/CameraDevices.h"

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class ColorRGBA32;

// One camera as scripts see it: its name made unique among the cameras (the second of a name
// gets " 1", the third " 1 2"), the name of its depth stream for a depth camera (kind 3),
// its two device flags and its resolutions.
struct WebCamDeviceRecord
{
    std::string name;
    std::string depthName;
    std::string deviceName; // the device list's own name, which opens it
    uint32_t flags = 0;     // bit 0 front facing, bit 1 focuses on a point of interest
    media::CameraKind kind = media::CameraKind::kPlain;
    std::vector<std::pair<int, int>> resolutions;
};

// The records of the devices the list reports, in its order.
std::vector<WebCamDeviceRecord> MakeWebCamDeviceRecords(const std::vector<media::CameraDeviceInfo>& devices);
// The index of the record named `name` (or whose depth stream it names, then `isDepth`); an
// empty name is the first device. -1 after the error when nothing matches.
int FindWebCamDevice(const std::vector<WebCamDeviceRecord>& records, const std::string& name, bool* isDepth);
// How far a camera's picture is turned, in degrees, for the screen orientation (ScreenOrientation:
// 1 portrait, 2 upside down, 3 landscape left, 4 landscape right) and the camera's facing: the
// sensors lie along the device's long side, the front one mirrored. 0 for any other
// orientation (before the view has one).
int32_t WebCamRotationDegrees(int orientation, bool frontFacing);

class WebCamTexture : public BaseVideoTexture
{
    DECLARE_OBJECT_CLASS(WebCamTexture, BaseVideoTexture)

  public:
    WebCamTexture(MemLabelId label, ObjectCreationMode mode);

    void MainThreadCleanup() override;

    void SetRequested(const std::string& device, int width, int height, int fps);
    const std::string& GetDeviceName() const { return m_Device; }
    // False (after the error) when the camera cannot be opened.
    bool StartCapture();
    void Play() override { StartCapture(); }
    void Pause() override;
    void Stop() override;
    void Update() override;
    bool IsInited() const { return m_Capture != nullptr; }
    // By the screen's current orientation and the open camera's facing.
    int32_t GetVideoRotationAngle() const override;
    // False (after the error) when not running or `count` is not width x height.
    bool GetPixels32(ColorRGBA32* out, size_t count);
    // The point (0..1 each, y from the bottom) the camera should focus on; one outside 0..1 is
    // kept as (-1, -1), no point. An open camera that refuses it leaves the kept point as it
    // was; Play hands the kept point to the camera and forgets it when the camera refuses.
    void SetAutoFocusPoint(float x, float y);
    std::pair<float, float> GetAutoFocusPoint() const { return {m_FocusX, m_FocusY}; }

  protected:
    ~WebCamTexture() override;

  private:
    std::string m_Device;
    int m_RequestedWidth = 0, m_RequestedHeight = 0, m_RequestedFps = 0;
    std::unique_ptr<media::CameraCapture> m_Capture;
    std::vector<uint8_t> m_Frame;
    int64_t m_LastFrame = -1;
    double m_StartTime = 0.0;
    bool m_FrontFacing = false;
    float m_FocusX = -1.0f, m_FocusY = -1.0f;
};

DECLARE_REGISTER_CLASS(WebCamTexture)
