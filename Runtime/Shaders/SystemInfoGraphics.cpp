/*
 * Answers questions about the graphics device from the GraphicsCaps record and exposes the same
 * answers to scripts. A script call enters one of the SystemInfo_ wrappers, which converts between
 * script integers and native types and forwards to the SystemInfo function that reads the record.
 * The wrappers reach the scripting runtime through a registrar function that is handed over once.
 * Answers are not cached, so a change to the record shows in the next call.
 */
#include "Runtime/Shaders/SystemInfoGraphics.h"

#include "Runtime/GfxDevice/GraphicsUtilities.h"
#include "Runtime/GfxDevice/RenderTextureFormatMapping.h"
#include "Runtime/GfxDevice/Formats/GraphicsFormat.h"
#include "Runtime/GfxDevice/Formats/TextureFormat.h"
#include "Runtime/Scripting/Scripting.h"
#include "Runtime/ScriptingBackend/InternalCallRegistration.h"
#include "Runtime/ScriptingBackend/Xenkap/ScriptingApi_Xenkap.h"
#include "Runtime/ScriptingBackend/Xenkap/ScriptingNativeApi_Xenkap.inline.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"

namespace
{
    // Fallback formats stand in only where they look alike: never for floating-point or
    // block-compressed formats.
    int CompatibilityFor(GraphicsFormat format)
    {
        // The result goes to GraphicsCaps::IsFormatSupported as its last argument: 0 demands the
        // format itself, 1 lets its fallback count. A half-float format gives 0, while plain 8-bit
        // RGB gives 1.
        return IsFloatFormat(format) || IsCompressedFormat(format) ? 0 : 1;
    }

    int32_t SystemInfo_GetGraphicsMemorySize()
    {
        return SystemInfo::GetGraphicsMemorySize();
    }
    ScriptingStringPtr SystemInfo_GetGraphicsDeviceName()
    {
        // Kept in a local so that the characters stay valid while the script string is built; the
        // explicit length spares a search for a terminator.
        const core::string name = SystemInfo::GetGraphicsDeviceName();
        return ScriptingStringNewLength(name.data(), name.size());
    }
    int32_t SystemInfo_GetGraphicsShaderLevel()
    {
        return SystemInfo::GetGraphicsShaderLevel();
    }
    // Yes/no answers cross to scripts as 32-bit integers, with true becoming 1 and false 0; the
    // other wrappers around bool functions do the same.
    int32_t SystemInfo_SupportsComputeShaders()
    {
        return SystemInfo::SupportsComputeShaders();
    }
    int32_t SystemInfo_HasRenderTextureNative(int32_t format)
    {
        return SystemInfo::HasRenderTextureNative(format);
    }
    int32_t SystemInfo_SupportsTextureFormatNative(int32_t format)
    {
        return SystemInfo::SupportsTextureFormatNative(format);
    }
    int32_t SystemInfo_GetMaxTextureSize()
    {
        return SystemInfo::GetMaxTextureSize();
    }
    int32_t SystemInfo_SupportsAsyncGPUReadback()
    {
        return SystemInfo::SupportsAsyncGPUReadback();
    }
    int32_t SystemInfo_IsFormatSupported(int32_t format, int32_t usage)
    {
        // The cast turns negative script values into large unsigned ones: -1 becomes 0xFFFFFFFF,
        // which the single upper-bound test in SystemInfo::IsFormatSupported then rejects.
        return SystemInfo::IsFormatSupported(uint32_t(format), usage);
    }
    int32_t SystemInfo_GetCompatibleFormat(int32_t format, int32_t usage)
    {
        return int32_t(SystemInfo::GetCompatibleFormat(uint32_t(format), usage));
    }
    int32_t SystemInfo_GetGraphicsFormat(int32_t kind)
    {
        return int32_t(SystemInfo::GetGraphicsFormat(kind));
    }

    // Binds script method names to the wrappers. Each string has to match the script declaration
    // exactly, and a wrapper's parameters have to match that declaration too, because the binding
    // is made by name.
    void RegisterSystemInfoCalls()
    {
        using Scripting::RegisterInternalCall;
        RegisterInternalCall("KolviEngine.SystemInfo::GetGraphicsMemorySize", &SystemInfo_GetGraphicsMemorySize);
        RegisterInternalCall("KolviEngine.SystemInfo::GetGraphicsDeviceName", &SystemInfo_GetGraphicsDeviceName);
        RegisterInternalCall("KolviEngine.SystemInfo::GetGraphicsShaderLevel", &SystemInfo_GetGraphicsShaderLevel);
        RegisterInternalCall("KolviEngine.SystemInfo::SupportsComputeShaders", &SystemInfo_SupportsComputeShaders);
        RegisterInternalCall("KolviEngine.SystemInfo::HasRenderTextureNative", &SystemInfo_HasRenderTextureNative);
        RegisterInternalCall("KolviEngine.SystemInfo::SupportsTextureFormatNative",
                             &SystemInfo_SupportsTextureFormatNative);
        RegisterInternalCall("KolviEngine.SystemInfo::GetMaxTextureSize", &SystemInfo_GetMaxTextureSize);
        RegisterInternalCall("KolviEngine.SystemInfo::SupportsAsyncGPUReadback", &SystemInfo_SupportsAsyncGPUReadback);
        RegisterInternalCall("KolviEngine.SystemInfo::IsFormatSupported", &SystemInfo_IsFormatSupported);
        RegisterInternalCall("KolviEngine.SystemInfo::GetCompatibleFormat", &SystemInfo_GetCompatibleFormat);
        RegisterInternalCall("KolviEngine.SystemInfo::GetGraphicsFormat", &SystemInfo_GetGraphicsFormat);
    }
} // namespace

namespace SystemInfo
{
    int32_t GetGraphicsMemorySize()
    {
        return int32_t(GetGraphicsCaps().videoMemoryMB);
    }
    core::string GetGraphicsDeviceName()
    {
        return core::string(GetGraphicsCaps().rendererString.c_str());
    }
    int32_t GetGraphicsShaderLevel()
    {
        // The :: is needed: inside this namespace the plain name would find the function being
        // defined, which takes no argument.
        return ::GetGraphicsShaderLevel(GetGraphicsCaps().shaderCaps);
    }
    bool SupportsComputeShaders()
    {
        // Compute support is bit 14 of the shader capability mask: 0x4000 alone answers true,
        // 0x3FFF answers false.
        return (GetGraphicsCaps().shaderCaps & (1u << 14)) != 0;
    }
    bool HasRenderTextureNative(int32_t renderTextureFormat)
    {
        // The render-texture number is mapped to a GraphicsFormat first. The default kind maps to
        // the record's default LDR format, so its answer follows that field.
        const GraphicsFormat format =
            GraphicsFormat(GetGraphicsFormatForRenderTextureFormat(renderTextureFormat, false));
        return GetGraphicsCaps().IsFormatSupported(format, kUsageRender, CompatibilityFor(format));
    }
    bool SupportsTextureFormatNative(int32_t textureFormat)
    {
        // Same scheme as HasRenderTextureNative, but asks about sampling, so a format can pass
        // here and fail there.
        const GraphicsFormat format = GetTextureGraphicsFormat(TextureFormat(textureFormat), 0);
        return GetGraphicsCaps().IsFormatSupported(format, kUsageSample, CompatibilityFor(format));
    }
    int32_t GetMaxTextureSize()
    {
        return GetGraphicsCaps().maxTextureSize;
    }
    bool SupportsAsyncGPUReadback()
    {
        return GetGraphicsCaps().supportsAsyncGPUReadback;
    }
    bool IsFormatSupported(uint32_t graphicsFormat, int32_t usage)
    {
        // Values come straight from scripts, so they are checked before the cast to the enum. The
        // count itself is already out of range.
        if (graphicsFormat >= uint32_t(kGraphicsFormatCount))
            return false;
        return GetGraphicsCaps().IsFormatSupportedForScripting(GraphicsFormat(graphicsFormat), usage);
    }
    uint32_t GetCompatibleFormat(uint32_t graphicsFormat, int32_t usage)
    {
        // An out-of-range value yields kFormatNone, which callers can treat as no match.
        if (graphicsFormat >= uint32_t(kGraphicsFormatCount))
            return kFormatNone;
        return GetGraphicsCaps().FindCompatibleFormat(GraphicsFormat(graphicsFormat), usage);
    }
    uint32_t GetGraphicsFormat(int32_t defaultFormatKind)
    {
        // Has no range check of its own; an unknown kind such as 99 is answered with kFormatNone
        // by the record.
        return GetGraphicsCaps().GetDefaultFormat(defaultFormatKind);
    }
} // namespace SystemInfo

void RegisterSystemInfoGraphicsInternalCalls()
{
    // Ensures the registrar is added once, however many times start-up code calls this.
    static bool s_Registered = false;
    if (s_Registered)
        return;
    s_Registered = true;
    AddInternalCallRegistrar(&RegisterSystemInfoCalls);
}
