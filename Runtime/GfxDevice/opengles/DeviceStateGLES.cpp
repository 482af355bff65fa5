/*
 * Caches GL device state so that draws send the driver little beyond what changed. Constant data
 * is written to CPU shadow copies; Flush uploads the changed ones into pool buffers and binds
 * them, and RecordFrameUse stamps those buffers so that a later upload does not overwrite data the
 * GPU may still read. Blend, depth, stencil and raster descriptions are translated once into
 * stored records, and the Apply methods compare record addresses and then fields with the current
 * record. Texture units and vertex arrays are tracked in a similar way. Init has to run before the
 * Apply and Bind methods, since they call GL through the api pointer it sets.
 */
#include "Runtime/GfxDevice/opengles/DeviceStateGLES.h"

#include "Runtime/GfxDevice/opengles/BuffersGLES.h"
#include "Runtime/GfxDevice/opengles/DataBuffersGLES.h"
#include "Runtime/GfxDevice/opengles/GraphicsCapsGLES.h"
#include "Runtime/GfxDevice/opengles/TranslateGLES.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"

#include <algorithm>

namespace
{
    // Not owned: the setter just stores the pointer, and the destructor of the state it points at
    // clears it.
    DeviceStateGLES* s_CurrentState = nullptr;

    bool IsAdvancedOp(int op)
    {
        return op >= 21 && op <= 35;
    }
    bool IsMinMaxOp(int op)
    {
        return op == kBlendOpMin || op == kBlendOpMax;
    }
    // One, zero and add give the source colour unchanged, the same result as blending switched
    // off. FindOrCreateBlend uses this to leave blending disabled where it would change nothing.
    bool IsPlainTarget(const GfxBlendState::RenderTarget& t)
    {
        return t.srcBlend == kBlendOne && t.dstBlend == kBlendZero && t.srcBlendAlpha == kBlendOne &&
               t.dstBlendAlpha == kBlendZero && t.blendOp == kBlendOpAdd && t.blendOpAlpha == kBlendOpAdd;
    }
    bool SameFactors(const DeviceBlendStateGLES::Target& a, const DeviceBlendStateGLES::Target& b)
    {
        return a.srcRGB == b.srcRGB && a.dstRGB == b.dstRGB && a.srcAlpha == b.srcAlpha && a.dstAlpha == b.dstAlpha;
    }
    bool SameEquations(const DeviceBlendStateGLES::Target& a, const DeviceBlendStateGLES::Target& b)
    {
        return a.equationRGB == b.equationRGB && a.equationAlpha == b.equationAlpha;
    }
} // namespace

DeviceStateGLES* GetCurrentDeviceStateGLES()
{
    return s_CurrentState;
}

void SetCurrentDeviceStateGLES(DeviceStateGLES* state)
{
    s_CurrentState = state;
}

// ---------------------------------------------------------------------------------
// Constant-buffer list

ConstantBufferListGLES::~ConstantBufferListGLES()
{
    ReleaseAll();
}

// Linear search that gives the entry's index, or -1. The other methods accept that -1: SetBinding
// and Update ignore it, Get returns null and GetKey returns 0.
int ConstantBufferListGLES::Find(uint64_t key) const
{
    for (size_t i = 0; i < m_Entries.size(); ++i)
        if (m_Entries[i].key == key)
            return int(i);
    return -1;
}

// Returns an index that stays valid until ReleaseAll, because entries are appended and not removed
// one by one. A second call with the same key returns the first entry, with its data replaced if
// data is given.
int ConstantBufferListGLES::FindOrCreate(uint64_t key, const void* data, uint32_t size)
{
    const int found = Find(key);
    if (found >= 0)
    {
        ConstantBufferGLES* r = m_Entries[size_t(found)].record;
        if (data != nullptr)
        {
            // The copy is cut to the shadow's size, so a longer input cannot write past it. Unlike
            // Update, this marks the record changed without comparing the bytes.
            std::memcpy(r->shadow.data(), data, std::min<size_t>(size, r->shadow.size()));
            r->changed = true;
        }
        return found;
    }
    ConstantBufferGLES* r = new ConstantBufferGLES();
    // The upper 32 bits of the key are the buffer size in bytes: key 0x0000004000000007 makes a
    // 64-byte shadow. Two buffers with equal lower halves but different sizes are therefore
    // separate entries.
    const uint32_t keySize = uint32_t(key >> 32);
    // Zero fill gives defined contents to the bytes that a null or shorter data leaves unwritten.
    r->shadow.assign(keySize, 0);
    if (data != nullptr)
        std::memcpy(r->shadow.data(), data, std::min(size, keySize));
    r->buffer = DataBufferPoolGLES::Get().Acquire(keySize, kDataBufferConstantDynamic);
    m_Entries.push_back(Entry{key, r});
    return int(m_Entries.size() - 1);
}

// A binding of -1 unbinds the entry: Flush still uploads its changes but does not bind it, and
// RecordFrameUse passes over it.
void ConstantBufferListGLES::SetBinding(int index, int binding)
{
    if (index >= 0 && binding >= -1 && size_t(index) < m_Entries.size())
        m_Entries[size_t(index)].record->binding = int16_t(binding);
}

// Writes into the shadow alone; the GL buffer follows at the next Flush. Several updates between
// two flushes thus cost one upload.
void ConstantBufferListGLES::Update(int index, uint32_t offset, const void* data, uint32_t size)
{
    if (index < 0 || size_t(index) >= m_Entries.size())
        return;
    ConstantBufferGLES* r = m_Entries[size_t(index)].record;
    // The sum is made in 64 bits because 32 would wrap: offset 0xFFFFFFF0 plus size 32 would
    // become 16 and pass the test. A range that does not fit is dropped whole, not cut.
    if (uint64_t(offset) + size > r->shadow.size())
        return;
    uint8_t* dst = r->shadow.data() + offset;
    // Four-byte values are compared as integers, without a memcmp of variable length. They are
    // read through memcpy because neither pointer has to be aligned. Equal data returns before the
    // record is marked, which saves an upload.
    if (size == 4)
    {
        uint32_t a, b;
        std::memcpy(&a, dst, 4);
        std::memcpy(&b, data, 4);
        if (a == b)
            return;
    }
    else if (std::memcmp(dst, data, size) == 0)
        return;
    std::memcpy(dst, data, size);
    r->changed = true;
}

// An eye of 2 sends each entry's own record; 0 or 1 sends the record linked for that eye, or the
// entry's own where there is no link.
void ConstantBufferListGLES::Flush(ApiGLES& api, int eye, bool skipShared)
{
    for (Entry& e : m_Entries)
    {
        ConstantBufferGLES* record = e.record;
        if (eye != 2)
        {
            // The other eye's flush just before sent every entry both eyes share (one not
            // linked at all among them).
            if (skipShared && e.record->linked[0] == e.record->linked[1])
                continue;
            if (e.record->linked[eye & 1] != nullptr)
                record = e.record->linked[eye & 1];
        }
        if (record->changed)
        {
            const uint32_t size = uint32_t(record->shadow.size());
            // Writing into a buffer the GPU may still read could stall or disturb earlier draws,
            // so it is swapped for another one. Release accepts null and keeps an in-flight buffer
            // pending until its frame is done.
            if (record->buffer == nullptr || record->buffer->IsInFlight())
            {
                DataBufferPoolGLES::Get().Release(record->buffer);
                record->buffer = DataBufferPoolGLES::Get().Acquire(size, kDataBufferConstantDynamic);
            }
            // The whole shadow goes up, not just the changed part, because a buffer fresh from the
            // pool holds none of the earlier contents.
            record->buffer->Upload(0, size, record->shadow.data());
            ++m_Uploads;
            record->changed = false;
        }
        // The slot comes from the entry and the buffer from the record chosen for the eye, so both
        // eyes use the same slot. Binding is done even when nothing was uploaded, since the slot
        // may hold another buffer by now.
        if (e.record->binding >= 0 && record->buffer != nullptr)
            api.BindUniformBuffer(uint32_t(e.record->binding), record->buffer->GetName());
    }
}

// The stamp is the pool's current frame, so this has to run before AdvanceFrame moves to the next
// one. It is what makes IsInFlight true and sends a later Flush to a different buffer.
void ConstantBufferListGLES::RecordFrameUse()
{
    for (Entry& e : m_Entries)
        if (e.record->buffer != nullptr && e.record->binding >= 0)
            e.record->buffer->SetLastUse();
}

void ConstantBufferListGLES::ReleaseAll()
{
    for (Entry& e : m_Entries)
    {
        // Get would create a new pool if the old one was already destroyed, so existence is
        // checked first.
        if (DataBufferPoolGLES::Exists())
            DataBufferPoolGLES::Get().Release(e.record->buffer);
        delete e.record;
    }
    m_Entries.clear();
}

// The pointer belongs to the list and dangles after ReleaseAll.
ConstantBufferGLES* ConstantBufferListGLES::Get(int index) const
{
    return index >= 0 && size_t(index) < m_Entries.size() ? m_Entries[size_t(index)].record : nullptr;
}

uint64_t ConstantBufferListGLES::GetKey(int index) const
{
    return index >= 0 && size_t(index) < m_Entries.size() ? m_Entries[size_t(index)].key : 0;
}

// ---------------------------------------------------------------------------------
// State records

DeviceStateGLES::DeviceStateGLES()
{
    // All ones stands for an unknown name and sampler key, so the first bind on a unit does not
    // match the cache and reaches GL.
    for (Unit& u : textureUnits)
        u = Unit{0xFFFFFFFFu, 0xFFFFFFFFu, 0};
}

DeviceStateGLES::~DeviceStateGLES()
{
    // Another state may have been made current in the meantime; that one is left in place.
    if (s_CurrentState == this)
        s_CurrentState = nullptr;
}

// Builds the full record, then looks it up. The Apply methods rely on equal descriptions giving
// the same address, as they return early on pointer equality.
const DeviceBlendStateGLES* DeviceStateGLES::FindOrCreateBlend(const GfxBlendState& state)
{
    DeviceBlendStateGLES record;
    // Gives padding and any field not set below a fixed value before the record is compared with
    // stored ones.
    std::memset(static_cast<void*>(&record), 0, sizeof(record));
    record.sourceState = state;
    // Separate blending per target counts as enabled even if all targets are plain, because the
    // path that sends a mask for each target is in the enabled branch of ApplyBlendState.
    bool enabled = state.separateMRTBlend != 0;
    for (int i = 0; i < 8; ++i)
    {
        const GfxBlendState::RenderTarget& t = state.renderTarget[i];
        DeviceBlendStateGLES::Target& g = record.targets[i];
        g.srcRGB = uint16_t(TranslateBlendFactorGLES(t.srcBlend));
        g.dstRGB = uint16_t(TranslateBlendFactorGLES(t.dstBlend));
        g.srcAlpha = uint16_t(TranslateBlendFactorGLES(t.srcBlendAlpha));
        g.dstAlpha = uint16_t(TranslateBlendFactorGLES(t.dstBlendAlpha));
        g.equationRGB = uint16_t(TranslateBlendOpGLES(t.blendOp));
        g.equationAlpha = uint16_t(TranslateBlendOpGLES(t.blendOpAlpha));
        // Bit 1 marks min/max and bit 2 an advanced operation, in either the colour or the alpha
        // part. sendEquation tests these bits against the device's capabilities before it sends
        // anything.
        g.mode = uint16_t((IsMinMaxOp(t.blendOp) || IsMinMaxOp(t.blendOpAlpha) ? 1 : 0) |
                          (IsAdvancedOp(t.blendOp) || IsAdvancedOp(t.blendOpAlpha) ? 2 : 0));
        // One target is enough: if just target 5 is not plain, the whole record has blending
        // enabled.
        enabled = enabled || !IsPlainTarget(t);
    }
    record.blendEnabled = enabled;
    // insert adds nothing when an equal record is stored and returns that one instead.
    return &*m_BlendStates.insert(record).first;
}

const DeviceDepthStateGLES* DeviceStateGLES::FindOrCreateDepth(const GfxDepthState& state)
{
    DeviceDepthStateGLES record;
    std::memset(static_cast<void*>(&record), 0, sizeof(record));
    record.sourceState = state;
    record.glFunc = uint16_t(TranslateCompareFunctionGLES(state.depthFunc));
    return &*m_DepthStates.insert(record).first;
}

const DeviceStencilStateGLES* DeviceStateGLES::FindOrCreateStencil(const GfxStencilState& state)
{
    DeviceStencilStateGLES record;
    std::memset(static_cast<void*>(&record), 0, sizeof(record));
    record.sourceState = state;
    // GL values are worked out here once, so ApplyStencilState can pass them on without
    // translating for each draw. The enable flag and both masks are shared by front and back
    // faces.
    StencilStateValuesGLES& g = record.gl;
    g.enabled = state.stencilEnable;
    g.readMask = state.readMask;
    g.writeMask = state.writeMask;
    g.frontFunc = uint16_t(TranslateCompareFunctionGLES(state.stencilFuncFront));
    g.frontPass = uint16_t(TranslateStencilOpGLES(state.stencilPassOpFront));
    g.frontFail = uint16_t(TranslateStencilOpGLES(state.stencilFailOpFront));
    g.frontDepthFail = uint16_t(TranslateStencilOpGLES(state.stencilZFailOpFront));
    g.backFunc = uint16_t(TranslateCompareFunctionGLES(state.stencilFuncBack));
    g.backPass = uint16_t(TranslateStencilOpGLES(state.stencilPassOpBack));
    g.backFail = uint16_t(TranslateStencilOpGLES(state.stencilFailOpBack));
    g.backDepthFail = uint16_t(TranslateStencilOpGLES(state.stencilZFailOpBack));
    return &*m_StencilStates.insert(record).first;
}

const DeviceRasterStateGLES* DeviceStateGLES::FindOrCreateRaster(const GfxRasterState& state)
{
    DeviceRasterStateGLES record;
    std::memset(static_cast<void*>(&record), 0, sizeof(record));
    record.sourceState = state;
    return &*m_RasterStates.insert(record).first;
}

// ---------------------------------------------------------------------------------
// Initialisation

void DeviceStateGLES::Init(ApiGLES& apiObject)
{
    // Set before Reset, which skips the GL reset while this is null.
    api = &apiObject;
    GfxDepthState noDepth;
    noDepth.depthWrite = 0;
    noDepth.depthFunc = kFuncDisabled;
    // Also needed before Reset, which makes this record the current depth state.
    noDepthState = FindOrCreateDepth(noDepth);
    GfxBlendState noColor;
    for (GfxBlendState::RenderTarget& t : noColor.renderTarget)
        t.writeMask = 0;
    noColorWriteState = FindOrCreateBlend(noColor);
    Reset(HandleGLES(), HandleGLES());
    // Zero marks a sampler as not created yet; BindTexture makes each one on first need. Reset
    // leaves this table alone, so sampler objects survive it.
    std::memset(samplers, 0, sizeof(samplers));
    builtinMatricesDirty = true;
    enabledAttributes = 0;
    attributesFirstVertex = 0xFFFFFFFFu;
}

// Forgets what GL was last told and resets GL through the api. The unit, active unit and stencil
// values are set to ones no valid request matches, so the next request is sent.
void DeviceStateGLES::Reset(const HandleGLES& defaultFramebuffer, const HandleGLES& defaultVertexArray)
{
    for (Unit& u : textureUnits)
        u = Unit{0xFFFFFFFFu, 0xFFFFFFFFu, 0};
    activeUnit = 0xFFFFFFFFu;
    stencilRef = -1;
    appliedSRGBWrite = -1;
    usedUnitCount = 0;
    frontFaceFlipped = false;
    enabledAttributes = 0;
    attributesFirstVertex = 0xFFFFFFFFu;
    if (api != nullptr)
        api->ResetState(defaultFramebuffer, defaultVertexArray);
    // These records become current without being applied, so they have to agree with the state
    // ResetState leaves in GL. Where they differ, later Apply calls would skip calls that are
    // needed.
    currentDepth = noDepthState;
    currentBlend = FindOrCreateBlend(GfxBlendState());
    currentStencil = FindOrCreateStencil(GfxStencilState());
    currentRaster = FindOrCreateRaster(GfxRasterState());
    requestedRaster = nullptr;
    scissorEnabled = false;
}

// ---------------------------------------------------------------------------------
// Applying records

void DeviceStateGLES::ApplyBlendState(const DeviceBlendStateGLES* state, int activeTargets)
{
    if (state == nullptr || state == currentBlend)
        return;
    const DeviceBlendStateGLES* previous = currentBlend;
    currentBlend = state;
    const GraphicsCaps& caps = GetGraphicsCaps();
    const GLFunctionsGLES& gl = api->gl;
    auto sendEquation = [&](int target, const DeviceBlendStateGLES::Target& t, bool indexed)
    {
        // An advanced equation covers colour and alpha together, so one value is sent and
        // equationAlpha is not used.
        if (t.mode & 2)
        {
            if (!caps.supportsAdvancedBlendOps)
                return;
            if (indexed && gl.glBlendEquationi)
                gl.glBlendEquationi(GLuint(target), t.equationRGB);
            else
                gl.glBlendEquation(t.equationRGB);
            return;
        }
        if ((t.mode & 1) && !caps.supportsBlendMinMax)
            return;
        if (indexed && gl.glBlendEquationSeparatei)
            gl.glBlendEquationSeparatei(GLuint(target), t.equationRGB, t.equationAlpha);
        else
            gl.glBlendEquationSeparate(t.equationRGB, t.equationAlpha);
    };
    // Mask bits run from red at 8 through green 4 and blue 2 to alpha 1, so a mask of 9 writes red
    // and alpha only.
    auto mask = [](uint8_t m, int bit) { return GLboolean((m & bit) ? GL_TRUE : GL_FALSE); };

    if (state->blendEnabled)
    {
        const bool wasDisabled = previous == nullptr || !previous->blendEnabled;
        if (wasDisabled)
            api->Enable(kGLCapBlend);
        // While blending was off, records became current without their factors and equations being
        // sent, so comparing with the previous one proves nothing and everything is sent again. A
        // change between separate and common blending does the same, as the two use different GL
        // calls. A null previous also lands here, which keeps the comparisons below from reading
        // through it.
        const bool all = wasDisabled || previous->sourceState.separateMRTBlend != state->sourceState.separateMRTBlend;
        if (state->sourceState.separateMRTBlend && gl.glColorMaski && gl.glBlendFuncSeparatei)
        {
            // Zero active targets still sets up target 0, and 8 is the length of the targets
            // array.
            const int count = std::clamp(activeTargets, 1, 8);
            for (int i = 0; i < count; ++i)
            {
                const DeviceBlendStateGLES::Target& t = state->targets[i];
                const DeviceBlendStateGLES::Target* p = previous ? &previous->targets[i] : nullptr;
                const uint8_t m = state->sourceState.renderTarget[i].writeMask;
                if (all || m != previous->sourceState.renderTarget[i].writeMask)
                    gl.glColorMaski(GLuint(i), mask(m, 8), mask(m, 4), mask(m, 2), mask(m, 1));
                if (all || !SameFactors(t, *p))
                    gl.glBlendFuncSeparatei(GLuint(i), t.srcRGB, t.dstRGB, t.srcAlpha, t.dstAlpha);
                if (all || !SameEquations(t, *p))
                    sendEquation(i, t, true);
            }
        }
        else
        {
            // Without separate blending, or without the indexed GL functions, target 0 decides for
            // all draw buffers.
            const DeviceBlendStateGLES::Target& t = state->targets[0];
            const uint8_t m = state->sourceState.renderTarget[0].writeMask;
            if (all || m != previous->sourceState.renderTarget[0].writeMask)
                gl.glColorMask(mask(m, 8), mask(m, 4), mask(m, 2), mask(m, 1));
            if (all || !SameFactors(t, previous->targets[0]))
                gl.glBlendFuncSeparate(t.srcRGB, t.dstRGB, t.srcAlpha, t.dstAlpha);
            if (all || !SameEquations(t, previous->targets[0]))
                sendEquation(0, t, false);
        }
    }
    else
    {
        if (previous == nullptr || previous->blendEnabled)
            api->Disable(kGLCapBlend);
        const uint8_t m = state->sourceState.renderTarget[0].writeMask;
        if (previous == nullptr || m != previous->sourceState.renderTarget[0].writeMask)
            gl.glColorMask(mask(m, 8), mask(m, 4), mask(m, 2), mask(m, 1));
    }
    if (state->sourceState.alphaToMask)
        api->Enable(kGLCapSampleAlphaToCoverage);
    else
        api->Disable(kGLCapSampleAlphaToCoverage);
}

// Compares function and write flag one by one, so switching between two records that differ only
// in depthWrite costs a single glDepthMask.
void DeviceStateGLES::ApplyDepthState(const DeviceDepthStateGLES* state)
{
    if (state == nullptr || state == currentDepth)
        return;
    const DeviceDepthStateGLES* previous = currentDepth;
    currentDepth = state;
    if (previous == nullptr || previous->glFunc != state->glFunc)
        api->gl.glDepthFunc(state->glFunc);
    if (previous == nullptr || previous->sourceState.depthWrite != state->sourceState.depthWrite)
        api->gl.glDepthMask(state->sourceState.depthWrite ? GL_TRUE : GL_FALSE);
}

void DeviceStateGLES::ApplyRasterState(const DeviceRasterStateGLES* state)
{
    if (state == nullptr || state == currentRaster)
        return;
    const DeviceRasterStateGLES* previous = currentRaster;
    currentRaster = state;
    const GfxRasterState& s = state->sourceState;
    if (previous == nullptr || previous->sourceState.cullMode != s.cullMode)
        api->SetCullMode(s.cullMode);
    // Clamping is the opposite of clipping: depthClip on turns GL's depth clamp off. The
    // capability is checked first because enabling an unknown one is a GL error.
    if (GetGraphicsCapsGLES().hasDepthClamp && (previous == nullptr || previous->sourceState.depthClip != s.depthClip))
    {
        if (s.depthClip)
            api->Disable(kGLCapDepthClamp);
        else
            api->Enable(kGLCapDepthClamp);
    }
    if (previous == nullptr || previous->sourceState.depthBias != s.depthBias ||
        previous->sourceState.slopeScaledDepthBias != s.slopeScaledDepthBias)
    {
        // GL takes the slope factor first and the constant units second. The capability is
        // switched off when both are zero, as the offset would then add nothing.
        api->gl.glPolygonOffset(s.slopeScaledDepthBias, s.depthBias);
        if (s.depthBias != 0.0f || s.slopeScaledDepthBias != 0.0f)
            api->Enable(kGLCapPolygonOffsetFill);
        else
            api->Disable(kGLCapPolygonOffsetFill);
    }
}

void DeviceStateGLES::ApplyStencilState(const DeviceStencilStateGLES* state, int reference)
{
    // The reference value is not part of the record, so it is compared too: the same record with
    // reference 2 after 1 is sent again. After Reset stencilRef is -1, which lets the first real
    // reference through.
    if (state == nullptr || (state == currentStencil && reference == stencilRef))
        return;
    currentStencil = state;
    api->SetStencilState(state, state->gl, reference);
    stencilRef = reference;
}

// ---------------------------------------------------------------------------------
// Texture units

void DeviceStateGLES::BindTexture(uint32_t name, uint32_t target, uint32_t unit, uint32_t samplerKey)
{
    // The cast turns a huge unit such as 0xFFFFFFFF into -1, which passes the first test; the
    // unsigned comparison with 64 catches it.
    if (int(unit) >= GetGraphicsCaps().maxTextureUnits || unit >= 64)
    {
        DebugStringToFile("OpenGL Error: Invalid texture unit!", "Runtime/GfxDevice/opengles/DeviceStateGLES", __LINE__,
                          kLogMessageFlagError);
        return;
    }
    // Texture binds act on GL's active unit, so it is switched first, and only when it differs
    // from the last one set.
    if (activeUnit != unit)
    {
        api->ActiveTexture(unit);
        activeUnit = unit;
    }
    Unit& u = textureUnits[unit];
    // Handled before the texture name is compared, so a change of sampler alone still takes effect
    // although the texture bind is then skipped.
    if (u.samplerKey != samplerKey && (GetGraphicsCaps().shaderCaps & 0x4000) != 0)
    {
        uint32_t sampler = 0;
        // Keys of 512 and above have no slot in the table and bind sampler 0, with which GL uses
        // the texture's own parameters.
        if (samplerKey < 512)
        {
            // Each lower pair of key bits is one setting: key 27 is binary 00 01 10 11 and passes
            // 3, 2, 1 and 0 in that order. The object is kept, so later binds with the key reuse
            // it.
            if (samplers[samplerKey] == 0)
                samplers[samplerKey] = api->CreateSampler(target, samplerKey & 3, (samplerKey >> 2) & 3,
                                                          (samplerKey >> 4) & 3, (samplerKey >> 6) & 3, 0, true);
            sampler = samplers[samplerKey];
        }
        api->BindSampler(unit, sampler);
        u.samplerKey = samplerKey;
    }
    // A unit at or above the used count is bound without looking at the cached name; below it, a
    // matching name ends the call.
    if (unit >= usedUnitCount)
        usedUnitCount = unit + 1;
    else if (u.name == name)
        return;
    api->BindTexture(unit, name, target);
    u.name = name;
    u.target = target;
}

// GL may give a deleted texture's name to a new one. Without this the cache would take the new
// texture for the old one and skip its bind.
void DeviceStateGLES::ForgetTexture(uint32_t name)
{
    for (Unit& u : textureUnits)
        if (u.name == name)
            u.name = 0xFFFFFFFFu;
}

// ---------------------------------------------------------------------------------
// Vertex attributes

void DeviceStateGLES::SetVertexAttributes(uint32_t channelMask, const VertexChannelsInfo& channels,
                                          GfxBuffer* const* vertexBuffers, const uint32_t* strides, int extraStream,
                                          uint32_t firstVertex, GfxBuffer* extraStreamBuffer)
{
    // The smaller of the device's limit and the api's own maximum bounds both the loop and the
    // disable mask.
    const int maxAttributes = std::min<int>(GetGraphicsCapsGLES().maxVertexAttributes, ApiGLES::kMaxVertexAttributes);
    uint32_t set = 0;
    int index = 0;
    for (int channel = 0; channel < kShaderChannelCount; ++channel)
    {
        if (!(channelMask & (1u << channel)))
            continue;
        // Attributes are numbered by the set bits of the mask, and the count moves on even if the
        // channel is then skipped. Mask binary 1011 gives channels 0, 1 and 3 attributes 0, 1 and
        // 2; channel 3 keeps 2 even when channel 1 has no data.
        const int attribute = index++;
        const ChannelInfo& c = channels.channels[channel];
        if (c.IsZero() || int(c.stream) > extraStream)
            continue;
        GfxBuffer* buffer = nullptr;
        uint32_t stride = 0;
        uint32_t divisor = 0;
        if (int(c.stream) == extraStream)
        {
            buffer = extraStreamBuffer;
            // With no extra buffer the attribute stays out of the set mask, so the array is
            // switched off below if it was on. An ordinary stream without a buffer is still set,
            // with name 0.
            if (buffer == nullptr)
                continue;
            stride = buffer->GetStride();
        }
        else
        {
            buffer = vertexBuffers ? vertexBuffers[c.stream] : nullptr;
            // Strides passed by the caller win over the buffer's own.
            stride = strides ? strides[c.stream] : (buffer ? buffer->GetStride() : 0);
            // A set bit in instanceStreams makes the stream advance once per instance instead of
            // once per vertex.
            divisor = (instanceStreams >> c.stream) & 1u;
        }
        if (attribute >= maxAttributes)
        {
            LogPrintf("OpenGL warning: Trying to bind too many vertex attributes (got %i max is %i).\n", attribute,
                      maxAttributes);
            continue;
        }
        const uint32_t name = buffer ? static_cast<BufferGLES*>(buffer)->GetNativeName() : 0;
        // firstVertex is folded into the offset for vertex data: vertex 100 with stride 32 and
        // channel offset 12 gives 3212. Instanced data does not move with the first vertex, so it
        // stays at 12.
        api->SetVertexAttrib(uint32_t(attribute), name, c.format, c.dimension & 0xF, stride,
                             (divisor != 0 ? 0 : uint64_t(firstVertex) * stride) + c.offset, divisor);
        set |= 1u << attribute;
    }
    // Attribute 0 is never disabled; only arrays GL may still have on are visited.
    const uint32_t unused = api->MaybeEnabledVertexAttribs() & ~set & ~1u & ((1u << maxAttributes) - 1);
    // Each pass handles the lowest set bit and then clears it. The loop ends at zero, for which
    // __builtin_ctz has no defined result.
    for (uint32_t bits = unused; bits != 0; bits &= bits - 1)
        api->DisableVertexAttrib(uint32_t(__builtin_ctz(bits)));
    enabledAttributes = set;
}
