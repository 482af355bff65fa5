#pragma once
// The kit's byte streams: cooking writes a mesh's cooked bytes to an output stream, and a mesh
// is read back from an input stream. The engine gives its own stream over engine memory.
//
// Threads: a stream belongs to the one operation that made it.
#include <cstdint>

namespace p3
{
    class PxOutputStream
    {
      public:
        // Appends `count` bytes; answers how many were taken.
        virtual uint32_t write(const void* source, uint32_t count) = 0;
        virtual ~PxOutputStream() = default;
    };

    class PxInputStream
    {
      public:
        // Copies up to `count` bytes from the read position; answers how many were copied
        // (fewer at the end, 0 past it).
        virtual uint32_t read(void* destination, uint32_t count) = 0;
        virtual ~PxInputStream() = default;
    };
} // namespace p3
