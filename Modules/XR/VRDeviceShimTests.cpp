/*
 * Exercises the device shim through the engine's device slot, the way the engine would reach it.
 * Setting a first entry puts the shim's own device in the slot, in front of whatever was
 * registered there; operations without an entry go on to that wrapped device, or to built-in
 * fallbacks when there is none. Resetting the last entry takes the shim out again. The fixture
 * clears the slot before each of its tests, so whether a device is wrapped depends on what the
 * test registers before its first SetCallback.
 */
#include "Modules/XR/VRDeviceShim.h"

#include "Modules/XR/RegisteredVRDevice.h"

#include "Runtime/Allocator/MemoryManager.h"

#include <gtest/gtest.h>

namespace
{
    // A registered back end that answers a few operations of its own.
    struct BackEndDevice : IVRDevice
    {
        // These answers are distinctive so that a forwarded call can be told from a fallback: a
        // mono sky here, where the interface's own default is true.
        bool GetActive() const override { return true; }
        float GetRefreshRate() const override { return 72.0f; }
        bool GetStereoSkybox() const override { return false; } // asks for a mono sky
        Matrix4x4f GetEyeViewMatrix(Camera*, int eye) const override
        {
            Matrix4x4f m = Matrix4x4f::identity;
            // Carries the eye index out in the matrix, so a test can see that the argument was
            // passed on: eye 1 gives 1 where identity has 0.
            m.Get(0, 3) = float(eye);
            return m;
        }
    };

    int ShimEyeWidth(void* userData)
    {
        // The entry's user data is read at each call, so the int it points to must live as long as
        // the entry is set.
        return *static_cast<int*>(userData);
    }
    bool ShimActive(void*)
    {
        return false;
    }

    // Leaves the engine's device slot and the shim as they were.
    struct ShimFixture : ::testing::Test
    {
        IVRDevice* previous = nullptr;
        void SetUp() override
        {
            // Saved before the slot is cleared; the tests then start with no device to wrap.
            previous = GetRegisteredVRDevice();
            SetRegisteredVRDevice(nullptr);
        }
        void TearDown() override
        {
            // The shim goes first and the slot is written last, so the saved device ends up
            // registered even when a test leaves the shim active.
            IVRDeviceShim::Destroy();
            SetRegisteredVRDevice(previous);
        }
    };

    TEST_F(ShimFixture, OverridesAnswerAndTheRestForwardToTheWrappedDevice)
    {
        BackEndDevice backEnd;
        // Must come before the first SetCallback: the device in the slot at that moment is the one
        // that gets wrapped.
        SetRegisteredVRDevice(&backEnd);
        int width = 512;
        IVRDeviceShim& shim = IVRDeviceShim::Get();
        shim.SetCallback(VRDeviceOperation::GetEyeTextureWidth,
                         VRDeviceShimEntry<VRDeviceOperation::GetEyeTextureWidth>(&ShimEyeWidth, &width));
        ASSERT_TRUE(shim.IsShimActive());
        IVRDevice* device = GetRegisteredVRDevice();
        ASSERT_NE(&backEnd, device);
        EXPECT_EQ(&backEnd, shim.GetWrappedDevice());
        EXPECT_EQ(&backEnd, GetUnshimmedVRDevice());
        EXPECT_EQ(512, device->GetEyeTextureWidth());
        // No entry is set for this operation or the ones checked below, so the answers are the
        // back end's own: 72, mono, active, and 1 for eye 1.
        EXPECT_EQ(72.0f, device->GetRefreshRate());
        EXPECT_FALSE(device->GetStereoSkybox()) << "the back end's mono sky reaches the cameras";
        EXPECT_TRUE(device->GetActive());
        EXPECT_EQ(1.0f, device->GetEyeViewMatrix(nullptr, 1).Get(0, 3));
        // This was the only entry, so resetting it deactivates the shim and puts the back end
        // itself back in the slot.
        shim.ResetCallback(VRDeviceOperation::GetEyeTextureWidth);
        EXPECT_FALSE(shim.IsShimActive());
        EXPECT_EQ(&backEnd, GetRegisteredVRDevice());
    }

    TEST_F(ShimFixture, WithoutAWrappedDeviceTheFallbacksAnswer)
    {
        IVRDeviceShim& shim = IVRDeviceShim::Get();
        // This entry only serves to activate the shim over an empty slot; the checks below ask
        // other operations and so reach the fallbacks.
        shim.SetCallback(VRDeviceOperation::GetActive,
                         VRDeviceShimEntry<VRDeviceOperation::GetActive>(&ShimActive, nullptr));
        const IVRDevice* device = GetRegisteredVRDevice();
        ASSERT_NE(nullptr, device);
        EXPECT_EQ(nullptr, GetUnshimmedVRDevice());
        Camera* none = nullptr;
        const Matrix4x4f view = device->GetEyeViewMatrix(none, 0);
        for (int i = 0; i < 16; ++i)
            EXPECT_EQ(Matrix4x4f::identity.m_Data[i], view.m_Data[i]) << i;
        const Rectf main = device->GetMainEyeViewportRect();
        EXPECT_EQ(Rectf(0, 0, 1, 1).width, main.width);
        EXPECT_EQ(1.0f, main.height);
        const Quaternionf rotation = device->GetNodeRotation(2);
        EXPECT_EQ(1.0f, rotation.w);
        EXPECT_EQ(1, device->AllowPauseStateChange(0, 1));
        EXPECT_EQ(-1, device->GetEyeTextureDimension());
        EXPECT_EQ(0.0f, device->GetAspectRatio());
        const RenderTextureDesc desc = device->GetEyeTextureDesc();
        EXPECT_EQ(256, desc.width);
        EXPECT_EQ(256, desc.height);
        EXPECT_EQ(130u, desc.flags);
        EXPECT_TRUE(device->GetDeviceName().empty());
        std::vector<Vector3f> points;
        EXPECT_FALSE(device->GetPlayAreaGeometry(points));
        EXPECT_TRUE(device->GetStereoSkybox()) << "without a device the sky is drawn per eye";
    }

    TEST(VRDeviceInterface, ADeviceThatSaysNothingDrawsItsSkyPerEye)
    {
        // The interface can be instantiated by itself, so this asks its default body with neither
        // the shim nor the slot involved.
        const IVRDevice silent{};
        EXPECT_TRUE(silent.GetStereoSkybox());
    }

    // The shim, its two tables and the device it puts in the engine's slot are VR memory, given
    // back when it deactivates.
    TEST_F(ShimFixture, TheShimIsCountedUnderTheVRLabel)
    {
        // Drops any shim that already exists, so that the first count is taken without one and Get
        // has to allocate.
        IVRDeviceShim::Destroy();
        const int64_t before = MemoryManager::GetAllocatedBytes(kMemVR);
        IVRDeviceShim& shim = IVRDeviceShim::Get();
        const int64_t inactive = MemoryManager::GetAllocatedBytes(kMemVR);
        EXPECT_GE(inactive - before, static_cast<int64_t>(sizeof(IVRDeviceShim)));
        int width = 1;
        shim.SetCallback(VRDeviceOperation::GetEyeTextureWidth,
                         VRDeviceShimEntry<VRDeviceOperation::GetEyeTextureWidth>(&ShimEyeWidth, &width));
        // A lower bound, since the device placed in the slot is counted too; the two tables hold
        // one callback per operation each.
        EXPECT_GE(MemoryManager::GetAllocatedBytes(kMemVR) - inactive,
                  static_cast<int64_t>(2 * kVRDeviceOperationCount * sizeof(VRDeviceShimCallback)));
        shim.ResetCallback(VRDeviceOperation::GetEyeTextureWidth);
        // Equality here, unlike the bounds above: deactivating has to return all that activating
        // took, while the shim object itself stays until Destroy.
        EXPECT_EQ(MemoryManager::GetAllocatedBytes(kMemVR), inactive);
        IVRDeviceShim::Destroy();
        EXPECT_EQ(MemoryManager::GetAllocatedBytes(kMemVR), before);
    }

    TEST_F(ShimFixture, TheShimStaysUntilEveryEntryIsItsDefaultAgain)
    {
        IVRDeviceShim& shim = IVRDeviceShim::Get();
        shim.ResetCallback(VRDeviceOperation::GetActive); // inactive: nothing
        EXPECT_FALSE(shim.IsShimActive());
        int width = 1;
        shim.SetCallback(VRDeviceOperation::GetEyeTextureWidth,
                         VRDeviceShimEntry<VRDeviceOperation::GetEyeTextureWidth>(&ShimEyeWidth, &width));
        shim.SetCallback(VRDeviceOperation::GetActive,
                         VRDeviceShimEntry<VRDeviceOperation::GetActive>(&ShimActive, nullptr));
        // One of two entries goes back to its default; the other still keeps the shim in the slot.
        shim.ResetCallback(VRDeviceOperation::GetEyeTextureWidth);
        EXPECT_TRUE(shim.IsShimActive());
        shim.ResetCallback(VRDeviceOperation::GetActive);
        EXPECT_FALSE(shim.IsShimActive());
        // Nothing was registered before activation, so the slot returns to null.
        EXPECT_EQ(nullptr, GetRegisteredVRDevice());
    }

} // namespace
