// The managed side of textures, render textures, cameras, displays, culling groups and the
// on-screen keyboard: what each class does before and around its internal calls (format
// validation and the arguments of creation, descriptor defaults and checks, overload
// defaults, list handling, delivery of events, argument checks). The internal calls are
// stand-ins registered here that record what reaches them; the engine's answers are the
// device's of the table below.
#include "KolviEngine/Camera.h"
#include "KolviEngine/CullingGroup.h"
#include "KolviEngine/Cubemap.h"
#include "KolviEngine/CubemapArray.h"
#include "KolviEngine/Debug.h"
#include "KolviEngine/Display.h"
#include "KolviEngine/Experimental/Rendering/GraphicsFormatUtility.h"
#include "KolviEngine/ILogHandler.h"
#include "KolviEngine/Logger.h"
#include "KolviEngine/RenderTexture.h"
#include "KolviEngine/Texture.h"
#include "KolviEngine/Texture2DArray.h"
#include "KolviEngine/Texture3D.h"
#include "KolviEngine/TouchScreenKeyboard.h"
#include "xk/embed/xenkap.h"
#include "xk/icall.h"
#include "xk/register.h"
#include "xk/test/collect.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace RenderingApiTest
{
    using xk::Ref;
    using GF = KolviEngine::Experimental::Rendering::GraphicsFormat;

    using xk::test::Utf8;

    // The stand-in device: formats it samples and renders, and the sRGB form of RGBA8.
    constexpr int32_t kUnsupportedPlain = 3;       // RGB24
    constexpr int32_t kUnsupportedCompressed = 12; // DXT5
    // Added to a format, not combined as a bit: 1000 or more counts as sRGB, and the remainder by
    // 1000 gives the plain format back. Plain values must therefore stay below 1000.
    constexpr int32_t kSRGBBit = 1000;             // "sRGB" graphics formats are value + 1000

    // One creation as it reached the engine.
    struct Creation
    {
        std::string kind;
        std::vector<int64_t> arguments; // sizes..., mipCount, format, flags
    };

    // Everything the internal calls read or record. The initial values are the device each test
    // starts with, and a test changes a field to play another device.
    struct StandIn
    {
        std::vector<Creation> creations;
        std::vector<int32_t> getPixels;                          // x, y, w, h, mip of the last call
        std::vector<KolviEngine::RenderTextureDescriptor> temps; // descriptors handed to the pool
        std::vector<std::pair<int32_t, int32_t>> selections;
        // Unequal on purpose of the mip checks: at level 3 the width still shifts to 2, while the
        // height reaches 0 and has to be raised to 1.
        int32_t width = 16, height = 4;
        bool readable = true;
        int32_t platform = 8;
        int32_t colorSpace = 1; // linear
        int32_t cameraCount = 2;
        int32_t rawLoads = 0;
        int32_t keyboardsOpened = 0;
    };
    // Global because the internal calls are plain function pointers and have no argument through
    // which a fixture could be passed.
    StandIn g;
    int32_t ActiveColorSpace()
    {
        return g.colorSpace;
    }

    int32_t SupportsTextureFormatNative(int32_t format)
    {
        // Refusing one plain and one compressed format lets a test reach both outcomes of the
        // managed check, an error without a texture and a warning with one.
        return format != kUnsupportedPlain && format != kUnsupportedCompressed;
    }
    int32_t IsFormatSupported(int32_t format, int32_t)
    {
        return format != 0;
    }
    int32_t ActiveColorSpace();
    int32_t GetCompatibleFormat(int32_t format, int32_t)
    {
        return format;
    }
    int32_t GetDefaultGraphicsFormat(int32_t kind)
    {
        // Kind 0 answers 8 and any other kind 48, so the creation case that asks for the HDR
        // default expects 48.
        return kind == 0 ? 8 : 48;
    }
    int32_t GetGraphicsFormatOfTextureFormat(int32_t format, int32_t isSRGB)
    {
        return format + (isSRGB ? kSRGBBit : 0);
    }
    int32_t GetGraphicsFormatOfRenderTextureFormat(int32_t format, int32_t isSRGB)
    {
        // The offset of 100 keeps these apart from the texture formats: format 7 becomes 107, or
        // 1107 in its sRGB form.
        return 100 + format + (isSRGB ? kSRGBBit : 0);
    }
    int32_t IsSRGB(int32_t format)
    {
        return format >= kSRGBBit;
    }
    int32_t RenderTextureFormatOf(int32_t format)
    {
        // Undoes the mapping above. The remainder is taken first, so 1107 becomes 107 and then 7.
        return format % kSRGBBit - 100;
    }
    int32_t IsCompressed(int32_t format)
    {
        return format == kUnsupportedCompressed;
    }

    int32_t CreateTexture2D(Ref<System::Object>, int32_t w, int32_t h, int32_t mips, int32_t format, uint32_t flags,
                            intptr_t)
    {
        g.creations.push_back({"2D", {w, h, mips, format, flags}});
        return 1;
    }
    int32_t CreateTexture3D(Ref<System::Object>, int32_t w, int32_t h, int32_t d, int32_t mips, int32_t format,
                            uint32_t flags)
    {
        g.creations.push_back({"3D", {w, h, d, mips, format, flags}});
        return 1;
    }
    int32_t CreateTexture2DArray(Ref<System::Object>, int32_t w, int32_t h, int32_t d, int32_t mips, int32_t format,
                                 uint32_t flags)
    {
        g.creations.push_back({"2DArray", {w, h, d, mips, format, flags}});
        return 1;
    }
    int32_t CreateCubemap(Ref<System::Object>, int32_t ext, int32_t mips, int32_t format, uint32_t flags, intptr_t)
    {
        g.creations.push_back({"Cube", {ext, mips, format, flags}});
        return 1;
    }
    int32_t CreateCubemapArray(Ref<System::Object>, int32_t ext, int32_t count, int32_t mips, int32_t format,
                               uint32_t flags)
    {
        g.creations.push_back({"CubeArray", {ext, count, mips, format, flags}});
        return 1;
    }
    int32_t DataWidth(Ref<System::Object>)
    {
        return g.width;
    }
    int32_t DataHeight(Ref<System::Object>)
    {
        return g.height;
    }
    int32_t Readable(Ref<System::Object>)
    {
        return g.readable;
    }
    void* GetPixels(Ref<System::Object>, int32_t x, int32_t y, int32_t w, int32_t h, int32_t mip)
    {
        // Keeps the last request and answers null, so callers can check the block that was asked
        // for but get no pixels.
        g.getPixels = {x, y, w, h, mip};
        return nullptr;
    }
    int32_t LoadRaw(Ref<System::Object>, intptr_t, int32_t)
    {
        // Counts the loads that get through, so a count of 0 shows that the managed check stopped
        // the call.
        ++g.rawLoads;
        return 1;
    }
    void* GetTemporary(KolviEngine::RenderTextureDescriptor* desc)
    {
        // Copies the descriptor, as the pointer need not stay valid after the call. The null
        // answer means no texture comes back, so tests look at the descriptor.
        g.temps.push_back(*desc);
        return nullptr;
    }
    // Derives the size from the handle, so a test can tell which display was asked: 300 gives 300
    // by 600, and 40 gives 40 by 80. A zero handle leaves the outputs as the caller set them.
    void DisplaySize(intptr_t handle, int32_t* w, int32_t* h)
    {
        if (handle != 0)
        {
            *w = int32_t(handle);
            *h = int32_t(handle) * 2;
        }
    }
    intptr_t OpenKeyboard(KolviEngine::TouchScreenKeyboard_InternalConstructorHelperArguments* arguments,
                          Ref<System::String>, Ref<System::String>)
    {
        // Counted before the arguments are looked at, so the count alone does not show that the
        // defaults were right; the returned handle does.
        ++g.keyboardsOpened;
        // Open's defaults: autocorrection on, the rest off.
        return arguments->autocorrection == 1 && arguments->multiline == 0 ? 0x1000 : 0;
    }
    // The handle from OpenKeyboard is a made-up number with no memory behind it, so there is
    // nothing to free.
    void DestroyKeyboard(intptr_t) {}
    // A culling group's native end: any non-null address will do here.
    int s_NativeGroup = 0;
    void* InitGroup(void*)
    {
        return &s_NativeGroup;
    }
    int s_GroupsDisposed = 0;
    void DisposeGroup(void*)
    {
        ++s_GroupsDisposed;
    }
    Ref<System::String> KeyboardText(Ref<System::Object>)
    {
        // The text is the same whatever Open was given. Its length of 4 is the bound for the
        // selection checks.
        return xk::NewStringUtf8("abcd");
    }
    void KeyboardSetSelection(int32_t start, int32_t length)
    {
        g.selections.emplace_back(start, length);
    }
    int32_t Platform()
    {
        return g.platform;
    }
    int32_t CameraCount()
    {
        return g.cameraCount;
    }
    int32_t FillCameras(Ref<System::Object>)
    {
        // Reports the count without writing to the array, so its elements say nothing about the
        // cameras.
        return g.cameraCount;
    }

    // Records what the scripts log, by type.
    class RecordingLogHandler : public System::Object, public KolviEngine::ILogHandler
    {
        XK_CLASS(RecordingLogHandler, System::Object)
      public:
        int32_t errors = 0;
        int32_t warnings = 0;
        void LogFormatted(KolviEngine::LogType type, Ref<KolviEngine::Object>, Ref<System::String>,
                          Ref<xk::Array<Ref<System::Object>>>) override
        {
            // Each comparison adds 0 or 1, so other log types leave both counters unchanged.
            errors += type == KolviEngine::LogType::Error;
            warnings += type == KolviEngine::LogType::Warning;
        }
        // Logged exceptions are dropped and appear in neither counter.
        void LogException(Ref<System::Exception>, Ref<KolviEngine::Object>) override {}
    };

    // A handler that counts deliveries and, when asked, clears the group's handler.
    class EventSink : public System::Object
    {
        XK_CLASS(EventSink, System::Object)
      public:
        Ref<KolviEngine::CullingGroup> group;
        int32_t seen = 0;
        int32_t lastIndex = -1;
        bool clearAfterFirst = false;
        // Counts the event before clearing the handler, so the event that triggers the clearing is
        // included in the total.
        void OnEvent(KolviEngine::CullingGroupEvent e)
        {
            ++seen;
            lastIndex = e.get_index();
            if (clearAfterFirst)
                group->set_onStateChanged(nullptr);
        }
    };
} // namespace RenderingApiTest

// clang-format off
XK_BEGIN_CLASS(RenderingApiTest::RecordingLogHandler, "RenderingApiTests.dll", "", "RecordingLogHandler", xk::TA_Public)
    XK_IMPLEMENTS(KolviEngine::ILogHandler)
    XK_FIELD(errors, xk::FA_Public)
    XK_FIELD(warnings, xk::FA_Public)
    XK_CTOR()
XK_END_CLASS()
XK_BEGIN_CLASS(RenderingApiTest::EventSink, "RenderingApiTests.dll", "", "EventSink", xk::TA_Public)
    XK_FIELD(group, xk::FA_Public)
    XK_FIELD(seen, xk::FA_Public)
    XK_FIELD(lastIndex, xk::FA_Public)
    XK_FIELD(clearAfterFirst, xk::FA_Public)
    XK_CTOR()
XK_END_CLASS()
// clang-format on

namespace rendering_api_tests
{
    using namespace RenderingApiTest;
    using namespace xk::literals;
    using KolviEngine::TextureFormat;

    class RenderingApi : public ::testing::Test
    {
      protected:
        void SetUp() override
        {
            xk::test::EnsureRuntime();
            static const bool s_Registered = []
            {
                const std::pair<const char*, const void*> calls[] = {
                    {"KolviEngine.SystemInfo::SupportsTextureFormatNative", (const void*)&SupportsTextureFormatNative},
                    {"KolviEngine.SystemInfo::IsFormatSupported", (const void*)&IsFormatSupported},
                    {"KolviEngine.SystemInfo::GetCompatibleFormat", (const void*)&GetCompatibleFormat},
                    {"KolviEngine.SystemInfo::GetGraphicsFormat", (const void*)&GetDefaultGraphicsFormat},
                    {"KolviEngine.Experimental.Rendering.GraphicsFormatUtility::GetGraphicsFormat_Native_TextureFormat",
                     (const void*)&GetGraphicsFormatOfTextureFormat},
                    {"KolviEngine.Experimental.Rendering.GraphicsFormatUtility::"
                     "GetGraphicsFormat_Native_RenderTextureFormat",
                     (const void*)&GetGraphicsFormatOfRenderTextureFormat},
                    {"KolviEngine.Experimental.Rendering.GraphicsFormatUtility::IsSRGBFormat", (const void*)&IsSRGB},
                    {"KolviEngine.Experimental.Rendering.GraphicsFormatUtility::GetRenderTextureFormat",
                     (const void*)&RenderTextureFormatOf},
                    {"KolviEngine.Experimental.Rendering.GraphicsFormatUtility::IsCompressedTextureFormat",
                     (const void*)&IsCompressed},
                    {"KolviEngine.Texture2D::Internal_CreateImpl", (const void*)&CreateTexture2D},
                    {"KolviEngine.Texture3D::Internal_CreateImpl", (const void*)&CreateTexture3D},
                    {"KolviEngine.Texture2DArray::Internal_CreateImpl", (const void*)&CreateTexture2DArray},
                    {"KolviEngine.Cubemap::Internal_CreateImpl", (const void*)&CreateCubemap},
                    {"KolviEngine.CubemapArray::Internal_CreateImpl", (const void*)&CreateCubemapArray},
                    {"KolviEngine.Texture::GetDataWidth", (const void*)&DataWidth},
                    {"KolviEngine.Texture::GetDataHeight", (const void*)&DataHeight},
                    {"KolviEngine.Texture2D::get_isReadable", (const void*)&Readable},
                    {"KolviEngine.Texture2D::GetPixels", (const void*)&GetPixels},
                    {"KolviEngine.Texture2D::LoadRawTextureDataImpl", (const void*)&LoadRaw},
                    {"KolviEngine.RenderTexture::GetTemporary_Internal_Injected", (const void*)&GetTemporary},
                    {"KolviEngine.Display::GetSystemExtImpl", (const void*)&DisplaySize},
                    {"KolviEngine.Display::GetRenderingExtImpl", (const void*)&DisplaySize},
                    {"KolviEngine.TouchScreenKeyboard::TouchScreenKeyboard_InternalConstructorHelper",
                     (const void*)&OpenKeyboard},
                    {"KolviEngine.TouchScreenKeyboard::Internal_Destroy", (const void*)&DestroyKeyboard},
                    {"KolviEngine.CullingGroup::Init", (const void*)&InitGroup},
                    {"KolviEngine.CullingGroup::DisposeInternal", (const void*)&DisposeGroup},
                    {"KolviEngine.TouchScreenKeyboard::get_text", (const void*)&KeyboardText},
                    {"KolviEngine.TouchScreenKeyboard::SetSelection", (const void*)&KeyboardSetSelection},
                    {"KolviEngine.Application::get_platform", (const void*)&Platform},
                    {"KolviEngine.QualitySettings::get_activeColorSpace", (const void*)&ActiveColorSpace},
                    {"KolviEngine.Camera::GetAllCamerasCount", (const void*)&CameraCount},
                    {"KolviEngine.Camera::GetAllCamerasImpl", (const void*)&FillCameras},
                };
                for (const auto& call : calls)
                    xk::AddInternalCall(call.first, call.second);
                return true;
            }();
            (void)s_Registered;
            // Assigning a new record restores the platform and colour space that an earlier test
            // may have changed, and also empties the recorded calls.
            g = StandIn();
            m_Log = xk::New<RecordingLogHandler>();
            // Routes what the managed classes log to the counters, which makes a refused format or
            // a missing data pointer visible to a test.
            KolviEngine::Debug::s_Logger = xk::New<KolviEngine::Logger>(m_Log);
        }
        // The logger is static, so it is detached here to keep it from holding this fixture's
        // handler after the test.
        void TearDown() override { KolviEngine::Debug::s_Logger = nullptr; }

        // Requires at least one recorded creation, because back() on an empty vector is undefined.
        const Creation& Last() const { return g.creations.back(); }

        Ref<RecordingLogHandler> m_Log;
    };

    TEST_F(RenderingApi, TextureCreationPassesFormatMipsAndFlags)
    {
        struct Case
        {
            const char* what;
            std::function<void()> make;
            std::vector<int64_t> arguments;
        };
        const int32_t rgba32 = int32_t(TextureFormat::RGBA32);
        // A mip count of -1 asks for the full chain. In the cases with a texture format the flag
        // follows the count: -1 and 3 give 1, while a count of 1 gives 0.
        const Case cases[] = {
            {"2D two arguments: RGBA32, full chain, sRGB",
             [] { xk::New<KolviEngine::Texture2D>(8, 4); },
             {8, 4, -1, rgba32 + kSRGBBit, 1}},
            {"2D without a mip chain",
             [] { xk::New<KolviEngine::Texture2D>(8, 4, TextureFormat::RGBA32, false); },
             {8, 4, 1, rgba32 + kSRGBBit, 0}},
            {"2D linear",
             [] { xk::New<KolviEngine::Texture2D>(8, 4, TextureFormat::RGBA32, true, true); },
             {8, 4, -1, rgba32, 1}},
            {"3D is never sRGB",
             [] { xk::New<KolviEngine::Texture3D>(2, 2, 2, TextureFormat::RGBA32, 3); },
             {2, 2, 2, 3, rgba32, 1}},
            {"2D array sRGB unless linear",
             [] { xk::New<KolviEngine::Texture2DArray>(2, 2, 5, TextureFormat::RGBA32, false); },
             {2, 2, 5, 1, rgba32 + kSRGBBit, 0}},
            {"cubemap is never sRGB",
             [] { xk::New<KolviEngine::Cubemap>(4, TextureFormat::RGBA32, true); },
             {4, -1, rgba32, 1}},
            {"cubemap array linear",
             [] { xk::New<KolviEngine::CubemapArray>(4, 3, TextureFormat::RGBA32, 1, true); },
             {4, 3, 1, rgba32, 0}},
            {"graphics format: the caller's flags",
             []
             {
                 // Here the mip count is -1 but the flags are 0, since this constructor passes the
                 // caller's flags on and does not derive them from the count.
                 xk::New<KolviEngine::Texture3D>(2, 2, 2, GF::RGBA8_UNorm,
                                                 KolviEngine::Experimental::Rendering::TextureCreationFlags::None);
             },
             {2, 2, 2, -1, int32_t(GF::RGBA8_UNorm), 0}},
            {"default format: the device's",
             []
             {
                 // The format comes from the device's default for HDR, 48, and arrives without the
                 // sRGB offset.
                 xk::New<KolviEngine::Cubemap>(4, KolviEngine::Experimental::Rendering::DefaultFormat::HDR,
                                               KolviEngine::Experimental::Rendering::TextureCreationFlags::MipChain);
             },
             {4, -1, 48, 1}},
        };
        for (const Case& c : cases)
        {
            // Emptied for each case so that the count of one below refers to this constructor call
            // alone.
            g.creations.clear();
            c.make();
            // Must be an assertion that stops the test, as Last() on the next line needs an entry
            // to read.
            ASSERT_EQ(1u, g.creations.size()) << c.what;
            EXPECT_EQ(c.arguments, Last().arguments) << c.what;
        }
        EXPECT_EQ(0, m_Log->errors);
        EXPECT_EQ(0, m_Log->warnings);
    }

    TEST_F(RenderingApi, UnsupportedFormatsAreRefusedOrDecompressed)
    {
        // The constructor logs and returns instead of throwing, so the caller still gets a managed
        // object, but one with no native texture behind it.
        Ref<KolviEngine::Texture2D> refused =
            xk::New<KolviEngine::Texture2D>(8, 8, TextureFormat(kUnsupportedPlain), false);
        EXPECT_TRUE(g.creations.empty());
        EXPECT_EQ(1, m_Log->errors);
        EXPECT_EQ(nullptr, refused->GetCachedPtr());

        // Unlike the plain format, this one still reaches the engine, with a warning. The single
        // creation is this one, because the refused texture recorded none.
        xk::New<KolviEngine::Texture2D>(8, 8, TextureFormat(kUnsupportedCompressed), false);
        EXPECT_EQ(1u, g.creations.size());
        EXPECT_EQ(1, m_Log->warnings);

        // A value the enumeration does not define is an argument error.
        EXPECT_THROW(xk::New<KolviEngine::Texture2D>(8, 8, TextureFormat(999), false),
                     xk::Thrown<System::ArgumentException>);
    }

    TEST_F(RenderingApi, PixelMembersAskTheEngineForTheRightBlock)
    {
        Ref<KolviEngine::Texture2D> texture = xk::New<KolviEngine::Texture2D>(16, 4);
        // Level 3 of a 16 by 4 texture: 16 >> 3 is 2, and 4 >> 3 is 0, raised to 1. The block
        // asked for is therefore 2 by 1.
        texture->GetPixels(3);
        EXPECT_EQ((std::vector<int32_t>{0, 0, 2, 1, 3}), g.getPixels);
        texture->GetPixels();
        EXPECT_EQ((std::vector<int32_t>{0, 0, 16, 4, 0}), g.getPixels);

        // Null data of size 0 is logged as an error and goes no further, so the load counter stays
        // at 0.
        texture->LoadRawTextureData(nullptr, 0);
        EXPECT_EQ(1, m_Log->errors);
        EXPECT_EQ(0, g.rawLoads);
        // (The non-readable exceptions need the engine's object names: ManagedCameraTests.)
    }

    TEST_F(RenderingApi, DescriptorDefaultsDepthBitsAndChecks)
    {
        using KolviEngine::RenderTextureDescriptor;
        struct DepthCase
        {
            int32_t asked, reported;
        };
        // Requests go up to the next depth the descriptor can hold: 20 is reported as 24 and 1 as
        // 16. Zero and negative requests both mean no depth buffer.
        for (DepthCase c : {DepthCase{24, 24}, {20, 24}, {16, 16}, {1, 16}, {0, 0}, {-3, 0}})
        {
            RenderTextureDescriptor desc(4, 4, GF::RGBA8_UNorm, c.asked);
            EXPECT_EQ(c.reported, desc.get_depthBufferBits()) << c.asked;
        }
        RenderTextureDescriptor linear(4, 4, GF::RGBA8_UNorm, 0);
        // The default flags are 2 | 128 = 130. An sRGB format adds 4, which gives the 134 further
        // down.
        EXPECT_EQ(130, linear.m_Flags);
        EXPECT_EQ(-1, linear.m_MipCount);
        EXPECT_EQ(1, linear.get_msaaSamples());
        EXPECT_EQ(1, linear.get_volumeDepth());
        EXPECT_EQ(2, linear.m_Dimension);
        EXPECT_EQ(2, linear.m_ShadowSamplingMode);
        RenderTextureDescriptor srgb(4, 4, GF(8 + kSRGBBit), 0);
        EXPECT_EQ(134, srgb.m_Flags);
        // Changing the format has to remove the sRGB flag as well as add it, so the flags return
        // from 134 to 130.
        srgb.set_graphicsFormat(GF::RGBA8_UNorm);
        EXPECT_EQ(130, srgb.m_Flags);
        // A copy, because the intact descriptor is the starting point of the checks below.
        RenderTextureDescriptor broken = linear;
        // The stored depth format serves as an index when the bits are read back, so a value
        // outside the table throws instead of giving a wrong depth.
        broken.m_DepthBufferFormat = 7;
        EXPECT_THROW(broken.get_depthBufferBits(), xk::Thrown<System::IndexOutOfRangeException>);

        struct CheckCase
        {
            const char* what;
            // A plain function pointer is enough, since none of the lambdas captures anything.
            void (*spoil)(RenderTextureDescriptor&);
        };
        const CheckCase checks[] = {
            {"format", [](RenderTextureDescriptor& d) { d.m_GraphicsFormat = 0; }},
            {"width", [](RenderTextureDescriptor& d) { d.m_Width = 0; }},
            {"height", [](RenderTextureDescriptor& d) { d.m_Height = -1; }},
            {"volume depth", [](RenderTextureDescriptor& d) { d.m_VolumeDepth = 0; }},
            {"samples", [](RenderTextureDescriptor& d) { d.m_MsaaSamples = 3; }},
        };
        // Shows first that the unspoiled descriptor passes, so each exception below is due to the
        // one field that was changed.
        EXPECT_NO_THROW(KolviEngine::RenderTexture::ValidateRenderTextureDesc(linear));
        for (const CheckCase& c : checks)
        {
            RenderTextureDescriptor spoiled = linear;
            c.spoil(spoiled);
            EXPECT_THROW(KolviEngine::RenderTexture::ValidateRenderTextureDesc(spoiled),
                         xk::Thrown<System::ArgumentException>)
                << c.what;
            // The same refusal must come through the public request, not just through the
            // validation method.
            EXPECT_THROW(KolviEngine::RenderTexture::GetTemporary(spoiled), xk::Thrown<System::ArgumentException>)
                << c.what;
        }
        // Validation has to come before the internal call: none of the spoiled descriptors may
        // have reached the pool.
        EXPECT_TRUE(g.temps.empty());
    }

    TEST_F(RenderingApi, TemporaryRequestsOfScreenSizeReachThePool)
    {
        // A size of 0 gets through here, although a descriptor with width 0 is refused by the
        // overload taking one. Sending both overloads through the same check would break this
        // request.
        KolviEngine::RenderTexture::GetTemporary(0, 0);
        ASSERT_EQ(1u, g.temps.size());
        const KolviEngine::RenderTextureDescriptor& desc = g.temps[0];
        EXPECT_EQ(0, desc.get_width());
        EXPECT_EQ(0, desc.get_height());
        EXPECT_EQ(0, desc.get_depthBufferBits());
        EXPECT_EQ(1, desc.get_msaaSamples());
        // Created from script, automatic mips, vertical flip allowed; a linear project asks
        // for the default format in its sRGB form.
        EXPECT_EQ(32 | 2 | 128 | 4, desc.m_Flags);
        EXPECT_EQ(100 + 7 + kSRGBBit, desc.m_GraphicsFormat);
    }

    TEST_F(RenderingApi, DefaultReadWriteFollowsTheProjectsColorSpace)
    {
        using KolviEngine::RenderTextureFormat;
        using KolviEngine::RenderTextureReadWrite;
        using KolviEngine::Experimental::Rendering::GraphicsFormatUtility;
        struct Case
        {
            int32_t colorSpace;
            RenderTextureReadWrite readWrite;
            bool sRGB;
        };
        // Default is the one setting that looks at the project: colour space 1 gives sRGB and 0
        // the plain form. The explicit settings give the same answer in both colour spaces.
        const Case cases[] = {
            {1, RenderTextureReadWrite::Default, true}, {0, RenderTextureReadWrite::Default, false},
            {0, RenderTextureReadWrite::sRGB, true},    {1, RenderTextureReadWrite::Linear, false},
            {0, RenderTextureReadWrite::Linear, false}, {1, RenderTextureReadWrite::sRGB, true},
        };
        for (const Case& c : cases)
        {
            g.colorSpace = c.colorSpace;
            const int32_t format =
                int32_t(GraphicsFormatUtility::GetGraphicsFormat(RenderTextureFormat::RGBA32, c.readWrite));
            EXPECT_EQ(c.sRGB, format >= kSRGBBit)
                << "colour space " << c.colorSpace << " read-write " << int32_t(c.readWrite);
        }
        // A gamma project's temporary texture asks for the plain form, which the engine can make.
        g.colorSpace = 0;
        // The loop above only looks up formats and requests no textures, so the pool's record is
        // still empty and this request is its first entry.
        KolviEngine::RenderTexture::GetTemporary(0, 0);
        ASSERT_EQ(1u, g.temps.size());
        EXPECT_EQ(100 + 7, g.temps[0].m_GraphicsFormat);
    }

    TEST_F(RenderingApi, DisplayListBeforeAndAfterTheEngineSendsIt)
    {
        using KolviEngine::Display;
        Ref<Display> placeholder = Display::get_main();
        ASSERT_TRUE(placeholder.raw());
        EXPECT_EQ(0, placeholder->get_systemWidth());
        EXPECT_EQ(0, placeholder->get_renderingHeight());

        Ref<xk::Array<void*>> none = xk::Array<void*>::New(0);
        // An empty array does not replace the list, so the main display remains the same object.
        Display::RecreateDisplayList(none);
        EXPECT_TRUE(Display::get_main() == placeholder);

        // The two handles double as sizes: the first display is 300 wide, and the second has a
        // height of 40 * 2 = 80.
        Ref<xk::Array<void*>> two = xk::Array<void*>::New(2);
        (*two)[0] = reinterpret_cast<void*>(intptr_t(300));
        (*two)[1] = reinterpret_cast<void*>(intptr_t(40));
        Display::RecreateDisplayList(two);
        ASSERT_EQ(2, Display::get_displays()->get_Length());
        EXPECT_TRUE(Display::get_main() == (*Display::get_displays())[0]);
        EXPECT_EQ(300, Display::get_main()->get_systemWidth());
        EXPECT_EQ(80, (*Display::get_displays())[1]->get_renderingHeight());
        EXPECT_THROW(Display::RecreateDisplayList(nullptr), xk::Thrown<System::NullReferenceException>);

        Display::FireDisplaysUpdated(); // no listener: nothing
        int fired = 0;
        // The delegate is static and refers to a local counter, so it is removed right after
        // firing, before the counter goes out of scope.
        Display::onDisplaysUpdated = xk::MakeDelegate<KolviEngine::DisplaysUpdatedDelegate>([&fired] { ++fired; });
        Display::FireDisplaysUpdated();
        Display::onDisplaysUpdated = nullptr;
        EXPECT_EQ(1, fired);
        // The display list is static and the fixture does not reset it, so the class's
        // initialization is run again.
        Display::cctor(); // the next test starts from the placeholder list
    }

    TEST_F(RenderingApi, CullingGroupEventsGoToTheCurrentHandler)
    {
        Ref<KolviEngine::CullingGroup> group = xk::New<KolviEngine::CullingGroup>();
        Ref<EventSink> sink = xk::New<EventSink>();
        // The sink needs its group in order to remove the handler from inside a delivery.
        sink->group = group;
        // The records get indexes 10, 11 and 12, so a last index of 12 shows that delivery ends
        // with the final record.
        KolviEngine::CullingGroupEvent records[3] = {};
        for (int i = 0; i < 3; ++i)
            records[i].m_Index = 10 + i;

        KolviEngine::CullingGroup::SendEvents(group, records, 3); // no handler: nothing
        group->set_onStateChanged(
            xk::MakeDelegate<KolviEngine::CullingGroupStateChanged>(sink.get(), &EventSink::OnEvent));
        // With a handler in place, a count of 0 must still deliver nothing, even though the record
        // pointer is valid.
        KolviEngine::CullingGroup::SendEvents(group, records, 0);
        EXPECT_EQ(0, sink->seen);
        KolviEngine::CullingGroup::SendEvents(group, records, 3);
        EXPECT_EQ(3, sink->seen);
        EXPECT_EQ(12, sink->lastIndex);

        sink->clearAfterFirst = true;
        // The handler is read from the group again for each event. The first delivery clears it,
        // so the second one meets null and throws, and the total goes from 3 to 4. Reading the
        // handler once before the loop would deliver all three.
        EXPECT_THROW(KolviEngine::CullingGroup::SendEvents(group, records, 3),
                     xk::Thrown<System::NullReferenceException>);
        EXPECT_EQ(4, sink->seen);
        EXPECT_THROW(KolviEngine::CullingGroup::SendEvents(nullptr, records, 1),
                     xk::Thrown<System::NullReferenceException>);
        // The counter covers the whole process, so the check is on the difference: two calls to
        // Dispose release the native group once, and the pointer is null afterwards.
        const int disposedBefore = s_GroupsDisposed;
        group->Dispose();
        group->Dispose();
        EXPECT_EQ(nullptr, group->m_Ptr);
        EXPECT_EQ(disposedBefore + 1, s_GroupsDisposed) << "the second Dispose has nothing to release";
    }

    TEST_F(RenderingApi, KeyboardSelectionAndSupport)
    {
        Ref<KolviEngine::TouchScreenKeyboard> keyboard = KolviEngine::TouchScreenKeyboard::Open(u"abcd"_s);
        EXPECT_EQ(1, g.keyboardsOpened);
        struct Case
        {
            int32_t start, length;
            bool passes;
        };
        // The text has 4 characters and start plus length may not exceed that: 1 + 3 fits, 2 + 3
        // does not, and an empty selection at the end, 4 + 0, is allowed. A negative start or
        // length is refused.
        for (Case c : {Case{1, 3, true}, {2, 3, false}, {-1, 1, false}, {0, -2, false}, {4, 0, true}})
        {
            g.selections.clear();
            if (c.passes)
            {
                keyboard->set_selection(KolviEngine::IntRange(c.start, c.length));
                EXPECT_EQ(1u, g.selections.size()) << c.start << "," << c.length;
            }
            else
            {
                EXPECT_THROW(keyboard->set_selection(KolviEngine::IntRange(c.start, c.length)),
                             xk::Thrown<System::ArgumentOutOfRangeException>)
                    << c.start << "," << c.length;
                // The range is checked before the internal call, so a refused selection leaves no
                // trace in the engine.
                EXPECT_TRUE(g.selections.empty());
            }
        }
        EXPECT_EQ(reinterpret_cast<void*>(0x1000), keyboard->m_Ptr);
        EXPECT_FALSE(keyboard->get_canGetSelection());
        EXPECT_FALSE(KolviEngine::TouchScreenKeyboard::get_isInPlaceEditingAllowed());
        for (int32_t platform : {8, 11, 32})
        {
            g.platform = platform;
            EXPECT_TRUE(KolviEngine::TouchScreenKeyboard::get_isSupported()) << platform;
        }
        for (int32_t platform : {9, 33, 0})
        {
            g.platform = platform;
            EXPECT_FALSE(KolviEngine::TouchScreenKeyboard::get_isSupported()) << platform;
        }
    }

    TEST_F(RenderingApi, CameraListChecksAndCallbacks)
    {
        using KolviEngine::Camera;
        EXPECT_THROW(Camera::GetAllCameras(nullptr), xk::Thrown<System::NullReferenceException>);
        EXPECT_THROW(Camera::GetAllCameras(xk::Array<Ref<Camera>>::New(1)), xk::Thrown<System::ArgumentException>);
        EXPECT_EQ(2, Camera::GetAllCameras(xk::Array<Ref<Camera>>::New(2)));

        Camera::FireOnPreRender(nullptr); // no handler: nothing
        int calls = 0;
        // Refers to a local counter through a static field, so it is removed before the test ends.
        Camera::onPreRender = xk::MakeDelegate<KolviEngine::CameraCallback>([&calls](Ref<Camera>) { ++calls; });
        Camera::FireOnPreRender(nullptr);
        // Raises the other event, which must not reach the pre-render handler; that is why the
        // counter ends at 1.
        Camera::FireOnPostRender(nullptr);
        Camera::onPreRender = nullptr;
        EXPECT_EQ(1, calls);
    }
} // namespace rendering_api_tests
