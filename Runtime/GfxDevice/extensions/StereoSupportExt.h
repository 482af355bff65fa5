#pragma once
// Single-pass stereo support of a graphics device: the per-eye matrices, viewports and
// scissors, laid out in the two 1088-byte constant blocks that stereo shaders read, and
// the back-end interface (ISinglePassStereoImpl) that uploads them and issues eye draws.
//
// Every GfxDevice embeds one StereoSupportExt. A back end with stereo derives from
// ISinglePassStereoImpl as a second base and installs itself with Initialize; a device
// without one uses the shared DefaultGfxDeviceImpl, whose nine operations do nothing.
//
// Eyes: 0 left, 1 right, 2 both (the mono data). Single-pass modes: 0 multi-pass,
// 1 single-pass, 2 single-pass instancing, 3 multiview. Active-eye mask: 1 left, 2 right,
// 3 both. Matrix kinds are built-in matrix indices: 0 projection, 1 view, 3 view-projection,
// 4 world-to-camera, 5 camera-to-world, 16 camera projection, 17 camera inverse projection.
//
// Threading: the thread that drives the device. Ownership: the device owns its support;
// the implementation outlives it (it is the device itself or the static default).

#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Utilities/dynamic_array.h"

class GfxDevice;
struct DrawBuffersRange;
class GfxBuffer;
class VertexDeclaration;

enum
{
    kStereoBlockSize = 1088,
};

// The arguments of a device's DrawBuffers, passed through the stereo draw.
struct StereoDrawArgs
{
    GfxBuffer* indexBuffer = nullptr;
    uint32_t indexStride = 0;
    GfxBuffer* const* vertexBuffers = nullptr;
    const uint32_t* vertexStrides = nullptr;
    int streamCount = 0;
    const DrawBuffersRange* ranges = nullptr;
    int rangeCount = 0;
    VertexDeclaration* vertexDecl = nullptr;
};

class ISinglePassStereoImpl
{
  public:
    ISinglePassStereoImpl() : m_PrepareEyeIndexBuffers(0) {}
    virtual ~ISinglePassStereoImpl() {}

    virtual void ApplyViewport(const RectInt& rect) = 0;
    virtual void EnableScissor() = 0;
    virtual void ApplyScissor(const RectInt& rect) = 0;
    virtual void SetActiveEye(int eyeIndex, bool keepGlobals) = 0;
    virtual void CreateStereoBuffer(int blockIndex, int nameID, uint32_t size, const void* initialData) = 0;
    virtual void UpdateStereoBlock(int blockIndex, const void* block) = 0;
    virtual void UpdateStereoMatrix(int blockIndex, uint32_t byteOffset, const Matrix4x4f& matrix) = 0;
    virtual void UpdateStereoVector(int blockIndex, uint32_t byteOffset, const float vector[4]) = 0;
    virtual void DrawStereo(const StereoDrawArgs& args, int instanceShift) = 0;

    // Set by a back end whose shaders read the eye indices as a pair of buffers.
    uint8_t m_PrepareEyeIndexBuffers;
};

// The shared implementation of devices without stereo of their own.
class DefaultGfxDeviceImpl : public ISinglePassStereoImpl
{
  public:
    void ApplyViewport(const RectInt&) override {}
    void EnableScissor() override {}
    void ApplyScissor(const RectInt&) override {}
    void SetActiveEye(int, bool) override {}
    void CreateStereoBuffer(int, int, uint32_t, const void*) override {}
    void UpdateStereoBlock(int, const void*) override {}
    void UpdateStereoMatrix(int, uint32_t, const Matrix4x4f&) override {}
    void UpdateStereoVector(int, uint32_t, const float[4]) override {}
    void DrawStereo(const StereoDrawArgs&, int) override {}

    static DefaultGfxDeviceImpl& Get();
};

class StereoSupportExt
{
  public:
    // Byte offsets of the rows of a block (eye 0 first, eye 1 64 bytes later).
    enum BlockRow : uint32_t
    {
        kRowProjection = 0,
        kRowView = 128,
        kRowInvView = 256,
        kRowViewProjection = 384,
        kRowCameraProjection = 512,
        kRowCameraInvProjection = 640,
        kRowWorldToCamera = 768,
        kRowCameraToWorld = 896,
        kRowCameraPosition = 1024, // float4 per eye, 16 bytes apart
        kRowScaleOffset = 1056,    // float4 per eye, 16 bytes apart
    };

    explicit StereoSupportExt(GfxDevice& device);

    // Installs the back end's implementation (or the default for null) and initialises
    // the blocks, buffers and defaults (device constructor of the back end).
    void Initialize(ISinglePassStereoImpl* implementation);
    ISinglePassStereoImpl& GetImpl() const { return *m_Impl; }

    // Device operations.
    void SetStereoMatrix(int eye, int kind, const Matrix4x4f& matrix);
    // False (and a log line) for an unsupported kind; `out` is then untouched.
    bool GetStereoMatrix(int eye, int kind, Matrix4x4f& out) const;
    // The eye's projection as last given to SetStereoMatrix, before its conversion to the
    // device's clip space (eye 2 reads eye 0): what a caller saves to set back later, since
    // the converted one set again would be converted a second time.
    const Matrix4x4f& GetStereoGivenProjection(int eye) const;
    const Matrix4x4f& GetStereoViewProjectionMatrix(int eye);
    // Recomputes the eye's view-projection; `cpuOnly` skips the block row.
    void UpdateStereoViewProjection(int eye, bool cpuOnly);
    void SetStereoViewport(int eye, const RectInt& rect, bool apply = true);
    void SetStereoConstants(const GfxStereoScissors& scissors);
    void PushStereoMatrices();
    void PopStereoMatrices();
    void SetSinglePassStereo(int mode);

    // Back-end hooks.
    void AfterSetViewMatrix();
    void AfterSetProjectionMatrix();
    void AfterUpdateViewProjection();
    void InvertProjection();
    void BeforeDrawCall();
    void BeforeStereoDraw();
    void NextEye();
    void Draw(const StereoDrawArgs& args);

    // Block 1 for eyes 0 and 1, block 0 for eye 2.
    const uint8_t* GetBlock(int eye) const;
    const uint8_t* GetBlockByIndex(int block) const { return m_Blocks[block]; }
    int GetActiveEyeIndex() const { return m_ActiveEyeIndex; }
    const RectInt& GetEyeViewport(int eye) const { return m_Viewports[eye]; }
    const RectInt& GetEyeScissor(int eye) const { return m_Scissors[eye]; }
    void SetMirrorMonoMatrices(bool mirror) { m_MirrorMonoMatrices = mirror ? 1 : 0; }
    bool GetMirrorMonoMatrices() const { return m_MirrorMonoMatrices != 0; }
    bool GetDrawRightEye() const { return m_DrawRightEye != 0; }
    size_t GetPushedBlockCount() const { return m_SavedBlocks.size(); }
    // True while a single-pass mode (1-3) is on.
    bool IsStereoActive() const;

  private:
    enum EyeMatrix
    {
        kEyeDeviceProjection,
        kEyeView,
        kEyeViewProjection,
        kEyeCameraProjection,
        kEyeCameraInvProjection,
        kEyeWorldToCamera,
        kEyeCameraToWorld,
        kEyeGivenProjection,
        kEyeMatrixCount,
    };
    struct SavedBlock
    {
        uint8_t bytes[kStereoBlockSize];
    };

    void UploadMatrix(int block, uint32_t row, int eye);
    void ApplyEyeViewport(int eye);
    void ApplyEyeScissorIfEnabled(int eye);
    static int CpuMatrixForKind(int kind);

    alignas(16) uint8_t m_Blocks[2][kStereoBlockSize];
    dynamic_array<SavedBlock> m_SavedBlocks;
    RectInt m_Viewports[2];
    RectInt m_Scissors[2];
    Matrix4x4f m_EyeMatrices[kEyeMatrixCount][2];
    int m_ActiveEyeIndex;
    ISinglePassStereoImpl* m_Impl;
    GfxDevice& m_Device;
    uint8_t m_MirrorMonoMatrices;
    uint8_t m_DrawRightEye;
};
