/*
 * Runs the Vuforia callbacks against a fake wrapper that is loaded through the real registration
 * path, so the class look-up, the table and the callbacks are tested together. The fake functions
 * log their calls, which lets the tests check the order of the distortion steps as well as the
 * data. The table and the class registry outlive a test, so the fixture resets both after each
 * one.
 */
#include "Modules/XR/VRPluginHooks.h"
#include "Modules/XR/VuforiaDeviceCallbacks.h"

#include "Runtime/Allocator/MemoryManager.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
    std::vector<std::string> g_VuforiaCalls;

    // A 2 x 2 mesh per eye; the right eye's positions are shifted by one.
    const float kPositions[2][12] = {{-1, -1, 5, 1, -1, 5, -1, 1, 5, 1, 1, 5}, {0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 1, 0}};
    const float kTexCoords[8] = {0, 0, 1, 0, 0, 1, 1, 1};
    // Six indices form one whole group; the seventh, 9, must never reach the caller.
    const uint16_t kIndices[7] = {0, 1, 2, 2, 1, 3, 9};

    int32_t FakeCulling(float projection[16], float correction[16])
    {
        for (int i = 0; i < 16; ++i)
        {
            projection[i] = float(i);
            // In a 4x4 array of 16 floats the multiples of 5 (0, 5, 10, 15) are the diagonal.
            correction[i] = i % 5 == 0 ? 2.0f : 0.0f; // 2 x identity
        }
        // Element 12 starts the fourth column in column-major order, which makes it the x
        // translation.
        correction[12] = 1.0f; // and a translation of 1 along x
        return 1;
    }
    int32_t FakePrepare(int32_t columns, int32_t rows)
    {
        g_VuforiaCalls.push_back("prepare " + std::to_string(columns) + "x" + std::to_string(rows));
        // Logs first and then refuses zero or negative columns, so a refused attempt still shows
        // in the log.
        return columns > 0 ? 1 : 0;
    }
    void FakeSetUp()
    {
        g_VuforiaCalls.push_back("set up");
    }
    void FakeFill(VuforiaDistortionMeshRecord* left, VuforiaDistortionMeshRecord* right)
    {
        g_VuforiaCalls.push_back("fill");
        VuforiaDistortionMeshRecord* eyes[2] = {left, right};
        for (int e = 0; e < 2; ++e)
        {
            eyes[e]->positions = kPositions[e];
            eyes[e]->texCoords = kTexCoords;
            eyes[e]->indices = kIndices;
            eyes[e]->indexCount = 7; // one whole group of six
        }
    }
    void FakeClose()
    {
        g_VuforiaCalls.push_back("close");
    }
    void FakeAfterRead()
    {
        g_VuforiaCalls.push_back("after read");
    }
    bool LoadFakeWrapper(void* functionTable, const char* name)
    {
        if (std::string(name) != "VuforiaWrapper")
            return false;
        // The untyped pointer is the engine's own table, passed on by LoadVuforiaPluginTable. The
        // loaded flag is left alone here, because the loader sets it from this function's answer.
        VuforiaPluginTable& table = *static_cast<VuforiaPluginTable*>(functionTable);
        table.getCullingMatrices = &FakeCulling;
        table.prepareDistortion = &FakePrepare;
        table.setUpDistortion = &FakeSetUp;
        table.fillDistortionMeshes = &FakeFill;
        table.closeDistortion = &FakeClose;
        table.afterDistortionRead = &FakeAfterRead;
        return true;
    }

    struct VuforiaFixture : ::testing::Test
    {
        void SetUp() override { g_VuforiaCalls.clear(); }
        void TearDown() override
        {
            VuforiaFreeDistortionMeshes();
            // Assigning a fresh table clears the loaded flag and the function pointers, so the
            // next test starts unloaded.
            GetVuforiaPluginTable() = VuforiaPluginTable();
            RegisterVRIntegrationClass(kVuforiaIntegrationClass, nullptr);
        }
    };

    TEST_F(VuforiaFixture, WithoutTheLoadedTableEveryCallbackFailsAndWritesNothing)
    {
        EXPECT_FALSE(LoadVuforiaPluginTable()); // no integration class is linked
        float view[16] = {7};
        float projection[16] = {7};
        EXPECT_EQ(0, VuforiaGetCullingMatrices(view, projection));
        EXPECT_EQ(7.0f, view[0]);
        EXPECT_EQ(7.0f, projection[0]);
        EXPECT_EQ(0, VuforiaCreateDistortionMeshes(2, 2));
        float positions[8] = {};
        // The null index array and the shared position array do no harm here, since the call
        // returns before touching its outputs.
        EXPECT_EQ(0, VuforiaFillDistortionMesh(0, 2, 2, positions, positions, nullptr));
        EXPECT_TRUE(g_VuforiaCalls.empty());
    }

    TEST_F(VuforiaFixture, TheLoadedWrapperAnswersCullingAndBuildsBothEyesMeshes)
    {
        static const VRIntegrationClass integration = {&LoadFakeWrapper, nullptr, nullptr};
        RegisterVRIntegrationClass(kVuforiaIntegrationClass, &integration);
        ASSERT_TRUE(LoadVuforiaPluginTable());

        // The view becomes the correction times the view: 2 x identity plus x translation 1.
        float view[16] = {};
        for (int i = 0; i < 16; i += 5)
            view[i] = 1.0f;
        view[13] = 3.0f; // y translation 3
        float projection[16] = {};
        // Traced by column: the view's translation (0, 3, 0) with w 1 becomes x = 2*0 + 1 = 1 and
        // y = 2*3 = 6, and the diagonal 1 becomes 2. The projection comes through unchanged, so
        // its last element is 15.
        ASSERT_EQ(1, VuforiaGetCullingMatrices(view, projection));
        EXPECT_EQ(15.0f, projection[15]);
        EXPECT_EQ(2.0f, view[0]);
        EXPECT_EQ(1.0f, view[12]);
        EXPECT_EQ(6.0f, view[13]);

        // Filling before the meshes exist succeeds and writes nothing.
        float positions[8] = {-7, -7, -7, -7, -7, -7, -7, -7};
        float texCoords[8] = {};
        uint32_t indices[6] = {};
        // The return value is 1 although no mesh exists; the -7 filler shows that the positions
        // were left alone.
        EXPECT_EQ(1, VuforiaFillDistortionMesh(0, 2, 2, positions, texCoords, indices));
        EXPECT_EQ(-7.0f, positions[0]);

        EXPECT_EQ(0, VuforiaCreateDistortionMeshes(0, 2)); // the plug-in refuses
        // Taken while no mesh records exist, so it serves both as the base for the growth check
        // and as the level to return to after freeing.
        const int64_t vrBefore = MemoryManager::GetAllocatedBytes(kMemVR);
        ASSERT_EQ(1, VuforiaCreateDistortionMeshes(2, 2));
        // The two eyes' records are VR memory.
        EXPECT_GE(MemoryManager::GetAllocatedBytes(kMemVR) - vrBefore,
                  static_cast<int64_t>(2 * sizeof(VuforiaDistortionMeshRecord)));
        // The refused attempt stops after "prepare 0x2" with no set-up or fill. The list holds no
        // "after read" either, so the earlier call without meshes did not notify the plug-in.
        EXPECT_EQ(g_VuforiaCalls, (std::vector<std::string>{"prepare 0x2", "prepare 2x2", "set up", "fill", "close"}));
        g_VuforiaCalls.clear();
        ASSERT_EQ(1, VuforiaFillDistortionMesh(0, 2, 2, positions, texCoords, indices));
        // The corners at -1 and 1 become 0 and 1, and the z of 5 is dropped.
        EXPECT_EQ((std::vector<float>{0, 0, 1, 0, 0, 1, 1, 1}), std::vector<float>(positions, positions + 8));
        EXPECT_EQ((std::vector<float>(kTexCoords, kTexCoords + 8)), std::vector<float>(texCoords, texCoords + 8));
        EXPECT_EQ((std::vector<uint32_t>{0, 1, 2, 2, 1, 3}), std::vector<uint32_t>(indices, indices + 6));
        // Any eye but 0 reads the right eye's mesh.
        ASSERT_EQ(1, VuforiaFillDistortionMesh(5, 2, 2, positions, texCoords, indices));
        // The right eye's first x is 0, which maps to 0.5; the left eye's -1 would have given 0.
        EXPECT_EQ(0.5f, positions[0]);
        // One notification for each eye read since the log was cleared.
        EXPECT_EQ(g_VuforiaCalls, (std::vector<std::string>{"after read", "after read"}));

        VuforiaFreeDistortionMeshes();
        EXPECT_EQ(nullptr, GetVuforiaPluginTable().meshes[0]);
        // Exactly the earlier level, so both eyes' records have been given back.
        EXPECT_EQ(MemoryManager::GetAllocatedBytes(kMemVR), vrBefore);
        EXPECT_EQ(nullptr, GetVuforiaPluginTable().meshes[1]);
    }

} // namespace
