/*
 * Checks the image-effect chain, the blit below it and the pixel-correct viewport without a GPU. A
 * recording device is installed as both the current and the real device, and the tests read what
 * it kept, such as profile events, viewport and matrices. Effects are plain function pointers, so
 * the small callback types write their findings through a static pointer that a test aims at a
 * list before rendering and clears afterwards. Targets and materials are made through the fixture,
 * which destroys them.
 */
#include "Runtime/Camera/ImageFilters.h"

#include "Runtime/BaseClasses/ObjectModelRegistration.h"
#include "Runtime/GfxDevice/testing/GfxDeviceRecorder.h"
#include "Runtime/GfxDevice/GfxDeviceTestFixture.h"
#include "Runtime/Graphics/RenderBufferManager.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/ScreenManager.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Profiler/ProfilerMarker.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderPassContext.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
    // Names the profile events it is given and keeps whether random-write targets are bound.
    class ImageFilterEventDevice : public ProfileEventRecorder
    {
      public:
        // Random-write targets as a device that binds them keeps them.
        void SetRandomWriteTargetTexture(int index, TextureID texture) override
        {
            randomWriteBound = true;
            ProfileEventRecorder::SetRandomWriteTargetTexture(index, texture);
        }
        void ClearRandomWriteTargets() override
        {
            randomWriteBound = false;
            ProfileEventRecorder::ClearRandomWriteTargets();
        }
        // Reports the flag kept by the two overrides above, which lets a test make a blit believe
        // that random-write targets are bound.
        bool HasActiveRandomWriteTarget() const override { return randomWriteBound; }

        bool randomWriteBound = false;
    };

    // A fixed 320 by 200 gives the viewport test exact numbers to expect, independent of a real
    // display.
    class ImageFiltersFixedScreen : public ScreenManager
    {
      public:
        int GetWidth() const override { return 320; }
        int GetHeight() const override { return 200; }
    };

    // A recording device as both the current and the real device, with render textures.
    class ImageFiltersTest : public ::testing::Test
    {
      protected:
        void SetUp() override
        {
            RegisterObjectModelClasses();
            RegisterRenderTextureClass();
            RegisterShaderClass();
            RegisterMaterialClass();
            // The capabilities are global and are edited below and by one test, so the whole
            // struct is saved and later written back.
            m_SavedCaps = GetGraphicsCaps();
            GetGraphicsCaps().InitializeDefaultFormats(0, 0);
            // Each format is marked as renderable and nothing else, so creating a target does not
            // depend on the machine, even for a less common format such as the R5G6B5 one below.
            for (uint32_t& usage : GetGraphicsCaps().formatUsage)
                usage = 1u << kUsageRender;
            m_Previous = GetGfxDeviceUnchecked();
            m_PreviousReal = GetRealGfxDeviceAlt();
            SetGfxDevice(&m_Device);
            SetRealGfxDevice(&m_Device);
            RenderTextureMap::Initialize();
        }
        void TearDown() override
        {
            // Nothing may stay bound when the textures are destroyed. They are destroyed while the
            // recording device is still installed and before the texture map goes, since both were
            // in place when they were made.
            RenderTexture::SetActive(nullptr);
            m_Device.ClearRandomWriteTargets();
            for (Object* object : m_Objects)
                Object::DestroyAndFree(object);
            RenderTextureMap::Cleanup();
            SetRealGfxDevice(m_PreviousReal);
            SetGfxDevice(m_Previous);
            GetGraphicsCaps() = m_SavedCaps;
        }

        // Hands the pointer straight back, so creation and registration fit in one expression;
        // TearDown destroys what was registered, so tests must not destroy it themselves.
        template <class T> T* Own(T* object)
        {
            m_Objects.push_back(object);
            return object;
        }
        // Returns an 8 by 8 target that is already created. A test that needs another description
        // releases it, changes it and creates it again.
        RenderTexture* NewTarget(int samples)
        {
            RenderTexture* target = Own(Object::Produce<RenderTexture>());
            target->Reset();
            target->SetWidth(8);
            target->SetHeight(8);
            target->SetAntiAliasing(samples);
            target->AwakeFromLoad(kDefaultAwakeFromLoad);
            EXPECT_TRUE(target->Create());
            return target;
        }
        // A material whose shader has no passes: a blit through it sets up everything but draws
        // nothing.
        Material* NewEmptyMaterial()
        {
            Shader* shader = Own(Object::Produce<Shader>());
            return Own(Material::CreateMaterialFromShader(shader, 0));
        }

        ImageFilterEventDevice m_Device;
        GraphicsCaps m_SavedCaps;
        GfxDevice* m_Previous = nullptr;
        GfxDevice* m_PreviousReal = nullptr;
        std::vector<Object*> m_Objects;
    };

    // A blit binds its destination when asked to, and also when the bound target must be left
    // through an activation: a multisampled target (to resolve it) or bound random-write targets.
    TEST_F(ImageFiltersTest, BlitActivatesTheDestinationWhenAskedOrWhenTheBoundTargetMustBeLeft)
    {
        struct Case
        {
            const char* name;
            uint32_t flags;
            int boundSamples; // 0: nothing bound
            bool randomWrite;
            bool activated;
        } const cases[] = {
            {"asked to", kBlitSetRenderTarget, 0, false, true},
            {"not asked, plain target bound", 0, 1, false, false},
            {"not asked, nothing bound", 0, 0, false, false},
            {"not asked, multisampled target bound", 0, 4, false, true},
            {"not asked, random-write target bound", 0, 1, true, true},
        };
        Material* material = NewEmptyMaterial();
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.name);
            RenderTexture* source = NewTarget(1);
            RenderTexture* destination = NewTarget(1);
            RenderTexture* bound = c.boundSamples > 0 ? NewTarget(c.boundSamples) : nullptr;
            // With boundSamples 0 this binds null, the screen, and the check below then expects
            // null to be active still.
            RenderTexture::SetActive(bound);
            if (c.randomWrite)
                m_Device.SetRandomWriteTargetTexture(1, source->GetTextureID());
            ImageFilters::BlitWithMaterial(GetDefaultPassContext(), source, destination, 0, material, -1, c.flags, -1,
                                           Vector2f(1, 1), Vector2f(0, 0));
            // A blit that activates leaves its destination active; one that does not leaves the
            // earlier target, so the active target tells the two apart.
            EXPECT_EQ(c.activated ? destination : bound, RenderTexture::GetActive(0));
            m_Device.ClearRandomWriteTargets();
        }
    }

    struct ImageEffectCalls
    {
        static std::vector<std::string>* events;
        static void Render(Object*, Object*, Object*) { events->push_back("effect"); }
    };
    std::vector<std::string>* ImageEffectCalls::events = nullptr;

    // A camera's image effects run inside the "Camera.ImageEffects" marker and its device event,
    // also when there is nothing to run.
    TEST_F(ImageFiltersTest, ImageEffectsRunInsideTheirMarker)
    {
        // The effect writes into the device's own event list, so its entry lands between begin and
        // end in the order things happened.
        ImageEffectCalls::events = &m_Device.events;
        // One target serves as source and destination, so the empty list has nothing to copy and
        // adds no events between begin and end.
        RenderTexture* target = NewTarget(1);
        ImageFilterEntry entry;
        entry.component = target;
        entry.callback = &ImageEffectCalls::Render;
        struct Case
        {
            const char* name;
            std::vector<ImageFilterEntry> list;
            std::vector<std::string> expected;
        } const cases[] = {
            {"one effect", {entry}, {"begin Camera.ImageEffects", "effect", "end"}},
            {"no effect, nothing to copy", {}, {"begin Camera.ImageEffects", "end"}},
        };
        for (const Case& c : cases)
        {
            m_Device.events.clear();
            ImageFilters::RenderImageEffects(GetDefaultPassContext(), target, target, c.list);
            EXPECT_EQ(c.expected, m_Device.events) << c.name;
        }
        ImageEffectCalls::events = nullptr;
    }

    // Each effect but the last writes a temporary like its input; one that a stage-2 effect reads
    // next is not dynamically scaled, whatever its input is.
    struct ScalableOutputs
    {
        static std::vector<bool>* scalable;
        static void Render(Object*, Object*, Object* destination)
        {
            const RenderTexture* output = static_cast<const RenderTexture*>(destination);
            // A missing output counts as not scalable, so the first expected true also proves that
            // a temporary was made.
            scalable->push_back(output != nullptr &&
                                output->GetRenderTextureDesc().HasFlag(kRTFlagDynamicallyScalable));
        }
    };
    std::vector<bool>* ScalableOutputs::scalable = nullptr;

    TEST_F(ImageFiltersTest, AnOutputReadByAStageTwoEffectIsNotDynamicallyScaled)
    {
        GetGraphicsCaps().supportsDynamicResolution = true;
        // The temporaries need a buffer manager. One that already exists is used and kept; one
        // made here is cleaned up at the end.
        const bool ownManager = GetRenderBufferManager() == nullptr;
        if (ownManager)
            RenderBufferManager::Initialize();
        RenderTexture* source = NewTarget(1);
        RenderTextureDesc desc = source->GetRenderTextureDesc();
        desc.SetFlag(kRTFlagDynamicallyScalable, true);
        // The description is changed while the target is released, and then the target is created
        // again with it.
        source->Release();
        source->SetRenderTextureDesc(desc);
        ASSERT_TRUE(source->Create());
        RenderTexture* destination = NewTarget(1);
        std::vector<bool> scalable;
        ScalableOutputs::scalable = &scalable;
        ImageFilterEntry entry;
        entry.component = source;
        entry.callback = &ScalableOutputs::Render;
        entry.stage = 1;
        ImageFilterEntry late = entry;
        late.stage = 2;
        // The first entry is stage 1, so the source is not copied beforehand: the chain is source
        // to T1, T1 to T2, T2 to destination, which makes three recorded values.
        ImageFilters::RenderImageEffects(GetDefaultPassContext(), source, destination, {entry, entry, late});
        // The first output keeps the input's scaling, the second (read by the stage-2 effect)
        // drops it, the last is the destination.
        EXPECT_EQ(scalable, (std::vector<bool>{true, false, false}));
        ScalableOutputs::scalable = nullptr;
        if (ownManager)
            RenderBufferManager::Cleanup();
    }

    // Records the format of each output it is given.
    struct OutputFormats
    {
        static void Render(Object*, Object*, Object* destination)
        {
            const RenderTexture* output = static_cast<const RenderTexture*>(destination);
            // kFormatNone marks a missing output, which keeps it apart from a temporary of the
            // wrong format.
            formats->push_back(output != nullptr ? GraphicsFormat(output->GetRenderTextureDesc().colorFormat)
                                                 : kFormatNone);
        }
        static std::vector<GraphicsFormat>* formats;
    };
    std::vector<GraphicsFormat>* OutputFormats::formats = nullptr;

    // One effect from a target into itself renders into a temporary copied back, made exactly
    // like the target, so the copy keeps the target's own format.
    TEST_F(ImageFiltersTest, AnEffectIntoItsOwnSourceRendersIntoATemporaryLikeIt)
    {
        const bool ownManager = GetRenderBufferManager() == nullptr;
        if (ownManager)
            RenderBufferManager::Initialize();
        RenderTexture* target = NewTarget(1);
        target->Release();
        target->SetGraphicsFormat(kFormatR5G6B5_UNorm);
        ASSERT_TRUE(target->Create());
        // If the default format were the same, a temporary made in the default format would pass
        // as well, and the test would prove nothing.
        ASSERT_NE(GetGraphicsCaps().GetDefaultFormat(kDefaultFormatLDR), kFormatR5G6B5_UNorm);
        std::vector<GraphicsFormat> formats;
        OutputFormats::formats = &formats;
        ImageFilterEntry entry;
        entry.component = target;
        entry.callback = &OutputFormats::Render;
        // With a single effect the loop over temporaries does not run, and the one recorded format
        // is that of the temporary made from the target's description.
        ImageFilters::RenderImageEffects(GetDefaultPassContext(), target, target, {entry});
        EXPECT_EQ(formats, (std::vector<GraphicsFormat>{kFormatR5G6B5_UNorm}));
        OutputFormats::formats = nullptr;
        if (ownManager)
            RenderBufferManager::Cleanup();
    }

    // The pixel-correct viewport covers the main display with a projection in its pixels; other
    // displays are not driven.
    TEST_F(ImageFiltersTest, PixelCorrectViewportCoversTheMainDisplay)
    {
        ImageFiltersFixedScreen screen;
        ScreenManager* previousScreen = GetScreenManagerPtr();
        SetScreenManager(&screen);
        // An odd starting rectangle makes an untouched viewport recognisable.
        m_Device.SetViewport(RectInt(1, 2, 3, 4));

        SetupPixelCorrectViewport(1);
        EXPECT_EQ(RectInt(1, 2, 3, 4), m_Device.GetViewport()) << "a second display is left alone";

        SetupPixelCorrectViewport(0);
        EXPECT_EQ(RectInt(0, 0, 320, 200), m_Device.GetViewport());
        // Pixel corners must land on clip corners: x 0 goes to -1 and x 320 to 2 * 320 / 320 - 1 =
        // 1, and likewise y 200 to 1. Dividing by w turns the product into normalized coordinates.
        const Matrix4x4f& projection = m_Device.GetProjectionMatrix();
        const Vector4f low = projection.MultiplyVector4(Vector4f(0, 0, 0, 1));
        const Vector4f high = projection.MultiplyVector4(Vector4f(320, 200, 0, 1));
        EXPECT_FLOAT_EQ(-1.0f, low.x / low.w);
        EXPECT_FLOAT_EQ(-1.0f, low.y / low.w);
        EXPECT_FLOAT_EQ(1.0f, high.x / high.w);
        EXPECT_FLOAT_EQ(1.0f, high.y / high.w);
        for (int i = 0; i < 16; ++i)
            EXPECT_EQ(Matrix4x4f::identity[i], m_Device.GetViewMatrix()[i]) << "view element " << i;
        // The screen is a local object, so the earlier manager is put back before it goes out of
        // scope.
        SetScreenManager(previousScreen);
    }

} // namespace
