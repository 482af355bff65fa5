/*
 * Turns the state values and programs stored in a pass into what the device draws with. A state
 * value is a constant or names a property; it is resolved against two property sheets, limited to
 * its range and built into device state sets, which ShaderState caches by key. The first cached
 * set also serves the blend support check and stands in for an unknown key. Apply picks a
 * sub-program per stage, hands programs and parameter values to the device, then binds cached or
 * newly built states. CollectStateProperties must run before Apply, as it sets the flag that
 * forces new states.
 */
#include "Runtime/Shaders/ShaderImpl/ShaderPass.h"

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/GfxDevice/GpuProgramParamRecord.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderImpl/ShaderImpl.h"
#include "Runtime/Shaders/ShaderImpl/RenderStateBlock.h"
#include "Runtime/Shaders/ShaderImpl/ShaderProgram.h"
#include "Runtime/Shaders/ShaderImpl/ShaderPropertyLookup.h"
#include "Runtime/Shaders/ShaderImpl/SubShader.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Core/HashFunctions.h"
#include "Runtime/Core/Services/CameraServices.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>

KOLVI_SERVICE(GrabPassService, NullGrabPassService, Subsystem::kCameras)

namespace
{
    // A constant never touches the sheets, so they matter only for values that name a property.
    // The lookup result is dereferenced directly, which relies on FindShaderFloat yielding a
    // readable float for the property.
    float Resolve(const ShaderStateValue& v, const ShaderPropertySheet* sheet, const ShaderPropertySheet* sheet2)
    {
        if (v.IsConstant())
            return v.value;
        ShaderPropertyValueRef ref = FindShaderFloat(sheet, sheet2, v.property);
        return *static_cast<const float*>(ref.value);
    }

    // A state value as an integer, truncated toward zero. A material property may hold any
    // float: beyond the integer range the value saturates and NaN gives 0, where a plain
    // conversion is undefined (and on this hardware gives the lowest integer, so a huge
    // blend operation clamped to 0 instead of its maximum).
    int TruncateStateValue(float value)
    {
        // NaN is the one value that does not equal itself.
        if (!(value == value))
            return 0;
        // The bound is 2^31, which a float holds exactly; INT_MAX itself has no float form and
        // would round up to this same number. Hence the comparison includes equality.
        if (value >= 2147483648.0f)
            return INT_MAX;
        if (value <= -2147483648.0f)
            return INT_MIN;
        return int(value);
    }

    // The result lies in 0 to max. With max 10, 12.7 truncates to 12 and gives 10, 0.9 gives 0 and
    // -3 gives 0.
    int ResolveClamped(const ShaderStateValue& v, const ShaderPropertySheet* a, const ShaderPropertySheet* b, int max)
    {
        int value = TruncateStateValue(Resolve(v, a, b));
        return value <= 0 ? 0 : std::min(value, max);
    }

    // A mask keeps the low byte of its truncated value (300 gives 44), as the device takes it.
    uint8_t ResolveMask(const ShaderStateValue& v, const ShaderPropertySheet* a, const ShaderPropertySheet* b)
    {
        // The detour through unsigned makes negative values wrap in a defined way: -1 becomes
        // 0xFFFFFFFF and gives 255.
        return uint8_t(uint32_t(TruncateStateValue(Resolve(v, a, b))) & 0xFFu);
    }

    // An operation that names a property never counts as default, even if the property would
    // resolve to 8 or 0, because no sheet is consulted here.
    bool IsDefaultOp(const StencilOpValues& op)
    {
        return op.comp.IsConstant() && op.comp.value == 8 && op.pass.IsConstant() && op.pass.value == 0 &&
               op.fail.IsConstant() && op.fail.value == 0 && op.zFail.IsConstant() && op.zFail.value == 0;
    }
} // namespace

// Every blend value starts as constant 0; the build replaces each one the stored pass has.
ShaderState::ShaderState() = default;

ShaderState::~ShaderState()
{
    // Gives back the reference that SetStageProgram took for each stage.
    for (ShaderProgram*& program : programs)
        if (program != nullptr)
        {
            program->Release();
            program = nullptr;
        }
}

GfxBlendState ShaderState::ResolveBlendState(const ShaderPropertySheet* a, const ShaderPropertySheet* b) const
{
    GfxBlendState blendDesc;
    // Without separate blending only target 0 is resolved and the others keep the values
    // GfxBlendState starts with. In each row, columns 0 to 3 are the blend factors, 4 and 5 the
    // operations and 6 the write mask.
    int targets = separateBlend ? 8 : 1;
    for (int t = 0; t < targets; ++t)
    {
        GfxBlendState::RenderTarget& rt = blendDesc.renderTarget[t];
        rt.srcBlend = uint8_t(ResolveClamped(blend[t][0], a, b, 10));
        rt.dstBlend = uint8_t(ResolveClamped(blend[t][1], a, b, 10));
        rt.srcBlendAlpha = uint8_t(ResolveClamped(blend[t][2], a, b, 10));
        rt.dstBlendAlpha = uint8_t(ResolveClamped(blend[t][3], a, b, 10));
        rt.blendOp = uint8_t(ResolveClamped(blend[t][4], a, b, 35));
        rt.blendOpAlpha = uint8_t(ResolveClamped(blend[t][5], a, b, 35));
        rt.writeMask = uint8_t(ResolveClamped(blend[t][6], a, b, 15));
    }
    blendDesc.separateMRTBlend = separateBlend ? 1 : 0;
    // Compared before any truncation, so 0.5 switches it on although it would truncate to 0. The
    // depth write value is treated the same way.
    blendDesc.alphaToMask = Resolve(alphaToMask, a, b) != 0 ? 1 : 0;
    return blendDesc;
}

DeviceStateSet ShaderState::CreateDeviceStates(int key, const ShaderPropertySheet* a,
                                               const ShaderPropertySheet* b) const
{
    const GfxBlendState blendDesc = ResolveBlendState(a, b);
    GfxDepthState depthDesc;
    depthDesc.depthWrite = Resolve(zWrite, a, b) != 0 ? 1 : 0;
    depthDesc.depthFunc = uint8_t(ResolveClamped(zTest, a, b, 8));
    GfxRasterState rasterDesc;
    rasterDesc.cullMode = ResolveClamped(culling, a, b, 2);
    // The units are cut to a whole number (1.9 gives 1), while the slope factor below keeps its
    // fraction.
    rasterDesc.depthBias = float(TruncateStateValue(Resolve(offsetUnits, a, b)));
    rasterDesc.slopeScaledDepthBias = Resolve(offsetFactor, a, b);
    rasterDesc.depthClip = uint8_t(ResolveClamped(zClip, a, b, 1));
    GfxStencilState stencilDesc;
    stencilDesc.readMask = ResolveMask(stencilReadMask, a, b);
    stencilDesc.writeMask = ResolveMask(stencilWriteMask, a, b);
    const StencilOpValues* front = &stencilOpFront;
    const StencilOpValues* back = &stencilOpBack;
    // A non-default general operation replaces the front or back one depending on the resolved
    // cull mode: 0 replaces both, 1 the back, 2 the front. With cull mode 2 the back side
    // therefore still uses stencilOpBack. This needs the cull mode resolved first.
    if (!IsDefaultOp(stencilOp))
    {
        if (rasterDesc.cullMode == 0)
            front = back = &stencilOp;
        else if (rasterDesc.cullMode == 1)
            back = &stencilOp;
        else
            front = &stencilOp;
    }
    auto fill = [&](const StencilOpValues* op, uint8_t& func, uint8_t& pass, uint8_t& fail, uint8_t& zfail)
    {
        // A default side leaves its part of the description as constructed. One non-default side
        // is enough to enable the stencil for the whole state.
        if (IsDefaultOp(*op))
            return;
        func = uint8_t(ResolveClamped(op->comp, a, b, 8));
        pass = uint8_t(ResolveClamped(op->pass, a, b, 7));
        fail = uint8_t(ResolveClamped(op->fail, a, b, 7));
        zfail = uint8_t(ResolveClamped(op->zFail, a, b, 7));
        stencilDesc.stencilEnable = 1;
    };
    fill(front, stencilDesc.stencilFuncFront, stencilDesc.stencilPassOpFront, stencilDesc.stencilFailOpFront,
         stencilDesc.stencilZFailOpFront);
    fill(back, stencilDesc.stencilFuncBack, stencilDesc.stencilPassOpBack, stencilDesc.stencilFailOpBack,
         stencilDesc.stencilZFailOpBack);
    DeviceStateSet set;
    set.key = key;
    // Without a device the set carries just its key. IsBlendSupported allows for that by testing
    // the blend pointer before it reads the description.
    if (HasGfxDevice())
    {
        GfxDevice& device = GetGfxDevice();
        set.blend = device.CreateBlendState(blendDesc);
        set.depth = device.CreateDepthState(depthDesc);
        set.raster = device.CreateRasterState(rasterDesc);
        set.stencil = device.CreateStencilState(stencilDesc);
    }
    return set;
}

bool ShaderState::GetOrCreateDeviceStates(int key, const ShaderPropertySheet* sheet, const ShaderPropertySheet* sheet2)
{
    // Only the key is compared, not the sheets, so an existing entry is returned to later draws as
    // it was first built. The result tells whether a new entry was made. Keys stay unique, and the
    // first one prepared remains at the front.
    for (const DeviceStateSet& set : deviceStates)
        if (set.key == key)
            return false;
    deviceStates.push_back(CreateDeviceStates(key, sheet, sheet2));
    return true;
}

void ShaderState::CollectStateProperties(const ShaderPropertySheet* defaults, std::vector<int32_t>& shaderList)
{
    stateProperties.clear();
    hasMissingStateProperty = false;
    auto visit = [&](const ShaderStateValue& v)
    {
        // -1 marks a constant. The unsigned comparison also skips other negative ids, which turn
        // into values far above the limit, along with ids from 0x40000000 up.
        if (v.property == -1 || uint32_t(v.property) >= 0x40000000u)
            return;
        if (std::find(stateProperties.begin(), stateProperties.end(), v.property) == stateProperties.end())
            stateProperties.push_back(v.property);
        // One property without a default is enough to set the flag, and so is a null defaults
        // sheet. Apply then builds the states for each draw from the actual material instead of
        // using the cache.
        if (defaults == nullptr || !defaults->HasProperty(FastPropertyName::FromIndex(v.property)))
            hasMissingStateProperty = true;
    };
    // Visits the same number of targets as ResolveBlendState, so properties of rows that are not
    // resolved do not enter the list.
    for (int t = 0; t < (separateBlend ? 8 : 1); ++t)
        for (const ShaderStateValue& v : blend[t])
            visit(v);
    // stencilRef is not visited: it is no part of a cached state set, and Apply resolves it for
    // each draw.
    for (const ShaderStateValue* v : {&alphaToMask, &zWrite, &zTest, &culling, &offsetUnits, &offsetFactor, &zClip,
                                      &stencilReadMask, &stencilWriteMask})
        visit(*v);
    for (const StencilOpValues* op : {&stencilOp, &stencilOpFront, &stencilOpBack})
        for (const ShaderStateValue* v : {&op->comp, &op->pass, &op->fail, &op->zFail})
            visit(*v);
    // The shader's list is shared by its passes, so ids are merged into it without duplicates,
    // whereas the pass's own list was rebuilt from empty.
    for (int32_t id : stateProperties)
        if (std::find(shaderList.begin(), shaderList.end(), id) == shaderList.end())
            shaderList.push_back(id);
}

void ShaderState::SetStageProgram(int stage, ShaderProgram* program)
{
    // A rejected program leaves the stage's slot as it was and marks the whole state unsupported,
    // which makes IsBlendSupported refuse it.
    if (program == nullptr || !program->IsKeywordDependent())
    {
        unsupported = true;
        return;
    }
    // The sets are copied while the program's list is locked; the unlock must follow the loop, as
    // the loop reads the locked list itself.
    for (const ShaderKeywordSet& set : program->LockMissingKeywordSets())
        missingVariants.push_back(set);
    program->UnlockMissingKeywordSets();
    // The new reference is taken before the old one is dropped. If the same program is set again
    // and the slot held its last reference, the reverse order would destroy it.
    program->AddRef();
    if (programs[stage] != nullptr)
        programs[stage]->Release();
    programs[stage] = program;
    program->UpdateShadowVariantFlag();
}

void ShaderState::RemoveMissingVariants()
{
    if (missingVariants.empty())
        return;
    for (ShaderProgram* program : programs)
        if (program != nullptr)
        {
            // The sets are taken out of every stage, not just the one that lacked them, so the
            // stages keep offering matching variants. A stage left with nothing makes the state
            // unsupported.
            program->RemoveSubPrograms(missingVariants);
            if (program->GetSubProgramCount() == 0)
                unsupported = true;
        }
}

bool ShaderState::IsBlendSupported() const
{
    if (unsupported)
        return false;
    const GraphicsCaps& caps = GetGraphicsCaps();
    // The operations entry 0 resolved, those a property names too; without a device entry 0
    // holds no description, and the same values come from the global sheet it was made with.
    const ShaderPropertySheet* global = &GetDefaultPassContext().properties;
    // Only the first cached entry is examined; entries made for other keys do not influence the
    // answer.
    const GfxBlendState entry0 = !deviceStates.empty() && deviceStates.front().blend != nullptr
                                     ? deviceStates.front().blend->sourceState
                                     : ResolveBlendState(global, global);
    const bool separate = entry0.separateMRTBlend != 0;
    if (separate && !caps.supportsSeparateRenderTargetBlend)
        return false;
    for (int t = 0; t < (separate ? 8 : 1); ++t)
    {
        const int c = entry0.renderTarget[t].blendOp;
        const int d = entry0.renderTarget[t].blendOpAlpha;
        // Operations 3 and 4 need min/max support, for colour or alpha alike.
        if ((c == 3 || c == 4 || d == 3 || d == 4) && !caps.supportsBlendMinMax)
            return false;
        if (c >= 5 && c <= 20 && !caps.supportsLogicalBlendOps)
            return false;
        // Operations 21 to 35 need their own capability and the same operation for colour and
        // alpha. 21 with 21 passes on a capable device, 21 with 0 never does.
        if (c >= 21 && c <= 35 && !(c == d && caps.supportsAdvancedBlendOps))
            return false;
        // Catches the mirrored case the test above misses: colour 0 with alpha 21.
        if (c != d && d >= 21 && d <= 35)
            return false;
    }
    return true;
}

// Fills out with one sub-program per stage for the keywords. Returns 0 when out can be used, 1
// when the caller must draw with the error shader, and 2 when the draw must be dropped because the
// shader was queued for a rebuild. A stage without a program stays null.
int ShaderState::SelectSubPrograms(Shader* shader, ShaderSubProgram* out[6], const ShaderKeywordSet& keywords)
{
    int retries = 0;
    bool missing = false, failed = false;
    for (;;)
    {
        bool restart = false;
        for (int stage = 0; stage < 6 && !restart; ++stage)
        {
            out[stage] = nullptr;
            if (programs[stage] == nullptr)
                continue;
            ShaderKeywordSet tried;
            int status = 0;
            ShaderSubProgram* sub = programs[stage]->FindSubProgram(keywords, &tried, status);
            if (status == 2)
            {
                // Status 2 means the variant is missing. It is recorded in every stage's program,
                // together with the set that was tried in its place, so that no stage goes on with
                // a combination another one lacks.
                for (ShaderProgram* program : programs)
                    if (program != nullptr)
                    {
                        program->AddMissingKeywordSet(keywords);
                        if (sub != nullptr)
                            program->AddMissingKeywordSet(tried);
                    }
                // Picks already made for earlier stages belong to the combination just given up,
                // so all are cleared before the search starts again.
                for (int i = 0; i < 6; ++i)
                    out[i] = nullptr;
                missing = true;
                ++retries;
                // Nine misses each restart the search at stage 0; the tenth marks the call as
                // failed, which bounds the number of retries.
                if (retries <= 9)
                    restart = true;
                else
                    failed = true;
                continue;
            }
            out[stage] = sub;
        }
        if (restart)
            continue;
        if (missing)
        {
            // Gathers what each stage recorded into one list without duplicates, reading each
            // program's list only between its lock and unlock.
            for (ShaderProgram* program : programs)
                if (program != nullptr)
                {
                    for (const ShaderKeywordSet& set : program->LockMissingKeywordSets())
                        if (std::find(missingVariants.begin(), missingVariants.end(), set) == missingVariants.end())
                            missingVariants.push_back(set);
                    program->UnlockMissingKeywordSets();
                }
            bool anyHeld = false;
            for (ShaderProgram* program : programs)
                if (program != nullptr && program->HasAnyKeywordSet(missingVariants))
                    anyHeld = true;
            // If a program still holds one of the missing sets, the sets are removed and the
            // search runs once more on what is left. If none does, the picks already made stand.
            if (anyHeld)
            {
                RemoveMissingVariants();
                if (retries > 9)
                {
                    Shader::QueueForRebuild(shader);
                    return 2;
                }
                // Removal can empty a stage and so make the state unsupported; searching again
                // would then be pointless.
                failed |= unsupported;
                // `missing` stays set: a set found after the retry still lacked a variant.
                if (!failed)
                    continue;
            }
            failed |= unsupported;
        }
        break;
    }
    if (failed)
    {
        Shader::QueueForRebuild(shader);
        return 2;
    }
    // From here on only a pick without a vertex sub-program is in question. It is accepted unless
    // the fragment program is GLSL, which leads to the error shader, or to a rebuild if a variant
    // was missing on the way.
    if (out[1] != nullptr)
        return 0;
    if (out[2] == nullptr || out[2]->GetGpuProgram() == nullptr)
        return 0;
    if (out[2]->GetGpuProgram()->GetKind() == kGpuProgramKindGLSL)
    {
        if (missing)
        {
            Shader::QueueForRebuild(shader);
            return 2;
        }
        return 1;
    }
    return 0;
}

// ---------------------------------------------------------------------------------------

ShaderPass::ShaderPass() = default;
ShaderPass::~ShaderPass() = default;

// Deletes the pass when the last reference goes, so the caller must not touch it afterwards and
// the pass has to live on the heap.
void ShaderPass::Release()
{
    if (--m_RefCount == 0)
        delete this;
}

// A pass without a LightMode tag gets 0, a known tag its index in kPassTypes, and an unknown one
// kPassNeverExecuted. Reads tags, so these must be filled in first.
void ShaderPass::ComputeLightModeAndFlags()
{
    state.lightMode = 0;
    auto it = tags.find(shadertag::kLightMode);
    if (it != tags.end())
    {
        state.lightMode = kPassNeverExecuted;
        for (int i = 0; i < kPassTypeCount; ++i)
            if (shadertag::kPassTypes[i] == it->second)
            {
                state.lightMode = i;
                break;
            }
    }
    passFlags = 0;
    // Upper-cases a copy of the tag's text, ASCII letters only, and looks for the needle anywhere
    // in it. The needle must therefore be in capitals itself; "SoftVegetation" within a longer
    // text still matches.
    auto upperContains = [this](ShaderTagID key, const char* needle)
    {
        auto found = tags.find(key);
        if (found == tags.end())
            return false;
        std::string text = GetShaderTagName(found->second);
        for (char& ch : text)
            if (ch >= 'a' && ch <= 'z')
                ch = char(ch - 32);
        return text.find(needle) != std::string::npos;
    };
    if (upperContains(shadertag::kRequireOptions, "SOFTVEGETATION"))
        passFlags |= 1;
    // The two bits are independent, so a pass with both options ends up with 3.
    if (upperContains(shadertag::kPassFlags, "ONLYDIRECTIONAL"))
        passFlags |= 2;
}

bool ShaderPass::HasShadowVariants() const
{
    for (ShaderProgram* program : state.programs)
        if (program != nullptr && program->HasShadowVariants())
            return true;
    return false;
}

// Grab passes need no programs and are accepted at once. A normal pass needs a vertex and a
// fragment program before its blend operations are checked; other types are refused.
bool ShaderPass::IsSupported(const char* shaderName) const
{
    if (type == kShaderPassGrab)
        return true;
    if (type != kShaderPassNormal)
        return false;
    if (state.programs[1] == nullptr)
    {
        LogPrintf("WARNING: Shader ");
        LogPrintf("Unsupported: '%s' - Pass '%s' has no vertex shader\n", shaderName, name.c_str());
        return false;
    }
    if (state.programs[2] == nullptr)
    {
        LogPrintf("WARNING: Shader ");
        LogPrintf("Unsupported: '%s' - Pass '%s' has no fragment shader\n", shaderName, name.c_str());
        return false;
    }
    return state.IsBlendSupported();
}

// Returns the channel source mask of the vertex sub-program, or -1 if there is none or nothing was
// set up. The returns for a missing device, a dropped draw or a missing error pass leave
// outPrograms unwritten, so its content counts only after the other outcomes.
int ShaderPass::Apply(int stateKey, const ShaderPropertySheet* material, ShaderPassContext& context, Shader* shader,
                      ShaderSubProgram* outPrograms[6], GrabPassSet* grabSet, const RenderStateBlock* stateBlock)
{
    if (!HasGfxDevice())
        return -1;
    GfxDevice& device = GetGfxDevice();
    device.AddSetPassCallStat();
    if (type != kShaderPassNormal)
    {
        if (type == kShaderPassGrab)
        {
            GrabPassService::Get().ApplyGrab(grabTextureName, context, grabSet);
        }
        if (outPrograms != nullptr)
            for (int i = 0; i < 6; ++i)
                outPrograms[i] = nullptr;
        return -1;
    }
    ShaderSubProgram* chosen[6] = {};
    ShaderState* stateInUse = &state;
    int outcome = state.SelectSubPrograms(shader, chosen, context.keywords);
    if (outcome == 2)
        return -1;
    if (outcome == 1)
    {
        // The error pass replaces both programs and render state, while keywords play no part: the
        // first sub-program of each stage is taken. As that skips the keyword search, its GPU
        // program is ensured explicitly.
        ShaderPass* errorPass = Shader::GetErrorShaderFirstPass();
        if (errorPass == nullptr)
            return -1;
        stateInUse = &errorPass->state;
        for (int i = 0; i < 6; ++i)
        {
            chosen[i] = nullptr;
            ShaderProgram* program = errorPass->state.programs[i];
            if (program != nullptr && program->GetSubProgramCount() > 0)
            {
                chosen[i] = program->GetSubProgram(0);
                chosen[i]->EnsureGpuProgram();
            }
        }
    }
    if (outPrograms != nullptr)
        for (int i = 0; i < 6; ++i)
            outPrograms[i] = chosen[i];

    // Back ends that take prepared parameter streams get them from the main thread here.
    // A device client evaluates the values itself (into its command stream when the real
    // device runs on the render thread).
    GfxDevice& real = GetRealGfxDeviceAlt() != nullptr ? GetRealGfxDevice() : device;
    if (real.IsThreadable() && !device.IsDeviceClient())
    {
        GpuProgram* programs[kShaderTypeCount] = {};
        const GpuProgramParamRecord* params[kShaderTypeCount] = {};
        size_t streamStart[kShaderTypeCount];
        const uint8_t* values[kShaderTypeCount] = {};
        // Every stage's stream goes into the pass's one buffer, kept from apply to apply;
        // back ends copy what they keep before SetShadersThreadable returns.
        m_PreparedValues.clear();
        // Pass stages and device stages share their numbering (1 vertex, 2 fragment, ...).
        for (int slot = 0; slot < kShaderTypeCount; ++slot)
        {
            // SIZE_MAX marks a stage without a value stream, since 0 is a valid offset: it is
            // where the first stream starts.
            streamStart[slot] = SIZE_MAX;
            ShaderSubProgram* sub = chosen[slot];
            if (sub == nullptr || sub->GetGpuProgram() == nullptr)
                continue;
            programs[slot] = sub->GetGpuProgram();
            params[slot] = sub->GetParametersPtr();
            if (params[slot] != nullptr && params[slot]->IsFinalized())
            {
                // Built-in values are written through the device the main thread draws with
                // (the client in front of a threaded back end); the back end's own block
                // only sees what the client forwards, so values are read from the former.
                streamStart[slot] = m_PreparedValues.size();
                params[slot]->PrepareValues(device, material, &context.properties, m_PreparedValues, 0, nullptr,
                                            nullptr, &sub->GetLookupCache());
            }
        }
        // Pointers are formed only after every stage has been appended, because the buffer may
        // move as it grows. Until then offsets are kept: if the first stage writes 64 bytes, the
        // next starts at 64.
        for (int slot = 0; slot < kShaderTypeCount; ++slot)
            if (streamStart[slot] != SIZE_MAX)
                values[slot] = m_PreparedValues.data() + streamStart[slot];
        static_cast<GfxThreadableDevice&>(real).SetShadersThreadable(programs, params, values);
    }
    else
        device.SetShadersMainThread(chosen, material, &context.properties);

    int result = chosen[1] != nullptr ? chosen[1]->GetChannelSourceMask() : -1;
    DeviceStateSet states;
    // Drawn with the error shader's programs, the pass takes that pass's render state, but
    // whether the state is built for this draw stays this pass's own choice: its material
    // may name properties the error pass's cached entries never saw.
    if (state.hasMissingStateProperty || stateInUse->deviceStates.empty())
        states = stateInUse->CreateDeviceStates(stateKey, material, &context.properties);
    else
    {
        // Entry 0 stands in when no entry has the requested key; the branch above has already
        // dealt with an empty cache.
        states = stateInUse->deviceStates[0];
        for (const DeviceStateSet& set : stateInUse->deviceStates)
            if (set.key == stateKey)
                states = set;
    }
    // Resolved from the current material at each draw, and truncated but not clamped.
    int reference = TruncateStateValue(Resolve(stateInUse->stencilRef, material, &context.properties));
    if (stateBlock != nullptr && stateBlock->mask != 0)
    {
        // The block works on copies of the descriptions the chosen states were made from, so
        // cached entries are not altered. Only groups named in the mask get a new device state;
        // the rest keep their pointers. All four states must exist here, as each one's description
        // is read.
        PassRenderStates overridden;
        overridden.blend = states.blend->sourceState;
        overridden.raster = states.raster->sourceState;
        overridden.depth = states.depth->sourceState;
        overridden.stencil = states.stencil->sourceState;
        int32_t overriddenReference = reference;
        ApplyRenderStateBlock(*stateBlock, overridden, overriddenReference);
        reference = int(overriddenReference);
        if ((stateBlock->mask & kRenderStateBlend) != 0)
            states.blend = device.CreateBlendState(overridden.blend);
        if ((stateBlock->mask & kRenderStateRaster) != 0)
            states.raster = device.CreateRasterState(overridden.raster);
        if ((stateBlock->mask & kRenderStateDepth) != 0)
            states.depth = device.CreateDepthState(overridden.depth);
        if ((stateBlock->mask & kRenderStateStencil) != 0)
            states.stencil = device.CreateStencilState(overridden.stencil);
    }
    device.SetBlendState(states.blend);
    device.SetDepthState(states.depth);
    device.SetRasterState(states.raster);
    // Otherwise just the reference changes, and the stencil state bound before stays in force.
    if (context.applyStencilState)
        device.SetStencilState(states.stencil, reference);
    else
        device.SetStencilReference(reference);
    return result;
}

// Hashes the pass, its keywords and the parameter values of each stage, in stage order. The pass
// enters by address, so equal values in two passes give different input, and the hash has no
// meaning beyond the running process.
uint32_t ShaderPass::ComputeParameterValuesHash(const ShaderKeywordSet& keywords, const ShaderPropertySheet* sheet,
                                                Shader*)
{
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    bytes.resize_initialized(8 + sizeof(keywords.words), 0);
    // Widened to 64 bits so that the eight bytes copied are fully defined where pointers are
    // shorter.
    const uint64_t self = uint64_t(reinterpret_cast<uintptr_t>(this));
    std::memcpy(bytes.data(), &self, 8);
    std::memcpy(bytes.data() + 8, keywords.words, sizeof(keywords.words));
    for (ShaderProgram* program : state.programs)
    {
        // With no sheet every stage is skipped, and only the pass and keywords are hashed.
        if (program == nullptr || sheet == nullptr)
            continue;
        int status = 0;
        ShaderSubProgram* sub = program->FindSubProgram(keywords, nullptr, status);
        // The parameters' values are appended behind what is there.
        if (sub != nullptr && status == 0 && sub->GetParametersPtr() != nullptr)
            sub->GetParametersPtr()->PrepareValuesFromSheet(*sheet, bytes);
    }
    return ComputeXXHash32(bytes.data(), bytes.size(), 0x8F37154B);
}

// Hashes the raw floats in the order of the names, so the same properties in another order give
// another hash, and 0.0 differs from -0.0. An empty list gives 0 without hashing.
uint32_t ComputePropertyValuesHash(const std::vector<int32_t>& names, const ShaderPropertySheet* sheet,
                                   const ShaderPropertySheet* sheet2)
{
    if (names.empty())
        return 0;
    std::vector<float> values;
    values.reserve(names.size());
    for (int32_t id : names)
        values.push_back(*static_cast<const float*>(FindShaderFloat(sheet, sheet2, id).value));
    return ComputeXXHash32(values.data(), values.size() * sizeof(float), 0x8F37154B);
}
