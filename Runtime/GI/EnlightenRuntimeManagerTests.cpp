/*
 * Drives a realtime GI manager through small synthetic scenes on a null graphics device and checks
 * what it queues, applies, uploads, hands over and logs. The fixture fills a scene mapping and
 * writes the matching data files, and a test changes either of them before it calls LoadedManager,
 * which loads the data and adds the systems to the kit. From there frames are advanced by hand
 * through Update, with synchronous mode on where a result has to be visible right after the call.
 * Other tests call the texture, skybox and environment hash helpers directly, without a manager.
 */
#include "Runtime/GI/EnlightenRuntimeManager.h"

#include "Runtime/Core/Callbacks/GlobalCallbacks.h"
#include "Runtime/GI/Enlighten/CreateEnlightenRuntimeTextureJob.h"
#include "Runtime/GI/GIHelpers.h"
#include "Runtime/GI/GIInputHashes.h"
#include "Runtime/GI/HashFile.h"
#include "Runtime/GI/RadiosityData.h"
#include "Runtime/GI/SceneLights.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Lighting/SharedLightData.h"
#include "Runtime/Graphics/Mesh/MeshRenderer.h"
#include "Runtime/Graphics/RenderBufferManager.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Modules/Animation/Bindings/RendererAnimationBindings.h"
#include "Runtime/Graphics/GLTextureSettings.h"
#include "Runtime/Graphics/SharedTextureData.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Graphics/TextureModule.h"
#include "Runtime/Lighting/LightingTestFixture.h"
#include "Runtime/Lighting/LightProbes.h"
#include "Runtime/Lighting/LightmapSettings.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Half.h"
#include "Runtime/Misc/CommandLine.h"
#include "Runtime/Lighting/RenderSettings.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ShadersModule.h"
#include "Runtime/VirtualFileSystem/VirtualFileSystem.h"
#include "platform/gi/EnlightenKit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace
{
    // Key under which the scene's GI data is loaded and updated. Updating with this same key and
    // another mapping is how a test changes what the scene wants.
    constexpr int32_t kScene = 21;
    // Texels along one side of the system. It has to stay even, because the material map splits
    // the columns at kSide / 2, and the literal sizes in some tests, such as the 3 x 4 texture of
    // input points, rest on it being 4.
    constexpr int32_t kSide = 4;

    // One scene's realtime GI: one 4 x 4 system whose left half is the first renderer's and
    // right half the second's, its data files in a folder of the test's, the lighting
    // settings (realtime GI on) active, and a manager of the test's own.
    class RuntimeManagerFixture : public LightingTest::Fixture
    {
      protected:
        // The order matters: classes are registered before objects are produced, the global state
        // is saved before it is replaced, and the data files are written last, from the hashes and
        // sizes chosen here.
        void SetUp() override
        {
            LightingTest::Fixture::SetUp();
            RegisterMeshRendererClass();
            RegisterTextureClasses();
            GetManagerContext().InitializeClasses();
            // Read before the null device goes in, since TearDown has to put this one back.
            m_PreviousReal = GetRealGfxDeviceAlt();
            SetRealGfxDevice(&InstallNullDevice());
            // Albedo renders go through the asynchronous read-back wherever the device has one,
            // so an earlier test's capabilities would decide how many frames these tests take.
            m_PreviousAsyncReadback = GetGraphicsCaps().supportsAsyncGPUReadback;
            GetGraphicsCaps().supportsAsyncGPUReadback = false;
            m_PreviousLightmaps = GetManagerFromContext(kLightmapSettings);
            // The process ID keeps test processes that run at the same time out of each other's
            // folders. An earlier process may have had the same ID, so whatever it left there is
            // removed first.
            m_Folder = fs::temp_directory_path() / ("gi-manager-tests-" + std::to_string(::getpid()));
            fs::remove_all(m_Folder);
            fs::create_directories(m_Folder);
            // The file system is global. One that already exists is used as it is, and
            // m_OwnsFileSystem records whether TearDown has one to destroy.
            if (GetFileSystem() == nullptr)
            {
                CreateFileSystem();
                m_OwnsFileSystem = true;
            }

            m_Settings = Object::Produce<LightmapSettings>();
            m_Settings->Reset();
            m_Settings->GetWritableGISettings().m_EnableRealtimeLightmaps = true;
            // These tests expect one update to finish what it starts. Under the default budget of
            // 8 ms a loaded machine sees the last albedo render cross it, and the frame then stops
            // before the lights as the budget says it should.
            m_Settings->GetWritableGISettings().m_RealtimeGIParameter = 60 * 1000;
            SetManagerInContext(kLightmapSettings, m_Settings);
            for (MeshRenderer*& renderer : m_Renderers)
                renderer = Object::Produce<MeshRenderer>();
            // This renderer gets no record in the mapping, so requests made for it are the ones
            // the manager has to refuse.
            m_Outsider = Object::Produce<MeshRenderer>();

            EnlightenSceneMapping& mapping = m_Settings->GetEnlightenSceneMapping();
            for (int r = 0; r < 2; ++r)
            {
                EnlightenRendererInformation record;
                record.renderer = m_Renderers[r]->GetInstanceID();
                // Scale in the first two components, offset in the last two. Renderer 0 covers u
                // from 0 to 0.5, which is columns 0 and 1 of the four, and renderer 1 covers u
                // from 0.5 to 1, columns 2 and 3. WriteDataFiles assigns its materials by the same
                // split.
                record.dynamicLightmapSTInSystem = Vector4f(0.5f, 1.0f, 0.5f * float(r), 0.0f);
                record.systemId = 0;
                // WriteDataFiles builds the same value, (100 + r, 7), into the material keys. That
                // match ties a renderer to its texels, so both places have to change together.
                record.instanceHash = Hash128(100 + uint64_t(r), 7);
                mapping.GetRenderers().push_back(record);
            }
            EnlightenSystemInformation system;
            // A start and a length into the renderer list: records 0 and 1 belong to this system.
            system.rendererIndex = 0;
            system.rendererSize = 2;
            // Two different hashes on purpose: this one is the ID by which callers name the
            // system, the next one names its files and its entry in the data store. A mix-up of
            // the two therefore shows up as a failed lookup.
            system.inputSystemHash = m_SystemId;
            system.radiositySystemHash = m_DataHash;
            mapping.GetSystems().push_back(system);
            EnlightenSystemAtlasInformation atlas;
            // The atlas is exactly as large as the system, so the system fills it and its output
            // can be compared with the atlas byte for byte.
            atlas.atlasSize = kSide;
            atlas.atlasHash = Hash128(5, 5);
            mapping.GetSystemAtlases().push_back(atlas);
            // Comes after the lists are filled. A test that adds systems later calls it again
            // before loading.
            mapping.BuildRendererIndex();
            WriteDataFiles();
        }

        void TearDown() override
        {
            // The manager goes first, while the settings, renderers, data files and file system it
            // was set up with still exist. Tests that reset it earlier leave a null pointer here,
            // on which reset does nothing.
            m_Manager.reset();
            // The earlier settings return to the context before m_Settings is destroyed below, so
            // the context does not point at a freed object.
            SetManagerInContext(kLightmapSettings, m_PreviousLightmaps);
            for (MeshRenderer* renderer : m_Renderers)
                Object::DestroyAndFree(renderer);
            Object::DestroyAndFree(m_Outsider);
            Object::DestroyAndFree(m_Settings);
            if (m_OwnsFileSystem)
                DestroyFileSystem();
            fs::remove_all(m_Folder);
            SetRealGfxDevice(m_PreviousReal);
            GetGraphicsCaps().supportsAsyncGPUReadback = m_PreviousAsyncReadback;
            LightingTest::Fixture::TearDown();
        }

        // Stores the bytes at the path that the hash and extension map to under the test's folder.
        // Opening the stream truncates, so writing the same hash again replaces the file, and the
        // temporary stream closes at the end of the statement, so the file is complete before
        // anything loads it.
        void Write(const Hash128& hash, const char* extension, const std::vector<uint8_t>& bytes)
        {
            const fs::path path = m_Folder / GetRelativeHashFilePath(hash, extension).c_str();
            fs::create_directories(path.parent_path());
            std::ofstream(path, std::ios::binary)
                .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        }

        void WriteDataFiles() { WriteDataFiles(m_DataHash); }
        // Writes the six files of one system under the given data hash. The content depends on
        // m_SurfaceTexels at the time of the call, and the material keys carry m_SystemId
        // whichever data hash is passed.
        void WriteDataFiles(const Hash128& dataHash)
        {
            // Six floats for each texel, all zero to begin with. The first m_SurfaceTexels texels
            // in row order get -1 in their last float and so become input points. With the value
            // at 10, texels 10 to 15 stay zero and the system has 10 points.
            std::vector<float> samples(size_t(kSide) * kSide * 6, 0.0f);
            std::vector<uint16_t> materials(size_t(kSide) * kSide);
            for (int32_t t = 0; t < kSide * kSide; ++t)
            {
                if (t < m_SurfaceTexels)
                    samples[size_t(t) * 6 + 5] = -1.0f;
                // The material index follows the column: texel 6 is column 2 of row 1 and gets
                // material 1, texel 5 is column 1 and gets material 0.
                materials[size_t(t)] = uint16_t((t % kSide) < kSide / 2 ? 0 : 1);
            }
            // A key is 32 bytes, the renderer's instance hash followed by the system ID. Its
            // position in the list is the index the material map uses.
            std::vector<Enlighten::MaterialKey> keys(2);
            for (int r = 0; r < 2; ++r)
            {
                const Hash128 instance(100 + uint64_t(r), 7);
                std::memcpy(keys[size_t(r)].bytes, &instance, 16);
                std::memcpy(keys[size_t(r)].bytes + 16, &m_SystemId, 16);
            }
            Write(dataHash, "iws.neo", Enlighten::EncodeInputWorkspace(kSide, kSide, samples.data()));
            Write(dataHash, "vis", Enlighten::EncodeVisibilityData({}));
            Write(dataHash, "rsc.neo", Enlighten::EncodeRadSystemCore(kSide, kSide));
            Write(dataHash, "rgb", Enlighten::EncodeRGBXTexture(kSide, kSide));
            Write(dataHash, "caw", Enlighten::EncodeClusterAlbedoWorkspaceMaterialData(kSide, kSide, keys, materials));
            // An 8 byte header with the two sides, then 4 * 4 * 16 = 256 bytes of zeros. The
            // stored side is twice the system's, 8 by 8, so the 256 bytes come to 4 for each of
            // its 64 texels.
            std::vector<uint8_t> mask(8 + size_t(kSide) * kSide * 16, 0);
            const int32_t side = kSide * 2;
            std::memcpy(mask.data(), &side, 4);
            std::memcpy(mask.data() + 4, &side, 4);
            Write(dataHash, "ecm", mask);
        }

        // The manager with the scene's data loaded and handed to the kit.
        EnlightenRuntimeManager& LoadedManager()
        {
            // Every call starts with a fresh manager that sees the mapping and files as they are
            // at that moment, so a test makes its changes to them before calling this.
            m_Manager.reset(new EnlightenRuntimeManager());
            const EnlightenSceneMapping& mapping = m_Settings->GetEnlightenSceneMapping();
            // Loading is expected to succeed even when one of a system's files cannot be read. The
            // test that removes a file relies on this and looks for the consequence in the log and
            // the data store instead.
            EXPECT_TRUE(m_Manager->LoadSceneGIData(kScene, core::string(m_Folder.string().c_str()), mapping));
            m_Manager->UpdateSceneGI(kScene, mapping);
            return *m_Manager;
        }

        // Null when the system's data could not be read. Needs a manager, so it is called after
        // LoadedManager.
        RadiosityData* Data() { return m_Manager->GetDataStore().FindSystemData(m_DataHash); }

        const Hash128 m_SystemId{0x1111, 0x2222};
        const Hash128 m_DataHash{0x3333, 0x4444};
        // Number of input points that WriteDataFiles gives the system. SetUp has already written
        // the files with all 16, so a test that lowers this has to write them again before it
        // loads.
        int32_t m_SurfaceTexels = kSide * kSide;
        LightmapSettings* m_Settings = nullptr;
        MeshRenderer* m_Renderers[2] = {nullptr, nullptr};
        MeshRenderer* m_Outsider = nullptr;
        std::unique_ptr<EnlightenRuntimeManager> m_Manager;
        Object* m_PreviousLightmaps = nullptr;
        GfxDevice* m_PreviousReal = nullptr;
        bool m_PreviousAsyncReadback = false;
        fs::path m_Folder;
        bool m_OwnsFileSystem = false;
    };

    // The queue holds systems, not requests. Both renderers belong to the one system, which is
    // already waiting for its first render, so neither the requests through them nor the request
    // for everything raises the count above 1.
    TEST_F(RuntimeManagerFixture, AlbedoRequestsQueueTheRenderersSystemOnce)
    {
        EnlightenRuntimeManager& manager = LoadedManager();
        ASSERT_NE(Data(), nullptr);
        // Adding the system queued its first render.
        EXPECT_EQ(1u, manager.GetPendingAlbedoUpdateCount());
        // The outsider has no record and so no system to queue. The result is false and the queue
        // keeps its size.
        EXPECT_FALSE(manager.RequestRendererAlbedoUpdate(m_Outsider->GetInstanceID()));
        EXPECT_TRUE(manager.RequestRendererAlbedoUpdate(m_Renderers[1]->GetInstanceID()));
        EXPECT_TRUE(manager.RequestRendererAlbedoUpdate(m_Renderers[0]->GetInstanceID()));
        EXPECT_EQ(1u, manager.GetPendingAlbedoUpdateCount());
        manager.RequestAllAlbedoUpdates();
        EXPECT_EQ(1u, manager.GetPendingAlbedoUpdateCount());
    }

    // A system whose data files could not all be read is named once when the scene's GI is
    // set up, and stays out of the kit.
    TEST_F(RuntimeManagerFixture, ASystemWithoutDataIsReportedAndLeftOut)
    {
        // SetUp wrote the complete set, so this removes one of the six files before the load. The
        // others are still readable, which shows that a single unreadable file is enough to leave
        // the system out.
        fs::remove(m_Folder / GetRelativeHashFilePath(m_DataHash, "rsc.neo").c_str());
        // The capture starts before LoadedManager because the message is logged inside that call.
        LightingTest::LogCapture log;
        EnlightenRuntimeManager& manager = LoadedManager();
        EXPECT_EQ(Data(), nullptr);
        EXPECT_EQ(log.Count(std::string("Error adding Enlighten system data: ") + Hash128ToString(m_DataHash).c_str() +
                            ". RadiosityData is missing."),
                  1u);
        EXPECT_EQ(0u, manager.GetPendingAlbedoUpdateCount()) << "nothing was added to render";
    }

    // A system the scene places in no atlas has nowhere for its lighting: it is named and left
    // out, as one whose rectangle leaves its atlas.
    TEST_F(RuntimeManagerFixture, ASystemWithoutAnAtlasIsReportedAndLeftOut)
    {
        // The mapping has a single atlas, so index 3 points past the end of the list. The data
        // files are intact, which leaves the atlas as the one reason for refusing the system.
        m_Settings->GetEnlightenSceneMapping().GetSystems()[0].atlasIndex = 3;
        LightingTest::LogCapture log;
        EnlightenRuntimeManager& manager = LoadedManager();
        EXPECT_EQ(log.Count(std::string("Error adding Enlighten system ") + Hash128ToString(m_DataHash).c_str() +
                            ": Failed to get the system texture pointer."),
                  1u);
        EXPECT_EQ(0u, manager.GetPendingAlbedoUpdateCount()) << "nothing was added to render";
    }

    // Once a scene no longer wants a system, its ID no longer leads to its data.
    TEST_F(RuntimeManagerFixture, ARemovedSystemsIDHasNoDataHash)
    {
        EnlightenRuntimeManager& manager = LoadedManager();
        EXPECT_EQ(m_DataHash, manager.GetDataHash(m_SystemId));
        EnlightenSceneMapping none;
        // An empty mapping for the same scene means the scene wants no system any longer. The
        // lookup afterwards returns a default hash, which callers can compare against.
        manager.UpdateSceneGI(kScene, none);
        EXPECT_EQ(Hash128(), manager.GetDataHash(m_SystemId));
    }

    // The kit's allocator refusing a system's solution space: the system is named and left
    // out, so it is not counted as lit and ready while nothing can write its lightmap.
    TEST_F(RuntimeManagerFixture, ASystemWithoutSolutionSpaceIsReportedAndLeftOut)
    {
        struct RefusingAllocator : Geo::AnsiAllocator
        {
            void* Allocate(size_t size, size_t alignment, const char* description, const char* file, int line) override
            {
                // Refuses the allocation by its description and passes the others on to the base
                // class, so the rest of the system is built as usual and the failure falls at
                // exactly this step.
                return std::strcmp(description, "SolutionSpace") == 0
                           ? nullptr
                           : Geo::AnsiAllocator::Allocate(size, alignment, description, file, line);
            }
        } refusing;
        Geo::IGeoAllocator& previous = Geo::GetMemoryAllocator();
        // Installed before the manager is created, so that the solution space is requested from
        // it.
        Geo::SetMemoryAllocator(&refusing);
        LightingTest::LogCapture log;
        EnlightenRuntimeManager& manager = LoadedManager();
        EXPECT_EQ(log.Count(std::string("Error adding Enlighten system ") + Hash128ToString(m_DataHash).c_str() +
                            ": Failed to allocate system solution space."),
                  1u);
        EXPECT_EQ(0u, manager.GetPendingAlbedoUpdateCount()) << "nothing was added to render";
        // The manager goes while the refusing allocator is still installed, because memory it
        // holds came from there. Afterwards the previous allocator returns, before the local one
        // goes out of scope.
        m_Manager.reset();
        Geo::SetMemoryAllocator(&previous);
    }

    // Renderer 1 owns columns 2 and 3, so those texels alone may change in each row. The check
    // then runs an emissive render through the kit to show that a colour set at runtime outlasts
    // it.
    TEST_F(RuntimeManagerFixture, EmissiveColourOfOneRendererReachesOnlyItsTexels)
    {
        EnlightenRuntimeManager& manager = LoadedManager();
        ASSERT_NE(Data(), nullptr);
        EXPECT_FALSE(manager.SetRendererEmissiveColor(*m_Outsider, ColorRGBAf(1, 1, 1, 1)));

        // The alpha of 0.3 appears nowhere in the expected values: the buffer keeps three floats
        // for a texel, and they follow from the colour channels of 0.5.
        ASSERT_TRUE(manager.SetRendererEmissiveColor(*m_Renderers[1], ColorRGBAf(0.5f, 0.5f, 0.5f, 0.3f)));
        const Enlighten::EmissiveBuffer* buffer = Data()->GetEmissiveBuffer();
        ASSERT_NE(buffer, nullptr);
        for (int32_t y = 0; y < kSide; ++y)
            for (int32_t x = 0; x < kSide; ++x)
            {
                // Three floats for a texel, rows one after another: texel (3, 1) starts at (1 * 4
                // + 3) * 3 = 21.
                const float* texel = buffer->texels + (size_t(y) * kSide + size_t(x)) * 3;
                // 0.2140411 is 0.5 taken from gamma to linear: ((0.5 + 0.055) / 1.055) to the
                // power 2.4.
                const float expected = x < kSide / 2 ? 0.0f : 0.2140411f;
                for (int c = 0; c < 3; ++c)
                    EXPECT_NEAR(expected, texel[c], 1e-5f) << x << "," << y;
            }
        // A later render of the system keeps the dynamic colour over what the meta pass gives.
        uint8_t* rendered = Data()->GetEmissiveTextureData();
        // Fills the system's emissive texture as a meta pass would leave it: four half floats of
        // 1, 8 bytes, in each of the 16 texels. This differs from both 0 and 0.2140411, so the
        // checks below can tell which source a texel took.
        for (size_t t = 0; t < size_t(kSide) * kSide; ++t)
        {
            const uint16_t one = FloatToHalf(1.0f);
            for (int c = 0; c < 4; ++c)
                std::memcpy(rendered + t * 8 + size_t(c) * 2, &one, 2);
        }
        const Enlighten::TextureDescription texture{rendered, kSide, kSide, kSide * 8};
        ASSERT_TRUE(Enlighten::InitialiseEmissiveBufferFromTexture(
            Data()->GetDynamicMaterialWorkspace(), Data()->materialData, texture, 1, Data()->GetEmissiveBuffer()));
        // Texel 0 belongs to renderer 0, which has no dynamic colour, so it takes the texture's 1.
        // Texel 3, at float 9, belongs to renderer 1 and keeps the colour set above.
        EXPECT_NEAR(1.0f, buffer->texels[0], 1e-5f);
        EXPECT_NEAR(0.2140411f, buffer->texels[(kSide - 1) * 3], 1e-5f);
    }

    TEST_F(RuntimeManagerFixture, EnvironmentDataMustFillSixFacesOfTheResolution)
    {
        EnlightenRuntimeManager& manager = LoadedManager();
        ASSERT_EQ(8, manager.GetEnvironmentResolution());
        // Six faces of 8 x 8 texels with four floats each: 6 * 64 * 4 = 24 * 64 = 1536 values. One
        // value fewer is refused, while a null pointer with a count of 0 is accepted.
        std::vector<float> values(24 * 64, 0.25f);
        EXPECT_FALSE(manager.SetEnvironmentData(values.data(), values.size() - 1));
        EXPECT_TRUE(manager.SetEnvironmentData(values.data(), values.size()));
        EXPECT_TRUE(manager.SetEnvironmentData(nullptr, 0));
    }

    TEST_F(RuntimeManagerFixture, SuspendedUpdatesOnlyRefreshReadinessUntilTheNextLoad)
    {
        EnlightenRuntimeManager& manager = LoadedManager();
        manager.SetSynchronousUpdate(true);
        manager.Update();
        // The count is taken after one ordinary update, so the checks below compare with a manager
        // that is known to run.
        const uint64_t passes = manager.GetUpdateCount();
        EXPECT_GT(passes, 0u);
        manager.SuspendUpdates();
        manager.Update();
        manager.Update();
        EXPECT_EQ(passes, manager.GetUpdateCount());
        // Loading a scene's data lifts it.
        manager.LoadSceneGIData(kScene + 1, core::string(m_Folder.string().c_str()), EnlightenSceneMapping());
        EXPECT_FALSE(manager.IsSuspended());
        manager.Update();
        EXPECT_EQ(passes + 1, manager.GetUpdateCount());

        // In batch mode, or with realtime GI off, nothing runs at all.
        CommandLine::SetBatchMode(true);
        manager.Update();
        CommandLine::SetBatchMode(false);
        EXPECT_EQ(passes + 1, manager.GetUpdateCount());
        m_Settings->GetWritableGISettings().m_EnableRealtimeLightmaps = false;
        manager.Update();
        EXPECT_EQ(passes + 1, manager.GetUpdateCount());
    }

    // --- Textures of one system's buffers for debugging ---

    TEST_F(RuntimeManagerFixture, RuntimeTexturesOfTheInputsOutputsAndInputLighting)
    {
        // Leaves 10 of the 16 texels with a surface. The files are written again because SetUp
        // made them with all 16.
        m_SurfaceTexels = 10;
        WriteDataFiles();
        EnlightenRuntimeManager& manager = LoadedManager();
        const EnlightenSceneMapping& mapping = m_Settings->GetEnlightenSceneMapping();
        // Runs one job and checks on the way that the two ways of reporting agree: a texture comes
        // back exactly when the status is done.
        auto run = [&](GITextureType type, const Hash128& system)
        {
            CreateEnlightenRuntimeTextureJob job;
            job.type = type;
            job.systemId = system;
            GITextureReference texture = job.Execute(manager, mapping);
            EXPECT_EQ(bool(texture), job.status == kGIRuntimeTextureDone) << int(type);
            return texture;
        };
        // Nothing for a system outside the mapping, for types without a buffer, and for albedo
        // before its texels exist.
        EXPECT_FALSE(run(kGITextureAlbedo, Hash128(9, 9)));
        EXPECT_FALSE(run(kGITextureCharting, m_SystemId));
        EXPECT_FALSE(run(kGITextureBaked, m_SystemId));
        EXPECT_FALSE(run(kGITextureAlbedo, m_SystemId));

        // The albedo run just above gave no texture because there were no texels yet. They exist
        // after this call, and the same run succeeds below.
        uint8_t* albedo = Data()->GetAlbedoTextureData();
        ASSERT_NE(albedo, nullptr);
        // Bytes 0 to 63, all different, so a texel or channel that ends up in the wrong place
        // makes the comparison fail.
        for (size_t i = 0; i < size_t(kSide) * kSide * 4; ++i)
            albedo[i] = uint8_t(i);
        {
            GITextureReference texture = run(kGITextureAlbedo, m_SystemId);
            ASSERT_TRUE(texture);
            EXPECT_EQ(kSide, texture.Get()->GetDataWidth());
            const SharedTextureData* data = texture.Get()->GetSharedTextureData();
            ASSERT_NE(data, nullptr);
            EXPECT_EQ(0, std::memcmp(data->GetData(), albedo, size_t(kSide) * kSide * 4));
        }

        // The light at the 10 input points: a 3 x 4 texture, the last two texels zero.
        manager.SetSynchronousUpdate(true);
        ASSERT_TRUE(manager.SetEnvironmentData(std::vector<float>(24 * 64, 0.5f).data(), 24 * 64));
        manager.Update();
        {
            GITextureReference texture = run(kGITextureInputWorkspace, m_SystemId);
            ASSERT_TRUE(texture);
            EXPECT_EQ(3, texture.Get()->GetDataWidth());
            EXPECT_EQ(4, texture.Get()->GetDataHeight());
            const uint8_t* texels = texture.Get()->GetSharedTextureData()->GetData();
            // 0.5 * 255 is 127.5, which rounds up to 128.
            EXPECT_EQ(128, texels[0]) << "the environment's 0.5";
            EXPECT_EQ(255, texels[3]);
            // The blue byte of point 9, the last one. The unused texels 10 and 11 follow at bytes
            // 40 to 47.
            EXPECT_EQ(128, texels[9 * 4 + 2]);
            for (int i = 10 * 4; i < 12 * 4; ++i)
                EXPECT_EQ(0, texels[i]) << i;
        }
        // The irradiance output: the system's rectangle of its atlas.
        {
            GITextureReference texture = run(kGITextureIrradiance, m_SystemId);
            ASSERT_TRUE(texture);
            // A plain comparison of 64 bytes works because the system fills its atlas. In a larger
            // atlas the rows of the system would not lie next to each other.
            Texture2D* atlas = manager.GetOutputTexture(m_DataHash, 0);
            ASSERT_NE(atlas, nullptr);
            EXPECT_EQ(0, std::memcmp(texture.Get()->GetSharedTextureData()->GetData(),
                                     atlas->GetSharedTextureData()->GetData(), size_t(kSide) * kSide * 4));
        }
    }

    // --- System textures and the flat and gradient environments ---

    TEST_F(RuntimeManagerFixture, SystemTexturesTakeTheNameFormatAndSamplingOfTheirType)
    {
        // Irradiance has two possible encodings, and the device decides between them. The expected
        // name, format and usage mode follow this same query, so the test holds on either kind of
        // device.
        const bool rgb9e5 = DeviceSamplesRGB9E5();
        // One row for each type and what its texture should look like. The last row is a type
        // value the builder does not handle: it still yields a texture, with the size alone as its
        // name and RGBA32 as its format, and it logs one message.
        const struct
        {
            GITextureType type;
            const char* name;
            TextureFormat format;
            int colorSpace, lightmapFormat;
            bool point;
            size_t bytesPerTexel;
        } cases[] = {
            {kGITextureAlbedo, "Kolvi GI (128x64) Albedo", kTexFormatRGBA32, 1, 0, true, 4},
            {kGITextureEmissive, "Kolvi GI (128x64) Emissive fp16", kTexFormatRGBAHalf, 0, 0, true, 8},
            {kGITextureIrradiance, rgb9e5 ? "Kolvi GI (128x64) Irradiance RGB9e5" : "Kolvi GI (128x64) Irradiance RGBM",
             rgb9e5 ? kTexFormatRGB9e5Float : kTexFormatRGBA32, 0, rgb9e5 ? 0 : 9, false, 4},
            {kGITextureBaked, "Kolvi GI (128x64) Baked", kTexFormatRGBA32, 1, 2, false, 4},
            {kGITextureBakedAlbedo, "Kolvi GI (128x64) Baked Albedo", kTexFormatARGB32, 1, 0, true, 4},
            {kGITextureBakedEmissive, "Kolvi GI (128x64) Baked Emissive fp16", kTexFormatRGBAHalf, 0, 0, true, 8},
            {GITextureType(8), "Kolvi GI (128x64)", kTexFormatRGBA32, 1, 0, false, 4},
        };
        for (const auto& c : cases)
        {
            // A new capture for each row, so the counts below belong to this row's texture alone.
            LightingTest::LogCapture log;
            Texture2D* texture = BuildSystemTexture(128, 64, c.type);
            if (c.format == kTexFormatRGBAHalf &&
                !GetGraphicsCaps().IsFormatSupported(GetTextureGraphicsFormat(c.format, 0), 0, 0))
            {
                // A device without half-float textures refuses the initialisation: no texture.
                EXPECT_EQ(texture, nullptr) << c.name;
                EXPECT_EQ(log.Count("TextureFormat 17 is not supported on this platform"), 1u) << c.name;
                continue;
            }
            ASSERT_NE(texture, nullptr) << c.name;
            EXPECT_STREQ(texture->GetName(), c.name);
            EXPECT_EQ(texture->GetTextureFormat(), c.format) << c.name;
            EXPECT_EQ(texture->GetStoredColorSpace(), c.colorSpace) << c.name;
            EXPECT_EQ(texture->GetUsageMode(), c.lightmapFormat) << c.name;
            // The other types keep a new texture's filter for the format on this device.
            GLTextureSettings fresh;
            fresh.InvalidateFilterForFormat(c.format);
            EXPECT_EQ(texture->GetFilterMode(), c.point ? int(kTexFilterNearest) : fresh.m_FilterMode) << c.name;
            EXPECT_EQ(texture->GetWrapMode(), 1) << c.name;
            EXPECT_EQ(texture->GetHideFlags(), 61u) << c.name;
            EXPECT_EQ(log.Count("Explicitly handle all the GI texture types in BuildSystemTexture."),
                      c.type == GITextureType(8) ? 1u : 0u)
                << c.name;
            // Checked for entries first, since indexing an empty list would bring the test down
            // instead of reporting the failed count above.
            if (c.type == GITextureType(8) && !log.Entries().empty())
            {
                EXPECT_EQ(log.Entries()[0].file, "Runtime/GI/GIHelpers") << c.name;
            }
            const SharedTextureData* data = texture->GetSharedTextureData();
            ASSERT_NE(data, nullptr) << c.name;
            // The size check is skipped for RGB9e5 irradiance. For the others it is width times
            // height times bytes for a texel: 128 * 64 * 4 = 32768 for RGBA32 and twice that for
            // half floats.
            if (!rgb9e5 || c.type != kGITextureIrradiance)
            {
                EXPECT_EQ(data->GetImageSize(), uint64_t(128) * 64 * c.bytesPerTexel) << c.name;
            }
            const uint8_t* bytes = data->GetData();
            // A new system texture starts black, so showing it before its first upload gives zeros
            // and not whatever was in memory.
            EXPECT_TRUE(std::all_of(bytes, bytes + data->GetDataSize(), [](uint8_t b) { return b == 0; })) << c.name;
            Object::DestroyAndFree(texture);
        }
    }

    // A caller's memory label holds the texture and its pixels, which the texture alone owns.
    TEST_F(RuntimeManagerFixture, ASystemTextureBuiltUnderALabelKeepsItsPixelsThere)
    {
        // The label is passed by address. The other callers leave that argument out and get the
        // builder's default.
        const MemLabelId label = kMemTexture;
        Texture2D* texture = BuildSystemTexture(32, 16, kGITextureAlbedo, &label);
        ASSERT_NE(texture, nullptr);
        EXPECT_EQ(texture->GetMemoryLabel(), kMemTexture);
        EXPECT_STREQ(texture->GetName(), "Kolvi GI (32x16) Albedo");
        const SharedTextureData* data = texture->GetSharedTextureData();
        ASSERT_NE(data, nullptr);
        EXPECT_EQ(data->GetDataLabel(), kMemTexture);
        // One reference means that nothing besides the texture holds the pixels, so destroying the
        // texture releases them too.
        EXPECT_EQ(data->GetRefCount(), 1);
        EXPECT_EQ(data->GetWidth(), 32);
        EXPECT_EQ(data->GetHeight(), 16);
        EXPECT_EQ(data->GetImageCount(), 1);
        EXPECT_EQ(data->GetImageSize(), uint64_t(32) * 16 * 4);
        const uint8_t* bytes = data->GetData();
        ASSERT_NE(bytes, nullptr);
        EXPECT_TRUE(std::all_of(bytes, bytes + data->GetDataSize(), [](uint8_t b) { return b == 0; }));
        Object::DestroyAndFree(texture);
    }

    TEST_F(RuntimeManagerFixture, GradientAndFlatAmbientFillTheEnvironmentCube)
    {
        RegisterRenderSettingsClass();
        GetManagerContext().InitializeClasses();
        RenderSettings* settings = Object::Produce<RenderSettings>();
        const int32_t size = 2;
        // 6 * 2 * 2 * 4 = 96 floats, preset to -1. No expected value is negative, so a texel left
        // unwritten fails the checks.
        std::vector<float> cube(size_t(6 * size * size * 4), -1.0f);
        // Reads the first texel of a face. A face takes 2 * 2 * 4 = 16 floats, so face 2, channel
        // 1 is float 33.
        auto texel = [&](int face, int channel) { return cube[size_t(face * size * size * 4 + channel)]; };
        // Without an output buffer there is nothing to fill, and the call reports failure.
        EXPECT_FALSE(ProcessSkybox(*settings, size, nullptr));

        settings->m_AmbientMode = 1;
        settings->m_AmbientSkyColor = ColorRGBAf(1, 1, 1, 1);
        settings->m_AmbientEquatorColor = ColorRGBAf(0.5f, 0.5f, 0.5f, 1);
        settings->m_AmbientGroundColor = ColorRGBAf(0, 0, 0, 1);
        ASSERT_TRUE(ProcessSkybox(*settings, size, cube.data()));
        // Colours of 0 and 1 come through both the 8-bit step and the conversion to linear
        // unchanged, so the poles can be compared as exact floats.
        for (int c = 0; c < 4; ++c)
        {
            EXPECT_FLOAT_EQ(texel(2, c), 1.0f) << "+Y is the sky";
            EXPECT_FLOAT_EQ(texel(3, c), c == 3 ? 1.0f : 0.0f) << "-Y is the ground";
        }
        // The equator goes through an 8-bit texel: 128/255 to linear.
        EXPECT_NEAR(texel(0, 0), GIGammaToLinear(128.0f / 255.0f), 1e-6f);

        // Flat ambient does not take the 8-bit step: every face holds the linear value of 0.5
        // itself, 0.2140411, and the alpha stays at 0.25 where the gradient wrote 1.
        settings->m_AmbientMode = 3;
        settings->m_AmbientSkyColor = ColorRGBAf(0.5f, 0.5f, 0.5f, 0.25f);
        ASSERT_TRUE(ProcessSkybox(*settings, size, cube.data()));
        for (int face = 0; face < 6; ++face)
        {
            EXPECT_NEAR(texel(face, 0), 0.2140411f, 1e-5f) << face;
            EXPECT_FLOAT_EQ(texel(face, 3), 0.25f) << "flat ambient keeps its alpha";
        }
        Object::DestroyAndFree(settings);
    }

    // A sun whose transform has no hierarchy yet stops the skybox render, with a warning
    // naming the sun's game object.
    TEST_F(RuntimeManagerFixture, SkyboxAmbientWaitsForTheSunsTransformHierarchy)
    {
        RegisterMaterialClass();
        RegisterRenderSettingsClass();
        RegisterRenderTextureClass();
        GetManagerContext().InitializeClasses();
        // Marks RGBA8 as a format that can be rendered to, so the fallback chosen for the sky's
        // target further down is available on the null device.
        GetGraphicsCaps().formatUsage[kFormatRGBA8_UNorm] |= 1u << kUsageRender;
        // The render texture map comes up before the buffer manager, and at the end of the test
        // the two are cleaned up in the opposite order.
        RenderTextureMap::Initialize();
        RenderBufferManager::Initialize();
        RenderSettings* settings = Object::Produce<RenderSettings>();
        Material* sky = Object::Produce<Material>();
        Light* sun = MakeLight("Sun", kLightDirectional);
        Transform* transform = sun->QueryComponent<Transform>();
        settings->m_AmbientMode = 0;
        settings->m_SkyboxMaterial = sky;
        settings->m_Sun = sun;
        // Produces the state under test: the sun still has its transform, but the transform has no
        // storage to read a rotation from.
        transform->ReleaseTransformHierarchy();
        ASSERT_FALSE(transform->HasStorage());
        std::vector<float> cube(size_t(6 * 2 * 2 * 4), -1.0f);
        {
            LightingTest::LogCapture log;
            EXPECT_FALSE(ProcessSkybox(*settings, 2, cube.data()));
            ASSERT_EQ(log.Count("Transform hierarchy isn't initialized yet, ProcessSkybox will not render the skybox."),
                      1u);
            // Exactly one entry, so the one examined next is certain to be the warning and nothing
            // else was logged on the way out.
            ASSERT_EQ(log.Entries().size(), 1u);
            EXPECT_EQ(log.Entries()[0].instanceID, sun->GetGameObjectInstanceID());
            EXPECT_EQ(log.Entries()[0].file, "Runtime/Camera/SkyboxProcessor");
        }
        // The skybox call had borrowed a render target before it gave up. None counted as taken
        // means the early exit returned it to the pool.
        EXPECT_EQ(GetRenderBufferManager()->GetTextures().GetTakenCount(), 0) << "the target went back";
        // The target has the buffer manager's depth setting 1: a request for just that takes it
        // again from the pool.
        RenderTextureDesc same;
        same.width = same.height = 2;
        same.depthFormat = kDepthFormatMin16bits_NoStencil;
        same.mipCount = 1;
        same.flags = 0;
        // Has to pick the format as the skybox render does, half float where it can be rendered to
        // and RGBA8 otherwise. With a different format the pool could not hand back the same
        // target.
        same.colorFormat = GetGraphicsCaps().IsFormatSupported(kFormatRGBA16_SFloat, kUsageRender)
                               ? kFormatRGBA16_SFloat
                               : kFormatRGBA8_UNorm;
        // One free target before the request and none after it: the request was served from the
        // pool, so its description matches the one the skybox used.
        const int free = GetRenderBufferManager()->GetTextures().GetFreeCount();
        ASSERT_EQ(free, 1);
        RenderTexture* again = GetRenderBufferManager()->GetTextures().GetTempBuffer(same);
        EXPECT_EQ(GetRenderBufferManager()->GetTextures().GetFreeCount(), 0) << "the sky's own target";
        // Returned before the cleanup below, so that no target is still on loan when the pool
        // goes.
        GetRenderBufferManager()->GetTextures().ReleaseTempBuffer(again);
        transform->RebuildTransformHierarchy();
        RenderBufferManager::Cleanup();
        RenderTextureMap::Cleanup();
        Object::DestroyAndFree(sky);
        Object::DestroyAndFree(settings);
    }

    // --- The environment's hash ---

    TEST_F(RuntimeManagerFixture, SkyboxAmbientHashesTheSkyboxMaterialAndTheFlatModesDifferByMode)
    {
        RegisterMaterialClass();
        RegisterRenderSettingsClass();
        GetManagerContext().InitializeClasses();
        RenderSettings* settings = Object::Produce<RenderSettings>();
        Material* sky = Object::Produce<Material>();
        settings->m_AmbientMode = 0;
        // Each hash below is compared with one taken just before a single setting changed, so an
        // unequal pair points at that setting.
        settings->m_AmbientSkyColor = ColorRGBAf(0, 0, 0, 1);
        const Hash128 withoutSkybox = ComputeEnvironmentHash(*settings);
        settings->m_SkyboxMaterial = sky;
        const Hash128 withSkybox = ComputeEnvironmentHash(*settings);
        EXPECT_NE(withoutSkybox, withSkybox);
        EXPECT_EQ(withSkybox, ComputeEnvironmentHash(*settings)) << "stable";
        // The sun turning changes the sky; the sun moving does not.
        Light* sun = MakeLight("Sun", kLightDirectional, Vector3f(0, 0, 0), Quaternionf(0, 0.7071068f, 0, 0.7071068f));
        settings->m_Sun = sun;
        const Hash128 turned = ComputeEnvironmentHash(*settings);
        // The position changes and the rotation does not, and the hash has to stay what it was.
        sun->QueryComponent<Transform>()->SetLocalPosition(Vector3f(5, 6, 7));
        EXPECT_EQ(turned, ComputeEnvironmentHash(*settings));
        EXPECT_NE(withSkybox, turned);
        settings->m_AmbientIntensity = 0.5f;
        EXPECT_NE(turned, ComputeEnvironmentHash(*settings));

        // Flat (3) and custom-probe (4) ambient of one colour differ only by the mode.
        settings->m_AmbientMode = 3;
        const Hash128 flat = ComputeEnvironmentHash(*settings);
        // The colour and intensity are as they were for the flat hash, so the mode number has to
        // be part of what is hashed.
        settings->m_AmbientMode = 4;
        EXPECT_NE(flat, ComputeEnvironmentHash(*settings));
        Object::DestroyAndFree(sky);
        Object::DestroyAndFree(settings);
    }

    // A clip animating a GI renderer's emission colour hands the colour to the GI runtime, as a
    // script setting it would.
    TEST_F(RuntimeManagerFixture, AnimatedEmissionColourReachesTheSystem)
    {
        EnlightenRuntimeManager& manager = LoadedManager();
        ASSERT_NE(Data(), nullptr);
        ASSERT_LE(m_Renderers[1]->GetRendererData().lightmapIndexDynamic, 0xFFFD) << "the renderer has a GI atlas";
        InitializeShaderRegistries(); // curves name their properties through the registry
        // The binding reaches the GI runtime through the global instance, so the test's manager
        // takes that place while the value is set. The earlier instance returns before the checks,
        // and before TearDown destroys the manager.
        IEnlighten* previous = &IEnlighten::Get();
        IEnlighten::Set(&manager);
        IAnimationBinding& binding = GetRendererMaterialPropertyAnimationBinding();
        GenericBinding generic;
        // The suffix names one component. Only blue is animated, which is why red is expected to
        // stay at 0 below.
        ASSERT_TRUE(binding.GenerateBinding(core::string("material._EmissionColor.b"), false, generic));
        BoundCurve bound;
        ASSERT_NE(binding.BindValue(*m_Renderers[1], generic, bound), nullptr);
        bound.targetObject = m_Renderers[1];
        binding.SetFloatValue(bound, 0.5f);
        IEnlighten::Set(previous);
        const Enlighten::EmissiveBuffer* buffer = Data()->GetEmissiveBuffer();
        ASSERT_NE(buffer, nullptr);
        // Texel 3 of row 0, floats 9 to 11. Blue holds 0.5 converted to linear, the same value a
        // direct call to the manager gives.
        const float* texel = buffer->texels + size_t(kSide - 1) * 3; // a texel of renderer 1
        EXPECT_NEAR(0.0f, texel[0], 1e-5f);
        EXPECT_NEAR(0.2140411f, texel[2], 1e-5f);
    }

    // A terrain split into 2 x 2 chunk systems is shown whole: its irradiance with the chunks'
    // shared edges (7 x 7 for chunks of 4 x 4), its inputs side by side (8 x 8), each chunk's
    // texels in its own tile.
    TEST_F(RuntimeManagerFixture, ATerrainsChunksAreShownAsOneTexture)
    {
        // The chunks share one atlas, neighbours overlapping by their edge texels.
        EnlightenSceneMapping& mapping = m_Settings->GetEnlightenSceneMapping();
        // Room for all four chunks: an offset is at most 3 and a chunk is 4 wide, so they reach to
        // column 7 of 8.
        mapping.GetSystemAtlases()[0].atlasSize = 2 * kSide;
        // Chunk 0 is the system the fixture already made, so the loop adds three. Chunk 3, for
        // instance, sits in column 1, row 1, at offset (3, 3), and shares column 3 and row 3 with
        // its neighbours.
        for (uint64_t c = 1; c < 4; ++c)
        {
            EnlightenSystemInformation chunk = mapping.GetSystems()[0];
            // The added chunks own no renderers. Without this the copy would claim the same two
            // records as chunk 0.
            chunk.rendererSize = 0;
            chunk.atlasOffsetX = int32_t(c % 2) * (kSide - 1);
            chunk.atlasOffsetY = int32_t(c / 2) * (kSide - 1);
            chunk.inputSystemHash = Hash128(0x1111, 0x2222 + c);
            chunk.radiositySystemHash = Hash128(0x3333, 0x4444 + c);
            mapping.GetSystems().push_back(chunk);
            WriteDataFiles(chunk.radiositySystemHash);
        }
        EnlightenTerrainChunksInformation group;
        // The chunks are consecutive systems from this index on, row by row, so the group covers
        // systems 0 to 3 and their order in the list decides their tiles.
        group.firstSystemId = 0;
        group.numChunksInX = 2;
        group.numChunksInY = 2;
        mapping.GetTerrainChunks().push_back(group);
        mapping.BuildRendererIndex();
        EnlightenRuntimeManager& manager = LoadedManager();
        for (uint64_t c = 0; c < 4; ++c)
        {
            RadiosityData* data = manager.GetDataStore().FindSystemData(Hash128(0x3333, 0x4444 + c));
            ASSERT_NE(data, nullptr) << c;
            // Chunk c is filled with 10 * (c + 1), so each of the values 10, 20, 30 and 40
            // identifies the tile it came from.
            std::memset(data->GetAlbedoTextureData(), int(10 * (c + 1)), size_t(kSide) * kSide * 4);
        }
        CreateEnlightenRuntimeTextureJob albedo;
        albedo.type = kGITextureAlbedo;
        // The ID of the first chunk alone is enough to get the texture of the whole terrain.
        albedo.systemId = m_SystemId;
        GITextureReference whole = albedo.Execute(manager, mapping);
        ASSERT_TRUE(whole);
        ASSERT_EQ(2 * kSide, whole.Get()->GetDataWidth());
        ASSERT_EQ(2 * kSide, whole.Get()->GetDataHeight());
        const uint8_t* texels = whole.Get()->GetSharedTextureData()->GetData();
        const int32_t side = 2 * kSide;
        // Chunk j sits at column j mod 2, row j div 2.
        EXPECT_EQ(10, texels[0]);
        // The offsets are in texels of the 8 x 8 whole, times 4 bytes: 4 is column 4 of row 0, 32
        // is the start of row 4, 36 is column 4 of row 4, and 63 is the last texel.
        EXPECT_EQ(20, texels[size_t(kSide) * 4]);
        EXPECT_EQ(30, texels[size_t(kSide * side) * 4]);
        EXPECT_EQ(40, texels[size_t(kSide * side + kSide) * 4]);
        EXPECT_EQ(40, texels[size_t(side * side - 1) * 4]);

        // The albedo above was written by hand, but irradiance is output, so a finished pass is
        // needed before it can be shown.
        manager.SetSynchronousUpdate(true);
        manager.Update();
        CreateEnlightenRuntimeTextureJob irradiance;
        irradiance.type = kGITextureIrradiance;
        irradiance.systemId = m_SystemId;
        GITextureReference output = irradiance.Execute(manager, mapping);
        ASSERT_TRUE(output) << irradiance.status;
        // 2 * 3 + 1 = 7: each chunk adds its side without the shared edge, and the outermost edge
        // is counted once at the end.
        EXPECT_EQ(2 * (kSide - 1) + 1, output.Get()->GetDataWidth());
        EXPECT_EQ(2 * (kSide - 1) + 1, output.Get()->GetDataHeight());
    }

    // --- Lights ---

    // Point-light records of each light's colour, intensity, position and range, falling off
    // by the windowed inverse square.
    bool DescribeAsPointLights(const std::vector<Light*>& lights, GILightRecord* records)
    {
        // Writes one record for each light, in the same order, so the caller's array needs room
        // for as many records as there are lights.
        for (size_t i = 0; i < lights.size(); ++i)
        {
            const SharedLightData& data = lights[i]->GetLightData();
            GILightRecord& record = records[i];
            record.instanceID = lights[i]->GetInstanceID();
            // Every light becomes a point light here, whatever its own kind. Tests that use this
            // conversion check counts, keys and colours, not shapes.
            record.type = 1;
            record.indirectColor[0] = data.m_Color.r;
            record.indirectColor[1] = data.m_Color.g;
            record.indirectColor[2] = data.m_Color.b;
            record.indirectColor[3] = data.m_Intensity;
            const Vector3f position = lights[i]->QueryComponent<Transform>()->GetPosition();
            record.position[0] = position.x;
            record.position[1] = position.y;
            record.position[2] = position.z;
            record.range = data.m_Range;
            record.falloff = 0;
        }
        return true;
    }

    TEST_F(RuntimeManagerFixture, SceneLightsReachTheKitAsDifferences)
    {
        EnlightenRuntimeManager& manager = LoadedManager();
        manager.SetSynchronousUpdate(true);
        // Set before the first update that sees the lamp, as that update already turns the scene's
        // lights into records.
        manager.GetSceneLights().SetConversion(&DescribeAsPointLights);
        Light* lamp = MakeLight("Lamp", kLightPoint, Vector3f(1, 2, -3));
        manager.Update();
        ASSERT_EQ(1u, manager.GetAppliedLights().size());
        // The applied lights are keyed by a hash. The same key after an idle update means the
        // light was left alone, and a new key means it was replaced.
        const Hash128 first = manager.GetAppliedLights().begin()->first;
        EXPECT_TRUE(manager.IsConverged());

        // Unchanged: the kit keeps it and has nothing new to solve.
        manager.Update();
        EXPECT_EQ(first, manager.GetAppliedLights().begin()->first);

        // A changed colour is a new key: the old light goes, the new one comes.
        lamp->SetColor(ColorRGBAf(1, 0, 0, 1));
        manager.Update();
        ASSERT_EQ(1u, manager.GetAppliedLights().size());
        EXPECT_NE(first, manager.GetAppliedLights().begin()->first);
        // The lamp turned from its first colour to pure red, so a green of 0 shows that the entry
        // holds the new colour and not just a new key.
        EXPECT_FLOAT_EQ(0.0f, manager.GetAppliedLights().begin()->second.colour[1]);

        // A light of intensity 0 is left out; a disabled one goes.
        Light* dark = MakeLight("Dark", kLightPoint);
        // The new light has no intensity, so the count stays at 1, which is the lamp.
        dark->SetIntensity(0.0f);
        manager.Update();
        EXPECT_EQ(1u, manager.GetAppliedLights().size());
        lamp->SetEnabled(false);
        manager.Update();
        EXPECT_TRUE(manager.GetAppliedLights().empty());
    }

    TEST_F(RuntimeManagerFixture, VisibleLightsAreSentOnceAndAreaLightsNever)
    {
        EnlightenRuntimeManager& manager = LoadedManager();
        manager.SetSynchronousUpdate(true);
        manager.GetSceneLights().SetConversion(&DescribeAsPointLights);
        // Lights no scene light tracks (render jobs' own, say), reported by two cameras.
        SharedLightData spot(kMemDefault), dim(kMemDefault), area(kMemDefault);
        spot.m_Type = kLightSpot;
        dim.m_BounceIntensity = 0.0f;
        area.m_Type = kLightRectangle;
        // The same spot light twice, as two cameras would report it, one light without bounce and
        // one area light: four entries, of which one is applied.
        const SharedLightData* reported[] = {&spot, &spot, &dim, &area};
        manager.UpdateVisibleLights(reported, 4);
        manager.Update();
        ASSERT_EQ(1u, manager.GetAppliedLights().size()) << "the spot light once; no bounce and area lights out";
        EXPECT_EQ(int32_t(kLightSpot), manager.GetAppliedLights().begin()->second.type);

        // A light the scene lights track is not counted twice when a camera sees it.
        Light* lamp = MakeLight("Lamp", kLightPoint);
        // The lamp's own light data is reported beside the spot light. It is known from the scene
        // already, so the total is 2 and not 3.
        const SharedLightData* seen[] = {&spot, &lamp->GetLightData()};
        manager.UpdateVisibleLights(seen, 2);
        manager.Update();
        EXPECT_EQ(2u, manager.GetAppliedLights().size());

        // The next frame's report replaces this one.
        manager.UpdateVisibleLights(nullptr, 0);
        manager.Update();
        EXPECT_EQ(1u, manager.GetAppliedLights().size());
    }

    TEST_F(RuntimeManagerFixture, FalloffTablesNoLightUsesArePrunedOnceTheyOutnumberTheLights)
    {
        EnlightenRuntimeManager& manager = LoadedManager();
        manager.SetSynchronousUpdate(true);
        manager.GetSceneLights().SetConversion(&DescribeAsPointLights);
        std::vector<Light*> lamps;
        for (int i = 0; i < 5; ++i)
        {
            lamps.push_back(MakeLight("Lamp", kLightPoint, Vector3f(float(i), 0, -1)));
            // Ranges 2, 3, 4, 5 and 6, all different, so five lights need five tables.
            lamps.back()->SetRange(2.0f + float(i));
        }
        manager.Update();
        EXPECT_EQ(5u, manager.GetAppliedLights().size());
        EXPECT_EQ(5u, manager.GetFalloffTableCount());
        // Two lights of one range share a table.
        lamps[1]->SetRange(2.0f);
        manager.Update();
        EXPECT_EQ(5u, manager.GetFalloffTableCount()) << "kept while no more than twice the lights";
        // Lamp 0 alone remains. Five tables now exceed twice one light, so the unused ones go and
        // the table for range 2 is left.
        for (int i = 1; i < 5; ++i)
            lamps[size_t(i)]->SetEnabled(false);
        manager.Update();
        EXPECT_EQ(1u, manager.GetAppliedLights().size());
        EXPECT_EQ(1u, manager.GetFalloffTableCount());
    }

    // --- Probe sets ---

    // Three probe sets of the mapping, two of them listed by the light probes (at probes 3 and 0
    // of five): each writes from its listed probe; the unlisted one is left out; a set leaving
    // the list moves nothing of the other's.
    TEST_F(RuntimeManagerFixture, ProbeSetsWriteWhereTheLightProbesListThem)
    {
        const Hash128 sets[3] = {Hash128(0x51, 1), Hash128(0x52, 2), Hash128(0x53, 3)};
        const int32_t counts[3] = {2, 1, 1};
        for (int i = 0; i < 3; ++i)
        {
            Write(sets[i], "rpc.neo", Enlighten::EncodeRadProbeSetCore(counts[i]));
            // A count of 4 bytes, then 16 bytes for each probe: the set of two takes 4 + 2 * 16 =
            // 36 bytes.
            std::vector<uint8_t> positions(4 + size_t(counts[i]) * 16, 0);
            const uint32_t count = uint32_t(counts[i]);
            std::memcpy(positions.data(), &count, 4);
            Write(sets[i], "pos", positions);
            m_Settings->GetEnlightenSceneMapping().GetProbesets().push_back(sets[i]);
        }
        LightProbes* probes = Object::Produce<LightProbes>();
        probes->Reset();
        dynamic_array<Vector3f> positions(5, Vector3f(0, 0, 0), kMemTempAlloc);
        dynamic_array<SphericalHarmonicsL2> coefficients(5, SphericalHarmonicsL2(), kMemTempAlloc);
        ASSERT_TRUE(probes->SetData(positions, positions, coefficients, dynamic_array<Tetrahedron>(kMemTempAlloc)));
        dynamic_array<LightProbeSetEntry> listed(kMemTempAlloc);
        // An entry is the set's hash, its first probe and its number of probes. The first set
        // takes probes 3 and 4 and the second takes probe 0, so the order in the list is not the
        // order among the probes.
        listed.push_back({sets[0], 3, 2});
        listed.push_back({sets[1], 0, 1});
        ASSERT_TRUE(probes->SetProbeSets(listed));
        // Assigned before LoadedManager, since the sets are placed while the scene's GI is set up.
        m_Settings->SetLightProbes(probes);

        EnlightenRuntimeManager& manager = LoadedManager();
        EXPECT_EQ(3, manager.GetProbeSetFirstProbe(sets[0]));
        EXPECT_EQ(0, manager.GetProbeSetFirstProbe(sets[1]));
        // The third set is in the mapping and has data, but no entry lists it. -1 stands for a set
        // with no place among the probes.
        EXPECT_EQ(-1, manager.GetProbeSetFirstProbe(sets[2]));

        // Removes the entry of the second set. The first keeps probe 3, although it is now alone
        // in the list.
        listed.erase(listed.begin() + 1);
        ASSERT_TRUE(probes->SetProbeSets(listed));
        manager.UpdateSceneGI(kScene, m_Settings->GetEnlightenSceneMapping());
        EXPECT_EQ(3, manager.GetProbeSetFirstProbe(sets[0]));
        EXPECT_EQ(-1, manager.GetProbeSetFirstProbe(sets[1]));

        // A set listed with fewer probes than its data holds would write into its neighbour's.
        listed[0].probeCount = 1;
        ASSERT_TRUE(probes->SetProbeSets(listed));
        LightingTest::LogCapture log;
        manager.UpdateSceneGI(kScene, m_Settings->GetEnlightenSceneMapping());
        EXPECT_EQ(-1, manager.GetProbeSetFirstProbe(sets[0]));
        EXPECT_EQ(1u, log.Count("Failed to allocate probe set"));

        // The manager goes before the probes it writes to, and the settings let go of them before
        // they are destroyed.
        m_Manager.reset();
        m_Settings->SetLightProbes(nullptr);
        Object::DestroyAndFree(probes);
    }

    int g_ProbeOutputsHandedOver = 0;
    void CountProbeOutputsHandedOver()
    {
        // A plain function with a global counter, because the callback is registered as a function
        // pointer and has no object to carry the count.
        ++g_ProbeOutputsHandedOver;
    }

    // A scene's GI update gives the light probes their realtime coefficients itself: the probes
    // a scene brought are not left on their baked light until the next frame's update.
    TEST_F(RuntimeManagerFixture, UpdatingASceneHandsTheProbeOutputsToTheLightProbes)
    {
        const Hash128 set(0x61, 1);
        Write(set, "rpc.neo", Enlighten::EncodeRadProbeSetCore(2));
        std::vector<uint8_t> positions(4 + 2 * 16, 0);
        // The low byte of the count at the head of the file, which makes it 2.
        positions[0] = 2;
        Write(set, "pos", positions);
        m_Settings->GetEnlightenSceneMapping().GetProbesets().push_back(set);
        LightProbes* probes = Object::Produce<LightProbes>();
        probes->Reset();
        dynamic_array<Vector3f> points(2, Vector3f(0, 0, 0), kMemTempAlloc);
        dynamic_array<SphericalHarmonicsL2> baked(2, SphericalHarmonicsL2(), kMemTempAlloc);
        ASSERT_TRUE(probes->SetData(points, points, baked, dynamic_array<Tetrahedron>(kMemTempAlloc)));
        dynamic_array<LightProbeSetEntry> listed(kMemTempAlloc);
        listed.push_back({set, 0, 2});
        ASSERT_TRUE(probes->SetProbeSets(listed));
        m_Settings->SetLightProbes(probes);
        // The counter outlives a test, so it starts again from zero here.
        g_ProbeOutputsHandedOver = 0;
        // Registered before LoadedManager, because the first hand-over already happens inside that
        // call.
        GlobalCallbacks::Get().lightProbesChanged.Register(&CountProbeOutputsHandedOver);

        EnlightenRuntimeManager& manager = LoadedManager();
        EXPECT_EQ(0, manager.GetProbeSetFirstProbe(set));
        EXPECT_EQ(1, g_ProbeOutputsHandedOver) << "without a frame's update";
        // Nothing about the scene has changed since, and the probes are still given their
        // coefficients again.
        manager.UpdateSceneGI(kScene, m_Settings->GetEnlightenSceneMapping());
        EXPECT_EQ(2, g_ProbeOutputsHandedOver);

        // The callback list is global. Without this, later tests would go on calling the counter.
        GlobalCallbacks::Get().lightProbesChanged.Unregister(&CountProbeOutputsHandedOver);
        m_Manager.reset();
        m_Settings->SetLightProbes(nullptr);
        Object::DestroyAndFree(probes);
    }

    // --- Albedo renders ---

    // Where the device reads back asynchronously, a render that cannot start keeps its system
    // queued for the next pass; a synchronous render that fails drops it (a later request renders
    // it again). The synchronous update mode reads back asynchronously too.
    TEST_F(RuntimeManagerFixture, AnAsynchronousRenderThatCannotStartStaysQueued)
    {
        GraphicsCaps& caps = GetGraphicsCaps();
        const bool savedAsync = caps.supportsAsyncGPUReadback;
        // Turned on before the manager is created, against the fixture's setting. The previous
        // value returns at the end of the test.
        caps.supportsAsyncGPUReadback = true;
        EnlightenRuntimeManager& manager = LoadedManager();
        ASSERT_EQ(1u, manager.GetPendingAlbedoUpdateCount());
        {
            // The null device renders nothing.
            LightingTest::LogCapture log;
            manager.Update();
            manager.Update();
            EXPECT_EQ(1u, manager.GetPendingAlbedoUpdateCount());
            // Two messages for two updates: each pass tried the render again, which is what
            // staying in the queue means.
            EXPECT_EQ(2u, log.Count("Global Illumination requires a graphics device to render albedo"));
            EXPECT_FALSE(manager.IsConverged());
        }
        // A frame that finds the worker busy renders nothing: the two passes go first.
        manager.GetUpdateManager()->Flush();
        // Forces the synchronous path although the device could read back asynchronously. The
        // render fails here as well, but now the system leaves the queue.
        manager.SetAsyncAlbedoAllowed(false);
        manager.Update();
        EXPECT_EQ(0u, manager.GetPendingAlbedoUpdateCount());

        manager.SetAsyncAlbedoAllowed(true);
        // The failed synchronous render emptied the queue, so the system has to be requested again
        // before the last part.
        manager.RequestAllAlbedoUpdates();
        manager.SetSynchronousUpdate(true);
        {
            LightingTest::LogCapture log;
            manager.Update();
            EXPECT_EQ(1u, log.Count("Global Illumination requires a graphics device to render albedo"));
        }
        EXPECT_EQ(1u, manager.GetPendingAlbedoUpdateCount());
        caps.supportsAsyncGPUReadback = savedAsync;
    }

    // While the worker has as many passes in flight as it takes, the frame waits: nothing is
    // queued and nothing the worker wrote meanwhile is uploaded until a later frame. The test
    // holds the probe set's lock, so the kit's pass stops in its probe write after writing the
    // system's output, and queues a second pass behind it.
    TEST_F(RuntimeManagerFixture, ABusyWorkerLeavesTheFrameBeforeItsUploads)
    {
        const Hash128 set(0x71, 1);
        Write(set, "rpc.neo", Enlighten::EncodeRadProbeSetCore(1));
        std::vector<uint8_t> positions(4 + 16, 0);
        positions[0] = 1;
        Write(set, "pos", positions);
        m_Settings->GetEnlightenSceneMapping().GetProbesets().push_back(set);
        LightProbes* probes = Object::Produce<LightProbes>();
        probes->Reset();
        dynamic_array<Vector3f> points(1, Vector3f(0, 0, 0), kMemTempAlloc);
        dynamic_array<SphericalHarmonicsL2> baked(1, SphericalHarmonicsL2(), kMemTempAlloc);
        ASSERT_TRUE(probes->SetData(points, points, baked, dynamic_array<Tetrahedron>(kMemTempAlloc)));
        dynamic_array<LightProbeSetEntry> listed(kMemTempAlloc);
        listed.push_back({set, 0, 1});
        ASSERT_TRUE(probes->SetProbeSets(listed));
        m_Settings->SetLightProbes(probes);
        EnlightenRuntimeManager& manager = LoadedManager();
        manager.SetAsyncAlbedoAllowed(false);
        Enlighten::MultithreadCpuUpdateManager& kit = *manager.GetUpdateManager();
        // Two frames with the worker idle between them: the probes' output is handed over and
        // the second pass changes nothing.
        for (int frame = 0; frame < 2; ++frame)
        {
            kit.Flush();
            manager.Update();
        }
        kit.Flush();
        // The kit knows sets and systems by a two-part identifier made of the same two 64-bit
        // halves as the hash.
        Enlighten::BaseProbeSet* probeSet = kit.GetProbeSet(Geo::GeoGuid{set.u64[0], set.u64[1]});
        Enlighten::BaseSystem* system = kit.GetSystem(Geo::GeoGuid{m_SystemId.u64[0], m_SystemId.u64[1]});
        ASSERT_NE(probeSet, nullptr);
        ASSERT_NE(system, nullptr);
        Enlighten::CpuSystemSolutionSpace* space = system->GetSolutionSpace();
        ASSERT_NE(space, nullptr);
        // Both baselines are read after the flush, while the worker is idle, so any change to them
        // below comes from the one manager update made in the block.
        const int32_t uploads = manager.GetOutputTextureVersion();
        const uint64_t passes = manager.GetUpdateCount();
        {
            // The kit's pass needs this lock to write the probes. It is held to the end of the
            // block and released before the flush that follows, which would otherwise wait for a
            // pass that cannot finish.
            std::unique_lock<std::mutex> hold(probeSet->outputLock);
            // Cleared first, so that when the flag rises again it can only be this pass that wrote
            // the system's output.
            space->outputWaiting.store(false);
            // The frames above left nothing to solve. This marks the system as changed, so that
            // the pass writes its output on the way to the probes.
            system->UpdateCounter().store(1);
            const uint64_t completed = kit.GetCompletedPasses();
            kit.Update();
            // Ends when the system's output is written or when the pass completes after all. The
            // second condition keeps the loop from spinning forever if the pass did not stop at
            // the lock, and the assertion after it tells the two apart.
            while (!space->outputWaiting.load() && kit.GetCompletedPasses() == completed)
                std::this_thread::yield();
            ASSERT_EQ(completed, kit.GetCompletedPasses()) << "the pass did not reach the probes";
            // One pass is stuck at the lock and this one queues behind it, which is enough for the
            // worker to count as busy.
            kit.Update();
            ASSERT_TRUE(kit.IsWorkerBusy());
            // New output is waiting at this point, so an unchanged upload version shows that the
            // update left before its uploads and not that there was nothing to upload.
            manager.Update();
            EXPECT_EQ(passes, manager.GetUpdateCount());
            EXPECT_EQ(uploads, manager.GetOutputTextureVersion()) << "uploaded while the worker was busy";
        }
        kit.Flush();
        // With the worker idle again, an ordinary update uploads the output that was held back.
        manager.Update();
        EXPECT_GT(manager.GetOutputTextureVersion(), uploads);
        m_Manager.reset();
        m_Settings->SetLightProbes(nullptr);
        Object::DestroyAndFree(probes);
    }

    // The version counters move with the frames that sent albedo and that uploaded output.
    TEST_F(RuntimeManagerFixture, VersionsCountFramesThatSentAlbedoAndUploadedOutput)
    {
        EnlightenRuntimeManager& manager = LoadedManager();
        manager.SetSynchronousUpdate(true);
        // Gives the next update something to send. Without a change the albedo version stays as it
        // is, as the second update shows.
        ASSERT_TRUE(manager.SetRendererEmissiveColor(*m_Renderers[0], ColorRGBAf(1, 0, 0, 1)));
        manager.Update();
        EXPECT_EQ(1, manager.GetAlbedoVersion());
        EXPECT_GT(manager.GetOutputTextureVersion(), 0);
        manager.Update();
        EXPECT_EQ(1, manager.GetAlbedoVersion()) << "nothing to send";
        const int32_t uploads = manager.GetOutputTextureVersion();

        // Without tracking, new output stays in the kit's images.
        manager.SetTrackOutputUploads(false);
        ASSERT_TRUE(manager.SetRendererEmissiveColor(*m_Renderers[0], ColorRGBAf(0, 1, 0, 1)));
        manager.Update();
        EXPECT_EQ(2, manager.GetAlbedoVersion());
        EXPECT_EQ(uploads, manager.GetOutputTextureVersion());
    }

} // namespace
