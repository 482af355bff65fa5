/*
 * Registers the texture classes and queues the registrars that bind the texture and graphics
 * format calls for scripts.
 */
#include "Runtime/Graphics/TextureModule.h"

#include "Runtime/Graphics/GraphicsFormatScriptBindings.h"
#include "Runtime/Graphics/LowerResBlitTexture.h"
#include "Runtime/Graphics/CubemapArrayTexture.h"
#include "Runtime/Graphics/CubemapTexture.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Graphics/Texture2DArray.h"
#include "Runtime/Graphics/Texture3D.h"
#include "Runtime/Graphics/TextureScriptBindings.h"
#include "Runtime/ScriptingBackend/InternalCallRegistration.h"

void RegisterTextureClasses()
{
    // Remembers the first call, so later calls return at once and neither the classes nor the two
    // registrars are added twice. The flag is a plain bool without locking, so concurrent first
    // calls are not kept apart.
    static bool s_Registered = false;
    if (s_Registered)
        return;
    s_Registered = true;
    Texture2D::RegisterClass();
    Cubemap::RegisterClass();
    Texture3D::RegisterClass();
    Texture2DArray::RegisterClass();
    CubemapArray::RegisterClass();
    LowerResBlitTexture::RegisterClass();
    AddInternalCallRegistrar(&RegisterTextureInternalCalls);
    AddInternalCallRegistrar(&RegisterGraphicsFormatInternalCalls);
}
