#pragma once
// Chunked text builder: appends go into fixed-size chunks (no copying of what
// was already written); ToString joins them into one string.
//
// Threading: none; one builder is used by one thread at a time.

#include "Runtime/Core/Containers/String.h"

class StringBuilder
{
  public:
    explicit StringBuilder(size_t chunkSize = 512, MemLabelId label = kMemString);
    ~StringBuilder();
    StringBuilder(const StringBuilder&) = delete;
    StringBuilder& operator=(const StringBuilder&) = delete;

    StringBuilder& Append(const char* text, size_t length);
    StringBuilder& Append(core::string_ref text) { return Append(text.data(), text.size()); }
    StringBuilder& Append(char c) { return Append(&c, 1); }

    size_t GetLength() const { return m_Length; }
    core::string ToString() const;
    void Clear();

  private:
    struct Chunk
    {
        Chunk* next;
        size_t used;
        // The text follows the header.
        char* Text() { return reinterpret_cast<char*>(this + 1); }
        const char* Text() const { return reinterpret_cast<const char*>(this + 1); }
    };

    size_t m_ChunkSize;
    MemLabelId m_Label;
    Chunk* m_First;
    Chunk* m_Last;
    size_t m_Length;
};
