/*
 * Creates arrays of cubemaps through the engine. As with a single cubemap, the constructors end in
 * one working overload per format kind, which runs the base constructor, validates the format and
 * calls Internal_Create. A rejected format returns early without creating anything, while a
 * refusal by the engine throws. There is no way to pass in a native texture here, but the
 * TextureFormat constructors can choose between linear and sRGB data.
 */
#include "KolviEngine/CubemapArray.h"

#include "KolviEngine/Experimental/Rendering/GraphicsFormatUtility.h"
#include "xk/icall.h"
#include "xk/register.h"

using KolviEngine::TextureFormat;
using KolviEngine::Experimental::Rendering::DefaultFormat;
using KolviEngine::Experimental::Rendering::GraphicsFormat;
using KolviEngine::Experimental::Rendering::TextureCreationFlags;

// clang-format off
XK_BEGIN_CLASS(KolviEngine::CubemapArray, "KolviEngine.CoreModule.dll", "KolviEngine", "CubemapArray", xk::TA_Public | xk::TA_Sealed)
    XK_CTOR_SIG(void(int32_t, int32_t, DefaultFormat, TextureCreationFlags))
    XK_CTOR_SIG(void(int32_t, int32_t, GraphicsFormat, TextureCreationFlags))
    XK_CTOR_SIG(void(int32_t, int32_t, GraphicsFormat, TextureCreationFlags, int32_t))
    XK_CTOR_SIG(void(int32_t, int32_t, TextureFormat, int32_t, bool))
    XK_CTOR_SIG(void(int32_t, int32_t, TextureFormat, bool, bool))
    XK_CTOR_SIG(void(int32_t, int32_t, TextureFormat, bool))
    XK_METHOD(get_isReadable, xk::MA_Public | xk::MA_SpecialName | xk::MA_Virtual)
XK_INTERNAL_CALLS()
    XK_INTERNAL_CALL(Internal_CreateImpl, "KolviEngine.CubemapArray::Internal_CreateImpl(KolviEngine.CubemapArray,System.Int32,System.Int32,System.Int32,KolviEngine.Experimental.Rendering.GraphicsFormat,KolviEngine.Experimental.Rendering.TextureCreationFlags)", int32_t(Ref<Self>, int32_t, int32_t, int32_t, int32_t, uint32_t))
    XK_INTERNAL_CALL(get_isReadable, "KolviEngine.CubemapArray::get_isReadable()", int32_t(Ref<Self>))
XK_END_CLASS()
// clang-format on

namespace KolviEngine
{
    using namespace xk::literals;
    using Experimental::Rendering::FormatUsage;
    using Experimental::Rendering::GraphicsFormatUtility;

    // The count is in whole cubemaps, not faces, and is passed on unchanged by each overload.
    void CubemapArray::ctor(int32_t width, int32_t cubemapCount, DefaultFormat format, TextureCreationFlags flags)
    {
        ctor(width, cubemapCount, DefaultGraphicsFormat(format), flags);
    }
    void CubemapArray::ctor(int32_t width, int32_t cubemapCount, GraphicsFormat format, TextureCreationFlags flags)
    {
        ctor(width, cubemapCount, format, flags, GenerateAllMips);
    }
    // A normal return does not prove that a texture was created: a false from ValidateFormat skips
    // Internal_Create without an exception from this method.
    void CubemapArray::ctor(int32_t width, int32_t cubemapCount, GraphicsFormat format, TextureCreationFlags flags,
                            int32_t mipCount)
    {
        Texture::ctor();
        if (!ValidateFormat(format, FormatUsage::Sample))
            return;
        Internal_Create(width, cubemapCount, mipCount, format, int32_t(flags));
    }
    void CubemapArray::ctor(int32_t width, int32_t cubemapCount, TextureFormat textureFormat, int32_t mipCount,
                            bool linear)
    {
        Texture::ctor();
        if (!ValidateFormat(textureFormat))
            return;
        // The parameter says linear but the conversion asks for sRGB, hence the negation: linear =
        // false requests the sRGB variant and linear = true the plain one.
        const GraphicsFormat format = GraphicsFormatUtility::GetGraphicsFormat(textureFormat, !linear);
        Internal_Create(width, cubemapCount, mipCount, format, MipChainFlags(mipCount));
    }
    // A mip chain becomes a count of -1 and no chain a count of 1. Being an int, the value reaches
    // the int32_t overload rather than this one.
    void CubemapArray::ctor(int32_t width, int32_t cubemapCount, TextureFormat textureFormat, bool mipChain,
                            bool linear)
    {
        ctor(width, cubemapCount, textureFormat, mipChain ? -1 : 1, linear);
    }
    // Leaving out linear means false, so this form asks for sRGB, the opposite of what Cubemap
    // does for a TextureFormat.
    void CubemapArray::ctor(int32_t width, int32_t cubemapCount, TextureFormat textureFormat, bool mipChain)
    {
        ctor(width, cubemapCount, textureFormat, mipChain ? -1 : 1, false);
    }

    // Takes the edge, the cubemap count and the mip count in that order, unlike the GraphicsFormat
    // constructor, where the mip count is last. All three are int32_t, so swapped arguments would
    // still compile. A zero from the engine means failure and is raised as a KolviException.
    void CubemapArray::Internal_Create(int32_t ext, int32_t count, int32_t mipCount, GraphicsFormat format,
                                       int32_t flags)
    {
        if (XK_CALL(Internal_CreateImpl)(this, ext, count, mipCount, int32_t(format), uint32_t(flags)) == 0)
            xk::Throw(xk::New<KolviException>(u"Failed to create cubemap array because of invalid parameters."_s));
    }

    // Overrides the base query with this class's own internal call and maps a nonzero answer to
    // true.
    bool CubemapArray::get_isReadable()
    {
        return XK_CALL(get_isReadable)(this) != 0;
    }
} // namespace KolviEngine
