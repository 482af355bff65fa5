#pragma once
// ApiGLES: the OpenGL ES device's single gateway to GL. It holds the table of entry points
// (loaded by name at run time), the translation tables, and a cache of the GL state the
// device changes most often; every other class of the device calls GL through its
// wrappers, so that
//   - a redundant bind or enable is not issued again (wrappers compare with the cache),
//   - framebuffers and vertex arrays, which GL does not share between contexts, are tagged
//     with the context that made them and never used in another one (a foreign name is
//     passed to GL as 0xFFFFFFFF, so GL rejects the call),
//   - resources are created by one set of rules (immutable storage, mips, sampling, logs).
//
// Ownership: one per device (inside GfxDeviceGLES); the process-wide current API
// (GetCurrentApiGLES) points at the last one initialised. Owns its TranslateGLES.
// Threading: no locks; used only on the thread that owns the current GL context. The cache
// is valid for one context at a time: ResetState runs on every context activation.
// Failure: GL errors are not read here except by CheckErrorGLES; a missing entry point
// leaves its slot null and callers test capabilities first.
#include "Runtime/GfxDevice/GfxDeviceOptions.h"
#include "Runtime/GfxDevice/opengles/GLFunctionsGLES.h"

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

class TranslateGLES;

// The native GL context, as the platform layer gives it (an opaque pointer value).
typedef uint64_t ContextHandleGLES;
const ContextHandleGLES kDeletedContextGLES = 0xDEADDEADDEADDEADull;
const ContextHandleGLES kAnyContextGLES = ~0ull;
const uint32_t kDeletedNameGLES = 0xFFFFFFFFu;

// A GL object name tagged with the context that made it. Name 0 is the default object (its
// context is ignored); {0xFFFFFFFF, 0xDEADDEADDEADDEAD} is the deleted sentinel.
struct HandleGLES
{
    uint32_t name = 0;
    ContextHandleGLES context = kAnyContextGLES;

    static HandleGLES Deleted() { return HandleGLES{kDeletedNameGLES, kDeletedContextGLES}; }
    bool IsDeleted() const { return name == kDeletedNameGLES && context == kDeletedContextGLES; }
    bool operator==(const HandleGLES& o) const { return name == o.name && context == o.context; }
    bool operator!=(const HandleGLES& o) const { return !(*this == o); }
};

// Capability indices of the cached enable and disable operations.
enum GLCapabilityGLES : uint32_t
{
    kGLCapBlend = 0,
    kGLCapCullFace,
    kGLCapDebugOutput,
    kGLCapDebugOutputSynchronous,
    kGLCapDepthTest,
    kGLCapDither,
    kGLCapFramebufferSRGB,
    kGLCapLineSmooth,
    kGLCapMultisample,
    kGLCapPolygonOffsetFill,
    kGLCapPolygonOffsetLine,
    kGLCapRasterizerDiscard,
    kGLCapSampleAlphaToCoverage,
    kGLCapScissorTest,
    kGLCapStencilTest,
    kGLCapTextureCubeMapSeamless,
    kGLCapProgramPointSize,
    kGLCapDepthClamp,
    kGLCapCount
};

// Generic buffer target indices.
enum BufferTargetGLES : uint32_t
{
    kBufferTargetElementArray = 0,
    kBufferTargetArray = 1,
    kBufferTargetCopyWrite = 2,
    kBufferTargetCopyRead = 3,
    kBufferTargetDispatchIndirect = 4,
    kBufferTargetDrawIndirect = 5,
    kBufferTargetCount = 6
};

// Framebuffer binding kinds.
enum FramebufferKindGLES : uint32_t
{
    kFramebufferDraw = 0,
    kFramebufferRead = 1,
};

// Engine object kinds for debug labels.
enum ObjectKindGLES : int32_t
{
    kObjectBuffer = 0,
    kObjectShader = 1,
    kObjectProgram = 2,
    kObjectVertexArray = 3,
    kObjectQuery = 4,
    kObjectTransformFeedback = 5,
    kObjectSampler = 6,
    kObjectTexture = 7,
    kObjectRenderbuffer = 8,
    kObjectFramebuffer = 9,
};

// Shader stages of CreateShader.
enum ShaderStageGLES : uint32_t
{
    kStageVertex = 0,
    kStageTessControl = 1,
    kStageTessEvaluation = 2,
    kStageGeometry = 3,
    kStageFragment = 4,
    kStageCompute = 5,
};

// The GL values ApiGLES::SetStencilState applies (the device's stencil state records carry
// them; Part of DeviceStencilStateGLES).
struct StencilStateValuesGLES
{
    uint8_t enabled = 0;
    uint8_t readMask = 0xFF;
    uint8_t writeMask = 0xFF;
    uint16_t frontFunc = 0, frontPass = 0, frontFail = 0, frontDepthFail = 0;
    uint16_t backFunc = 0, backPass = 0, backFail = 0, backDepthFail = 0;
};

// The sampling description ApiGLES applies to texture objects and sampler objects.
struct GfxSamplerDescGLES
{
    int filter = 1; // 0 point, 1 bilinear, 2 trilinear
    int wrapU = 0;  // 0 repeat, 1 clamp, 2 mirror, 3 mirror once
    int wrapV = 0;
    int wrapW = 0;
    int anisotropy = 1;
    float mipBias = 0.0f;
    bool hasMipmaps = false;
    int compareMode = 1; // 0 compare (shadow), 1 none
};

class ApiGLES
{
  public:
    ApiGLES();
    ~ApiGLES();
    ApiGLES(const ApiGLES&) = delete;
    ApiGLES& operator=(const ApiGLES&) = delete;

    // Entry points (public: wrappers and tests call through them).
    GLFunctionsGLES gl;

    // ---- Initialisation (entry points, extensions, capabilities, tables) ----
    // Records the native context, reads the extension list, loads the entry points for
    // `level`, runs the capability detection (may lower `level`) and builds the tables,
    // following the device's options (kept for the api's life).
    void Init(int& level, const GfxDeviceOptions& options = GfxDeviceOptions());
    const GfxDeviceOptions& GetOptions() const { return m_Options; }
    ContextHandleGLES GetNativeContextHandle() const { return m_NativeContext; }
    const TranslateGLES& translate() const { return *m_Translate; }
    TranslateGLES& translate() { return *m_Translate; }

    // Debug labels (only with the debug-label capability).
    void SetObjectLabel(ObjectKindGLES kind, uint32_t name, const char* label);
    void GetObjectLabel(ObjectKindGLES kind, uint32_t name, int bufferSize, int* length, char* buffer);

    // Topology: 0 triangles, 1 strip, 2 quads (not drawn here), 3 lines, 4 line strip, 5 points.
    void DrawArrays(int topology, int firstVertex, int vertexCount, int instanceCount);
    void DispatchCompute(uint32_t x, uint32_t y, uint32_t z);
    void DispatchComputeIndirect(uint32_t buffer, intptr_t offset);

    // ---- Cached state and bindings ----
    void Enable(GLCapabilityGLES cap);
    void Disable(GLCapabilityGLES cap);
    bool IsEnabledCached(GLCapabilityGLES cap) const { return (m_EnabledCaps >> cap) & 1u; }
    // 0 off, 1 front, 2 back.
    void SetCullMode(int mode);
    int GetCullMode() const { return m_CullMode; }
    void SetPolygonMode(bool wireframe);
    void SetClipDistances(uint32_t mask);
    void SetPatchVertices(int count);
    // Skipped when the same object identity and reference were applied last.
    void SetStencilState(const void* identity, const StencilStateValuesGLES& state, int reference);
    void ActiveTexture(uint32_t unit);
    void BindTexture(uint32_t unit, uint32_t name, uint32_t target);
    void BindTextureOnActiveUnit(uint32_t name, uint32_t target);
    void BindSampler(uint32_t unit, uint32_t sampler);
    // Returns the GL target used (the staging target unless buffers keep their own).
    uint32_t BindBuffer(uint32_t name, BufferTargetGLES usageTarget);
    void BindElementArrayBuffer(uint32_t name);
    void BindUniformBuffer(uint32_t index, uint32_t name);
    void BindUniformBufferRange(uint32_t index, uint32_t name, intptr_t offset, intptr_t size);
    void BindShaderStorageBuffer(uint32_t index, uint32_t name);
    void BindAtomicCounterBuffer(uint32_t index, uint32_t name);
    void BindVertexArray(const HandleGLES& vertexArray);
    void BindFramebuffer(FramebufferKindGLES kind, const HandleGLES& framebuffer);
    HandleGLES GetFramebufferBinding(FramebufferKindGLES kind) const { return m_Framebuffer[kind]; }
    void UseProgram(uint32_t program, bool usesTessellation = false);
    uint32_t GetCurrentProgram() const { return m_Program; }
    // stride 0 sets a constant attribute and disables the array. An array with a divisor of
    // 1 advances once per instance, with 0 once per vertex.
    void SetVertexAttrib(uint32_t attribute, uint32_t buffer, int vertexFormat, int dimension, uint32_t stride,
                         uint64_t offset, uint32_t divisor = 0);
    void DisableVertexAttrib(uint32_t attribute);
    // Arrays that may be enabled: the cached set, or all of them while caching is off.
    uint32_t MaybeEnabledVertexAttribs() const
    {
        return m_Caching ? m_EnabledAttribs : (1u << kMaxVertexAttributes) - 1;
    }
    void DrawBuffers(int count, const uint32_t* buffers);
    // False (nothing stored) for the deleted-sentinel value.
    bool SetCurrentContext(ContextHandleGLES context);
    ContextHandleGLES GetCurrentContext() const { return m_CurrentContext; }
    bool IsCachingEnabled() const { return m_Caching; }
    uint32_t GetTextureOnUnit(uint32_t unit) const { return unit < kMaxTextureUnits ? m_UnitTexture[unit] : 0; }
    uint32_t GetActiveTextureUnit() const { return m_ActiveUnit; }
    // Set by BindElementArrayBuffer and DeleteBuffer; read and cleared by the state cache.
    bool elementArrayChanged = false;

    // ---- Resources ----
    uint32_t CreateShader(ShaderStageGLES stage, const char* source);
    bool CheckShader(uint32_t& shader, int objectID = 0);
    void DeleteShader(uint32_t& shader);
    uint32_t CreateGraphicsProgram(uint32_t vertex, uint32_t hull, uint32_t domain, uint32_t geometry,
                                   uint32_t fragment);
    uint32_t CreateComputeProgram(uint32_t compute);
    void LinkProgram(uint32_t program);
    bool CheckProgram(uint32_t& program);
    void DetachShaders(uint32_t program, uint32_t vertex, uint32_t hull, uint32_t domain, uint32_t geometry,
                       uint32_t fragment);
    void DeleteProgram(uint32_t& program);
    HandleGLES CreateFramebuffer();
    void DeleteFramebuffer(HandleGLES& framebuffer, HandleGLES fallback);
    // Rectangles are x, y, width, height; mask kind 0 colour, 1 depth, 2 stencil, 3 colour
    // and depth; read buffer index 0/1 none (1 leaves the read buffer alone), 2 back, 3+ i
    // colour attachment i.
    void BlitFramebuffer(const HandleGLES& source, int readBuffer, const HandleGLES& destination,
                         const HandleGLES& intermediate, const int srcRect[4], const int dstRect[4], int maskKind);
    void Blit(const HandleGLES& source, int readBuffer, const HandleGLES& destination, int width, int height,
              int maskKind);
    struct FramebufferAttachment
    {
        int objectType;
        uint32_t target;
        uint32_t name;
    };
    FramebufferAttachment GetFramebufferAttachment(const HandleGLES& framebuffer, uint32_t attachment);
    // red, green, blue, alpha, depth, stencil, samples, sample buffers, coverage samples,
    // coverage buffers of the bound draw framebuffer; all 0 when it is a default framebuffer
    // that does not exist.
    void QueryFramebufferFormat(int out[10]);
    uint32_t CreateRenderbuffer(int samples, uint32_t graphicsFormat, int width, int height);
    void DeleteRenderbuffer(uint32_t& renderbuffer);
    uint32_t CreateTextureName();
    int CreateTexture(uint32_t name, uint32_t target, uint32_t graphicsFormat, int mipCount, int samples, int width,
                      int height, int depth);
    bool CreateSparseTexture(uint32_t target, uint32_t graphicsFormat, int mipCount, int width, int height,
                             int& tileWidth, int& tileHeight, int& sparseLevels);
    void TexPageCommitment(uint32_t target, int level, int x, int y, int z, int width, int height, int depth,
                           bool commit);
    void TexBuffer(uint32_t texture, uint32_t graphicsFormat, uint32_t buffer);
    void UploadTextureImage(uint32_t name, uint32_t target, int face, uint32_t graphicsFormat, int level, int width,
                            int height, int depth, uint32_t imageSize, const void* data);
    void UploadTextureSubImage(uint32_t name, uint32_t target, uint32_t graphicsFormat, int level, int x, int y, int z,
                               int width, int height, int depth, uint32_t imageSize, const void* data);
    void CopyTextureImage(uint32_t srcName, uint32_t srcTarget, int srcLevel, int srcX, int srcY, int srcZ,
                          uint32_t dstName, uint32_t dstTarget, int dstLevel, int dstX, int dstY, int dstZ, int layers,
                          int mips, int width, int height, int depth);
    void GenerateMipmap(uint32_t name, uint32_t target);
    // Applies to the texture bound on the active unit; `graphicsFormat` decides filtering.
    void SetTextureSamplerState(uint32_t graphicsFormat, uint32_t target, const GfxSamplerDescGLES& sampler,
                                int srgbDecode);
    void SetTextureSwizzle(uint32_t target, const uint32_t swizzle[4]);
    void DeleteTexture(uint32_t& name);
    void UnbindTexture(uint32_t name);
    // The GL target of a texture the engine did not create (dimension 2..7).
    uint32_t QueryTextureTarget(int dimension, uint32_t name);
    uint32_t CreateSampler(uint32_t target, int filter, int wrapU, int wrapV, int wrapW, int anisotropy, bool srgb);
    void DeleteSampler(uint32_t& sampler);
    uint32_t CreateBuffer(BufferTargetGLES usageTarget, intptr_t size, const void* data, uint32_t glUsage);
    void BufferData(uint32_t name, BufferTargetGLES usageTarget, intptr_t size, const void* data, uint32_t glUsage);
    void BufferSubData(uint32_t name, BufferTargetGLES usageTarget, intptr_t offset, intptr_t size, const void* data);
    void* MapBufferRange(uint32_t name, BufferTargetGLES usageTarget, intptr_t offset, intptr_t length,
                         uint32_t access);
    bool UnmapBuffer(uint32_t name, BufferTargetGLES usageTarget);
    void FlushMappedBufferRange(uint32_t name, BufferTargetGLES usageTarget, intptr_t offset, intptr_t length);
    void CopyBufferSubData(uint32_t source, uint32_t destination, intptr_t srcOffset, intptr_t dstOffset,
                           intptr_t size);
    void ClearBuffer(uint32_t name, BufferTargetGLES usageTarget, intptr_t offset, intptr_t size);
    void DeleteBuffer(uint32_t& name);
    HandleGLES CreateVertexArray();
    bool IsVertexArray(const HandleGLES& vertexArray);

    // ---- Draws, clears, queries ----
    // index format 4 = 32-bit indices, others 16-bit.
    void DrawElements(int topology, uintptr_t indexOffset, int count, int baseVertex, int instances, int indexFormat);
    void DrawArraysIndirect(int topology, uint32_t buffer, uintptr_t offset);
    void DrawElementsIndirect(int topology, uint32_t buffer, uintptr_t offset, int indexFormat);
    void Clear(uint32_t mask, const float color[4], bool alphaOnly, int stencil, float depth);
    // 0 glFlush, 1 glFinish.
    void Submit(int kind);
    int GetInteger(uint32_t parameter);
    bool QueryExtension(const char* name);

    // Brings GL and the cache to the known state for the current context. The default
    // framebuffer and vertex array come from the device's context manager.
    void ResetState(const HandleGLES& defaultFramebuffer, const HandleGLES& defaultVertexArray);

    // Passes 0xFFFFFFFF for a name made in another context.
    uint32_t NameForCurrentContext(const HandleGLES& handle) const;

    static constexpr uint32_t kMaxTextureUnits = 32;
    static constexpr uint32_t kMaxUniformBufferBindings = 64;
    static constexpr uint32_t kMaxTransformFeedbackBindings = 4;
    static constexpr uint32_t kMaxShaderStorageBindings = 24;
    static constexpr uint32_t kMaxAtomicCounterBindings = 8;
    static constexpr uint32_t kMaxVertexAttributes = 15;

    // The identifier of the thread that constructed or last reset the object.
    uint64_t ownerThread() const { return m_OwnerThread; }

  private:
    friend struct ApiGLESLoader;
    enum TargetQuery : uint8_t
    {
        kTargetQueryCalibrate,
        kTargetQueryDefault,
        kTargetQueryParameter,
        kTargetQueryBinding,
        kTargetQueryCompleteness,
    };
    uint32_t RunTargetQuery(TargetQuery query, int dimension, uint32_t name);
    void CalibrateTargetQuery(int dimension);
    // The three entry points that inspect the driver (strings and integers), before the rest.
    void LoadDriverInspection();
    // The parts of ResetState, in its order.
    void ResetCapabilities();
    void ResetDepthColorAndBlend();
    void ResetStencil();
    void ResetRasterizer();
    void ResetSamplers();
    void ResetBufferBindings();
    void ResetIndexedBufferBindings();
    void ResetProgram();
    void ResetTextureUnits();
    void ResetPixelStorage();
    void ResetFramebuffers(const HandleGLES& defaultFramebuffer);
    void ResetVertexArray(const HandleGLES& defaultVertexArray);
    void ResetVertexAttributes();
    void LoadEntryPoints(int level);
    bool Cached() const { return m_Caching; }
    uint32_t MinFilterFor(uint32_t target, int filter, bool mipmaps) const;
    void ApplyWraps(uint32_t target, bool samplerObject, uint32_t object, int u, int v, int w);

    std::unique_ptr<TranslateGLES> m_Translate;
    ContextHandleGLES m_NativeContext = kDeletedContextGLES;
    GfxDeviceOptions m_Options;
    ContextHandleGLES m_CurrentContext = kDeletedContextGLES;
    uint64_t m_OwnerThread = 0;
    bool m_Caching = false;

    uint32_t m_Program = 0;
    bool m_ProgramTessellated = false;
    HandleGLES m_Framebuffer[2];
    HandleGLES m_ProbeFramebuffer = HandleGLES::Deleted();
    uint32_t m_Buffer[kBufferTargetCount] = {};
    struct RangeBinding
    {
        uint32_t name = 0;
        int64_t offset = 0;
        int64_t size = 0;
    };
    RangeBinding m_UniformBuffers[kMaxUniformBufferBindings];
    uint32_t m_TransformFeedback[kMaxTransformFeedbackBindings] = {};
    uint32_t m_ShaderStorage[kMaxShaderStorageBindings] = {};
    uint32_t m_AtomicCounter[kMaxAtomicCounterBindings] = {};
    HandleGLES m_VertexArray;
    HandleGLES m_DefaultVertexArray;
    struct VertexAttrib
    {
        uint32_t buffer = 0;
        uint16_t format = 0;
        uint16_t dimension = 0;
        uint32_t stride = 0xFFFFFFFFu;
        uint64_t offset = 0;
    };
    VertexAttrib m_Attribs[kMaxVertexAttributes];
    uint32_t m_EnabledAttribs = 0;
    // Attributes whose divisor is not 0 (the vertex array's state, kept across draws).
    uint32_t m_InstancedAttribs = 0;
    int m_CullMode = 0;
    int m_PatchVertices = 0;
    const void* m_StencilIdentity = nullptr;
    int m_StencilRef = 0;
    uint32_t m_EnabledCaps = 0;
    bool m_Wireframe = false;
    uint32_t m_ClipDistances = 0;
    uint32_t m_ActiveUnit = 0;
    uint32_t m_UnitTexture[kMaxTextureUnits] = {};
    uint32_t m_UnitTarget[kMaxTextureUnits] = {};
    uint32_t m_UnitSampler[kMaxTextureUnits] = {};
    TargetQuery m_TargetQuery[6] = {kTargetQueryCalibrate, kTargetQueryCalibrate, kTargetQueryCalibrate,
                                    kTargetQueryCalibrate, kTargetQueryCalibrate, kTargetQueryCalibrate};
};

// The process-wide current API (the last one initialised; null before).
ApiGLES* GetCurrentApiGLES();
void SetCurrentApiGLES(ApiGLES* api);

// The address of a GL function by its exact name, null when absent.
void* GetProcAddressGLES(const char* name);

// Drains glGetError and reports each error (prefix + ": " + text) as an assertion entry.
// At most eleven are reported; then the console line about the count and false. True
// when GL had no error.
bool CheckErrorGLES(ApiGLES* api, const char* prefix, const char* file, int line);

// The driver's extension list, as views into the driver's own strings, read through the
// table's glGetString, glGetIntegerv and glGetStringi for a context of `level`.
std::vector<std::string_view> ReadDriverExtensionsGLES(const GLFunctionsGLES& gl, int level);

// The native context the shell reports as current (ShellServices; the sentinel when none).
ContextHandleGLES QueryPlatformCurrentContextGLES();
