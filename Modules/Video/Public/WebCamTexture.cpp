/*
 * Turns the platform's camera list into uniquely named records, opens the chosen camera and copies
 * its pictures into a video texture. SetRequested only stores the wish; StartCapture looks the
 * device up, opens it, sizes the video memory to it and fixes a start time. From then on Update
 * derives the frame number from the time since that start, reads that frame and uploads it. Pause
 * stops only this counting, while Stop also drops the camera and the video memory. Script reads go
 * through GetPixels32, which flips the rows.
 */
#include "Modules/Video/Public/WebCamTexture.h"

#include "Runtime/Graphics/ScreenManager.h"
#include "Runtime/Graphics/ScreenOrientation.h"
#include "Runtime/Graphics/SharedTextureData.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Core/Services/ShellServices.h"

#include "platform/media/CameraDevices.h"

#include <algorithm>
#include <cmath>
#include <cstring>

IMPLEMENT_REGISTER_CLASS_WITH_CALLBACKS(WebCamTexture, "WebCamTexture", "Audio", 158, nullptr, nullptr, nullptr)

namespace
{
    // The camera lookup's messages carry the video textures' source name.
    const char* const kVideoTextureSource = "Runtime/Video/VideoTexture";

    // StartCapture and Update must both take their time from here, because the frame number is the
    // difference of the two readings. Without a time manager it is 0.
    double Now()
    {
        const TimeManager* time = GetTimeManagerPtr();
        return time != nullptr ? time->GetRealtimeSinceStartup() : 0.0;
    }
} // namespace

WebCamTexture::WebCamTexture(MemLabelId label, ObjectCreationMode mode) : BaseVideoTexture(label, mode) {}

WebCamTexture::~WebCamTexture() = default;

// Stop comes before the base cleanup, so the camera is closed and the video memory released while
// the base part is still whole.
void WebCamTexture::MainThreadCleanup()
{
    Stop();
    Super::MainThreadCleanup();
}

std::vector<WebCamDeviceRecord> MakeWebCamDeviceRecords(const std::vector<media::CameraDeviceInfo>& devices)
{
    std::vector<WebCamDeviceRecord> records;
    for (const media::CameraDeviceInfo& device : devices)
    {
        // The suffixes add up: the third camera of a name is "NAME 1 2".
        std::string candidate = device.name;
        for (int i = 1;; ++i)
        {
            // Depth stream names count as taken too, because FindWebCamDevice matches a request
            // against both names and returns the first hit.
            const bool taken = std::any_of(records.begin(), records.end(),
                                           [&](const WebCamDeviceRecord& r)
                                           { return r.name == candidate || r.depthName == candidate; });
            if (!taken)
                break;
            candidate += " " + std::to_string(i);
        }
        WebCamDeviceRecord record;
        record.name = candidate;
        record.deviceName = device.name;
        // A front camera that also takes a focus point gets 1 | 2 = 3; StartCapture reads bit 0
        // back for the rotation.
        record.flags = (device.frontFacing ? 1u : 0u) | (device.autoFocusPointSupported ? 2u : 0u);
        record.kind = device.kind;
        record.resolutions = device.resolutions;
        if (device.kind == media::CameraKind::kColorAndDepth)
            record.depthName = candidate + " DepthData";
        records.push_back(std::move(record));
    }
    return records;
}

int FindWebCamDevice(const std::vector<WebCamDeviceRecord>& records, const std::string& name, bool* isDepth)
{
    if (isDepth != nullptr)
        *isDepth = false;
    // An empty name picks record 0 and leaves isDepth false, even if that camera has a depth
    // stream.
    if (name.empty())
    {
        if (!records.empty())
            return 0;
        DebugStringToFile("No available webcams are found. Either there is no webcam connected, or they are all in "
                          "use by other applications (like Skype).",
                          kVideoTextureSource, 0, kLogMessageFlagError);
        return -1;
    }
    for (size_t i = 0; i < records.size(); ++i)
    {
        if (records[i].name == name || (!records[i].depthName.empty() && records[i].depthName == name))
        {
            if (isDepth != nullptr)
                *isDepth = records[i].depthName == name;
            return int(i);
        }
    }
    DebugStringToFile(("Cannot find webcam device " + name + ".").c_str(), kVideoTextureSource, 0,
                      kLogMessageFlagError);
    return -1;
}

void WebCamTexture::SetRequested(const std::string& device, int width, int height, int fps)
{
    // The list is read afresh at each call, and a capture that is already open is not touched: new
    // values count once StartCapture opens a camera again.
    const std::vector<WebCamDeviceRecord> records = MakeWebCamDeviceRecords(media::ListCameraDevices());
    if (!device.empty())
        m_Device = device;
    else
        m_Device = records.empty() ? "no camera available." : records.front().name;
    m_RequestedWidth = width;
    m_RequestedHeight = height;
    m_RequestedFps = fps;
}

// Facing matters only in landscape, where front and back differ by half a turn: landscape left
// gives 180 for the front camera and 0 for the back one.
int32_t WebCamRotationDegrees(int orientation, bool frontFacing)
{
    switch (orientation)
    {
    case kPortrait:
        return 90;
    case kPortraitUpsideDown:
        return 270;
    case kLandscapeLeft:
        return frontFacing ? 180 : 0;
    case kLandscapeRight:
        return frontFacing ? 0 : 180;
    default:
        // Stopping the program here, as a broken invariant, would take the player down for a
        // question a script may ask before the view knows its orientation.
        return 0;
    }
}

int32_t WebCamTexture::GetVideoRotationAngle() const
{
    const ScreenManager* screen = GetScreenManagerPtr();
    return screen != nullptr ? WebCamRotationDegrees(screen->GetScreenOrientation(), m_FrontFacing) : 0;
}

bool WebCamTexture::StartCapture()
{
    // A camera kept open by Pause skips lookup, permission and memory setup, so resuming goes
    // straight to the focus point and the clock.
    if (m_Capture == nullptr)
    {
        const std::vector<WebCamDeviceRecord> records = MakeWebCamDeviceRecords(media::ListCameraDevices());
        const int index = FindWebCamDevice(records, m_Device, nullptr);
        if (index < 0)
        {
            // No device of that name: the texture plays without pictures.
            m_Playing = true;
            return false;
        }
        // The platform opens no capture of a camera the user denied (undecided still opens).
        constexpr int32_t kCameraMode = 1, kRefused = 2;
        if (ShellServices::Get().UserAuthorizationState(kCameraMode) == kRefused)
        {
            ErrorString("Cannot start the camera: camera access is denied");
            return false;
        }
        std::string error;
        // Facing is kept from the record because the rotation angle is asked for later, when the
        // records are gone.
        m_FrontFacing = (records[size_t(index)].flags & 1u) != 0;
        // The camera opens by the device list's own name; the unique name with its suffix means
        // nothing to the platform.
        m_Capture = media::OpenCamera(records[size_t(index)].deviceName, m_RequestedWidth, m_RequestedHeight,
                                      double(m_RequestedFps), error);
        if (m_Capture == nullptr)
        {
            ErrorString(("Cannot start the camera: " + error).c_str());
            return false;
        }
        if (!InitVideoMemory(m_Capture->Width(), m_Capture->Height()) || GetDataWidth() != m_Capture->Width())
        {
            // Dropping the capture makes the next Play start over from the lookup rather than
            // resume with a texture of the wrong size.
            m_Capture.reset();
            ErrorString("Cannot make the camera texture");
            return false;
        }
    }
    if (!m_Capture->SetFocusPoint(m_FocusX, m_FocusY))
        m_FocusX = m_FocusY = -1.0f;
    if (!m_Playing)
    {
        m_Playing = true;
        // Sets the start back so that counting resumes one past the last shown frame. After frame
        // 29 at 30 per second the start is Now() - 1.0, and Update computes frame 30; after Stop,
        // m_LastFrame is -1 and counting begins at 0.
        m_StartTime = Now() - (m_LastFrame >= 0 ? double(m_LastFrame + 1) / m_Capture->FrameRate() : 0.0);
        Update();
    }
    return true;
}

void WebCamTexture::SetAutoFocusPoint(float x, float y)
{
    // An open camera is asked first and sees the raw values; only when it accepts is the kept
    // point changed.
    if (m_Capture != nullptr && !m_Capture->SetFocusPoint(x, y))
        return;
    // For example (0.5, 1.2) is stored as (-1, -1): one coordinate outside drops both.
    const bool inside = x >= 0.0f && x <= 1.0f && y >= 0.0f && y <= 1.0f;
    m_FocusX = inside ? x : -1.0f;
    m_FocusY = inside ? y : -1.0f;
}

void WebCamTexture::Pause()
{
    m_Playing = false;
}

void WebCamTexture::Stop()
{
    // The camera is let go (another program may take it); the next Play opens it again.
    if (m_Capture != nullptr)
    {
        m_Capture.reset();
        ReleaseVideoMemory();
    }
    m_Playing = false;
    m_LastFrame = -1;
}

void WebCamTexture::Update()
{
    if (!m_Playing || m_Capture == nullptr)
        return;
    // The small addend keeps a product such as 29.9999999 from being floored to 29 when frame 30
    // is due.
    const int64_t frame = int64_t(std::floor((Now() - m_StartTime) * m_Capture->FrameRate() + 1e-6));
    if (frame == m_LastFrame)
        return;
    // m_LastFrame moves only after an upload, so a failed read is tried again at the next Update.
    if (!m_Capture->Read(frame, m_Frame))
        return;
    const size_t bytes = size_t(m_VideoWidth) * size_t(m_VideoHeight) * 4;
    // A picture sized unlike the texture would overrun it: it is refused.
    if (m_Pixels == nullptr || m_Frame.size() != bytes)
    {
        ErrorString("The camera's picture does not match the camera texture's size");
        return;
    }
    std::memcpy(m_Pixels, m_Frame.data(), bytes);
    UploadTextureData();
    m_LastFrame = frame;
}

bool WebCamTexture::GetPixels32(ColorRGBA32* out, size_t count)
{
    if (!m_Playing || m_Capture == nullptr)
    {
        ErrorString("Cannot get pixels when webcam is not running");
        return false;
    }
    const size_t pixels = size_t(m_VideoWidth) * size_t(m_VideoHeight);
    if (count < pixels || GetImageBuffer() == nullptr)
    {
        ErrorString("Buffer is too small to get image data");
        return false;
    }
    // The buffer's rows run top first; pixel arrays run bottom first.
    const size_t row = size_t(m_VideoWidth);
    const uint8_t* pixelsIn = GetImageBuffer();
    // With 480 rows, buffer row 0 lands in output row 479. The output offset counts colours and
    // the input offset counts bytes, hence the factor 4 on one side only.
    for (int y = 0; y < m_VideoHeight; ++y)
        std::memcpy(out + size_t(m_VideoHeight - 1 - y) * row, pixelsIn + size_t(y) * row * 4, row * 4);
    return true;
}
