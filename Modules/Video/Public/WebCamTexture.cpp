#include "Modules/Video/Public/WebCamTexture.h"

#include "Runtime/Graphics/SharedTextureData.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/Color.h"

#include "platform/media/CameraDevices.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <unordered_set>

IMPLEMENT_REGISTER_CLASS_WITH_CALLBACKS(WebCamTexture, "WebCamTexture", "Audio", 158, nullptr, nullptr, nullptr)

namespace
{
    std::unordered_set<WebCamTexture*>& Live()
    {
        static std::unordered_set<WebCamTexture*> s_Live;
        return s_Live;
    }

    double Now()
    {
        const TimeManager* time = GetTimeManagerPtr();
        return time != nullptr ? time->GetRealtimeSinceStartup() : 0.0;
    }
} // namespace

WebCamTexture::WebCamTexture(MemLabelId label, ObjectCreationMode mode) : Texture2D(label, mode)
{
    Live().insert(this);
}

WebCamTexture::~WebCamTexture()
{
    Live().erase(this);
}

void WebCamTexture::MainThreadCleanup()
{
    Stop();
    Live().erase(this);
    Super::MainThreadCleanup();
}

void WebCamTexture::SetRequested(const std::string& device, int width, int height, int fps)
{
    const std::vector<media::CameraDeviceInfo> devices = media::ListCameraDevices();
    m_Device = device.empty() && !devices.empty() ? devices.front().name : device;
    m_RequestedWidth = width;
    m_RequestedHeight = height;
    m_RequestedFps = fps;
}

bool WebCamTexture::Play()
{
    if (m_Capture == nullptr)
    {
        std::string error;
        m_Capture = media::OpenCamera(m_Device, m_RequestedWidth, m_RequestedHeight, double(m_RequestedFps), error);
        if (m_Capture == nullptr)
        {
            ErrorString(("Cannot start the camera: " + error).c_str());
            return false;
        }
        if (!InitTexture(m_Capture->Width(), m_Capture->Height(), kTexFormatRGBA32, 0, 1, 1))
        {
            m_Capture.reset();
            ErrorString("Cannot make the camera texture");
            return false;
        }
    }
    if (!m_Playing)
    {
        m_Playing = true;
        m_StartTime = Now() - (m_LastFrame >= 0 ? double(m_LastFrame + 1) / m_Capture->FrameRate() : 0.0);
        UpdateFrame();
    }
    return true;
}

void WebCamTexture::Pause()
{
    m_Playing = false;
}

void WebCamTexture::Stop()
{
    m_Playing = false;
    m_LastFrame = -1;
}

void WebCamTexture::UpdateFrame()
{
    m_DidUpdateThisFrame = false;
    if (!m_Playing || m_Capture == nullptr)
        return;
    const int64_t frame = int64_t(std::floor((Now() - m_StartTime) * m_Capture->FrameRate() + 1e-6));
    if (frame == m_LastFrame)
        return;
    if (!m_Capture->Read(frame, m_Frame))
        return;
    SharedTextureData* data = GetWritableImageData();
    const size_t bytes = size_t(m_Capture->Width()) * size_t(m_Capture->Height()) * 4;
    // A picture sized unlike the texture would overrun it: it is refused.
    if (data == nullptr || m_Frame.size() != bytes || data->GetImageSize() < bytes)
    {
        ErrorString("The camera's picture does not match the camera texture's size");
        return;
    }
    // The texture's rows run bottom first, the camera's top first.
    const size_t row = size_t(m_Capture->Width()) * 4;
    uint8_t* out = data->GetData();
    const int h = m_Capture->Height();
    for (int y = 0; y < h; ++y)
        std::memcpy(out + size_t(h - 1 - y) * row, m_Frame.data() + size_t(y) * row, row);
    Apply(false, false);
    m_LastFrame = frame;
    m_DidUpdateThisFrame = true;
}

bool WebCamTexture::GetPixels32(ColorRGBA32* out, size_t count) const
{
    if (!m_Playing || m_Capture == nullptr)
    {
        ErrorString("Cannot get pixels when webcam is not running");
        return false;
    }
    const size_t pixels = size_t(m_Capture->Width()) * size_t(m_Capture->Height());
    if (count < pixels || m_Frame.size() < pixels * 4)
    {
        ErrorString("Buffer is too small to get image data");
        return false;
    }
    const size_t row = size_t(m_Capture->Width());
    const int h = m_Capture->Height();
    for (int y = 0; y < h; ++y)
        std::memcpy(out + size_t(h - 1 - y) * row, m_Frame.data() + size_t(y) * row * 4, row * 4);
    return true;
}

void WebCamTexture::UpdateAll()
{
    const std::vector<WebCamTexture*> textures(Live().begin(), Live().end());
    for (WebCamTexture* t : textures)
        t->UpdateFrame();
}

void WebCamTexture::StopAll()
{
    for (WebCamTexture* t : Live())
        t->Stop();
}
