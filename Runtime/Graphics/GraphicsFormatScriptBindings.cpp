/*
 * Managed format queries arrive here as integers, are cast to the engine's format enums, answered
 * by its lookup functions and cast back. The functions keep no state and do not depend on each
 * other. RegisterGraphicsFormatInternalCalls ties each one to its managed name and must run before
 * scripts use them.
 */
#include "Runtime/Graphics/GraphicsFormatScriptBindings.h"

#include "Runtime/GfxDevice/RenderTextureFormatMapping.h"
#include "Runtime/Graphics/Texture.h"
#include "Runtime/GfxDevice/Formats/GraphicsFormat.h"
#include "Runtime/GfxDevice/Formats/TextureFormat.h"
#include "Runtime/ScriptingBackend/InternalCallRegistration.h"

namespace
{
    int32_t GraphicsFormatUtility_GetGraphicsFormat_Native_TextureFormat(int32_t format, int32_t isSRGB)
    {
        // Any non-zero flag requests the sRGB form.
        return int32_t(GetGraphicsFormat(TextureFormat(format), isSRGB != 0));
    }
    // Read-write mode 0 asks for sRGB exactly when the project's colour space is linear,
    // which is the rule for an sRGB request; mode 1 is the linear form.
    int32_t GraphicsFormatUtility_GetGraphicsFormat_Native_RenderTextureFormat(int32_t format, int32_t isSRGB)
    {
        // The flag is inverted on its way to a read-write mode: isSRGB 1 passes mode 0, and isSRGB
        // 0 passes mode 1.
        return int32_t(GetGraphicsFormat_RenderTextureFormat(format, isSRGB != 0 ? 0 : 1));
    }
    int32_t GraphicsFormatUtility_IsSRGBFormat(int32_t format)
    {
        // Booleans go back to managed code as exactly 1 or 0 in a 32-bit integer.
        return IsSRGBFormat(GraphicsFormat(format)) ? 1 : 0;
    }
    int32_t GraphicsFormatUtility_GetRenderTextureFormat(int32_t format)
    {
        return int32_t(GetRenderTextureFormat(GraphicsFormat(format)));
    }
    int32_t GraphicsFormatUtility_IsCompressedTextureFormat(int32_t format)
    {
        // Takes a TextureFormat, unlike the two queries above, which take a GraphicsFormat; the
        // same integer means different things in the two enums.
        return IsCompressedTextureFormat(TextureFormat(format)) ? 1 : 0;
    }
} // namespace

void RegisterGraphicsFormatInternalCalls()
{
    using Scripting::RegisterInternalCall;
    // This function and the next have the same parameter types, so only the suffix in the name
    // tells them apart.
    RegisterInternalCall(
        "KolviEngine.Experimental.Rendering.GraphicsFormatUtility::GetGraphicsFormat_Native_TextureFormat",
        &GraphicsFormatUtility_GetGraphicsFormat_Native_TextureFormat);
    RegisterInternalCall(
        "KolviEngine.Experimental.Rendering.GraphicsFormatUtility::GetGraphicsFormat_Native_RenderTextureFormat",
        &GraphicsFormatUtility_GetGraphicsFormat_Native_RenderTextureFormat);
    RegisterInternalCall("KolviEngine.Experimental.Rendering.GraphicsFormatUtility::IsSRGBFormat",
                         &GraphicsFormatUtility_IsSRGBFormat);
    RegisterInternalCall("KolviEngine.Experimental.Rendering.GraphicsFormatUtility::GetRenderTextureFormat",
                         &GraphicsFormatUtility_GetRenderTextureFormat);
    RegisterInternalCall("KolviEngine.Experimental.Rendering.GraphicsFormatUtility::IsCompressedTextureFormat",
                         &GraphicsFormatUtility_IsCompressedTextureFormat);
}
