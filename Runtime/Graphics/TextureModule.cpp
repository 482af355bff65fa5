#include "Runtime/Graphics/TextureModule.h"

#include "Runtime/Graphics/Blitter.h"
#include "Runtime/Graphics/GraphicsFormat.h"
#include "Runtime/Graphics/GraphicsFormatScriptBindings.h"
#include "Runtime/Graphics/Image.h"
#include "Runtime/Graphics/LowerResBlitTexture.h"
#include "Runtime/Graphics/CubemapArrayTexture.h"
#include "Runtime/Graphics/CubemapTexture.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Graphics/Texture2DArray.h"
#include "Runtime/Graphics/Texture3D.h"
#include "Runtime/Graphics/TextureScriptBindings.h"
#include "Runtime/ScriptingBackend/InternalCallRegistration.h"

namespace
{
    // Whole-image conversion between uncompressed graphics formats through the CPU blitter.
    bool BlitGraphicsFormatImage(GraphicsFormat srcFormat, const void* src, int srcRowBytes, GraphicsFormat dstFormat,
                                 void* dst, int dstRowBytes, int width, int height)
    {
        const TextureFormat from = TextureFormat(GetGraphicsFormatTextureFormat(srcFormat));
        const TextureFormat to = TextureFormat(GetGraphicsFormatTextureFormat(dstFormat));
        ImageReference source(width, height, srcRowBytes, from, const_cast<void*>(src));
        ImageReference destination(width, height, dstRowBytes, to, dst);
        if (source.GetImageData() == nullptr || destination.GetImageData() == nullptr)
            return false;
        return BlitterBlit(source, destination, kBlitCopy);
    }
} // namespace

void RegisterTextureClasses()
{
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
    GraphicsFormatConversionSeams& conversion = GetGraphicsFormatConversionSeams();
    if (conversion.blitImage == nullptr)
        conversion.blitImage = &BlitGraphicsFormatImage;
}
