/*
 * Builds render textures from sizes and formats or from whole descriptors, and hands out pooled
 * temporary ones. Constructors taking older or default formats first turn them into a
 * GraphicsFormat and then chain to one of two constructors that do the work. Native creation comes
 * before any property is set, because the setters act on the native object. Descriptors pass
 * through ValidateRenderTextureDesc, which throws on the first bad field, while the GraphicsFormat
 * constructors return early when the format is refused. Size, format and the active texture are
 * read from native code each time, with no managed copy.
 */
#include "KolviEngine/RenderTexture.h"

#include "KolviEngine/Debug.h"
#include "KolviEngine/Experimental/Rendering/GraphicsFormatUtility.h"
#include "xk/icall.h"
#include "xk/register.h"

using KolviEngine::RenderTextureDescriptor;
using KolviEngine::RenderTextureFormat;
using KolviEngine::RenderTextureReadWrite;
using KolviEngine::Experimental::Rendering::DefaultFormat;
using KolviEngine::Experimental::Rendering::GraphicsFormat;

// clang-format off
XK_BEGIN_CLASS(KolviEngine::RenderTexture, "KolviEngine.CoreModule.dll", "KolviEngine", "RenderTexture", xk::TA_Public)
    XK_CTOR_SIG(void(RenderTextureDescriptor))
    XK_CTOR_SIG(void(Ref<KolviEngine::RenderTexture>))
    XK_CTOR_SIG(void(int32_t, int32_t, int32_t, GraphicsFormat))
    XK_CTOR_SIG(void(int32_t, int32_t, int32_t, GraphicsFormat, int32_t))
    XK_CTOR_SIG(void(int32_t, int32_t, int32_t, DefaultFormat))
    XK_CTOR_SIG(void(int32_t, int32_t, int32_t, RenderTextureFormat, RenderTextureReadWrite))
    XK_CTOR_SIG(void(int32_t, int32_t, int32_t, RenderTextureFormat))
    XK_CTOR_SIG(void(int32_t, int32_t, int32_t))
    XK_CTOR_SIG(void(int32_t, int32_t, int32_t, RenderTextureFormat, int32_t))
    XK_METHOD(get_width, xk::MA_Public | xk::MA_SpecialName | xk::MA_Virtual)
    XK_METHOD(set_width, xk::MA_Public | xk::MA_SpecialName | xk::MA_Virtual)
    XK_METHOD(get_height, xk::MA_Public | xk::MA_SpecialName | xk::MA_Virtual)
    XK_METHOD(set_height, xk::MA_Public | xk::MA_SpecialName | xk::MA_Virtual)
    XK_METHOD(set_depth, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_graphicsFormat, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_graphicsFormat, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_format, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(SetSRGBReadWrite, xk::MA_Assembly)
    XK_STATIC_METHOD_SIG(get_active, Ref<KolviEngine::RenderTexture>(), xk::MA_Public | xk::MA_SpecialName)
    XK_STATIC_METHOD_SIG(set_active, void(Ref<KolviEngine::RenderTexture>), xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_descriptor, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_descriptor, xk::MA_Public | xk::MA_SpecialName)
    XK_STATIC_METHOD_SIG(GetCompatibleFormat, GraphicsFormat(RenderTextureFormat, RenderTextureReadWrite), xk::MA_Assembly)
    XK_STATIC_METHOD_SIG(ValidateRenderTextureDesc, void(RenderTextureDescriptor), xk::MA_Private)
    XK_STATIC_METHOD_SIG(GetTemporary, Ref<KolviEngine::RenderTexture>(RenderTextureDescriptor), xk::MA_Public)
    XK_STATIC_METHOD_SIG(GetTemporary, Ref<KolviEngine::RenderTexture>(int32_t, int32_t, int32_t, RenderTextureFormat), xk::MA_Public)
    XK_STATIC_METHOD_SIG(GetTemporary, Ref<KolviEngine::RenderTexture>(int32_t, int32_t), xk::MA_Public)
    XK_STATIC_METHOD_SIG(ReleaseTemporary, void(Ref<KolviEngine::RenderTexture>), xk::MA_Public)
XK_INTERNAL_CALLS()
    XK_INTERNAL_CALL(get_width, "KolviEngine.RenderTexture::get_width()", int32_t(Ref<Self>))
    XK_INTERNAL_CALL(set_width, "KolviEngine.RenderTexture::set_width(System.Int32)", void(Ref<Self>, int32_t))
    XK_INTERNAL_CALL(get_height, "KolviEngine.RenderTexture::get_height()", int32_t(Ref<Self>))
    XK_INTERNAL_CALL(set_height, "KolviEngine.RenderTexture::set_height(System.Int32)", void(Ref<Self>, int32_t))
    XK_INTERNAL_CALL(set_depth, "KolviEngine.RenderTexture::set_depth(System.Int32)", void(Ref<Self>, int32_t))
    XK_INTERNAL_CALL(get_graphicsFormat, "KolviEngine.RenderTexture::get_graphicsFormat()", int32_t(Ref<Self>))
    XK_INTERNAL_CALL(set_graphicsFormat, "KolviEngine.RenderTexture::set_graphicsFormat(KolviEngine.Experimental.Rendering.GraphicsFormat)", void(Ref<Self>, int32_t))
    XK_INTERNAL_CALL(SetSRGBReadWrite, "KolviEngine.RenderTexture::SetSRGBReadWrite(System.Boolean)", void(Ref<Self>, int32_t))
    XK_INTERNAL_CALL(Internal_Create, "KolviEngine.RenderTexture::Internal_Create(KolviEngine.RenderTexture)", void(Ref<Self>))
    XK_INTERNAL_CALL(SetRenderTextureDescriptor_Injected, "KolviEngine.RenderTexture::SetRenderTextureDescriptor_Injected(KolviEngine.RenderTextureDescriptor&)", void(Ref<Self>, RenderTextureDescriptor*))
    XK_INTERNAL_CALL(GetDescriptor_Injected, "KolviEngine.RenderTexture::GetDescriptor_Injected(KolviEngine.RenderTextureDescriptor&)", void(Ref<Self>, RenderTextureDescriptor*))
    XK_INTERNAL_CALL(GetActive, "KolviEngine.RenderTexture::GetActive()", Ref<KolviEngine::RenderTexture>())
    XK_INTERNAL_CALL(SetActive, "KolviEngine.RenderTexture::SetActive(KolviEngine.RenderTexture)", void(Ref<KolviEngine::RenderTexture>))
    XK_INTERNAL_CALL(GetTemporary_Internal_Injected, "KolviEngine.RenderTexture::GetTemporary_Internal_Injected(KolviEngine.RenderTextureDescriptor&)", Ref<KolviEngine::RenderTexture>(RenderTextureDescriptor*))
    XK_INTERNAL_CALL(ReleaseTemporary, "KolviEngine.RenderTexture::ReleaseTemporary(KolviEngine.RenderTexture)", void(Ref<KolviEngine::RenderTexture>))
    // Format questions of the device, asked directly by the render-texture class.
    XK_INTERNAL_CALL(IsFormatSupported, "KolviEngine.SystemInfo::IsFormatSupported(KolviEngine.Experimental.Rendering.GraphicsFormat,KolviEngine.Experimental.Rendering.FormatUsage)", int32_t(int32_t, int32_t))
    XK_INTERNAL_CALL(GetCompatibleFormat, "KolviEngine.SystemInfo::GetCompatibleFormat(KolviEngine.Experimental.Rendering.GraphicsFormat,KolviEngine.Experimental.Rendering.FormatUsage)", int32_t(int32_t, int32_t))
    XK_INTERNAL_CALL(GetGraphicsFormat, "KolviEngine.SystemInfo::GetGraphicsFormat(KolviEngine.Experimental.Rendering.DefaultFormat)", int32_t(int32_t))
XK_END_CLASS()
// clang-format on

namespace KolviEngine
{
    using namespace xk::literals;
    using Experimental::Rendering::FormatUsage;
    using Experimental::Rendering::GraphicsFormatName;
    using Experimental::Rendering::GraphicsFormatUtility;

    namespace
    {
        // Being marked noreturn, this lets the validator list its checks one after another without
        // a return after each. The second argument is the parameter name the exception reports,
        // such as "desc.width".
        [[noreturn]] void ThrowDescriptorField(Ref<System::String> message, Ref<System::String> field)
        {
            xk::Throw(xk::New<System::ArgumentException>(message, field));
        }
    } // namespace

    void RenderTexture::Internal_Create()
    {
        XK_CALL(Internal_Create)(this);
    }

    void RenderTexture::ctor(RenderTextureDescriptor desc)
    {
        Texture::ctor();
        // Checked before Internal_Create, so a bad descriptor raises its exception while no native
        // texture has been made yet.
        ValidateRenderTextureDesc(desc);
        Internal_Create();
        XK_CALL(SetRenderTextureDescriptor_Injected)(this, &desc);
    }

    void RenderTexture::ctor(Ref<RenderTexture> textureToCopy)
    {
        Texture::ctor();
        // This test must come before the descriptor is read, since that read goes through the
        // source texture.
        if (textureToCopy == nullptr)
            xk::ThrowArgumentNull("textureToCopy");
        ValidateRenderTextureDesc(textureToCopy->get_descriptor());
        Internal_Create();
        // Copies the source's settings, not its pixels: the descriptor is all that is passed on.
        // It goes into a local because the internal call wants an address.
        RenderTextureDescriptor desc = textureToCopy->get_descriptor();
        XK_CALL(SetRenderTextureDescriptor_Injected)(this, &desc);
    }

    void RenderTexture::ctor(int32_t width, int32_t height, int32_t depth, GraphicsFormat format)
    {
        Texture::ctor();
        // When the format is refused the constructor returns normally, without reaching
        // Internal_Create or the setters. The caller still gets a managed object, but these steps
        // have given it no native texture.
        if (!ValidateFormat(format, FormatUsage::Render))
            return;
        // Must precede the setters below, which forward to the native object this creates. The
        // sizes go to those setters directly; unlike the descriptor route, this path has no
        // managed range check on them.
        Internal_Create();
        set_width(width);
        set_height(height);
        set_depth(depth);
        set_graphicsFormat(format);
        // The read-write mode follows from the format, so a caller of this overload cannot choose
        // the two independently.
        SetSRGBReadWrite(GraphicsFormatUtility::IsSRGBFormat(format));
    }

    void RenderTexture::ctor(int32_t width, int32_t height, int32_t depth, GraphicsFormat format, int32_t mipCount)
    {
        Texture::ctor();
        // Same early exit as in the constructor without a mip count: a refused format leaves the
        // object without its native side.
        if (!ValidateFormat(format, FormatUsage::Render))
            return;
        Internal_Create();
        set_width(width);
        set_height(height);
        set_depth(depth);
        set_graphicsFormat(format);
        // The mip count is passed on as a descriptor field, so a complete descriptor is filled in
        // to carry it. Width, height, depth and format repeat the values just set, because
        // applying the descriptor covers those fields as well.
        RenderTextureDescriptor desc;
        desc.m_Width = width;
        desc.m_Height = height;
        // One sample and a volume depth of 1 are the smallest values the validator accepts.
        desc.m_MsaaSamples = 1;
        desc.m_VolumeDepth = 1;
        desc.m_MipCount = mipCount;
        desc.m_GraphicsFormat = int32_t(format);
        desc.set_depthBufferBits(depth);
        desc.m_Dimension = 2;
        desc.m_ShadowSamplingMode = 2;
        desc.m_VrUsage = 0;
        // This assignment replaces the whole flag word, so it has to stand before the line that
        // adds the sRGB bit. A linear format ends up with two flags, an sRGB format with three.
        desc.m_Flags = RenderTextureDescriptor::kFlagAutoGenerateMips | RenderTextureDescriptor::kFlagAllowVerticalFlip;
        if (GraphicsFormatUtility::IsSRGBFormat(format))
            desc.m_Flags |= RenderTextureDescriptor::kFlagSRGB;
        desc.m_Memoryless = 0;
        // Goes through the validating setter, so a width of 0 raises ArgumentException here, after
        // the native object was created. The constructor without a mip count makes no such check.
        set_descriptor(desc);
        SetSRGBReadWrite(GraphicsFormatUtility::IsSRGBFormat(format));
    }

    void RenderTexture::ctor(int32_t width, int32_t height, int32_t depth, DefaultFormat format)
    {
        // The device decides which concrete format a default stands for, so the result can differ
        // between machines. The cast to GraphicsFormat selects the constructor that does the work.
        ctor(width, height, depth, GraphicsFormat(XK_CALL(GetGraphicsFormat)(int32_t(format))));
    }

    void RenderTexture::ctor(int32_t width, int32_t height, int32_t depth, RenderTextureFormat format,
                             RenderTextureReadWrite readWrite)
    {
        // The format may be replaced by one the device can render to, with a warning, before
        // construction starts. The finished texture can therefore report a different format from
        // the one passed in.
        ctor(width, height, depth, GetCompatibleFormat(format, readWrite));
    }

    void RenderTexture::ctor(int32_t width, int32_t height, int32_t depth, RenderTextureFormat format)
    {
        ctor(width, height, depth, GetCompatibleFormat(format, RenderTextureReadWrite::Default));
    }

    void RenderTexture::ctor(int32_t width, int32_t height, int32_t depth)
    {
        // Leaves both the format and the colour space handling at their defaults, and still goes
        // through the compatibility lookup like the other overloads.
        ctor(width, height, depth, GetCompatibleFormat(RenderTextureFormat::Default, RenderTextureReadWrite::Default));
    }

    void RenderTexture::ctor(int32_t width, int32_t height, int32_t depth, RenderTextureFormat format, int32_t mipCount)
    {
        // The lookup returns a GraphicsFormat, which makes overload resolution pick the
        // five-argument constructor that takes one, not this constructor again.
        ctor(width, height, depth, GetCompatibleFormat(format, RenderTextureReadWrite::Default), mipCount);
    }

    int32_t RenderTexture::get_width()
    {
        return XK_CALL(get_width)(this);
    }
    void RenderTexture::set_width(int32_t value)
    {
        XK_CALL(set_width)(this, value);
    }
    int32_t RenderTexture::get_height()
    {
        return XK_CALL(get_height)(this);
    }
    void RenderTexture::set_height(int32_t value)
    {
        XK_CALL(set_height)(this, value);
    }
    void RenderTexture::set_depth(int32_t bits)
    {
        XK_CALL(set_depth)(this, bits);
    }
    GraphicsFormat RenderTexture::get_graphicsFormat()
    {
        return GraphicsFormat(XK_CALL(get_graphicsFormat)(this));
    }
    void RenderTexture::set_graphicsFormat(GraphicsFormat value)
    {
        XK_CALL(set_graphicsFormat)(this, int32_t(value));
    }
    RenderTextureFormat RenderTexture::get_format()
    {
        // Translated from the graphics format on each read, so it follows set_graphicsFormat
        // without a second value to keep in step.
        return GraphicsFormatUtility::GetRenderTextureFormat(get_graphicsFormat());
    }
    void RenderTexture::SetSRGBReadWrite(bool srgb)
    {
        // The internal call is declared with a 32-bit integer for the managed Boolean, hence the
        // explicit 1 or 0.
        XK_CALL(SetSRGBReadWrite)(this, srgb ? 1 : 0);
    }
    Ref<RenderTexture> RenderTexture::get_active()
    {
        return XK_CALL(GetActive)();
    }
    void RenderTexture::set_active(Ref<RenderTexture> value)
    {
        XK_CALL(SetActive)(value);
    }
    RenderTextureDescriptor RenderTexture::get_descriptor()
    {
        RenderTextureDescriptor desc;
        XK_CALL(GetDescriptor_Injected)(this, &desc);
        return desc;
    }
    void RenderTexture::set_descriptor(RenderTextureDescriptor value)
    {
        // Validation runs before the native call, so a rejected descriptor leaves the texture's
        // present settings as they were.
        ValidateRenderTextureDesc(value);
        XK_CALL(SetRenderTextureDescriptor_Injected)(this, &value);
    }

    GraphicsFormat RenderTexture::GetCompatibleFormat(RenderTextureFormat renderTextureFormat,
                                                      RenderTextureReadWrite readWrite)
    {
        // Combines the older format with the read-write mode into one GraphicsFormat, the form in
        // which the device is asked.
        const GraphicsFormat requested = GraphicsFormatUtility::GetGraphicsFormat(renderTextureFormat, readWrite);
        const GraphicsFormat compatible =
            GraphicsFormat(XK_CALL(GetCompatibleFormat)(int32_t(requested), int32_t(FormatUsage::Render)));
        // A substitution is reported but is not an error. When the device returns the requested
        // format, nothing is logged. Constructors come through here too, so the warning can appear
        // without any temporary texture being involved.
        if (requested != compatible)
            Debug::LogWarning(System::String::Concat(
                System::String::Concat(u"'"_s, GraphicsFormatName(requested),
                                       u"' is not supported. RenderTexture::GetTemporary fallbacks to "_s),
                GraphicsFormatName(compatible),
                u" format on this platform. Use 'SystemInfo.IsFormatSupported' C# "
                u"API to check format support."_s));
        return compatible;
    }

    void RenderTexture::ValidateRenderTextureDesc(RenderTextureDescriptor desc)
    {
        // The checks run in a fixed order and the first failure throws, so a descriptor with both
        // an unsupported format and a zero width is reported for its format. The internal call
        // answers with an integer, where 0 means not supported.
        if (XK_CALL(IsFormatSupported)(desc.m_GraphicsFormat, int32_t(FormatUsage::Render)) == 0)
            ThrowDescriptorField(System::String::Concat(u"RenderTextureDesc graphicsFormat must be a supported "
                                                        u"GraphicsFormat. "_s,
                                                        GraphicsFormatName(desc.get_graphicsFormat()),
                                                        u" is not supported."_s),
                                 u"desc.graphicsFormat"_s);
        if (desc.m_Width <= 0)
            ThrowDescriptorField(u"RenderTextureDesc width must be greater than zero."_s, u"desc.width"_s);
        if (desc.m_Height <= 0)
            ThrowDescriptorField(u"RenderTextureDesc height must be greater than zero."_s, u"desc.height"_s);
        // Volume depth must be at least 1 even for a flat texture, which is why descriptors filled
        // in by hand above set it to 1.
        if (desc.m_VolumeDepth <= 0)
            ThrowDescriptorField(u"RenderTextureDesc volumeDepth must be greater than zero."_s, u"desc.volumeDepth"_s);
        // Only these four counts pass; 0, 3 and 16 all raise. Code that wants no multisampling has
        // to say 1, not 0.
        const int32_t samples = desc.m_MsaaSamples;
        if (samples != 1 && samples != 2 && samples != 4 && samples != 8)
            ThrowDescriptorField(u"RenderTextureDesc msaaSamples must be 1, 2, 4, or 8."_s, u"desc.msaaSamples"_s);
        // Read through the accessor, not from a field, so the test applies to the bit count it
        // reports. Zero is valid and means that no depth buffer is asked for.
        const int32_t depthBits = desc.get_depthBufferBits();
        if (depthBits != 0 && depthBits != 16 && depthBits != 24)
            ThrowDescriptorField(u"RenderTextureDesc depthBufferBits must be 0, 16, or 24."_s,
                                 u"desc.depthBufferBits"_s);
    }

    Ref<RenderTexture> RenderTexture::GetTemporary(RenderTextureDescriptor desc)
    {
        // The whole descriptor is checked here, sizes included, so a width or height below 1
        // raises. The overloads taking separate sizes go through GetTemporaryImpl, which lets such
        // sizes pass.
        ValidateRenderTextureDesc(desc);
        // desc is a by-value parameter, so the mark stays off the caller's descriptor.
        desc.set_createdFromScript(true);
        return XK_CALL(GetTemporary_Internal_Injected)(&desc);
    }

    // Sizes below 1 are relative to the screen here (the pool resolves them), so only the
    // other fields are checked.
    Ref<RenderTexture> RenderTexture::GetTemporaryImpl(int32_t width, int32_t height, int32_t depthBuffer,
                                                       GraphicsFormat format, int32_t antiAliasing, int32_t memoryless,
                                                       int32_t vrUsage, bool useDynamicScale)
    {
        RenderTextureDescriptor desc(width, height, format, depthBuffer);
        desc.m_MsaaSamples = antiAliasing;
        desc.set_useDynamicScale(useDynamicScale);
        desc.m_VrUsage = vrUsage;
        desc.m_Memoryless = memoryless;
        // The validator refuses sizes below 1, so a copy with both sizes set to 1 is checked in
        // place of the real descriptor. For a width and height of -1 the validator sees 1 by 1,
        // while desc keeps -1 for the pool. Format, sample count, volume depth and depth bits are
        // the same in both, so their checks still count.
        RenderTextureDescriptor checkedFields = desc;
        checkedFields.m_Width = 1;
        checkedFields.m_Height = 1;
        ValidateRenderTextureDesc(checkedFields);
        // Set on desc, the descriptor that is sent on; the checked copy is no longer needed.
        desc.set_createdFromScript(true);
        return XK_CALL(GetTemporary_Internal_Injected)(&desc);
    }

    Ref<RenderTexture> RenderTexture::GetTemporary(int32_t width, int32_t height, int32_t depthBuffer,
                                                   RenderTextureFormat format)
    {
        // The fixed arguments ask for one sample, zero for memoryless and VR usage, and no dynamic
        // scaling. The format lookup runs on each call, so an unsupported format logs its warning
        // every time.
        return GetTemporaryImpl(width, height, depthBuffer,
                                GetCompatibleFormat(format, RenderTextureReadWrite::Default), 1, 0, 0, false);
    }

    Ref<RenderTexture> RenderTexture::GetTemporary(int32_t width, int32_t height)
    {
        // Asks for zero depth bits, so a caller that needs depth testing must use an overload that
        // takes a depth.
        return GetTemporary(width, height, 0, RenderTextureFormat::Default);
    }

    void RenderTexture::ReleaseTemporary(Ref<RenderTexture> temp)
    {
        // temp is a copy of the caller's reference, so that reference still points at the texture
        // after the release. The caller must stop using it, because the pool may hand the same
        // texture out again.
        XK_CALL(ReleaseTemporary)(temp);
    }
} // namespace KolviEngine
