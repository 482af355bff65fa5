/*
 * Checks kernel selection, mask validation and group rounding as plain functions, then the
 * profiler marker's registration, and finally that both device calls stay silent when the built-in
 * shaders are absent. The last test swaps a recording device in as the current one and puts the
 * previous one back before it checks the results.
 */
#include "Runtime/Graphics/Batching/GpuSkinning.h"

#include "Runtime/GfxDevice/testing/GfxDeviceRecorder.h"
#include "Runtime/GfxDevice/GfxDeviceTestFixture.h"
#include "Runtime/Misc/BuiltinResourceManager.h"
#include "Runtime/Profiler/ProfilerManager.h"
#include "Runtime/Profiler/ProfilerMarker.h"
#include "Runtime/Shaders/ComputeShader.h"

#include <gtest/gtest.h>

// Kernel numbers of every bones value and channel mask, and the group counts.
TEST(GpuSkinningKernels, BonesAndChannelsChooseTheKernel)
{
    struct Row
    {
        uint32_t bones;
        uint32_t mask;
        int kernel;
    };
    // Mask 7 with four bones is 12 | 3 = 15. The bones values 3 and 0 have no kernel block and
    // must give -1.
    const Row rows[] = {
        {kGpuSkinningVariableBones, kGpuSkinningPositions, 0},
        {kGpuSkinningVariableBones, 7, 3},
        {kGpuSkinningOneBone, kGpuSkinningPositions, 4},
        {kGpuSkinningOneBone, 3, 5},
        {kGpuSkinningTwoBones, 5, 10},
        {kGpuSkinningFourBones, 7, 15},
        {kGpuSkinningFourBones, 1, 12},
        {3, 1, -1},
        {0, 1, -1},
    };
    for (const Row& row : rows)
        EXPECT_EQ(row.kernel, GetSkinningKernel(row.bones, row.mask)) << row.bones << " " << row.mask;

    EXPECT_EQ(0, GetBlendShapeKernel(1));
    EXPECT_EQ(1, GetBlendShapeKernel(3));
    EXPECT_EQ(2, GetBlendShapeKernel(7));
    // Mask 5 has tangents without normals, which falls back to the positions kernel.
    EXPECT_EQ(0, GetBlendShapeKernel(5));

    for (uint32_t mask : {1u, 3u, 5u, 7u})
        EXPECT_TRUE(IsGpuSkinningChannelMaskValid(mask)) << mask;
    // The masks 0, 2, 4 and 6 lack the positions bit; 8, 9 and 15 carry the unknown bit 3.
    for (uint32_t mask : {0u, 2u, 4u, 6u, 8u, 9u, 15u})
        EXPECT_FALSE(IsGpuSkinningChannelMaskValid(mask)) << mask;

    EXPECT_EQ(0u, GetGpuSkinningGroupCount(0));
    // 64 vertices fill one group exactly, and one more opens a second: (65 + 63) / 64 = 2.
    EXPECT_EQ(1u, GetGpuSkinningGroupCount(64));
    EXPECT_EQ(2u, GetGpuSkinningGroupCount(65));
}

// Without the built-in shaders (no resource entries) both calls return at once: nothing
// reaches the device and nothing is logged.
// The dispatches are timed under a render marker, registered at start-up, that builds outside
// development too.
TEST(GpuSkinningKernels, TheDispatchMarkerIsARenderMarkerAvailableOutsideDevelopment)
{
    ASSERT_NE(nullptr, GetProfilerManager());
    const ProfilerMarker* marker = GetProfilerManager()->GetMarker("ComputeSkinningDispatch");
    ASSERT_NE(nullptr, marker);
    EXPECT_EQ(kProfilerCategoryRender, marker->GetCategory());
    EXPECT_EQ(kProfilerMarkerFlagAvailabilityNonDev, marker->GetFlags());
}

TEST(GpuSkinningKernels, MissingBuiltinShadersDoNothing)
{
    // If the resource table already has a shader, the expectation of no work does not apply, so
    // the test is skipped.
    for (const char* name : {"Internal-Skinning.compute", "Internal-BlendShape.compute"})
        if (GetBuiltinResourceManager().GetResourceInstanceID(TypeOf<ComputeShader>(), name) != 0)
            GTEST_SKIP() << "the resource table of an earlier test holds " << name;
    GfxDeviceRecorder device;
    GfxDevice* previous = GetGfxDeviceUnchecked();
    SetGfxDevice(&device);
    GfxLogCapture log;
    GPUSkinSource source;
    GpuSkinningRequest skin;
    // With a source, a vertex count and the default mask set, the missing shader is what ends the
    // call.
    skin.source = &source;
    skin.vertexCount = 10;
    device.SkinOnGPU(skin);
    GpuBlendShapeRequest blend;
    blend.vertexCount = 10;
    device.ApplyBlendShape(blend);
    // The recorder is a local object, so it must not stay installed after the test returns.
    SetGfxDevice(previous);
    // The recorder may note the two entry calls themselves. The rfind at position 0 is a prefix
    // test, and a line with another beginning is a failure.
    for (const std::string& line : device.GetOperations())
        EXPECT_TRUE(line.rfind("SkinOnGPU", 0) == 0 || line.rfind("ApplyBlendShape", 0) == 0) << line;
    EXPECT_TRUE(log.Messages().empty());
}
