/*
 * Answers script queries about the device, graphics support, sorting layers and the active color
 * space by forwarding each to an engine internal call. Nothing is cached, so a repeated read is a
 * repeated call. Numbers and strings pass through unchanged, while yes/no answers arrive as
 * int32_t and are turned into bool here. The two format queries are the only ones that check their
 * argument, and they do so before the engine sees it.
 */
#include "KolviEngine/SystemInfo.h"

#include "xk/exception.h"
#include "xk/icall.h"
#include "xk/register.h"

using namespace xk::literals;

// clang-format off
XK_BEGIN_CLASS(KolviEngine::SystemInfo, "KolviEngine.CoreModule.dll", "KolviEngine", "SystemInfo", xk::TA_Public | xk::TA_Sealed)
    XK_METHOD(get_operatingSystem, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_operatingSystemFamily, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_processorCount, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_systemMemorySize, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_deviceName, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_deviceModel, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_deviceType, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_graphicsMemorySize, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_graphicsDeviceName, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_graphicsShaderLevel, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_supportsComputeShaders, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_maxTextureSize, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_supportsAsyncGPUReadback, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_graphicsResourcesPersist, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(SupportsRenderTextureFormat, xk::MA_Public)
    XK_METHOD(SupportsTextureFormat, xk::MA_Public)
XK_INTERNAL_CALLS()
    XK_INTERNAL_CALL(GetOperatingSystem, "KolviEngine.SystemInfo::GetOperatingSystem()", Ref<System::String>())
    XK_INTERNAL_CALL(GetOperatingSystemFamily, "KolviEngine.SystemInfo::GetOperatingSystemFamily()", int32_t())
    XK_INTERNAL_CALL(GetProcessorCount, "KolviEngine.SystemInfo::GetProcessorCount()", int32_t())
    XK_INTERNAL_CALL(GetPhysicalMemoryMB, "KolviEngine.SystemInfo::GetPhysicalMemoryMB()", int32_t())
    XK_INTERNAL_CALL(GetDeviceName, "KolviEngine.SystemInfo::GetDeviceName()", Ref<System::String>())
    XK_INTERNAL_CALL(GetDeviceModel, "KolviEngine.SystemInfo::GetDeviceModel()", Ref<System::String>())
    XK_INTERNAL_CALL(GetDeviceType, "KolviEngine.SystemInfo::GetDeviceType()", int32_t())
    XK_INTERNAL_CALL(GetGraphicsMemorySize, "KolviEngine.SystemInfo::GetGraphicsMemorySize()", int32_t())
    XK_INTERNAL_CALL(GetGraphicsDeviceName, "KolviEngine.SystemInfo::GetGraphicsDeviceName()", Ref<System::String>())
    XK_INTERNAL_CALL(GetGraphicsShaderLevel, "KolviEngine.SystemInfo::GetGraphicsShaderLevel()", int32_t())
    XK_INTERNAL_CALL(SupportsComputeShaders, "KolviEngine.SystemInfo::SupportsComputeShaders()", int32_t())
    XK_INTERNAL_CALL(GetMaxTextureSize, "KolviEngine.SystemInfo::GetMaxTextureSize()", int32_t())
    XK_INTERNAL_CALL(SupportsAsyncGPUReadback, "KolviEngine.SystemInfo::SupportsAsyncGPUReadback()", int32_t())
    XK_INTERNAL_CALL(HasRenderTextureNative, "KolviEngine.SystemInfo::HasRenderTextureNative(KolviEngine.RenderTextureFormat)", int32_t(int32_t))
    XK_INTERNAL_CALL(SupportsTextureFormatNative, "KolviEngine.SystemInfo::SupportsTextureFormatNative(KolviEngine.TextureFormat)", int32_t(int32_t))
XK_END_CLASS()
XK_BEGIN_STRUCT(KolviEngine::SortingLayer, "KolviEngine.CoreModule.dll", "KolviEngine", "SortingLayer", xk::TA_Public | xk::TA_Sealed)
    XK_FIELD(m_Id, xk::FA_Private)
    XK_METHOD(GetLayerValueFromID, xk::MA_Public)
XK_INTERNAL_CALLS()
    XK_INTERNAL_CALL(GetLayerValueFromID, "KolviEngine.SortingLayer::GetLayerValueFromID(System.Int32)", int32_t(int32_t))
XK_END_CLASS()
XK_BEGIN_ENUM(KolviEngine::ColorSpace, "KolviEngine.CoreModule.dll", "KolviEngine", "ColorSpace", xk::TA_Public)
    XK_ENUM_VALUE(Uninitialized) XK_ENUM_VALUE(Gamma) XK_ENUM_VALUE(Linear)
XK_END_CLASS()
XK_BEGIN_CLASS(KolviEngine::QualitySettings, "KolviEngine.CoreModule.dll", "KolviEngine", "QualitySettings", xk::TA_Public | xk::TA_Sealed)
    XK_METHOD(get_activeColorSpace, xk::MA_Public | xk::MA_SpecialName)
XK_INTERNAL_CALLS()
    XK_INTERNAL_CALL(get_activeColorSpace, "KolviEngine.QualitySettings::get_activeColorSpace()", int32_t())
XK_END_CLASS()
    // clang-format on

    namespace KolviEngine
{
    Ref<System::String> SystemInfo::get_operatingSystem()
    {
        return XK_CALL(GetOperatingSystem)();
    }
    // Handed out as a plain number, not an enum, so callers compare it with integer values.
    int32_t SystemInfo::get_operatingSystemFamily()
    {
        return XK_CALL(GetOperatingSystemFamily)();
    }
    int32_t SystemInfo::get_processorCount()
    {
        return XK_CALL(GetProcessorCount)();
    }
    // The internal call carries the unit in its name: megabytes, not bytes, so 8 GB would read as
    // 8192. No conversion happens here.
    int32_t SystemInfo::get_systemMemorySize()
    {
        return XK_CALL(GetPhysicalMemoryMB)();
    }
    Ref<System::String> SystemInfo::get_deviceName()
    {
        return XK_CALL(GetDeviceName)();
    }
    Ref<System::String> SystemInfo::get_deviceModel()
    {
        return XK_CALL(GetDeviceModel)();
    }
    // A raw number like the operating system family; no range check is made on the way out.
    int32_t SystemInfo::get_deviceType()
    {
        return XK_CALL(GetDeviceType)();
    }
    // Passed on in whatever unit the engine reports; any scaling is up to the caller.
    int32_t SystemInfo::get_graphicsMemorySize()
    {
        return XK_CALL(GetGraphicsMemorySize)();
    }
    Ref<System::String> SystemInfo::get_graphicsDeviceName()
    {
        return XK_CALL(GetGraphicsDeviceName)();
    }
    int32_t SystemInfo::get_graphicsShaderLevel()
    {
        return XK_CALL(GetGraphicsShaderLevel)();
    }
    // The internal call returns int32_t, and any value other than zero counts as support. This is
    // looser than Sprite's packed test, which accepts 1 alone.
    bool SystemInfo::get_supportsComputeShaders()
    {
        return XK_CALL(SupportsComputeShaders)() != 0;
    }
    int32_t SystemInfo::get_maxTextureSize()
    {
        return XK_CALL(GetMaxTextureSize)();
    }
    bool SystemInfo::get_supportsAsyncGPUReadback()
    {
        return XK_CALL(SupportsAsyncGPUReadback)() != 0;
    }
    // A constant that makes no engine call, so the answer is the same on every device and at any
    // moment.
    bool SystemInfo::get_graphicsResourcesPersist()
    {
        return true;
    }
    // Separates two kinds of no: a value outside the enum raises ArgumentException, while a
    // defined format the device lacks returns false.
    bool SystemInfo::SupportsRenderTextureFormat(RenderTextureFormat format)
    {
        // Tested first because an enum can hold any integer through a cast, and the engine call
        // takes a bare int32_t that no longer shows where it came from. The second exception
        // argument names the offending parameter.
        if (!IsDefinedRenderTextureFormat(format))
            xk::Throw(xk::New<System::ArgumentException>(
                u"Failed SupportsRenderTextureFormat; format is not a valid RenderTextureFormat"_s, u"format"_s));
        return XK_CALL(HasRenderTextureNative)(int32_t(format)) != 0;
    }
    // Follows the render texture query step for step, but with the TextureFormat check and its own
    // internal call. The two enums are numbered separately, so their values must not be swapped
    // between the queries.
    bool SystemInfo::SupportsTextureFormat(TextureFormat format)
    {
        if (!IsDefinedTextureFormat(format))
            xk::Throw(xk::New<System::ArgumentException>(
                u"Failed SupportsTextureFormat; format is not a valid TextureFormat"_s, u"format"_s));
        return XK_CALL(SupportsTextureFormatNative)(int32_t(format)) != 0;
    }

    // Works on the id passed in and does not read m_Id, so no SortingLayer value is needed to ask.
    // An id is not checked here; what an unknown one yields is decided by the engine.
    int32_t SortingLayer::GetLayerValueFromID(int32_t id)
    {
        return XK_CALL(GetLayerValueFromID)(id);
    }

    // The engine's number is cast unchecked, so the ColorSpace values have to match the engine's
    // numbering. The enum also has an Uninitialized value, so code that branches on the result
    // should not assume that anything but Linear is Gamma.
    ColorSpace QualitySettings::get_activeColorSpace()
    {
        return ColorSpace(XK_CALL(get_activeColorSpace)());
    }
} // namespace KolviEngine
