#pragma once
// KolviEngine.RenderTexture: the managed wrapper of a render target that cameras and
// drawing commands render into, that can be made the active target, and whose pixels
// Texture2D.ReadPixels copies back. Its size, formats and flags are settings of the
// engine's render texture until its GPU surfaces exist (made on first use: as a camera's
// target or the active target); afterwards the engine refuses changes with a message.
// Also the pool of temporary render textures. Main thread only.

#include "KolviEngine/RenderTextureDescriptor.h"
#include "KolviEngine/Texture.h"

namespace KolviEngine
{
    class RenderTexture : public Texture
    {
        XK_CLASS(RenderTexture, Texture)
      public:
        void ctor(RenderTextureDescriptor desc);
        // A copy of another render texture's settings (a null or destroyed texture throws
        // ArgumentNullException).
        void ctor(Ref<RenderTexture> textureToCopy);
        void ctor(int32_t width, int32_t height, int32_t depth, Experimental::Rendering::GraphicsFormat format);
        void ctor(int32_t width, int32_t height, int32_t depth, Experimental::Rendering::GraphicsFormat format,
                  int32_t mipCount);
        void ctor(int32_t width, int32_t height, int32_t depth, Experimental::Rendering::DefaultFormat format);
        void ctor(int32_t width, int32_t height, int32_t depth, RenderTextureFormat format,
                  RenderTextureReadWrite readWrite);
        void ctor(int32_t width, int32_t height, int32_t depth, RenderTextureFormat format);
        // The default colour format, depth bits as given.
        void ctor(int32_t width, int32_t height, int32_t depth);
        void ctor(int32_t width, int32_t height, int32_t depth, RenderTextureFormat format, int32_t mipCount);

        int32_t get_width() override;
        void set_width(int32_t value) override;
        int32_t get_height() override;
        void set_height(int32_t value) override;
        // Depth-buffer bits: 0 or less none, up to 16 a 16-bit buffer, more a 24-bit one.
        void set_depth(int32_t bits);
        Experimental::Rendering::GraphicsFormat get_graphicsFormat();
        void set_graphicsFormat(Experimental::Rendering::GraphicsFormat value);
        RenderTextureFormat get_format();
        void SetSRGBReadWrite(bool srgb);
        // Null is the back buffer.
        static Ref<RenderTexture> get_active();
        static void set_active(Ref<RenderTexture> value);
        RenderTextureDescriptor get_descriptor();
        void set_descriptor(RenderTextureDescriptor value);

        // The graphics format the device can render for the request; a warning names both
        // formats when it had to differ.
        static Experimental::Rendering::GraphicsFormat GetCompatibleFormat(RenderTextureFormat renderTextureFormat,
                                                                           RenderTextureReadWrite readWrite);
        // ArgumentException naming the first unusable field.
        static void ValidateRenderTextureDesc(RenderTextureDescriptor desc);

        // From the pool (null when it has none); a size below 1 is relative to the screen.
        static Ref<RenderTexture> GetTemporary(RenderTextureDescriptor desc);
        static Ref<RenderTexture> GetTemporary(int32_t width, int32_t height, int32_t depthBuffer,
                                               RenderTextureFormat format);
        static Ref<RenderTexture> GetTemporary(int32_t width, int32_t height);
        static void ReleaseTemporary(Ref<RenderTexture> temp);

      private:
        static Ref<RenderTexture> GetTemporaryImpl(int32_t width, int32_t height, int32_t depthBuffer,
                                                   Experimental::Rendering::GraphicsFormat format, int32_t antiAliasing,
                                                   int32_t memoryless, int32_t vrUsage, bool useDynamicScale);
        void Internal_Create();
    };
} // namespace KolviEngine
