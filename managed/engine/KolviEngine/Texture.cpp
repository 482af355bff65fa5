/*
 * Registers Texture and Texture2D and turns their members into internal calls on the native
 * texture, which holds the state they share. A constructor runs the base constructor, validates
 * the format, converts it to a graphics format and only then asks the engine to create. Shorter
 * overloads fill in defaults and end in the longest form, so checks and calls sit in one place.
 * Booleans cross the call boundary as int32_t, and Vector2, Color and Rect values cross through
 * pointers in the `_Injected` entries. The signature registered for an entry has to agree with the
 * arguments its XK_CALL passes.
 */
#include "KolviEngine/Texture.h"

#include "KolviEngine/Debug.h"
#include "KolviEngine/Experimental/Rendering/GraphicsFormatUtility.h"
#include "xk/icall.h"
#include "xk/register.h"

using KolviEngine::Color;
using KolviEngine::Color32;
using KolviEngine::Rect;
using KolviEngine::TextureFormat;
using KolviEngine::Experimental::Rendering::FormatUsage;
using KolviEngine::Experimental::Rendering::GraphicsFormat;
using xk::Array;

// clang-format off
XK_BEGIN_CLASS(KolviEngine::Texture, "KolviEngine.CoreModule.dll", "KolviEngine", "Texture", xk::TA_Public | xk::TA_Abstract)
    XK_STATIC_FIELD(GenerateAllMips, xk::FA_Public | xk::FA_InitOnly)
    XK_METHOD(get_width, xk::MA_Public | xk::MA_SpecialName | xk::MA_Virtual)
    XK_METHOD(set_width, xk::MA_Public | xk::MA_SpecialName | xk::MA_Virtual)
    XK_METHOD(get_height, xk::MA_Public | xk::MA_SpecialName | xk::MA_Virtual)
    XK_METHOD(set_height, xk::MA_Public | xk::MA_SpecialName | xk::MA_Virtual)
    XK_METHOD(get_isReadable, xk::MA_Public | xk::MA_SpecialName | xk::MA_Virtual)
    XK_METHOD(get_mipmapCount, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_wrapMode, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_wrapMode, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_filterMode, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_filterMode, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_texelSize, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(GetDataWidth, xk::MA_Assembly)
    XK_METHOD(GetDataHeight, xk::MA_Assembly)
    XK_METHOD_SIG(ValidateFormat, bool(TextureFormat), xk::MA_Assembly)
    XK_METHOD_SIG(ValidateFormat, bool(GraphicsFormat, FormatUsage), xk::MA_Assembly)
    XK_STATIC_METHOD_SIG(CreateNonReadableException, Ref<KolviEngine::KolviException>(Ref<KolviEngine::Texture>), xk::MA_Assembly)
XK_INTERNAL_CALLS()
    XK_INTERNAL_CALL(GetDataWidth, "KolviEngine.Texture::GetDataWidth()", int32_t(Ref<Self>))
    XK_INTERNAL_CALL(GetDataHeight, "KolviEngine.Texture::GetDataHeight()", int32_t(Ref<Self>))
    XK_INTERNAL_CALL(get_mipmapCount, "KolviEngine.Texture::get_mipmapCount()", int32_t(Ref<Self>))
    XK_INTERNAL_CALL(get_isReadable, "KolviEngine.Texture::get_isReadable()", int32_t(Ref<Self>))
    XK_INTERNAL_CALL(get_wrapMode, "KolviEngine.Texture::get_wrapMode()", int32_t(Ref<Self>))
    XK_INTERNAL_CALL(set_wrapMode, "KolviEngine.Texture::set_wrapMode(KolviEngine.TextureWrapMode)", void(Ref<Self>, int32_t))
    XK_INTERNAL_CALL(get_filterMode, "KolviEngine.Texture::get_filterMode()", int32_t(Ref<Self>))
    XK_INTERNAL_CALL(set_filterMode, "KolviEngine.Texture::set_filterMode(KolviEngine.FilterMode)", void(Ref<Self>, int32_t))
    XK_INTERNAL_CALL(get_texelSize_Injected, "KolviEngine.Texture::get_texelSize_Injected(KolviEngine.Vector2&)", void(Ref<Self>, KolviEngine::Vector2*))
    // Format questions of the device, asked directly by the texture classes.
    XK_INTERNAL_CALL(SupportsTextureFormatNative, "KolviEngine.SystemInfo::SupportsTextureFormatNative(KolviEngine.TextureFormat)", int32_t(int32_t))
    XK_INTERNAL_CALL(IsFormatSupported, "KolviEngine.SystemInfo::IsFormatSupported(KolviEngine.Experimental.Rendering.GraphicsFormat,KolviEngine.Experimental.Rendering.FormatUsage)", int32_t(int32_t, int32_t))
    XK_INTERNAL_CALL(GetCompatibleFormat, "KolviEngine.SystemInfo::GetCompatibleFormat(KolviEngine.Experimental.Rendering.GraphicsFormat,KolviEngine.Experimental.Rendering.FormatUsage)", int32_t(int32_t, int32_t))
    XK_INTERNAL_CALL(GetGraphicsFormat, "KolviEngine.SystemInfo::GetGraphicsFormat(KolviEngine.Experimental.Rendering.DefaultFormat)", int32_t(int32_t))
XK_END_CLASS()
XK_BEGIN_CLASS(KolviEngine::Texture2D, "KolviEngine.CoreModule.dll", "KolviEngine", "Texture2D", xk::TA_Public | xk::TA_Sealed)
    XK_CTOR_SIG(void(int32_t, int32_t, TextureFormat, int32_t, bool, void*))
    XK_CTOR_SIG(void(int32_t, int32_t, TextureFormat, bool, bool))
    XK_CTOR_SIG(void(int32_t, int32_t, TextureFormat, bool))
    XK_CTOR_SIG(void(int32_t, int32_t))
    XK_METHOD(get_format, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_isReadable, xk::MA_Public | xk::MA_SpecialName | xk::MA_Virtual)
    XK_STATIC_METHOD_SIG(get_whiteTexture, Ref<KolviEngine::Texture2D>(), xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(GetPixel, xk::MA_Public)
    XK_METHOD(SetPixel, xk::MA_Public)
    XK_METHOD(GetPixelBilinear, xk::MA_Public)
    XK_METHOD_SIG(SetPixels, void(int32_t, int32_t, int32_t, int32_t, Ref<Array<Color>>, int32_t), xk::MA_Public)
    XK_METHOD_SIG(SetPixels, void(int32_t, int32_t, int32_t, int32_t, Ref<Array<Color>>), xk::MA_Public)
    XK_METHOD_SIG(SetPixels, void(Ref<Array<Color>>), xk::MA_Public)
    XK_METHOD_SIG(GetPixels, Ref<Array<Color>>(int32_t, int32_t, int32_t, int32_t, int32_t), xk::MA_Public)
    XK_METHOD_SIG(GetPixels, Ref<Array<Color>>(int32_t), xk::MA_Public)
    XK_METHOD_SIG(GetPixels, Ref<Array<Color>>(), xk::MA_Public)
    XK_METHOD_SIG(GetPixels32, Ref<Array<Color32>>(int32_t), xk::MA_Public)
    XK_METHOD_SIG(GetPixels32, Ref<Array<Color32>>(), xk::MA_Public)
    XK_METHOD_SIG(SetPixels32, void(Ref<Array<Color32>>, int32_t), xk::MA_Public)
    XK_METHOD_SIG(SetPixels32, void(Ref<Array<Color32>>), xk::MA_Public)
    XK_METHOD_SIG(SetPixels32, void(int32_t, int32_t, int32_t, int32_t, Ref<Array<Color32>>, int32_t), xk::MA_Public)
    XK_METHOD_SIG(SetPixels32, void(int32_t, int32_t, int32_t, int32_t, Ref<Array<Color32>>), xk::MA_Public)
    XK_METHOD_SIG(Apply, void(bool, bool), xk::MA_Public)
    XK_METHOD_SIG(Apply, void(), xk::MA_Public)
    XK_METHOD_SIG(Resize, bool(int32_t, int32_t), xk::MA_Public)
    XK_METHOD_SIG(Resize, bool(int32_t, int32_t, TextureFormat, bool), xk::MA_Public)
    XK_METHOD_SIG(ReadPixels, void(Rect, int32_t, int32_t, bool), xk::MA_Public)
    XK_METHOD_SIG(ReadPixels, void(Rect, int32_t, int32_t), xk::MA_Public)
    XK_METHOD(LoadRawTextureData, xk::MA_Public)
    XK_METHOD_OWN(GetRawTextureData, Ref<Array<uint8_t>>(), xk::MA_Public)
XK_INTERNAL_CALLS()
    XK_INTERNAL_CALL(Internal_CreateImpl, "KolviEngine.Texture2D::Internal_CreateImpl(KolviEngine.Texture2D,System.Int32,System.Int32,System.Int32,KolviEngine.Experimental.Rendering.GraphicsFormat,KolviEngine.Experimental.Rendering.TextureCreationFlags,System.IntPtr)", int32_t(Ref<Self>, int32_t, int32_t, int32_t, int32_t, uint32_t, intptr_t))
    XK_INTERNAL_CALL(get_format, "KolviEngine.Texture2D::get_format()", int32_t(Ref<Self>))
    XK_INTERNAL_CALL(get_isReadable, "KolviEngine.Texture2D::get_isReadable()", int32_t(Ref<Self>))
    XK_INTERNAL_CALL(get_whiteTexture, "KolviEngine.Texture2D::get_whiteTexture()", Ref<KolviEngine::Texture2D>())
    XK_INTERNAL_CALL(GetPixelImpl_Injected, "KolviEngine.Texture2D::GetPixelImpl_Injected(System.Int32,System.Int32,System.Int32,KolviEngine.Color&)", void(Ref<Self>, int32_t, int32_t, int32_t, KolviEngine::Color*))
    XK_INTERNAL_CALL(SetPixelImpl_Injected, "KolviEngine.Texture2D::SetPixelImpl_Injected(System.Int32,System.Int32,System.Int32,KolviEngine.Color&)", void(Ref<Self>, int32_t, int32_t, int32_t, KolviEngine::Color*))
    XK_INTERNAL_CALL(GetPixelBilinearImpl_Injected, "KolviEngine.Texture2D::GetPixelBilinearImpl_Injected(System.Int32,System.Single,System.Single,KolviEngine.Color&)", void(Ref<Self>, int32_t, float, float, KolviEngine::Color*))
    XK_INTERNAL_CALL(SetPixelsImpl, "KolviEngine.Texture2D::SetPixelsImpl(System.Int32,System.Int32,System.Int32,System.Int32,KolviEngine.Color[],System.Int32,System.Int32)", void(Ref<Self>, int32_t, int32_t, int32_t, int32_t, Ref<Array<Color>>, int32_t, int32_t))
    XK_INTERNAL_CALL(GetPixels, "KolviEngine.Texture2D::GetPixels(System.Int32,System.Int32,System.Int32,System.Int32,System.Int32)", Ref<Array<Color>>(Ref<Self>, int32_t, int32_t, int32_t, int32_t, int32_t))
    XK_INTERNAL_CALL(GetPixels32, "KolviEngine.Texture2D::GetPixels32(System.Int32)", Ref<Array<Color32>>(Ref<Self>, int32_t))
    XK_INTERNAL_CALL(SetAllPixels32, "KolviEngine.Texture2D::SetAllPixels32(KolviEngine.Color32[],System.Int32)", void(Ref<Self>, Ref<Array<Color32>>, int32_t))
    XK_INTERNAL_CALL(SetBlockOfPixels32, "KolviEngine.Texture2D::SetBlockOfPixels32(System.Int32,System.Int32,System.Int32,System.Int32,KolviEngine.Color32[],System.Int32)", void(Ref<Self>, int32_t, int32_t, int32_t, int32_t, Ref<Array<Color32>>, int32_t))
    XK_INTERNAL_CALL(ApplyImpl, "KolviEngine.Texture2D::ApplyImpl(System.Boolean,System.Boolean)", void(Ref<Self>, int32_t, int32_t))
    XK_INTERNAL_CALL(ResizeImpl, "KolviEngine.Texture2D::ResizeImpl(System.Int32,System.Int32)", int32_t(Ref<Self>, int32_t, int32_t))
    XK_INTERNAL_CALL(ResizeWithFormatImpl, "KolviEngine.Texture2D::ResizeWithFormatImpl(System.Int32,System.Int32,KolviEngine.TextureFormat,System.Boolean)", int32_t(Ref<Self>, int32_t, int32_t, int32_t, int32_t))
    XK_INTERNAL_CALL(ReadPixelsImpl_Injected, "KolviEngine.Texture2D::ReadPixelsImpl_Injected(KolviEngine.Rect&,System.Int32,System.Int32,System.Boolean)", void(Ref<Self>, KolviEngine::Rect*, int32_t, int32_t, int32_t))
    XK_INTERNAL_CALL(LoadRawTextureDataImpl, "KolviEngine.Texture2D::LoadRawTextureDataImpl(System.IntPtr,System.Int32)", int32_t(Ref<Self>, intptr_t, int32_t))
    XK_INTERNAL_CALL(GetWritableImageData, "KolviEngine.Texture2D::GetWritableImageData(System.Int32)", intptr_t(Ref<Self>, int32_t))
    XK_INTERNAL_CALL(GetRawImageDataSize, "KolviEngine.Texture2D::GetRawImageDataSize()", int64_t(Ref<Self>))
    XK_INTERNAL_CALL(GetRawTextureData, "KolviEngine.Texture2D::GetRawTextureData()", Ref<Array<uint8_t>>(Ref<Self>))
XK_END_CLASS()
// clang-format on

namespace KolviEngine
{
    using namespace xk::literals;
    using Experimental::Rendering::GraphicsFormatUtility;

    // Virtual, while GetDataWidth is not: a derived kind can report its own width here, and the
    // engine's figure stays reachable through GetDataWidth.
    int32_t Texture::get_width()
    {
        return GetDataWidth();
    }
    // Refuses whatever the value is, so a texture kind whose width can be set has to override
    // this; Texture2D does not, and changes size through Resize.
    void Texture::set_width(int32_t)
    {
        xk::Throw(xk::New<System::NotImplementedException>());
    }
    int32_t Texture::get_height()
    {
        return GetDataHeight();
    }
    void Texture::set_height(int32_t)
    {
        xk::Throw(xk::New<System::NotImplementedException>());
    }
    // Not virtual, so it gives the engine's width even where get_width is overridden.
    int32_t Texture::GetDataWidth()
    {
        return XK_CALL(GetDataWidth)(this);
    }
    int32_t Texture::GetDataHeight()
    {
        return XK_CALL(GetDataHeight)(this);
    }
    int32_t Texture::get_mipmapCount()
    {
        return XK_CALL(get_mipmapCount)(this);
    }
    // The engine answers with an int32_t, and any nonzero value counts as true. Being virtual,
    // this is also the answer ThrowIfNotReadable acts on.
    bool Texture::get_isReadable()
    {
        return XK_CALL(get_isReadable)(this) != 0;
    }
    int32_t Texture::get_wrapMode()
    {
        return XK_CALL(get_wrapMode)(this);
    }
    // The mode travels as a plain integer and is forwarded without a range check on this side.
    void Texture::set_wrapMode(int32_t value)
    {
        XK_CALL(set_wrapMode)(this, value);
    }
    int32_t Texture::get_filterMode()
    {
        return XK_CALL(get_filterMode)(this);
    }
    void Texture::set_filterMode(int32_t value)
    {
        XK_CALL(set_filterMode)(this, value);
    }
    // The vector comes back through a pointer to a local, which the engine fills before the call
    // returns; the caller receives a copy.
    Vector2 Texture::get_texelSize()
    {
        Vector2 size;
        XK_CALL(get_texelSize_Injected)(this, &size);
        return size;
    }

    // Has three endings: an exception for an undefined value, true for a usable format, and false
    // after a logged error. The undefined case must come first, because the later steps hand the
    // value to the engine and to the compression test as if it were a real format.
    bool Texture::ValidateFormat(TextureFormat format)
    {
        // The device question is only asked for values the enumeration defines.
        if (!IsDefinedTextureFormat(format))
            xk::Throw(xk::New<System::ArgumentException>(
                System::String::Concat(u"Failed SupportsTextureFormat; format is not a valid TextureFormat: "_s,
                                       TextureFormatName(format)),
                u"format"_s));
        // Support is asked before compression, so a compressed format the device can sample passes
        // without a warning.
        if (XK_CALL(SupportsTextureFormatNative)(int32_t(format)) != 0)
            return true;
        // Only unsupported formats get this far. Being compressed is what separates a warning from
        // a refusal here.
        if (GraphicsFormatUtility::IsCompressedTextureFormat(format))
        {
            Debug::LogWarning(System::String::Concat(u"'"_s, TextureFormatName(format),
                                                     u"' is not supported on this platform. Decompressing texture. "
                                                     u"Use a texture format supported by the device instead."_s),
                              this);
            // True lets the constructor continue with the format that was asked for; no substitute
            // is chosen on this side.
            return true;
        }
        Debug::LogError(System::String::Concat(u"Texture creation failed. '"_s, TextureFormatName(format),
                                               u"' is not supported on this platform. Use a texture format "
                                               u"supported by the device instead."_s),
                        this);
        // False is a quiet refusal: the reason is already logged with this texture as its context,
        // and the caller has to stop before creation.
        return false;
    }

    // Asks about one particular usage, so the same format may pass for one usage and fail for
    // another. Unlike the TextureFormat overload it neither throws for undefined values nor
    // accepts an unsupported compressed format: whatever the engine rejects gives an error and
    // false.
    bool Texture::ValidateFormat(GraphicsFormat format, FormatUsage usage)
    {
        if (XK_CALL(IsFormatSupported)(int32_t(format), int32_t(usage)) != 0)
            return true;
        // The message is joined in two steps, three pieces each: the inner call puts the format
        // name into its text, the outer one adds the usage name and the advice.
        Debug::LogError(System::String::Concat(
                            System::String::Concat(u"Texture creation failed. '"_s,
                                                   Experimental::Rendering::GraphicsFormatName(format),
                                                   u"' is not supported for "_s),
                            Experimental::Rendering::FormatUsageName(usage),
                            u" usage on this platform. Use a graphics format supported by the device instead."_s),
                        this);
        return false;
    }

    // Reads the texture's name for the message, so `t` must not be null. Handing the exception
    // back lets the caller decide where it is thrown.
    Ref<KolviException> Texture::CreateNonReadableException(Ref<Texture> t)
    {
        return xk::New<KolviException>(System::String::Concat(
            u"Texture '"_s, t->get_name(),
            u"' is not readable, the texture memory can not be accessed from scripts. You can make the texture "
            u"readable in the Texture Import Settings."_s));
    }

    // The answer depends on the device, so it is asked for on each call, and the returned integer
    // is cast without a check.
    GraphicsFormat Texture::DefaultGraphicsFormat(Experimental::Rendering::DefaultFormat format)
    {
        return GraphicsFormat(XK_CALL(GetGraphicsFormat)(int32_t(format)));
    }

    // Guard for members that touch the CPU copy; it has to run before their internal call.
    // get_isReadable is virtual, so for a Texture2D the question goes to Texture2D's own engine
    // entry and not to the one registered for Texture.
    void Texture::ThrowIfNotReadable()
    {
        if (!get_isReadable())
            xk::Throw(CreateNonReadableException(this));
    }

    // The other constructors end here. Their defaults arrive as plain arguments, so a change to
    // validation or creation made in this body reaches all four forms.
    void Texture2D::ctor(int32_t width, int32_t height, TextureFormat textureFormat, int32_t mipCount, bool linear,
                         void* nativeTex)
    {
        Texture::ctor();
        // Returning here raises no exception: the caller gets a managed object with no native
        // texture behind it, and the logged error is the only sign. An undefined format does not
        // reach the return, as ValidateFormat throws for it.
        if (!ValidateFormat(textureFormat))
            return;
        // The argument is inverted because the conversion asks for sRGB while the parameter says
        // linear: linear = false passes true and selects the sRGB variant.
        const GraphicsFormat format = GraphicsFormatUtility::GetGraphicsFormat(textureFormat, !linear);
        // The mip count is used twice, as the count itself and as the source of the flags: 1 gives
        // flags 0, while -1 or 5 gives flags 1.
        Internal_Create(width, height, mipCount, format, MipChainFlags(mipCount), nativeTex);
    }
    // Translates the switch into a count: true becomes -1, the same value as GenerateAllMips, and
    // false becomes 1, a single level.
    void Texture2D::ctor(int32_t width, int32_t height, TextureFormat textureFormat, bool mipChain, bool linear)
    {
        ctor(width, height, textureFormat, mipChain ? -1 : 1, linear, nullptr);
    }
    // Same translation of mipChain, with linear fixed to false, so colour data is taken as sRGB.
    void Texture2D::ctor(int32_t width, int32_t height, TextureFormat textureFormat, bool mipChain)
    {
        ctor(width, height, textureFormat, mipChain ? -1 : 1, false, nullptr);
    }
    // Passes the count directly, with no mipChain switch in between. RGBA32 still goes through
    // ValidateFormat like a format chosen by the caller.
    void Texture2D::ctor(int32_t width, int32_t height)
    {
        ctor(width, height, TextureFormat::RGBA32, GenerateAllMips, false, nullptr);
    }

    // Expects a format that has already passed validation, since it makes no format check of its
    // own. The shorter constructors pass a null nativeTex; a pointer given to the longest one
    // travels to the engine as an integer.
    void Texture2D::Internal_Create(int32_t w, int32_t h, int32_t mipCount, GraphicsFormat format, int32_t flags,
                                    void* nativeTex)
    {
        // Zero means the engine refused the combination of size, mip count, format and flags. This
        // failure throws, whereas an unsupported format only logs, so callers can meet either
        // outcome. A count of -1 is passed on as it is, not turned into a number of levels first.
        if (XK_CALL(Internal_CreateImpl)(this, w, h, mipCount, int32_t(format), uint32_t(flags),
                                         reinterpret_cast<intptr_t>(nativeTex)) == 0)
            xk::Throw(xk::New<KolviException>(u"Failed to create texture because of invalid parameters."_s));
    }

    int32_t Texture2D::get_format()
    {
        return XK_CALL(get_format)(this);
    }
    // Overrides the base version with Texture2D's own engine entry. The guard in Texture reaches
    // this one through the virtual call.
    bool Texture2D::get_isReadable()
    {
        return XK_CALL(get_isReadable)(this) != 0;
    }
    // Static, so the internal call takes no instance. The engine supplies the texture, and no
    // constructor of this class is run here.
    Ref<Texture2D> Texture2D::get_whiteTexture()
    {
        return XK_CALL(get_whiteTexture)();
    }

    // The guard comes first, so a texture without a CPU copy raises the named exception before the
    // engine is asked for a pixel.
    Color Texture2D::GetPixel(int32_t x, int32_t y)
    {
        ThrowIfNotReadable();
        Color color;
        // The fixed 0 comes ahead of x and y. All three are int32_t, so a changed order would
        // still compile and read the wrong place.
        XK_CALL(GetPixelImpl_Injected)(this, 0, x, y, &color);
        return color;
    }
    // `color` is this call's own copy, so passing its address cannot alter the caller's value. The
    // GPU keeps showing the old pixel until Apply.
    void Texture2D::SetPixel(int32_t x, int32_t y, Color color)
    {
        ThrowIfNotReadable();
        XK_CALL(SetPixelImpl_Injected)(this, 0, x, y, &color);
    }
    // u and v are floats, not pixel indices, and go to the engine without being clamped or wrapped
    // here.
    Color Texture2D::GetPixelBilinear(float u, float v)
    {
        ThrowIfNotReadable();
        Color color;
        XK_CALL(GetPixelBilinearImpl_Injected)(this, 0, u, v, &color);
        return color;
    }

    // Neither the block nor the array length is compared with the mip level on this side; the
    // engine receives both as given.
    void Texture2D::SetPixels(int32_t x, int32_t y, int32_t blockWidth, int32_t blockHeight,
                              Ref<xk::Array<Color>> colors, int32_t miplevel)
    {
        ThrowIfNotReadable();
        // The 0 after miplevel is a fixed last argument of the engine entry. Both are int32_t, so
        // swapping them would compile and write to the wrong level.
        XK_CALL(SetPixelsImpl)(this, x, y, blockWidth, blockHeight, colors, miplevel, 0);
    }
    void Texture2D::SetPixels(int32_t x, int32_t y, int32_t blockWidth, int32_t blockHeight,
                              Ref<xk::Array<Color>> colors)
    {
        SetPixels(x, y, blockWidth, blockHeight, colors, 0);
    }
    // Covers the whole of level 0 by building the block from the current size: a 4 by 2 texture
    // gives the block (0, 0, 4, 2), which is 8 colours.
    void Texture2D::SetPixels(Ref<xk::Array<Color>> colors)
    {
        SetPixels(0, 0, get_width(), get_height(), colors, 0);
    }

    // The rectangle is in pixels of the chosen level, not of level 0, which is why the whole-level
    // overload scales the size down before calling this.
    Ref<xk::Array<Color>> Texture2D::GetPixels(int32_t x, int32_t y, int32_t blockWidth, int32_t blockHeight,
                                               int32_t miplevel)
    {
        return XK_CALL(GetPixels)(this, x, y, blockWidth, blockHeight, miplevel);
    }
    // Works out the level's size by halving once per level and never going below 1. For a 256 by
    // 64 texture, level 2 gives 64 by 16; level 7 gives 2 by 1, since 64 >> 7 is 0 and is raised
    // to 1.
    Ref<xk::Array<Color>> Texture2D::GetPixels(int32_t miplevel)
    {
        const int32_t w = get_width();
        const int32_t h = get_height();
        // C++ leaves a shift of an int32_t by a negative amount or by 32 and more undefined, so
        // the amount is masked to 0..31. Only the shift is masked: the level passed on below keeps
        // its original value.
        const int32_t shift = miplevel & 31;
        // The shift binds tighter than the comparison, so this reads as (w >> shift) > 1. Without
        // the floor of 1, the last levels of a texture that is not square would ask for an empty
        // block.
        const int32_t mipWidth = w >> shift > 1 ? w >> shift : 1;
        const int32_t mipHeight = h >> shift > 1 ? h >> shift : 1;
        return GetPixels(0, 0, mipWidth, mipHeight, miplevel);
    }
    Ref<xk::Array<Color>> Texture2D::GetPixels()
    {
        return GetPixels(0);
    }
    // Names only the level; no width or height is computed here, unlike in GetPixels(miplevel).
    Ref<xk::Array<Color32>> Texture2D::GetPixels32(int32_t miplevel)
    {
        return XK_CALL(GetPixels32)(this, miplevel);
    }
    Ref<xk::Array<Color32>> Texture2D::GetPixels32()
    {
        return GetPixels32(0);
    }
    // Replaces a whole level through an entry that takes no rectangle, so the array has to be laid
    // out for that level's full size.
    void Texture2D::SetPixels32(Ref<xk::Array<Color32>> colors, int32_t miplevel)
    {
        XK_CALL(SetAllPixels32)(this, colors, miplevel);
    }
    void Texture2D::SetPixels32(Ref<xk::Array<Color32>> colors)
    {
        SetPixels32(colors, 0);
    }
    // The block form has an engine entry of its own. Going through SetAllPixels32 would lose the
    // position and size.
    void Texture2D::SetPixels32(int32_t x, int32_t y, int32_t blockWidth, int32_t blockHeight,
                                Ref<xk::Array<Color32>> colors, int32_t miplevel)
    {
        XK_CALL(SetBlockOfPixels32)(this, x, y, blockWidth, blockHeight, colors, miplevel);
    }
    void Texture2D::SetPixels32(int32_t x, int32_t y, int32_t blockWidth, int32_t blockHeight,
                                Ref<xk::Array<Color32>> colors)
    {
        SetPixels32(x, y, blockWidth, blockHeight, colors, 0);
    }

    // The guard also covers repeated calls: once a texture has stopped being readable, a further
    // Apply throws. Make all pixel writes before the call that gives up readability.
    void Texture2D::Apply(bool updateMipmaps, bool makeNoLongerReadable)
    {
        ThrowIfNotReadable();
        XK_CALL(ApplyImpl)(this, updateMipmaps ? 1 : 0, makeNoLongerReadable ? 1 : 0);
    }
    // Rebuilds the mip levels and keeps the texture readable, so further writes and another Apply
    // stay possible.
    void Texture2D::Apply()
    {
        Apply(true, false);
    }
    // A refusal by the engine comes back as false, not as an exception, so the result has to be
    // checked; a non-readable texture still throws.
    bool Texture2D::Resize(int32_t width, int32_t height)
    {
        ThrowIfNotReadable();
        return XK_CALL(ResizeImpl)(this, width, height) != 0;
    }
    // The new format goes to the engine as a number without passing through ValidateFormat, so the
    // warnings and errors logged there do not appear for a resize.
    bool Texture2D::Resize(int32_t width, int32_t height, TextureFormat format, bool hasMipMap)
    {
        ThrowIfNotReadable();
        return XK_CALL(ResizeWithFormatImpl)(this, width, height, int32_t(format), hasMipMap ? 1 : 0) != 0;
    }
    // `source` is a by-value copy, and the engine gets its address for the length of this call
    // only.
    void Texture2D::ReadPixels(Rect source, int32_t destX, int32_t destY, bool recalculateMipMaps)
    {
        ThrowIfNotReadable();
        XK_CALL(ReadPixelsImpl_Injected)(this, &source, destX, destY, recalculateMipMaps ? 1 : 0);
    }
    // Recalculates the mip levels by default; a caller that reads several rectangles in a row can
    // pass false to the longer form until the last one.
    void Texture2D::ReadPixels(Rect source, int32_t destX, int32_t destY)
    {
        ReadPixels(source, destX, destY, true);
    }
    // Failures differ in kind: a non-readable texture throws, missing data is logged and ignored,
    // and data the engine finds too short throws. The readability check runs first, so it wins
    // even when no data is given.
    void Texture2D::LoadRawTextureData(void* data, int32_t size)
    {
        ThrowIfNotReadable();
        // Either condition alone is enough, and the texture keeps its present contents.
        if (size == 0 || data == nullptr)
        {
            Debug::LogError(u"No texture data provided to LoadRawTextureData"_s, this);
            return;
        }
        // `size` counts bytes and is the only thing that tells the engine where the caller's
        // buffer ends, so it must not exceed what `data` really holds.
        if (XK_CALL(LoadRawTextureDataImpl)(this, reinterpret_cast<intptr_t>(data), size) == 0)
            xk::Throw(xk::New<KolviException>(u"LoadRawTextureData: not enough data provided (will result in "
                                              u"overread)."_s));
    }
    // Returns bytes as a managed array. A plain call picks this one, because the template of the
    // same name cannot deduce its element type and needs it spelled out.
    Ref<xk::Array<uint8_t>> Texture2D::GetRawTextureData()
    {
        return XK_CALL(GetRawTextureData)(this);
    }
    // The pointer refers to memory of the native texture and must not be freed by the caller.
    // There is no readability check here; the template that uses it runs the guard first, and that
    // order has to stay.
    void* Texture2D::GetWritableImageData(int32_t frame)
    {
        return reinterpret_cast<void*>(XK_CALL(GetWritableImageData)(this, frame));
    }
    // A size in bytes, not elements. The template divides it by the element size and drops a
    // remainder: 4096 bytes as 4-byte elements gives 1024, and 10 bytes gives 2.
    int64_t Texture2D::GetRawImageDataSize()
    {
        return XK_CALL(GetRawImageDataSize)(this);
    }
} // namespace KolviEngine
