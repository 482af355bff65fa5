#pragma once
// WebCamTexture: a texture whose pixels come from a camera of platform/media's device list.
// Play opens the camera (the requested size and rate; an empty device name is the default
// camera, the first of the list) and, once a frame, the video-textures step copies the
// camera's picture of the current frame into the texture. Pixels are read back as 32-bit
// colours of the texture's size; a buffer sized unlike the frame is refused with an error.
//
// Lifetime: made from script; registered for the step while it exists. Thread: main.
#include "Runtime/Graphics/Texture2D.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace media
{
    class CameraCapture;
}
class ColorRGBA32;

class WebCamTexture : public Texture2D
{
    DECLARE_OBJECT_CLASS(WebCamTexture, Texture2D)

  public:
    WebCamTexture(MemLabelId label, ObjectCreationMode mode);

    void MainThreadCleanup() override;

    void SetRequested(const std::string& device, int width, int height, int fps);
    const std::string& GetDeviceName() const { return m_Device; }
    bool Play();
    void Pause();
    void Stop();
    bool IsPlaying() const { return m_Playing; }
    bool DidUpdateThisFrame() const { return m_DidUpdateThisFrame; }
    bool IsInited() const { return m_Capture != nullptr; }
    int32_t GetVideoRotationAngle() const { return 0; }
    bool IsVideoVerticallyMirrored() const { return false; }
    // False (after the error) when not running or `count` is not width x height.
    bool GetPixels32(ColorRGBA32* out, size_t count) const;

    // The step: every camera texture takes its camera's picture of this frame.
    static void UpdateAll();
    static void StopAll();

  protected:
    ~WebCamTexture() override;

  private:
    void UpdateFrame();

    std::string m_Device;
    int m_RequestedWidth = 0, m_RequestedHeight = 0, m_RequestedFps = 0;
    std::unique_ptr<media::CameraCapture> m_Capture;
    std::vector<uint8_t> m_Frame;
    bool m_Playing = false;
    bool m_DidUpdateThisFrame = false;
    int64_t m_LastFrame = -1;
    double m_StartTime = 0.0;
};

DECLARE_REGISTER_CLASS(WebCamTexture)
