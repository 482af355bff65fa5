#pragma once
// The kit's byte stream over engine memory. Made over given bytes it reads them and does not
// own them; made without bytes it allocates `size` bytes under its label, owns them and
// grows as it is written: by 4096 bytes for a write of at most 4096, else by twice the write,
// whenever the written length plus the write reaches the size.
//
// A stream over given bytes refuses writes (answers 0): growing would free bytes it does not
// own, and writing in place would change the caller's bytes.
//
// Threads: a stream lives on the stack of one cooking or loading operation.
#include "Runtime/Allocator/MemoryMacros.h"
#include "platform/physics3d/Stream.h"

#include <cstdint>

class MemoryStream : public p3::PxOutputStream, public p3::PxInputStream
{
  public:
    MemoryStream(const uint8_t* bytes, uint32_t size, MemLabelId label);
    ~MemoryStream() override;
    MemoryStream(const MemoryStream&) = delete;
    MemoryStream& operator=(const MemoryStream&) = delete;

    uint32_t write(const void* source, uint32_t count) override;
    uint32_t read(void* destination, uint32_t count) override;

    bool OwnsBuffer() const { return m_OwnsBuffer; }
    uint32_t GetReadPosition() const { return m_ReadPosition; }
    uint32_t GetWrittenLength() const { return m_WrittenLength; }
    uint32_t GetSize() const { return m_Size; }
    const uint8_t* GetBuffer() const { return m_Buffer; }

  private:
    bool m_OwnsBuffer;
    MemLabelId m_Label;
    uint32_t m_ReadPosition = 0;
    uint32_t m_WrittenLength = 0;
    uint32_t m_Size;
    uint8_t* m_Buffer;
};
