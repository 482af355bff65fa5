/*
 * Keeps each eye's matrices twice: as CPU copies that the getters answer from, and as the bytes of
 * the constant blocks that shaders read. A setter writes the block bytes first and then hands the
 * changed row to the installed implementation, so the bytes stay the source for later uploads.
 * Block 0 carries the mono data and block 1 both eyes, but the CPU copies have only two slots, and
 * mono shares the left eye's. Around a draw, BeforeDrawCall may blank one eye, Draw issues the eye
 * draws, and BeforeStereoDraw puts the blanked rows back.
 */
#include "Runtime/GfxDevice/extensions/StereoSupportExt.h"
#include "Runtime/Core/Services/PlayerStartupServices.h"

#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceServices.h"
#include "Runtime/GfxDevice/GpuProgramParamRecord.h"
#include "Runtime/Logging/LogAssert.h"

#include <cstring>

namespace
{
    // When a plug-in answers this query, Draw issues one draw for both eyes in mode 1 instead of
    // one for each.
    const int kPluginQuerySinglePassStereo = 8;
    // Stereo errors name the unit, not its source file: log readers key on this position.
    const char kStereoLogSource[] = "Runtime/GfxDevice/extensions/StereoSupportExt";

    void StereoError(const char* message, int line)
    {
        DebugStringToFile(message, kStereoLogSource, line, kLogMessageFlagError);
    }

    // The caller keeps offset + 64 inside the block. The last matrix, camera-to-world of eye 1,
    // starts at 896 + 64 = 960 and ends at 1024, where the position vectors begin.
    void ReadStereoMatrix(const uint8_t* block, uint32_t offset, Matrix4x4f& out)
    {
        std::memcpy(out.m_Data, block + offset, sizeof(out.m_Data));
    }

    void WriteStereoMatrix(uint8_t* block, uint32_t offset, const Matrix4x4f& matrix)
    {
        std::memcpy(block + offset, matrix.m_Data, sizeof(matrix.m_Data));
    }

    // Writes 16 bytes. The last vector, the scale and offset of eye 1, starts at 1056 + 16 = 1072
    // and ends exactly at the block size of 1088.
    void WriteStereoVector(uint8_t* block, uint32_t offset, float x, float y, float z, float w)
    {
        const float v[4] = {x, y, z, w};
        std::memcpy(block + offset, v, sizeof(v));
    }

    // Picks the device that converts projections to clip space: the one GetRealGfxDeviceAlt
    // returns, or the owner when that is null. The invert flag passed to the conversion still
    // comes from the owner.
    const GfxDevice& StereoConvertingDevice(const GfxDevice& owner)
    {
        const GfxDevice* real = GetRealGfxDeviceAlt();
        return real != nullptr ? *real : owner;
    }
} // namespace

// One instance can serve many devices because its operations keep no state. It is built on first
// use, so it is ready even for a device created during static initialisation.
DefaultGfxDeviceImpl& DefaultGfxDeviceImpl::Get()
{
    static DefaultGfxDeviceImpl instance;
    return instance;
}

// The device embeds this object and is still under construction here, so the constructor only
// stores the reference and makes no device call; that work waits for Initialize. Starting with the
// default implementation means m_Impl is never null.
StereoSupportExt::StereoSupportExt(GfxDevice& device)
    : m_SavedBlocks(kMemGfxDevice), m_ActiveEyeIndex(2), m_Impl(&DefaultGfxDeviceImpl::Get()), m_Device(device),
      m_MirrorMonoMatrices(0), m_DrawRightEye(1)
{
    std::memset(m_Blocks, 0, sizeof(m_Blocks));
    WriteStereoVector(m_Blocks[0], kRowScaleOffset, 1.0f, 1.0f, 0.0f, 0.0f);
    WriteStereoVector(m_Blocks[0], kRowScaleOffset + 16, 1.0f, 1.0f, 0.0f, 0.0f);
    // In block 1 each eye takes half of a double-wide target: scale 0.5 with offset 0 for the
    // left, 0.5 for the right. A horizontal coordinate of 0.5 in the right eye lands at 0.5 * 0.5
    // + 0.5 = 0.75.
    WriteStereoVector(m_Blocks[1], kRowScaleOffset, 0.5f, 1.0f, 0.0f, 0.0f);
    WriteStereoVector(m_Blocks[1], kRowScaleOffset + 16, 0.5f, 1.0f, 0.5f, 0.0f);
}

// May be called again to swap implementations, and null goes back to the shared default. A second
// call rewrites the scale and offset rows but leaves matrix rows, CPU copies and pushed blocks as
// they are.
void StereoSupportExt::Initialize(ISinglePassStereoImpl* implementation)
{
    m_Impl = implementation != nullptr ? implementation : &DefaultGfxDeviceImpl::Get();
    WriteStereoVector(m_Blocks[0], kRowScaleOffset, 1.0f, 1.0f, 0.0f, 0.0f);
    WriteStereoVector(m_Blocks[0], kRowScaleOffset + 16, 1.0f, 1.0f, 0.0f, 0.0f);
    WriteStereoVector(m_Blocks[1], kRowScaleOffset, 0.5f, 1.0f, 0.0f, 0.0f);
    WriteStereoVector(m_Blocks[1], kRowScaleOffset + 16, 0.5f, 1.0f, 0.5f, 0.0f);
    const int globals = ResolveShaderPropertyName("KolviStereoGlobals");
    const int leftRight = ResolveShaderPropertyName("KolviStereoGlobals_LeftRight");
    // The blocks are handed over as initial contents, so the scale and offset rows above must be
    // written before this call.
    m_Impl->CreateStereoBuffer(0, globals, kStereoBlockSize, m_Blocks[0]);
    m_Impl->CreateStereoBuffer(1, leftRight, kStereoBlockSize, m_Blocks[1]);
    // The same name is passed twice because one buffer, block 1, holds the rows of both eyes.
    m_Device.SetViewportArray(leftRight, leftRight, globals, kStereoBlockSize);
    if (m_Impl->m_PrepareEyeIndexBuffers != 0)
    {
        const int indices = ResolveShaderPropertyName("KolviStereoEyeIndices");
        const int indicesLeftRight = ResolveShaderPropertyName("KolviStereoEyeIndices_LeftRight");
        const float zero[8] = {};
        // Two float4 values, all zeros for eye 0 and all ones for eye 1. The 32 bytes match the
        // size passed to SetViewportArray below.
        const float pair[8] = {0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 1.0f, 1.0f, 1.0f};
        m_Device.UpdateConstantBuffer(indices, zero, sizeof(zero));
        m_Device.UpdateConstantBuffer(indicesLeftRight, pair, sizeof(pair));
        m_Device.SetViewportArray(indicesLeftRight, indicesLeftRight, indices, 32);
    }
    else
    {
        const int eyeIndex = ResolveShaderPropertyName("KolviStereoEyeIndex");
        const int left = ResolveShaderPropertyName("KolviEyeIndex_Left");
        const int right = ResolveShaderPropertyName("KolviEyeIndex_Right");
        // On Vulkan these three buffers get no contents here, though the SetViewportArray call
        // below is still made.
        if (m_Device.GetRenderer() != kGfxRendererVulkan)
        {
            // The eye index sits in the first component; the other three pad the buffer to the 16
            // bytes passed below.
            const int32_t zero[4] = {0, 0, 0, 0};
            const int32_t one[4] = {1, 0, 0, 0};
            m_Device.UpdateConstantBuffer(eyeIndex, zero, sizeof(zero));
            m_Device.UpdateConstantBuffer(left, zero, sizeof(zero));
            m_Device.UpdateConstantBuffer(right, one, sizeof(one));
        }
        m_Device.SetViewportArray(left, right, eyeIndex, 16);
    }
    // Runs after the new implementation is in place: if the device was in mode 1, the device's own
    // viewport is applied through it.
    SetSinglePassStereo(0);
    m_ActiveEyeIndex = 2;
    m_Device.SetStereoActiveEye(3);
}

// Sends one row from the block bytes to the back end, so the bytes must be written first. The eye
// is 0 or 1 here, with mono already mapped to 0: the view row of eye 1 is at 128 + 64 = 192.
void StereoSupportExt::UploadMatrix(int block, uint32_t row, int eye)
{
    // Made from the row's bytes: a default matrix would be set to identity only to be
    // overwritten.
    const Matrix4x4f matrix(reinterpret_cast<const float*>(m_Blocks[block] + row + 64 * eye));
    m_Impl->UpdateStereoMatrix(block, row + 64 * eye, matrix);
}

// The projection kind maps to the converted copy; the projection as given has no kind and is read
// through GetStereoGivenProjection. Kinds without a CPU copy give -1.
int StereoSupportExt::CpuMatrixForKind(int kind)
{
    switch (kind)
    {
    case kShaderMatProj:
        return kEyeDeviceProjection;
    case kShaderMatView:
        return kEyeView;
    case kShaderMatViewProj:
        return kEyeViewProjection;
    case kShaderMatWorldToCamera:
        return kEyeWorldToCamera;
    case kShaderMatCameraToWorld:
        return kEyeCameraToWorld;
    case kShaderMatCameraProjection:
        return kEyeCameraProjection;
    case kShaderMatCameraInvProjection:
        return kEyeCameraInvProjection;
    default:
        return -1;
    }
}

bool StereoSupportExt::IsStereoActive() const
{
    return m_Device.GetSinglePassStereo() != 0;
}

// Works in two passes over the kind, first the CPU copies and then the constant block. Eye 2
// writes block 0 but CPU slot 0, so a mono matrix replaces the left eye's CPU copy while the left
// eye's rows in block 1 stay as they were.
void StereoSupportExt::SetStereoMatrix(int eye, int kind, const Matrix4x4f& matrix)
{
    const int e = eye == 2 ? 0 : eye;
    const int block = eye == 2 ? 0 : 1;
    const bool clipMinusOne = GetGraphicsCaps().hasMinusOneToOneClipDepth;
    const bool invertY = m_Device.GetInvertProjectionMatrix();

    // The CPU copies.
    switch (kind)
    {
    // Setting a projection does not recompute the view-projection, while setting a view does. Set
    // the projection first and the view second, or ask for the recomputation afterwards.
    case kShaderMatProj:
        m_EyeMatrices[kEyeGivenProjection][e] = matrix;
        m_EyeMatrices[kEyeDeviceProjection][e] = matrix;
        StereoConvertingDevice(m_Device).CalculateDeviceProjectionMatrix(m_EyeMatrices[kEyeDeviceProjection][e],
                                                                         clipMinusOne, invertY);
        break;
    case kShaderMatView:
        m_EyeMatrices[kEyeView][e] = matrix;
        UpdateStereoViewProjection(eye, true);
        break;
    case kShaderMatWorldToCamera:
    case kShaderMatCameraToWorld:
    case kShaderMatCameraProjection:
    case kShaderMatCameraInvProjection:
        m_EyeMatrices[CpuMatrixForKind(kind)][e] = matrix;
        break;
    // View-projection lands here too, as it is derived and cannot be set directly. An unsupported
    // kind goes on to the second switch, so one call logs two errors.
    default:
        StereoError("Trying to set an unsupported stereo matrix.", __LINE__);
        break;
    }
    if (eye == 2 && m_MirrorMonoMatrices != 0)
    {
        m_EyeMatrices[kEyeView][0] = matrix;
        m_EyeMatrices[kEyeView][1] = matrix;
    }

    // The constant block.
    uint8_t* bytes = m_Blocks[block];
    switch (kind)
    {
    case kShaderMatProj:
    {
        // Starts again from the matrix as given, because the CPU copy is already converted and a
        // second conversion would change it.
        Matrix4x4f converted = matrix;
        StereoConvertingDevice(m_Device).CalculateDeviceProjectionMatrix(converted, clipMinusOne, invertY);
        WriteStereoMatrix(bytes, kRowProjection + 64 * e, converted);
        UploadMatrix(block, kRowProjection, e);
        break;
    }
    case kShaderMatView:
    {
        WriteStereoMatrix(bytes, kRowView + 64 * e, matrix);
        Matrix4x4f inverse;
        // The affine inverse relies on a view made of rotation, scale and translation, without a
        // projective row.
        Matrix4x4f::InvertAffine(matrix, inverse);
        WriteStereoMatrix(bytes, kRowInvView + 64 * e, inverse);
        UploadMatrix(block, kRowView, e);
        UploadMatrix(block, kRowInvView, e);
        // Must follow the write of the view row, since the block's product is made from the rows
        // read back out of the block.
        UpdateStereoViewProjection(eye, false);
        break;
    }
    case kShaderMatCameraToWorld:
    {
        WriteStereoMatrix(bytes, kRowCameraToWorld + 64 * e, matrix);
        // The translation of camera-to-world is the camera's world position, so the position row
        // is kept in step here and has no kind of its own.
        Vector3f position = matrix.GetPosition();
        WriteStereoVector(bytes, kRowCameraPosition + 16 * e, position.x, position.y, position.z, 1.0f);
        UploadMatrix(block, kRowCameraToWorld, e);
        float vector[4];
        std::memcpy(vector, bytes + kRowCameraPosition + 16 * e, sizeof(vector));
        m_Impl->UpdateStereoVector(block, kRowCameraPosition + 16 * e, vector);
        break;
    }
    case kShaderMatWorldToCamera:
    case kShaderMatCameraProjection:
    case kShaderMatCameraInvProjection:
    {
        const uint32_t row = kind == kShaderMatWorldToCamera      ? kRowWorldToCamera
                             : kind == kShaderMatCameraProjection ? kRowCameraProjection
                                                                  : kRowCameraInvProjection;
        WriteStereoMatrix(bytes, row + 64 * e, matrix);
        UploadMatrix(block, row, e);
        break;
    }
    default:
        StereoError("Invalid param to SetStereoMatrix()", __LINE__);
        break;
    }
}

// Answers from the CPU copies, not from the blocks. The view-projection is the one last
// recomputed, which can be older than the projection returned beside it.
bool StereoSupportExt::GetStereoMatrix(int eye, int kind, Matrix4x4f& out) const
{
    const int e = eye == 2 ? 0 : eye;
    const int slot = CpuMatrixForKind(kind);
    if (slot < 0)
    {
        StereoError("Trying to get an unsupported stereo matrix.", __LINE__);
        return false;
    }
    out = m_EyeMatrices[slot][e];
    return true;
}

const Matrix4x4f& StereoSupportExt::GetStereoGivenProjection(int eye) const
{
    return m_EyeMatrices[kEyeGivenProjection][eye == 2 ? 0 : eye];
}

// Computes projection times view, in that order, first for the CPU copy and then, unless cpuOnly
// is set, for the block row.
void StereoSupportExt::UpdateStereoViewProjection(int eye, bool cpuOnly)
{
    const int e = eye == 2 ? 0 : eye;
    MultiplyMatrices4x4(m_EyeMatrices[kEyeDeviceProjection][e], m_EyeMatrices[kEyeView][e],
                        m_EyeMatrices[kEyeViewProjection][e]);
    if (cpuOnly)
        return;
    const int block = eye == 2 ? 0 : 1;
    // The block's product is made from the block's own rows because they can differ from the CPU
    // copies: PopStereoMatrices and the AfterSet hooks change block bytes alone.
    Matrix4x4f projection, view, viewProjection;
    ReadStereoMatrix(m_Blocks[block], kRowProjection + 64 * e, projection);
    ReadStereoMatrix(m_Blocks[block], kRowView + 64 * e, view);
    MultiplyMatrices4x4(projection, view, viewProjection);
    WriteStereoMatrix(m_Blocks[block], kRowViewProjection + 64 * e, viewProjection);
    UploadMatrix(block, kRowViewProjection, e);
}

// Despite being a getter, it rewrites the block's view-projection row and uploads it. The
// reference points at the live CPU copy, so a later recomputation for that eye changes what the
// caller sees.
const Matrix4x4f& StereoSupportExt::GetStereoViewProjectionMatrix(int eye)
{
    UpdateStereoViewProjection(eye, false);
    return m_EyeMatrices[kEyeViewProjection][eye == 2 ? 0 : eye];
}

// Takes 0 or 1 only: the viewport array has two entries, and the mono index 2 would read past its
// end.
void StereoSupportExt::ApplyEyeViewport(int eye)
{
    m_Impl->ApplyViewport(m_Viewports[eye]);
}

void StereoSupportExt::ApplyEyeScissorIfEnabled(int eye)
{
    if (m_Device.IsScissorEnabled())
        m_Impl->ApplyScissor(m_Scissors[eye]);
}

// The rectangle is stored in any mode, but applied at once only in mode 1 and for the eye being
// drawn. Otherwise it waits for a switch to mode 1, NextEye or BeforeDrawCall to apply it.
void StereoSupportExt::SetStereoViewport(int eye, const RectInt& rect, bool apply)
{
    const int e = eye == 2 ? 0 : eye;
    m_Viewports[e] = rect;
    if (apply && m_Device.GetSinglePassStereo() == 1 && e == m_ActiveEyeIndex)
        ApplyEyeViewport(e);
}

// Both rectangles are stored though only one is applied now, so that NextEye can apply the other
// when it changes eyes.
void StereoSupportExt::SetStereoConstants(const GfxStereoScissors& scissors)
{
    m_Impl->EnableScissor();
    for (int eye = 0; eye < 2; ++eye)
        m_Scissors[eye] =
            RectInt(scissors.eye[eye][0], scissors.eye[eye][1], scissors.eye[eye][2], scissors.eye[eye][3]);
    // Mono drawing (active index 2) applies the left eye's rectangle.
    m_Impl->ApplyScissor(m_Scissors[m_ActiveEyeIndex == 1 ? 1 : 0]);
}

// Saves block 1 alone. Block 0, the CPU copies, viewports and scissors are outside the stack, so
// after a pop GetStereoMatrix still answers with what was set since the push.
void StereoSupportExt::PushStereoMatrices()
{
    SavedBlock saved;
    std::memcpy(saved.bytes, m_Blocks[1], kStereoBlockSize);
    m_SavedBlocks.push_back(saved);
}

void StereoSupportExt::PopStereoMatrices()
{
    // A pop without a matching push does nothing, not even an upload.
    if (m_SavedBlocks.empty())
        return;
    std::memcpy(m_Blocks[1], m_SavedBlocks.back().bytes, kStereoBlockSize);
    m_SavedBlocks.pop_back();
    m_Impl->UpdateStereoBlock(1, m_Blocks[1]);
}

// A mode outside 0 to 3 is stored too, with the active eye left as it was. The dirty mark is set
// on each call, even for the mode already in force.
void StereoSupportExt::SetSinglePassStereo(int mode)
{
    // Read before the field is overwritten below, since the branch for mode 0 depends on the mode
    // being left.
    const int previous = m_Device.GetSinglePassStereo();
    if (mode == 1)
    {
        ApplyEyeViewport(0);
        m_ActiveEyeIndex = 0;
    }
    else if (mode == 0)
    {
        // Entering mode 1 applied the left eye's viewport, so going back to mode 0 must put the
        // device's own viewport back.
        if (previous == 1)
            m_Impl->ApplyViewport(m_Device.GetViewportForRendering());
        m_ActiveEyeIndex = 2;
    }
    else if (mode == 2 || mode == 3)
    {
        m_ActiveEyeIndex = 0;
    }
    m_Device.m_SinglePassStereo = mode;
    // Stereo shaders read the eye data as built-in values: the next draw must send them again.
    m_Device.GetBuiltinParamValues().SetDirty();
}

// Copies the device's mono values into block 0 once the view has changed. The inverse and the
// product are taken ready-made from the device, and the CPU copies are not touched.
void StereoSupportExt::AfterSetViewMatrix()
{
    const BuiltinShaderParamValues& values = m_Device.GetBuiltinParamValues();
    WriteStereoMatrix(m_Blocks[0], kRowView, values.GetMatrixParam(kShaderMatView));
    WriteStereoMatrix(m_Blocks[0], kRowInvView, values.GetMatrixParam(kShaderMatInvView));
    WriteStereoMatrix(m_Blocks[0], kRowViewProjection, values.GetMatrixParam(kShaderMatViewProj));
    UploadMatrix(0, kRowView, 0);
    UploadMatrix(0, kRowInvView, 0);
    UploadMatrix(0, kRowViewProjection, 0);
}

// The projection is taken as the device holds it, with no clip-space conversion here. The
// view-projection row is left to AfterUpdateViewProjection.
void StereoSupportExt::AfterSetProjectionMatrix()
{
    WriteStereoMatrix(m_Blocks[0], kRowProjection, m_Device.GetBuiltinParamValues().GetMatrixParam(kShaderMatProj));
    UploadMatrix(0, kRowProjection, 0);
}

void StereoSupportExt::AfterUpdateViewProjection()
{
    WriteStereoMatrix(m_Blocks[0], kRowViewProjection,
                      m_Device.GetBuiltinParamValues().GetMatrixParam(kShaderMatViewProj));
    UploadMatrix(0, kRowViewProjection, 0);
}

// Refreshes the mono rows from the device, then turns both eyes' projections over in y when a
// single-pass mode is on. The change works on the current values, so a second call turns them
// back. The projection kept as given is not changed.
void StereoSupportExt::InvertProjection()
{
    AfterSetProjectionMatrix();
    AfterUpdateViewProjection();
    if (!IsStereoActive())
        return;
    for (int e = 0; e < 2; ++e)
    {
        Matrix4x4f projection;
        ReadStereoMatrix(m_Blocks[1], kRowProjection + 64 * e, projection);
        // Negates elements 1 to 3 of the row that yields clip-space y; element 0 keeps its sign.
        for (int c = 1; c < 4; ++c)
            projection.Get(1, c) = -projection.Get(1, c);
        WriteStereoMatrix(m_Blocks[1], kRowProjection + 64 * e, projection);
        Matrix4x4f view, viewProjection;
        ReadStereoMatrix(m_Blocks[1], kRowView + 64 * e, view);
        MultiplyMatrices4x4(projection, view, viewProjection);
        WriteStereoMatrix(m_Blocks[1], kRowViewProjection + 64 * e, viewProjection);
        m_EyeMatrices[kEyeDeviceProjection][e] = projection;
        MultiplyMatrices4x4(projection, m_EyeMatrices[kEyeView][e], m_EyeMatrices[kEyeViewProjection][e]);
        UploadMatrix(1, kRowProjection, e);
        UploadMatrix(1, kRowViewProjection, e);
    }
}

// Prepares a draw for the current mode and mask. When instancing or multiview is to show one eye,
// the other eye's geometry is collapsed instead of skipped: a zero matrix sends all its vertices
// to one point, so its triangles cover nothing.
void StereoSupportExt::BeforeDrawCall()
{
    const int mode = m_Device.GetSinglePassStereo();
    const int mask = m_Device.GetStereoActiveEye();
    if ((mode == 2 || mode == 3) && mask != 3)
    {
        m_DrawRightEye = mask != 1 ? 1 : 0;
        // Mask 1 (left) blanks eye 1, and mask 2 (right) blanks eye 0.
        const int other = mask == 1 ? 1 : 0;
        Matrix4x4f zero;
        zero.SetZero();
        // The zeros go to the back end only. The block bytes keep the real matrices, which is what
        // lets BeforeStereoDraw restore them with a plain upload.
        m_Impl->UpdateStereoMatrix(1, kRowProjection + 64 * other, zero);
        m_Impl->UpdateStereoMatrix(1, kRowViewProjection + 64 * other, zero);
        if (mask == 2)
        {
            ApplyEyeViewport(1);
            ApplyEyeScissorIfEnabled(1);
        }
    }
    const int renderer = m_Device.GetRenderer();
    // The check on the index keeps the mono value 2 away from the two-entry viewport array.
    if (mode == 1 && (renderer == kGfxRendererMetal || renderer == kGfxRendererVulkan) &&
        (m_ActiveEyeIndex == 0 || m_ActiveEyeIndex == 1))
        ApplyEyeViewport(m_ActiveEyeIndex);
    m_Impl->SetActiveEye(m_ActiveEyeIndex, false);
}

// Undoes BeforeDrawCall, and must run while the mode and mask are still those of that call: with
// the mask already back at 3 the test below fails and the blanked rows stay zero on the back end.
void StereoSupportExt::BeforeStereoDraw()
{
    const int mode = m_Device.GetSinglePassStereo();
    const int mask = m_Device.GetStereoActiveEye();
    if ((mode == 2 || mode == 3) && mask != 3)
    {
        m_DrawRightEye = 1;
        // Bring back the rows BeforeDrawCall zeroed.
        for (int e = 0; e < 2; ++e)
        {
            UploadMatrix(1, kRowProjection, e);
            UploadMatrix(1, kRowViewProjection, e);
        }
        if (mask == 2)
        {
            ApplyEyeViewport(0);
            ApplyEyeScissorIfEnabled(0);
        }
    }
}

// Switches to the other eye: 0 gives 1, 1 gives 0, and the mono index 2 gives 1.
void StereoSupportExt::NextEye()
{
    m_ActiveEyeIndex = 1 - (m_ActiveEyeIndex == 1 ? 1 : 0);
    ApplyEyeViewport(m_ActiveEyeIndex);
    ApplyEyeScissorIfEnabled(m_ActiveEyeIndex);
    m_Impl->SetActiveEye(m_ActiveEyeIndex, true);
}

// In mode 1 the eye already active is drawn first, and the other after a switch. With mask 3, a
// draw that starts on the left ends on the right, and the next one starts there, so each draw
// needs one switch, not two.
void StereoSupportExt::Draw(const StereoDrawArgs& args)
{
    const int mode = m_Device.GetSinglePassStereo();
    const int mask = m_Device.GetStereoActiveEye();
    if (mode > 3)
        return;
    if (mode == 1)
    {
        if (mask == 3 && PluginExtensionService::Get().AnyPluginAnswers(kPluginQuerySinglePassStereo))
        {
            m_Impl->DrawStereo(args, 0);
            return;
        }
        const int active = m_ActiveEyeIndex == 1 ? 1 : 0;
        if (mask & (1 << active))
            m_Impl->DrawStereo(args, 0);
        // Also covers a mask that names only the inactive eye: with the left active and mask 2,
        // the first draw is skipped and the right eye alone is drawn.
        if (mask & (1 << (1 - active)))
        {
            NextEye();
            m_Impl->DrawStereo(args, 0);
        }
        return;
    }
    // Mode 2 passes a shift of 1 unless BeforeDrawCall narrowed the draw to the left eye; modes 0
    // and 3 pass 0.
    m_Impl->DrawStereo(args, mode == 2 ? m_DrawRightEye : 0);
}

const uint8_t* StereoSupportExt::GetBlock(int eye) const
{
    return m_Blocks[eye == 2 ? 0 : 1];
}
