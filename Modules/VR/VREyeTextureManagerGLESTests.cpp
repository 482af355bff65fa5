// The VR device's eye texture sets on the OpenGL ES device over a real context: their names,
// sizes and layouts, the engine's own set when the device's textures cannot be rendered into,
// the frames' rotation through the sets, and the copy of the engine's eyes into the device's.
#include "Modules/VR/VREyeTextureGLESTestSupport.h"
#include "Runtime/Core/Services/PlayerStartupServices.h"

#include "Modules/VR/VRDevice.h"
#include "Modules/VR/VREyeTextureManager.h"
#include "Runtime/Camera/ImageFilters.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Core/Services/ScopedService.h"
#include "Runtime/GfxDevice/opengles/TextureIdMapGLES.h"
#include "Runtime/PluginInterface/PluginInterface.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ShaderImpl/FastPropertyName.h"
#include "Runtime/Shaders/ShaderPassContext.h"

#include <cstring>
#include <string>
#include <vector>

namespace
{
    class VREyeTextureManagerGLESTest : public vrtest::EyeTextureDeviceTest
    {
      protected:
        // The manager's textures go before the fixture's objects and the device.
        void ReleaseDeviceObjects() override
        {
            m_Manager.ReleaseTextures();
            vrtest::EyeTextureDeviceTest::ReleaseDeviceObjects();
        }

        // Eyes of width x height, setCount device sets, the device's flags.
        void Describe(uint32_t width, uint32_t height, int setCount, uint32_t deviceFlags = 0,
                      uint32_t supportedLayouts = kVREyeLayoutSeparate | kVREyeLayoutDoubleWide |
                                                  kVREyeLayoutTextureArray)
        {
            VREyeTextureParameters parameters;
            parameters.supportedLayouts = supportedLayouts;
            parameters.eyeWidth = width;
            parameters.eyeHeight = height;
            parameters.setCount = setCount;
            parameters.deviceFlags = deviceFlags;
            m_Manager.SetTextureParameters(parameters);
        }
        static std::string Name(const RenderTexture* texture)
        {
            return texture != nullptr ? texture->GetName() : "none";
        }
        VREyeTextureManager m_Manager;
    };

    TEST_F(VREyeTextureManagerGLESTest, DeviceSetsAreNamedAndSizedByTheirLayout)
    {
        struct Case
        {
            int layout;
            std::vector<std::string> names; // set 0's, then set 1's
            int width, height, dimension, depth;
        };
        const Case cases[] = {
            {kVREyeLayoutSeparate,
             {"RTDeviceEyeTextureLeft0", "RTDeviceEyeTextureRight0", "RTDeviceEyeTextureLeft1",
              "RTDeviceEyeTextureRight1"},
             16,
             8,
             kTexDim2D,
             1},
            {kVREyeLayoutDoubleWide,
             {"RTDeviceEyeTextureDoubleWide0", "none", "RTDeviceEyeTextureDoubleWide1", "none"},
             32,
             8,
             kTexDim2D,
             1},
            {kVREyeLayoutTextureArray,
             {"RTDeviceEyeTextureArray0", "none", "RTDeviceEyeTextureArray1", "none"},
             16,
             8,
             kTexDim2DArray,
             2},
        };
        for (const Case& c : cases)
        {
            m_Manager.Configure(c.layout, false, 1);
            Describe(16, 8, 2);
            ASSERT_TRUE(m_Manager.CreateTextures(false, false, 1.0f)) << "layout " << c.layout;
            EXPECT_FALSE(m_Manager.UsesEngineSet());
            const std::vector<EyeTextureSet>& sets = m_Manager.GetDeviceSets();
            ASSERT_EQ(2u, sets.size());
            std::vector<std::string> names;
            for (const EyeTextureSet& set : sets)
            {
                EXPECT_EQ(c.layout, set.layout);
                names.push_back(Name(set.eyeTextures[0]));
                names.push_back(Name(set.eyeTextures[1]));
            }
            EXPECT_EQ(c.names, names);
            const RenderTextureDesc& desc = sets[1].eyeTextures[0]->GetRenderTextureDesc();
            EXPECT_EQ(c.width, desc.width) << "layout " << c.layout;
            EXPECT_EQ(c.height, desc.height);
            EXPECT_EQ(c.dimension, desc.dimension);
            EXPECT_EQ(c.depth, desc.volumeDepth);
            EXPECT_TRUE(sets[1].eyeTextures[0]->IsCreated());
            EXPECT_TRUE(desc.HasFlag(kRTFlagEyeTexture));
            EXPECT_EQ(int(kDepthFormatMin24bits_Stencil), desc.depthFormat);

            // Two sets: frame 5 renders into set 1, and both eyes of one texture are that texture.
            m_Manager.BeginFrame(5);
            EXPECT_EQ(sets[1].eyeTextures[0], m_Manager.GetEyeTexture(0));
            EXPECT_EQ(c.layout == kVREyeLayoutSeparate ? sets[1].eyeTextures[1] : sets[1].eyeTextures[0],
                      m_Manager.GetEyeTexture(1));
            EXPECT_EQ(c.layout, m_Manager.GetCurrentLayout());
            EXPECT_TRUE(m_Manager.ReleaseTextures());
            EXPECT_EQ(nullptr, m_Manager.GetEyeTexture(0));
            EXPECT_FALSE(m_Manager.ReleaseTextures()) << "nothing is left to release";
        }
        RenderTexture::SetActive(nullptr);
        EXPECT_EQ(GLenum(GL_NO_ERROR), glGetError());
    }

    // Device textures that keep the eye size cannot take a scaled rendering: the engine renders
    // into a set of its own at the scale and copies it into the frame's device set at submit.
    TEST_F(VREyeTextureManagerGLESTest, AScaledRenderingGoesThroughTheEnginesSetIntoTheDevices)
    {
        m_Manager.Configure(kVREyeLayoutSeparate, false, 1);
        Describe(16, 16, 1, kVREyeDeviceUnscaledTextures);
        ASSERT_TRUE(m_Manager.CreateTextures(false, false, 1.5f));
        ASSERT_TRUE(m_Manager.UsesEngineSet());
        m_Manager.BeginFrame(0);
        RenderTexture* left = m_Manager.GetEyeTexture(0);
        RenderTexture* right = m_Manager.GetEyeTexture(1);
        ASSERT_NE(nullptr, left);
        EXPECT_EQ("RTKolviEyeTextureLeft0", Name(left));
        EXPECT_EQ("RTKolviEyeTextureRight0", Name(right));
        EXPECT_EQ(24, left->GetRenderTextureDesc().width);
        RenderTexture* deviceLeft = m_Manager.GetDeviceEyeTexture(0);
        RenderTexture* deviceRight = m_Manager.GetDeviceEyeTexture(1);
        ASSERT_NE(nullptr, deviceRight);
        EXPECT_EQ("RTDeviceEyeTextureLeft0", Name(deviceLeft));
        EXPECT_EQ(16, deviceLeft->GetRenderTextureDesc().width);
        // The engine renders depth; the device's own textures get none.
        EXPECT_EQ(int(kDepthFormatNone), deviceLeft->GetRenderTextureDesc().depthFormat);

        Fill(left, ColorRGBAf(1, 0, 0, 1));
        Fill(right, ColorRGBAf(0, 0, 1, 1));
        m_Manager.ResolveToDevice(false);
        const std::vector<uint32_t> leftPixels = DevicePixels(*deviceLeft);
        const std::vector<uint32_t> rightPixels = DevicePixels(*deviceRight);
        EXPECT_EQ(glestest::RGBA(255, 0, 0, 255), leftPixels[8 * 16 + 8]);
        EXPECT_EQ(glestest::RGBA(0, 0, 255, 255), rightPixels[8 * 16 + 8]);

        // A camera's own targets become the frame's engine eyes.
        RenderTexture* cameraLeft = NewTarget(24, 24);
        RenderTexture* cameraRight = NewTarget(24, 24);
        Fill(cameraLeft, ColorRGBAf(0, 1, 0, 1));
        Fill(cameraRight, ColorRGBAf(1, 1, 1, 1));
        m_Manager.CopyFromTargets(cameraLeft, cameraRight);
        EXPECT_EQ(glestest::RGBA(0, 255, 0, 255), DevicePixels(*left)[12 * 24 + 12]);
        EXPECT_EQ(glestest::RGBA(255, 255, 255, 255), DevicePixels(*right)[12 * 24 + 12]);
        RenderTexture::SetActive(nullptr);
        EXPECT_EQ(GLenum(GL_NO_ERROR), glGetError());
    }

    TEST_F(VREyeTextureManagerGLESTest, DescriptionsAndRefusalsFollowTheContext)
    {
        // A device that takes no double-wide texture gets separate ones; setting 3 has no depth.
        m_Manager.Configure(kVREyeLayoutDoubleWide, true, 1);
        VREyeTextureParameters parameters;
        parameters.supportedLayouts = kVREyeLayoutSeparate | kVREyeLayoutTextureArray;
        parameters.eyeWidth = 10;
        parameters.eyeHeight = 10;
        parameters.setCount = 1;
        parameters.depthFormatSetting = 3;
        m_Manager.SetTextureParameters(parameters);
        EXPECT_EQ(kVREyeLayoutSeparate, m_Manager.GetEffectiveLayout());
        ASSERT_TRUE(m_Manager.CreateTextures(false, false, 1.25f));
        // The engine's layout is not the device's: the engine renders double wide into its own set.
        EXPECT_TRUE(m_Manager.UsesEngineSet());
        m_Manager.BeginFrame(0);
        EXPECT_EQ("RTKolviEyeTextureDoubleWide0", Name(m_Manager.GetEyeTexture(0)));
        EXPECT_EQ(int(kDepthFormatNone), m_Manager.GetEyeTexture(0)->GetRenderTextureDesc().depthFormat);
        const RenderTextureDesc desc = m_Manager.GetEyeTextureDesc();
        EXPECT_EQ(26, desc.width); // 12.5 rounds half up to 13, both eyes
        EXPECT_EQ(13, desc.height);
        EXPECT_EQ(uint32_t(kRTFlagSRGB | kRTFlagEyeTexture), desc.flags);
        const RenderTextureDesc forSize = m_Manager.GetEyeTextureDescForSize(0, 7);
        EXPECT_EQ(26, forSize.width);
        EXPECT_EQ(7, forSize.height);
        EXPECT_EQ(2, forSize.vrUsage);
        m_Manager.ReleaseTextures();

        // Eyes larger than the device's largest texture are refused, and what was made stays until
        // it is released.
        GraphicsCaps& caps = GetGraphicsCaps();
        const int saved = caps.maxTextureSize;
        caps.maxTextureSize = 8;
        EXPECT_FALSE(m_Manager.CanAllocate(1.0f));
        EXPECT_FALSE(m_Manager.CreateTextures(false, false, 1.0f));
        caps.maxTextureSize = saved;
        EXPECT_TRUE(m_Manager.ReleaseTextures());
        RenderTexture::SetActive(nullptr);
    }

    // The frame's set is what the mirror shows; a distortion mirror whose back end gives no grid
    // builds no mesh and draws nothing.
    TEST_F(VREyeTextureManagerGLESTest, TheMirrorShowsTheFramesSetAndDistortsOnlyWithAGrid)
    {
        m_Manager.Configure(kVREyeLayoutSeparate, false, 1);
        Describe(8, 8, 1);
        ASSERT_TRUE(m_Manager.CreateTextures(false, false, 1.0f));
        m_Manager.BeginFrame(0);
        Fill(m_Manager.GetEyeTexture(0), ColorRGBAf(1, 0, 0, 1));
        Fill(m_Manager.GetEyeTexture(1), ColorRGBAf(0, 0, 1, 1));
        VRDeviceContext context;
        std::memset(&context, 0, sizeof(context));
        RenderTexture* target = NewTarget(16, 8);
        m_Manager.MirrorBlit(context, kVRMirrorViewSideBySide, 0, Rectf(0, 0, 1, 1), Rectf(0, 0, 1, 1), target);
        const std::vector<uint32_t> read = DevicePixels(*target);
        EXPECT_EQ(glestest::RGBA(255, 0, 0, 255), read[4 * 16 + 3]);
        EXPECT_EQ(glestest::RGBA(0, 0, 255, 255), read[4 * 16 + 12]);

        m_Manager.MirrorBlit(context, kVRMirrorViewDistortion, 0, Rectf(0, 0, 1, 1), Rectf(0, 0, 1, 1), nullptr);
        EXPECT_EQ(nullptr, m_Manager.GetDistortion().GetEyeMesh(0));
        EXPECT_EQ(nullptr, m_Manager.GetDistortion().GetEyeMesh(1));
        RenderTexture::SetActive(nullptr);
        EXPECT_EQ(GLenum(GL_NO_ERROR), glGetError());
    }

    // A loaded plug-in that wants the eye-texture notices (or not), keeping each event's
    // record as the render thread hands it over.
    struct NoticeLog
    {
        bool answer = true;
        std::vector<int> events;
        std::vector<PluginCustomBlitParams> records;
    };
    NoticeLog g_Notices;

    void KeepNotice(int32_t eventId, void* data)
    {
        g_Notices.events.push_back(eventId);
        g_Notices.records.push_back(*static_cast<const PluginCustomBlitParams*>(data));
    }
    bool AnswerNoticeQuery(int32_t queryId, int32_t)
    {
        return g_Notices.answer && queryId == kPluginQueryVREyeTextureBlits;
    }

    // The render thread runs each queued callback at once.
    struct ImmediateMarkers : PluginRenderThreadService
    {
        void InsertCustomMarker(KolviRenderingEvent callback, int32_t eventId, void* data) override
        {
            callback(eventId, data);
        }
    };

    class ScopedNoticePlugin
    {
      public:
        ScopedNoticePlugin() : m_Markers(&m_Immediate)
        {
            g_Notices = NoticeLog();
            DestroyLoadedPluginList();
            CreateLoadedPluginList();
            LoadedPluginRecord plugin;
            plugin.eventCallback = &KeepNotice;
            plugin.queryCallback = &AnswerNoticeQuery;
            AddLoadedPluginRecord(plugin);
        }
        ~ScopedNoticePlugin()
        {
            DestroyLoadedPluginList();
            CreateLoadedPluginList();
        }
        ScopedNoticePlugin(const ScopedNoticePlugin&) = delete;
        ScopedNoticePlugin& operator=(const ScopedNoticePlugin&) = delete;

      private:
        ImmediateMarkers m_Immediate;
        ScopedService<PluginRenderThreadService> m_Markers;
    };

    // Plug-ins that ask are told of the frame's device texture at every submit where the engine
    // copies its own eyes into it, and of the mirrored texture at every mirror; a right-eye mirror
    // says so in the second argument.
    TEST_F(VREyeTextureManagerGLESTest, PluginsThatAskHearOfEachSubmitAndMirror)
    {
        ScopedNoticePlugin plugin;
        struct Case
        {
            int layout;
            uint32_t deviceFlags;
            float scale;
        } cases[] = {{kVREyeLayoutSeparate, 0, 1.0f},
                     {kVREyeLayoutSeparate, kVREyeDeviceUnscaledTextures, 1.5f},
                     {kVREyeLayoutDoubleWide, 0, 1.0f},
                     {kVREyeLayoutTextureArray, kVREyeDeviceNeverDirect, 1.0f}};
        VRDeviceContext context;
        std::memset(&context, 0, sizeof(context));
        RenderTexture* target = NewTarget(16, 8);
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.layout);
            m_Manager.Configure(c.layout, false, 1);
            Describe(8, 8, 1, c.deviceFlags);
            ASSERT_TRUE(m_Manager.CreateTextures(false, false, c.scale));
            ASSERT_EQ(m_Manager.UsesEngineSet(), c.deviceFlags != 0);
            m_Manager.BeginFrame(0);
            g_Notices.events.clear();
            g_Notices.records.clear();
            m_Manager.ResolveToDevice(false);
            m_Manager.MirrorBlit(context, kVRMirrorViewRightEye, 0, Rectf(0, 0, 1, 1), Rectf(0, 0, 1, 1), target);
            m_Manager.MirrorBlit(context, kVRMirrorViewSideBySide, 0, Rectf(0, 0, 1, 1), Rectf(0, 0, 1, 1), target);
            // Separate eyes are named by the right eye's texture, one texture by itself.
            const int index = c.layout == kVREyeLayoutSeparate ? 1 : 0;
            std::vector<uint32_t> textures, flags;
            if (m_Manager.UsesEngineSet())
            {
                textures.push_back(m_Manager.GetDeviceEyeTexture(index)->GetTextureID().m_ID);
                flags.push_back(kVRPluginBlitPlain);
            }
            const uint32_t mirrored = m_Manager.GetEyeTexture(index)->GetTextureID().m_ID;
            textures.insert(textures.end(), {mirrored, mirrored});
            flags.insert(flags.end(), {kVRPluginBlitMirrorsRightEye, kVRPluginBlitPlain});
            ASSERT_EQ(g_Notices.events, std::vector<int>(textures.size(), kPluginEventCustomBlit));
            for (size_t i = 0; i < g_Notices.records.size(); ++i)
            {
                const PluginCustomBlitParams& r = g_Notices.records[i];
                EXPECT_EQ(r.sourceTexture, textures[i]) << i;
                EXPECT_NE(r.sourceTexture, 0u) << i;
                EXPECT_EQ(r.destination, 0u) << i;
                EXPECT_EQ(r.command, 0u) << i;
                EXPECT_EQ(r.argument1, uint32_t(c.layout)) << i;
                EXPECT_EQ(r.argument2, flags[i]) << i;
            }
            EXPECT_TRUE(m_Manager.ReleaseTextures());
        }

        // Nobody asking: no event.
        g_Notices.answer = false;
        m_Manager.Configure(kVREyeLayoutSeparate, false, 1);
        Describe(8, 8, 1);
        ASSERT_TRUE(m_Manager.CreateTextures(false, false, 1.0f));
        m_Manager.BeginFrame(0);
        g_Notices.events.clear();
        m_Manager.ResolveToDevice(false);
        m_Manager.MirrorBlit(context, kVRMirrorViewLeftEye, 0, Rectf(0, 0, 1, 1), Rectf(0, 0, 1, 1), target);
        EXPECT_TRUE(g_Notices.events.empty());
        RenderTexture::SetActive(nullptr);
        EXPECT_EQ(GLenum(GL_NO_ERROR), glGetError());
    }

    // Draws a quad over the whole target (one slice of an array) with the depth test of an
    // opaque lit shader, at the depth the blits draw at: it shows where the target's depth is
    // nearer than that.
    void DrawGreenWithDepthTest(Material& green, RenderTexture* target, int slice)
    {
        ASSERT_TRUE(RenderTexture::SetActive(target, 0, -1, slice));
        GfxDevice& device = GetGfxDevice();
        ScopedDeviceMatrices matrices(device);
        LoadFullScreenOrthoMatrix(device, -1.0f, 100.0f);
        const int channels = green.SetPass(0, GetDefaultPassContext());
        ASSERT_GE(channels, 0);
        device.ImmediateBegin(kPrimitiveQuads, uint32_t(channels));
        device.ImmediateVertex(0, 0, 0.1f);
        device.ImmediateVertex(0, 1, 0.1f);
        device.ImmediateVertex(1, 1, 0.1f);
        device.ImmediateVertex(1, 0, 0.1f);
        device.ImmediateEnd();
    }

    uint32_t CentrePixel(const Texture& texture, int slice)
    {
        const TextureGLES* record = TextureIdMapGLES::Query(texture.GetTextureID().m_ID);
        EXPECT_NE(nullptr, record);
        if (record == nullptr)
            return 0;
        GLint previous = 0;
        glGetIntegerv(GL_FRAMEBUFFER_BINDING, &previous);
        GLuint fbo = 0;
        glGenFramebuffers(1, &fbo);
        glBindFramebuffer(GL_FRAMEBUFFER, fbo);
        if (texture.GetDimension() == kTexDim2DArray)
            glFramebufferTextureLayer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, record->name, 0, slice);
        else
            glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, record->name, 0);
        const uint32_t pixel =
            glestest::ReadPixelsRGBA(texture.GetDataWidth() / 2, texture.GetDataHeight() / 2, 1, 1)[0];
        glDeleteFramebuffers(1, &fbo);
        glBindFramebuffer(GL_FRAMEBUFFER, GLuint(previous));
        return pixel;
    }

    void ClearDepth(RenderTexture* texture, float depth, int slice = 0)
    {
        ASSERT_TRUE(RenderTexture::SetActive(texture, 0, -1, slice));
        GetGfxDevice().Clear(kGfxClearDepth, ColorRGBAf(0, 0, 0, 0), depth, 0);
    }

    // A camera's own targets hand their depth to the frame's eyes (each slice of an array into its
    // slice): a later draw into an eye is hidden where the target's depth is nearer, and drawn
    // where it is not. Multisampled targets keep their depth as a multisampled texture, which the
    // "_MSAA" blits read, or, where the device cannot sample one, as a render buffer, which is
    // resolved into a depth texture first.
    TEST_F(VREyeTextureManagerGLESTest, ACamerasTargetsHandTheirDepthToTheEyes)
    {
        for (const char* folder :
             {"BlitToDepth", "BlitTexArraySliceToDepth", "BlitToDepthMSAA", "BlitTexArraySliceToDepthMSAA"})
            ASSERT_NE(nullptr, LoadContentShader(folder)) << folder;
        Shader* lit = LoadContentShader("LitDiffuse");
        ASSERT_NE(nullptr, lit);
        Material* green = Own(Material::CreateMaterialFromShader(lit, 0));
        green->SetColor(FastPropertyName("_Color"), ColorRGBAf(0, 0, 0, 1));
        green->SetColor(FastPropertyName("_EmissionColor"), ColorRGBAf(0, 1, 0, 1));
        const uint32_t red = glestest::RGBA(255, 0, 0, 255);

        struct Case
        {
            int layout;
            int antiAliasing;
            bool sampleableDepth;
        };
        const Case cases[] = {
            {kVREyeLayoutSeparate, 1, false},    {kVREyeLayoutTextureArray, 1, false}, {kVREyeLayoutSeparate, 2, true},
            {kVREyeLayoutTextureArray, 4, true}, {kVREyeLayoutSeparate, 2, false},
        };
        for (const Case& c : cases)
        {
            SCOPED_TRACE(testing::Message() << "layout " << c.layout << ", anti-aliasing " << c.antiAliasing
                                            << (c.sampleableDepth ? ", depth a texture" : ""));
            m_Manager.Configure(c.layout, false, 1);
            Describe(8, 8, 1);
            ASSERT_TRUE(m_Manager.CreateTextures(false, false, 1.0f));
            m_Manager.BeginFrame(0);
            const bool array = c.layout == kVREyeLayoutTextureArray;
            RenderTexture* eyes[2] = {m_Manager.GetEyeTexture(0), m_Manager.GetEyeTexture(1)};
            ASSERT_NE(nullptr, eyes[0]);
            auto newTarget = [&]()
            {
                RenderTextureDesc desc = eyes[0]->GetRenderTextureDesc();
                desc.antiAliasing = c.antiAliasing;
                if (c.sampleableDepth)
                    desc.flags |= kRTFlagSampleableDepth;
                RenderTexture* target = Own(Object::Produce<RenderTexture>());
                target->Reset();
                target->SetRenderTextureDesc(desc);
                target->AwakeFromLoad(kDefaultAwakeFromLoad);
                EXPECT_TRUE(target->Create());
                return target;
            };
            // The left target is nearer than the draw everywhere, the right one farther.
            RenderTexture* left = newTarget();
            RenderTexture* right = array ? left : newTarget();
            ASSERT_EQ(c.antiAliasing, left->GetRenderTextureDesc().antiAliasing);
            ClearDepth(left, 0.0f, 0);
            ClearDepth(right, 1.0f, array ? 1 : 0);
            for (int eye = 0; eye < 2; ++eye)
            {
                Fill(eyes[array ? 0 : eye], ColorRGBAf(1, 0, 0, 1), array ? eye : 0);
                ClearDepth(eyes[array ? 0 : eye], 1.0f, array ? eye : 0);
            }
            m_Manager.CopyDepthFromTargets(left, right);
            for (int eye = 0; eye < 2; ++eye)
                DrawGreenWithDepthTest(*green, eyes[array ? 0 : eye], array ? eye : 0);
            EXPECT_EQ(red, CentrePixel(*eyes[0], 0)) << "the left target's near depth hides the draw";
            EXPECT_NE(red, CentrePixel(*eyes[array ? 0 : 1], array ? 1 : 0)) << "the right target's does not";
            EXPECT_TRUE(m_Manager.ReleaseTextures());
        }
        RenderTexture::SetActive(nullptr);
        EXPECT_EQ(GLenum(GL_NO_ERROR), glGetError());
    }

} // namespace
