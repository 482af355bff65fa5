/*
 * Issues the OpenGL and OpenGL ES calls of the device and keeps a shadow copy of the bindings and
 * states it set, so that a redundant call can be skipped while Cached() holds. ResetState drives
 * the context to known values and fills the shadow, which the binding wrappers then compare
 * against. Texture work borrows the active unit and puts the previous texture back. Framebuffer
 * and vertex array handles carry their context, since GL does not share these objects between
 * contexts. Deleting a texture, buffer, program or framebuffer first clears its tracked bindings,
 * because GL may hand the same name out again.
 */
#include "Runtime/GfxDevice/opengles/ApiGLES.h"

#include "Runtime/GfxDevice/opengles/GraphicsCapsGLES.h"
#include "Runtime/GfxDevice/opengles/TranslateGLES.h"
#include "Runtime/GfxDevice/Formats/GraphicsFormat.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"

#include <algorithm>
#include <cstring>
#include <pthread.h>
#include <vector>

namespace
{
    // BindBuffer and DeleteBuffer index this by BufferTargetGLES, so the order has to match that
    // enumeration.
    const GLenum kGenericTargets[kBufferTargetCount] = {GL_ELEMENT_ARRAY_BUFFER,     GL_ARRAY_BUFFER,
                                                        GL_COPY_WRITE_BUFFER,        GL_COPY_READ_BUFFER,
                                                        GL_DISPATCH_INDIRECT_BUFFER, GL_DRAW_INDIRECT_BUFFER};
    // CreateShader indexes this by ShaderStageGLES, so the two orders have to match.
    const GLenum kShaderStages[6] = {GL_VERTEX_SHADER,   GL_TESS_CONTROL_SHADER, GL_TESS_EVALUATION_SHADER,
                                     GL_GEOMETRY_SHADER, GL_FRAGMENT_SHADER,     GL_COMPUTE_SHADER};
    // Entry 3 depends on a capability; ApplyWraps clamps the mode to 0..3 and uses entry 2 where
    // the device lacks it.
    const GLenum kWrapModes[4] = {GL_REPEAT, GL_CLAMP_TO_EDGE, GL_MIRRORED_REPEAT, 0x8743 /* MIRROR_CLAMP_TO_EDGE */};
    const GLenum kTextureExternal = 0x8D65;
    // Selectors 0 to 3 pick a channel, 4 and 5 the constants zero and one. SetTextureSwizzle
    // clamps larger selectors to 5.
    const GLenum kSwizzleSources[6] = {GL_RED, GL_GREEN, GL_BLUE, GL_ALPHA, GL_ZERO, GL_ONE};

    uint64_t CurrentThreadID()
    {
        return uint64_t(pthread_self());
    }

    const GraphicsCapsGLES& Caps()
    {
        return GetGraphicsCapsGLES();
    }

    bool IsInstancingSupported()
    {
        return (GetGraphicsCaps().shaderCaps & 0x800) != 0;
    }

    bool IsMultisampleTarget(GLenum target)
    {
        return target == GL_TEXTURE_2D_MULTISAMPLE || target == GL_TEXTURE_2D_MULTISAMPLE_ARRAY;
    }

    // Kind 3 copies colour and depth in one blit, and a kind without a case of its own means
    // colour.
    GLenum MaskForKind(int maskKind)
    {
        switch (maskKind)
        {
        case 1:
            return GL_DEPTH_BUFFER_BIT;
        case 2:
            return GL_STENCIL_BUFFER_BIT;
        case 3:
            return GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT;
        default:
            return GL_COLOR_BUFFER_BIT;
        }
    }

    // Indices up to 1 read nothing, 2 is the back buffer, and from 3 on they count colour
    // attachments: 3 gives attachment 0, 5 gives attachment 2, and 10 or more stays at attachment
    // 7.
    GLenum ReadBufferFor(int index)
    {
        if (index <= 1)
            return GL_NONE;
        if (index == 2)
            return GL_BACK;
        return GL_COLOR_ATTACHMENT0 + GLenum(std::min(index - 3, 7));
    }
} // namespace

// Makes no GL call, so the shadow says nothing about the real context until ResetState has run.
// The units start with the 2D target so that a later unbind has a valid target to pass.
ApiGLES::ApiGLES() : m_Translate(new TranslateGLES())
{
    m_OwnerThread = CurrentThreadID();
    for (uint32_t i = 0; i < kMaxTextureUnits; ++i)
        m_UnitTarget[i] = GL_TEXTURE_2D;
}

// Clears the global pointer only if it still refers to this object, so destroying an older
// instance does not disturb a newer one. GL objects are not released here.
ApiGLES::~ApiGLES()
{
    if (GetCurrentApiGLES() == this)
        SetCurrentApiGLES(nullptr);
}

// A framebuffer or vertex array name means something only in the context that made it; the same
// number elsewhere could be another object. A handle of a different context therefore yields the
// deleted name, while name 0, the default object, is accepted in every context.
uint32_t ApiGLES::NameForCurrentContext(const HandleGLES& handle) const
{
    if (handle.name != 0 && handle.context != m_CurrentContext)
        return kDeletedNameGLES;
    return handle.name;
}

// ---------------------------------------------------------------------------------
// State and binding wrappers

void ApiGLES::Enable(GLCapabilityGLES cap)
{
    // The capability number is a bit position in a 32-bit mask, so it has to stay below 32.
    const uint32_t bit = 1u << cap;
    if (Cached() && (m_EnabledCaps & bit))
        return;
    m_EnabledCaps |= bit;
    gl.glEnable(TranslateCapabilityGLES(cap));
}

void ApiGLES::Disable(GLCapabilityGLES cap)
{
    const uint32_t bit = 1u << cap;
    if (Cached() && !(m_EnabledCaps & bit))
        return;
    m_EnabledCaps &= ~bit;
    gl.glDisable(TranslateCapabilityGLES(cap));
}

// Mode 0 turns culling off, 1 culls front faces and 2 back faces. Any other mode is recorded but
// sends nothing to GL.
void ApiGLES::SetCullMode(int mode)
{
    if (Cached() && m_CullMode == mode)
        return;
    m_CullMode = mode;
    if (mode == 0)
        Disable(kGLCapCullFace);
    else if (mode == 1 || mode == 2)
    {
        // The face is sent on every change of mode, while Enable drops its own call if culling is
        // already on, as in a switch from 1 to 2.
        gl.glCullFace(mode == 1 ? GL_FRONT : GL_BACK);
        Enable(kGLCapCullFace);
    }
}

// Does nothing where the driver has no polygon mode, so wireframe is then drawn filled and the
// shadow keeps its old value.
void ApiGLES::SetPolygonMode(bool wireframe)
{
    if (!Caps().hasPolygonMode || gl.glPolygonMode == nullptr)
        return;
    if (Cached() && m_Wireframe == wireframe)
        return;
    m_Wireframe = wireframe;
    if (wireframe)
    {
        // GL has separate offset switches for filled and line polygons, so the line one follows
        // the wireframe mode and depth offsets keep working on the outlines.
        Enable(kGLCapPolygonOffsetLine);
        gl.glPolygonMode(GL_FRONT_AND_BACK, 0x1B01 /* GL_LINE */);
    }
    else
    {
        Disable(kGLCapPolygonOffsetLine);
        gl.glPolygonMode(GL_FRONT_AND_BACK, 0x1B02 /* GL_FILL */);
    }
}

// Each of the low eight bits of the mask switches one clip distance.
void ApiGLES::SetClipDistances(uint32_t mask)
{
    if (!Caps().hasClipDistance)
        return;
    if (Cached() && m_ClipDistances == mask)
        return;
    // Only the bits that differ are sent. Going from mask 3 to mask 6 gives 3 ^ 6 = 5, so distance
    // 0 is disabled, distance 2 enabled and distance 1 left alone. Without a valid shadow all
    // eight are sent.
    const uint32_t changed = Cached() ? (m_ClipDistances ^ mask) : 0xFFu;
    for (uint32_t i = 0; i < 8; ++i)
    {
        if (!(changed & (1u << i)))
            continue;
        if (mask & (1u << i))
            gl.glEnable(0x3000 /* GL_CLIP_DISTANCE0 */ + i);
        else
            gl.glDisable(0x3000 + i);
    }
    m_ClipDistances = mask;
}

// The count is recorded even if the entry point is absent. ResetProgram sets the record to -1, so
// the next real count is sent.
void ApiGLES::SetPatchVertices(int count)
{
    if (Cached() && m_PatchVertices == count)
        return;
    m_PatchVertices = count;
    if (gl.glPatchParameteri)
        gl.glPatchParameteri(GL_PATCH_VERTICES, count);
}

// The state is recognised by the address of its identity object and the reference value, not by
// comparing its fields, so an identity must stand for unchanging values. A null identity never
// matches and the state is then sent in full.
void ApiGLES::SetStencilState(const void* identity, const StencilStateValuesGLES& s, int reference)
{
    if (m_StencilIdentity == identity && m_StencilRef == reference && identity != nullptr)
        return;
    // This test does not ask Cached(); ResetStencil nulls the identity instead, which forces the
    // next state through after a reset.
    m_StencilIdentity = identity;
    m_StencilRef = reference;
    if (s.enabled)
        Enable(kGLCapStencilTest);
    else
        Disable(kGLCapStencilTest);
    gl.glStencilFuncSeparate(GL_FRONT, s.frontFunc, reference, s.readMask);
    gl.glStencilOpSeparate(GL_FRONT, s.frontFail, s.frontDepthFail, s.frontPass);
    gl.glStencilFuncSeparate(GL_BACK, s.backFunc, reference, s.readMask);
    gl.glStencilOpSeparate(GL_BACK, s.backFail, s.backDepthFail, s.backPass);
    gl.glStencilMask(s.writeMask);
}

// The shadow of the active unit has to be exact, because the texture calls below act on whichever
// unit GL has active.
void ApiGLES::ActiveTexture(uint32_t unit)
{
    if (Cached() && m_ActiveUnit == unit)
        return;
    m_ActiveUnit = unit;
    gl.glActiveTexture(GL_TEXTURE0 + unit);
}

// Selects the unit first, even if the texture turns out to be bound there already, so afterwards
// the given unit is the active one. Callers can follow with parameter calls on the target. A unit
// beyond the tracked range is ignored.
void ApiGLES::BindTexture(uint32_t unit, uint32_t name, uint32_t target)
{
    if (unit >= kMaxTextureUnits)
        return;
    ActiveTexture(unit);
    if (Cached() && m_UnitTexture[unit] == name)
        return;
    // The target is kept beside the name because UnbindTexture later has to bind 0 to that same
    // target.
    m_UnitTexture[unit] = name;
    m_UnitTarget[unit] = target;
    gl.glBindTexture(target, name);
}

// Binds without switching units, for callers that need the texture only briefly. They save the
// name and target of the unit first and bind them back afterwards.
void ApiGLES::BindTextureOnActiveUnit(uint32_t name, uint32_t target)
{
    // After ResetTextureUnits starts, the active unit may hold the marker 0xFFFFFFFF, which must
    // not be used as an index.
    const uint32_t unit = m_ActiveUnit < kMaxTextureUnits ? m_ActiveUnit : 0;
    if (Cached() && m_UnitTexture[unit] == name)
        return;
    m_UnitTexture[unit] = name;
    m_UnitTarget[unit] = target;
    gl.glBindTexture(target, name);
}

// Sampler objects belong to a unit number rather than to the active unit, so no ActiveTexture call
// is needed. Drivers without sampler objects have no entry point and the call is dropped.
void ApiGLES::BindSampler(uint32_t unit, uint32_t sampler)
{
    if (unit >= kMaxTextureUnits || gl.glBindSampler == nullptr)
        return;
    if (Cached() && m_UnitSampler[unit] == sampler)
        return;
    m_UnitSampler[unit] = sampler;
    gl.glBindSampler(unit, sampler);
}

// Binds a buffer for an upload, map or copy and returns the GL target it ended up on. The caller
// must use the returned target, since it may differ from the requested one.
uint32_t ApiGLES::BindBuffer(uint32_t name, BufferTargetGLES usageTarget)
{
    BufferTargetGLES index = usageTarget;
    // Without binding to own targets, every buffer goes through one staging point: copy write if
    // the driver has it, otherwise the array target. An index buffer update then leaves the
    // element array binding alone.
    if (!Caps().bindBuffersToOwnTargets)
        index = Caps().hasCopyBuffer ? kBufferTargetCopyWrite : kBufferTargetArray;
    const GLenum target = kGenericTargets[index];
    if (Cached() && m_Buffer[index] == name)
        return target;
    m_Buffer[index] = name;
    gl.glBindBuffer(target, name);
    // The flag tells the users of the element array binding that it moved; it is raised only when
    // the bind was really issued.
    if (index == kBufferTargetElementArray)
        elementArrayChanged = true;
    return target;
}

// Binds straight to the element array target, since a draw reads its indices from there and
// BindBuffer might pick the staging target instead.
void ApiGLES::BindElementArrayBuffer(uint32_t name)
{
    if (Cached() && m_Buffer[kBufferTargetElementArray] == name)
        return;
    m_Buffer[kBufferTargetElementArray] = name;
    gl.glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, name);
    elementArrayChanged = true;
}

// Binds the whole buffer. Offset 0 with size 0 marks this case in the shadow, so it differs from a
// range of the same buffer, which is recorded with its real size.
void ApiGLES::BindUniformBuffer(uint32_t index, uint32_t name)
{
    if (index >= kMaxUniformBufferBindings)
        return;
    RangeBinding& b = m_UniformBuffers[index];
    if (Cached() && b.name == name && b.offset == 0 && b.size == 0)
        return;
    b = RangeBinding{name, 0, 0};
    gl.glBindBufferBase(GL_UNIFORM_BUFFER, index, name);
}

// The same buffer at another offset is a new binding: moving from offset 0 to 256 with an equal
// size still issues the call. GL requires the offset to be a multiple of the driver's uniform
// offset alignment, which the caller has to ensure.
void ApiGLES::BindUniformBufferRange(uint32_t index, uint32_t name, intptr_t offset, intptr_t size)
{
    if (index >= kMaxUniformBufferBindings)
        return;
    RangeBinding& b = m_UniformBuffers[index];
    if (Cached() && b.name == name && b.offset == offset && b.size == size)
        return;
    b = RangeBinding{name, offset, size};
    gl.glBindBufferRange(GL_UNIFORM_BUFFER, index, name, offset, size);
}

// Tracks only the name, as storage buffers are bound whole here. An index beyond the tracked range
// is ignored rather than written past the array.
void ApiGLES::BindShaderStorageBuffer(uint32_t index, uint32_t name)
{
    if (index >= kMaxShaderStorageBindings)
        return;
    if (Cached() && m_ShaderStorage[index] == name)
        return;
    m_ShaderStorage[index] = name;
    gl.glBindBufferBase(GL_SHADER_STORAGE_BUFFER, index, name);
}

void ApiGLES::BindAtomicCounterBuffer(uint32_t index, uint32_t name)
{
    if (index >= kMaxAtomicCounterBindings)
        return;
    if (Cached() && m_AtomicCounter[index] == name)
        return;
    m_AtomicCounter[index] = name;
    gl.glBindBufferBase(GL_ATOMIC_COUNTER_BUFFER, index, name);
}

// Two handles with name 0 count as equal whatever their contexts, because 0 is the default vertex
// array everywhere. Other handles must match in name and context.
void ApiGLES::BindVertexArray(const HandleGLES& vertexArray)
{
    if (gl.glBindVertexArray == nullptr)
        return;
    if (Cached() && ((vertexArray.name == 0 && m_VertexArray.name == 0) ||
                     (vertexArray.name == m_VertexArray.name && vertexArray.context == m_VertexArray.context)))
        return;
    m_VertexArray = vertexArray;
    gl.glBindVertexArray(NameForCurrentContext(vertexArray));
}

// Compares against the shadow without asking Cached(), so ResetFramebuffers has to plant deleted
// handles to force the first bind through. Name 0 matches name 0 in any context.
void ApiGLES::BindFramebuffer(FramebufferKindGLES kind, const HandleGLES& framebuffer)
{
    const HandleGLES& cached = m_Framebuffer[kind];
    if (framebuffer.name == 0 && cached.name == 0)
        return;
    if (framebuffer.name == cached.name && framebuffer.context == cached.context)
        return;
    const GLenum target = m_Translate->GetFramebufferTarget(int(kind));
    // Where draw and read share one target, a bind changes both, and both shadow entries must
    // follow or a later bind of the other kind would be skipped wrongly.
    if (target == GL_FRAMEBUFFER)
    {
        m_Framebuffer[kFramebufferDraw] = framebuffer;
        m_Framebuffer[kFramebufferRead] = framebuffer;
    }
    else
        m_Framebuffer[kind] = framebuffer;
    gl.glBindFramebuffer(target, NameForCurrentContext(framebuffer));
}

void ApiGLES::UseProgram(uint32_t program, bool usesTessellation)
{
    // Recorded before the early return, as DrawElements reads it to choose patches even when the
    // program itself is already in use.
    m_ProgramTessellated = usesTessellation;
    if (Cached() && m_Program == program)
        return;
    m_Program = program;
    gl.glUseProgram(program);
}

// Describes one vertex attribute. A stride other than 0 reads the attribute from the buffer;
// stride 0 turns the array off and feeds a constant, which the format and offset select.
void ApiGLES::SetVertexAttrib(uint32_t attribute, uint32_t buffer, int vertexFormat, int dimension, uint32_t stride,
                              uint64_t offset, uint32_t divisor)
{
    if (attribute >= kMaxVertexAttributes)
        return;
    const uint32_t bit = 1u << attribute;
    // Only this device sets divisors, so what it set last is what the vertex array holds.
    const bool instanced = divisor != 0 && stride != 0;
    // The divisor is sent when the attribute changes between per-vertex and per-instance use. A
    // constant attribute counts as per-vertex, so the divisor goes back to 0 for it.
    if (instanced != ((m_InstancedAttribs & bit) != 0) && gl.glVertexAttribDivisor)
    {
        gl.glVertexAttribDivisor(attribute, instanced ? divisor : 0);
        m_InstancedAttribs = instanced ? m_InstancedAttribs | bit : m_InstancedAttribs & ~bit;
    }
    if (stride != 0)
    {
        if (!Cached() || !(m_EnabledAttribs & bit))
        {
            m_EnabledAttribs |= bit;
            gl.glEnableVertexAttribArray(attribute);
        }
    }
    else
        DisableVertexAttrib(attribute);
    // DisableVertexAttrib above may just have wiped this entry, in which case the comparison fails
    // and the constant is sent. On a repeated call with the same constant the array is already
    // off, the entry matches and nothing is sent.
    VertexAttrib& a = m_Attribs[attribute];
    if (Cached() && a.buffer == buffer && a.format == uint16_t(vertexFormat) && a.dimension == uint16_t(dimension) &&
        a.stride == stride && a.offset == offset)
        return;
    a.buffer = buffer;
    a.format = uint16_t(vertexFormat);
    a.dimension = uint16_t(dimension);
    a.stride = stride;
    a.offset = offset;
    const GLVertexFormatDescGLES& desc = m_Translate->GetVertexFormatDesc(uint32_t(vertexFormat));
    if (stride != 0)
    {
        // The pointer call captures the buffer bound to the array target at that moment, so this
        // bind must come before it.
        if (!Cached() || m_Buffer[kBufferTargetArray] != buffer)
        {
            m_Buffer[kBufferTargetArray] = buffer;
            gl.glBindBuffer(GL_ARRAY_BUFFER, buffer);
        }
        // With a buffer bound, GL takes the pointer argument as a byte offset into that buffer.
        const void* pointer = reinterpret_cast<const void*>(uintptr_t(offset));
        // Kind 1 keeps the values as integers in the shader. The other call converts them to
        // float, and kind 2 also scales them to the normalised range.
        if (desc.kind == 1 && gl.glVertexAttribIPointer)
            gl.glVertexAttribIPointer(attribute, dimension, desc.type, GLsizei(stride), pointer);
        else
            gl.glVertexAttribPointer(attribute, dimension, desc.type, desc.kind == 2 ? GL_TRUE : GL_FALSE,
                                     GLsizei(stride), pointer);
        return;
    }
    // The offset serves as a selector here, not as an address. Format 0 with offset 0 gives {0, 0,
    // -1, 0}; format 2 with offset 4 gives entry 2, {1, 1, 1, 1}; an offset without a case gives
    // all zeros.
    static const float kConstants[][4] = {{0, 0, -1, 0}, {1, 0, 0, -1}, {1, 1, 1, 1}, {0, 0, 1, 0},
                                          {1, 0, 0, 1},  {1, 0, 0, 0},  {0, 0, 0, 0}};
    int which = 6;
    if (vertexFormat == 0)
        which = offset == 0 ? 0 : 1;
    else if (offset == 4)
        which = 2;
    else if (offset == 8)
        which = 3;
    else if (offset == 12)
        which = 4;
    else if (offset == 16)
        which = 5;
    // GL reads this value for every vertex while the attribute's array is disabled.
    gl.glVertexAttrib4fv(attribute, kConstants[which]);
}

// Turns the array off and forgets what it read, so a later SetVertexAttrib sends its pointer
// again.
void ApiGLES::DisableVertexAttrib(uint32_t attribute)
{
    if (attribute >= kMaxVertexAttributes)
        return;
    const uint32_t bit = 1u << attribute;
    if (Cached() && !(m_EnabledAttribs & bit))
        return;
    m_EnabledAttribs &= ~bit;
    // The stride 0xFFFFFFFF is a marker that a real layout does not use, so the entry cannot match
    // by accident.
    m_Attribs[attribute] = VertexAttrib{0, 0, 0, 0xFFFFFFFFu, 0};
    gl.glDisableVertexAttribArray(attribute);
}

// The selection is stored in the bound draw framebuffer, so that must be bound first. On desktop
// levels a single buffer uses the older call, and a count of 0 selects none.
void ApiGLES::DrawBuffers(int count, const uint32_t* buffers)
{
    if (IsDesktopLevelGLES(Caps().level) && count <= 1 && gl.glDrawBuffer)
    {
        gl.glDrawBuffer(count > 0 ? buffers[0] : GL_NONE);
        return;
    }
    if (gl.glDrawBuffers)
        gl.glDrawBuffers(count, buffers);
}

// Records the context without making it current on the platform. The record decides which handles
// NameForCurrentContext accepts and is stamped on new ones. The deleted marker is refused, so the
// former context stays recorded.
bool ApiGLES::SetCurrentContext(ContextHandleGLES context)
{
    if (context == kDeletedContextGLES)
        return false;
    m_CurrentContext = context;
    return true;
}

// ---------------------------------------------------------------------------------
// Resources

uint32_t ApiGLES::CreateShader(ShaderStageGLES stage, const char* source)
{
    const GLuint shader = gl.glCreateShader(kShaderStages[stage]);
    gl.glShaderSource(shader, 1, &source, nullptr);
    gl.glCompileShader(shader);
    return shader;
}

// Returns true for a compiled shader. On failure it logs the driver's text, deletes the shader and
// leaves the deleted marker in the caller's variable, so the name must not be attached afterwards.
bool ApiGLES::CheckShader(uint32_t& shader, int objectID)
{
    GLint status = 0;
    gl.glGetShaderiv(shader, GL_COMPILE_STATUS, &status);
    if (status == 1)
        return true;
    GLint length = 0;
    gl.glGetShaderiv(shader, GL_INFO_LOG_LENGTH, &length);
    if (length > 0)
    {
        // One extra zeroed byte keeps the text terminated even if the driver fills the whole
        // stated length.
        std::vector<char> log(size_t(length) + 1, '\0');
        gl.glGetShaderInfoLog(shader, length, nullptr, log.data());
        LogPrintf("%s\n", log.data());
    }
    else
        DebugStringToFile("GLSL compilation failed, no infolog provided", KOLVI_LOG_FILE, __LINE__,
                          kLogMessageFlagError, objectID);
    DeleteShader(shader);
    return false;
}

// Ignores 0 and the deleted marker, so a second call on the same variable does nothing.
void ApiGLES::DeleteShader(uint32_t& shader)
{
    if (shader == 0 || shader == kDeletedNameGLES)
        return;
    gl.glDeleteShader(shader);
    shader = kDeletedNameGLES;
}

// Attaches the stages that exist and returns without linking. LinkProgram is a separate step, and
// whatever must be set before linking has to happen between the two.
uint32_t ApiGLES::CreateGraphicsProgram(uint32_t vertex, uint32_t hull, uint32_t domain, uint32_t geometry,
                                        uint32_t fragment)
{
    const GLuint program = gl.glCreateProgram();
    for (uint32_t shader : {vertex, hull, domain, geometry, fragment})
        if (shader != 0 && shader != kDeletedNameGLES)
            gl.glAttachShader(program, shader);
    return program;
}

// Has a single stage and nothing to set in between, so it links at once. The result is still
// unchecked until CheckProgram.
uint32_t ApiGLES::CreateComputeProgram(uint32_t compute)
{
    const GLuint program = gl.glCreateProgram();
    gl.glAttachShader(program, compute);
    gl.glLinkProgram(program);
    return program;
}

void ApiGLES::LinkProgram(uint32_t program)
{
    gl.glLinkProgram(program);
}

// Works as CheckShader does for a link: a failed program is logged, deleted and replaced by the
// deleted marker. Reading the status may wait for the driver to finish linking.
bool ApiGLES::CheckProgram(uint32_t& program)
{
    GLint status = 0;
    gl.glGetProgramiv(program, GL_LINK_STATUS, &status);
    if (status == 1)
        return true;
    GLint length = 0;
    gl.glGetProgramiv(program, GL_INFO_LOG_LENGTH, &length);
    if (length > 0)
    {
        std::vector<char> log(size_t(length) + 1, '\0');
        gl.glGetProgramInfoLog(program, length, nullptr, log.data());
        ErrorStringFormat("-------- GLSL link error: %s\n\n", log.data());
    }
    else
        ErrorString("-------- GLSL link failed, no info log provided.");
    DeleteProgram(program);
    return false;
}

// A linked program no longer needs its shaders, and GL keeps a deleted shader alive as long as it
// is attached. Pass the same names as at creation; absent stages are skipped.
void ApiGLES::DetachShaders(uint32_t program, uint32_t vertex, uint32_t hull, uint32_t domain, uint32_t geometry,
                            uint32_t fragment)
{
    for (uint32_t shader : {vertex, hull, domain, geometry, fragment})
        if (shader != 0 && shader != kDeletedNameGLES)
            gl.glDetachShader(program, shader);
}

void ApiGLES::DeleteProgram(uint32_t& program)
{
    if (program == 0 || program == kDeletedNameGLES)
        return;
    // GL only marks a program for deletion while it is in use, so it is taken out of use first.
    // Clearing the shadow also keeps UseProgram from skipping a new program that receives the same
    // name.
    if (m_Program == program)
    {
        m_Program = 0;
        gl.glUseProgram(0);
    }
    gl.glDeleteProgram(program);
    program = kDeletedNameGLES;
}

// Generates a name without binding it and stamps it with the recorded context, so m_CurrentContext
// must be right at this point.
HandleGLES ApiGLES::CreateFramebuffer()
{
    GLuint name = 0;
    gl.glGenFramebuffers(1, &name);
    return HandleGLES{name, m_CurrentContext};
}

// Puts the fallback in place of the framebuffer where it is bound, then deletes it and marks the
// caller's handle. A handle already deleted, or the default one, is left alone.
void ApiGLES::DeleteFramebuffer(HandleGLES& framebuffer, HandleGLES fallback)
{
    if (framebuffer.name == 0 || framebuffer.IsDeleted())
        return;
    // Falling back to the object about to be deleted would leave it bound, so the default
    // framebuffer is used instead.
    if (fallback == framebuffer)
        fallback = HandleGLES();
    if (m_Framebuffer[kFramebufferDraw] == framebuffer)
        BindFramebuffer(kFramebufferDraw, fallback);
    // With one shared target the first bind has already replaced both entries, and this test then
    // finds nothing to do.
    if (m_Framebuffer[kFramebufferRead] == framebuffer)
        BindFramebuffer(kFramebufferRead, fallback);
    const GLuint name = NameForCurrentContext(framebuffer);
    gl.glDeleteFramebuffers(1, &name);
    framebuffer = HandleGLES::Deleted();
}

// Copies a rectangle between framebuffers and restores both bindings and the read buffer of the
// source. Rectangles are x, y, width, height. The intermediate framebuffer is used only to scale a
// multisampled source where the driver cannot do it in one step, and must then cover the source
// rectangle.
void ApiGLES::BlitFramebuffer(const HandleGLES& source, int readBuffer, const HandleGLES& destination,
                              const HandleGLES& intermediate, const int srcRect[4], const int dstRect[4], int maskKind)
{
    const HandleGLES previousDraw = m_Framebuffer[kFramebufferDraw];
    const HandleGLES previousRead = m_Framebuffer[kFramebufferRead];

    // GL_SAMPLES describes the framebuffer bound for drawing, so the source is bound there for the
    // query.
    BindFramebuffer(kFramebufferDraw, source);
    GLint samples = 0;
    gl.glGetIntegerv(GL_SAMPLES, &samples);
    const bool multisampled = samples != 0;
    // Only a change of size counts as scaling. A copy that merely moves, such as from x 0 to x 50
    // at equal width, keeps nearest filtering.
    const bool scaling = srcRect[2] != dstRect[2] || srcRect[3] != dstRect[3];
    GLenum filter = scaling ? GL_LINEAR : GL_NEAREST;
    if (scaling && multisampled)
        filter = 0x90BA; // GL_SCALED_RESOLVE_NICEST_EXT

    BindFramebuffer(kFramebufferRead, source);
    // The read buffer belongs to the source framebuffer: it is changed and restored while
    // the source is bound for reading.
    GLint previousReadBuffer = GL_NONE;
    gl.glGetIntegerv(GL_READ_BUFFER, &previousReadBuffer);
    bool readBufferChanged = false;
    // Value 1 leaves the read buffer as it is. For the default framebuffer the choice is the back
    // buffer, since it has no colour attachments.
    if (readBuffer != 1)
    {
        gl.glReadBuffer(source.name == 0 ? ReadBufferFor(2) : ReadBufferFor(readBuffer));
        readBufferChanged = true;
    }
    const GLenum mask = MaskForKind(maskKind);
    // GL wants corners rather than sizes: {10, 20, 100, 50} becomes 10, 20 to 110, 70.
    const int sx0 = srcRect[0], sy0 = srcRect[1], sx1 = srcRect[0] + srcRect[2], sy1 = srcRect[1] + srcRect[3];
    const int dx0 = dstRect[0], dy0 = dstRect[1], dx1 = dstRect[0] + dstRect[2], dy1 = dstRect[1] + dstRect[3];
    if (scaling && multisampled && !Caps().hasMultisampleBlitScaled)
    {
        // A plain multisample resolve needs equal rectangles. The first blit therefore resolves at
        // the source size and position, and the second scales the single-sample result to the
        // destination.
        BindFramebuffer(kFramebufferDraw, intermediate);
        gl.glBlitFramebuffer(sx0, sy0, sx1, sy1, sx0, sy0, sx1, sy1, mask, GL_NEAREST);
        BindFramebuffer(kFramebufferRead, intermediate);
        BindFramebuffer(kFramebufferDraw, destination);
        gl.glBlitFramebuffer(sx0, sy0, sx1, sy1, dx0, dy0, dx1, dy1, mask, GL_LINEAR);
    }
    else
    {
        BindFramebuffer(kFramebufferDraw, destination);
        gl.glBlitFramebuffer(sx0, sy0, sx1, sy1, dx0, dy0, dx1, dy1, mask, filter);
    }
    if (readBufferChanged)
    {
        // The two-step path leaves the intermediate bound for reading, so the source is bound
        // again before its read buffer is put back.
        BindFramebuffer(kFramebufferRead, source);
        gl.glReadBuffer(GLenum(previousReadBuffer));
    }
    BindFramebuffer(kFramebufferRead, previousRead);
    BindFramebuffer(kFramebufferDraw, previousDraw);
}

// Copies from the origin at equal size. The rectangles match, so the scaling path is not entered
// and the empty intermediate handle goes unused.
void ApiGLES::Blit(const HandleGLES& source, int readBuffer, const HandleGLES& destination, int width, int height,
                   int maskKind)
{
    if (!Caps().hasBlitFramebuffer)
        return;
    const int rect[4] = {0, 0, width, height};
    BlitFramebuffer(source, readBuffer, destination, HandleGLES(), rect, rect, maskKind);
}

// Binds the framebuffer for drawing during the queries, because the GL_FRAMEBUFFER target refers
// to the draw binding, and then restores the previous one.
ApiGLES::FramebufferAttachment ApiGLES::GetFramebufferAttachment(const HandleGLES& framebuffer, uint32_t attachment)
{
    const HandleGLES previous = m_Framebuffer[kFramebufferDraw];
    BindFramebuffer(kFramebufferDraw, framebuffer);
    GLint type = 0, name = 0;
    gl.glGetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, attachment, GL_FRAMEBUFFER_ATTACHMENT_OBJECT_TYPE, &type);
    gl.glGetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, attachment, GL_FRAMEBUFFER_ATTACHMENT_OBJECT_NAME, &name);
    BindFramebuffer(kFramebufferDraw, previous);
    return FramebufferAttachment{type, GL_FRAMEBUFFER, uint32_t(name)};
}

// Reads the framebuffer that is currently bound. Entries 0 to 5 are the red, green, blue, alpha,
// depth and stencil bits, 6 and 7 the sample count and sample buffers, 8 and 9 the coverage
// counterparts. What the device cannot report stays 0.
void ApiGLES::QueryFramebufferFormat(int out[10])
{
    std::memset(out, 0, sizeof(int) * 10);
    // A bound default framebuffer that does not exist (a context made current without a
    // surface) has no buffers, so every count is 0. Asking the bit counts makes the driver
    // bring its whole state up to date first, some 2 M instructions at start for nothing.
    if (gl.glCheckFramebufferStatus != nullptr &&
        gl.glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_UNDEFINED)
        return;
    const GLenum queries[6] = {GL_RED_BITS, GL_GREEN_BITS, GL_BLUE_BITS, GL_ALPHA_BITS, GL_DEPTH_BITS, GL_STENCIL_BITS};
    for (int i = 0; i < 6; ++i)
    {
        GLint v = 0;
        gl.glGetIntegerv(queries[i], &v);
        out[i] = v;
    }
    if (GetGraphicsCaps().hasMSAA)
    {
        GLint v = 0;
        gl.glGetIntegerv(GL_SAMPLES, &v);
        out[6] = v;
        v = 0;
        gl.glGetIntegerv(GL_SAMPLE_BUFFERS, &v);
        out[7] = v;
    }
    if (Caps().hasCoverageSample)
    {
        GLint v = 0;
        gl.glGetIntegerv(0x8ED4 /* COVERAGE_SAMPLES_NV */, &v);
        out[8] = v;
        v = 0;
        gl.glGetIntegerv(0x8ED3 /* COVERAGE_BUFFERS_NV */, &v);
        out[9] = v;
    }
}

// Allocates storage right away. A sample count of 0 or 1 takes the plain path, as does a device
// without multisampling, so the result can have fewer samples than requested.
uint32_t ApiGLES::CreateRenderbuffer(int samples, uint32_t graphicsFormat, int width, int height)
{
    GLuint name = 0;
    gl.glGenRenderbuffers(1, &name);
    gl.glBindRenderbuffer(GL_RENDERBUFFER, name);
    const GLenum internal = m_Translate->GetFormatDesc(graphicsFormat).internalFormat;
    if (samples >= 2 && GetGraphicsCaps().hasMSAA && gl.glRenderbufferStorageMultisample)
        gl.glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples, internal, width, height);
    else
        gl.glRenderbufferStorage(GL_RENDERBUFFER, internal, width, height);
    // The renderbuffer binding has no shadow; each use here binds what it needs and leaves 0
    // behind.
    gl.glBindRenderbuffer(GL_RENDERBUFFER, 0);
    return name;
}

void ApiGLES::DeleteRenderbuffer(uint32_t& renderbuffer)
{
    if (renderbuffer == 0 || renderbuffer == kDeletedNameGLES)
        return;
    gl.glBindRenderbuffer(GL_RENDERBUFFER, 0);
    gl.glDeleteRenderbuffers(1, &renderbuffer);
    renderbuffer = kDeletedNameGLES;
}

// Only reserves a name. The texture object and its kind come into being at the first bind, which
// CreateTexture does with its target.
uint32_t ApiGLES::CreateTextureName()
{
    GLuint name = 0;
    gl.glGenTextures(1, &name);
    return name;
}

// Allocates storage for a named texture and returns the number of levels it settled on, which
// callers should use in place of the requested count. The texture of the active unit is restored
// on every way out.
int ApiGLES::CreateTexture(uint32_t name, uint32_t target, uint32_t graphicsFormat, int mipCount, int samples,
                           int width, int height, int depth)
{
    const GraphicsFormat format = GraphicsFormat(graphicsFormat);
    const int dimension = m_Translate->GetTextureDimension(target);
    int levels = mipCount;
    // Only a request for two or more levels is clamped to the chain; the next line lifts a count
    // of 0 to 1. Depth adds levels for 3D textures alone, since array layers do not shrink.
    if (mipCount >= 2)
        levels = std::min(mipCount, ComputeMipmapCount(width, height, dimension == kTexDim3D ? depth : 1, format));
    levels = std::max(levels, 1);
    // Immutable storage takes the clamped count: more levels than the chain has would
    // leave the texture without any storage.
    const int storageLevels = levels;

    const uint32_t unit = m_ActiveUnit < kMaxTextureUnits ? m_ActiveUnit : 0;
    const uint32_t previousName = m_UnitTexture[unit], previousTarget = m_UnitTarget[unit];
    BindTextureOnActiveUnit(name, target);

    const bool multisample = IsMultisampleTarget(target) && Caps().hasMultisampleTextures;
    if (Caps().hasImmutableFormatQuery && target != kTextureExternal)
    {
        GLint immutable = 0;
        gl.glGetTexParameteriv(target, GL_TEXTURE_IMMUTABLE_FORMAT, &immutable);
        // Immutable storage cannot be allocated a second time, so a texture that already has it
        // keeps it.
        if (immutable == 1)
        {
            BindTextureOnActiveUnit(previousName, previousTarget);
            return levels;
        }
    }
    // Multisampled textures accept no filter settings, so these are skipped for them.
    if (!multisample)
    {
        gl.glTexParameteri(target, GL_TEXTURE_MIN_FILTER, mipCount > 1 ? GL_NEAREST_MIPMAP_NEAREST : GL_NEAREST);
        gl.glTexParameteri(target, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        if (Caps().hasTextureBaseLevel)
            gl.glTexParameteri(target, GL_TEXTURE_BASE_LEVEL, 0);
        // The highest level index is one less than the count: 9 levels give 8. GL samples with
        // mipmaps only if every level up to this one exists.
        if (Caps().hasTextureMaxLevel)
            gl.glTexParameteri(target, GL_TEXTURE_MAX_LEVEL, levels - 1);
    }
    const GLFormatDescGLES& desc = m_Translate->GetFormatDesc(graphicsFormat);
    const bool layered = dimension == kTexDim3D || dimension == kTexDim2DArray || dimension == kTexDimCubeArray;
    // Formats with this flag get all levels in one call and a fixed layout. The others are
    // specified image by image below.
    if (desc.flags & kGLFormatFlagImmutableStorage)
    {
        if (layered)
        {
            if (multisample && gl.glTexStorage3DMultisample)
                gl.glTexStorage3DMultisample(target, samples, desc.internalFormat, width, height, depth, GL_FALSE);
            else
                gl.glTexStorage3D(target, storageLevels, desc.internalFormat, width, height, depth);
        }
        else
        {
            if (multisample && gl.glTexStorage2DMultisample)
                gl.glTexStorage2DMultisample(target, samples, desc.internalFormat, width, height, GL_TRUE);
            else
                gl.glTexStorage2D(target, storageLevels, desc.internalFormat, width, height);
        }
    }
    else
    {
        const bool compressed = IsCompressedFormat(format);
        // OpenGL ES 2.0 requires the internal format to equal the pixel format, so the unsized one
        // is passed there.
        const GLenum internal = Caps().level == kLevelES20 ? desc.format : desc.internalFormat;
        if (!compressed)
        {
            if (dimension == kTexDim2D)
            {
                if (multisample && gl.glTexImage2DMultisample)
                    gl.glTexImage2DMultisample(target, samples, internal, width, height, GL_TRUE);
                else
                    gl.glTexImage2D(target, 0, GLint(internal), width, height, 0, desc.format, desc.type, nullptr);
            }
            else if (dimension == kTexDimCUBE)
            {
                // A cube map has no image of its own; its six faces have consecutive targets and
                // each needs its own storage.
                for (GLenum face = 0; face < 6; ++face)
                    gl.glTexImage2D(GL_TEXTURE_CUBE_MAP_POSITIVE_X + face, 0, GLint(internal), width, height, 0,
                                    desc.format, desc.type, nullptr);
            }
            else
                gl.glTexImage3D(target, 0, GLint(internal), width, height, depth, 0, desc.format, desc.type, nullptr);
        }
        else
        {
            if (dimension == kTexDimCUBE)
            {
                for (GLenum face = 0; face < 6; ++face)
                    gl.glCompressedTexImage2D(GL_TEXTURE_CUBE_MAP_POSITIVE_X + face, 0, desc.internalFormat, width,
                                              height, 0, 0, nullptr);
            }
            else if (layered)
            {
                // An empty compressed 3D image is allocated level by level on upload.
            }
            else
                gl.glCompressedTexImage2D(target, 0, desc.internalFormat, width, height, 0, 0, nullptr);
        }
        // Only level 0 was specified above, so generating mipmaps creates the remaining levels,
        // and the uploads then replace their contents.
        if (target != kTextureExternal && mipCount >= 2)
            gl.glGenerateMipmap(target);
    }
    BindTextureOnActiveUnit(previousName, previousTarget);
    return levels;
}

// Works on the texture bound to the target on the active unit, so the caller binds it first. The
// tile size is written even on failure, while sparseLevels is set only on success.
bool ApiGLES::CreateSparseTexture(uint32_t target, uint32_t graphicsFormat, int mipCount, int width, int height,
                                  int& tileWidth, int& tileHeight, int& sparseLevels)
{
    const GLenum internal = m_Translate->GetFormatDesc(graphicsFormat).internalFormat;
    GLint tw = 0, th = 0;
    gl.glGetInternalformativ(target, internal, 0x9195 /* VIRTUAL_PAGE_SIZE_X */, 1, &tw);
    gl.glGetInternalformativ(target, internal, 0x9196 /* VIRTUAL_PAGE_SIZE_Y */, 1, &th);
    tileWidth = tw;
    tileHeight = th;
    // A tile size of -1 accepts any size and a tile size of 0 only size 0. Otherwise whole tiles
    // are needed: with tiles of 128, 512 fits and 300 leaves 44 over.
    auto fits = [](int size, int tile)
    {
        if (uint32_t(tile) == 0xFFFFFFFFu)
            return true;
        if (tile == 0)
            return size == 0;
        return size % tile == 0;
    };
    if (!fits(width, tw) || !fits(height, th))
    {
        ErrorStringFormat("Sparse textures on OpenGL must be multiple of tile size. Tile size for this format is "
                          "%ix%i; trying to create texture of size %ix%i",
                          tw, th, width, height);
        return false;
    }
    // The sparse switch must be set before the storage call, as it decides whether that call
    // reserves only address space.
    gl.glTexParameteri(target, 0x91A6 /* TEXTURE_SPARSE */, 1);
    gl.glTexStorage2D(target, mipCount, internal, width, height);
    GLint levels = 0;
    gl.glGetTexParameteriv(target, 0x91AA /* NUM_SPARSE_LEVELS */, &levels);
    sparseLevels = levels;
    // Levels from sparseLevels on are too small for single tiles and share one tail. It is
    // committed here at once; a width of 1024 with 4 sparse levels gives 1024 >> 4 = 64 for the
    // first tail level.
    if (sparseLevels < mipCount)
        TexPageCommitment(target, sparseLevels, 0, 0, 0, std::max(width >> sparseLevels, 1),
                          std::max(height >> sparseLevels, 1), 1, true);
    return true;
}

// Gives or takes back memory for a region of the bound sparse texture. Where the driver has no
// such call, nothing happens.
void ApiGLES::TexPageCommitment(uint32_t target, int level, int x, int y, int z, int width, int height, int depth,
                                bool commit)
{
    if (gl.glTexPageCommitment)
        gl.glTexPageCommitment(target, level, x, y, z, width, height, depth, commit ? GL_TRUE : GL_FALSE);
}

// Makes the buffer the storage of a buffer texture. The texture views the buffer's data store and
// holds no copy of it.
void ApiGLES::TexBuffer(uint32_t texture, uint32_t graphicsFormat, uint32_t buffer)
{
    if (gl.glTexBuffer == nullptr)
        return;
    const uint32_t unit = m_ActiveUnit < kMaxTextureUnits ? m_ActiveUnit : 0;
    const uint32_t previousName = m_UnitTexture[unit], previousTarget = m_UnitTarget[unit];
    BindTextureOnActiveUnit(texture, GL_TEXTURE_BUFFER);
    gl.glTexBuffer(GL_TEXTURE_BUFFER, m_Translate->GetFormatDesc(graphicsFormat).internalFormat, buffer);
    BindTextureOnActiveUnit(previousName, previousTarget);
}

// Replaces a whole level. For cube maps the face selects one of six targets; for arrays the same
// number is the first layer to write. The unit's earlier texture is bound again at the end.
void ApiGLES::UploadTextureImage(uint32_t name, uint32_t target, int face, uint32_t graphicsFormat, int level,
                                 int width, int height, int depth, uint32_t imageSize, const void* data)
{
    const uint32_t unit = m_ActiveUnit < kMaxTextureUnits ? m_ActiveUnit : 0;
    const uint32_t previousName = m_UnitTexture[unit], previousTarget = m_UnitTarget[unit];
    BindTextureOnActiveUnit(name, target);
    const GLFormatDescGLES& desc = m_Translate->GetFormatDesc(graphicsFormat);
    const bool compressed = IsCompressedFormat(GraphicsFormat(graphicsFormat));
    const int dimension = m_Translate->GetTextureDimension(target);
    const bool array = dimension == kTexDim2DArray || dimension == kTexDimCubeArray;
    const GLenum imageTarget = dimension == kTexDimCUBE ? GL_TEXTURE_CUBE_MAP_POSITIVE_X + GLenum(face) : target;
    GLint immutable = 0;
    if (Caps().hasImmutableFormatQuery)
        gl.glGetTexParameteriv(target, GL_TEXTURE_IMMUTABLE_FORMAT, &immutable);
    // Immutable storage rejects the calls that specify an image, so such a texture takes the
    // sub-image calls. The format flag covers drivers that cannot be asked.
    const bool immutableStorage = immutable == 1 || (desc.flags & kGLFormatFlagImmutableStorage) != 0;
    const GLenum unsizedInternal = Caps().level == kLevelES20 ? desc.format : desc.internalFormat;
    if (immutableStorage)
    {
        if (compressed)
        {
            if (array)
                gl.glCompressedTexSubImage3D(target, level, 0, 0, face, width, height, depth, desc.internalFormat,
                                             GLsizei(imageSize), data);
            else if (dimension == kTexDim3D)
                gl.glCompressedTexSubImage3D(target, level, 0, 0, 0, width, height, depth, desc.internalFormat,
                                             GLsizei(imageSize), data);
            else
                gl.glCompressedTexSubImage2D(imageTarget, level, 0, 0, width, height, desc.internalFormat,
                                             GLsizei(imageSize), data);
        }
        else if (dimension == kTexDim3D)
            gl.glTexSubImage3D(target, level, 0, 0, 0, width, height, depth, desc.format, desc.type, data);
        else if (array)
            gl.glTexSubImage3D(target, level, 0, 0, face, width, height, depth, desc.format, desc.type, data);
        else
            gl.glTexSubImage2D(imageTarget, level, 0, 0, width, height, desc.format, desc.type, data);
    }
    else
    {
        // These calls allocate the level and fill it together. Arrays are the exception: one call
        // brings only some layers, so it writes into storage that must exist already.
        if (!compressed)
        {
            if (dimension == kTexDim3D)
                gl.glTexImage3D(target, level, GLint(unsizedInternal), width, height, depth, 0, desc.format, desc.type,
                                data);
            else if (array)
                gl.glTexSubImage3D(target, level, 0, 0, face, width, height, depth, desc.format, desc.type, data);
            else
                gl.glTexImage2D(imageTarget, level, GLint(unsizedInternal), width, height, 0, desc.format, desc.type,
                                data);
        }
        else if (array)
            gl.glCompressedTexSubImage3D(target, level, 0, 0, face, width, height, depth, desc.internalFormat,
                                         GLsizei(imageSize), data);
        else
            gl.glCompressedTexImage2D(imageTarget, level, desc.internalFormat, width, height, 0, GLsizei(imageSize),
                                      data);
    }
    BindTextureOnActiveUnit(previousName, previousTarget);
}

// Writes a region of a level that already has storage, since the sub-image calls never allocate.
// For compressed formats GL expects the region to follow the block grid.
void ApiGLES::UploadTextureSubImage(uint32_t name, uint32_t target, uint32_t graphicsFormat, int level, int x, int y,
                                    int z, int width, int height, int depth, uint32_t imageSize, const void* data)
{
    const uint32_t unit = m_ActiveUnit < kMaxTextureUnits ? m_ActiveUnit : 0;
    const uint32_t previousName = m_UnitTexture[unit], previousTarget = m_UnitTarget[unit];
    BindTextureOnActiveUnit(name, target);
    const GLFormatDescGLES& desc = m_Translate->GetFormatDesc(graphicsFormat);
    const int dimension = m_Translate->GetTextureDimension(target);
    if (IsCompressedFormat(GraphicsFormat(graphicsFormat)))
        gl.glCompressedTexSubImage2D(target, level, x, y, width, height, desc.internalFormat, GLsizei(imageSize), data);
    else if (dimension == kTexDim3D)
        gl.glTexSubImage3D(target, level, x, y, z, width, height, depth, desc.format, desc.type, data);
    else
        gl.glTexSubImage2D(target, level, x, y, width, height, desc.format, desc.type, data);
    BindTextureOnActiveUnit(previousName, previousTarget);
}

// Copies on the GPU by name, so no texture binding is touched. Each pass of the loops moves one
// mip of one layer. Without image copy support the call does nothing, and callers must have
// another path ready.
void ApiGLES::CopyTextureImage(uint32_t srcName, uint32_t srcTarget, int srcLevel, int srcX, int srcY, int srcZ,
                               uint32_t dstName, uint32_t dstTarget, int dstLevel, int dstX, int dstY, int dstZ,
                               int layers, int mips, int width, int height, int depth)
{
    if (!Caps().hasImageCopy || gl.glCopyImageSubData == nullptr)
        return;
    const bool dst3D = dstTarget == GL_TEXTURE_3D;
    for (int i = 0; i < layers; ++i)
    {
        for (int j = 0; j < mips; ++j)
        {
            // Each mip halves the size but stays at 1 or more: a 256 by 64 region at j = 7 gives 2
            // by 1.
            const int w = std::max(width >> j, 1), h = std::max(height >> j, 1);
            // Depth shrinks with the mips only in a 3D destination; otherwise it counts layers and
            // stays the same.
            const int d = dst3D ? std::max(depth >> j, 1) : depth;
            const int sz = srcTarget == GL_TEXTURE_3D ? srcZ : srcZ + i;
            const int dz = dst3D ? dstZ : dstZ + i;
            gl.glCopyImageSubData(srcName, srcTarget, srcLevel + j, srcX, srcY, sz, dstName, dstTarget, dstLevel + j,
                                  dstX, dstY, dz, w, h, d);
        }
    }
}

// Builds the lower levels from the base level. External textures have a single level and are
// skipped.
void ApiGLES::GenerateMipmap(uint32_t name, uint32_t target)
{
    if (target == kTextureExternal)
        return;
    const uint32_t unit = m_ActiveUnit < kMaxTextureUnits ? m_ActiveUnit : 0;
    const uint32_t previousName = m_UnitTexture[unit], previousTarget = m_UnitTarget[unit];
    BindTextureOnActiveUnit(name, target);
    gl.glGenerateMipmap(target);
    BindTextureOnActiveUnit(previousName, previousTarget);
}

// Filter 0 is nearest, 1 linear within one mip and 2 linear between mips as well; numbers outside
// are clamped. Without mipmaps the plain filters are returned, since a mipmap filter on a texture
// lacking its levels makes it incomplete.
uint32_t ApiGLES::MinFilterFor(uint32_t target, int filter, bool mipmaps) const
{
    if (target == kTextureExternal || !mipmaps)
        return filter == 0 ? GL_NEAREST : GL_LINEAR;
    static const GLenum kMip[3] = {GL_NEAREST_MIPMAP_NEAREST, GL_LINEAR_MIPMAP_NEAREST, GL_LINEAR_MIPMAP_LINEAR};
    return kMip[std::clamp(filter, 0, 2)];
}

// Sets the wrap modes on a sampler object, or on the texture bound to the target when
// samplerObject is false; the object name is then unused. The target matters in both cases,
// because external textures accept clamping only.
void ApiGLES::ApplyWraps(uint32_t target, bool samplerObject, uint32_t object, int u, int v, int w)
{
    auto wrap = [&](int mode) -> GLenum
    {
        if (target == kTextureExternal)
            return GL_CLAMP_TO_EDGE;
        mode = std::clamp(mode, 0, 3);
        // Without mirror-once support mode 3 becomes mode 2, the repeating mirror, which looks the
        // same from -1 to 1.
        if (mode == 3 && !GetGraphicsCaps().hasMirrorClampToEdge)
            mode = 2;
        return kWrapModes[mode];
    };
    if (samplerObject)
    {
        gl.glSamplerParameteri(object, GL_TEXTURE_WRAP_S, GLint(wrap(u)));
        gl.glSamplerParameteri(object, GL_TEXTURE_WRAP_T, GLint(wrap(v)));
        if (Caps().hasTexture3DWrap)
            gl.glSamplerParameteri(object, GL_TEXTURE_WRAP_R, GLint(wrap(w)));
        return;
    }
    gl.glTexParameteri(target, GL_TEXTURE_WRAP_S, GLint(wrap(u)));
    gl.glTexParameteri(target, GL_TEXTURE_WRAP_T, GLint(wrap(v)));
    if (Caps().hasTexture3DWrap)
        gl.glTexParameteri(target, GL_TEXTURE_WRAP_R, GLint(wrap(w)));
}

// Applies to the texture bound to the target on the active unit, which the caller has to bind
// first. Multisampled textures have no sampler state, so they return at once.
void ApiGLES::SetTextureSamplerState(uint32_t graphicsFormat, uint32_t target, const GfxSamplerDescGLES& sampler,
                                     int srgbDecode)
{
    if (IsMultisampleTarget(target))
        return;
    ApplyWraps(target, false, 0, sampler.wrapU, sampler.wrapV, sampler.wrapW);
    int filter = sampler.filter;
    const GraphicsFormat format = GraphicsFormat(graphicsFormat);
    // A float format that the device cannot filter linearly must use nearest filtering, or
    // sampling it would give an incomplete texture.
    if (IsFloatFormat(format) && !GetGraphicsCaps().IsFormatSupported(format, kUsageLinear))
        filter = 0;
    gl.glTexParameteri(target, GL_TEXTURE_MAG_FILTER, filter == 0 ? GL_NEAREST : GL_LINEAR);
    gl.glTexParameteri(target, GL_TEXTURE_MIN_FILTER, GLint(MinFilterFor(target, filter, sampler.hasMipmaps)));
    // A value below 1 leaves the anisotropy as it was. Larger requests are limited to the device
    // maximum: 16 on a device with 8 sets 8.
    if (sampler.anisotropy >= 1 && GetGraphicsCaps().hasAnisotropicFiltering)
        gl.glTexParameterf(target, 0x84FE /* TEXTURE_MAX_ANISOTROPY */,
                           std::min(float(sampler.anisotropy), GetGraphicsCaps().maxAnisotropy));
    if (GetGraphicsCaps().hasTextureLodBias)
        gl.glTexParameterf(target, 0x8501 /* TEXTURE_LOD_BIAS */, sampler.mipBias);
    if (GetGraphicsCaps().hasShadowSamplers)
    {
        // Compare mode 1 turns the depth comparison off and 0 turns it on with less-or-equal.
        // Other values leave the texture's setting untouched.
        if (sampler.compareMode == 1)
            gl.glTexParameteri(target, GL_TEXTURE_COMPARE_MODE, GL_NONE);
        else if (sampler.compareMode == 0)
        {
            gl.glTexParameteri(target, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_REF_TO_TEXTURE);
            gl.glTexParameteri(target, GL_TEXTURE_COMPARE_FUNC, GL_LEQUAL);
        }
    }
    if (Caps().hasSRGBDecode)
        gl.glTexParameteri(target, 0x8A48 /* TEXTURE_SRGB_DECODE */,
                           srgbDecode == 0 ? 0x8A4A /* SKIP_DECODE */ : 0x8A49 /* DECODE */);
}

// Each output channel takes its source from the table: {0, 0, 0, 5} shows a red-only texture as
// grey with alpha one. Acts on the texture bound to the target.
void ApiGLES::SetTextureSwizzle(uint32_t target, const uint32_t swizzle[4])
{
    const GLenum names[4] = {GL_TEXTURE_SWIZZLE_R, GL_TEXTURE_SWIZZLE_G, GL_TEXTURE_SWIZZLE_B, GL_TEXTURE_SWIZZLE_A};
    for (int i = 0; i < 4; ++i)
        gl.glTexParameteri(target, names[i], GLint(kSwizzleSources[std::min(swizzle[i], 5u)]));
}

void ApiGLES::DeleteTexture(uint32_t& name)
{
    if (name == 0 || name == kDeletedNameGLES)
        return;
    // Clears the shadow of every unit that holds the name. Otherwise BindTexture would skip the
    // bind of a new texture that GL gives the same name.
    UnbindTexture(name);
    gl.glDeleteTextures(1, &name);
    name = kDeletedNameGLES;
}

// Visits the units the device can use and binds 0 where the name is found. BindTexture moves the
// active unit while doing so, hence the save before and the restore after.
void ApiGLES::UnbindTexture(uint32_t name)
{
    const uint32_t active = m_ActiveUnit;
    const uint32_t units =
        std::min<uint32_t>(uint32_t(std::max(GetGraphicsCaps().maxTextureUnits, 1)), kMaxTextureUnits);
    for (uint32_t unit = 0; unit < units; ++unit)
        if (m_UnitTexture[unit] == name)
            BindTexture(unit, 0, m_UnitTarget[unit]);
    ActiveTexture(active);
}

// Creates a sampler object without binding it. It passes false for mipmaps, so its minification
// filter reads the base level only.
uint32_t ApiGLES::CreateSampler(uint32_t target, int filter, int wrapU, int wrapV, int wrapW, int anisotropy, bool srgb)
{
    GLuint sampler = 0;
    gl.glGenSamplers(1, &sampler);
    ApplyWraps(target, true, sampler, wrapU, wrapV, wrapW);
    gl.glSamplerParameteri(sampler, GL_TEXTURE_MAG_FILTER, filter == 0 ? GL_NEAREST : GL_LINEAR);
    gl.glSamplerParameteri(sampler, GL_TEXTURE_MIN_FILTER, GLint(MinFilterFor(target, filter, false)));
    if (anisotropy >= 1 && GetGraphicsCaps().hasAnisotropicFiltering)
        gl.glSamplerParameteri(sampler, 0x84FE, GLint(std::min(float(anisotropy), GetGraphicsCaps().maxAnisotropy)));
    // Sets the sRGB decode parameter to skip, as SetTextureSamplerState does for srgbDecode 0. By
    // default a sampler decodes, so nothing is sent when srgb is true.
    if (!srgb && Caps().hasSRGBDecode)
        gl.glSamplerParameteri(sampler, 0x8A48, 0x8A4A);
    return sampler;
}

void ApiGLES::DeleteSampler(uint32_t& sampler)
{
    if (sampler == 0 || sampler == kDeletedNameGLES)
        return;
    gl.glDeleteSamplers(1, &sampler);
    sampler = kDeletedNameGLES;
}

// The new buffer stays bound on the target BindBuffer chose. Null data allocates the size and
// leaves the contents undefined.
uint32_t ApiGLES::CreateBuffer(BufferTargetGLES usageTarget, intptr_t size, const void* data, uint32_t glUsage)
{
    GLuint name = 0;
    gl.glGenBuffers(1, &name);
    const GLenum target = BindBuffer(name, usageTarget);
    gl.glBufferData(target, size, data, glUsage);
    return name;
}

// Gives the buffer a new data store of the given size; the old contents are dropped, even if the
// size is the same.
void ApiGLES::BufferData(uint32_t name, BufferTargetGLES usageTarget, intptr_t size, const void* data, uint32_t glUsage)
{
    gl.glBufferData(BindBuffer(name, usageTarget), size, data, glUsage);
}

// Overwrites part of the existing store, so offset plus size must stay within the size last given
// to BufferData or CreateBuffer.
void ApiGLES::BufferSubData(uint32_t name, BufferTargetGLES usageTarget, intptr_t offset, intptr_t size,
                            const void* data)
{
    gl.glBufferSubData(BindBuffer(name, usageTarget), offset, size, data);
}

// Returns null if the driver refuses the mapping. The buffer must be unmapped before draws use it,
// unless it was mapped persistently.
void* ApiGLES::MapBufferRange(uint32_t name, BufferTargetGLES usageTarget, intptr_t offset, intptr_t length,
                              uint32_t access)
{
    return gl.glMapBufferRange(BindBuffer(name, usageTarget), offset, length, access);
}

// Binds by name again, since other buffers may have used the target since the mapping. False means
// the contents were lost while mapped and have to be written anew.
bool ApiGLES::UnmapBuffer(uint32_t name, BufferTargetGLES usageTarget)
{
    return gl.glUnmapBuffer(BindBuffer(name, usageTarget)) == GL_TRUE;
}

// The offset counts from the start of the mapped range, not of the buffer: after mapping at 256,
// flushing buffer byte 320 takes offset 64. The mapping needs the explicit flush flag.
void ApiGLES::FlushMappedBufferRange(uint32_t name, BufferTargetGLES usageTarget, intptr_t offset, intptr_t length)
{
    gl.glFlushMappedBufferRange(BindBuffer(name, usageTarget), offset, length);
}

// Both buffers have to be bound at once, so the source goes to copy read directly. BindBuffer
// could place it on the same staging target as the destination and push that one out.
void ApiGLES::CopyBufferSubData(uint32_t source, uint32_t destination, intptr_t srcOffset, intptr_t dstOffset,
                                intptr_t size)
{
    BindBuffer(destination, kBufferTargetCopyWrite);
    if (!Cached() || m_Buffer[kBufferTargetCopyRead] != source)
    {
        m_Buffer[kBufferTargetCopyRead] = source;
        gl.glBindBuffer(GL_COPY_READ_BUFFER, source);
    }
    // The destination may sit on the staging target of the device rather than copy write.
    const GLenum writeTarget =
        Caps().bindBuffersToOwnTargets || Caps().hasCopyBuffer ? GL_COPY_WRITE_BUFFER : GL_ARRAY_BUFFER;
    gl.glCopyBufferSubData(GL_COPY_READ_BUFFER, writeTarget, srcOffset, dstOffset, size);
}

void ApiGLES::ClearBuffer(uint32_t name, BufferTargetGLES usageTarget, intptr_t offset, intptr_t size)
{
    const GLenum target = BindBuffer(name, usageTarget);
    // Invalidating the range lets the driver hand out fresh memory instead of waiting for the GPU,
    // and every byte of it is overwritten below. If the mapping fails the buffer stays as it was.
    void* p = gl.glMapBufferRange(target, offset, size, GL_MAP_WRITE_BIT | GL_MAP_INVALIDATE_RANGE_BIT);
    if (p)
    {
        std::memset(p, 0, size_t(size));
        gl.glUnmapBuffer(target);
    }
}

// Removes the name from each tracked binding before deleting it. A stale entry would make a later
// bind look redundant once GL reuses the name.
void ApiGLES::DeleteBuffer(uint32_t& name)
{
    if (name == 0 || name == kDeletedNameGLES)
        return;
    if (m_Buffer[kBufferTargetArray] == name)
    {
        m_Buffer[kBufferTargetArray] = 0;
        gl.glBindBuffer(GL_ARRAY_BUFFER, 0);
    }
    if (m_Buffer[kBufferTargetElementArray] == name)
    {
        m_Buffer[kBufferTargetElementArray] = 0;
        gl.glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
        // Losing the index buffer is a change of the element array binding too, so the flag is
        // raised as in BindElementArrayBuffer.
        elementArrayChanged = true;
    }
    // These targets exist only with the matching capability, and binding to an unknown target
    // would raise a GL error.
    if (Caps().hasCopyBuffer)
    {
        for (BufferTargetGLES t : {kBufferTargetCopyRead, kBufferTargetCopyWrite})
            if (m_Buffer[t] == name)
            {
                m_Buffer[t] = 0;
                gl.glBindBuffer(kGenericTargets[t], 0);
            }
    }
    if (Caps().hasCompute && m_Buffer[kBufferTargetDispatchIndirect] == name)
    {
        m_Buffer[kBufferTargetDispatchIndirect] = 0;
        gl.glBindBuffer(GL_DISPATCH_INDIRECT_BUFFER, 0);
    }
    if (Caps().hasDrawIndirect && m_Buffer[kBufferTargetDrawIndirect] == name)
    {
        m_Buffer[kBufferTargetDrawIndirect] = 0;
        gl.glBindBuffer(GL_DRAW_INDIRECT_BUFFER, 0);
    }
    // BindUniformBuffer updates shadow and GL together, and it also catches a buffer that was
    // bound as a range.
    for (uint32_t i = 0; i < kMaxUniformBufferBindings; ++i)
        if (m_UniformBuffers[i].name == name)
            BindUniformBuffer(i, 0);
    for (uint32_t i = 0; i < kMaxTransformFeedbackBindings; ++i)
        if (m_TransformFeedback[i] == name)
        {
            m_TransformFeedback[i] = 0;
            gl.glBindBufferBase(GL_TRANSFORM_FEEDBACK_BUFFER, i, 0);
        }
    for (uint32_t i = 0; i < kMaxShaderStorageBindings; ++i)
        if (m_ShaderStorage[i] == name)
        {
            m_ShaderStorage[i] = 0;
            gl.glBindBufferBase(GL_SHADER_STORAGE_BUFFER, i, 0);
        }
    for (uint32_t i = 0; i < kMaxAtomicCounterBindings; ++i)
        if (m_AtomicCounter[i] == name)
        {
            m_AtomicCounter[i] = 0;
            gl.glBindBufferBase(GL_ATOMIC_COUNTER_BUFFER, i, 0);
        }
    gl.glDeleteBuffers(1, &name);
    name = kDeletedNameGLES;
}

// Without vertex array support the name stays 0, which BindVertexArray and the comparisons treat
// as the default one.
HandleGLES ApiGLES::CreateVertexArray()
{
    GLuint name = 0;
    if (gl.glGenVertexArrays)
        gl.glGenVertexArrays(1, &name);
    return HandleGLES{name, m_CurrentContext};
}

// GL reports a generated name as a vertex array only after its first bind, so a fresh handle gives
// false here.
bool ApiGLES::IsVertexArray(const HandleGLES& vertexArray)
{
    return gl.glIsVertexArray && gl.glIsVertexArray(NameForCurrentContext(vertexArray)) != 0;
}

// ---------------------------------------------------------------------------------
// Draws, clears and queries

void ApiGLES::DrawElements(int topology, uintptr_t indexOffset, int count, int baseVertex, int instances,
                           int indexFormat)
{
    if (indexFormat == 4 && !GetGraphicsCaps().hasIndex32)
    {
        WarningString("OpenGL: GPU does not support 32 bit mesh index buffers; skipped draw call");
        return;
    }
    const GLenum type = indexFormat == 4 ? GL_UNSIGNED_INT : GL_UNSIGNED_SHORT;
    // A program with tessellation stages accepts patches only, so the mesh topology is overridden;
    // SetPatchVertices gives the patch size.
    const GLenum mode = m_ProgramTessellated ? GL_PATCHES : TranslateTopologyGLES(topology);
    const void* offset = reinterpret_cast<const void*>(indexOffset);
    // One instance, or none, takes the plain draw call.
    const bool instanced = instances >= 2 && IsInstancingSupported();
    if (baseVertex != 0 && Caps().hasDrawBaseVertex)
    {
        if (instanced && gl.glDrawElementsInstancedBaseVertex)
            gl.glDrawElementsInstancedBaseVertex(mode, count, type, offset, instances, baseVertex);
        else
            gl.glDrawElementsBaseVertex(mode, count, type, offset, baseVertex);
        return;
    }
    if (instanced && gl.glDrawElementsInstanced)
        gl.glDrawElementsInstanced(mode, count, type, offset, instances);
    else
        gl.glDrawElements(mode, count, type, offset);
}

void ApiGLES::DrawArraysIndirect(int topology, uint32_t buffer, uintptr_t offset)
{
    // Binds the indirect target directly, as GL reads the draw arguments from there and BindBuffer
    // may choose a staging target.
    if (!Cached() || m_Buffer[kBufferTargetDrawIndirect] != buffer)
    {
        m_Buffer[kBufferTargetDrawIndirect] = buffer;
        gl.glBindBuffer(GL_DRAW_INDIRECT_BUFFER, buffer);
    }
    gl.glDrawArraysIndirect(TranslateTopologyGLES(topology), reinterpret_cast<const void*>(offset));
}

// The argument record comes from the indirect buffer at a byte offset, while the indices come from
// the bound element array buffer. Both have to be in place before the call.
void ApiGLES::DrawElementsIndirect(int topology, uint32_t buffer, uintptr_t offset, int indexFormat)
{
    if (!Cached() || m_Buffer[kBufferTargetDrawIndirect] != buffer)
    {
        m_Buffer[kBufferTargetDrawIndirect] = buffer;
        gl.glBindBuffer(GL_DRAW_INDIRECT_BUFFER, buffer);
    }
    gl.glDrawElementsIndirect(TranslateTopologyGLES(topology), indexFormat == 4 ? GL_UNSIGNED_INT : GL_UNSIGNED_SHORT,
                              reinterpret_cast<const void*>(offset));
}

// Clears the bound draw framebuffer for the bits in the mask. GL applies the write masks and the
// scissor to clears, so depth writes must be on for a depth clear; ResetState leaves them off.
void ApiGLES::Clear(uint32_t mask, const float color[4], bool alphaOnly, int stencil, float depth)
{
    if (mask == 0)
        return;
    // Clearing alpha alone works by masking the other channels out. Afterwards all four channels
    // are writable, whatever mask was set before.
    if (alphaOnly)
        gl.glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_TRUE);
    if (mask & GL_COLOR_BUFFER_BIT)
        gl.glClearColor(color[0], color[1], color[2], color[3]);
    if (mask & GL_DEPTH_BUFFER_BIT)
    {
        // OpenGL ES takes the depth as a float, while older desktop versions have only the double
        // variant.
        if (Caps().hasClearDepthf && gl.glClearDepthf)
            gl.glClearDepthf(depth);
        else if (gl.glClearDepth)
            gl.glClearDepth(depth);
    }
    if (mask & GL_STENCIL_BUFFER_BIT)
        gl.glClearStencil(stencil);
    gl.glClear(mask);
    if (alphaOnly)
        gl.glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
}

// Kind 0 sends the queued commands to the GPU without waiting, and kind 1 waits until they are
// finished. Other kinds do nothing.
void ApiGLES::Submit(int kind)
{
    if (kind == 0)
        gl.glFlush();
    else if (kind == 1)
        gl.glFinish();
}

int ApiGLES::GetInteger(uint32_t parameter)
{
    GLint v = 0;
    gl.glGetIntegerv(parameter, &v);
    return v;
}

// Answers false for a null name or when extensions are switched off in the options. This asks the
// driver each time, so it suits start-up rather than per-frame use.
bool ApiGLES::QueryExtension(const char* name)
{
    if (name == nullptr || m_Options.noExtensions)
        return false;
    // OpenGL ES 2.0 lists the extensions in one string separated by spaces. Later core profiles
    // dropped that string, so the names are fetched one by one below.
    if (Caps().level == kLevelES20)
    {
        const char* all = reinterpret_cast<const char*>(gl.glGetString(GL_EXTENSIONS));
        if (all == nullptr)
            return false;
        const char* p = std::strstr(all, name);
        if (p == nullptr)
            return false;
        // The hit must end at a space or at the end of the string, so a name that is only the
        // beginning of a longer one is not accepted at that place.
        const char after = p[std::strlen(name)];
        return after == ' ' || after == '\0';
    }
    GLint count = 0;
    gl.glGetIntegerv(GL_NUM_EXTENSIONS, &count);
    for (GLint i = 0; i < count; ++i)
    {
        const char* e = reinterpret_cast<const char*>(gl.glGetStringi(GL_EXTENSIONS, GLuint(i)));
        if (e && std::strcmp(e, name) == 0)
            return true;
    }
    return false;
}

// The enabled capabilities: everything off but dithering and what the level keeps on.
void ApiGLES::ResetCapabilities()
{
    const GraphicsCapsGLES& caps = Caps();
    // Sent directly; ResetDepthColorAndBlend turns the depth test on again through Enable, which
    // also sets its shadow bit.
    gl.glDisable(GL_DEPTH_TEST);
    Disable(kGLCapBlend);
    Disable(kGLCapSampleAlphaToCoverage);
    Disable(kGLCapStencilTest);
    Disable(kGLCapPolygonOffsetFill);
    Disable(kGLCapScissorTest);
    Enable(kGLCapDither);
    if (IsDesktopLevelGLES(caps.level) && GetGraphicsCaps().hasMSAA)
        Enable(kGLCapMultisample);
    if (caps.hasSeamlessCubemaps)
        Enable(kGLCapTextureCubeMapSeamless);
    if (caps.hasProgramPointSize)
        Enable(kGLCapProgramPointSize);
}

// Depth writes off, depth test always passing, every colour written, blending replacing.
void ApiGLES::ResetDepthColorAndBlend()
{
    gl.glDepthMask(GL_FALSE);
    Enable(kGLCapDepthTest);
    gl.glDepthFunc(GL_ALWAYS);
    gl.glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    gl.glBlendFuncSeparate(GL_ONE, GL_ZERO, GL_ONE, GL_ZERO);
    gl.glBlendEquationSeparate(GL_FUNC_ADD, GL_FUNC_ADD);
}

// Stencil tests always passing and keeping, both faces.
void ApiGLES::ResetStencil()
{
    for (GLenum face : {GLenum(GL_FRONT), GLenum(GL_BACK)})
    {
        gl.glStencilFuncSeparate(face, GL_ALWAYS, 0, 0xFF);
        gl.glStencilOpSeparate(face, GL_KEEP, GL_KEEP, GL_KEEP);
    }
    gl.glStencilMask(0xFF);
    m_StencilIdentity = nullptr;
    m_StencilRef = 0;
}

// Culling, winding, fill and clip distances.
void ApiGLES::ResetRasterizer()
{
    SetCullMode(2);
    gl.glFrontFace(GL_CW);
    SetPolygonMode(false);
    SetClipDistances(0);
}

// No sampler object bound to any unit.
void ApiGLES::ResetSamplers()
{
    const GraphicsCapsGLES& caps = Caps();
    // The marker matches no real sampler, so units the loop below does not reach still get their
    // first bind sent.
    for (uint32_t i = 0; i < kMaxTextureUnits; ++i)
        m_UnitSampler[i] = 0xFFFFFFFFu;
    if (caps.hasSamplerObjects && gl.glBindSampler)
    {
        const uint32_t units =
            std::min<uint32_t>(uint32_t(std::max(GetGraphicsCaps().maxTextureUnits, 1)), kMaxTextureUnits);
        for (uint32_t i = 0; i < units; ++i)
        {
            gl.glBindSampler(i, 0);
            m_UnitSampler[i] = 0;
        }
    }
}

// No buffer bound to the plain targets.
void ApiGLES::ResetBufferBindings()
{
    const GraphicsCapsGLES& caps = Caps();
    // Targets the device lacks keep the marker; the others are set to 0 as soon as 0 is really
    // bound.
    for (uint32_t& b : m_Buffer)
        b = 0xFFFFFFFFu;
    gl.glBindBuffer(GL_ARRAY_BUFFER, 0);
    gl.glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    m_Buffer[kBufferTargetArray] = 0;
    m_Buffer[kBufferTargetElementArray] = 0;
    if (caps.hasDrawIndirect)
    {
        gl.glBindBuffer(GL_DRAW_INDIRECT_BUFFER, 0);
        m_Buffer[kBufferTargetDrawIndirect] = 0;
    }
    if (caps.hasCopyBuffer)
    {
        gl.glBindBuffer(GL_COPY_READ_BUFFER, 0);
        gl.glBindBuffer(GL_COPY_WRITE_BUFFER, 0);
        m_Buffer[kBufferTargetCopyRead] = 0;
        m_Buffer[kBufferTargetCopyWrite] = 0;
    }
    // Index buffer users must bind again, as the binding they relied on is gone.
    elementArrayChanged = true;
}

// No buffer bound at any indexed binding (uniform, transform feedback, storage, counters).
void ApiGLES::ResetIndexedBufferBindings()
{
    const GraphicsCapsGLES& caps = Caps();
    // The shadow keeps the marker although GL holds 0 afterwards. The first bind at each index is
    // therefore sent, at the cost of one call that may be redundant.
    for (RangeBinding& b : m_UniformBuffers)
        b = RangeBinding{0xFFFFFFFFu, 0, 0};
    if (caps.hasUniformBuffers)
        for (int i = 0; i < std::min<int>(caps.maxUniformBufferBindings, kMaxUniformBufferBindings); ++i)
            gl.glBindBufferBase(GL_UNIFORM_BUFFER, GLuint(i), 0);
    for (uint32_t& b : m_TransformFeedback)
        b = 0xFFFFFFFFu;
    if (caps.hasTransformFeedback)
        for (int i = 0; i < std::min<int>(caps.maxTransformFeedbackBuffers, kMaxTransformFeedbackBindings); ++i)
            gl.glBindBufferBase(GL_TRANSFORM_FEEDBACK_BUFFER, GLuint(i), 0);
    for (uint32_t& b : m_ShaderStorage)
        b = 0xFFFFFFFFu;
    for (uint32_t& b : m_AtomicCounter)
        b = 0xFFFFFFFFu;
    if (caps.hasCompute)
    {
        for (int i = 0; i < std::min<int>(caps.maxShaderStorageBufferBindings, kMaxShaderStorageBindings); ++i)
            gl.glBindBufferBase(GL_SHADER_STORAGE_BUFFER, GLuint(i), 0);
        for (int i = 0; i < std::min<int>(caps.maxAtomicCounterBufferBindings, kMaxAtomicCounterBindings); ++i)
            gl.glBindBufferBase(GL_ATOMIC_COUNTER_BUFFER, GLuint(i), 0);
        gl.glBindBuffer(GL_DISPATCH_INDIRECT_BUFFER, 0);
        m_Buffer[kBufferTargetDispatchIndirect] = 0;
    }
}

// No program in use.
void ApiGLES::ResetProgram()
{
    // No valid patch size is -1, so the next SetPatchVertices reaches the driver.
    m_PatchVertices = -1;
    m_Program = 0;
    m_ProgramTessellated = false;
    gl.glUseProgram(0);
}

// With caching off every bind is issued; the sweep ends with unit 0 active.
void ApiGLES::ResetTextureUnits()
{
    m_ActiveUnit = 0xFFFFFFFFu;
    for (int unit = int(kMaxTextureUnits) - 1; unit >= 0; --unit)
    {
        // Written before the bind so that the shadow is right for the unit; the bind itself relies
        // on caching being off, as 0 would otherwise look bound already.
        m_UnitTexture[unit] = 0;
        BindTexture(uint32_t(unit), 0, GL_TEXTURE_2D);
    }
}

// Tightly packed pixel rows both ways.
void ApiGLES::ResetPixelStorage()
{
    const GraphicsCapsGLES& caps = Caps();
    // OpenGL ES 2.0 has no row length setting and would report an error.
    if (caps.level != kLevelES20)
        gl.glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    // GL aligns rows to 4 bytes by default. An RGB row of 5 pixels is 15 bytes and would be read
    // as 16, shifting every following row.
    gl.glPixelStorei(GL_PACK_ALIGNMENT, 1);
    gl.glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
}

// The default framebuffer bound for drawing (and reading where the targets are separate).
void ApiGLES::ResetFramebuffers(const HandleGLES& defaultFramebuffer)
{
    // BindFramebuffer compares without asking Cached(), so the deleted handles are what makes the
    // next bind differ from the shadow.
    m_Framebuffer[kFramebufferDraw] = HandleGLES::Deleted();
    m_Framebuffer[kFramebufferRead] = HandleGLES::Deleted();
    BindFramebuffer(kFramebufferDraw, defaultFramebuffer);
    if (m_Translate->GetFramebufferTarget(1) != GL_FRAMEBUFFER)
    {
        m_Framebuffer[kFramebufferRead] = HandleGLES();
        gl.glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    }
}

// The default vertex array bound.
void ApiGLES::ResetVertexArray(const HandleGLES& defaultVertexArray)
{
    m_DefaultVertexArray = defaultVertexArray;
    // Without vertex array support the handle stays deleted; otherwise the default one is recorded
    // and bound directly, past the comparison in BindVertexArray.
    m_VertexArray = HandleGLES::Deleted();
    if (gl.glBindVertexArray)
    {
        m_VertexArray = defaultVertexArray;
        gl.glBindVertexArray(NameForCurrentContext(defaultVertexArray));
    }
}

// Every vertex attribute disabled.
void ApiGLES::ResetVertexAttributes()
{
    const GraphicsCapsGLES& caps = Caps();
    for (uint32_t i = 0; i < kMaxVertexAttributes; ++i)
        m_Attribs[i] = VertexAttrib{0, 0, 0, 0xFFFFFFFFu, 0};
    // Only as many attributes as the device has are disabled in GL, while the shadow is wiped for
    // the whole tracked range.
    const uint32_t attributes = uint32_t(std::min<int>(std::max(caps.maxVertexAttributes, 0), kMaxVertexAttributes));
    for (uint32_t i = 0; i < attributes; ++i)
        gl.glDisableVertexAttribArray(i);
    m_EnabledAttribs = 0;
    // Visits the set bits from the lowest up: mask 10 resets attribute 1, then attribute 3. The
    // untouched ones already have divisor 0.
    for (uint32_t bits = m_InstancedAttribs; bits != 0 && gl.glVertexAttribDivisor; bits &= bits - 1)
        gl.glVertexAttribDivisor(uint32_t(__builtin_ctz(bits)), 0);
    m_InstancedAttribs = 0;
}

// Brings GL and the shadow to a common start. Call it with the context current on this thread, and
// again after foreign code has changed GL state, since the wrappers would otherwise skip calls
// that are needed.
void ApiGLES::ResetState(const HandleGLES& defaultFramebuffer, const HandleGLES& defaultVertexArray)
{
    // The context is read first because NameForCurrentContext, used for the default framebuffer
    // and vertex array below, compares handles with it.
    m_CurrentContext = QueryPlatformCurrentContextGLES();
    m_OwnerThread = CurrentThreadID();
    // While caching is off the wrappers send their calls regardless of what the shadow holds,
    // which is stale at this point.
    m_Caching = false;
    m_EnabledCaps = 0;
    ResetCapabilities();
    ResetDepthColorAndBlend();
    ResetStencil();
    ResetRasterizer();
    ResetSamplers();
    ResetBufferBindings();
    ResetIndexedBufferBindings();
    ResetProgram();
    ResetTextureUnits();
    ResetPixelStorage();
    ResetFramebuffers(defaultFramebuffer);
    ResetVertexArray(defaultVertexArray);
    // Attribute arrays and divisors belong to the bound vertex array, so this has to follow
    // ResetVertexArray.
    ResetVertexAttributes();
    // Only now does the shadow match the context, so comparisons may start to skip calls.
    m_Caching = true;
}
