/*
 * Builds GL programs from GLSL stage sources, caches their uniform values on the CPU and uploads
 * those that changed. The constructor compiles variant 0, reflects its parameters and lays out the
 * cache; SelectVariant later compiles variants for other instancing array sizes from the stored
 * sources. SetParameterValues decodes a packed stream, sending plain uniforms to the cache with a
 * stamp, constant buffer values to the device's list and the rest to a sink. ApplyProgram then
 * binds the right variant and uploads cached values not older than its last upload, so it has to
 * follow SetParameterValues. Variants share the cache but have their own locations and upload
 * stamps.
 */
#include "Runtime/GfxDevice/opengles/GlslGpuProgramGLES.h"

#include "Runtime/GfxDevice/GpuProgramParamRecord.h"
#include "Runtime/GfxDevice/opengles/ApiGLES.h"
#include "Runtime/GfxDevice/opengles/DeviceStateGLES.h"
#include "Runtime/GfxDevice/opengles/GraphicsCapsGLES.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace
{
    // Pairs a shader input name with its vertex channel, which serves both as a bit number in the
    // channel mask and as an index into m_AttributeLocations.
    struct AttributeRow
    {
        const char* name;
        int channel;
    };
    // Row order matters: BindVertexAttributes hands out locations in this order, not by channel
    // number. Each channel has more than one spelling, and all rows of a channel must carry the
    // same number.
    const AttributeRow kAttributes[30] = {
        {"_glesVertex", 0},          {"in_POSITION0", 0},      {"_glesInternalTessPos", 0}, {"in_INTERNALTESSPOS0", 0},
        {"_glesNormal", 1},          {"in_NORMAL0", 1},        {"_glesTANGENT", 2},         {"in_TANGENT0", 2},
        {"_glesColor", 3},           {"in_COLOR0", 3},         {"_glesMultiTexCoord0", 4},  {"in_TEXCOORD0", 4},
        {"_glesMultiTexCoord1", 5},  {"in_TEXCOORD1", 5},      {"_glesMultiTexCoord2", 6},  {"in_TEXCOORD2", 6},
        {"_glesMultiTexCoord3", 7},  {"in_TEXCOORD3", 7},      {"_glesMultiTexCoord4", 8},  {"in_TEXCOORD4", 8},
        {"_glesMultiTexCoord5", 9},  {"in_TEXCOORD5", 9},      {"_glesMultiTexCoord6", 10}, {"in_TEXCOORD6", 10},
        {"_glesMultiTexCoord7", 11}, {"in_TEXCOORD7", 11},     {"_glesBLENDWEIGHTS", 12},   {"in_BLENDWEIGHTS0", 12},
        {"_glesBLENDINDICES", 13},   {"in_BLENDINDICES0", 13},
    };

    // Initial content of the value cache. Comparison is by bits, so a first value of 0, float or
    // integer, differs from this pattern and is stored and stamped.
    const uint32_t kQuietNaNBits = 0x7FC00000u;
    // Sits in the low 16 bits of a header, where a parameter index would be, so 65535 can't be
    // used as an index.
    const uint32_t kSectionEnd = 0xFFFFu;
    // Bytes per element in the value stream, indexed by KindOf: a scalar, a vector padded to four
    // floats, a matrix padded to 4x4. Smaller vectors and 3x3 matrices take the full size too.
    const size_t kElementSize[3] = {4, 16, 64};

    // Relies on parameters being sorted as scalars, then vectors, then matrices. With 2 scalars
    // and 3 vectors, positions 0-1 give 0, positions 2-4 give 1, and 5 onward gives 2.
    int KindOf(size_t position, uint32_t scalars, uint32_t vectors)
    {
        return position < scalars ? 0 : (position < scalars + vectors ? 1 : 2);
    }

    // Goes through memcpy because the stream gives no alignment promise for a direct 32-bit read.
    uint32_t ReadU32(const uint8_t* p)
    {
        uint32_t v;
        std::memcpy(&v, p, 4);
        return v;
    }

    // The integer's bits in a float slot.
    float IntBits(float value)
    {
        // Truncation toward zero; finite values past the int range take its ends (their
        // plain conversion is undefined), the others 0.
        int32_t i = 0;
        // The upper bound is 2^31 because the largest int32 has no exact float; anything from 2^31
        // up is clamped before the cast. For example 3.7 becomes 3 and is returned as the bits
        // 0x00000003, while NaN and infinities keep 0.
        if (std::isfinite(value))
            i = value >= 2147483648.0f    ? std::numeric_limits<int32_t>::max()
                : value <= -2147483648.0f ? std::numeric_limits<int32_t>::min()
                                          : int32_t(value);
        float f;
        std::memcpy(&f, &i, 4);
        return f;
    }

    // Returns whether the cache was written. The comparison is bitwise: 0.0 and -0.0 count as
    // different, and a NaN equals itself when its bits match. With always set, the compare is
    // skipped and the result is true even for identical data.
    bool DiffersAndCopy(float* cache, const float* values, size_t count, bool always)
    {
        if (!always && count == 4)
        {
            // One vector, the common value: compared in place rather than through memcmp.
            uint64_t kept[2], given[2];
            std::memcpy(kept, cache, 16);
            std::memcpy(given, values, 16);
            if (kept[0] == given[0] && kept[1] == given[1])
                return false;
        }
        else if (!always && std::memcmp(cache, values, count * sizeof(float)) == 0)
            return false;
        std::memcpy(cache, values, count * sizeof(float));
        return true;
    }
} // namespace

int GlslGpuProgramGLES::AttributeTableSize()
{
    return 30;
}
// No range check: row must lie between 0 and AttributeTableSize() - 1.
const char* GlslGpuProgramGLES::AttributeName(int row)
{
    return kAttributes[row].name;
}
int GlslGpuProgramGLES::AttributeChannel(int row)
{
    return kAttributes[row].channel;
}

GlslGpuProgramGLES::GlslGpuProgramGLES(ApiGLES& api, const std::string& source, GpuProgramCreationOutput& output,
                                       bool keepUniformIndexTable)
    : m_Api(api)
{
    m_Kind = kGpuProgramKindGLSL;
    // On entry messageText is read as the shader's name, which the failure and warning logs below
    // print.
    m_ShaderName = output.messageText ? output.messageText : "<unknown>";
    // An empty source leaves m_Variants empty, and the apply and set methods treat that as nothing
    // to do.
    if (source.empty())
        return;
    // Set early so that each later return leaves the program marked unsupported; the last
    // statement clears it once all checks have passed.
    m_Unsupported = true;

    const GlslPrepareOptionsGLES options = GlslPrepareOptionsGLES::FromCaps();
    GlslStagesGLES stages = SplitStagesGLES(source);
    bool anyOffsets = false;
    for (int s = 0; s < kGlslStageCount; ++s)
    {
        m_InstancingOffsets[s] = CollectInstancingOffsetsGLES(stages.text[s]);
        anyOffsets = anyOffsets || !m_InstancingOffsets[s].empty();
    }
    if (anyOffsets)
    {
        // The copy is taken before the array size is written into the text, because the collected
        // offsets refer to this unsized form. SelectVariant starts from the same copy for each new
        // size.
        m_StageSources = stages;
        m_KeepsSources = true;
        for (int s = 0; s < kGlslStageCount; ++s)
            ApplyInstancingSizeGLES(stages.text[s], m_InstancingOffsets[s], options.instancingArraySize);
    }
    m_ClipDistanceMask = ReadClipDistanceMaskGLES(stages.text[kGlslVertex], options);
    // Variants need the table even if the caller did not ask for it: LocateVariantUniforms uses
    // its indices to find the same uniforms in another program.
    m_HasUniformIndexTable = keepUniformIndexTable || anyOffsets;

    m_Variants.push_back(ProgramVariantGLES());
    uint32_t program = 0;
    bool ok = CompileAndLinkProgram(stages, program) == 0;
    const GLFunctionsGLES& gl = m_Api.gl;
    if (ok)
    {
        // Stored before the geometry check below, so that the failure path can delete a program
        // that linked but has an unsupported input type.
        m_Variants[0].program = program;
        for (int s = 0; s < kGlslStageCount; ++s)
            m_HasStage[s] = !stages.text[s].empty();
        if (m_HasStage[kGlslHull])
        {
            GLint vertices = 0;
            gl.glGetProgramiv(program, GL_TESS_CONTROL_OUTPUT_VERTICES, &vertices);
            m_PatchVertices = vertices;
        }
        if (m_HasStage[kGlslGeometry])
        {
            GLint input = 0;
            gl.glGetProgramiv(program, GL_GEOMETRY_INPUT_TYPE, &input);
            // The linked program is asked for the input type, since draws have to supply
            // primitives that match it.
            switch (input)
            {
            case GL_POINTS:
                m_GeometryInput = kPrimitivePoints;
                break;
            case GL_LINES:
                m_GeometryInput = kPrimitiveLines;
                break;
            case GL_LINE_STRIP:
                m_GeometryInput = kPrimitiveLineStrip;
                break;
            case GL_TRIANGLES:
                m_GeometryInput = kPrimitiveTriangles;
                break;
            case GL_TRIANGLE_STRIP:
                m_GeometryInput = kPrimitiveTriangleStrip;
                break;
            default:
                ErrorString("GLSL shader program has a geometry shader with unsupported primitive input type");
                ok = false;
                break;
            }
        }
    }
    if (!ok)
    {
        for (ProgramVariantGLES& v : m_Variants)
            m_Api.DeleteProgram(v.program);
        m_Variants.clear();
        LogPrintf("Note: Creation of internal variant of shader '%s' failed.\n", m_ShaderName.c_str());
        return;
    }

    // The mask is -1, all bits set, when the attributes did not fit the platform's limit.
    output.vertexInputChannelMask = m_VertexInputChannelMask;
    GpuProgramParamRecord* parameters = CreateGpuProgramParameters(output);
    m_Parameters = parameters;
    // Binds with clip distances off; ApplyProgram and SelectVariant are the ones that pass
    // m_ClipDistanceMask.
    BindProgramState(program, IsTessellated(), m_PatchVertices, 0);
    ReflectGlslProgram(m_Api, program, *parameters, output.usedPropertyNames,
                       m_HasUniformIndexTable ? &m_UniformIndexTable : nullptr);

    // The value cache and variant 0's locations, in the record's final order.
    uint32_t offset = 0;
    // Offsets count floats and the entries are packed without gaps, so an entry's capacity is the
    // distance to the next offset. A four-component vector array of 3 takes 12 floats and a 4x4
    // matrix 16, so a parameter after both starts at 28. Sizes of 0 count as 1, which gives each
    // parameter a slot of its own.
    for (const ValueParamInfo& p : parameters->GetValueParams())
    {
        m_Cache.push_back(CacheEntry{p.nameID, offset, 0});
        m_Variants[0].locations.push_back(p.index);
        offset += uint32_t(std::max(p.arraySize, 1)) * std::max<uint32_t>(p.rows, 1) * std::max<uint32_t>(p.columns, 1);
    }
    float nan;
    std::memcpy(&nan, &kQuietNaNBits, 4);
    m_Values.assign(offset, nan);

    // The built-in matrix slots and the constant buffers the program reads.
    ConstantBufferListGLES* list =
        GetCurrentDeviceStateGLES() ? &GetCurrentDeviceStateGLES()->constantBuffers : nullptr;
    // Registers each buffer under a key of size and name. SetParameterValues looks it up with the
    // same key, so the two calls must stay in step.
    for (const ConstantBufferInfo& cb : parameters->GetConstantBuffers())
        if (list != nullptr)
            list->FindOrCreate(ConstantBufferListGLES::MakeKey(cb.size, uint32_t(cb.nameID)), nullptr, cb.size);
    for (int slot = 0; slot < 6; ++slot)
    {
        const BuiltinMatrixParamInfo& b = parameters->GetBuiltinMatrixParam(slot);
        m_Variants[0].builtinLocations[slot] = b.location;
        // A slot of -1 means the matrix is not in a known constant buffer; LocateVariantUniforms
        // then looks up a location per program instead of copying variant 0's.
        m_Variants[0].builtinBuffers[slot] =
            (list != nullptr && b.constantBufferIndex >= 0) ? list->Find(b.constantBufferKey) : -1;
    }

    const int units = std::min(GetGraphicsCaps().maxTextureUnits, 32);
    // Returning here keeps the program and its parameters alive but leaves m_Unsupported set.
    if (int(parameters->GetTextureParams().size()) > units)
    {
        LogPrintf("Warning: Shader '%s' exceeds the number of texture image units, marking as unsupported.\n",
                  m_ShaderName.c_str());
        return;
    }
    m_Unsupported = false;
}

GlslGpuProgramGLES::~GlslGpuProgramGLES()
{
    // The variants own their GL programs, so each one is deleted here exactly once.
    for (ProgramVariantGLES& v : m_Variants)
        m_Api.DeleteProgram(v.program);
}

// Must run before linking, since glBindAttribLocation takes effect only at the next link. Names
// are searched in the prepared vertex text, and each row found gets the next free location. A text
// with _glesVertex, _glesColor and _glesMultiTexCoord0 gets locations 0, 1 and 2 and mask 1 + 8 +
// 16 = 25. On overflow it returns false and leaves mask untouched.
bool GlslGpuProgramGLES::BindVertexAttributes(const std::string& vertexText, uint32_t program, int32_t& mask)
{
    const int maxAttributes = std::min<int>(GetGraphicsCapsGLES().maxVertexAttributes, ApiGLES::kMaxVertexAttributes);
    int location = 0;
    int32_t bits = 0;
    for (const AttributeRow& row : kAttributes)
    {
        if (vertexText.find(row.name) == std::string::npos)
            continue;
        if (location >= maxAttributes)
        {
            ErrorStringFormat("Shader uses too many vertex attributes for this platform (max is %i)", maxAttributes);
            return false;
        }
        m_Api.gl.glBindAttribLocation(program, GLuint(location), row.name);
        // If a text holds two spellings of one channel, each takes a location and the later one is
        // kept here.
        m_AttributeLocations[row.channel] = location;
        ++location;
        bits |= 1 << row.channel;
    }
    mask = bits;
    return true;
}

// Makes one try at building a program. Returns 0 on success, 1 if a shader fails its check, 2 if
// linking fails and 3 if the device lacks a needed stage; program is usable only with 0.
int GlslGpuProgramGLES::Attempt(const GlslStagesGLES& stages, bool forceHighp, uint32_t& program)
{
    const GraphicsCapsGLES& caps = GetGraphicsCapsGLES();
    if ((!stages.text[kGlslGeometry].empty() && !caps.hasGeometryShaders) ||
        ((!stages.text[kGlslHull].empty() || !stages.text[kGlslDomain].empty()) && !caps.hasTessellation))
        return 3;
    const GlslPrepareOptionsGLES options = GlslPrepareOptionsGLES::FromCaps();
    uint32_t shaders[kGlslStageCount] = {};
    // Must follow the numbering of the kGlsl stage indices, because shaders, texts and this array
    // share the index s.
    const ShaderStageGLES glStages[kGlslStageCount] = {kStageVertex, kStageFragment, kStageGeometry, kStageTessControl,
                                                       kStageTessEvaluation};
    std::string texts[kGlslStageCount];
    for (int s = 0; s < kGlslStageCount; ++s)
    {
        if (stages.text[s].empty())
            continue;
        if (s == kGlslVertex)
            texts[s] = PrepareVertexSourceGLES(stages.text[s], options);
        else if (s == kGlslFragment)
            texts[s] = PrepareFragmentSourceGLES(stages.text[s], forceHighp, options);
        else
            texts[s] = PrepareOtherStageSourceGLES(stages.text[s], options);
        if (!texts[s].empty())
            shaders[s] = m_Api.CreateShader(glStages[s], texts[s].c_str());
    }
    int result = 0;
    // Does not stop at the first failure, so each created shader goes through CheckShader.
    for (int s = 0; s < kGlslStageCount; ++s)
        if (shaders[s] != 0 && !m_Api.CheckShader(shaders[s]))
            result = 1;
    if (result == 0)
    {
        program = m_Api.CreateGraphicsProgram(shaders[kGlslVertex], shaders[kGlslHull], shaders[kGlslDomain],
                                              shaders[kGlslGeometry], shaders[kGlslFragment]);
        int32_t mask = -1;
        // Searches the prepared text, the one that was compiled, rather than the incoming stage
        // text.
        if (BindVertexAttributes(texts[kGlslVertex], program, mask))
            m_VertexInputChannelMask = mask;
        else
            m_VertexInputChannelMask = -1;
        m_Api.LinkProgram(program);
        // Detaching comes before the deletes below because GL keeps a deleted shader alive for as
        // long as it is attached to a program.
        m_Api.DetachShaders(program, shaders[kGlslVertex], shaders[kGlslHull], shaders[kGlslDomain],
                            shaders[kGlslGeometry], shaders[kGlslFragment]);
        if (!m_Api.CheckProgram(program))
        {
            program = 0;
            result = 2;
        }
    }
    for (uint32_t& shader : shaders)
        m_Api.DeleteShader(shader);
    return result;
}

// Tries a second time, with high precision forced in the fragment stage, only after a link failure
// on a device without hasHighPrecisionFragment. Compile errors and missing stages are final. The
// second result replaces the first.
int GlslGpuProgramGLES::CompileAndLinkProgram(const GlslStagesGLES& stages, uint32_t& program)
{
    program = 0;
    int result = Attempt(stages, false, program);
    if (result == 2 && !GetGraphicsCapsGLES().hasHighPrecisionFragment)
        result = Attempt(stages, true, program);
    return result;
}

// Makes the program current along with the state that belongs to it. Patch vertices are set only
// if the program is tessellated and the device supports it.
void GlslGpuProgramGLES::BindProgramState(uint32_t program, bool tessellated, int patchVertices, uint32_t clipMask)
{
    m_Api.UseProgram(program, tessellated && GetGraphicsCapsGLES().hasTessellation);
    if (tessellated && GetGraphicsCapsGLES().hasTessellation)
        m_Api.SetPatchVertices(patchVertices);
    m_Api.SetClipDistances(clipMask);
    // Uniform values belong to a GL program, so after a switch the built-in matrices have to be
    // sent again.
    if (DeviceStateGLES* state = GetCurrentDeviceStateGLES())
        state->builtinMatricesDirty = true;
}

// Finds variant 0's uniforms in another program by name, because a uniform's index and location
// may change from one link to the next. The variant must already be the current program, since the
// sampler assignments at the end go through glUniform1i.
void GlslGpuProgramGLES::LocateVariantUniforms(ProgramVariantGLES& variant, const GpuProgramParamRecord& parameters)
{
    const GraphicsCapsGLES& caps = GetGraphicsCapsGLES();
    const GLFunctionsGLES& gl = m_Api.gl;
    const uint32_t source = m_Variants[0].program;
    char name[1024];
    auto locate = [&](int uniformIndex) -> int
    {
        // The table marks a missing uniform with a negative index, which stays -1 and is skipped
        // on upload.
        if (uniformIndex < 0)
            return -1;
        GLsizei length = 0;
        GLint size = 0;
        GLenum type = 0;
        gl.glGetActiveUniform(source, GLuint(uniformIndex), sizeof(name), &length, &size, &type, name);
        int location = gl.glGetUniformLocation(variant.program, name);
        // A uniform inside a block has no location, so its byte offset in the block is returned
        // instead. A name found in neither way stays -1.
        if (location == -1 && caps.hasUniformBuffers)
        {
            const char* names[1] = {name};
            GLuint found = GL_INVALID_INDEX;
            gl.glGetUniformIndices(variant.program, 1, names, &found);
            if (found != GL_INVALID_INDEX)
            {
                GLint offset = -1;
                gl.glGetActiveUniformsiv(variant.program, 1, &found, GL_UNIFORM_OFFSET, &offset);
                location = offset;
            }
        }
        return location;
    };
    if (caps.hasUniformBuffers && !caps.hasExplicitLocations)
    {
        GLint blocks = 0;
        gl.glGetProgramiv(variant.program, GL_ACTIVE_UNIFORM_BLOCKS, &blocks);
        // Without explicit locations the shader text does not set the bindings, so block i is tied
        // to binding point i.
        for (GLint i = 0; i < blocks; ++i)
            gl.glUniformBlockBinding(variant.program, GLuint(i), GLuint(i));
    }
    // ApplyProgram uses one index for parameters, cache entries and locations, so a uniform that
    // isn't found still has to push its -1 to keep the lists aligned.
    variant.locations.clear();
    for (int32_t u : m_UniformIndexTable.valueUniforms)
        variant.locations.push_back(locate(u));
    for (int slot = 0; slot < 6; ++slot)
    {
        variant.builtinBuffers[slot] = m_Variants[0].builtinBuffers[slot];
        variant.builtinLocations[slot] = variant.builtinBuffers[slot] >= 0
                                             ? m_Variants[0].builtinLocations[slot]
                                             : locate(m_UniformIndexTable.builtinUniforms[slot]);
    }
    int unit = 0;
    for (int32_t u : m_UniformIndexTable.samplerUniforms)
    {
        const int location = locate(u);
        // With explicit locations a sampler's location doubles as its texture unit; otherwise the
        // unit is its position in the table. A third sampler at location 7 gets unit 7 in the
        // first case and unit 2 in the second. GL ignores location -1.
        gl.glUniform1i(location, caps.hasExplicitLocations ? location : unit);
        // Counts missing samplers as well, so those after them keep the same unit in each variant.
        ++unit;
    }
    (void)parameters;
}

// Makes the variant for size current, compiling it if needed, and returns true only if the
// selection changed. If no variant can be made, the current one stays selected and the caller goes
// on with it.
bool GlslGpuProgramGLES::SelectVariant(uint32_t size)
{
    if (m_Variants.empty() || CurrentVariant().key == size)
        return false;
    // The top bit of m_Current asks for a rebind and the low 31 bits hold the index. The bit is
    // carried over so that a pending request survives the change of index.
    const uint32_t rebind = m_Current & 0x80000000u;
    for (size_t i = 0; i < m_Variants.size(); ++i)
        if (m_Variants[i].key == size)
        {
            m_Current = uint32_t(i) | rebind;
            return true;
        }
    if (!m_KeepsSources || m_Parameters == nullptr)
        return false;
    GlslStagesGLES stages = m_StageSources;
    for (int s = 0; s < kGlslStageCount; ++s)
        ApplyInstancingSizeGLES(stages.text[s], m_InstancingOffsets[s], int(size));
    uint32_t program = 0;
    if (CompileAndLinkProgram(stages, program) != 0)
        return false;
    ProgramVariantGLES variant;
    variant.key = size;
    variant.program = program;
    // Inserts in ascending key order: with keys 10, 50 and 200, a new 100 goes to index 2 and 200
    // moves to 3. LocateVariantUniforms depends on the first program staying at index 0, so no new
    // key may sort below its key.
    auto at = std::lower_bound(m_Variants.begin(), m_Variants.end(), size,
                               [](const ProgramVariantGLES& v, uint32_t key) { return v.key < key; });
    const size_t index = size_t(at - m_Variants.begin());
    m_Variants.insert(at, variant);
    // Set right after the insert, which may have shifted the index held before.
    m_Current = uint32_t(index) | rebind;
    // Has to come before LocateVariantUniforms, which sets sampler uniforms on the current
    // program.
    BindProgramState(program, IsTessellated(), m_PatchVertices, m_ClipDistanceMask);
    LocateVariantUniforms(m_Variants[index], *m_Parameters);
    // SetProgramName labels the variants that exist when it is called; one compiled later gets the
    // remembered name here.
    if (!m_DebugName.empty())
        m_Api.SetObjectLabel(kObjectProgram, program, m_DebugName.c_str());
    return true;
}

void GlslGpuProgramGLES::ApplyProgram(uint64_t stamp, const GpuProgramParamRecord* parameters, uint32_t size)
{
    if (m_Variants.empty())
        return;
    const bool changed = SelectVariant(size);
    if (changed || (m_Current & 0x80000000u))
    {
        BindProgramState(CurrentVariant().program, IsTessellated(), m_PatchVertices, m_ClipDistanceMask);
        // Clears the rebind request, leaving a plain index for the lookup below.
        m_Current &= 0x7FFFFFFFu;
    }
    // Taken after SelectVariant because an insert there can reallocate the vector and invalidate
    // earlier references.
    ProgramVariantGLES& variant = m_Variants[m_Current];
    if (parameters != nullptr)
    {
        const GLFunctionsGLES& gl = m_Api.gl;
        const auto& params = parameters->GetValueParams();
        const size_t count = std::min(params.size(), m_Cache.size());
        for (size_t i = 0; i < count; ++i)
        {
            // Stamps let a variant catch up on changes made while another was in use. If this one
            // last uploaded at 5, an entry stamped 3 is skipped and one stamped 7 is sent. An
            // equal stamp is sent again, as the value may have been written after that upload.
            if (m_Cache[i].stamp < variant.uploadStamp)
                continue;
            const ValueParamInfo& p = params[i];
            const GLint location = i < variant.locations.size() ? variant.locations[i] : -1;
            if (location < 0)
                continue;
            const GLsizei n = std::max(p.arraySize, 1);
            const float* data = m_Values.data() + m_Cache[i].offset;
            // This flag marks a matrix declared in the shader as an array of vectors, so one 4x4
            // matrix goes up as 4 vec4 and one 3x3 as 3 vec3.
            const bool vectorized = (p.flags & 2) != 0;
            if (p.IsMatrix() && p.rows == 4 && p.columns == 4)
            {
                if (vectorized)
                    gl.glUniform4fv(location, n * 4, data);
                else
                    gl.glUniformMatrix4fv(location, n, GL_FALSE, data);
            }
            else if (p.IsMatrix() && p.rows == 3 && p.columns == 3)
            {
                if (vectorized)
                    gl.glUniform3fv(location, n * 3, data);
                else
                    gl.glUniformMatrix3fv(location, n, GL_FALSE, data);
            }
            else if (!p.IsMatrix() && p.rows <= 1)
            {
                // For integer types SetValue has stored the integer's bits in the float slots, so
                // the same memory can be handed over as int or uint without conversion.
                const GLint* ints = reinterpret_cast<const GLint*>(data);
                const GLuint* uints = reinterpret_cast<const GLuint*>(data);
                switch (p.columns)
                {
                case 1:
                    p.type == kShaderParamFloat  ? gl.glUniform1fv(location, n, data)
                    : p.type == kShaderParamUInt ? gl.glUniform1uiv(location, n, uints)
                                                 : gl.glUniform1iv(location, n, ints);
                    break;
                case 2:
                    p.type == kShaderParamFloat  ? gl.glUniform2fv(location, n, data)
                    : p.type == kShaderParamUInt ? gl.glUniform2uiv(location, n, uints)
                                                 : gl.glUniform2iv(location, n, ints);
                    break;
                case 3:
                    p.type == kShaderParamFloat  ? gl.glUniform3fv(location, n, data)
                    : p.type == kShaderParamUInt ? gl.glUniform3uiv(location, n, uints)
                                                 : gl.glUniform3iv(location, n, ints);
                    break;
                case 4:
                    p.type == kShaderParamFloat  ? gl.glUniform4fv(location, n, data)
                    : p.type == kShaderParamUInt ? gl.glUniform4uiv(location, n, uints)
                                                 : gl.glUniform4iv(location, n, ints);
                    break;
                default:
                    // Continues the parameter loop, so an unsupported column count is not counted
                    // in m_Uploads.
                    continue;
                }
            }
            else
                continue;
            ++m_Uploads;
        }
    }
    variant.uploadStamp = stamp;
}

// Writes one parameter, either into a constant buffer when buffer is set or into the uniform
// cache. The payload holds floats even for integer parameters, with 1, 4 or 16 floats per element
// for scalars, vectors and matrices.
void GlslGpuProgramGLES::SetValue(int parameter, const ValueParamInfo& info, int elements, const uint8_t* payload,
                                  bool matrix, bool scalar, ConstantBufferGLES* buffer, int bufferIndex,
                                  ConstantBufferListGLES* list)
{
    const bool isInt = info.type != kShaderParamFloat;
    const int n = std::max(elements, 0);
    if (buffer == nullptr && !matrix && !scalar && n == 1 && !isInt && info.columns == 4)
    {
        // One float vector in the uniform cache, the common value, without the conversions below.
        if (parameter < 0 || size_t(parameter) >= m_Cache.size())
            return;
        CacheEntry& entry = m_Cache[size_t(parameter)];
        const size_t end =
            size_t(parameter) + 1 < m_Cache.size() ? m_Cache[size_t(parameter) + 1].offset : m_Values.size();
        // Unlike the general path, which cuts the data to the capacity, a slot of fewer than four
        // floats is left unchanged here.
        if (end - entry.offset >= 4 &&
            DiffersAndCopy(m_Values.data() + entry.offset, reinterpret_cast<const float*>(payload), 4, false))
            entry.stamp = m_PendingStamp;
        return;
    }
    float scratch[512];
    std::vector<float> big;
    // Hands out the stack array for up to 512 floats and a heap buffer beyond that: 56 packed 3x3
    // matrices need 504 and fit, 57 need 513 and do not. Both are reused by a further call, so a
    // path may hold only one result at a time.
    auto temp = [&](size_t count) -> float*
    {
        if (count <= 512)
            return scratch;
        big.resize(count);
        return big.data();
    };
    const float* src = reinterpret_cast<const float*>(payload);
    if (buffer != nullptr)
    {
        // For buffer members index is a byte offset; for plain uniforms the same field holds the
        // GL location.
        const uint32_t offset = uint32_t(info.index);
        if (matrix)
        {
            if (info.rows == 4 && info.columns == 4)
                list->Update(bufferIndex, offset, payload, uint32_t(n) * 64);
            else if (info.rows == 3 && info.columns == 3)
            {
                float* t = temp(size_t(n) * 9);
                for (int e = 0; e < n; ++e)
                    for (int c = 0; c < 3; ++c)
                        for (int r = 0; r < 3; ++r)
                            t[e * 9 + c * 3 + r] = src[e * 16 + c * 4 + r];
                list->Update(bufferIndex, offset, t, uint32_t(n) * 36);
            }
            return;
        }
        if (scalar)
        {
            if (n == 1)
            {
                const float v = isInt ? IntBits(src[0]) : src[0];
                list->Update(bufferIndex, offset, &v, 4);
                return;
            }
            // Array elements in the buffer are 16 bytes apart, so three scalars fill 48 bytes with
            // values at floats 0, 4 and 8. The padding is zeroed so that no stale scratch data is
            // uploaded.
            float* t = temp(size_t(n) * 4);
            std::memset(t, 0, size_t(n) * 16);
            for (int e = 0; e < n; ++e)
                t[e * 4] = isInt ? IntBits(src[e]) : src[e];
            list->Update(bufferIndex, offset, t, uint32_t(n) * 16);
            return;
        }
        const int dim = std::clamp<int>(info.columns, 1, 4);
        if (!isInt)
        {
            // A single vector writes just its own components, because another member may be packed
            // right behind it: a vec3 at offset 16 writes bytes 16-27 and leaves 28-31 alone.
            // Arrays already have the 16-byte spacing in the payload and go up whole.
            list->Update(bufferIndex, offset, payload, n == 1 ? uint32_t(dim) * 4 : uint32_t(n) * 16);
            return;
        }
        float* t = temp(size_t(n) * 4);
        std::memset(t, 0, size_t(n) * 16);
        for (int e = 0; e < n; ++e)
            for (int c = 0; c < dim; ++c)
                t[e * 4 + c] = IntBits(src[e * 4 + c]);
        list->Update(bufferIndex, offset, t, n == 1 ? uint32_t(dim) * 4 : uint32_t(n) * 16);
        return;
    }

    if (parameter < 0 || size_t(parameter) >= m_Cache.size())
        return;
    CacheEntry& entry = m_Cache[size_t(parameter)];
    float* cache = m_Values.data() + entry.offset;
    // Room up to the next parameter's offset, or to the end of the cache for the last one. Copies
    // are cut to it, so an array longer than declared can't spill into its neighbour: with offsets
    // 8 and 12, three vec4 values store only the first.
    const size_t capacity =
        (size_t(parameter) + 1 < m_Cache.size() ? m_Cache[size_t(parameter) + 1].offset : m_Values.size()) -
        entry.offset;
    bool changed = false;
    if (matrix)
    {
        // Here and in the branches below, data of more than 16 floats is copied and stamped
        // without a compare; anything smaller is compared first. Zero elements compare equal and
        // leave the stamp alone.
        if (info.rows == 4 && info.columns == 4)
            changed = DiffersAndCopy(cache, src, std::min(size_t(n) * 16, capacity), n > 1);
        else if (info.rows == 3 && info.columns == 3)
        {
            // Drops the fourth float of each column and the whole fourth column: source floats
            // 0-2, 4-6 and 8-10 become 0-8, the tight layout that glUniformMatrix3fv reads.
            float* t = temp(size_t(n) * 9);
            for (int e = 0; e < n; ++e)
                for (int c = 0; c < 3; ++c)
                    for (int r = 0; r < 3; ++r)
                        t[e * 9 + c * 3 + r] = src[e * 16 + c * 4 + r];
            changed = DiffersAndCopy(cache, t, std::min(size_t(n) * 9, capacity), size_t(n) * 9 > 16);
        }
    }
    else if (scalar)
    {
        float* t = temp(size_t(n));
        for (int e = 0; e < n; ++e)
            t[e] = isInt ? IntBits(src[e]) : src[e];
        changed = DiffersAndCopy(cache, t, std::min(size_t(n), capacity), n > 16);
    }
    else
    {
        const int dim = std::clamp<int>(info.columns, 1, 4);
        if (dim == 4 && !isInt)
            changed = DiffersAndCopy(cache, src, std::min(size_t(n) * 4, capacity), n > 4);
        else
        {
            // The cache holds vectors without padding, as the glUniform calls expect: two vec3
            // values at payload floats 0-2 and 4-6 are stored as floats 0-5.
            float* t = temp(size_t(n) * size_t(dim));
            for (int e = 0; e < n; ++e)
                for (int c = 0; c < dim; ++c)
                    t[e * dim + c] = isInt ? IntBits(src[e * 4 + c]) : src[e * 4 + c];
            changed = DiffersAndCopy(cache, t, std::min(size_t(n) * size_t(dim), capacity), size_t(n * dim) > 16);
        }
    }
    // The stamp moves only when data was written, which is what lets ApplyProgram skip unchanged
    // uniforms.
    if (changed)
        entry.stamp = m_PendingStamp;
}

// The stream holds, in order, a section of uniform values, one section per constant buffer, a
// counted texture list, buffer pairs ended by -1 and a counted sampler list. It carries no total
// length, so it must have been written for this same parameter record.
void GlslGpuProgramGLES::SetParameterValues(uint64_t stamp, const GpuProgramParamRecord& parameters,
                                            const uint8_t* values, bool setBindings, ProgramValueSinkGLES& sink)
{
    if (m_Variants.empty() || values == nullptr)
        return;
    m_PendingStamp = stamp;
    size_t pos = 0;
    ConstantBufferListGLES& list = sink.GetConstantBufferList();
    auto readSection = [&](const dynamic_array<ValueParamInfo>& params, uint32_t scalars, uint32_t vectors,
                           ConstantBufferGLES* buffer, int bufferIndex, bool write)
    {
        for (;;)
        {
            // The low half of a header is the parameter index and the high half the element count.
            // For 0x00030005 with 4 scalars and 4 vectors, index 5 is a vector with 3 elements, so
            // 48 payload bytes follow.
            const uint32_t header = ReadU32(values + pos);
            pos += 4;
            const uint32_t index = header & 0xFFFFu;
            if (index == kSectionEnd)
                return;
            const int count = int(header >> 16);
            const int kind = KindOf(index, scalars, vectors);
            const uint8_t* payload = values + pos;
            // Advances before the checks below, because a skipped value must still be stepped over
            // for the next header to be read at the right place.
            pos += size_t(count) * kElementSize[kind];
            if (!write || index >= params.size())
                continue;
            SetValue(int(index), params[index], count, payload, kind == 2, kind == 0, buffer, bufferIndex,
                     buffer ? &list : nullptr);
        }
    };
    readSection(parameters.GetValueParams(), parameters.GetScalarCount(), parameters.GetVectorCount(), nullptr, -1,
                true);
    for (const ConstantBufferInfo& cb : parameters.GetConstantBuffers())
    {
        const int slot = list.Find(ConstantBufferListGLES::MakeKey(cb.size, uint32_t(cb.nameID)));
        if (slot < 0)
        {
            // Creation announces every buffer; a section without one is read past, unwritten.
            AssertMsg(false, "GLSL program values for a constant buffer the device does not know (size %u)", cb.size);
            readSection(cb.values, cb.scalarCount, cb.vectorCount, nullptr, -1, false);
            continue;
        }
        // With setBindings false the values are still written, but the buffer's binding point is
        // left as it is.
        if (setBindings)
            list.SetBinding(slot, cb.bindIndex);
        readSection(cb.values, cb.scalarCount, cb.vectorCount, list.Get(slot), slot, true);
    }
    const uint32_t textureCount = ReadU32(values + pos);
    pos += 4;
    // With a count of zero the sink is not called, so this method leaves its textures as they
    // were.
    if (textureCount > 0)
    {
        std::vector<TextureBinding> textures(textureCount);
        std::memcpy(textures.data(), values + pos, textureCount * sizeof(TextureBinding));
        sink.SetProgramTextures(int(textureCount), textures.data());
    }
    pos += textureCount * sizeof(TextureBinding);
    for (;;)
    {
        const int32_t index = int32_t(ReadU32(values + pos));
        pos += 4;
        // The terminator stands alone, with no buffer word after it.
        if (index == -1)
            break;
        const uint32_t buffer = ReadU32(values + pos);
        pos += 4;
        // A zero buffer is read to keep the position right but is not bound.
        if (buffer != 0)
            sink.BindProgramBuffer(parameters, index, buffer);
    }
    const uint32_t samplerCount = ReadU32(values + pos);
    pos += 4;
    if (samplerCount > 0)
    {
        // The states may sit at any 4-byte position of the stream.
        std::vector<uint64_t> samplers(samplerCount);
        std::memcpy(samplers.data(), values + pos, samplerCount * sizeof(uint64_t));
        sink.SetProgramInlineSamplers(int(samplerCount), samplers.data());
    }
}

void GlslGpuProgramGLES::SetProgramName(const char* name)
{
    if (name == nullptr)
        return;
    // The name is remembered only for programs that can still compile further variants, which
    // SelectVariant then labels.
    if (m_KeepsSources)
        m_DebugName = name;
    for (ProgramVariantGLES& v : m_Variants)
        m_Api.SetObjectLabel(kObjectProgram, v.program, name);
}
