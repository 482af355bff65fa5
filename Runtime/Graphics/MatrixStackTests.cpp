/*
 * Tests the matrix stack by itself, then the push, load and pop functions against a test device,
 * and last the mapping of GL modes. The stacks and the scripting pass channels outlive a single
 * test, so the fixture resets them on both sides of each one. Restored matrices are compared in
 * the device's own form where projections are concerned, which catches a projection converted
 * twice or not at all. The fixture's log is checked as well, since a failed push or pop shows up
 * there as a message.
 */
#include "Runtime/Graphics/MatrixStack.h"

#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/GfxDeviceTestFixture.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Shaders/Shader.h"

namespace
{

    bool SameStackMatrix(const Matrix4x4f& a, const Matrix4x4f& b)
    {
        // Compares without a tolerance. That suits these tests because a matrix that is saved and
        // set back goes through the same conversion from the same input, so the result should
        // repeat exactly.
        for (int i = 0; i < 16; ++i)
            if (a.m_Data[i] != b.m_Data[i])
                return false;
        return true;
    }
    class MatrixStackTest : public GfxDeviceTest
    {
      protected:
        void SetUp() override
        {
            GfxDeviceTest::SetUp();
            // A test that pops or pushes without its partner would otherwise hand its depth to the
            // next test. The base set-up runs first, and the base tear-down runs last.
            ResetMatrixStacks();
            Shader::SetScriptingSetPass(Shader::GetScriptingSetPassShader(), -1);
        }
        void TearDown() override
        {
            ResetMatrixStacks();
            Shader::SetScriptingSetPass(Shader::GetScriptingSetPassShader(), -1);
            GfxDeviceTest::TearDown();
        }
    };

    TEST_F(MatrixStackTest, FifteenPushesFitTheSixteenthOverflows)
    {
        MatrixStack stack;
        // Pushes 0 to 14 fill slots 0 to 14 and take the depth from 1 to 16 without a message.
        for (int i = 0; i < 15; ++i)
            stack.Push(GfxTestTranslation((float)i, 0, 0));
        EXPECT_EQ(log.Count("Matrix stack full depth reached"), 0);
        EXPECT_EQ(stack.GetDepth(), 16);
        // The refused push must leave both the depth and the saved matrices alone; the pop below
        // therefore finds translation 14, the last one accepted.
        stack.Push(Matrix4x4f());
        EXPECT_EQ(log.Count("Matrix stack full depth reached"), 1);
        EXPECT_EQ(stack.GetDepth(), 16);
        // The push saves into the slot the matching pop makes the top again.
        stack.Pop();
        EXPECT_TRUE(SameStackMatrix(stack.GetTop(), GfxTestTranslation(14, 0, 0)));
    }

    TEST_F(MatrixStackTest, PopBeforePushLogsOncePerStackAndRestoresIdentity)
    {
        // Matrices other than the identity, so that the checks below can tell a restore from a pop
        // that did nothing.
        device->SetWorldMatrix(GfxTestTranslation(1, 2, 3));
        device->SetViewMatrix(GfxTestTranslation(4, 5, 6));
        GLPopMatrix();
        // One message each for the world, view and projection stacks. With single-pass stereo on,
        // the six eye stacks would add six more.
        EXPECT_EQ(log.Count("Matrix stack empty"), 3);
        EXPECT_TRUE(SameStackMatrix(device->GetWorldMatrix(), Matrix4x4f()));
        EXPECT_TRUE(SameStackMatrix(device->GetViewMatrix(), Matrix4x4f()));
        EXPECT_TRUE(SameStackMatrix(device->GetProjectionMatrix(), Matrix4x4f()));
    }

    TEST_F(MatrixStackTest, PushChangePopRestoresTheDeviceMatrices)
    {
        const Matrix4x4f view = GfxTestTranslation(0, 0, -5);
        const Matrix4x4f world = GfxTestTranslation(2, 0, 0);
        device->SetViewMatrix(view);
        device->SetWorldMatrix(world);
        Matrix4x4f perspective;
        perspective.SetPerspective(60.0f, 1.5f, 0.3f, 1000.0f);
        device->SetProjectionMatrix(perspective);
        // The device form is kept for the comparison: the stack saves the projection as given, and
        // the pop has to arrive at this same converted matrix.
        const Matrix4x4f projection = device->GetDeviceProjectionMatrix();
        GLPushMatrix();
        GLLoadOrtho();
        // GLLoadOrtho leaves the world matrix alone, so it is changed by hand to give the pop
        // something to restore.
        device->SetWorldMatrix(Matrix4x4f());
        EXPECT_TRUE(SameStackMatrix(device->GetViewMatrix(), Matrix4x4f()));
        // Shows that the load did replace the projection; without this the equality after the pop
        // could hold for a pop that restores nothing.
        EXPECT_FALSE(SameStackMatrix(device->GetDeviceProjectionMatrix(), projection));
        GLPopMatrix();
        EXPECT_TRUE(SameStackMatrix(device->GetViewMatrix(), view));
        EXPECT_TRUE(SameStackMatrix(device->GetWorldMatrix(), world));
        EXPECT_TRUE(SameStackMatrix(device->GetDeviceProjectionMatrix(), projection));
        EXPECT_EQ(log.Messages().size(), 0u);
    }

    // Each eye's projection, view and world-to-camera matrices come back from a push, an
    // orthographic load and a pop, whatever clip space the device converts projections to.
    TEST_F(MatrixStackTest, PushLoadOrthoPopRestoresTheEyesMatricesInEveryClipSpace)
    {
        const struct
        {
            const char* name;
            bool minusOneToOne;
            bool reversedDepth;
        } cases[] = {{"depth -1 to 1", true, false}, {"depth 0 to 1", false, false}, {"reversed depth", false, true}};
        const int kinds[3] = {kShaderMatProj, kShaderMatView, kShaderMatWorldToCamera};
        for (const auto& c : cases)
        {
            SCOPED_TRACE(c.name);
            // The clip space flags are set before any matrix, so the projections below are
            // converted under the case being tested.
            GetGraphicsCaps().hasMinusOneToOneClipDepth = c.minusOneToOne;
            GetGraphicsCaps().usesReverseZ = c.reversedDepth;
            device->SetSinglePassStereo(2);
            Matrix4x4f mono;
            mono.SetPerspective(60.0f, 1.5f, 0.3f, 1000.0f);
            device->SetProjectionMatrix(mono);
            for (int eye = 0; eye < 2; ++eye)
            {
                Matrix4x4f projection;
                // Each eye gets its own values (70 or 80 degrees here, opposite x offsets in the
                // view, y of 1 or 2 in world-to-camera), so swapped eyes or mixed-up kinds would
                // fail the comparison.
                projection.SetPerspective(eye == 0 ? 70.0f : 80.0f, 0.9f, 0.1f, 500.0f);
                device->SetStereoMatrix(eye, kShaderMatProj, projection);
                device->SetStereoMatrix(eye, kShaderMatView, GfxTestTranslation(eye == 0 ? -0.03f : 0.03f, 0, -5));
                device->SetStereoMatrix(eye, kShaderMatWorldToCamera, GfxTestTranslation(0, eye + 1.0f, 0));
            }
            Matrix4x4f before[2][3];
            // Reads what the device holds after its setters have run, so for projections this is
            // the converted form.
            for (int eye = 0; eye < 2; ++eye)
                for (int k = 0; k < 3; ++k)
                    ASSERT_TRUE(device->GetStereoMatrix(eye, kinds[k], before[eye][k]));
            const Matrix4x4f monoBefore = device->GetDeviceProjectionMatrix();

            GLPushMatrix();
            GLLoadOrtho();
            for (int eye = 0; eye < 2; ++eye)
            {
                Matrix4x4f projection, view, worldToCamera;
                device->GetStereoMatrix(eye, kShaderMatProj, projection);
                device->GetStereoMatrix(eye, kShaderMatView, view);
                device->GetStereoMatrix(eye, kShaderMatWorldToCamera, worldToCamera);
                // Both eyes must hold the same converted matrix as the mono projection, which
                // fails if GLLoadOrtho passes on a projection that is already converted.
                EXPECT_TRUE(SameStackMatrix(projection, device->GetDeviceProjectionMatrix())) << "eye " << eye;
                EXPECT_TRUE(SameStackMatrix(view, Matrix4x4f())) << "eye " << eye;
                EXPECT_TRUE(SameStackMatrix(worldToCamera, Matrix4x4f())) << "eye " << eye;
            }
            GLPopMatrix();
            for (int eye = 0; eye < 2; ++eye)
                for (int k = 0; k < 3; ++k)
                {
                    Matrix4x4f after;
                    device->GetStereoMatrix(eye, kinds[k], after);
                    EXPECT_TRUE(SameStackMatrix(after, before[eye][k])) << "eye " << eye << " kind " << kinds[k];
                }
            EXPECT_TRUE(SameStackMatrix(device->GetDeviceProjectionMatrix(), monoBefore));
            EXPECT_EQ(log.Messages().size(), 0u);
            // Leaves stereo off between cases; each case turns it on again after choosing its clip
            // space.
            device->SetSinglePassStereo(0);
        }
    }

    TEST_F(MatrixStackTest, BeginMapsGLModesAndRefusesOthers)
    {
        // Two separate bits, 0x11, which is the decimal 17 looked for in the recorded call.
        Shader::SetScriptingSetPass(Shader::GetScriptingSetPassShader(), 0x11);
        const struct
        {
            int mode;
            bool valid;
            // The kinds given for refused modes are placeholders, since they are read only when
            // the mode is valid.
            int kind;
        } cases[] = {{0, false, 0}, {1, true, kPrimitiveLines},     {2, true, kPrimitiveLineStrip},
                     {3, false, 0}, {4, true, kPrimitiveTriangles}, {5, true, kPrimitiveTriangleStrip},
                     {6, false, 0}, {7, true, kPrimitiveQuads},     {8, false, 0},
                     {-1, false, 0}};
        for (const auto& c : cases)
        {
            SCOPED_TRACE(c.mode);
            // Clears the calls of the previous case, so the count below belongs to this mode
            // alone.
            device->ClearLog();
            EXPECT_EQ(GLBegin(c.mode), c.valid);
            const std::vector<std::string> begins = Recorded("ImmediateBegin");
            // Has to stop the test on a mismatch, because the checks below read the first element.
            // Refused modes must record no call at all, besides returning false.
            ASSERT_EQ(begins.size(), c.valid ? 1u : 0u);
            if (c.valid)
            {
                EXPECT_NE(begins[0].find("type=" + std::to_string(c.kind)), std::string::npos) << begins[0];
                EXPECT_NE(begins[0].find("channelMask=17"), std::string::npos) << begins[0];
            }
        }
    }

} // namespace
