/*
 * Creates cubemap textures and reads their texels through engine calls. The constructors narrow
 * down to two that do the work, one for a GraphicsFormat and one for a TextureFormat. Each of
 * these runs the base constructor, validates the format and then calls Internal_Create, which
 * turns a failure reported by the engine into a KolviException. A format that fails validation
 * ends construction early, before the engine is asked for a texture.
 */
#include "KolviEngine/Cubemap.h"

#include "KolviEngine/Experimental/Rendering/GraphicsFormatUtility.h"
#include "xk/icall.h"
#include "xk/register.h"

using KolviEngine::TextureFormat;
using KolviEngine::Experimental::Rendering::DefaultFormat;
using KolviEngine::Experimental::Rendering::GraphicsFormat;
using KolviEngine::Experimental::Rendering::TextureCreationFlags;

// clang-format off
XK_BEGIN_ENUM(KolviEngine::CubemapFace, "KolviEngine.CoreModule.dll", "KolviEngine", "CubemapFace", xk::TA_Public)
    XK_ENUM_VALUE(Unknown) XK_ENUM_VALUE(PositiveX) XK_ENUM_VALUE(NegativeX) XK_ENUM_VALUE(PositiveY)
    XK_ENUM_VALUE(NegativeY) XK_ENUM_VALUE(PositiveZ) XK_ENUM_VALUE(NegativeZ)
XK_END_CLASS()
XK_BEGIN_CLASS(KolviEngine::Cubemap, "KolviEngine.CoreModule.dll", "KolviEngine", "Cubemap", xk::TA_Public | xk::TA_Sealed)
    XK_CTOR_SIG(void(int32_t, DefaultFormat, TextureCreationFlags))
    XK_CTOR_SIG(void(int32_t, GraphicsFormat, TextureCreationFlags))
    XK_CTOR_SIG(void(int32_t, GraphicsFormat, TextureCreationFlags, int32_t))
    XK_CTOR_SIG(void(int32_t, TextureFormat, int32_t, void*))
    XK_CTOR_SIG(void(int32_t, TextureFormat, int32_t))
    XK_CTOR_SIG(void(int32_t, TextureFormat, bool, void*))
    XK_CTOR_SIG(void(int32_t, TextureFormat, bool))
    XK_METHOD(get_isReadable, xk::MA_Public | xk::MA_SpecialName | xk::MA_Virtual)
    XK_METHOD(GetPixel, xk::MA_Public)
XK_INTERNAL_CALLS()
    XK_INTERNAL_CALL(Internal_CreateImpl, "KolviEngine.Cubemap::Internal_CreateImpl(KolviEngine.Cubemap,System.Int32,System.Int32,KolviEngine.Experimental.Rendering.GraphicsFormat,KolviEngine.Experimental.Rendering.TextureCreationFlags,System.IntPtr)", int32_t(Ref<Self>, int32_t, int32_t, int32_t, uint32_t, intptr_t))
    XK_INTERNAL_CALL(get_isReadable, "KolviEngine.Cubemap::get_isReadable()", int32_t(Ref<Self>))
    XK_INTERNAL_CALL(GetPixelImpl_Injected, "KolviEngine.Cubemap::GetPixelImpl_Injected(System.Int32,System.Int32,System.Int32,KolviEngine.Color&)", void(Ref<Self>, int32_t, int32_t, int32_t, KolviEngine::Color*))
XK_END_CLASS()
    // clang-format on

    namespace KolviEngine
{
    using namespace xk::literals;
    using Experimental::Rendering::FormatUsage;
    using Experimental::Rendering::GraphicsFormatUtility;

    // Resolves the default format to a concrete GraphicsFormat; the argument's enum type then
    // picks the next overload.
    void Cubemap::ctor(int32_t width, DefaultFormat format, TextureCreationFlags flags)
    {
        ctor(width, DefaultGraphicsFormat(format), flags);
    }
    void Cubemap::ctor(int32_t width, GraphicsFormat format, TextureCreationFlags flags)
    {
        ctor(width, format, flags, GenerateAllMips);
    }
    // Texture::ctor has to come first, since validation and creation work on this object. When
    // ValidateFormat returns false the constructor returns normally, so the caller gets an object
    // for which Internal_Create never ran.
    void Cubemap::ctor(int32_t width, GraphicsFormat format, TextureCreationFlags flags, int32_t mipCount)
    {
        Texture::ctor();
        if (!ValidateFormat(format, FormatUsage::Sample))
            return;
        Internal_Create(width, mipCount, format, int32_t(flags), nullptr);
    }
    // The TextureFormat is validated before it is converted. The flags come from the mip count
    // through MipChainFlags, as this overload takes none from the caller.
    void Cubemap::ctor(int32_t width, TextureFormat textureFormat, int32_t mipCount, void* nativeTex)
    {
        Texture::ctor();
        if (!ValidateFormat(textureFormat))
            return;
        // The false asks for the format that is not sRGB; CubemapArray lets its caller choose.
        const GraphicsFormat format = GraphicsFormatUtility::GetGraphicsFormat(textureFormat, false);
        Internal_Create(width, mipCount, format, MipChainFlags(mipCount), nativeTex);
    }
    void Cubemap::ctor(int32_t width, TextureFormat textureFormat, int32_t mipCount)
    {
        ctor(width, textureFormat, mipCount, nullptr);
    }
    // Turns the flag into a mip count: true gives -1 and false gives 1, a single level. The
    // conditional has type int, which selects the int32_t overload; handing on the bool itself
    // would call this same overload again without end.
    void Cubemap::ctor(int32_t width, TextureFormat textureFormat, bool mipChain, void* nativeTex)
    {
        ctor(width, textureFormat, mipChain ? -1 : 1, nativeTex);
    }
    void Cubemap::ctor(int32_t width, TextureFormat textureFormat, bool mipChain)
    {
        ctor(width, textureFormat, mipChain ? -1 : 1, nullptr);
    }

    // The engine answers with an integer, and 0 means it refused the parameters. The enums, flags
    // and pointer are cast to the plain integer types of the internal call's signature.
    void Cubemap::Internal_Create(int32_t ext, int32_t mipCount, GraphicsFormat format, int32_t flags, void* nativeTex)
    {
        if (XK_CALL(Internal_CreateImpl)(this, ext, mipCount, int32_t(format), uint32_t(flags),
                                         reinterpret_cast<intptr_t>(nativeTex)) == 0)
            xk::Throw(xk::New<KolviException>(u"Failed to create cubemap because of invalid parameters."_s));
    }

    // The internal call returns an int32_t, so any nonzero answer counts as true.
    bool Cubemap::get_isReadable()
    {
        return XK_CALL(get_isReadable)(this) != 0;
    }
    Color Cubemap::GetPixel(CubemapFace face, int32_t x, int32_t y)
    {
        // Must precede the internal call, so that a texture without readable data throws here
        // instead of being sampled.
        ThrowIfNotReadable();
        Color color;
        // The colour comes back through the pointer argument, and the face travels as its enum
        // number, for example 3 for NegativeY.
        XK_CALL(GetPixelImpl_Injected)(this, int32_t(face), x, y, &color);
        return color;
    }
} // namespace KolviEngine
