/*
 * Checks the choices behind the motion-vector step one function at a time: which objects draw, in
 * what order, over how many jobs and from which camera matrices. The first three tests feed tables
 * of inputs and expected results to plain functions. The last runs in a fixture that swaps a
 * recording device in for the global one; for each case it resets the camera's stored matrices,
 * chooses, stores and reads back.
 */
#include "Runtime/RenderLoop/MotionVectorRenderLoop.h"
#include "Runtime/Camera/CameraTestFixture.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/testing/GfxDeviceRecorder.h"
#include "Runtime/Graphics/BaseRenderer.h"
#include <gtest/gtest.h>

namespace
{
    // Builds flags holding just the mode and the last-position mark at bit 9. With the mode at
    // bits 10-11, kMotionVectorsPerObject plus last-position data gives 0x400 | 0x200 = 0x600.
    uint32_t MotionFlags(uint32_t mode, bool lastPosition)
    {
        return (mode << kMotionVectorsShift) | (lastPosition ? 1u << 9 : 0u);
    }

    RenderObjectData MotionObject(uint32_t sortingKey, int16_t queue, float distance, uint32_t instancingKey)
    {
        // Value-initialised, so fields the sort rows don't set are zero in both records and can't
        // decide a comparison.
        RenderObjectData object = {};
        object.sortingKey = sortingKey;
        object.renderQueue = queue;
        object.sortDistance = distance;
        object.instancingKey = instancingKey;
        return object;
    }
} // namespace

TEST(MotionVectorLoop, WhichObjectsDrawTheirOwnMotion)
{
    // Also passed as the previous world matrix in every case. Against it `moved` differs by 0.5 in
    // one element and `nudged` by 0.000005, half the 1e-5 limit, which needs a default-constructed
    // matrix to be the identity.
    Matrix4x4f still;
    Matrix4x4f moved;
    moved.SetTranslate(Vector3f(0.5f, 0, 0));
    Matrix4x4f nudged;
    nudged.SetTranslate(Vector3f(0.5e-5f, 0, 0));
    struct Case
    {
        uint32_t mode;
        bool lastPosition;
        bool changedThisFrame;
        const Matrix4x4f* world;
        bool ownPass;
        bool draws;
    };
    const Case cases[] = {
        // Camera motion only: never, whatever moved or what the shader has.
        {kMotionVectorsCameraOnly, true, true, &moved, true, false},
        // Last-position data always draws.
        {kMotionVectorsPerObject, true, false, &still, false, true},
        // Moved in this frame.
        {kMotionVectorsPerObject, false, true, &moved, false, true},
        // Moved in an earlier frame only: static, the camera pass covers it.
        {kMotionVectorsPerObject, false, false, &moved, false, false},
        // A change within 1e-5 is no move.
        {kMotionVectorsPerObject, false, true, &nudged, false, false},
        // Static: only a shader with its own pass, or forced no motion.
        {kMotionVectorsPerObject, false, false, &still, true, true},
        {kMotionVectorsForceNoMotion, false, false, &still, false, true},
    };
    for (size_t i = 0; i < sizeof(cases) / sizeof(cases[0]); ++i)
    {
        const Case& c = cases[i];
        EXPECT_EQ(c.draws, ObjectDrawsMotionVectors(MotionFlags(c.mode, c.lastPosition), c.changedThisFrame, *c.world,
                                                    still, c.ownPass))
            << "case " << i;
    }
}

TEST(MotionVectorLoop, RecordsSortBySortingKeyQueueBucketThenNearestAndListOrder)
{
    // Each pair: the first goes first.
    struct Case
    {
        RenderObjectData a, b;
        uint16_t canvasA, canvasB;
        uint32_t positionA, positionB;
    };
    // All rows but the last give the first record the later list position, 9 against 1, so a
    // comparison that fell through to the position would fail. Some set the next key against the
    // expected order too: row 0 puts queue 2000 before 1000 because the sorting key decides first.
    // As floats, 1 and 1.5 are 0x3F800000 and 0x3FC00000, top byte 0x3F; 4 is 0x40800000, top byte
    // 0x40.
    const Case cases[] = {
        {MotionObject(1, 2000, 5, 0), MotionObject(2, 1000, 5, 0), 0, 0, 9, 1},
        {MotionObject(1, 1000, 5, 0), MotionObject(1, 2000, 5, 0), 0, 0, 9, 1},
        // 1 and 1.5 share their top byte: the larger instancing key, then the larger
        // distance go first; 1 and 4 do not.
        {MotionObject(1, 2000, 1.0f, 0), MotionObject(1, 2000, 4.0f, 9), 0, 0, 9, 1},
        {MotionObject(1, 2000, 1.0f, 9), MotionObject(1, 2000, 1.5f, 0), 0, 0, 9, 1},
        {MotionObject(1, 2000, 1.5f, 3), MotionObject(1, 2000, 1.0f, 3), 0, 0, 9, 1},
        {MotionObject(1, 2000, 1.0f, 3), MotionObject(1, 2000, 1.0f, 3), 7, 2, 9, 1},
        {MotionObject(1, 2000, 1.0f, 3), MotionObject(1, 2000, 1.0f, 3), 2, 2, 1, 9},
    };
    for (size_t i = 0; i < sizeof(cases) / sizeof(cases[0]); ++i)
    {
        const Case& c = cases[i];
        EXPECT_TRUE(CompareMotionVectorObjects(c.a, c.b, c.canvasA, c.canvasB, c.positionA, c.positionB))
            << "case " << i;
        // A sort needs a strict order: a comparison that held both ways round would break it.
        EXPECT_FALSE(CompareMotionVectorObjects(c.b, c.a, c.canvasB, c.canvasA, c.positionB, c.positionA))
            << "case " << i;
    }
}

TEST(MotionVectorLoop, RecordsGoToOneJobPerWorkerWithAtLeast128Each)
{
    struct Case
    {
        int records, workers, jobs, perJob;
    };
    // The sizes fit records / workers + 1 in whole numbers, but at least 128: 4000 over 8 gives
    // 501, while 1000 over 8 gives 126 and is raised to 128. The job count is the records over
    // that size, rounded up, so 300 records need only 3 of 8 workers. No records give a size of 0,
    // not 128.
    const Case cases[] = {
        {0, 8, 0, 0},      {100, 8, 1, 128},  {300, 1, 1, 301},   {300, 8, 3, 128},
        {1000, 8, 8, 128}, {4000, 8, 8, 501}, {4000, 0, 1, 4001},
    };
    for (const Case& c : cases)
    {
        const MotionVectorJobSlices slices = SliceMotionVectorJobs(c.records, c.workers);
        EXPECT_EQ(c.jobs, slices.jobCount) << c.records << " records, " << c.workers << " workers";
        EXPECT_EQ(c.perJob, slices.perJob) << c.records << " records, " << c.workers << " workers";
    }
}

namespace
{
    class MotionVectorMatricesTest : public CameraTestFixture
    {
      protected:
        void SetUp() override
        {
            CameraTestFixture::SetUp();
            m_Previous = GetGfxDeviceUnchecked();
            SetGfxDevice(&m_Device);
        }
        void TearDown() override
        {
            // The recorder is a member of this fixture, so the global pointer must leave it before
            // the fixture is destroyed. Undoing SetUp in reverse also lets the base end with the
            // device it began with.
            SetGfxDevice(m_Previous);
            CameraTestFixture::TearDown();
        }
        static Matrix4x4f Translation(float x)
        {
            Matrix4x4f m;
            m.SetTranslate(Vector3f(x, 0.0f, 0.0f));
            return m;
        }
        // An eye's expected matrix, worked out apart from the tested function. `projection` is a
        // copy because the device call converts it in place.
        static Matrix4x4f DeviceViewProjection(Matrix4x4f projection, const Matrix4x4f& view)
        {
            GetGfxDevice().CalculateDeviceProjectionMatrix(projection, GetGraphicsCaps().hasMinusOneToOneClipDepth,
                                                           false);
            return projection * view;
        }

        GfxDeviceRecorder m_Device;
        GfxDevice* m_Previous = nullptr;
    };

    // Each eye's motion is measured from where that eye was a frame ago and stored back for it
    // alone: an eye drawn after the other must not take the other eye's matrix as its last one.
    TEST_F(MotionVectorMatricesTest, EachEyeMovesFromItsOwnLastMatrix)
    {
        CameraStereoEyes eyes;
        eyes.view[0] = Translation(0.03f);
        eyes.view[1] = Translation(-0.03f);
        Matrix4x4f projection;
        projection.SetPerspective(60.0f, 2.0f, 0.3f, 100.0f);
        eyes.projection[0] = eyes.projection[1] = projection;
        // Three different translations, so a matrix found in the wrong slot shows which one it
        // came from.
        const Matrix4x4f mono = Translation(5.0f), left = Translation(1.0f), right = Translation(2.0f);

        struct Case
        {
            const char* name;
            const CameraStereoEyes* singlePass;
            bool eyeByEye;
            int eye;
            MotionVectorMatrices::Eyes eyes;
            Matrix4x4f previous0;
        };
        // The last row sets eyeByEye as well, which checks that single-pass matrices win over the
        // current eye's.
        const Case cases[] = {
            {"mono", nullptr, false, 0, MotionVectorMatrices::kMono, mono},
            {"left eye", nullptr, true, 0, MotionVectorMatrices::kCurrentEye, left},
            {"right eye", nullptr, true, 1, MotionVectorMatrices::kCurrentEye, right},
            {"both eyes", &eyes, true, 0, MotionVectorMatrices::kBothEyes, left},
        };
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.name);
            // Set again for each row, since the store further down overwrites one or two of these
            // three.
            m_Camera->SetPreviousViewProjectionMatrix(mono);
            m_Camera->SetStereoPreviousViewProjectionMatrix(0, left);
            m_Camera->SetStereoPreviousViewProjectionMatrix(1, right);
            const MotionVectorMatrices matrices =
                ChooseMotionVectorMatrices(*m_Camera, c.singlePass, c.eyeByEye, c.eye);
            EXPECT_EQ(c.eyes, matrices.eyes);
            ExpectMatrix(c.previous0, matrices.previous[0], "last frame's");
            // Uses the default mono eye, so it reads the camera's own matrices. It is the expected
            // value for the current eye too, because those matrices stand for that eye while eyes
            // are drawn one at a time.
            const Matrix4x4f own = ComputeNonJitteredViewProjection(*m_Camera);
            StoreMotionVectorMatrices(*m_Camera, matrices);
            switch (c.eyes)
            {
            case MotionVectorMatrices::kMono:
                ExpectMatrix(own, m_Camera->GetPreviousViewProjectionMatrix(), "kept for mono");
                ExpectMatrix(left, m_Camera->GetStereoPreviousViewProjectionMatrix(0), "left untouched");
                break;
            case MotionVectorMatrices::kCurrentEye:
                ExpectMatrix(own, m_Camera->GetStereoPreviousViewProjectionMatrix(c.eye), "kept for the eye");
                ExpectMatrix(c.eye == 0 ? right : left, m_Camera->GetStereoPreviousViewProjectionMatrix(1 - c.eye),
                             "the other eye untouched");
                ExpectMatrix(mono, m_Camera->GetPreviousViewProjectionMatrix(), "mono untouched");
                break;
            case MotionVectorMatrices::kBothEyes:
                ExpectMatrix(right, matrices.previous[1], "the right eye's last");
                // Expected from `eyes` rather than `own`: the camera itself was not given these
                // views and projections.
                for (int eye = 0; eye < 2; ++eye)
                    ExpectMatrix(DeviceViewProjection(projection, eyes.view[eye]),
                                 m_Camera->GetStereoPreviousViewProjectionMatrix(eye), "kept per eye");
                ExpectMatrix(mono, m_Camera->GetPreviousViewProjectionMatrix(), "mono untouched");
                break;
            }
        }
    }
} // namespace
