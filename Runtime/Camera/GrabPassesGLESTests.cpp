// Grab passes on the OpenGL ES device: the screen behind a pass is copied into a texture
// from the temporary pool and published under the pass's grab name.
#include "Runtime/BaseClasses/ObjectModelRegistration.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Core/Services/CameraServices.h"
#include "Runtime/Core/Services/ScopedService.h"
#include "Runtime/Core/Services/XRService.h"
#include "Runtime/GfxDevice/StereoRenderingPath.h"
#include "Runtime/GfxDevice/opengles/GLESDeviceTestSupport.h"
#include "Runtime/GfxDevice/opengles/TextureIdMapGLES.h"
#include "Runtime/Graphics/RenderBufferManager.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/TextureModule.h"
#include "Runtime/Graphics/VRDeviceInterface.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Shaders/ShaderImpl/FastPropertyName.h"
#include "Runtime/Camera/GrabPasses.h"
#include "Runtime/Shaders/ShaderImpl/ShaderPass.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Shaders/ShaderTestFixture.h"

namespace
{
    // Each test runs against a live GLES device: it clears the back buffer to a known colour,
    // applies a grab pass and reads the published texture back with GrabbedPixel. SetUp brings up
    // the registries, the texture map and the render buffer pool, then one camera and one grab
    // pass that the tests share; TearDown takes them down again and puts back the global state
    // that grabs touch.
    class GrabPassesGLESTest : public glestest::DeviceTest
    {
      protected:
        void SetUp() override
        {
            glestest::DeviceTest::SetUp();
            // The base fixture may have skipped or failed, and nothing below can run without its
            // device. Returning here leaves m_Camera and m_Grab null.
            if (IsSkipped() || HasFatalFailure())
                return;
            InitializeShaderRegistries();
            RegisterObjectModelClasses();
            RegisterTextureClasses();
            RegisterRenderTextureClass();
            RegisterCameraClass();
            RenderTextureMap::Initialize();
            RenderBufferManager::Initialize();
            m_Camera = Object::Produce<Camera>();
            m_Camera->Reset();
            m_Camera->SetTargetSizeOverride(float(m_Width), float(m_Height));
            // The back buffer is LDR; an LDR camera grabs into a texture of the same kind.
            m_Camera->SetHDR(false);
            m_PreviousCamera = GetRenderManager().GetCurrentCamera();
            m_Grab = new ShaderPass();
            m_Grab->type = kShaderPassGrab;
            // Preparing a grab also binds its texture in the default pass context, so the global
            // sheet is copied before a test can change it.
            m_SavedGlobals.CopyFrom(GetDefaultPassContext().properties);
            // A camera renders with its target bound: here the back buffer.
            RenderTexture::SetActive(nullptr);
        }
        void TearDown() override
        {
            // GoogleTest calls TearDown even after SetUp returned early. Without a device this
            // block is skipped, so the null pass and camera are not touched.
            if (m_Device != nullptr)
            {
                GetDefaultPassContext().properties.CopyFrom(m_SavedGlobals);
                GetRenderManager().SetCurrentCamera(m_PreviousCamera);
                m_Grab->Release();
                // The grab textures come from the buffer manager's pool, so they are given back
                // while that manager still exists. The texture map, set up before the manager, is
                // taken down last.
                GrabPasses::ReleaseAll();
                RenderBufferManager::Cleanup();
                Object::DestroyAndFree(m_Camera);
                RenderTextureMap::Cleanup();
            }
            glestest::DeviceTest::TearDown();
        }

        // The centre texel of the texture bound under `name` in `sheet`.
        uint32_t GrabbedPixel(const ShaderPropertySheet& sheet, const char* name)
        {
            const ShaderTextureValue* value = sheet.FindTexture(FastPropertyName(name));
            // ASSERT_NE cannot be used in a function that returns a value, so the helper goes on
            // after a failure here; the null checks below carry it to the return of 0.
            EXPECT_NE(nullptr, value) << name;
            RenderTexture* texture = nullptr;
            for (RenderTexture* candidate : PoolTextures())
                if (value != nullptr && int32_t(candidate->GetTextureID().m_ID) == value->texture.textureID)
                    texture = candidate;
            const TextureGLES* record =
                texture != nullptr ? TextureIdMapGLES::Query(texture->GetTextureID().m_ID) : nullptr;
            if (record == nullptr)
                return 0;
            // Read through a scratch framebuffer: binding the texture as the target would
            // start it afresh.
            GLint previousDraw = 0, previousRead = 0;
            // GL_FRAMEBUFFER binds both the draw and the read framebuffer, and the two may differ
            // beforehand, so each is saved and restored on its own.
            glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &previousDraw);
            glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &previousRead);
            GLuint fbo = 0;
            glGenFramebuffers(1, &fbo);
            glBindFramebuffer(GL_FRAMEBUFFER, fbo);
            glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, record->name, 0);
            uint32_t pixel = 0;
            if (glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE)
                glReadPixels(texture->GetDataWidth() / 2, texture->GetDataHeight() / 2, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE,
                             &pixel);
            // Deleting a bound framebuffer resets its bindings to 0, so the earlier bindings are
            // restored after the deletion.
            glDeleteFramebuffers(1, &fbo);
            glBindFramebuffer(GL_DRAW_FRAMEBUFFER, GLuint(previousDraw));
            glBindFramebuffer(GL_READ_FRAMEBUFFER, GLuint(previousRead));
            return pixel;
        }
        // Searches the live objects by type rather than asking the pool, so render textures from
        // outside the pool would be listed too. The cast relies on the search returning nothing
        // but RenderTexture and types derived from it.
        static std::vector<RenderTexture*> PoolTextures()
        {
            std::vector<Object*> objects;
            Object::FindAllDerivedObjects(TypeOf<RenderTexture>(), objects);
            std::vector<RenderTexture*> textures;
            for (Object* object : objects)
                textures.push_back(static_cast<RenderTexture*>(object));
            return textures;
        }

        // The shader passes reach the grabs as the camera module wires them in the player.
        ScopedService<GrabPassService> m_GrabPasses{&GrabPasses::GetService()};
        Camera* m_Camera = nullptr;
        Camera* m_PreviousCamera = nullptr;
        ShaderPass* m_Grab = nullptr;
        ShaderPropertySheet m_SavedGlobals{kMemShader};
    };

    // Red is grabbed through both passes, then green. In the same set the named grab still shows
    // red, because its copy is made once, while the default grab shows green, because it copies on
    // each Apply.
    TEST_F(GrabPassesGLESTest, ANamedGrabCopiesTheScreenOncePerSetAndADefaultGrabEveryTime)
    {
        m_Grab->grabTextureName = FastPropertyName("_Behind").index;
        ShaderPass* unnamed = new ShaderPass();
        unnamed->type = kShaderPassGrab;
        GrabPassSet set(kMemShader);
        ASSERT_TRUE(GrabPasses::Prepare(set, *m_Grab, *m_Camera));
        ASSERT_TRUE(GrabPasses::Prepare(set, *unnamed, *m_Camera));
        // The repeated name adds no second entry: the set ends with two, "_Behind" and the
        // default.
        EXPECT_TRUE(GrabPasses::Prepare(set, *m_Grab, *m_Camera)) << "prepared once per name";
        EXPECT_EQ(2u, set.GetCount());
        EXPECT_NE(nullptr, GetDefaultPassContext().properties.FindTexture(FastPropertyName("_Behind")))
            << "bound for every later pass";

        ShaderPassContext context;
        ClearBackBuffer(1, 0, 0, 1);
        EXPECT_EQ(-1, m_Grab->Apply(0, nullptr, context, nullptr, nullptr, &set)) << "a grab pass draws nothing";
        unnamed->Apply(0, nullptr, context, nullptr, nullptr, &set);
        EXPECT_EQ(glestest::RGBA(255, 0, 0, 255), GrabbedPixel(context.properties, "_Behind"));
        EXPECT_EQ(glestest::RGBA(255, 0, 0, 255), GrabbedPixel(context.properties, "_GrabTexture"));

        ClearBackBuffer(0, 1, 0, 1);
        m_Grab->Apply(0, nullptr, context, nullptr, nullptr, &set);
        unnamed->Apply(0, nullptr, context, nullptr, nullptr, &set);
        EXPECT_EQ(glestest::RGBA(255, 0, 0, 255), GrabbedPixel(context.properties, "_Behind")) << "shared copy";
        EXPECT_EQ(glestest::RGBA(0, 255, 0, 255), GrabbedPixel(context.properties, "_GrabTexture")) << "copied again";
        unnamed->Release();

        EXPECT_EQ(1u, GrabPasses::GetNamedGrabTextureCount());
        EXPECT_NE(nullptr, GrabPasses::GetDefaultGrabTexture());
        GrabPasses::ReleaseAll();
        EXPECT_EQ(0u, GrabPasses::GetNamedGrabTextureCount());
        EXPECT_EQ(nullptr, GrabPasses::GetDefaultGrabTexture());
    }

    // No set is passed here, so Apply has to grab on the spot, for whichever camera the render
    // manager names as current.
    TEST_F(GrabPassesGLESTest, WithoutASetAPassGrabsAtOnceForTheCameraRenderingNow)
    {
        ShaderPassContext context;
        ClearBackBuffer(0, 0, 1, 1);
        m_Grab->Apply(0, nullptr, context, nullptr, nullptr);
        EXPECT_EQ(nullptr, context.properties.FindTexture(FastPropertyName("_GrabTexture"))) << "no camera renders";

        GetRenderManager().SetCurrentCamera(m_Camera);
        m_Grab->Apply(0, nullptr, context, nullptr, nullptr);
        EXPECT_EQ(glestest::RGBA(0, 0, 255, 255), GrabbedPixel(context.properties, "_GrabTexture"));
        const int32_t first = GrabPasses::GetDefaultGrabTexture()->GetInstanceID();
        ClearBackBuffer(1, 1, 0, 1);
        m_Grab->Apply(0, nullptr, context, nullptr, nullptr);
        EXPECT_EQ(glestest::RGBA(255, 255, 0, 255), GrabbedPixel(context.properties, "_GrabTexture"));
        // The previous default texture went back to the pool before the new one was taken,
        // so the pool hands the same one out again.
        EXPECT_EQ(first, GrabPasses::GetDefaultGrabTexture()->GetInstanceID());
        // Two grabs have run by now; a count of 2 would mean the first texture was never given
        // back.
        EXPECT_EQ(1, GetRenderBufferManager()->GetTextures().GetTakenCount());

        // Emptying the pool destroys the textures: the grab lists forget them.
        GetRenderBufferManager()->GetTextures().ReleaseAll();
        // The pointer kept for the default grab must have been dropped with the texture; otherwise
        // this would return a destroyed object.
        EXPECT_EQ(nullptr, GrabPasses::GetDefaultGrabTexture());
    }

    TEST_F(GrabPassesGLESTest, WithoutTheCameraModuleAGrabPassBindsNothing)
    {
        ScopedService<GrabPassService> withoutCameras(nullptr);
        // A current camera is set on purpose: the previous test shows that a grab would then
        // succeed, so the missing service is the sole reason for an empty sheet.
        GetRenderManager().SetCurrentCamera(m_Camera);
        ShaderPassContext context;
        EXPECT_EQ(-1, m_Grab->Apply(0, nullptr, context, nullptr, nullptr));
        EXPECT_EQ(nullptr, context.properties.FindTexture(FastPropertyName("_GrabTexture")));
        EXPECT_EQ(nullptr, GrabPasses::GetDefaultGrabTexture());
    }

    TEST_F(GrabPassesGLESTest, GrabTexturesTakeTheCamerasSizeAndItsHDRFormat)
    {
        // Starts as true so that the EXPECT_FALSE below proves the call wrote it.
        bool reused = true;
        RenderTexture* ldr =
            GrabPasses::GetGrabTexture(*m_Camera, FastPropertyName("_Ldr").index, false, false, reused);
        ASSERT_NE(nullptr, ldr);
        EXPECT_FALSE(reused);
        EXPECT_EQ(m_Width, ldr->GetDataWidth());
        EXPECT_EQ(m_Height, ldr->GetDataHeight());
        EXPECT_EQ(GetGraphicsCaps().GetDefaultFormat(kDefaultFormatLDR), ldr->GetGraphicsFormat());
        EXPECT_EQ(ldr, GrabPasses::GetGrabTexture(*m_Camera, FastPropertyName("_Ldr").index, false, false, reused));
        EXPECT_TRUE(reused) << "a named grab keeps its texture";
        m_Camera->SetHDR(true);
        RenderTexture* hdr =
            GrabPasses::GetGrabTexture(*m_Camera, FastPropertyName("_Hdr").index, false, false, reused);
        ASSERT_NE(nullptr, hdr);
        EXPECT_EQ(GetGraphicsCaps().GetDefaultFormat(kDefaultFormatHDR), hdr->GetGraphicsFormat());
        EXPECT_STREQ("GrabPass Temp", hdr->GetName());
    }

    TEST(GrabPasses, RegionsAreClippedToTheTexture)
    {
        // An origin below 0 moves to 0 and its overhang comes off the size: x from -10 with width
        // 100 ends at 90, giving width 90, and y from -5 with height 20 ends at 15, giving height
        // 15.
        struct Case
        {
            RectInt in;
            RectInt out;
        } cases[] = {
            {RectInt(-10, 0, 100, 50), RectInt(0, 0, 90, 50)},
            {RectInt(0, -5, 20, 20), RectInt(0, 0, 20, 15)},
            {RectInt(4, 4, 300, 300), RectInt(4, 4, 200, 100)},
        };
        for (const Case& c : cases)
        {
            const RectInt r = GrabPasses::ClipGrabRect(c.in, 200, 100);
            EXPECT_EQ(c.out.x, r.x);
            EXPECT_EQ(c.out.y, r.y);
            EXPECT_EQ(c.out.width, r.width);
            EXPECT_EQ(c.out.height, r.height);
        }
    }

    // A stereo camera that draws both eyes in one pass grabs its whole current target (here
    // none, so nothing); one eye at a time grabs the camera's own rectangle.
    TEST_F(GrabPassesGLESTest, AStereoCameraDrawingBothEyesAtOnceGrabsItsWholeTarget)
    {
        // Taken before the headset is installed, so it holds the rectangle of the camera without
        // stereo, to compare with.
        GrabPassSet mono(kMemShader);
        ASSERT_TRUE(GrabPasses::Prepare(mono, *m_Grab, *m_Camera));
        const RectInt monoRect = mono.GetRect(GrabPasses::GetGrabTextureName());
        // An empty rectangle here would equal the one expected for the whole-target cases, and the
        // two outcomes could not be told apart.
        ASSERT_GT(monoRect.width, 0);

        struct Headset : IVRDevice
        {
            int path = kStereoRenderingMultiPass;
            bool GetActive() const override { return true; }
            bool RendersToEyeTextures() const override { return true; }
            int GetStereoRenderingPath(const Camera*) const override { return path; }
        } headset;
        struct HeadsetXR : NullXRService
        {
            IVRDevice* device = nullptr;
            IVRDevice* Device() override { return device; }
        } xr;
        xr.device = &headset;
        // Declared after headset and xr, so it is destroyed before them and the service is
        // withdrawn while both still exist.
        ScopedService<XRService> scopedXR(&xr);
        ASSERT_TRUE(m_Camera->GetStereoEnabled());
        ASSERT_EQ(m_Camera->GetCurrentTargetTexture(), nullptr);
        const struct
        {
            int path;
            bool wholeTarget;
        } cases[] = {
            {kStereoRenderingMultiPass, false},
            {kStereoRenderingSinglePass, true},
            {kStereoRenderingInstancing, true},
        };
        for (const auto& c : cases)
        {
            SCOPED_TRACE(c.path);
            headset.path = c.path;
            // A fresh set for each case: a name is prepared once per set, so a reused one would
            // keep the first case's rectangle.
            GrabPassSet set(kMemShader);
            ASSERT_TRUE(GrabPasses::Prepare(set, *m_Grab, *m_Camera));
            const RectInt rect = set.GetRect(GrabPasses::GetGrabTextureName());
            const RectInt expected = c.wholeTarget ? RectInt() : monoRect;
            EXPECT_EQ(rect.x, expected.x);
            EXPECT_EQ(rect.y, expected.y);
            EXPECT_EQ(rect.width, expected.width);
            EXPECT_EQ(rect.height, expected.height);
        }
    }

} // namespace
