/*
 * Creates 3D textures for scripts by funnelling the constructor overloads into one engine creation
 * call, and registers the class with its internal calls. Overloads that take a DefaultFormat, no
 * mip count or a mipChain flag only fill in or convert an argument. The two that do the work run
 * the base constructor, then format validation, then Internal_Create. A rejected format ends
 * construction quietly with no creation call, whereas a creation the engine refuses throws
 * KolviException.
 */
#include "KolviEngine/Texture3D.h"

#include "KolviEngine/Experimental/Rendering/GraphicsFormatUtility.h"
#include "xk/icall.h"
#include "xk/register.h"

using KolviEngine::TextureFormat;
using KolviEngine::Experimental::Rendering::DefaultFormat;
using KolviEngine::Experimental::Rendering::GraphicsFormat;
using KolviEngine::Experimental::Rendering::TextureCreationFlags;

// clang-format off
XK_BEGIN_CLASS(KolviEngine::Texture3D, "KolviEngine.CoreModule.dll", "KolviEngine", "Texture3D", xk::TA_Public | xk::TA_Sealed)
    XK_CTOR_SIG(void(int32_t, int32_t, int32_t, DefaultFormat, TextureCreationFlags))
    XK_CTOR_SIG(void(int32_t, int32_t, int32_t, GraphicsFormat, TextureCreationFlags))
    XK_CTOR_SIG(void(int32_t, int32_t, int32_t, GraphicsFormat, TextureCreationFlags, int32_t))
    XK_CTOR_SIG(void(int32_t, int32_t, int32_t, TextureFormat, int32_t))
    XK_CTOR_SIG(void(int32_t, int32_t, int32_t, TextureFormat, bool))
    XK_METHOD(get_isReadable, xk::MA_Public | xk::MA_SpecialName | xk::MA_Virtual)
XK_INTERNAL_CALLS()
    XK_INTERNAL_CALL(Internal_CreateImpl, "KolviEngine.Texture3D::Internal_CreateImpl(KolviEngine.Texture3D,System.Int32,System.Int32,System.Int32,System.Int32,KolviEngine.Experimental.Rendering.GraphicsFormat,KolviEngine.Experimental.Rendering.TextureCreationFlags)", int32_t(Ref<Self>, int32_t, int32_t, int32_t, int32_t, int32_t, uint32_t))
    XK_INTERNAL_CALL(get_isReadable, "KolviEngine.Texture3D::get_isReadable()", int32_t(Ref<Self>))
XK_END_CLASS()
// clang-format on

namespace KolviEngine
{
    using namespace xk::literals;
    using Experimental::Rendering::FormatUsage;
    using Experimental::Rendering::GraphicsFormatUtility;

    void Texture3D::ctor(int32_t width, int32_t height, int32_t depth, DefaultFormat format, TextureCreationFlags flags)
    {
        ctor(width, height, depth, DefaultGraphicsFormat(format), flags);
    }
    void Texture3D::ctor(int32_t width, int32_t height, int32_t depth, GraphicsFormat format,
                         TextureCreationFlags flags)
    {
        // The base constructor is left to the overload called here, so it runs once per object.
        ctor(width, height, depth, format, flags, GenerateAllMips);
    }
    void Texture3D::ctor(int32_t width, int32_t height, int32_t depth, GraphicsFormat format,
                         TextureCreationFlags flags, int32_t mipCount)
    {
        Texture::ctor();
        // Returning here leaves an object for which no engine texture was requested, and this
        // method itself throws nothing.
        if (!ValidateFormat(format, FormatUsage::Sample))
            return;
        Internal_Create(width, height, depth, mipCount, format, int32_t(flags));
    }
    void Texture3D::ctor(int32_t width, int32_t height, int32_t depth, TextureFormat textureFormat, int32_t mipCount)
    {
        Texture::ctor();
        if (!ValidateFormat(textureFormat))
            return;
        // The second argument is fixed, so one TextureFormat leads to one GraphicsFormat; a caller
        // who needs another variant has to use a GraphicsFormat overload.
        const GraphicsFormat format = GraphicsFormatUtility::GetGraphicsFormat(textureFormat, false);
        Internal_Create(width, height, depth, mipCount, format, MipChainFlags(mipCount));
    }
    void Texture3D::ctor(int32_t width, int32_t height, int32_t depth, TextureFormat textureFormat, bool mipChain)
    {
        // True becomes -1 and false becomes 1, a single level. The called overload derives its
        // creation flags from this same number.
        ctor(width, height, depth, textureFormat, mipChain ? -1 : 1);
    }

    void Texture3D::Internal_Create(int32_t width, int32_t height, int32_t depth, int32_t mipCount,
                                    GraphicsFormat format, int32_t flags)
    {
        // Format and flags cross as plain 32-bit integers to match the registered signature. A
        // result of 0 means failure.
        if (XK_CALL(Internal_CreateImpl)(this, width, height, depth, mipCount, int32_t(format), uint32_t(flags)) == 0)
            xk::Throw(xk::New<KolviException>(u"Failed to create 3D texture."_s));
    }

    bool Texture3D::get_isReadable()
    {
        return XK_CALL(get_isReadable)(this) != 0;
    }
} // namespace KolviEngine
