/*
 * Checks render textures from description to GPU surface on a device that records calls instead of
 * drawing, so the tests can read back viewports, surface flags, logged messages and operation
 * names. Capabilities are set first, a texture is described and then created, and the test looks
 * at what the device, the surface map and the log hold afterwards. Further tests cover the pool of
 * temporaries with its frame counter, read-back requests that settle on the manager's updates, and
 * the serialized form read through a type tree. Much of the state is global (capabilities, current
 * camera, stereo mode, services), so tests put back what they change or leave it to the fixture.
 * Setters have to run before creation, since a created texture refuses them.
 */
#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraStack.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Core/Services/CameraServices.h"
#include "Runtime/Core/Services/ScopedService.h"
#include "Runtime/Core/Services/XRService.h"
#include "Runtime/GameCode/UnloadObjects.h"
#include "Runtime/GfxDevice/GfxBuffer.h"
#include "Runtime/Graphics/AsyncGPUReadback.h"
#include "Runtime/Graphics/RenderBufferManager.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Core/Callbacks/GlobalCallbacks.h"
#include "Runtime/Graphics/TextureTestFixture.h"
#include "Runtime/Graphics/VRDeviceInterface.h"
#include "Runtime/GfxDevice/RenderTextureFormatMapping.h"
#include "Runtime/Lighting/LightingTestFixture.h"
#include "Runtime/Misc/PlayerSettings.h"
#include "Runtime/Persistence/TransferUtility.h"
#include "Runtime/Serialize/TransferFunctions/TypeTreeBuilder.h"
#include "Runtime/Shaders/ShaderImpl/FastPropertyName.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace
{
    // The texture fixture's recording device, with the render-target services up.
    class RenderTextureTest : public TextureTest
    {
      protected:
        // The size limit and the usage bits go in before a texture exists, because validation and
        // creation read the capabilities. The surface map and the pool come up last and are taken
        // down by TearDown.
        void SetUp() override
        {
            TextureTest::SetUp();
            RegisterRenderTextureClass();
            GetGraphicsCaps().maxRenderTextureSize = 4096;
            // The render bit is added with an OR, so whatever other usages the fixture gave these
            // formats stay as they are.
            GetGraphicsCaps().formatUsage[kFormatRGBA8_UNorm] |= 1u << kUsageRender;
            GetGraphicsCaps().formatUsage[kFormatRGBA8_SRGB] |= 1u << kUsageRender;
            RenderTextureMap::Initialize();
            RenderBufferManager::Initialize();
        }
        // The pool goes first, then the textures the tests made, and the surface map after both: a
        // created texture is registered in the map until it is released, so the map has to outlive
        // the textures.
        void TearDown() override
        {
            RenderBufferManager::Cleanup();
            for (RenderTexture* texture : m_RenderTextures)
                Object::DestroyAndFree(texture);
            RenderTextureMap::Cleanup();
            TextureTest::TearDown();
        }

        // Gives a texture that is sized and awake but has no surfaces yet; the test calls Create,
        // or binds it, once its other settings are in. The fixture owns the result and destroys it
        // in TearDown.
        RenderTexture* NewRenderTexture(int width, int height)
        {
            RenderTexture* texture = Object::Produce<RenderTexture>();
            texture->Reset();
            texture->SetWidth(width);
            texture->SetHeight(height);
            texture->AwakeFromLoad(kDefaultAwakeFromLoad);
            m_RenderTextures.push_back(texture);
            return texture;
        }

        // Textures taken from the pool go back through ReleaseTempBuffer. They are not put in
        // m_RenderTextures, which would have them destroyed a second time.
        RenderBufferManager::Textures& Pool() { return GetRenderBufferManager()->GetTextures(); }

        // Textures TearDown destroys. A test that destroys one of them itself must take it out of
        // this list first.
        std::vector<RenderTexture*> m_RenderTextures;
    };

    TEST_F(RenderTextureTest, ValidationRefusesOrShrinksDescriptions)
    {
        // Lowered from the fixture's 4096 so that small sizes already cross the limit.
        GetGraphicsCaps().maxRenderTextureSize = 512;
        struct Case
        {
            const char* name;
            RenderTextureDesc desc;
            bool valid;
            // The size expected after the call. A refused description keeps the size it came with;
            // an accepted one may come back smaller.
            int width, height;
            // Null where the description is accepted and no message is looked for.
            const char* message;
        };
        RenderTextureDesc base;
        // The cases start from the default description, 256x256 in two dimensions, and change just
        // the fields they are about. That is why the zero-width case still expects a height of
        // 256.
        RenderTextureDesc tooLarge = base, shrinks = base, cube = base, zero = base, volume = base;
        tooLarge.width = 1000;
        tooLarge.height = 600;
        shrinks.width = 1024;
        shrinks.height = 512;
        cube.dimension = kTexDimCUBE;
        cube.width = 64;
        cube.height = 32;
        zero.width = 0;
        volume.dimension = kTexDim3D;
        // 1024x512 is halved once on both sides to 512x256, which keeps its proportions. 1000x600
        // is refused as it stands, although 500x300 would be under the limit.
        const Case cases[] = {
            {"1000x600 over a 512 limit", tooLarge, false, 1000, 600, "requested size is too large."},
            {"1024x512 halves to fit", shrinks, true, 512, 256, nullptr},
            {"cube sides differ", cube, false, 64, 32, "cube maps must be power of two"},
            {"zero width", zero, false, 0, 256, "width & height must be larger than 0"},
            {"volume without support", volume, false, 256, 256, "volume texture not supported."},
        };
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.name);
            // Cleared per case, so that a count of one belongs to this description alone.
            log.Clear();
            // ValidateDesc may shrink the description it is given, so it works on a copy and the
            // table stays constant.
            RenderTextureDesc desc = c.desc;
            EXPECT_EQ(RenderTexture::ValidateDesc(desc, GetGraphicsCaps(), nullptr), c.valid);
            EXPECT_EQ(desc.width, c.width);
            EXPECT_EQ(desc.height, c.height);
            if (c.message != nullptr)
            {
                EXPECT_EQ(log.Count(c.message), 1);
            }
        }
    }

    // A description the device refuses is said once, by the reason.
    TEST_F(RenderTextureTest, ACreateRefusedByValidationLogsOnlyTheReason)
    {
        GetGraphicsCaps().maxRenderTextureSize = 512;
        RenderTexture* texture = NewRenderTexture(1000, 600);
        // Drops whatever was logged while the texture was set up, leaving the messages of Create.
        log.Clear();
        EXPECT_FALSE(texture->Create());
        EXPECT_FALSE(texture->IsCreated());
        EXPECT_EQ(1, log.Count("RenderTexture.Create failed: requested size is too large."));
        // This shorter text is also part of the line with the reason, so a count of one shows that
        // no second, general failure line was written.
        EXPECT_EQ(1, log.Count("RenderTexture.Create failed"));
    }

    // Cubemap arrays are refused only where the device has none.
    TEST_F(RenderTextureTest, CubemapArraysAreValidWhereTheDeviceHasThem)
    {
        RenderTextureDesc desc;
        desc.dimension = kTexDimCubeArray;
        desc.width = desc.height = 32;
        // Twelve slices are two whole cubes of six faces, and the sides are equal powers of two,
        // so nothing but the device support can decide the result.
        desc.volumeDepth = 12;
        // The description is the same in both calls; this one capability bit is all that changes
        // between the refusal and the acceptance.
        GetGraphicsCaps().shaderCaps &= ~0x2000u;
        EXPECT_FALSE(RenderTexture::ValidateDesc(desc, GetGraphicsCaps(), nullptr));
        EXPECT_EQ(1, log.Count("RenderTexture.Create failed: CubeArray textures are not supported."));
        GetGraphicsCaps().shaderCaps |= 0x2000u;
        EXPECT_TRUE(RenderTexture::ValidateDesc(desc, GetGraphicsCaps(), nullptr));
        // The count is still the one from the refusal, so the accepted call logged nothing.
        EXPECT_EQ(1, log.Count("CubeArray"));
    }

    // A camera never binds the surfaces of a texture that went: releasing the texture drops the
    // buffers cameras kept of it, and destroying it takes it from the cameras it was the target of.
    TEST_F(RenderTextureTest, CamerasLetGoOfAReleasedOrDestroyedTexture)
    {
        // The class has to be registered before Object::Produce can make a camera.
        RegisterCameraClass();
        // Installed for the length of this scope. It has to be in place while the texture is
        // released and destroyed, because those steps must find the cameras.
        ScopedService<RendererCameraService> cameras(&GetRendererCameraService());
        Camera* throughBuffers = Object::Produce<Camera>();
        throughBuffers->Reset();
        Camera* throughTarget = Object::Produce<Camera>();
        throughTarget->Reset();
        RenderTexture* texture = NewRenderTexture(32, 32);
        ASSERT_TRUE(texture->Create());
        // Taken after Create, when the surfaces exist. This copy of the handle is what the cameras
        // are compared with below.
        const RenderSurfaceHandle color = texture->GetColorSurface();
        RenderTexture* owners[1] = {texture};
        // The first camera is given bare surfaces, with the owner array naming the texture behind
        // each colour buffer. The second names the texture itself and gets its surfaces from that.
        throughBuffers->SetTargetBuffers(nullptr, 1, &color, texture->GetDepthSurface(), owners);
        throughTarget->SetTargetTexture(texture);
        ASSERT_EQ(color, throughBuffers->GetTargetColorBuffer(0));
        ASSERT_EQ(color, throughTarget->GetTargetColorBuffer(0));
        // The stack rendering now draws through the buffers: it stops naming them too.
        RenderManager& manager = GetRenderManager();
        // Saved because the manager is about to point at cameras and stacks that end with this
        // test.
        Camera* previousCamera = manager.GetCurrentCamera();
        CameraStackRenderingState* previousStack = manager.GetCurrentCameraStack();
        CameraStackRenderingState buffersStack;
        buffersStack.SetupSingleCamera(*throughBuffers);
        // The stack took its own copy of the target when it was set up, so clearing the camera
        // alone would leave the old surface named here.
        ASSERT_EQ(color, buffersStack.GetTargetInfo().colorBuffers[0]);
        manager.SetCurrentCameraAndStack(throughBuffers, &buffersStack);

        texture->Release();
        EXPECT_FALSE(throughBuffers->GetTargetColorBuffer(0).IsValid());
        EXPECT_FALSE(throughBuffers->GetTargetDepthBuffer().IsValid());
        // The camera with a target texture loses the surfaces as well, but keeps the link to the
        // texture itself.
        EXPECT_FALSE(throughTarget->GetTargetColorBuffer(0).IsValid());
        EXPECT_FALSE(buffersStack.GetTargetInfo().colorBuffers[0].IsValid());
        EXPECT_FALSE(buffersStack.GetTargetInfo().depthBuffer.IsValid());
        EXPECT_EQ(texture, throughTarget->GetTargetTexture()) << "released, the texture is made again when drawn into";

        // Set up after the release, so this stack names the texture by its instance ID while there
        // are no surfaces to name.
        CameraStackRenderingState targetStack;
        targetStack.SetupSingleCamera(*throughTarget);
        ASSERT_EQ(texture->GetInstanceID(), targetStack.GetTargetInfo().targetTexture);
        manager.SetCurrentCameraAndStack(throughTarget, &targetStack);
        log.Clear();
        // Taken out of the fixture's list before it is destroyed, since TearDown would otherwise
        // destroy the same object again.
        m_RenderTextures.erase(std::remove(m_RenderTextures.begin(), m_RenderTextures.end(), texture),
                               m_RenderTextures.end());
        Object::DestroyAndFree(texture);
        // The ID is asked for and not the pointer, as the texture is gone by now. Zero means that
        // no target is set.
        EXPECT_EQ(0, throughTarget->GetTargetTextureInstanceID());
        // One warning in all, though both the camera and the stack rendering now named the
        // texture.
        EXPECT_EQ(1, log.Count("Releasing render texture that is set as Camera.targetTexture!"));
        EXPECT_EQ(0, targetStack.GetTargetInfo().targetTexture);
        // Put back before the cameras are destroyed and the local stacks go out of scope, so the
        // manager is not left pointing at any of them.
        manager.SetCurrentCameraAndStack(previousCamera, previousStack);
        Object::DestroyAndFree(throughBuffers);
        Object::DestroyAndFree(throughTarget);
    }

    // A camera's target texture loses its GPU surfaces when the camera goes (no warning: the
    // camera is not drawing), and is made again when drawn into; a texture the camera only
    // drew through its buffers keeps them.
    TEST_F(RenderTextureTest, ACameraThatGoesReleasesItsTargetTexture)
    {
        RegisterCameraClass();
        ScopedService<RendererCameraService> cameras(&GetRendererCameraService());
        Camera* camera = Object::Produce<Camera>();
        camera->Reset();
        RenderTexture* texture = NewRenderTexture(32, 32);
        // Setting the target is enough to create the surfaces: nothing here calls Create, yet the
        // next line finds the texture created.
        camera->SetTargetTexture(texture);
        ASSERT_TRUE(texture->IsCreated());
        Camera* throughBuffers = Object::Produce<Camera>();
        throughBuffers->Reset();
        RenderTexture* buffers = NewRenderTexture(32, 32);
        ASSERT_TRUE(buffers->Create());
        const RenderSurfaceHandle color = buffers->GetColorSurface();
        RenderTexture* owners[1] = {buffers};
        throughBuffers->SetTargetBuffers(nullptr, 1, &color, buffers->GetDepthSurface(), owners);
        // From here on the log must stay empty through the destruction of both cameras.
        log.Clear();

        Object::DestroyAndFree(camera);
        // The texture object itself lives on and still belongs to the fixture; just its surfaces
        // went with the camera.
        EXPECT_FALSE(texture->IsCreated());
        Object::DestroyAndFree(throughBuffers);
        // Being named through buffers does not tie the texture's surfaces to the camera's life,
        // unlike being its target.
        EXPECT_TRUE(buffers->IsCreated());
        EXPECT_TRUE(log.Messages().empty());
        EXPECT_TRUE(texture->Create()) << "made again on its next use";
    }

    // A memoryless surface costs nothing only where the device gives it no storage; elsewhere
    // it is allocated and counted like any other.
    TEST_F(RenderTextureTest, MemorylessSurfacesCostNothingOnlyWhereTheDeviceHasThem)
    {
        RenderTextureDesc desc;
        desc.width = desc.height = 32;
        // Both surfaces are asked for without storage, so on a device that supports this the whole
        // cost is zero and not merely the colour part.
        desc.memoryless = kRTMemorylessColor | kRTMemorylessDepth;
        for (bool supported : {false, true})
        {
            SCOPED_TRACE(supported ? "memoryless device" : "allocating device");
            // Set before Create, where the surfaces are made. The expected sizes are 0 bytes with
            // support and 32 * 32 * 8 = 8192 without.
            GetGraphicsCaps().hasMemorylessRenderTextures = supported;
            RenderTexture* texture = NewRenderTexture(32, 32);
            texture->SetRenderTextureDesc(desc);
            ASSERT_TRUE(texture->Create());
            // RGBA8 colour and a 24-bit depth with stencil: 4 bytes each a pixel.
            EXPECT_EQ(supported ? 0u : 32u * 32u * (4u + 4u), texture->GetRuntimeMemorySize());
        }
    }

    // On a created texture the setters log and leave the value alone; once it is released the same
    // call takes effect.
    TEST_F(RenderTextureTest, CreatedTexturesRefuseSetters)
    {
        RenderTexture* texture = NewRenderTexture(64, 32);
        ASSERT_TRUE(texture->Create());
        EXPECT_TRUE(texture->IsCreated());
        // Both surfaces and the texture ID lead back to the same object. Code that holds just a
        // handle or an ID relies on these lookups.
        EXPECT_EQ(RenderTextureMap::Query(texture->GetColorSurface()), texture);
        EXPECT_EQ(RenderTextureMap::Query(texture->GetDepthSurface()), texture);
        EXPECT_EQ(Texture::FindTextureByID(texture->GetTextureID()), texture);

        texture->SetWidth(128);
        EXPECT_EQ(log.Count("Setting width of already created render texture is not supported!"), 1);
        // The refused width left the description at 64, so it still agrees with the surfaces that
        // exist.
        EXPECT_EQ(texture->GetDataWidth(), 64);
        // The same anti-aliasing again logs nothing; a change logs.
        texture->SetAntiAliasing(1);
        // Count looks for a part of the message, so this short text would catch any line about
        // anti-aliasing.
        EXPECT_EQ(log.Count("anti-aliasing"), 0);
        texture->SetAntiAliasing(4);
        EXPECT_EQ(log.Count("Setting anti-aliasing of already created render texture is not supported!"), 1);
        // The value is out of range, and that is found before the check for a created texture: the
        // message is the one for an invalid format, and the count for the refused change is still
        // 0 further down.
        texture->SetDepthFormat(3);
        EXPECT_EQ(log.Count("Invalid DepthBufferFormat!"), 1);
        // The depth format logs only a change; the colour format logs whatever the value.
        texture->SetDepthFormat(texture->GetRenderTextureDesc().depthFormat);
        EXPECT_EQ(log.Count("Setting depth format of already created render texture is not supported!"), 0);
        texture->SetDepthFormat(0);
        EXPECT_EQ(log.Count("Setting depth format of already created render texture is not supported!"), 1);
        texture->SetGraphicsFormat(GraphicsFormat(texture->GetRenderTextureDesc().colorFormat));
        EXPECT_EQ(log.Count("Setting color format of already created render texture is not supported!"), 1);

        texture->Release();
        EXPECT_FALSE(texture->IsCreated());
        // Release also takes the surfaces out of the map, so a handle no longer leads to this
        // texture.
        EXPECT_EQ(RenderTextureMap::Query(texture->GetColorSurface()), nullptr);
        texture->SetWidth(128);
        EXPECT_EQ(texture->GetDataWidth(), 128);
    }

    // The surface map and its table are the renderer's memory, made at device start and
    // freed whole at device shutdown.
    TEST_F(RenderTextureTest, TheSurfaceMapIsTheRenderersMemoryFromStartToShutdown)
    {
        // SetUp has already made the map, so it is freed here to measure the renderer's memory
        // without it.
        RenderTextureMap::Cleanup();
        const int64_t without = MemoryManager::GetAllocatedBytes(kMemRenderer);
        RenderTextureMap::Initialize();
        const int64_t empty = MemoryManager::GetAllocatedBytes(kMemRenderer);
        // Even with nothing registered the map holds memory, so the later comparison needs this
        // figure as well as the one without a map.
        EXPECT_GT(empty, without);
        RenderTexture* texture = NewRenderTexture(16, 16);
        ASSERT_TRUE(texture->Create());
        EXPECT_EQ(RenderTextureMap::Query(texture->GetColorSurface()), texture);
        // The map's memory grows once a created texture's surfaces are registered.
        EXPECT_GT(MemoryManager::GetAllocatedBytes(kMemRenderer), empty);
        // Released while the map still exists, because releasing takes the surfaces out of it.
        texture->Release();
        RenderTextureMap::Cleanup();
        // Exact equality: nothing of the map remains. The texture object is still alive at this
        // point, so it is not counted under this label.
        EXPECT_EQ(MemoryManager::GetAllocatedBytes(kMemRenderer), without);
        // TearDown cleans up the map once more and expects it to be there.
        RenderTextureMap::Initialize();
    }

    // Binding chooses the mip level and fits the viewport to it. Level 5 of a 256-pixel side is
    // 256 / 32 = 8 pixels.
    TEST_F(RenderTextureTest, ActiveTargetBindsMipsAndViewport)
    {
        RenderTexture* texture = NewRenderTexture(256, 256);
        texture->SetMipMap(true);
        texture->SetAutoGenerateMips(false);
        // The texture was not created beforehand, and binding it still succeeds.
        ASSERT_TRUE(RenderTexture::SetActive(texture, 5));
        EXPECT_EQ(RenderTexture::GetActive(0), texture);
        EXPECT_EQ(device->GetViewport().width, 8);
        EXPECT_EQ(device->GetViewport().height, 8);
        EXPECT_EQ(device->GetActiveMipLevel(), 5);

        RenderTexture* plain = NewRenderTexture(256, 256);
        // A texture without mips has just its base level, so the requested level 5 becomes 0 and
        // the viewport covers all 256 pixels.
        RenderTexture::SetActive(plain, 5);
        EXPECT_EQ(device->GetActiveMipLevel(), 0);
        EXPECT_EQ(device->GetViewport().width, 256);

        // Null stands for the back buffer, and GetActive then reports no texture.
        RenderTexture::SetActive(nullptr);
        EXPECT_EQ(RenderTexture::GetActive(0), nullptr);
        // Releasing a bound texture warns and falls back to the back buffer.
        RenderTexture::SetActive(plain);
        plain->Release();
        EXPECT_EQ(log.Count("Releasing render texture that is set to be RenderTexture.active!"), 1);
        EXPECT_EQ(RenderTexture::GetActive(0), nullptr);
    }

    // A returned temporary waits in the free list and serves the next request with the same
    // description; its age is counted in collections since it was last returned.
    TEST_F(RenderTextureTest, TemporariesAreReusedAndAgeOutAfterFifteenFrames)
    {
        RenderTextureDesc desc;
        desc.width = desc.height = 256;
        RenderTexture* first = Pool().GetTempBuffer(desc);
        RenderTexture* second = Pool().GetTempBuffer(desc);
        ASSERT_NE(first, nullptr);
        ASSERT_NE(second, nullptr);
        // The first one is still taken, so the same description has to yield another texture.
        EXPECT_NE(first, second);
        EXPECT_NE(std::string(first->GetName()).find("TempBuffer "), std::string::npos);
        EXPECT_NE(std::string(first->GetName()).find(" 256x256"), std::string::npos);
        // Temporaries are handed out with their surfaces already made.
        EXPECT_TRUE(first->IsCreated());

        // Returned, then asked for again: the same texture, sampling reset to clamp.
        first->GetSettings().m_WrapU = kTexWrapRepeat;
        Pool().ReleaseTempBuffer(first);
        // Returned twice on purpose: the second call must not add another free entry, or two later
        // requests could be given the same texture.
        Pool().ReleaseTempBuffer(first);
        EXPECT_EQ(Pool().GetFreeCount(), 1);
        EXPECT_EQ(Pool().GetTempBuffer(desc), first);
        EXPECT_EQ(first->GetSettings().m_WrapU, kTexWrapClamp);

        // Unused for 15 collections it survives; the 16th destroys it.
        const int id = first->GetInstanceID();
        // The ID was taken before this return because the pointer cannot be used once the texture
        // is destroyed. An ID that finds no object shows that it went.
        Pool().ReleaseTempBuffer(first);
        // An age of 15 is still kept and 16 is too old, so the limit passed in is the last age
        // that survives.
        for (int frame = 0; frame < 15; ++frame)
            GetRenderBufferManager()->GarbageCollect(15);
        EXPECT_NE(Object::IDToPointer(id), nullptr);
        GetRenderBufferManager()->GarbageCollect(15);
        EXPECT_EQ(Object::IDToPointer(id), nullptr);
        EXPECT_EQ(Pool().GetFreeCount(), 0);

        // A request in between keeps a texture alive.
        Pool().ReleaseTempBuffer(second);
        for (int frame = 0; frame < 10; ++frame)
            GetRenderBufferManager()->GarbageCollect(15);
        EXPECT_EQ(Pool().GetTempBuffer(desc), second);
        Pool().ReleaseTempBuffer(second);
        // Twenty collections have run by the end of this loop, more than the limit, but the
        // request after the first ten started the age again, so the texture is only ten old.
        for (int frame = 0; frame < 10; ++frame)
            GetRenderBufferManager()->GarbageCollect(15);
        EXPECT_EQ(Pool().GetFreeCount(), 1);
    }

    // The collection counters wrap after 2^32 frames; an entry's age still counts the frames
    // since its last use, and one unused for half the counter's range or more goes.
    TEST_F(RenderTextureTest, TemporariesAgeOutAcrossTheWrapOfTheCollectionCounter)
    {
        RenderTextureDesc desc;
        desc.width = desc.height = 64;
        RenderTexture* texture = Pool().GetTempBuffer(desc);
        ASSERT_NE(texture, nullptr);
        const int id = texture->GetInstanceID();
        // Set before the return, which stamps the texture with the current count. The counter
        // reaches its largest value four collections later and turns negative on the fifth, in the
        // middle of the loop.
        Pool().SetFrameCounterForTesting(INT32_MAX - 4);
        Pool().ReleaseTempBuffer(texture);
        for (int frame = 1; frame <= 15; ++frame)
        {
            // Called on the texture pool itself, since this counter belongs to it; the buffer pool
            // further down has its own.
            Pool().GarbageCollect(15);
            ASSERT_NE(Object::IDToPointer(id), nullptr) << "destroyed " << frame << " collections after its release";
        }
        // The sixteenth collection removes it, exactly as it does without a wrap.
        Pool().GarbageCollect(15);
        EXPECT_EQ(Object::IDToPointer(id), nullptr);
        EXPECT_EQ(Pool().GetFreeCount(), 0);

        texture = Pool().GetTempBuffer(desc);
        ASSERT_NE(texture, nullptr);
        Pool().SetFrameCounterForTesting(5);
        Pool().ReleaseTempBuffer(texture);
        // The stamp is 5 and the counter is put at 0x80000004. With the coming collection counted,
        // the age is 0x80000000, which is negative as a signed number. A signed comparison with 15
        // would take it for young and keep the texture.
        Pool().SetFrameCounterForTesting(int32_t(5u + 0x80000000u - 1u));
        Pool().GarbageCollect(15);
        EXPECT_EQ(Pool().GetFreeCount(), 0);

        // Pooled GPU buffers follow the same ageing rule with a separate counter, so the two wrap
        // cases are repeated for them.
        RenderBufferManager::Buffers& buffers = GetRenderBufferManager()->GetBuffers();
        GfxBuffer* buffer = buffers.GetTempBuffer(256, 0, 16);
        ASSERT_NE(buffer, nullptr);
        buffers.SetFrameCounterForTesting(INT32_MAX - 4);
        buffers.ReleaseTempBuffer(buffer);
        for (int frame = 1; frame <= 15; ++frame)
        {
            buffers.GarbageCollect(15);
            // The buffer has no instance ID to look up in this test, so the free count tells
            // whether it is still there.
            ASSERT_EQ(buffers.GetFreeCount(), 1) << "deleted " << frame << " collections after its release";
        }
        buffers.GarbageCollect(15);
        EXPECT_EQ(buffers.GetFreeCount(), 0);

        buffer = buffers.GetTempBuffer(256, 0, 16);
        ASSERT_NE(buffer, nullptr);
        buffers.SetFrameCounterForTesting(5);
        buffers.ReleaseTempBuffer(buffer);
        buffers.SetFrameCounterForTesting(int32_t(5u + 0x80000000u - 1u));
        buffers.GarbageCollect(15);
        EXPECT_EQ(buffers.GetFreeCount(), 0);
    }

    // Both eyes drawn in one instanced pass ask the pool for arrays of their two slices: a
    // returned array never serves a plain request of the same size, nor the other way round.
    TEST_F(RenderTextureTest, TemporariesOfSlicesAreArraysKeptApartFromPlainOnes)
    {
        // The last argument is the number of slices. Two of them make a 2D array with two images;
        // leaving it out, as the plain request below does, gives an ordinary 2D texture.
        RenderTexture* array = Pool().GetTempBuffer(64, 64, 0, kFormatRGBA8_UNorm, 0, 1, 0, 2);
        ASSERT_NE(array, nullptr);
        EXPECT_EQ(kTexDim2DArray, array->GetDimension());
        EXPECT_EQ(2, array->GetImageCount());
        // Returned before the plain request, so a free texture of the right size and format is
        // waiting and must be passed over.
        Pool().ReleaseTempBuffer(array);
        RenderTexture* plain = Pool().GetTempBuffer(64, 64, 0, kFormatRGBA8_UNorm, 0, 1, 0);
        ASSERT_NE(plain, nullptr);
        EXPECT_NE(array, plain);
        EXPECT_EQ(kTexDim2D, plain->GetDimension());
        EXPECT_EQ(1, plain->GetImageCount());
        Pool().ReleaseTempBuffer(plain);
        // Both textures are free now, and the request for slices picks the array.
        EXPECT_EQ(array, Pool().GetTempBuffer(64, 64, 0, kFormatRGBA8_UNorm, 0, 1, 0, 2));
        Pool().ReleaseTempBuffer(array);
    }

    TEST_F(RenderTextureTest, CollectingUnusedAssetsEmptiesTheFreeTemporaries)
    {
        RenderTextureDesc desc;
        desc.width = desc.height = 64;
        // Two textures from one description: one goes back and one stays in use, so the collection
        // can be seen to tell them apart.
        RenderTexture* returned = Pool().GetTempBuffer(desc);
        RenderTexture* held = Pool().GetTempBuffer(desc);
        ASSERT_NE(returned, nullptr);
        ASSERT_NE(held, nullptr);
        // Read now, because the object does not exist any more when the check is made.
        const int returnedID = returned->GetInstanceID();
        Pool().ReleaseTempBuffer(returned);
        // Returned this very frame, yet gone: nothing waits for it to age.
        GarbageCollectSharedAssets(false, false);
        EXPECT_EQ(Object::IDToPointer(returnedID), nullptr);
        EXPECT_EQ(Pool().GetFreeCount(), 0);
        EXPECT_EQ(Object::IDToPointer(held->GetInstanceID()), held) << "a texture in use stays";
        // The held texture is still counted as taken, so it can be returned in the normal way
        // below.
        EXPECT_EQ(Pool().GetTakenCount(), 1);
        Pool().ReleaseTempBuffer(held);
    }

    // A refused request gives null, and a texture from outside the pool is turned away when
    // someone tries to return it.
    TEST_F(RenderTextureTest, PoolRefusesBadRequestsAndForeignTextures)
    {
        RenderTextureDesc cube;
        cube.dimension = kTexDimCUBE;
        // The sides are equal, so the refusal comes from 48 not being a power of two.
        cube.width = 48;
        cube.height = 48;
        EXPECT_EQ(Pool().GetTempBuffer(cube), nullptr);
        RenderTextureDesc noSamples;
        // A sample count of zero is refused and not raised to one.
        noSamples.antiAliasing = 0;
        EXPECT_EQ(Pool().GetTempBuffer(noSamples), nullptr);

        RenderTexture* own = NewRenderTexture(16, 16);
        // The fixture owns this texture. Were the pool to take it, it would have two owners and be
        // destroyed twice.
        Pool().ReleaseTempBuffer(own);
        EXPECT_EQ(log.Count("Attempting to release a non-temporary RenderTexture as a temporary texture."), 1);
        EXPECT_EQ(Pool().GetFreeCount(), 0);
    }

    TEST_F(RenderTextureTest, NonPositiveSizesTakeTheSizeOfTheCameraRenderingNow)
    {
        RegisterCameraClass();
        Camera* camera = Object::Produce<Camera>();
        camera->Reset();
        // The override gives the camera a known size, so the expected numbers do not depend on a
        // screen.
        camera->SetTargetSizeOverride(1920, 1080);
        // The camera rendering before the test, put back at the end.
        Camera* previous = GetRenderManager().GetCurrentCamera();

        RenderTextureDesc fraction;
        // A negative size stands for a fraction of the camera's size. With no camera there is
        // nothing to divide, so the request is refused.
        fraction.width = fraction.height = -2;
        GetRenderManager().SetCurrentCamera(nullptr);
        EXPECT_EQ(Pool().GetTempBuffer(fraction), nullptr) << "no camera renders";

        GetRenderManager().SetCurrentCamera(camera);
        struct Case
        {
            int width, height, dimension;
            int expectedWidth, expectedHeight; // 0: refused
        };
        // One side of zero or less makes both sides come from the camera. A side of -n becomes the
        // camera's side divided by n, so -2 gives 1920 / 2 = 960; zero or a positive number gives
        // the full side, which is why 64 with -4 becomes 1920x270. The result is at least 1: 1920
        // / 4000 rounds down to 0 and is raised. Cube maps cannot be asked for this way.
        const Case cases[] = {
            {-2, -2, kTexDim2D, 960, 540},  {-2, 300, kTexDim2D, 960, 1080}, {0, 0, kTexDim2D, 1920, 1080},
            {64, -4, kTexDim2D, 1920, 270}, {-4000, -1, kTexDim2D, 1, 1080}, {-2, -2, kTexDimCUBE, 0, 0},
        };
        for (const Case& c : cases)
        {
            RenderTextureDesc desc;
            desc.width = c.width;
            desc.height = c.height;
            desc.dimension = c.dimension;
            RenderTexture* texture = Pool().GetTempBuffer(desc);
            if (c.expectedWidth == 0)
            {
                EXPECT_EQ(texture, nullptr) << c.width << "x" << c.height;
                continue;
            }
            ASSERT_NE(texture, nullptr) << c.width << "x" << c.height;
            EXPECT_EQ(texture->GetRenderTextureDesc().width, c.expectedWidth) << c.width << "x" << c.height;
            EXPECT_EQ(texture->GetRenderTextureDesc().height, c.expectedHeight) << c.width << "x" << c.height;
            Pool().ReleaseTempBuffer(texture);
        }

        // The manager lets go of the camera before it is destroyed.
        GetRenderManager().SetCurrentCamera(previous);
        Object::DestroyAndFree(camera);
    }

    // While a camera is in the middle of its render the back buffer takes the camera's pixel
    // rectangle, and a stereo eye texture the camera's viewport part of it; without such a
    // camera the back buffer takes the screen.
    TEST_F(RenderTextureTest, ACameraRenderingNowKeepsTheViewportToItsRectangle)
    {
        // Stands for a camera in the middle of its render. Returning true is what tells the
        // binding code that the two rectangles count.
        class RenderingCamera : public NullRendererCameraService
        {
          public:
            bool GetRenderingCameraRects(Rectf& pixelRect, Rectf& normalizedViewport) override
            {
                // The fractions show the rounding to the nearest pixel: 10.4 becomes 10 and 20.6
                // becomes 21.
                pixelRect = Rectf(10.4f, 20.6f, 100.0f, 50.0f);
                // In parts of the target. On the 64x32 texture this is x 32, y 0, width 32 and
                // height 8.
                normalizedViewport = Rectf(0.5f, 0.0f, 0.5f, 0.25f);
                return true;
            }
        } camera;
        RenderTexture* eyes = NewRenderTexture(64, 32);
        // Bound before the camera service is installed, so the viewport read next is the whole
        // screen and serves as the reference at the end.
        RenderTexture::SetActive(nullptr);
        const RectInt screen = device->GetViewport();
        {
            ScopedService<RendererCameraService> rendering(&camera);
            RenderTexture::SetActive(nullptr);
            EXPECT_EQ(10, device->GetViewport().x);
            EXPECT_EQ(21, device->GetViewport().y);
            EXPECT_EQ(100, device->GetViewport().width);
            EXPECT_EQ(50, device->GetViewport().height);
            // A texture outside stereo is all target.
            RenderTexture::SetActive(eyes);
            EXPECT_EQ(0, device->GetViewport().x);
            EXPECT_EQ(64, device->GetViewport().width);
            GetRenderBufferManager()->stereoMode = 1;
            RenderTexture::SetActive(eyes);
            // The mode can go back before the checks because the viewport was worked out when the
            // texture was bound.
            GetRenderBufferManager()->stereoMode = 0;
            EXPECT_EQ(32, device->GetViewport().x);
            EXPECT_EQ(0, device->GetViewport().y);
            EXPECT_EQ(32, device->GetViewport().width);
            EXPECT_EQ(8, device->GetViewport().height);
        }
        // The service is gone with its scope, but the viewport changes when a target is bound, so
        // the back buffer has to be bound again.
        RenderTexture::SetActive(nullptr);
        EXPECT_EQ(screen.width, device->GetViewport().width);
        EXPECT_EQ(screen.height, device->GetViewport().height);
    }

    // While both eyes draw in one pass, binding a target splits it between the eyes as the VR
    // device places them, inside the stereo camera's part; an eye the device places nowhere
    // keeps its viewport, and outside the one pass nothing changes.
    TEST_F(RenderTextureTest, BindingATargetInOnePassStereoSetsTheEyesViewports)
    {
        // Places the right eye in the right half of the target and gives no place to the left, so
        // one binding shows both outcomes.
        class RightEyeOnly : public IVRDevice
        {
          public:
            bool GetEyeViewportRect(int eye, Rectf& rect) const override
            {
                // The rectangle is left unset here; the caller has to go by the result and not by
                // the contents.
                if (eye != 1)
                    return false;
                rect = Rectf(0.5f, 0.0f, 0.5f, 1.0f);
                return true;
            }
        } vr;
        class DeviceXR : public NullXRService
        {
          public:
            // Holds a reference and not a copy, so the VR device has to be declared first and
            // outlive this service.
            explicit DeviceXR(IVRDevice& device) : m_Device(device) {}
            IVRDevice* Device() override { return &m_Device; }
            IVRDevice& m_Device;
        } xr(vr);
        class RenderingCamera : public NullRendererCameraService
        {
          public:
            bool GetRenderingCameraRects(Rectf& pixelRect, Rectf& normalizedViewport) override
            {
                pixelRect = Rectf(0.0f, 0.0f, 10.0f, 10.0f);
                // The camera's part of the target: a quarter in from the left, half way in y, and
                // half the size each way. With the stereo mode on it is applied inside the eye's
                // own rectangle.
                normalizedViewport = Rectf(0.25f, 0.5f, 0.5f, 0.5f);
                return true;
            }
        } camera;
        ScopedService<XRService> xrService(&xr);
        ScopedService<RendererCameraService> rendering(&camera);
        RenderTexture* eyes = NewRenderTexture(200, 100);
        // A marker that none of the computed viewports equals, so finding it again means that the
        // eye was not touched.
        const RectInt untouched(1, 2, 3, 4);
        const auto viewports = [&]() -> std::pair<RectInt, RectInt> {
            return {device->GetStereoSupport().GetEyeViewport(0), device->GetStereoSupport().GetEyeViewport(1)};
        };
        // The last column is the right eye's viewport; the left one is expected to keep the marker
        // in all rows. For the whole target the eye's half of 200x100 is x 100, width 100 and the
        // full height.
        const struct
        {
            const char* name;
            int singlePass;
            int stereoMode;
            RectInt right;
        } kCases[] = {
            {"not one pass", 0, 1, untouched},
            {"whole target", 1, 0, RectInt(100, 0, 100, 100)},
            // x 0.5 + 0.25 * 0.5 of 200, y 0.5 of 100, a half of the eye's half, half the height.
            {"camera's part", 1, 1, RectInt(125, 50, 50, 50)},
        };
        for (const auto& c : kCases)
        {
            SCOPED_TRACE(c.name);
            // Written again for each case, as the device keeps the viewports set by the case
            // before.
            device->SetStereoViewport(0, untouched);
            device->SetStereoViewport(1, untouched);
            // The pass and the stereo mode have to be set before the texture is bound, since that
            // is when the eyes are placed.
            device->SetSinglePassStereo(c.singlePass);
            GetRenderBufferManager()->stereoMode = c.stereoMode;
            RenderTexture::SetActive(eyes);
            const std::pair<RectInt, RectInt> set = viewports();
            EXPECT_EQ(untouched, set.first);
            EXPECT_EQ(c.right, set.second);
        }
        // Both settings outlive the test's own objects, so they are put back for the tests that
        // follow.
        GetRenderBufferManager()->stereoMode = 0;
        device->SetSinglePassStereo(0);
    }

    TEST_F(RenderTextureTest, ReadbackRequestsValidateTheirRegion)
    {
        RenderTexture* texture = NewRenderTexture(100, 60);
        texture->SetMipMap(true);
        texture->SetAutoGenerateMips(false);
        ASSERT_TRUE(texture->Create());
        // Mip 3 of 100x60 is 12x7, one layer of RGBA8.
        EXPECT_EQ(ValidateTextureReadback(texture, 3, 0, 12, 0, 7, 0, 1, kFormatRGBA8_UNorm), 12u * 7u * 4u);
        // One pixel wider than the mip. The result is the byte count when the region is accepted,
        // and 0 stands for a refusal.
        EXPECT_EQ(ValidateTextureReadback(texture, 3, 0, 13, 0, 7, 0, 1, kFormatRGBA8_UNorm), 0u);
        EXPECT_EQ(log.Count("AsyncGPUReadback - Out of bounds arguments"), 1);
        EXPECT_EQ(ValidateTextureReadback(nullptr, 0, 0, 1, 0, 1, 0, 1, kFormatRGBA8_UNorm), 0u);
        EXPECT_EQ(log.Count("AsyncGPUReadback - Texture is NULL"), 1);

        // A refused request reads as done and in error, without data.
        AsyncGPUReadbackManager::Request refused = AsyncGPUReadbackManager::GetInstance().RequestTextureRegion(
            texture, 9, 0, 1, 0, 1, 0, 1, kFormatRGBA8_UNorm);
        // A side of 100 is down to one pixel at mip 6, so mip 9 does not exist and the request is
        // refused at once, without waiting for an update.
        EXPECT_TRUE(refused.IsDone());
        EXPECT_TRUE(refused.HasError());
        EXPECT_EQ(refused.GetLayerCount(), 0);
        EXPECT_EQ(refused.GetDataRaw(0), nullptr);

        // The recording device cannot read back: the request completes in error at the next
        // update and its value goes stale one update later.
        AsyncGPUReadbackManager::Request request = AsyncGPUReadbackManager::GetInstance().RequestTexture(texture, 0);
        // Valid from the call until the second update: the first settles the request, the second
        // retires it.
        ASSERT_TRUE(request.IsValid());
        AsyncGPUReadbackManager::GetInstance().Update();
        EXPECT_TRUE(request.IsDone());
        EXPECT_TRUE(request.HasError());
        AsyncGPUReadbackManager::GetInstance().Update();
        EXPECT_FALSE(request.IsValid());
        // The manager is a single shared instance, so it is shut down here to keep requests from
        // reaching the next test.
        AsyncGPUReadbackManager::Shutdown();
    }

    // A buffer read-back names its refusal: no buffer, no device buffer behind it, a range past
    // its end or nothing to copy; a range that ends at the buffer's end is taken.
    TEST_F(RenderTextureTest, BufferReadbacksValidateTheirRange)
    {
        // A buffer that carries nothing but its description, which is all the validation needs: an
        // ID, a size and a stride.
        class TestBuffer : public GfxBuffer
        {
          public:
            TestBuffer(uint32_t id, uint64_t size) : GfxBuffer(Desc(id, size)) {}

          private:
            // Static because it runs to build the base class's argument, before this object
            // exists.
            static GfxBufferDesc Desc(uint32_t id, uint64_t size)
            {
                GfxBufferDesc desc;
                desc.bufferID = id;
                desc.size = size;
                desc.stride = 4;
                return desc;
            }
        };
        // The same size for both; the second has ID 0, which stands for a buffer without a device
        // buffer behind it.
        TestBuffer buffer(7, 64), disposed(0, 64);
        // The expected value is the byte count when the range is accepted and 0 when it is
        // refused. Offset 48 with 16 bytes ends at 64, exactly the size; offset 49 would end at
        // 65.
        const struct
        {
            const GfxBuffer* buffer;
            uint32_t size, offset, expected;
            const char* message;
        } kCases[] = {
            {&buffer, 64, 0, 64, nullptr},
            {&buffer, 16, 48, 16, nullptr},
            {&buffer, 16, 49, 0, "AsyncGPUReadback - Out of bounds arguments - src offset:49 dst size:16 src size:64"},
            {&buffer, 0, 0, 0, "AsyncGPUReadback - Out of bounds arguments - src offset:0 dst size:0 src size:64"},
            {nullptr, 4, 0, 0, "AsyncGPUReadback - ComputeBuffer is NULL"},
            {&disposed, 4, 0, 0, "AsyncGPUReadback - ComputeBufferID is invalid"},
        };
        for (const auto& c : kCases)
        {
            // The log is not cleared between the cases. Refusals can still be counted as one
            // because their messages differ, while accepted ranges are compared with this earlier
            // count.
            const int before = log.Count("AsyncGPUReadback - ");
            EXPECT_EQ(c.expected, ValidateBufferReadback(c.buffer, c.size, c.offset)) << c.size << "@" << c.offset;
            if (c.message != nullptr)
                EXPECT_EQ(1, log.Count(c.message));
            else
                EXPECT_EQ(before, log.Count("AsyncGPUReadback - "));
        }
        // The record refuses the same way before it asks the device.
        AsyncGPUReadbackData data;
        data.Init(64);
        EXPECT_EQ(int32_t(AsyncGPUReadbackData::kStatusError), data.RequestBuffer(&disposed, 4, 0));
        // One line comes from the table above and one from this call.
        EXPECT_EQ(2, log.Count("AsyncGPUReadback - ComputeBufferID is invalid"));
        data.Release();
        // Results of up to 64 bytes live inside the record; a larger one is allocated.
        auto inside = [](const AsyncGPUReadbackData& d)
        {
            // Asks whether the destination pointer lies within the object's own bytes, from its
            // address up to its size.
            const uint8_t* p = d.GetDestination();
            const uint8_t* record = reinterpret_cast<const uint8_t*>(&d);
            return p >= record && p < record + sizeof(d);
        };
        // 64 and 65 lie on either side of the limit for storage inside the record.
        AsyncGPUReadbackData small, large;
        small.Init(64);
        large.Init(65);
        EXPECT_TRUE(inside(small));
        EXPECT_FALSE(inside(large));
        // A null pointer would also count as outside the record, so this makes sure that memory
        // was really allocated.
        ASSERT_NE(large.GetDestination(), nullptr);
        small.Release();
        large.Release();

        // The manager hands out no request for a refused read-back and queues a valid one.
        AsyncGPUReadbackManager& manager = AsyncGPUReadbackManager::GetInstance();
        // Compared as a difference, so the checks hold whatever the manager already had in flight.
        const int inFlight = manager.GetInFlightCount();
        EXPECT_FALSE(manager.RequestBuffer(nullptr, 4, 0).IsValid());
        EXPECT_FALSE(manager.RequestBuffer(&buffer, 16, 49).IsValid());
        // Neither refusal may leave an entry in the queue.
        EXPECT_EQ(inFlight, manager.GetInFlightCount());
        const AsyncGPUReadbackManager::Request request = manager.RequestBuffer(&buffer, 16, 48);
        ASSERT_TRUE(request.IsValid());
        EXPECT_EQ(inFlight + 1, manager.GetInFlightCount());
        // The recording device reads nothing back: the request settles in error.
        manager.Update();
        EXPECT_TRUE(request.IsDone());
        EXPECT_TRUE(request.HasError());
        AsyncGPUReadbackManager::Shutdown();
    }

    // The callbacks of read-backs still held hold managed delegates: the requests are released
    // before the scripting domain unloads, and their values go stale.
    TEST_F(RenderTextureTest, ReadbacksAreReleasedBeforeTheScriptingDomainUnloads)
    {
        RenderTexture* texture = NewRenderTexture(8, 8);
        ASSERT_TRUE(texture->Create());
        AsyncGPUReadbackManager& manager = AsyncGPUReadbackManager::GetInstance();
        // This request and the next are made before the update, so both are settled but not yet
        // retired when the domain unloads.
        const AsyncGPUReadbackManager::Request pending = manager.RequestTexture(texture, 0);
        const AsyncGPUReadbackManager::Request completed = manager.RequestTexture(texture, 0);
        manager.Update();
        // Made after the update, so this one is still waiting. Together the three cover requests
        // that have settled and one that has not.
        const AsyncGPUReadbackManager::Request inFlight = manager.RequestTexture(texture, 0);
        ASSERT_TRUE(pending.IsValid());
        ASSERT_TRUE(completed.IsValid());
        ASSERT_TRUE(inFlight.IsValid());
        // Runs the handlers just as an unload would, without unloading anything.
        GlobalCallbacks::Get().beforeDomainUnload.Invoke();
        EXPECT_FALSE(pending.IsValid());
        EXPECT_FALSE(completed.IsValid());
        EXPECT_FALSE(inFlight.IsValid());
        EXPECT_EQ(0, manager.GetInFlightCount());
        // The manager reference taken above must not be used after this.
        AsyncGPUReadbackManager::Shutdown();
        // Without a manager the callback has nothing to release.
        GlobalCallbacks::Get().beforeDomainUnload.Invoke();
    }

    TEST_F(RenderTextureTest, AllocateWithVRDeviceReachesTheSurfacesAndIsRefusedOnceCreated)
    {
        RenderTexture* texture = NewRenderTexture(32, 32);
        texture->SetVRUsage(1);
        // The first flag is for the colour surface and the second for the depth surface, as the
        // two messages below show.
        texture->SetAllocateWithVRDevice(true, true);
        device->ClearLog();
        ASSERT_TRUE(texture->Create());
        EXPECT_NE(0u, texture->GetColorSurface().object->flags & kSurfaceCreateAllocateWithVRDevice);
        // Two bits are compared here. Both are set with the flag on; in the second creation below
        // just 0x200 remains, so 0x400 is the one that follows the flag.
        EXPECT_EQ(0x600u, texture->GetDepthSurface().object->flags & 0x600u);

        log.Clear();
        texture->SetAllocateWithVRDevice(true, true);
        EXPECT_EQ(0, log.Count("VR device")) << "unchanged values log nothing";
        // Changes one of the two flags, so the message can be tied to the colour side; the next
        // call does the same for depth.
        texture->SetAllocateWithVRDevice(false, true);
        EXPECT_EQ(
            1, log.Count("Setting allocate color with VR device of already created render texture is not supported!"));
        texture->SetAllocateWithVRDevice(true, false);
        EXPECT_EQ(
            1, log.Count("Setting allocate depth with VR device of already created render texture is not supported!"));
        texture->Release();
        // Accepted without complaint now that the texture is released, and the flags of the new
        // surfaces show the change.
        texture->SetAllocateWithVRDevice(false, false);
        ASSERT_TRUE(texture->Create());
        EXPECT_EQ(0u, texture->GetColorSurface().object->flags & kSurfaceCreateAllocateWithVRDevice);
        EXPECT_EQ(0x200u, texture->GetDepthSurface().object->flags & 0x600u);
    }

    TEST_F(RenderTextureTest, ResolvingIntoTheResolvedSurfaceIsOneProfiledDeviceEvent)
    {
        RenderTexture* texture = NewRenderTexture(16, 16);
        // Without a depth surface, the colour surface is the only one there is to resolve.
        texture->SetDepthFormat(0);
        texture->SetAntiAliasing(4);
        ASSERT_TRUE(texture->Create());
        ASSERT_TRUE(texture->GetResolvedSurface().IsValid()) << "the device does not resolve on its own";
        device->ClearLog();
        texture->ResolveAntiAliasedSurface();
        // The arguments are cut off at the opening bracket, leaving the names of the operations in
        // the order they were issued.
        std::vector<std::string> calls;
        for (const std::string& line : device->GetOperations())
            calls.push_back(line.substr(0, line.find('(')));
        // The whole list is compared, so an extra call, or a profile event opened and not closed,
        // would fail here.
        EXPECT_EQ((std::vector<std::string>{"BeginProfileEvent", "ResolveColorSurface", "EndProfileEvent"}), calls);

        // A texture with one sample has no resolved surface, and the call returns without reaching
        // the device, not even for the profile event.
        RenderTexture* single = NewRenderTexture(16, 16);
        ASSERT_TRUE(single->Create());
        device->ClearLog();
        single->ResolveAntiAliasedSurface();
        EXPECT_TRUE(device->GetOperations().empty()) << "nothing to resolve without a resolved surface";
    }

    TEST_F(RenderTextureTest, MultisamplingAsksAboutTheDepthFormatTheDeviceRendersIn)
    {
        // A device with no 24-bit depth: the 24-bit request renders in 32-bit float depth with
        // stencil, and that format's four-sample support decides.
        GraphicsCaps& caps = GetGraphicsCaps();
        caps.hasMSAA = true;
        // Turns the count 4 into its index, the index into a usage, and the usage into a bit of
        // the kind formatUsage holds.
        const uint32_t fourSamples = 1u << GetSampleCountUsage(GetSampleCountIndex(4)).usage;
        caps.formatUsage[kFormatRGBA8_UNorm] |= fourSamples;
        caps.formatUsage[kFormatRGBA8_SRGB] |= fourSamples;
        // Zero takes every usage away, so the 24-bit format cannot be rendered in at all.
        caps.formatUsage[kFormatD24_UNorm_S8_UInt] = 0;
        // The fallback format gets rendering and four samples and nothing else, so the result has
        // to come from this entry.
        caps.formatUsage[kFormatD32_SFloat_S8_UInt] = (1u << kUsageRender) | fourSamples;
        RenderTexture* texture = NewRenderTexture(16, 16);
        texture->SetDepthFormat(kDepthFormatMin24bits_Stencil);
        texture->SetAntiAliasing(4);
        ASSERT_TRUE(texture->Create());
        // Read from the created surface, which holds the count really used and not the one asked
        // for.
        EXPECT_EQ(4, texture->GetColorSurface().object->samples);

        // Without any depth format to render in, no sample count is possible.
        caps.formatUsage[kFormatD32_SFloat_S8_UInt] = 0;
        RenderTexture* none = NewRenderTexture(16, 16);
        none->SetDepthFormat(kDepthFormatMin24bits_Stencil);
        none->SetAntiAliasing(4);
        // Creation still succeeds; it is the sample count that gives way, from four down to one.
        ASSERT_TRUE(none->Create());
        EXPECT_EQ(1, none->GetColorSurface().object->samples);
    }

    // A multisampled texture gets a resolved surface that carries its own texture ID, unless
    // the device resolves such surfaces itself: then the multisampled colour surface is the
    // texture. The 2D-array flag does not speak for 2D textures.
    TEST_F(RenderTextureTest, ADeviceThatResolvesByItselfGetsNoResolvedSurface)
    {
        GraphicsCaps& caps = GetGraphicsCaps();
        caps.hasMSAA = true;
        const uint32_t fourSamples = 1u << GetSampleCountUsage(GetSampleCountIndex(4)).usage;
        caps.formatUsage[kFormatRGBA8_UNorm] |= fourSamples;
        caps.formatUsage[kFormatRGBA8_SRGB] |= fourSamples;
        // The two device flags, followed by whether a resolved surface is expected.
        struct Case
        {
            const char* what;
            bool resolves2D, resolvesArrays, resolvedSurface;
        } const cases[] = {
            {"a device that resolves nothing", false, false, true},
            {"a device that resolves only arrays", false, true, true},
            {"a device that resolves 2D surfaces", true, false, false},
        };
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.what);
            // Both flags are written in each round before Create, so nothing carries over from the
            // case before.
            caps.hasMultisampleAutoResolve = c.resolves2D;
            caps.hasMultisampleAutoResolveArray = c.resolvesArrays;
            RenderTexture* texture = NewRenderTexture(16, 16);
            // No depth, so the sample support of a depth format cannot lower the count.
            texture->SetDepthFormat(kDepthFormatNone);
            texture->SetAntiAliasing(4);
            ASSERT_TRUE(texture->Create());
            // Makes sure that the surface really is multisampled. With one sample, a missing
            // resolved surface would prove nothing.
            ASSERT_EQ(4, texture->GetColorSurface().object->samples);
            EXPECT_EQ(c.resolvedSurface, texture->GetResolvedSurface().IsValid());
            // The surface that shaders should sample: the resolved one where it exists, otherwise
            // the multisampled colour surface itself.
            const RenderSurfaceHandle own =
                c.resolvedSurface ? texture->GetResolvedSurface() : texture->GetColorSurface();
            EXPECT_EQ(texture->GetTextureID().m_ID, own.object->textureID.m_ID);
        }
    }

    TEST_F(RenderTextureTest, NativePointerNamesTheDepthWhenTheDepthIsSampleable)
    {
        // Calls the texture and returns the first log line that begins with the device call, or an
        // empty string when the call was not made. The log is cleared first, so an earlier request
        // cannot answer for this one.
        const auto askedFor = [&](RenderTexture* texture)
        {
            device->ClearLog();
            texture->GetNativeTexturePtr();
            for (const std::string& line : device->GetLog())
                if (line.find("GetNativeTexturePointer") == 0)
                    return line;
            return std::string();
        };
        // The closing bracket is part of the text, so tex1 does not match tex12.
        const auto named = [](TextureID id) { return "texture=tex" + std::to_string(id.m_ID) + ")"; };

        RenderTexture* color = NewRenderTexture(16, 16);
        ASSERT_TRUE(color->Create());
        EXPECT_NE(std::string::npos, askedFor(color).find(named(color->GetTextureID())));

        // Set before the second texture is made. It is built just like the first, so the change in
        // the pointer asked for comes from this capability.
        GetGraphicsCaps().hasDepthTextures = true;
        RenderTexture* depth = NewRenderTexture(16, 16);
        ASSERT_TRUE(depth->Create());
        const std::string line = askedFor(depth);
        // With depth textures available, the pointer belongs to the depth, which the texture
        // carries as its secondary ID.
        EXPECT_NE(std::string::npos, line.find(named(depth->GetSecondaryTextureID()))) << line;
    }

    TEST_F(RenderTextureTest, TexturePropertyCarriesSizesAndAnIdentityScaleOffset)
    {
        // Property names made from strings need the name table, so it is set up before the first
        // one.
        InitializeFastPropertyNames();
        RenderTexture* texture = NewRenderTexture(64, 16);
        ASSERT_TRUE(texture->Create());
        ShaderPropertySheet sheet(kMemTempAlloc);
        const FastPropertyName name("_GrabbedTex");
        // A scale of 2 and an offset of 1 are stored first, so the identity found below must have
        // been written by SetAsTextureProperty and was not simply there.
        sheet.SetTextureScaleOffset(TexturePropertyNames(name), 2, 2, 1, 1);
        texture->SetAsTextureProperty(name.index, sheet);
        const ShaderTextureValue* value = sheet.FindTexture(name);
        ASSERT_NE(nullptr, value);
        EXPECT_EQ(int32_t(texture->GetTextureID().m_ID), value->texture.textureID);
        // A vector missing from the sheet comes back as all -1, which matches neither expectation,
        // so it fails with a readable difference.
        const auto vectorOf = [&](const char* vectorName)
        {
            const int index = sheet.FindPropertyIndex(FastPropertyName(vectorName), kShaderPropVector);
            return index >= 0 ? sheet.GetVector(index) : Vector4f(-1, -1, -1, -1);
        };
        // The first two parts are the scale and the last two the offset.
        EXPECT_EQ(Vector4f(1, 1, 0, 0), vectorOf("_GrabbedTex_ST"));
        // One over the width and height, followed by the width and height themselves, for the
        // 64x16 texture.
        EXPECT_EQ(Vector4f(1.0f / 64, 1.0f / 16, 64, 16), vectorOf("_GrabbedTex_TexelSize"));
    }

    // --- Stored form ---

    // A render texture stored by an older or smaller layout, as its type tree named it: only
    // the fields the cases below need (the matching reader skips the others).
    struct StoredRenderTexture
    {
        // The defaults describe a current asset; a case changes just the fields it is about.
        int version = 3;
        int32_t depthFormat = 1;
        int32_t colorFormat = kFormatRGBA8_UNorm;
        bool sRGB = false;
        bool hasVolumeDepth = true;
        // Differs from the 1 of a new texture, so it can be told whether the value was read.
        int32_t volumeDepth = 6;
        static const char* GetTypeString() { return "RenderTexture"; }
        // Used both to build the type tree and to write the bytes, so the two always describe the
        // same layout.
        template <class T> void Transfer(T& transfer)
        {
            transfer.SetVersion(version);
            // Written in all cases, while the height is left out, so a read texture keeps its own
            // height.
            int32_t width = 64;
            transfer.Transfer(width, "m_Width");
            transfer.Transfer(depthFormat, "m_DepthFormat");
            transfer.Transfer(colorFormat, "m_ColorFormat");
            transfer.Transfer(sRGB, "m_SRGB");
            // Pads after the single-byte flag so that the next integer starts on a four-byte
            // boundary.
            transfer.Align();
            // Leaving the field out removes it from the tree and from the data alike, as in an
            // asset saved before the field existed.
            if (hasVolumeDepth)
                transfer.Transfer(volumeDepth, "m_VolumeDepth");
        }
    };

    // Adds player settings to the render-texture fixture, because the active colour space decides
    // which colour format is read.
    class RenderTextureStoredTest : public RenderTextureTest
    {
      protected:
        void SetUp() override
        {
            RenderTextureTest::SetUp();
            // Kept so that TearDown can put back whatever was registered before.
            m_PreviousPlayerSettings = GetManagerFromContext(kPlayerSettings);
            m_PlayerSettings = Object::Produce<PlayerSettings>();
            SetManagerInContext(kPlayerSettings, m_PlayerSettings);
        }
        void TearDown() override
        {
            // Restored before the settings object is destroyed, so the context does not point at
            // freed memory.
            SetManagerInContext(kPlayerSettings, m_PreviousPlayerSettings);
            Object::DestroyAndFree(m_PlayerSettings);
            RenderTextureTest::TearDown();
        }

        // Writes the stored form, then reads it into a new 16x16 texture by matching field names.
        // The reference stays good until TearDown destroys that texture. The argument is taken by
        // value because Transfer is not const.
        const RenderTextureDesc& ReadStored(StoredRenderTexture stored)
        {
            TypeTree tree;
            GenerateTypeTree(stored, tree, 0, "RenderTexture");
            RenderTexture* texture = NewRenderTexture(16, 16);
            LightingTest::SafeReadObject(*texture, tree, LightingTest::WriteValue(stored));
            return texture->GetRenderTextureDesc();
        }

        PlayerSettings* m_PlayerSettings = nullptr;
        Object* m_PreviousPlayerSettings = nullptr;
    };

    TEST_F(RenderTextureStoredTest, TheDescriptionIsStoredAfterTheBaseInItsOrderAndReadsBackWhole)
    {
        RenderTexture* texture = NewRenderTexture(64, 32);
        TypeTree tree;
        TypeTreeBuilder builder(tree, 0);
        // The root node is opened by hand, and the texture's own transfer fills in the children
        // and the version.
        builder.BeginTransfer(CommonString(Base), "RenderTexture", nullptr, kNoTransferFlags);
        texture->VirtualRedirectTransfer(builder);
        builder.EndTransfer();
        EXPECT_EQ(tree.Root().GetNode().m_Version, 3);
        std::string layout;
        bool afterBase = false;
        // Walks the direct children only, so the fields nested inside the texture settings do not
        // appear in the layout.
        for (TypeTreeIterator field = tree.Root().Children(); !field.IsNull(); field = field.Next())
        {
            if (afterBase)
            {
                layout += std::string(field.Type()) + " " + field.Name();
                if ((field.GetNode().m_MetaFlag & kAlignBytesFlag) != 0)
                    layout += " aligned";
                layout += "\n";
            }
            // Set after the check above, so the last field of the base class marks the border
            // without being listed itself.
            afterBase = afterBase || std::string(field.Name()) == "m_DownscaleFallback";
        }
        // Order, types and alignment are all fixed by this text; moving, renaming or adding a
        // field shows up here. The alignment mark sits on the last of the six flags, which pads
        // the whole run at once.
        EXPECT_EQ(layout, "int m_Width\nint m_Height\nint m_AntiAliasing\nint m_MipCount\nint m_DepthFormat\n"
                          "int m_ColorFormat\nbool m_MipMap\nbool m_GenerateMips\nbool m_SRGB\n"
                          "bool m_UseDynamicScale\nbool m_BindMS\nbool m_EnableCompatibleFormat aligned\n"
                          "GLTextureSettings m_TextureSettings\nint m_Dimension\nint m_VolumeDepth\n");

        // The values set below are ones the new texture being read into should not have by itself,
        // so a field that was skipped would show.
        RenderTextureDesc desc = texture->GetRenderTextureDesc();
        desc.antiAliasing = 4;
        desc.mipCount = 3;
        desc.depthFormat = 1;
        desc.colorFormat = kFormatRGBA16_SFloat;
        desc.dimension = kTexDim3D;
        desc.volumeDepth = 5;
        // The compatible-format flag says "disable" in memory while the stored field says
        // "enable", so the round trip also covers that reversal.
        desc.flags = kRTFlagMipMap | kRTFlagDynamicallyScalable | kRTFlagBindMS | kRTFlagDisableCompatibleFormat;
        texture->SetRenderTextureDesc(desc);
        texture->GetSettings().m_Aniso = 7;
        std::vector<uint8_t> bytes;
        WriteObjectToVector(*texture, bytes);

        RenderTexture* back = NewRenderTexture(16, 16);
        // Two settings without a stored field are given unusual values, to show that reading
        // leaves them alone.
        RenderTextureDesc unstored = back->GetRenderTextureDesc();
        unstored.shadowSamplingMode = 0;
        unstored.flags |= kRTFlagEnableRandomWrite;
        back->SetRenderTextureDesc(unstored);
        ReadObjectFromVector(*back, bytes);
        const RenderTextureDesc& read = back->GetRenderTextureDesc();
        EXPECT_EQ(read.width, 64);
        EXPECT_EQ(read.height, 32);
        EXPECT_EQ(read.antiAliasing, 4);
        EXPECT_EQ(read.mipCount, 3);
        EXPECT_EQ(read.depthFormat, 1);
        EXPECT_EQ(read.colorFormat, kFormatRGBA16_SFloat);
        EXPECT_EQ(read.dimension, kTexDim3D);
        EXPECT_EQ(read.volumeDepth, 5);
        EXPECT_EQ(back->GetSettings().m_Aniso, 7);
        // The flags that have a field in the stored layout. Two of them, automatic mips and sRGB,
        // are clear in the description, so values of false are covered too.
        const uint32_t stored = kRTFlagMipMap | kRTFlagAutoGenerateMips | kRTFlagSRGB | kRTFlagDynamicallyScalable |
                                kRTFlagBindMS | kRTFlagDisableCompatibleFormat;
        EXPECT_EQ(read.flags & stored, desc.flags & stored);
        EXPECT_EQ(read.shadowSamplingMode, 0) << "not stored, kept";
        EXPECT_TRUE(read.HasFlag(kRTFlagEnableRandomWrite)) << "not stored, kept";
        // Writing the read texture again has to give the same bytes, which also covers stored
        // fields that are not compared one by one above.
        std::vector<uint8_t> again;
        WriteObjectToVector(*back, again);
        EXPECT_EQ(again, bytes);
    }

    // Version 1 stored the older render-texture format numbers, which are converted; versions 2
    // and 3 store a graphics format. The sRGB variant is then chosen when the flag is set and the
    // colour space is linear, otherwise the plain one. An sRGB format stored with its flag in
    // gamma space therefore reads as UNorm.
    TEST_F(RenderTextureStoredTest, OlderAssetsAndTheColourSpaceChooseTheReadColourFormat)
    {
        struct Case
        {
            const char* what;
            int version;
            int32_t stored;
            bool sRGB;
            // 0 is gamma and 1 is linear.
            int colourSpace;
            int32_t read;
        } const cases[] = {
            {"version 1 half-float RGBA", 1, kRTFormatARGBHalf, false, 0, kFormatRGBA16_SFloat},
            {"version 1 bytes, sRGB, linear space", 1, kRTFormatARGB32, true, 1, kFormatRGBA8_SRGB},
            {"version 1 bytes, linear", 1, kRTFormatARGB32, false, 1, kFormatRGBA8_UNorm},
            {"sRGB format and flag in gamma space", 3, kFormatRGBA8_SRGB, true, 0, kFormatRGBA8_UNorm},
            {"sRGB flag in linear space", 3, kFormatRGBA8_UNorm, true, 1, kFormatRGBA8_SRGB},
            {"sRGB format without the flag in linear space", 3, kFormatRGBA8_SRGB, false, 1, kFormatRGBA8_UNorm},
            {"version 2 keeps a graphics format", 2, kFormatRGBA16_SFloat, false, 0, kFormatRGBA16_SFloat},
        };
        for (const Case& c : cases)
        {
            // Set before the read, since the format is chosen while the data is being read.
            m_PlayerSettings->m_ActiveColorSpace = c.colourSpace;
            StoredRenderTexture stored;
            stored.version = c.version;
            stored.colorFormat = c.stored;
            stored.sRGB = c.sRGB;
            const RenderTextureDesc& read = ReadStored(stored);
            EXPECT_EQ(read.colorFormat, c.read) << c.what;
            // Just the format adapts to the colour space. Keeping the flag means that the same
            // asset can still read as sRGB in a linear project.
            EXPECT_EQ(read.HasFlag(kRTFlagSRGB), c.sRGB) << c.what << ": the flag keeps its stored value";
        }
    }

    // Formats a damaged file names: the depth format is taken into its three values and an
    // unknown colour format reads as none, so that creation never sees either.
    TEST_F(RenderTextureStoredTest, OutOfRangeFormatsReadAsTheNearestDepthAndNoColour)
    {
        // Depth values are moved to the nearer end of 0 to 2, so -3 becomes 0 and 7 becomes 2.
        // Colour formats have no such nearest value and become none.
        struct Case
        {
            int32_t depth, colour;
            int32_t readDepth, readColour;
        } const cases[] = {
            {-3, kFormatRGBA8_UNorm, 0, kFormatRGBA8_UNorm},
            {7, kFormatRGBA8_UNorm, 2, kFormatRGBA8_UNorm},
            {1, 100000, 1, kFormatNone},
            {2, -5, 2, kFormatNone},
        };
        for (const Case& c : cases)
        {
            // The default version is 3, so the number is taken as a graphics format and not
            // converted from the older ones.
            StoredRenderTexture stored;
            stored.depthFormat = c.depth;
            stored.colorFormat = c.colour;
            const RenderTextureDesc& read = ReadStored(stored);
            EXPECT_EQ(read.depthFormat, c.readDepth) << c.depth;
            EXPECT_EQ(read.colorFormat, c.readColour) << c.colour;
        }
    }

    TEST_F(RenderTextureStoredTest, AFieldTheStoredDataLacksKeepsItsValue)
    {
        StoredRenderTexture stored;
        // Shows first that the value is read when it is present, so the result below can be put
        // down to the missing field.
        EXPECT_EQ(ReadStored(stored).volumeDepth, 6);
        stored.hasVolumeDepth = false;
        // A new texture is made for each read, so the 6 from the read before cannot carry over.
        const RenderTextureDesc& read = ReadStored(stored);
        EXPECT_EQ(read.volumeDepth, 1) << "a new render texture's depth";
        EXPECT_EQ(read.width, 64);
        EXPECT_EQ(read.height, 16) << "not in the stored data";
    }

} // namespace
