/*
 * Gathers text in a linked list of equally sized chunks and joins them into one string on request.
 * Append fills the last chunk before linking another, so bytes already written stay where they
 * are. The builder owns the chunks; Clear frees them and leaves it ready for new appends.
 */
#include "Runtime/Utilities/StringBuilder.h"

#include <cstring>

// A chunk size of 0 is replaced by 512, since chunks without room would keep the loop in Append
// from ever ending.
StringBuilder::StringBuilder(size_t chunkSize, MemLabelId label)
    : m_ChunkSize(chunkSize > 0 ? chunkSize : 512), m_Label(label), m_First(nullptr), m_Last(nullptr), m_Length(0)
{
}

StringBuilder::~StringBuilder()
{
    Clear();
}

StringBuilder& StringBuilder::Append(const char* text, size_t length)
{
    while (length > 0)
    {
        if (m_Last == nullptr || m_Last->used == m_ChunkSize)
        {
            Chunk* chunk = static_cast<Chunk*>(MemAlloc(sizeof(Chunk) + m_ChunkSize, alignof(Chunk), m_Label,
                                                        kAllocateOptionNone, __FILE__, __LINE__));
            chunk->next = nullptr;
            chunk->used = 0;
            if (m_Last != nullptr)
                m_Last->next = chunk;
            else
                m_First = chunk;
            m_Last = chunk;
        }
        const size_t room = m_ChunkSize - m_Last->used;
        const size_t n = length < room ? length : room;
        std::memcpy(m_Last->Text() + m_Last->used, text, n);
        m_Last->used += n;
        m_Length += n;
        text += n;
        length -= n;
    }
    return *this;
}

core::string StringBuilder::ToString() const
{
    core::string result(m_Label);
    result.reserve(m_Length);
    for (const Chunk* chunk = m_First; chunk != nullptr; chunk = chunk->next)
        result.append(chunk->Text(), chunk->used);
    return result;
}

void StringBuilder::Clear()
{
    Chunk* chunk = m_First;
    while (chunk != nullptr)
    {
        // Read the link first, as it lives in the block about to be freed.
        Chunk* next = chunk->next;
        MemFree(chunk, m_Label);
        chunk = next;
    }
    m_First = m_Last = nullptr;
    m_Length = 0;
}
