#pragma once
// KolviEngine.ImageConversion (image "KolviEngine.ImageConversionModule.dll"): PNG and JPEG
// bytes into a Texture2D and a Texture2D's first image out as PNG or JPEG bytes, each one
// internal call.
// - LoadImage: a null texture raises ArgumentNullException("tex"); bytes that are not a
//   decodable PNG or JPEG leave the 8 x 8 error image in the texture and return false.
// - EncodeToPNG / EncodeToJPG: null for a null texture or a failed encoding; a texture that
//   is not readable raises ArgumentException. The quality is clamped to 0..100.
// Main thread.

#include "KolviEngine/Texture.h"
#include "xk/array.h"

namespace KolviEngine
{
    using xk::Ref;

    class ImageConversion : public System::Object
    {
        XK_CLASS(ImageConversion, System::Object)
      public:
        static bool LoadImage(Ref<Texture2D> tex, Ref<xk::Array<uint8_t>> data, bool markNonReadable);
        static bool LoadImage(Ref<Texture2D> tex, Ref<xk::Array<uint8_t>> data);
        static Ref<xk::Array<uint8_t>> EncodeToPNG(Ref<Texture2D> tex);
        static Ref<xk::Array<uint8_t>> EncodeToJPG(Ref<Texture2D> tex, int32_t quality);
        static Ref<xk::Array<uint8_t>> EncodeToJPG(Ref<Texture2D> tex);
    };
} // namespace KolviEngine
