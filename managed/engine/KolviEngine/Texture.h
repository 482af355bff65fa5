#pragma once
// KolviEngine.Texture and KolviEngine.Texture2D: the managed wrappers of the engine's
// textures. Sizes, sampling state and readability come from the native texture; Texture2D
// adds its stored format, single-pixel reads and writes, whole-mip colour arrays and
// Apply. Pixel calls on a texture that keeps no CPU copy raise the engine's exception.

#include "KolviEngine/Color.h"
#include "KolviEngine/Color32.h"
#include "KolviEngine/Object.h"
#include "KolviEngine/Vector2.h"
#include "xk/array.h"

namespace KolviEngine
{
    class Texture : public Object
    {
        XK_CLASS(Texture, Object)
      public:
        int32_t get_width();
        int32_t get_height();
        int32_t get_mipmapCount();
        virtual bool get_isReadable();
        int32_t get_wrapMode();
        void set_wrapMode(int32_t value);
        int32_t get_filterMode();
        void set_filterMode(int32_t value);
        Vector2 get_texelSize();
    };

    class Texture2D : public Texture
    {
        XK_CLASS(Texture2D, Texture)
      public:
        int32_t get_format();
        bool get_isReadable() override;
        static Ref<Texture2D> get_whiteTexture();
        Color GetPixel(int32_t x, int32_t y);
        void SetPixel(int32_t x, int32_t y, Color color);
        Ref<xk::Array<Color32>> GetPixels32();
        void SetPixels32(Ref<xk::Array<Color32>> colors);
        void Apply();
    };
} // namespace KolviEngine
