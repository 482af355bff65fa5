// The native side of the managed ScreenCapture class.
#include "Modules/ScreenCapture/CaptureScreenshot.h"

#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Scripting/Scripting.h"
#include "Runtime/ScriptingBackend/InternalCallRegistration.h"

namespace
{
    // A new texture of the screen as a wrapper, or null (the capture logged its error).
    ScriptingObjectPtr ScreenCapture_CaptureScreenshotAsTexture(int32_t superSize, int32_t stereoMode)
    {
        Texture2D* texture = ScreenCapture::CaptureScreenshotAsTexture(superSize, stereoMode);
        return texture != nullptr ? Scripting::GetManagedWrapperForObject(texture) : nullptr;
    }
} // namespace

void RegisterScreenCaptureBindings()
{
    Scripting::RegisterInternalCall("KolviEngine.ScreenCapture::CaptureScreenshotAsTexture",
                                    &ScreenCapture_CaptureScreenshotAsTexture);
}
