/*
 * Drives the stereo support of a test device with a recording back end in place of a real one. A
 * test sets matrices, modes or masks, mostly through the device, then compares the block bytes,
 * the CPU copies and the recorded uploads and draws. Initialize and earlier setters also leave
 * records, so tests clear the lists they are about to count.
 */
#include "Runtime/GfxDevice/GfxDeviceTestFixture.h"
#include "Runtime/GfxDevice/extensions/StereoSupportExt.h"
#include "Runtime/Logging/LogAssert.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace
{
    // Records what the stereo support hands to the back end.
    class RecordingStereoImpl : public ISinglePassStereoImpl
    {
      public:
        struct MatrixUpload
        {
            int block;
            uint32_t offset;
            Matrix4x4f matrix;
        };
        void ApplyViewport(const RectInt& rect) override { viewports.push_back(rect); }
        void EnableScissor() override { ++scissorEnables; }
        void ApplyScissor(const RectInt& rect) override { scissors.push_back(rect); }
        void SetActiveEye(int eyeIndex, bool) override { activeEyes.push_back(eyeIndex); }
        void CreateStereoBuffer(int blockIndex, int, uint32_t size, const void*) override
        {
            // Packs the block index and size into one number, so block 1 with 1088 bytes is
            // recorded as 10000 + 1088 = 11088.
            created.push_back(blockIndex * 10000 + static_cast<int>(size));
        }
        void UpdateStereoBlock(int blockIndex, const void* block) override
        {
            blockUploads.push_back(blockIndex);
            // Takes a copy because the pointer leads to the live block, which later setters
            // change. The copy has meaning only once blockUploads has an entry.
            std::memcpy(lastBlock, block, kStereoBlockSize);
        }
        void UpdateStereoMatrix(int blockIndex, uint32_t byteOffset, const Matrix4x4f& matrix) override
        {
            matrices.push_back({blockIndex, byteOffset, matrix});
        }
        void UpdateStereoVector(int blockIndex, uint32_t byteOffset, const float vector[4]) override
        {
            vectorOffsets.push_back(byteOffset);
            std::memcpy(lastVector, vector, sizeof(lastVector));
        }
        // Keeps just the instance shift, so the length of the list is the number of draws issued.
        void DrawStereo(const StereoDrawArgs&, int instanceShift) override { draws.push_back(instanceShift); }

        std::vector<RectInt> viewports, scissors;
        std::vector<int> activeEyes, created, blockUploads, draws;
        std::vector<MatrixUpload> matrices;
        std::vector<uint32_t> vectorOffsets;
        int scissorEnables = 0;
        uint8_t lastBlock[kStereoBlockSize];
        float lastVector[4];
    };

    Matrix4x4f BlockMatrix(const uint8_t* block, uint32_t offset)
    {
        Matrix4x4f m;
        std::memcpy(m.m_Data, block + offset, 64);
        return m;
    }

    class StereoTest : public GfxDeviceTest
    {
      protected:
        // The base fixture must run first, as it provides the device. The recorder is installed
        // before each test body, so it sees the buffer creation too.
        void SetUp() override
        {
            GfxDeviceTest::SetUp();
            device->GetStereoSupport().Initialize(&impl);
        }
        // Puts the default implementation back while the device still exists, so that the device
        // does not keep a pointer to the recorder, which is destroyed with the fixture.
        void TearDown() override
        {
            device->GetStereoSupport().Initialize(nullptr);
            GfxDeviceTest::TearDown();
        }
        StereoSupportExt& stereo() { return device->GetStereoSupport(); }
        RecordingStereoImpl impl;
    };

    TEST_F(StereoTest, InitialisationCreatesBothBlocksAndSetsDefaults)
    {
        EXPECT_EQ(impl.created, (std::vector<int>{1088, 11088}));
        EXPECT_EQ(device->GetSinglePassStereo(), 0);
        EXPECT_EQ(stereo().GetActiveEyeIndex(), 2);
        EXPECT_EQ(device->GetStereoActiveEye(), 3);
        float scaleOffset[4];
        // Reads the right eye's vector at 1056 + 16 = 1072; its scale and offset of 0.5 select the
        // right half of a double-wide target.
        std::memcpy(scaleOffset, stereo().GetBlockByIndex(1) + StereoSupportExt::kRowScaleOffset + 16, 16);
        EXPECT_EQ(scaleOffset[0], 0.5f);
        EXPECT_EQ(scaleOffset[2], 0.5f);
    }

    TEST_F(StereoTest, MonoProjectionWritesBlockZeroAndMirrorsViews)
    {
        Matrix4x4f projection;
        projection.SetPerspective(60.0f, 1.0f, 0.5f, 20.0f);
        stereo().SetMirrorMonoMatrices(true);
        device->SetStereoMatrix(2, kShaderMatProj, projection);
        Matrix4x4f converted = projection;
        // Both flags are false because the fixture's device neither uses a -1 to 1 clip depth nor
        // inverts projections; the expected matrix must be converted under the same conditions as
        // the stored one.
        device->CalculateDeviceProjectionMatrix(converted, false, false);
        EXPECT_TRUE(CompareApproximately4x4(BlockMatrix(stereo().GetBlockByIndex(0), 0), converted));
        Matrix4x4f out;
        // Mono data shares CPU slot 0, so asking for eye 0 returns the projection that was set for
        // eye 2.
        ASSERT_TRUE(device->GetStereoMatrix(0, kShaderMatProj, out));
        EXPECT_TRUE(CompareApproximately4x4(out, converted));
        for (int eye = 0; eye < 2; ++eye)
        {
            ASSERT_TRUE(device->GetStereoMatrix(eye, kShaderMatView, out));
            EXPECT_TRUE(CompareApproximately4x4(out, projection)) << eye;
        }
    }

    TEST_F(StereoTest, CameraToWorldSetsTheEyePosition)
    {
        impl.vectorOffsets.clear();
        device->SetStereoMatrix(1, kShaderMatCameraToWorld, GfxTestTranslation(3, 4, 5));
        float position[4];
        // The right eye's position is at 1024 + 16 = 1040. The translation (3, 4, 5) must arrive
        // there with w = 1, and the same offset must be the only vector upload.
        std::memcpy(position, stereo().GetBlockByIndex(1) + 1040, 16);
        EXPECT_EQ(position[0], 3.0f);
        EXPECT_EQ(position[1], 4.0f);
        EXPECT_EQ(position[2], 5.0f);
        EXPECT_EQ(position[3], 1.0f);
        EXPECT_EQ(impl.vectorOffsets, (std::vector<uint32_t>{1040}));
    }

    // Kept at namespace scope because the log callback is a plain function, which cannot capture a
    // local list.
    std::vector<std::string> g_StereoLogSources;
    void CollectStereoLogSource(const LogEntry& entry, LogType, bool)
    {
        g_StereoLogSources.push_back(entry.file);
    }

    TEST_F(StereoTest, UnsupportedKindsAreReported)
    {
        g_StereoLogSources.clear();
        ScopedLogCallback collect(&CollectStereoLogSource);
        Matrix4x4f out = GfxTestTranslation(7, 7, 7);
        // Kind 2 has no CPU slot, so the call fails and leaves the output as it was.
        EXPECT_FALSE(device->GetStereoMatrix(0, 2, out));
        EXPECT_TRUE(CompareApproximately4x4(out, GfxTestTranslation(7, 7, 7)));
        EXPECT_EQ(log.Count("Trying to get an unsupported stereo matrix."), 1);
        // One set logs twice, once from the CPU switch and once from the block switch. With the
        // failed get that makes the three log sources expected below.
        device->SetStereoMatrix(0, 2, out);
        EXPECT_EQ(log.Count("Trying to set an unsupported stereo matrix."), 1);
        EXPECT_EQ(log.Count("Invalid param to SetStereoMatrix()"), 1);
        // Every stereo error is posted from the unit's own position.
        EXPECT_EQ(g_StereoLogSources, std::vector<std::string>(3, "Runtime/GfxDevice/extensions/StereoSupportExt"));
    }

    TEST_F(StereoTest, InstancingWithOneEyeZeroesTheOtherEyesRows)
    {
        device->SetSinglePassStereo(2);
        device->SetStereoActiveEye(1);
        impl.matrices.clear();
        stereo().BeforeDrawCall();
        // Exactly two uploads: the left eye's rows are not sent again. The right eye's are at 0 +
        // 64 = 64 and 384 + 64 = 448.
        ASSERT_EQ(impl.matrices.size(), 2u);
        Matrix4x4f zero;
        zero.SetZero();
        EXPECT_EQ(impl.matrices[0].offset, 64u);                                       // right projection
        EXPECT_EQ(impl.matrices[1].offset, StereoSupportExt::kRowViewProjection + 64); // right view-projection
        EXPECT_TRUE(CompareApproximately4x4(impl.matrices[0].matrix, zero));
        stereo().Draw(StereoDrawArgs());
        EXPECT_EQ(impl.draws, (std::vector<int>{0}));
        // Drawing the right eye only shifts instances by one.
        device->SetStereoActiveEye(2);
        // The shift is chosen in BeforeDrawCall, so it has to run again after the mask changes;
        // Draw alone would still pass the left eye's 0.
        stereo().BeforeDrawCall();
        impl.draws.clear();
        stereo().Draw(StereoDrawArgs());
        EXPECT_EQ(impl.draws, (std::vector<int>{1}));
    }

    // A draw for one eye brings back both eyes' projection and view-projection rows, not
    // only the drawn eye's: the other eye's rows BeforeDrawCall zeroed would stay zero for
    // the next draw of both eyes.
    TEST_F(StereoTest, AOneEyeStereoDrawBringsBackBothEyesRows)
    {
        device->SetSinglePassStereo(2);
        device->SetStereoActiveEye(1);
        stereo().BeforeDrawCall();
        // Drops the two zero uploads, so that only what BeforeStereoDraw sends is compared.
        impl.matrices.clear();
        stereo().BeforeStereoDraw();
        std::vector<uint32_t> offsets;
        for (const RecordingStereoImpl::MatrixUpload& upload : impl.matrices)
            if (upload.block == 1)
                offsets.push_back(upload.offset);
        // Sorted because the order of the uploads does not matter here, only that the offsets 0,
        // 64, 384 and 448 each appear once.
        std::sort(offsets.begin(), offsets.end());
        const std::vector<uint32_t> expected = {0u, 64u, StereoSupportExt::kRowViewProjection,
                                                StereoSupportExt::kRowViewProjection + 64};
        EXPECT_EQ(offsets, expected);
        device->SetSinglePassStereo(0);
    }

    TEST_F(StereoTest, SwitchingTheModeMarksTheBuiltinValuesChanged)
    {
        // The device starts in mode 0, so each mode in this order differs from the one before and
        // counts as a real change.
        for (int mode : {1, 2, 3, 0})
        {
            device->GetBuiltinParamValues().ClearDirty();
            device->SetSinglePassStereo(mode);
            EXPECT_TRUE(device->GetBuiltinParamValues().IsDirty()) << mode;
        }
        // The same mode again changes nothing.
        device->GetBuiltinParamValues().ClearDirty();
        // StereoSupportExt marks the values on each call it gets, so this also shows that the
        // device does not pass an unchanged mode on to it.
        device->SetSinglePassStereo(0);
        EXPECT_FALSE(device->GetBuiltinParamValues().IsDirty());
    }

    TEST_F(StereoTest, SinglePassDrawsEachEnabledEye)
    {
        struct Case
        {
            int mask;
            size_t draws;
        } cases[] = {{3, 2}, {1, 1}, {2, 1}};
        for (const Case& c : cases)
        {
            // Leaving and entering mode 1 makes the left eye active again. Without it, the draw
            // with mask 3 would leave the right eye active for the next case.
            device->SetSinglePassStereo(0);
            device->SetSinglePassStereo(1);
            device->SetStereoActiveEye(c.mask);
            impl.draws.clear();
            // Mask 3 gives two draws only while no plug-in answers the single-pass query. Mask 2
            // gives one, after a switch from the left eye to the right.
            stereo().Draw(StereoDrawArgs());
            EXPECT_EQ(impl.draws.size(), c.draws) << c.mask;
        }
    }

    TEST_F(StereoTest, PushChangePopRestoresBlockOneExactly)
    {
        // Gives block 1 a view of its own before the push, so that the restored bytes are not just
        // the initial ones.
        device->SetStereoMatrix(0, kShaderMatView, GfxTestTranslation(1, 2, 3));
        uint8_t before[kStereoBlockSize];
        std::memcpy(before, stereo().GetBlockByIndex(1), kStereoBlockSize);
        device->PushStereoMatrices();
        device->SetStereoMatrix(0, kShaderMatView, GfxTestTranslation(9, 9, 9));
        EXPECT_NE(std::memcmp(before, stereo().GetBlockByIndex(1), kStereoBlockSize), 0);
        device->PopStereoMatrices();
        EXPECT_EQ(std::memcmp(before, stereo().GetBlockByIndex(1), kStereoBlockSize), 0);
        // Setting a matrix uploads single rows, so the one whole-block upload recorded here comes
        // from the pop.
        EXPECT_EQ(impl.blockUploads, (std::vector<int>{1}));
        EXPECT_EQ(std::memcmp(before, impl.lastBlock, kStereoBlockSize), 0);
        device->PopStereoMatrices(); // empty stack: nothing
        EXPECT_EQ(impl.blockUploads.size(), 1u);
    }

    // An eye's projection set after its view leaves the kept view-projection behind until the
    // eye's view-projection is recomputed; that touches the eye's CPU copy only.
    TEST_F(StereoTest, UpdatingAnEyesViewProjectionTakesItsLatestProjection)
    {
        // The view goes first on purpose: its setter multiplies with the projection of that
        // moment, and the projection set afterwards does not renew the product.
        device->SetStereoMatrix(1, kShaderMatView, GfxTestTranslation(0.05f, 0, 0));
        Matrix4x4f projection;
        projection.SetPerspective(70.0f, 1.0f, 0.1f, 10.0f);
        device->SetStereoMatrix(1, kShaderMatProj, projection);
        Matrix4x4f deviceProjection, viewProjection, otherEye;
        ASSERT_TRUE(device->GetStereoMatrix(1, kShaderMatProj, deviceProjection));
        ASSERT_TRUE(device->GetStereoMatrix(0, kShaderMatViewProj, otherEye));
        ASSERT_TRUE(device->GetStereoMatrix(1, kShaderMatViewProj, viewProjection));
        // Confirms the product is out of date at this point; otherwise the check after the
        // recomputation would prove nothing.
        EXPECT_FALSE(CompareApproximately4x4(viewProjection, deviceProjection * GfxTestTranslation(0.05f, 0, 0)));
        impl.matrices.clear();
        impl.blockUploads.clear();
        device->UpdateStereoViewProjectionMatrix(1);
        ASSERT_TRUE(device->GetStereoMatrix(1, kShaderMatViewProj, viewProjection));
        EXPECT_TRUE(CompareApproximately4x4(viewProjection, deviceProjection * GfxTestTranslation(0.05f, 0, 0)));
        ASSERT_TRUE(device->GetStereoMatrix(0, kShaderMatViewProj, viewProjection));
        EXPECT_TRUE(CompareApproximately4x4(viewProjection, otherEye));
        // No upload of either sort shows that the device's call recomputes the CPU copy alone and
        // leaves the block rows as they are.
        EXPECT_TRUE(impl.matrices.empty());
        EXPECT_TRUE(impl.blockUploads.empty());
    }

    TEST_F(StereoTest, ViewProjectionOfAnEye)
    {
        Matrix4x4f projection;
        projection.SetPerspective(70.0f, 1.0f, 0.1f, 10.0f);
        device->SetStereoMatrix(1, kShaderMatProj, projection);
        device->SetStereoMatrix(1, kShaderMatView, GfxTestTranslation(0.05f, 0, 0));
        Matrix4x4f deviceProjection;
        ASSERT_TRUE(device->GetStereoMatrix(1, kShaderMatProj, deviceProjection));
        // The product is compared with the converted projection, not the given one, since the
        // view-projection is built in the device's clip space.
        EXPECT_TRUE(CompareApproximately4x4(device->GetStereoViewProjectionMatrix(1),
                                            deviceProjection * GfxTestTranslation(0.05f, 0, 0)));
    }

} // namespace
