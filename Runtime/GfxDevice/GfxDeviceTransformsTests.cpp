/*
 * Checks how the device turns the engine's projection, view and world matrices into the values
 * shaders see, and how its built-in parameters start and change. Most tests push state in through
 * a device setter and read it back through a getter. The depth convention comes from the global
 * graphics caps, so a test writes those before the call that converts a projection.
 */
#include "Runtime/GfxDevice/GfxDeviceTestFixture.h"

namespace
{
    Matrix4x4f Sequence()
    {
        Matrix4x4f m;
        // Sixteen different nonzero values make a swapped, dropped or negated element show up in
        // an exact comparison.
        for (int i = 0; i < 16; ++i)
            m.m_Data[i] = static_cast<float>(i + 1);
        return m;
    }

    // Clip-space depth of a view-space point through a device projection.
    float ClipDepth(const Matrix4x4f& projection, float viewZ)
    {
        Vector4f p = projection.MultiplyVector4(Vector4f(0.0f, 0.0f, viewZ, 1.0f));
        return p.z / p.w;
    }
} // namespace

// The conversion for every combination of clip-depth convention, reversed depth and
// Y flip, element by element.
TEST_F(GfxDeviceTest, DeviceProjectionConversionTable)
{
    struct Case
    {
        bool clipMinusOne, reversed, invertY;
    } cases[] = {{true, false, false}, {true, true, false},  {true, false, true}, {false, false, false},
                 {false, true, false}, {false, false, true}, {false, true, true}};
    for (const Case& c : cases)
    {
        // Reversed depth is read from the global caps, while the other two conditions are passed
        // as arguments, so this must be set before the conversion.
        GetGraphicsCaps().usesReverseZ = c.reversed;
        Matrix4x4f m = Sequence();
        device->CalculateDeviceProjectionMatrix(m, c.clipMinusOne, c.invertY);
        // The conversion overwrites m in place, so the expected values need a fresh copy of the
        // input.
        const Matrix4x4f in = Sequence();
        for (int col = 0; col < 4; ++col)
        {
            float row1 = in.Get(1, col), row2 = in.Get(2, col);
            // With -1..1 clip depth the Y flip has no effect: the case with invertY set still
            // expects row 1 unchanged.
            if (c.clipMinusOne)
            {
                if (c.reversed)
                    row2 = -row2;
            }
            else
            {
                if (c.invertY)
                    row1 = -row1;
                // Remaps depth from -w..w to 0..w. In column 0, rows 2 and 3 hold 3 and 4, giving
                // 0.5 * 3 + 0.5 * 4 = 3.5, or 0.5 when reversed. Halves are exact in float, so
                // EXPECT_EQ is enough.
                row2 = (c.reversed ? -0.5f : 0.5f) * row2 + 0.5f * in.Get(3, col);
            }
            EXPECT_EQ(m.Get(0, col), in.Get(0, col));
            EXPECT_EQ(m.Get(1, col), row1) << c.clipMinusOne << c.reversed << c.invertY;
            EXPECT_EQ(m.Get(2, col), row2) << c.clipMinusOne << c.reversed << c.invertY;
            EXPECT_EQ(m.Get(3, col), in.Get(3, col));
        }
    }
}

TEST_F(GfxDeviceTest, ReversedDepthMapsNearToOneAndFarToZero)
{
    GetGraphicsCaps().usesReverseZ = true;
    GetGraphicsCaps().hasMinusOneToOneClipDepth = false;
    Matrix4x4f projection;
    projection.SetPerspective(60.0f, 1.0f, 1.0f, 100.0f);
    device->SetProjectionMatrix(projection);
    // View space looks down negative z, so the near plane at distance 1 is z = -1. Its depth of -1
    // before conversion becomes -0.5 * -1 + 0.5 = 1.
    EXPECT_NEAR(ClipDepth(device->GetDeviceProjectionMatrix(), -1.0f), 1.0f, 1e-5f);
    EXPECT_NEAR(ClipDepth(device->GetDeviceProjectionMatrix(), -100.0f), 0.0f, 1e-5f);
    GetGraphicsCaps().usesReverseZ = false;
    // The projection is set again so that it is converted under the changed caps.
    device->SetProjectionMatrix(projection);
    EXPECT_NEAR(ClipDepth(device->GetDeviceProjectionMatrix(), -1.0f), 0.0f, 1e-5f);
    EXPECT_NEAR(ClipDepth(device->GetDeviceProjectionMatrix(), -100.0f), 1.0f, 1e-5f);
}

TEST_F(GfxDeviceTest, InvertProjectionFlipsOnceAndBackExactly)
{
    Matrix4x4f projection;
    projection.SetPerspective(45.0f, 1.3f, 0.5f, 50.0f);
    device->SetProjectionMatrix(projection);
    const Matrix4x4f before = device->GetDeviceProjectionMatrix();
    device->SetInvertProjectionMatrix(true);
    // The repeated call must change nothing; a setter that negated the row on each call would undo
    // the flip here.
    device->SetInvertProjectionMatrix(true);
    const Matrix4x4f flipped = device->GetDeviceProjectionMatrix();
    // In column-major storage, elements 1, 5, 9 and 13 make up row 1, the row that the Y flip
    // negates.
    for (int i : {5, 9, 13})
        EXPECT_EQ(flipped.m_Data[i], -before.m_Data[i]);
    EXPECT_EQ(flipped.m_Data[1], before.m_Data[1]);
    EXPECT_EQ(device->GetBuiltinParamValues().GetVectorParam(kShaderVecProjectionParams).x, -1.0f);
    device->SetInvertProjectionMatrix(false);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(device->GetDeviceProjectionMatrix().m_Data[i], before.m_Data[i]);
    EXPECT_EQ(device->GetBuiltinParamValues().GetVectorParam(kShaderVecProjectionParams).x, 1.0f);

    // The projection as set stays what the caller gave while inverted.
    device->SetInvertProjectionMatrix(true);
    device->SetProjectionMatrix(projection);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(device->GetProjectionMatrix().m_Data[i], projection.m_Data[i]);
}

TEST_F(GfxDeviceTest, ViewMatrixResetsTheWorld)
{
    // A translation that differs from identity is set first, so the reset done by SetViewMatrix is
    // visible.
    Matrix4x4f world;
    world.SetTranslate(Vector3f(3, 4, 5));
    device->SetWorldMatrix(world);
    Matrix4x4f view;
    view.SetTranslate(Vector3f(0, 0, -10));
    device->SetViewMatrix(view);
    EXPECT_TRUE(CompareApproximately4x4(device->GetWorldMatrix(), Matrix4x4f::identity));
    EXPECT_TRUE(CompareApproximately4x4(device->GetWorldViewMatrix(), view));
}

TEST_F(GfxDeviceTest, BuiltinValuesStartFromTheirResetState)
{
    const BuiltinShaderParamValues& values = device->GetBuiltinParamValues();
    // Adding i to the first light's parameter relies on the eight light positions having
    // consecutive enum values.
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(values.GetVectorParam(BuiltinShaderVectorParam(kShaderVecLightPosition0 + i)).x, 1.0f);
    EXPECT_EQ(values.GetVectorParam(kShaderVecLightColor0).x, 0.0f);
    const BuiltinTextureValue& texture = values.GetTexParam(kShaderTexWhite);
    EXPECT_FALSE(texture.textureID.IsValid());
    EXPECT_EQ(texture.samplingWords[1], 1);
    EXPECT_EQ(texture.samplingWords[4], -1);
}

TEST_F(GfxDeviceTest, StereoEyeIndexVector)
{
    SetStereoActiveEyeIndex(*device, 1);
    EXPECT_EQ(device->GetBuiltinParamValues().GetVectorParam(kShaderVecStereoEyeIndex).x, 1.0f);
    EXPECT_EQ(device->GetActiveStereoEyeIndex(), 1);
    // Going back to eye 0 shows that the vector follows each change and does not keep the 1.
    SetStereoActiveEyeIndex(*device, 0);
    EXPECT_EQ(device->GetBuiltinParamValues().GetVectorParam(kShaderVecStereoEyeIndex).x, 0.0f);
}
