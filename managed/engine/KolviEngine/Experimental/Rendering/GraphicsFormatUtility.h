#pragma once
// KolviEngine.Experimental.Rendering.GraphicsFormatUtility: conversions between the
// serialized texture and render-texture formats and graphics formats, answered by the
// engine's format catalogue. Any thread the engine's tables allow; scripts call it on the
// main thread.

#include "KolviEngine/Experimental/Rendering/GraphicsFormat.h"
#include "KolviEngine/TextureFormat.h"

namespace KolviEngine::Experimental::Rendering
{
    class GraphicsFormatUtility : public System::Object
    {
        XK_CLASS(GraphicsFormatUtility, System::Object)
      public:
        // The sRGB form only when asked for and the project's colour space is linear.
        static GraphicsFormat GetGraphicsFormat(TextureFormat format, bool isSRGB);
        static GraphicsFormat GetGraphicsFormat(RenderTextureFormat format, bool isSRGB);
        // Default follows the project's colour space, Linear and sRGB ask for that form.
        static GraphicsFormat GetGraphicsFormat(RenderTextureFormat format, RenderTextureReadWrite readWrite);
        static bool IsSRGBFormat(GraphicsFormat format);
        static RenderTextureFormat GetRenderTextureFormat(GraphicsFormat format);
        static bool IsCompressedTextureFormat(TextureFormat format);
    };
} // namespace KolviEngine::Experimental::Rendering
