#pragma once
// DeviceStateGLES: the OpenGL ES device's render-state cache. Every engine state
// description (blend, depth, stencil, raster) is translated once into a GL-ready record,
// kept for the life of the device in an ordered set keyed by the description's bytes, and
// applied by comparing with the record currently applied, so that a draw that does not
// change state makes no GL call. Also the texture-unit and sampler caches, the vertex
// attribute setup of draws, and the list of constant buffers (uniform buffers with CPU
// shadow copies) that stereo rendering and constant-buffer updates write into.
//
// Ownership: one per device (inside GfxDeviceGLES), published as the current device state.
// Records live until the device is destroyed; pointers to them stay valid.
// Threading: the device thread only. The caches are valid for the current GL context:
// Reset runs on every context activation and InvalidateState.
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/opengles/ApiGLES.h"
#include "Runtime/Math/Rect.h"

#include <cstdint>
#include <cstring>
#include <set>
#include <vector>

class DataBufferGLES;
class GfxBuffer;

struct DeviceBlendStateGLES : DeviceBlendState
{
    struct Target
    {
        uint16_t srcRGB, dstRGB, srcAlpha, dstAlpha, equationRGB, equationAlpha;
        uint16_t mode; // bit 0 min or max, bit 1 an advanced equation
    };
    Target targets[8];
    bool blendEnabled;
};

struct DeviceDepthStateGLES : DeviceDepthState
{
    uint16_t glFunc;
};

struct DeviceStencilStateGLES : DeviceStencilState
{
    StencilStateValuesGLES gl;
};

struct DeviceRasterStateGLES : DeviceRasterState
{
};

// Records are ordered by the bytes of their engine description, as 32-bit words compared
// last word first.
template <class Record> struct DescriptionLessGLES
{
    bool operator()(const Record& a, const Record& b) const
    {
        constexpr size_t kWords = (sizeof(a.sourceState) + 3) / 4;
        uint32_t wa[kWords] = {}, wb[kWords] = {};
        std::memcpy(wa, &a.sourceState, sizeof(a.sourceState));
        std::memcpy(wb, &b.sourceState, sizeof(b.sourceState));
        for (size_t i = kWords; i-- > 0;)
            if (wa[i] != wb[i])
                return wa[i] < wb[i];
        return false;
    }
};

// One uniform buffer of the constant-buffer list: a CPU shadow and a pooled GL buffer.
struct ConstantBufferGLES
{
    ConstantBufferGLES* linked[2] = {nullptr, nullptr}; // per-eye buffers (stereo)
    std::vector<uint8_t> shadow;
    DataBufferGLES* buffer = nullptr;
    int16_t binding = -1;
    bool changed = true;
};

class ConstantBufferListGLES
{
  public:
    ConstantBufferListGLES() = default;
    ~ConstantBufferListGLES();
    ConstantBufferListGLES(const ConstantBufferListGLES&) = delete;
    ConstantBufferListGLES& operator=(const ConstantBufferListGLES&) = delete;

    // key = size << 32 | name ID.
    static uint64_t MakeKey(uint32_t size, uint32_t nameID) { return (uint64_t(size) << 32) | nameID; }
    int FindOrCreate(uint64_t key, const void* data, uint32_t size);
    int Find(uint64_t key) const;
    void SetBinding(int index, int binding);
    // Compares first; copies and flags the entry only when the bytes differ.
    void Update(int index, uint32_t offset, const void* data, uint32_t size);
    // Uploads changed entries and binds those with a binding. eye 2 the mono records,
    // 0/1 the linked per-eye records; skipShared skips entries whose eyes share a record.
    void Flush(ApiGLES& api, int eye, bool skipShared);
    void RecordFrameUse();
    void ReleaseAll();

    size_t Size() const { return m_Entries.size(); }
    ConstantBufferGLES* Get(int index) const;
    uint64_t GetKey(int index) const;
    // Uploads of shadows to GL since construction (tests and statistics).
    uint64_t UploadCount() const { return m_Uploads; }

  private:
    struct Entry
    {
        uint64_t key;
        ConstantBufferGLES* record;
    };
    std::vector<Entry> m_Entries;
    uint64_t m_Uploads = 0;
};

class DeviceStateGLES
{
  public:
    DeviceStateGLES();
    ~DeviceStateGLES();
    DeviceStateGLES(const DeviceStateGLES&) = delete;
    DeviceStateGLES& operator=(const DeviceStateGLES&) = delete;

    // Creates the fixed records, then Reset; clears the sampler slots.
    void Init(ApiGLES& api);
    // Everything cached counts as stale; GL is brought to the defaults (ApiGLES::ResetState)
    // and the default records become current.
    void Reset(const HandleGLES& defaultFramebuffer, const HandleGLES& defaultVertexArray);

    const DeviceBlendStateGLES* FindOrCreateBlend(const GfxBlendState& state);
    const DeviceDepthStateGLES* FindOrCreateDepth(const GfxDepthState& state);
    const DeviceStencilStateGLES* FindOrCreateStencil(const GfxStencilState& state);
    const DeviceRasterStateGLES* FindOrCreateRaster(const GfxRasterState& state);

    void ApplyBlendState(const DeviceBlendStateGLES* state, int activeTargets);
    void ApplyDepthState(const DeviceDepthStateGLES* state);
    void ApplyRasterState(const DeviceRasterStateGLES* state);
    void ApplyStencilState(const DeviceStencilStateGLES* state, int reference);

    // Binds on a unit; logs "OpenGL Error: Invalid texture unit!" beyond the device's units.
    void BindTexture(uint32_t name, uint32_t target, uint32_t unit, uint32_t samplerKey);
    // Forgets every unit holding `name`.
    void ForgetTexture(uint32_t name);

    // Binds the vertex streams of a draw: the n-th set bit of channelMask is attribute n.
    void SetVertexAttributes(uint32_t channelMask, const VertexChannelsInfo& channels, GfxBuffer* const* vertexBuffers,
                             const uint32_t* strides, int extraStream, uint32_t firstVertex,
                             GfxBuffer* extraStreamBuffer);

    ApiGLES* api = nullptr;
    bool builtinMatricesDirty = true;
    ConstantBufferListGLES constantBuffers;
    struct Unit
    {
        uint32_t name;
        uint32_t samplerKey;
        uint32_t target;
    };
    Unit textureUnits[64];
    uint32_t usedUnitCount = 0;
    uint32_t activeUnit = 0xFFFFFFFFu;
    uint32_t samplers[512] = {};
    const DeviceDepthStateGLES* currentDepth = nullptr;
    const DeviceStencilStateGLES* currentStencil = nullptr;
    const DeviceBlendStateGLES* currentBlend = nullptr;
    const DeviceRasterStateGLES* currentRaster = nullptr;
    // The raster record the device was last asked for: the current one may be a variant with the
    // global depth bias or a forced cull mode, which must not be applied over again.
    const DeviceRasterStateGLES* requestedRaster = nullptr;
    const DeviceDepthStateGLES* noDepthState = nullptr;
    const DeviceBlendStateGLES* noColorWriteState = nullptr;
    RectInt viewport;
    RectInt scissor;
    int stencilRef = -1;
    bool frontFaceFlipped = false;
    bool scissorEnabled = false;
    int appliedSRGBWrite = -1;
    bool requestedSRGBWrite = false;
    bool forbidSRGBWrite = false;
    // Vertex attributes set by the last SetVertexAttributes (bit i = attribute i).
    uint32_t enabledAttributes = 0;
    // The base vertex the attributes were last set up with (devices without base-vertex draws).
    uint32_t attributesFirstVertex = 0xFFFFFFFFu;
    // The streams that advance once per instance (SetInstanceVertexStreams); the base vertex
    // never moves them.
    uint32_t instanceStreams = 0;

  private:
    std::set<DeviceBlendStateGLES, DescriptionLessGLES<DeviceBlendStateGLES>> m_BlendStates;
    std::set<DeviceDepthStateGLES, DescriptionLessGLES<DeviceDepthStateGLES>> m_DepthStates;
    std::set<DeviceStencilStateGLES, DescriptionLessGLES<DeviceStencilStateGLES>> m_StencilStates;
    std::set<DeviceRasterStateGLES, DescriptionLessGLES<DeviceRasterStateGLES>> m_RasterStates;
};

// The device state of the initialised device (null before).
DeviceStateGLES* GetCurrentDeviceStateGLES();
void SetCurrentDeviceStateGLES(DeviceStateGLES* state);
