// Compute on the OpenGL ES device (3.1 and later): compute programs, compute constant
// buffers, single uniforms, the binding of textures, storage buffers and images before a
// dispatch, dispatch and indirect dispatch, the random-write targets draws can write,
// compute-buffer transfers and append/counter values. Every barrier decision goes through
// the device's write tracker.
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"

#include "Runtime/GfxDevice/GfxComputeProgramResources.h"
#include "Runtime/GfxDevice/GfxComputeTypes.h"

#include "Runtime/GfxDevice/opengles/DataBuffersGLES.h"
#include "Runtime/GfxDevice/opengles/GpuProgramParamsGLES.h"
#include "Runtime/GfxDevice/opengles/GraphicsCapsGLES.h"
#include "Runtime/GfxDevice/opengles/TranslateGLES.h"
#include "Runtime/GfxDevice/Formats/GraphicsFormat.h"
#include "Runtime/Logging/LogAssert.h"

#include <algorithm>
#include <cstring>

namespace
{
    // Heap cell behind the opaque GfxComputeProgram pointer that the interface passes around.
    // CreateComputeProgram allocates it, the methods in between cast the pointer back to reach the
    // GL program, and DestroyComputeProgram frees it.
    struct ComputeProgramHandleGLES
    {
        uint32_t program;
    };

    // The cast holds for pointers that CreateComputeProgram returned, because those really point
    // at a ComputeProgramHandleGLES. Null comes back as null, so the null test has to come before
    // the result is dereferenced.
    ComputeProgramHandleGLES* AsComputeHandle(GfxComputeProgram* program)
    {
        return reinterpret_cast<ComputeProgramHandleGLES*>(program);
    }

    // Goes from the id carried in bindings to the live buffer. The result has to be checked: it is
    // null when there is no registry, and an id can outlive its buffer.
    BufferGLES* FindComputeBufferGLES(uint32_t bufferID)
    {
        ComputeBufferRegistryGLES* registry = GetComputeBufferRegistryGLES();
        return registry != nullptr ? registry->Find(bufferID) : nullptr;
    }

    // One null test at the caller covers two cases: no buffer at all, and a buffer that carries no
    // compute state.
    ComputeBufferStateGLES* ComputeStateOf(GfxBuffer* buffer)
    {
        return buffer != nullptr ? static_cast<BufferGLES*>(buffer)->GetComputeState() : nullptr;
    }

    // One signature for all shapes, so that FindComputeUniformSetter can keep the setters in
    // tables. The element type is erased here and restored by the cast inside each setter.
    typedef void (*UniformSetterGLES)(const GLFunctionsGLES& gl, uint32_t program, int32_t location, int32_t count,
                                      const void* values);

// glProgramUniform names its program, so no program has to be current. The count is in array
// elements, not scalars: a vec4[2] passes 2 and GL reads 8 floats.
#define KOLVI_GLES_VECTOR_SETTER(NAME, FUNCTION, TYPE)                                                                 \
    void NAME(const GLFunctionsGLES& gl, uint32_t program, int32_t location, int32_t count, const void* values)        \
    {                                                                                                                  \
        gl.FUNCTION(program, location, count, static_cast<const TYPE*>(values));                                       \
    }
// GL_FALSE means no transpose, so the data must lie column after column. One element of
// ComputeMatrix2x3 is 2 columns of 3 floats, 6 in all.
#define KOLVI_GLES_MATRIX_SETTER(NAME, FUNCTION)                                                                       \
    void NAME(const GLFunctionsGLES& gl, uint32_t program, int32_t location, int32_t count, const void* values)        \
    {                                                                                                                  \
        gl.FUNCTION(program, location, count, GL_FALSE, static_cast<const GLfloat*>(values));                          \
    }
    KOLVI_GLES_VECTOR_SETTER(ComputeUniform1f, glProgramUniform1fv, GLfloat)
    KOLVI_GLES_VECTOR_SETTER(ComputeUniform2f, glProgramUniform2fv, GLfloat)
    KOLVI_GLES_VECTOR_SETTER(ComputeUniform3f, glProgramUniform3fv, GLfloat)
    KOLVI_GLES_VECTOR_SETTER(ComputeUniform4f, glProgramUniform4fv, GLfloat)
    KOLVI_GLES_VECTOR_SETTER(ComputeUniform1i, glProgramUniform1iv, GLint)
    KOLVI_GLES_VECTOR_SETTER(ComputeUniform2i, glProgramUniform2iv, GLint)
    KOLVI_GLES_VECTOR_SETTER(ComputeUniform3i, glProgramUniform3iv, GLint)
    KOLVI_GLES_VECTOR_SETTER(ComputeUniform4i, glProgramUniform4iv, GLint)
    KOLVI_GLES_VECTOR_SETTER(ComputeUniform1u, glProgramUniform1uiv, GLuint)
    KOLVI_GLES_VECTOR_SETTER(ComputeUniform2u, glProgramUniform2uiv, GLuint)
    KOLVI_GLES_VECTOR_SETTER(ComputeUniform3u, glProgramUniform3uiv, GLuint)
    KOLVI_GLES_VECTOR_SETTER(ComputeUniform4u, glProgramUniform4uiv, GLuint)
    KOLVI_GLES_MATRIX_SETTER(ComputeMatrix2, glProgramUniformMatrix2fv)
    KOLVI_GLES_MATRIX_SETTER(ComputeMatrix2x3, glProgramUniformMatrix2x3fv)
    KOLVI_GLES_MATRIX_SETTER(ComputeMatrix2x4, glProgramUniformMatrix2x4fv)
    KOLVI_GLES_MATRIX_SETTER(ComputeMatrix3x2, glProgramUniformMatrix3x2fv)
    KOLVI_GLES_MATRIX_SETTER(ComputeMatrix3, glProgramUniformMatrix3fv)
    KOLVI_GLES_MATRIX_SETTER(ComputeMatrix3x4, glProgramUniformMatrix3x4fv)
    KOLVI_GLES_MATRIX_SETTER(ComputeMatrix4x2, glProgramUniformMatrix4x2fv)
    KOLVI_GLES_MATRIX_SETTER(ComputeMatrix4x3, glProgramUniformMatrix4x3fv)
    KOLVI_GLES_MATRIX_SETTER(ComputeMatrix4, glProgramUniformMatrix4fv)
#undef KOLVI_GLES_VECTOR_SETTER
#undef KOLVI_GLES_MATRIX_SETTER

    // The setter of (base type, columns, rows); null: that shape has no setter.
    UniformSetterGLES FindComputeUniformSetter(int baseType, int columns, int rows)
    {
        // Rows index all three tables as rows - 1, so this one test keeps each lookup in range.
        if (rows < 1 || rows > 4)
            return nullptr;
        static const UniformSetterGLES kInt[4] = {ComputeUniform1i, ComputeUniform2i, ComputeUniform3i,
                                                  ComputeUniform4i};
        static const UniformSetterGLES kUnsigned[4] = {ComputeUniform1u, ComputeUniform2u, ComputeUniform3u,
                                                       ComputeUniform4u};
        // Indexed by columns - 1, then rows - 1. A vector is one column, so 1 column by 4 rows is
        // kFloat[0][3], ComputeUniform4f. GL names matrices columns first, so 2 columns by 3 rows
        // is kFloat[1][2], ComputeMatrix2x3. The null entries are one-row matrices, which GLSL
        // does not have.
        static const UniformSetterGLES kFloat[4][4] = {
            {ComputeUniform1f, ComputeUniform2f, ComputeUniform3f, ComputeUniform4f},
            {nullptr, ComputeMatrix2, ComputeMatrix2x3, ComputeMatrix2x4},
            {nullptr, ComputeMatrix3x2, ComputeMatrix3, ComputeMatrix3x4},
            {nullptr, ComputeMatrix4x2, ComputeMatrix4x3, ComputeMatrix4},
        };
        switch (baseType)
        {
        case 0:
            return columns >= 1 && columns <= 4 ? kFloat[columns - 1][rows - 1] : nullptr;
        // Integer shapes are chosen by rows alone, because GLSL has no integer matrices.
        case 1:
            return kInt[rows - 1];
        case 2:
            return kUnsigned[rows - 1];
        default:
            return nullptr;
        }
    }
} // namespace

// ---------------------------------------------------------------------------------
// Compute-buffer data and counters

void GfxDeviceGLES::SetComputeBufferData(GfxBuffer* buffer, const void* data, size_t size, size_t offset)
{
    ComputeBufferStateGLES* state = ComputeStateOf(buffer);
    if (state == nullptr)
        return;
    // A shader may have written this buffer before. Its write has to be ordered ahead of the
    // upload, or it could land on top of the new data, so the barrier decision uses the last write
    // epoch and comes before UpdateRange.
    m_Writes.BarrierIfNeeded(m_Api, state->writeEpoch, kBarrierBufferUpdate);
    static_cast<BufferGLES*>(buffer)->UpdateRange(data, size, offset);
    // The upload has already been issued, so it is stamped with the current epoch. The binding
    // methods stamp epoch + 1 instead, because their write happens in a dispatch still to come.
    state->writeEpoch = m_Writes.epoch;
    m_Writes.RecordUse(m_Writes.epoch, kBarrierBufferUpdate);
}

// Reads back by mapping the range. The destination stays untouched when the buffer has no compute
// state, has no data buffer or cannot be mapped, and nothing is reported, so a caller that must
// notice this has to fill the destination beforehand.
void GfxDeviceGLES::GetComputeBufferData(GfxBuffer* buffer, void* destination, size_t size, size_t offset)
{
    ComputeBufferStateGLES* state = ComputeStateOf(buffer);
    if (state == nullptr)
        return;
    // Shader writes are not visible to a mapping by themselves. The barrier has to be issued
    // before Map, or the copy could read the old contents.
    m_Writes.BarrierIfNeeded(m_Api, state->writeEpoch, kBarrierBufferUpdate);
    DataBufferGLES* data = static_cast<BufferGLES*>(buffer)->GetDataBuffer();
    if (data == nullptr)
        return;
    const void* mapped = data->Map(offset, size, GL_MAP_READ_BIT);
    if (mapped == nullptr)
        return;
    // The mapped pointer is valid only until Unmap, so the bytes are copied out in between.
    std::memcpy(destination, mapped, size);
    data->Unmap();
}

// A counter can live in two places: the buffer's own counter buffer and its slot in the shared
// m_CounterBuffer. The value goes to both, so it does not matter which one is read next. Slot 2,
// for example, is written at byte 8.
void GfxDeviceGLES::SetComputeBufferCounterValue(GfxBuffer* buffer, uint32_t value)
{
    ComputeBufferStateGLES* state = ComputeStateOf(buffer);
    if (state == nullptr)
        return;
    BufferGLES* self = static_cast<BufferGLES*>(buffer);
    if (self->GetCounterBuffer() != nullptr)
        self->GetCounterBuffer()->Upload(0, 4, &value);
    // The slot number alone does not prove ownership. The table must also name this buffer, or the
    // write would overwrite the counter of another buffer that took the slot.
    if (state->counterSlot >= 0 && m_CounterBuffer != nullptr && m_CounterSlots[state->counterSlot] == self)
        m_CounterBuffer->Upload(uint64_t(state->counterSlot) * 4, 4, &value);
}

// Copies the 4-byte counter of the source into the destination at a byte offset. A source whose
// counterBinding is negative has no counter binding to copy from, and the call then does nothing.
void GfxDeviceGLES::CopyComputeBufferCount(GfxBuffer* source, GfxBuffer* destination, uint32_t offset)
{
    ComputeBufferStateGLES* from = ComputeStateOf(source);
    ComputeBufferStateGLES* to = ComputeStateOf(destination);
    if (from == nullptr || to == nullptr || from->counterBinding < 0 || m_CounterBuffer == nullptr)
        return;
    m_Writes.BarrierIfNeeded(m_Api, from->writeEpoch, kBarrierBufferUpdate);
    m_Writes.BarrierIfNeeded(m_Api, from->writeEpoch, kBarrierAtomicCounter);
    m_Writes.BarrierIfNeeded(m_Api, to->writeEpoch, kBarrierBufferUpdate);
    BufferGLES* src = static_cast<BufferGLES*>(source);
    DataBufferGLES* target = static_cast<BufferGLES*>(destination)->GetDataBuffer();
    if (target == nullptr)
        return;
    // While the source holds its slot, the increments made by dispatches are in the shared buffer
    // and its own counter buffer may lag behind, so the slot is preferred. The value sits at
    // counterOffset in the shared buffer but at byte 0 in the buffer's own one.
    if (from->counterSlot >= 0 && m_CounterSlots[from->counterSlot] == src)
        target->CopyFrom(*m_CounterBuffer, uint64_t(from->counterOffset), offset, 4);
    else if (src->GetCounterBuffer() != nullptr)
        target->CopyFrom(*src->GetCounterBuffer(), 0, offset, 4);
}

// Copies whole buffers, so the sizes must match. A 16-byte source and a 32-byte destination leave
// the destination unchanged, without a message.
void GfxDeviceGLES::CopyBuffer(GfxBuffer* source, GfxBuffer* destination)
{
    if (source == nullptr || destination == nullptr)
        return;
    DataBufferGLES* from = static_cast<BufferGLES*>(source)->GetDataBuffer();
    DataBufferGLES* to = static_cast<BufferGLES*>(destination)->GetDataBuffer();
    if (from == nullptr || to == nullptr || from->GetSize() != to->GetSize())
        return;
    m_Api.CopyBufferSubData(from->GetName(), to->GetName(), 0, 0, intptr_t(from->GetSize()));
}

// ---------------------------------------------------------------------------------
// Random-write targets

void GfxDeviceGLES::SetRandomWriteTargetTexture(int index, TextureID texture)
{
    // The unsigned cast folds negative indices into the same test: -1 becomes 4294967295. Only 0
    // to 7 pass.
    if (uint32_t(index) > 7)
    {
        WarningString("Random write target index out of bounds");
        return;
    }
    // A high-water mark, not a count. It bounds the loops over m_RandomWrite, and setting a lower
    // index does not bring it down: after 7, setting 0 leaves it at 7.
    m_RandomWriteHighest = std::max(m_RandomWriteHighest, index);
    m_RandomWrite[index].texture = texture.m_ID;
    // An entry names a texture or a buffer, with 0 for neither. Setting one clears the other, so
    // the last call for an index wins.
    m_RandomWrite[index].buffer = 0;
}

void GfxDeviceGLES::SetRandomWriteTargetBuffer(int index, GfxBuffer* buffer)
{
    if (uint32_t(index) > 7)
    {
        WarningString("Random write target index out of bounds");
        return;
    }
    m_RandomWriteHighest = std::max(m_RandomWriteHighest, index);
    // The id is kept rather than the pointer. A null buffer empties the entry, yet the index still
    // counts towards m_RandomWriteHighest.
    m_RandomWrite[index].buffer = buffer != nullptr ? buffer->GetDesc().bufferID : 0;
    m_RandomWrite[index].texture = 0;
}

// True once some index has been set since the last clear. It does not look at the entries, so an
// entry emptied by a null buffer still leaves it true.
bool GfxDeviceGLES::HasActiveRandomWriteTarget() const
{
    return m_RandomWriteHighest != -1;
}

void GfxDeviceGLES::ClearRandomWriteTargets()
{
    // Entries above the highest index were not set since the last clear, so they need no reset.
    // With the mark at -1 the loop does not run.
    for (int i = 0; i <= m_RandomWriteHighest; ++i)
        m_RandomWrite[i] = RandomWriteTarget();
    m_RandomWriteHighest = -1;
}

// ---------------------------------------------------------------------------------
// Programs

GfxComputeProgram* GfxDeviceGLES::CreateComputeProgram(const uint8_t* code, size_t size, const char* name)
{
    if (!GetGraphicsCapsGLES().hasCompute || code == nullptr)
        return nullptr;
    // The code arrives as bytes with a length and need not end in a zero. The string copy supplies
    // the terminator that c_str() hands on.
    const std::string source(reinterpret_cast<const char*>(code), size);
    uint32_t shader = m_Api.CreateShader(kStageCompute, source.c_str());
    if (!m_Api.CheckShader(shader))
        return nullptr;
    uint32_t program = m_Api.CreateComputeProgram(shader);
    // The shader object was needed for linking only; the linked program does not depend on the
    // name staying alive.
    m_Api.DeleteShader(shader);
    if (!m_Api.CheckProgram(program))
    {
        ErrorStringFormat("ERROR: Unable to link compute shader: %s", name ? name : "");
        return nullptr;
    }
    // The caller owns the handle from here and gives it back through DestroyComputeProgram, which
    // deletes both the GL program and this allocation.
    ComputeProgramHandleGLES* handle = new ComputeProgramHandleGLES{program};
    return reinterpret_cast<GfxComputeProgram*>(handle);
}

// Takes the pointer by reference to set it to null, so a second call with the same variable does
// nothing. Other copies of the pointer are left dangling.
void GfxDeviceGLES::DestroyComputeProgram(GfxComputeProgram*& program)
{
    if (program == nullptr)
        return;
    ComputeProgramHandleGLES* handle = AsComputeHandle(program);
    m_Api.DeleteProgram(handle->program);
    delete handle;
    program = nullptr;
}

// Answers 0 for null, which is also GL's value for no program.
uint32_t GfxDeviceGLES::GetComputeProgramName(GfxComputeProgram* program)
{
    return program != nullptr ? AsComputeHandle(program)->program : 0;
}

// Fills the parameter record from the linked program and reads the group size declared in its
// source. A null program answers false and leaves both outputs as they were.
bool GfxDeviceGLES::ReflectComputeProgramGLES(GfxComputeProgram* program, GpuProgramParamRecord& parameters,
                                              uint32_t threadGroupSize[3])
{
    if (program == nullptr)
        return false;
    const uint32_t name = AsComputeHandle(program)->program;
    m_Api.UseProgram(name);
    ReflectGlslProgram(m_Api, name, parameters, nullptr, nullptr);
    // GL_COMPUTE_WORK_GROUP_SIZE writes three integers, so the query needs the full array.
    GLint size[3] = {0, 0, 0};
    m_Api.gl.glGetProgramiv(name, GL_COMPUTE_WORK_GROUP_SIZE, size);
    for (int i = 0; i < 3; ++i)
        threadGroupSize[i] = uint32_t(size[i]);
    return true;
}

// Compares scalar counts, not bytes. For a vec4[2] 8 scalars are expected: 40 bytes give 10, which
// warns and sets the first 8; 24 bytes give 6, which logs an error and keeps the old value.
void GfxDeviceGLES::SetComputeUniformGLES(GfxComputeProgram* program, const ComputeUniformGLES& uniform,
                                          size_t dataBytes, const void* data)
{
    if (program == nullptr)
        return;
    // An arraySize below 1 counts as one element, so neither the expected count nor the count
    // passed to GL becomes zero because of it.
    const int arraySize = std::max(uniform.arraySize, 1);
    const int expected = uniform.rows * uniform.columns * arraySize;
    const int given = int(dataBytes / 4);
    if (given > expected)
        WarningStringFormat("ComputeShader: Trying to set uniform with %i elements whereas only %i were expected. The "
                            "excess data is being discarded.",
                            given, expected);
    else if (given < expected)
    {
        ErrorStringFormat("ComputeShader: Trying to set uniform with %i elements whereas %i were expected. Could not "
                          "set uniform.",
                          given, expected);
        return;
    }
    // A shape without a setter is skipped silently. Passing arraySize rather than the given count
    // is what drops the excess data.
    UniformSetterGLES setter = FindComputeUniformSetter(uniform.baseType, uniform.columns, uniform.rows);
    if (setter != nullptr)
        setter(m_Api.gl, AsComputeHandle(program)->program, uniform.location, arraySize, data);
}

// ---------------------------------------------------------------------------------
// Constant buffers

void GfxDeviceGLES::CreateComputeConstantBuffers(int count, const uint32_t* sizes, uint32_t* outIds)
{
    // The ids handed out are keys of m_ComputeConstantBuffers, not GL names. This lets
    // UpdateComputeConstantBuffers exchange the buffer behind an id without the caller noticing.
    const bool compute = GetGraphicsCapsGLES().hasCompute;
    for (int i = 0; i < count; ++i)
    {
        if (!compute)
        {
            // 0 stands for no buffer. DestroyComputeConstantBuffers skips it, so the caller can
            // pass the ids back unchanged.
            outIds[i] = 0;
            continue;
        }
        const uint32_t id = AllocateUniqueId();
        m_ComputeConstantBuffers[id] = DataBufferPoolGLES::Get().Acquire(sizes[i], kDataBufferConstantDynamic);
        outIds[i] = id;
    }
}

// Buffers go back to the pool instead of being deleted here. Ids that are 0 or not in the map are
// passed over, so destroying the same id twice does no harm.
void GfxDeviceGLES::DestroyComputeConstantBuffers(int count, const uint32_t* ids)
{
    for (int i = 0; i < count; ++i)
    {
        if (ids[i] == 0)
            continue;
        auto it = m_ComputeConstantBuffers.find(ids[i]);
        if (it == m_ComputeConstantBuffers.end())
            continue;
        DataBufferPoolGLES::Get().Release(it->second);
        m_ComputeConstantBuffers.erase(it);
    }
}

void GfxDeviceGLES::UpdateComputeConstantBuffers(int count, const uint32_t* ids, uint32_t dirtyMask, uint64_t,
                                                 const uint8_t* data, const uint32_t* sizes, const uint32_t* offsets,
                                                 const int32_t* bindPoints)
{
    for (int i = 0; i < count; ++i)
    {
        // A negative bind point means the buffer is neither uploaded nor bound in this call.
        if (bindPoints[i] < 0)
            continue;
        auto it = m_ComputeConstantBuffers.find(ids[i]);
        if (it == m_ComputeConstantBuffers.end())
            continue;
        // The remainder keeps the shift within the 32 bits of the mask. Indices therefore share
        // bits from 32 on: buffer 33 tests bit 1.
        if (dirtyMask & (1u << (i % 32)))
        {
            // Work already submitted may still read the old contents. Taking another buffer from
            // the pool avoids both overwriting them and waiting for the GPU. The id stays the
            // same; only the buffer behind it changes.
            if (it->second->IsInFlight())
            {
                DataBufferPoolGLES::Get().Release(it->second);
                it->second = DataBufferPoolGLES::Get().Acquire(sizes[i], kDataBufferConstantDynamic);
            }
            it->second->Upload(0, sizes[i], data + offsets[i]);
        }
        // Binding is done for unchanged buffers too: the dirty mask speaks about contents, not
        // about what is bound at this point now.
        m_Api.BindUniformBuffer(uint32_t(bindPoints[i]), it->second->GetName());
    }
}

// ---------------------------------------------------------------------------------
// Resource binding

void GfxDeviceGLES::BindImageTargetGLES(TextureID texture, uint32_t unit, int mipLevel)
{
    if (texture.m_ID == 0)
        return;
    TextureGLES* record = TextureIdMapGLES::Query(texture.m_ID);
    if (record == nullptr)
        return;
    uint32_t image = record->name;
    uint32_t imageFormat = record->internalFormat;
    // GL has no sRGB image formats. The texels are reached through a second texture name that
    // shares the storage but reads it in the linear format, so GL_SRGB8_ALPHA8 is bound as
    // GL_RGBA8.
    if (record->internalFormat == GL_SRGB8 || record->internalFormat == GL_SRGB8_ALPHA8)
    {
        imageFormat = record->internalFormat == GL_SRGB8 ? GL_RGB8 : GL_RGBA8;
        if (record->viewName == 0)
        {
            // Returning here, ahead of the tracker calls below, keeps a write from being recorded
            // for an image that does not get bound.
            if (!GetGraphicsCapsGLES().hasTextureView || m_Api.gl.glTextureView == nullptr)
                return;
            // The view is made once and kept in the record for later bindings. glTextureView needs
            // a name that was generated but not yet bound, so nothing may bind it in between.
            m_Api.gl.glGenTextures(1, &record->viewName);
            m_Api.gl.glTextureView(record->viewName, record->target, record->name, imageFormat, GLuint(mipLevel), 1, 0,
                                   record->depth);
        }
        image = record->viewName;
    }
    // The use is measured against the previous write, so it has to be recorded before the next
    // line moves writeEpoch. The new value is one ahead because the write belongs to the coming
    // dispatch.
    m_Writes.RecordUse(record->writeEpoch, kBarrierShaderImageAccess);
    record->writeEpoch = m_Writes.epoch + 1;
    // GL_TRUE binds the level as a layered image with all its layers; the layer argument of 0 is
    // then ignored.
    if (m_Api.gl.glBindImageTexture)
        m_Api.gl.glBindImageTexture(unit, image, mipLevel, GL_TRUE, 0, GL_READ_WRITE, imageFormat);
}

// The binding word tells how the shader sees the buffer. 0x7FFFFFFF skips this binding and leaves
// the counter part. With bit 31 set it is a texture buffer on the unit in the low 16 bits; with
// bit 30 alone it is an image on the unit in the low 30 bits; otherwise the word is a
// storage-block binding. So 2 is storage binding 2, 0x40000003 is image unit 3 and 0x80000005 is
// texture unit 5.
void GfxDeviceGLES::BindBufferTargetGLES(uint32_t bufferID, int32_t binding, int64_t counterWord, bool read,
                                         bool written)
{
    BufferGLES* buffer = FindComputeBufferGLES(bufferID);
    ComputeBufferStateGLES* state = buffer ? buffer->GetComputeState() : nullptr;
    if (state == nullptr)
        return;
    DataBufferGLES* data = buffer->GetDataBuffer();
    const uint32_t word = uint32_t(binding);
    // This has to be tested first: 0x7FFFFFFF has bit 30 set and would otherwise be taken for an
    // image.
    if (word != 0x7FFFFFFFu)
    {
        if (word & 0xC0000000u)
        {
            if (!GetGraphicsCapsGLES().hasTextureBuffer)
                return;
            // The texture over the buffer is made on first need and its id kept in the compute
            // state, so later bindings reuse it until OnBufferDestroyed removes it.
            if (state->bufferTextureID == 0)
            {
                const TextureID id = CreateTextureID();
                state->bufferTextureID = id.m_ID;
                TextureGLES* view = TextureIdMapGLES::GetOrCreate(id.m_ID);
                if (view != nullptr)
                {
                    view->name = m_Api.CreateTextureName();
                    view->target = GL_TEXTURE_BUFFER;
                    m_Api.TexBuffer(view->name, kFormatR32_SFloat, data ? data->GetName() : 0);
                    view->internalFormat = GL_R32F;
                }
            }
            TextureGLES* view = TextureIdMapGLES::Query(state->bufferTextureID);
            if (word & 0x80000000u)
            {
                if (view != nullptr)
                    m_State.BindTexture(view->name, GL_TEXTURE_BUFFER, word & 0xFFFFu, 0xFFFFFFFFu);
                m_Writes.RecordUse(state->writeEpoch, kBarrierTextureFetch);
            }
            else
            {
                TextureID id;
                id.m_ID = state->bufferTextureID;
                BindImageTargetGLES(id, word & 0x3FFFFFFFu, 0);
            }
        }
        else if (data != nullptr)
            m_Api.BindShaderStorageBuffer(word, data->GetName());
    }
    if (read)
        buffer->RecordFrameUse();
    // These uses refer to the last write, so they are recorded before the written branch below
    // moves writeEpoch on. A buffer that can also hold indirect arguments records the command use
    // as well, for the indirect call that may read it later.
    m_Writes.RecordUse(state->writeEpoch, kBarrierShaderStorage);
    if (buffer->GetTarget() & kGfxBufferTargetIndirectArgs)
        m_Writes.RecordUse(state->writeEpoch, kBarrierCommand);
    if (written)
    {
        state->writeEpoch = m_Writes.epoch + 1;
        buffer->RecordFrameUse();
    }
    // The low 32 bits are the atomic-counter binding and the high 32 bits its byte offset. 8 << 32
    // is binding 0 at offset 8; -1 makes both halves -1, which means no counter.
    const int32_t counterBinding = int32_t(uint64_t(counterWord) & 0xFFFFFFFFu);
    const int32_t counterOffset = int32_t(uint64_t(counterWord) >> 32);
    if (counterBinding < 0 || counterOffset < 0)
        return;
    state->counterBinding = counterBinding;
    state->counterOffset = counterOffset;
    // One shared buffer holds the bound counters: 1024 bytes are 256 counters of 4 bytes, so slot
    // = offset / 4 and offset 8 is slot 2. It is acquired when the first counter is bound.
    if (m_CounterBuffer == nullptr)
        m_CounterBuffer = DataBufferPoolGLES::Get().Acquire(1024, kDataBufferCounterCopy, true);
    const int slot = counterOffset / 4;
    if (slot >= 256)
        return;
    BufferGLES* holder = m_CounterSlots[slot];
    // Another buffer's counter occupies the slot. Its increments are made visible first, then the
    // value is copied to its own counter buffer, and only then is the slot released. Without the
    // copy the incoming value would overwrite the holder's count.
    if (holder != nullptr && holder != buffer)
    {
        ComputeBufferStateGLES* previous = holder->GetComputeState();
        if (previous != nullptr)
            m_Writes.BarrierIfNeeded(m_Api, previous->counterEpoch, kBarrierAtomicCounter);
        if (holder->GetCounterBuffer() != nullptr)
            holder->GetCounterBuffer()->CopyFrom(*m_CounterBuffer, uint64_t(counterOffset), 0, 4);
        if (previous != nullptr)
            previous->counterSlot = -1;
        m_CounterSlots[slot] = nullptr;
    }
    if (m_CounterSlots[slot] != buffer)
    {
        m_Writes.BarrierIfNeeded(m_Api, state->counterEpoch, kBarrierAtomicCounter);
        // If this buffer already holds a different slot, its live value is there and not in its
        // own counter buffer. Copying inside one GL buffer needs ranges that do not overlap, which
        // holds because the outer test rules out the same slot.
        if (state->counterSlot >= 0 && m_CounterSlots[state->counterSlot] == buffer)
            m_CounterBuffer->CopyFrom(*m_CounterBuffer, uint64_t(state->counterSlot) * 4, uint64_t(counterOffset), 4);
        else if (buffer->GetCounterBuffer() != nullptr)
            m_CounterBuffer->CopyFrom(*buffer->GetCounterBuffer(), 0, uint64_t(counterOffset), 4);
    }
    else
        m_Writes.RecordUse(state->counterEpoch, kBarrierAtomicCounter);
    state->counterEpoch = m_Writes.epoch;
    // The old slot is given up only now, after its value was copied above, since that copy checks
    // this very table entry. A move from slot 2 to slot 3 thus ends with slot 2 empty.
    if (state->counterSlot >= 0 && state->counterSlot != slot && m_CounterSlots[state->counterSlot] == buffer)
        m_CounterSlots[state->counterSlot] = nullptr;
    m_CounterSlots[slot] = buffer;
    state->counterSlot = slot;
    // The shared buffer is bound without an offset. The shader finds its counter by the offset in
    // its own layout, so counterOffset has to agree with that layout.
    m_Api.BindAtomicCounterBuffer(uint32_t(counterBinding), m_CounterBuffer->GetName());
}

// Reads are handled before writes because binding for writing moves a resource's writeEpoch ahead.
// A resource that is both read and written must have its read measured against the earlier write.
void GfxDeviceGLES::UpdateComputeResourcesGLES(const ComputeResourcesGLES& resources)
{
    for (const ComputeResourcesGLES::Texture& t : resources.textures)
    {
        if (t.texture.m_ID == 0)
            continue;
        const TextureGLES* record = TextureIdMapGLES::Query(t.texture.m_ID);
        if (record == nullptr)
            continue;
        m_Writes.RecordUse(record->writeEpoch, kBarrierTextureFetch);
        m_State.BindTexture(record->name, GetTextureTargetForDimensionGLES(t.dimension), t.unit, t.samplerKey);
    }
    for (const ComputeResourcesGLES::Buffer& b : resources.readBuffers)
        BindBufferTargetGLES(b.bufferID, b.binding, b.counterWord, true, false);
    for (const ComputeResourcesGLES::Written& w : resources.written)
    {
        // In this list bit 31 marks an image, so 0x80000001 is image unit 1. In the read list the
        // same bit means a texture buffer, which is why the word is tested here and not passed on.
        if (uint32_t(w.bindingWord) & 0x80000000u)
            BindImageTargetGLES(w.texture, uint32_t(w.bindingWord) & 0x7FFFFFFFu, w.mipLevel);
        else
            BindBufferTargetGLES(w.bufferID, w.bindingWord, w.counterWord, false, true);
    }
}

// The interface's form over the device's own: the reflected program gives the bindings, the
// constant buffers, the loose uniforms and the thread-group size. The constant buffers, the
// loose uniforms and the group size always come from the program; the texture and buffer
// lists are made from it when they are not yet resolved, and otherwise keep their entries
// and take the program's bindings.
void GfxDeviceGLES::ResolveComputeProgramResources(GfxComputeProgram* program, ComputeProgramResources& resources)
{
    GpuProgramParamRecord parameters;
    uint32_t groupSize[3] = {};
    // A failed reflection leaves the resources as they were, including lists resolved earlier.
    if (!ReflectComputeProgramGLES(program, parameters, groupSize))
        return;
    resources.looseUniforms.clear();
    for (const ValueParamInfo& value : parameters.GetValueParams())
    {
        ComputeShaderParam uniform;
        uniform.nameID = value.nameID;
        uniform.location = value.index;
        // These numbers are the ones FindComputeUniformSetter switches on: 1 for signed, 2 for
        // unsigned, and 0 for whatever else, which selects the float setters.
        uniform.baseType = value.type == kShaderParamInt ? 1 : (value.type == kShaderParamUInt ? 2 : 0);
        uniform.arraySize = value.arraySize;
        uniform.rows = value.rows;
        uniform.columns = value.columns;
        resources.looseUniforms.push_back(uniform);
    }
    std::copy(groupSize, groupSize + 3, resources.threadGroupSize);
    resources.constantBuffers.clear();
    resources.constantBufferBindings.clear();
    for (const ConstantBufferInfo& cb : parameters.GetConstantBuffers())
    {
        ComputeProgramResources::ConstantBuffer out;
        out.nameID = cb.nameID;
        out.byteSize = int32_t(cb.size);
        for (const ValueParamInfo& value : cb.values)
            out.params.push_back({value.nameID, value.type, value.index, value.arraySize, value.rows, value.columns});
        resources.constantBuffers.push_back(out);
        resources.constantBufferBindings.push_back({cb.nameID, cb.bindIndex, -1, -1});
    }
    // The lists above were rebuilt for both cases. From here a resolved kernel is only rebound,
    // because its entries hold data the program cannot supply, such as a texture's dimension.
    if (resources.resolved)
    {
        RebindResolvedComputeResourcesGLES(parameters, resources);
        return;
    }
    resources.textures.clear();
    for (const TextureParamInfo& texture : parameters.GetTextureParams())
        resources.textures.push_back({texture.nameID, texture.textureUnit, texture.samplerUnit, -1});
    resources.inBuffers.clear();
    resources.outBuffers.clear();
    // Storage blocks and images are written outputs (a storage block read only binds the same way).
    // A storage block's counter (its atomic counter named after it) rides in its platform
    // values: the counter binding, then the byte offset; -1 for a block without one.
    for (const BufferParamInfo& buffer : parameters.GetBufferParams())
        resources.outBuffers.push_back({buffer.nameID, buffer.index, -1, -1, {buffer.word1, buffer.word2}});
    // An image comes packed in 64 bits: the name id in the low half and the binding in the high
    // half. It gets no explicit platform values here, as an image has no counter.
    for (uint64_t image : parameters.GetImageParams())
        resources.outBuffers.push_back(
            {int32_t(uint32_t(image & 0xFFFFFFFFu)), int32_t((image >> 32) & 0x3FFFFFFFu), -1, -1});
}

// Resolved lists keep their entries: each takes the binding the program gives its name; a
// texture the program no longer has is dropped.
void GfxDeviceGLES::RebindResolvedComputeResourcesGLES(GpuProgramParamRecord& parameters,
                                                       ComputeProgramResources& resources)
{
    using Resource = ComputeProgramResources::Resource;
    // Returns a pointer into the list, which stays valid because the callers do not resize that
    // list while they use it.
    auto named = [](std::vector<Resource>& list, int32_t nameID) -> Resource*
    {
        for (Resource& r : list)
            if (r.nameID == nameID)
                return &r;
        return nullptr;
    };
    for (const BufferParamInfo& buffer : parameters.GetBufferParams())
    {
        // A resolved list may hold a storage block as an input or as an output, so both are
        // searched, whereas a fresh resolve puts each block into outBuffers.
        Resource* entry = named(resources.inBuffers, buffer.nameID);
        if (entry == nullptr)
            entry = named(resources.outBuffers, buffer.nameID);
        if (entry == nullptr)
            continue;
        entry->bindPoint = buffer.index;
        // A block without a counter gets -1 in both words. Values left from before, such as {4,
        // 4}, would otherwise bind a counter the program does not have.
        const bool counted = buffer.word1 >= 0;
        entry->platform[0] = counted ? buffer.word1 : -1;
        entry->platform[1] = counted ? buffer.word2 : -1;
    }
    const auto& textures = parameters.GetTextureParams();
    // Runs from the back because erase shifts the later entries down, and those have already been
    // visited. The test before the decrement also handles an empty list with an unsigned index.
    for (size_t i = resources.textures.size(); i-- > 0;)
    {
        Resource& entry = resources.textures[i];
        auto same = [&](const TextureParamInfo& t) { return t.nameID == entry.nameID; };
        const auto found = std::find_if(textures.begin(), textures.end(), same);
        if (found == textures.end())
        {
            resources.textures.erase(resources.textures.begin() + std::ptrdiff_t(i));
            continue;
        }
        entry.bindPoint = found->textureUnit;
        entry.samplerBindPoint = found->samplerUnit;
    }
    for (uint64_t image : parameters.GetImageParams())
        if (Resource* entry = named(resources.outBuffers, int32_t(uint32_t(image & 0xFFFFFFFFu))))
        {
            entry->bindPoint = int32_t((image >> 32) & 0x3FFFFFFFu);
            entry->platform[0] = entry->platform[1] = -1;
        }
}

// Repacks the interface's fixed arrays into the lists UpdateComputeResourcesGLES takes. Counts
// above the array capacities are cut off, so surplus entries are ignored rather than read past the
// end.
void GfxDeviceGLES::UpdateComputeResources(const ComputeResourceBindings& bindings)
{
    ComputeResourcesGLES resources;
    for (uint32_t i = 0; i < bindings.textureCount && i < uint32_t(ComputeResourceBindings::kMaxTextures); ++i)
    {
        ComputeResourcesGLES::Texture texture;
        texture.texture = TextureID(bindings.textureIDs[i]);
        // A cube, 3D or array texture binds to its own target.
        texture.dimension = bindings.textureDimensions[i];
        texture.unit = bindings.textureUnits[i];
        resources.textures.push_back(texture);
    }
    for (uint32_t i = 0; i < bindings.bufferCount && i < uint32_t(ComputeResourceBindings::kMaxBuffers); ++i)
    {
        ComputeResourcesGLES::Buffer buffer;
        buffer.bufferID = bindings.bufferIDs[i];
        // The cast keeps the bit pattern, so the flag bits that BindBufferTargetGLES tests survive
        // the change of sign.
        buffer.binding = int32_t(bindings.bufferIndices[i]);
        buffer.counterWord = bindings.bufferPlatformValues[i];
        resources.readBuffers.push_back(buffer);
    }
    for (uint32_t i = 0; i < bindings.randomWriteCount && i < uint32_t(ComputeResourceBindings::kMaxRandomWrites); ++i)
    {
        ComputeResourcesGLES::Written written;
        written.bindingWord = int32_t(bindings.randomWriteBinds[i]);
        written.bufferID = bindings.randomWriteBufferIDs[i];
        written.texture = TextureID(bindings.randomWriteTextureIDs[i]);
        written.mipLevel = bindings.randomWriteMipLevels[i];
        written.counterWord = bindings.randomWritePlatformValues[i];
        resources.written.push_back(written);
    }
    UpdateComputeResourcesGLES(resources);
}

void GfxDeviceGLES::SetComputeUniform(GfxComputeProgram* program, const ComputeShaderParam& param, size_t size,
                                      const void* data)
{
    ComputeUniformGLES uniform;
    uniform.baseType = param.baseType;
    uniform.location = param.location;
    uniform.arraySize = param.arraySize;
    uniform.rows = param.rows;
    uniform.columns = param.columns;
    SetComputeUniformGLES(program, uniform, size, data);
}

// Drops the device's references to a dying buffer, so it has to run while the buffer can still be
// read. A pointer left in m_CounterSlots would be dereferenced when another counter claims that
// slot.
void GfxDeviceGLES::OnBufferDestroyed(BufferGLES* buffer)
{
    for (BufferGLES*& slot : m_CounterSlots)
        if (slot == buffer)
            slot = nullptr;
    for (int i = 0; i <= m_RandomWriteHighest; ++i)
        if (m_RandomWrite[i].buffer != 0 && m_RandomWrite[i].buffer == buffer->GetDesc().bufferID)
            m_RandomWrite[i].buffer = 0;
    ComputeBufferStateGLES* state = buffer->GetComputeState();
    if (state != nullptr && state->bufferTextureID != 0)
    {
        TextureGLES* view = TextureIdMapGLES::Query(state->bufferTextureID);
        if (view != nullptr)
        {
            // The cached binding is forgotten before the deletion. GL may give the same name out
            // again, and a stale cache entry would then make a new texture look already bound.
            m_State.ForgetTexture(view->name);
            m_Api.DeleteTexture(view->name);
        }
        TextureIdMapGLES::Remove(state->bufferTextureID);
        state->bufferTextureID = 0;
    }
}

// ---------------------------------------------------------------------------------
// Dispatch

void GfxDeviceGLES::PrepareDispatchGLES(GfxComputeProgram* program)
{
    // The compute program replaces the graphics one: the next draw binds that again.
    m_Api.UseProgram(AsComputeHandle(program)->program);
    m_Api.SetClipDistances(0);
    if (m_CurrentProgram != nullptr)
        m_CurrentProgram->RequestRebind();
    // The mask decides which pending barriers a dispatch issues. It contains 0x2000, so a pending
    // storage barrier goes out now, but not 0x40, so the one for indirect arguments stays pending.
    m_Writes.allowed = 0x382C;
    m_Writes.FlushPending(m_Api);
}

// Resources have to be bound before this call. Their binding records the uses whose barriers
// PrepareDispatchGLES flushes, and the flush must come ahead of the dispatch.
void GfxDeviceGLES::DispatchComputeProgram(GfxComputeProgram* program, uint32_t x, uint32_t y, uint32_t z)
{
    if (program == nullptr)
        return;
    PrepareDispatchGLES(program);
    m_Api.DispatchCompute(x, y, z);
}

void GfxDeviceGLES::DispatchComputeProgramIndirect(GfxComputeProgram* program, GfxBuffer* argsBuffer, uint32_t offset)
{
    if (program == nullptr || argsBuffer == nullptr)
        return;
    // The arguments buffer is looked up by id, so one that is not in the compute-buffer registry
    // makes the call return before any state changes. The offset is in bytes.
    BufferGLES* args = FindComputeBufferGLES(argsBuffer->GetDesc().bufferID);
    if (args == nullptr)
        return;
    PrepareDispatchGLES(program);
    m_Api.DispatchComputeIndirect(args->GetNativeName(), intptr_t(offset));
}
