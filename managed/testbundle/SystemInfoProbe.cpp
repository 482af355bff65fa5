/*
 * Start queries the system information once and gathers the answers in a single log line. Values
 * that vary between machines are mostly reduced by two helpers to a word telling whether they are
 * plausible or present, while the model, enums and support flags are logged as they are. The last
 * query may throw, and its exception is turned into a field so that the line is still posted.
 */
#include "SystemInfoProbe.h"

#include "KolviEngine/SystemInfo.h"
#include "TestLogText.h"
#include "xk/exception.h"
#include "xk/register.h"

// clang-format off
XK_BEGIN_CLASS(TestBundle::SystemInfoProbe, "Assembly-CSharp.dll", "", "SystemInfoProbe", xk::TA_Public)
    XK_CTOR()
    XK_METHOD(Start, xk::MA_Private)
XK_END_CLASS()
// clang-format on

namespace TestBundle
{
    namespace
    {
        // Hides the size of a plausible number but keeps a suspicious one readable: 8 gives
        // "positive", 0 gives "0" and -1 gives "-1".
        void AppendPositive(LogLine& line, int32_t value)
        {
            if (value > 0)
                line.Text("positive");
            else
                line.Int(value);
        }
        // Tells a null string from an empty one without logging the text. Null is tested first, as
        // the length can only be read from a real string.
        const char* TextPresence(xk::Ref<System::String> text)
        {
            return !text ? "null" : text->get_Length() > 0 ? "set" : "empty";
        }
    } // namespace

    void SystemInfoProbe::Start()
    {
        using KolviEngine::SystemInfo;
        LogLine line("[SystemInfo] os=");
        line.Text(TextPresence(SystemInfo::get_operatingSystem()));
        line.Text(" family=").Int(SystemInfo::get_operatingSystemFamily());
        line.Text(" processors=");
        AppendPositive(line, SystemInfo::get_processorCount());
        line.Text(" memory=");
        AppendPositive(line, SystemInfo::get_systemMemorySize());
        line.Text(" type=").Int(SystemInfo::get_deviceType());
        line.Text(" model=").Str(SystemInfo::get_deviceModel());
        line.Text(" name=").Text(TextPresence(SystemInfo::get_deviceName()));
        line.Text(" gpu=").Text(TextPresence(SystemInfo::get_graphicsDeviceName()));
        line.Text(" maxTexture=");
        AppendPositive(line, SystemInfo::get_maxTextureSize());
        line.Text(" colorSpace=").Int(int32_t(KolviEngine::QualitySettings::get_activeColorSpace()));
        line.Text(" sortingLayer0=").Int(KolviEngine::SortingLayer::GetLayerValueFromID(0));
        line.Text(" persist=").Bool(SystemInfo::get_graphicsResourcesPersist());
        line.Text(" rgba32=").Bool(SystemInfo::SupportsTextureFormat(KolviEngine::TextureFormat::RGBA32));
        line.Text(" renderRGBA32=")
            .Bool(SystemInfo::SupportsRenderTextureFormat(KolviEngine::RenderTextureFormat::RGBA32));
        try
        {
            // The answer itself is dropped; what counts is whether the value 0 is accepted or
            // refused with an ArgumentException, whose parameter name is then logged.
            SystemInfo::SupportsTextureFormat(KolviEngine::TextureFormat(0));
            line.Text(" format0=accepted");
        }
        catch (const xk::Thrown<System::ArgumentException>& e)
        {
            line.Text(" format0=").Str(e.get()->get_ParamName());
        }
        line.Post();
    }
} // namespace TestBundle
