#pragma once
// KolviEngine.Texture and KolviEngine.Texture2D: the managed wrappers of the engine's
// textures. A managed texture holds nothing but its native pointer; sizes, formats, pixels
// and sampling state live in the native texture.
//
// Creation: a constructor validates the format (an unsupported, uncompressed format logs
// an error and leaves the object without a native texture), then one creation internal
// call makes the native texture and binds it; a refused creation throws KolviException.
// Pixel access: members that need the CPU copy check isReadable first and throw the
// non-readable KolviException; GetPixels, GetPixels32 and SetPixels32 leave that check to
// the engine, which raises the same failure. Pixel writes reach the GPU only on Apply.
// Main thread only.

#include "KolviEngine/Color.h"
#include "KolviEngine/Color32.h"
#include "KolviEngine/EngineHooks.h"
#include "KolviEngine/Experimental/Rendering/GraphicsFormat.h"
#include "KolviEngine/NativeArray.h"
#include "KolviEngine/Object.h"
#include "KolviEngine/Rect.h"
#include "KolviEngine/TextureFormat.h"
#include "KolviEngine/Vector2.h"
#include "xk/array.h"

namespace KolviEngine
{
    class Texture : public Object
    {
        XK_CLASS(Texture, Object)
      public:
        // A mip count asking for the full chain.
        static inline constinit int32_t GenerateAllMips = -1;

        // The data's size; a texture kind that does not override the setters refuses them
        // with NotImplementedException.
        virtual int32_t get_width();
        virtual void set_width(int32_t value);
        virtual int32_t get_height();
        virtual void set_height(int32_t value);
        virtual bool get_isReadable();
        int32_t get_mipmapCount();
        int32_t get_wrapMode();
        void set_wrapMode(int32_t value);
        int32_t get_filterMode();
        void set_filterMode(int32_t value);
        Vector2 get_texelSize();

        int32_t GetDataWidth();
        int32_t GetDataHeight();
        // True when the device samples the format; an unsupported compressed format is
        // accepted with a warning (it is decompressed), any other one refused with an error.
        bool ValidateFormat(TextureFormat format);
        bool ValidateFormat(Experimental::Rendering::GraphicsFormat format, Experimental::Rendering::FormatUsage usage);
        // The exception a pixel member throws for a texture without a CPU copy (returned,
        // not thrown).
        static Ref<KolviException> CreateNonReadableException(Ref<Texture> t);

      protected:
        void ThrowIfNotReadable();
        // The device's default graphics format of a kind (the creation forms that take one).
        static Experimental::Rendering::GraphicsFormat
        DefaultGraphicsFormat(Experimental::Rendering::DefaultFormat format);
        // The flags the TextureFormat constructors pass: the mip chain unless one level.
        static int32_t MipChainFlags(int32_t mipCount) { return mipCount != 1 ? 1 : 0; }
    };

    class Texture2D : public Texture
    {
        XK_CLASS(Texture2D, Texture)
      public:
        void ctor(int32_t width, int32_t height, TextureFormat textureFormat, int32_t mipCount, bool linear,
                  void* nativeTex);
        void ctor(int32_t width, int32_t height, TextureFormat textureFormat, bool mipChain, bool linear);
        void ctor(int32_t width, int32_t height, TextureFormat textureFormat, bool mipChain);
        // RGBA32 with a full mip chain, sRGB.
        void ctor(int32_t width, int32_t height);

        int32_t get_format();
        bool get_isReadable() override;
        static Ref<Texture2D> get_whiteTexture();

        Color GetPixel(int32_t x, int32_t y);
        void SetPixel(int32_t x, int32_t y, Color color);
        Color GetPixelBilinear(float u, float v);
        void SetPixels(int32_t x, int32_t y, int32_t blockWidth, int32_t blockHeight, Ref<xk::Array<Color>> colors,
                       int32_t miplevel);
        void SetPixels(int32_t x, int32_t y, int32_t blockWidth, int32_t blockHeight, Ref<xk::Array<Color>> colors);
        void SetPixels(Ref<xk::Array<Color>> colors);
        Ref<xk::Array<Color>> GetPixels(int32_t x, int32_t y, int32_t blockWidth, int32_t blockHeight,
                                        int32_t miplevel);
        Ref<xk::Array<Color>> GetPixels(int32_t miplevel);
        Ref<xk::Array<Color>> GetPixels();
        Ref<xk::Array<Color32>> GetPixels32(int32_t miplevel);
        Ref<xk::Array<Color32>> GetPixels32();
        void SetPixels32(Ref<xk::Array<Color32>> colors, int32_t miplevel);
        void SetPixels32(Ref<xk::Array<Color32>> colors);
        void SetPixels32(int32_t x, int32_t y, int32_t blockWidth, int32_t blockHeight, Ref<xk::Array<Color32>> colors,
                         int32_t miplevel);
        void SetPixels32(int32_t x, int32_t y, int32_t blockWidth, int32_t blockHeight, Ref<xk::Array<Color32>> colors);
        void Apply(bool updateMipmaps, bool makeNoLongerReadable);
        void Apply();
        bool Resize(int32_t width, int32_t height);
        bool Resize(int32_t width, int32_t height, TextureFormat format, bool hasMipMap);
        // Copies the rectangle of the active render target into the CPU copy at
        // (destX, destY); nothing reaches the GPU until Apply.
        void ReadPixels(Rect source, int32_t destX, int32_t destY, bool recalculateMipMaps);
        void ReadPixels(Rect source, int32_t destX, int32_t destY);
        void LoadRawTextureData(void* data, int32_t size);
        Ref<xk::Array<uint8_t>> GetRawTextureData();
        // The CPU copy of image 0 as T elements: the array aliases the texture's memory,
        // owns nothing and is valid until the texture changes its storage.
        template <class T> Kolvi::Collections::NativeArray<T> GetRawTextureData()
        {
            ThrowIfNotReadable();
            void* data = GetWritableImageData(0);
            const int64_t size = GetRawImageDataSize();
            return Kolvi::Collections::NativeArray<T>::NativeArrayOverMemory(data, int32_t(size / int64_t(sizeof(T))),
                                                                             Kolvi::Collections::Allocator::None);
        }

      private:
        void Internal_Create(int32_t w, int32_t h, int32_t mipCount, Experimental::Rendering::GraphicsFormat format,
                             int32_t flags, void* nativeTex);
        void* GetWritableImageData(int32_t frame);
        int64_t GetRawImageDataSize();
    };
} // namespace KolviEngine
