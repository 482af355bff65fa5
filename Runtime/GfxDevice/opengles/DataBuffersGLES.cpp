#include "Runtime/GfxDevice/opengles/DataBuffersGLES.h"

#include "Runtime/GfxDevice/opengles/ApiGLES.h"
#include "Runtime/GfxDevice/opengles/GraphicsCapsGLES.h"
#include "Runtime/Logging/LogAssert.h"

#include <algorithm>
#include <cstring>

namespace
{
    DataBufferPoolGLES* s_Pool = nullptr;

    // On the software rasteriser, the frames are finished this many frames after the oldest
    // fence was issued (its sync objects are never asked about). Buffers still come back sooner
    // than the no-fence rule's four frames.
    constexpr uint32_t kFenceQueryAgeFrames = 3;

    ApiGLES& Api()
    {
        return *GetCurrentApiGLES();
    }
} // namespace

uint32_t GetGLUsageForDataBufferGLES(uint32_t usage)
{
    switch (usage)
    {
    case kDataBufferVertexStatic:
    case kDataBufferIndexStatic:
    case kDataBufferConstantStatic:
        return GL_STATIC_DRAW;
    case kDataBufferVertexStream:
    case kDataBufferIndexStream:
        return GL_STREAM_DRAW;
    case kDataBufferVertexGPU:
        return GL_STATIC_COPY;
    case kDataBufferVertexDynamic:
    case kDataBufferIndexDynamic:
    case kDataBufferConstantDynamic:
    case kDataBufferRandomWrite:
    case kDataBufferCounterCopy:
        return GL_DYNAMIC_DRAW;
    default:
        ErrorStringFormat("ERROR: Invalid DataBufferGLES usage: %d", int(usage));
        return GL_DYNAMIC_DRAW;
    }
}

// ---------------------------------------------------------------------------------
// DataBufferGLES

DataBufferGLES::DataBufferGLES(DataBufferPoolGLES& pool, uint64_t size, uint32_t usage, bool zeroFill)
    : m_Pool(pool), m_Size(size), m_Usage(usage), m_GLUsage(GetGLUsageForDataBufferGLES(usage))
{
    if (zeroFill)
        Clear(size);
}

DataBufferGLES::~DataBufferGLES()
{
    if (m_Name != 0 && GetCurrentApiGLES())
        Api().DeleteBuffer(m_Name);
}

uint32_t DataBufferGLES::GetBindTarget() const
{
    const GraphicsCapsGLES& caps = GetGraphicsCapsGLES();
    switch (m_Usage)
    {
    case kDataBufferVertexStatic:
    case kDataBufferVertexDynamic:
    case kDataBufferVertexStream:
        if (caps.bindBuffersToOwnTargets)
            return kBufferTargetArray;
        return caps.hasCopyBuffer ? kBufferTargetCopyWrite : kBufferTargetArray;
    case kDataBufferIndexStatic:
    case kDataBufferIndexDynamic:
    case kDataBufferIndexStream:
        if (caps.bindBuffersToOwnTargets)
            return kBufferTargetElementArray;
        return caps.hasCopyBuffer ? kBufferTargetCopyWrite : kBufferTargetElementArray;
    default:
        return caps.hasCopyBuffer ? kBufferTargetCopyWrite : kBufferTargetArray;
    }
}

void DataBufferGLES::AllocateStorage(uint64_t size, const void* data)
{
    const BufferTargetGLES target = BufferTargetGLES(GetBindTarget());
    if (m_Name == 0)
        m_Name = Api().CreateBuffer(target, intptr_t(size), data, m_GLUsage);
    else
        Api().BufferData(m_Name, target, intptr_t(size), data, m_GLUsage);
    m_Size = size;
    m_HasStorage = true;
}

void DataBufferGLES::Upload(uint64_t offset, uint64_t size, const void* data)
{
    if (!m_HasStorage)
    {
        if (offset == 0 && size == m_Size)
        {
            AllocateStorage(m_Size, data);
            return;
        }
        AllocateStorage(m_Size, nullptr);
    }
    Api().BufferSubData(m_Name, BufferTargetGLES(GetBindTarget()), intptr_t(offset), intptr_t(size), data);
}

void* DataBufferGLES::Map(uint64_t offset, uint64_t length, uint32_t access)
{
    if (!m_HasStorage)
        AllocateStorage(m_Size, nullptr);
    m_MappedReadOnly = (access & GL_MAP_READ_BIT) != 0 && (access & GL_MAP_WRITE_BIT) == 0;
    return Api().MapBufferRange(m_Name, BufferTargetGLES(GetBindTarget()), intptr_t(offset), intptr_t(length), access);
}

void DataBufferGLES::FlushMappedRange(uint64_t offset, uint64_t length)
{
    if (GetGraphicsCapsGLES().hasMapBufferRange)
        Api().FlushMappedBufferRange(m_Name, BufferTargetGLES(GetBindTarget()), intptr_t(offset), intptr_t(length));
}

void DataBufferGLES::Unmap()
{
    Api().UnmapBuffer(m_Name, BufferTargetGLES(GetBindTarget()));
    m_MappedReadOnly = false;
}

void DataBufferGLES::CopyFrom(DataBufferGLES& source, uint64_t sourceOffset, uint64_t destinationOffset, uint64_t size)
{
    if (!m_HasStorage)
        AllocateStorage(m_Size, nullptr);
    Api().CopyBufferSubData(source.m_Name, m_Name, intptr_t(sourceOffset), intptr_t(destinationOffset), intptr_t(size));
}

void DataBufferGLES::SetLastUse()
{
    m_LastUseFrame = m_Pool.GetCurrentFrame();
}

void DataBufferGLES::Clear(uint64_t size)
{
    if (!m_HasStorage)
        AllocateStorage(m_Size, nullptr);
    if (size == 0)
        return;
    void* p = Map(0, size, GL_MAP_WRITE_BIT | GL_MAP_INVALIDATE_RANGE_BIT);
    if (p)
    {
        std::memset(p, 0, size_t(size));
        Unmap();
    }
}

bool DataBufferGLES::IsInFlight() const
{
    return m_Pool.GetCompletedFrame() < m_LastUseFrame && m_LastUseFrame <= m_Pool.GetCurrentFrame();
}

// ---------------------------------------------------------------------------------
// DataBufferPoolGLES

DataBufferPoolGLES& DataBufferPoolGLES::Get()
{
    if (s_Pool == nullptr)
        s_Pool = new DataBufferPoolGLES();
    return *s_Pool;
}

bool DataBufferPoolGLES::Exists()
{
    return s_Pool != nullptr;
}

void DataBufferPoolGLES::Destroy()
{
    delete s_Pool;
    s_Pool = nullptr;
}

DataBufferPoolGLES::DataBufferPoolGLES() = default;

DataBufferPoolGLES::~DataBufferPoolGLES()
{
    for (DataBufferGLES* b : m_Pending)
        DeleteBuffer(b, true);
    m_Pending.clear();
    for (auto& list : m_Free)
    {
        for (auto& entry : list)
            DeleteBuffer(entry.second, true);
        list.clear();
    }
    ApiGLES* api = GetCurrentApiGLES();
    // The sync objects are deleted unasked; on the software rasteriser only once a finish has
    // seen every worker past their fences (AdvanceFrame).
    if (api && !m_Fences.empty() && GetGraphicsCapsGLES().isSoftwareRasterizer && api->gl.glFinish)
        api->gl.glFinish();
    for (Fence& f : m_Fences)
        if (api && api->gl.glDeleteSync)
            api->gl.glDeleteSync(static_cast<GLsync>(f.sync));
    m_Fences.clear();
}

void DataBufferPoolGLES::DeleteBuffer(DataBufferGLES* buffer, bool glDelete)
{
    if (!glDelete)
        buffer->m_Name = 0;
    delete buffer;
}

size_t DataBufferPoolGLES::GetFreeCount(uint32_t usage) const
{
    return usage < kDataBufferUsageCount ? m_Free[usage].size() : 0;
}

size_t DataBufferPoolGLES::GetFreeCount() const
{
    size_t n = 0;
    for (const auto& list : m_Free)
        n += list.size();
    return n;
}

DataBufferGLES* DataBufferPoolGLES::Acquire(uint64_t size, uint32_t usage, bool zeroFill)
{
    const bool exact =
        usage == kDataBufferVertexDynamic || usage == kDataBufferIndexDynamic || usage == kDataBufferRandomWrite;
    const uint64_t minimum = uint64_t(std::max(GetGraphicsCapsGLES().minBufferPoolSize, 0));
    const uint64_t want = exact ? size : std::max(size, minimum);
    if (usage < kDataBufferUsageCount)
    {
        const uint64_t limit = exact ? size : std::max(size * 3 / 2, minimum);
        auto& list = m_Free[usage];
        auto it = list.lower_bound(want);
        if (it != list.end() && it->first <= limit)
        {
            DataBufferGLES* buffer = it->second;
            list.erase(it);
            if (zeroFill)
                buffer->Clear(size);
            return buffer;
        }
    }
    return new DataBufferGLES(*this, want, usage, zeroFill);
}

void DataBufferPoolGLES::Release(DataBufferGLES* buffer)
{
    if (buffer == nullptr)
        return;
    if (buffer->IsInFlight() || buffer->m_Usage >= kDataBufferUsageCount)
    {
        if (buffer->m_Usage >= kDataBufferUsageCount)
        {
            DeleteBuffer(buffer, true);
            return;
        }
        m_Pending.push_back(buffer);
        return;
    }
    m_Free[buffer->m_Usage].emplace(buffer->m_Size, buffer);
}

bool DataBufferPoolGLES::FinishDueFrames(ApiGLES& api)
{
    // The software rasteriser's workers signal a fence under its lock, but every query of a
    // sync object first checks it without that lock and, finding it signalled, frees it: with
    // the last worker still between its signal and its unlock (descheduled there, on a busy
    // machine, for as long as three frames took), the worker then wrote into freed memory,
    // which glibc's heap checks caught much later ("corrupted double-linked list"). So no sync
    // object is asked about. Once a frame's is due, a finish (its wait takes the lock of the
    // last fence, which every worker signals after all earlier ones) proves every frame done,
    // and the sync objects are deleted unasked. They are still issued: each holds its frame's
    // fence, so that no release inside the driver frees one first.
    if (m_Fences.empty() || m_Fences.front().frame + kFenceQueryAgeFrames > m_CurrentFrame)
        return false;
    api.gl.glFinish();
    for (Fence& f : m_Fences)
        api.gl.glDeleteSync(static_cast<GLsync>(f.sync));
    m_Fences.clear();
    m_CompletedFrame = m_CurrentFrame;
    return true;
}

void DataBufferPoolGLES::ReleaseSignalledFrames(ApiGLES& api)
{
    size_t done = 0;
    for (; done < m_Fences.size(); ++done)
    {
        const GLenum r = api.gl.glClientWaitSync(static_cast<GLsync>(m_Fences[done].sync), 0, 0);
        if (r != GL_ALREADY_SIGNALED && r != GL_CONDITION_SATISFIED)
            break;
        m_CompletedFrame = m_Fences[done].frame;
        api.gl.glDeleteSync(static_cast<GLsync>(m_Fences[done].sync));
    }
    m_Fences.erase(m_Fences.begin(), m_Fences.begin() + ptrdiff_t(done));
}

void DataBufferPoolGLES::AdvanceFrame()
{
    ApiGLES* api = GetCurrentApiGLES();
    if (GetGraphicsCapsGLES().hasSyncObjects && api && api->gl.glFenceSync)
    {
        bool finished = false;
        if (GetGraphicsCapsGLES().isSoftwareRasterizer)
            finished = FinishDueFrames(*api);
        else
            ReleaseSignalledFrames(*api);
        // Every frame's fence, also one that used no buffer; a finish stands for this frame's.
        if (!finished)
            m_Fences.push_back(Fence{m_CurrentFrame, api->gl.glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0)});
    }
    else
        ++m_CompletedFrame;
    ++m_CurrentFrame;

    for (size_t i = 0; i < m_Pending.size();)
    {
        DataBufferGLES* b = m_Pending[i];
        if (b->IsInFlight())
        {
            ++i;
            continue;
        }
        m_Pending[i] = m_Pending.back();
        m_Pending.pop_back();
        m_Free[b->m_Usage].emplace(b->m_Size, b);
    }
    if (m_CurrentFrame % 10 == 0)
        Trim();
}

void DataBufferPoolGLES::Trim()
{
    for (auto& list : m_Free)
    {
        for (auto it = list.begin(); it != list.end();)
        {
            DataBufferGLES* b = it->second;
            const uint32_t age = m_CurrentFrame - b->m_LastUseFrame;
            const double weight = std::min(double(b->m_Size) * 0.00016666666, 50.0);
            if (double(age) + weight >= 59.0 && !b->IsInFlight())
            {
                DeleteBuffer(b, true);
                it = list.erase(it);
            }
            else
                ++it;
        }
    }
}

void DataBufferPoolGLES::OnContextLost()
{
    for (DataBufferGLES* b : m_Pending)
        DeleteBuffer(b, false);
    m_Pending.clear();
    for (auto& list : m_Free)
    {
        for (auto& entry : list)
            DeleteBuffer(entry.second, false);
        list.clear();
    }
    // The sync objects died with the context too.
    m_Fences.clear();
}
