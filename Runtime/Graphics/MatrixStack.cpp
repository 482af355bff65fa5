/*
 * Saves and restores the device's matrices on process-wide stacks, and passes immediate drawing on
 * to the device. GLPushMatrix copies from the device to the stacks; GLPopMatrix lowers each stack
 * and sends its new top back through the device's setters. When the device reports single-pass
 * stereo, both also go through the per-eye stacks, so that mode has to be the same at a push and
 * its matching pop for those stacks to stay level. GLLoadOrtho changes the device alone and leaves
 * the stacks as they are.
 */
#include "Runtime/Graphics/MatrixStack.h"

#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Shaders/Shader.h"

namespace
{
    MatrixStack s_MatrixStacks[3];
    // Indexed by eye, then by position in kSavedStereoKinds, not by the shader matrix kind itself.
    MatrixStack s_StereoMatrixStacks[2][3];
    // The stereo matrix kinds saved with the ordinary ones: projection, view and the
    // world-to-camera matrix, in this order.
    const int kSavedStereoKinds[3] = {kShaderMatProj, kShaderMatView, kShaderMatWorldToCamera};

    enum
    {
        kWorldMatrixStack = 0,
        kViewMatrixStack = 1,
        kProjectionMatrixStack = 2,
    };

    bool IsSinglePassStereoDevice(const GfxDevice& device)
    {
        return device.GetSinglePassStereo() != 0;
    }
} // namespace

MatrixStack::MatrixStack() : m_Depth(1) {}

void MatrixStack::Push(const Matrix4x4f& matrix)
{
    // Depth starts at 1, so fifteen pushes bring it to 16 and the next one is refused.
    if (m_Depth >= kStackDepth)
    {
        ErrorString("Matrix stack full depth reached");
        return;
    }
    // From depth 1 this writes slot 0 and raises the depth to 2. GetTop() then refers to slot 1,
    // which holds whatever was there before; the saved matrix is on top again only after the
    // matching Pop().
    m_Matrices[m_Depth - 1] = matrix;
    ++m_Depth;
}

void MatrixStack::Pop()
{
    if (m_Depth <= 1)
    {
        ErrorString("Matrix stack empty");
        return;
    }
    --m_Depth;
}

void MatrixStack::Reset()
{
    // Slots above 0 keep their old contents, which is harmless to balanced use: a push writes its
    // slot before a pop can make that slot the top.
    m_Depth = 1;
    m_Matrices[0].SetIdentity();
}

MatrixStack& GetMatrixStack(int which)
{
    return s_MatrixStacks[which];
}
MatrixStack& GetStereoMatrixStack(int eye, int kindIndex)
{
    return s_StereoMatrixStacks[eye][kindIndex];
}

void ResetMatrixStacks()
{
    for (MatrixStack& stack : s_MatrixStacks)
        stack.Reset();
    for (auto& eye : s_StereoMatrixStacks)
        for (MatrixStack& stack : eye)
            stack.Reset();
}

void GLPushMatrix()
{
    GfxDevice& device = GetGfxDevice();
    s_MatrixStacks[kViewMatrixStack].Push(device.GetViewMatrix());
    s_MatrixStacks[kWorldMatrixStack].Push(device.GetWorldMatrix());
    // The projection as it was set, not its device form: popping sets it back through
    // SetProjectionMatrix, which converts it to the device's clip space again.
    s_MatrixStacks[kProjectionMatrixStack].Push(device.GetProjectionMatrix());
    if (!IsSinglePassStereoDevice(device))
        return;
    for (int eye = 0; eye < 2; ++eye)
        for (int k = 0; k < 3; ++k)
        {
            // The projection as given, as for the mono one: its device form set back would be
            // converted to the device's clip space a second time.
            Matrix4x4f matrix;
            if (kSavedStereoKinds[k] == kShaderMatProj)
                matrix = device.GetStereoSupport().GetStereoGivenProjection(eye);
            else
                device.GetStereoMatrix(eye, kSavedStereoKinds[k], matrix);
            s_StereoMatrixStacks[eye][k].Push(matrix);
        }
}

void GLPopMatrix()
{
    GfxDevice& device = GetGfxDevice();
    s_MatrixStacks[kWorldMatrixStack].Pop();
    s_MatrixStacks[kViewMatrixStack].Pop();
    s_MatrixStacks[kProjectionMatrixStack].Pop();
    device.SetProjectionMatrix(s_MatrixStacks[kProjectionMatrixStack].GetTop());
    device.SetViewMatrix(s_MatrixStacks[kViewMatrixStack].GetTop());
    device.SetWorldMatrix(s_MatrixStacks[kWorldMatrixStack].GetTop());
    if (!IsSinglePassStereoDevice(device))
        return;
    for (int eye = 0; eye < 2; ++eye)
        for (int k = 0; k < 3; ++k)
        {
            s_StereoMatrixStacks[eye][k].Pop();
            // Kind 0 is the projection as it was given, so this setter converts it to clip space
            // once.
            device.SetStereoMatrix(eye, kSavedStereoKinds[k], s_StereoMatrixStacks[eye][k].GetTop());
        }
}

void GLLoadOrtho()
{
    GfxDevice& device = GetGfxDevice();
    Matrix4x4f ortho;
    ortho.SetOrtho(0.0f, 1.0f, 0.0f, 1.0f, -1.0f, 100.0f);
    device.SetProjectionMatrix(ortho);
    device.SetViewMatrix(Matrix4x4f());
    if (!IsSinglePassStereoDevice(device))
        return;
    // Read back in its given form, because setting it for each eye converts it again. The world
    // matrix is not touched by this function.
    const Matrix4x4f projection = device.GetProjectionMatrix();
    for (int eye = 0; eye < 2; ++eye)
    {
        device.SetStereoMatrix(eye, kSavedStereoKinds[0], projection);
        device.SetStereoMatrix(eye, kSavedStereoKinds[1], Matrix4x4f());
        device.SetStereoMatrix(eye, kSavedStereoKinds[2], Matrix4x4f());
    }
}

bool GLBegin(int mode)
{
    GfxPrimitiveType kind;
    switch (mode)
    {
    case 1:
        kind = kPrimitiveLines;
        break;
    case 2:
        kind = kPrimitiveLineStrip;
        break;
    case 4:
        kind = kPrimitiveTriangles;
        break;
    case 5:
        kind = kPrimitiveTriangleStrip;
        break;
    case 7:
        kind = kPrimitiveQuads;
        break;
    default:
        return false;
    }
    // The channel mask is read at this moment, so a pass applied after this call does not affect
    // the drawing begun here.
    GetGfxDevice().ImmediateBegin(kind, (uint32_t)Shader::GetScriptingSetPassChannels());
    return true;
}

void GLEnd()
{
    GetGfxDevice().ImmediateEnd();
}
