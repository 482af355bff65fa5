#pragma once
// Block decoders behind one interface, chosen by compression type number (the
// 6-bit field of archive flags). The engine only decodes.
//
// Decompressor objects hold no state and may be shared between threads; a
// streaming state belongs to one caller at a time.

#include "Runtime/Allocator/MemoryMacros.h"

#include <cstddef>
#include <cstdint>

enum CompressionType : int32_t
{
    kCompressionNone = 0,
    kCompressionLzma = 1,
    kCompressionLz4 = 2,
    kCompressionLz4HighCompression = 3,
};

class IDecompressor
{
  public:
    virtual ~IDecompressor() {}
    virtual CompressionType GetCompressionType() const = 0;

    // One-shot decode of a whole buffer. On entry the counts give what is
    // available and the room; on success they give what was consumed/produced.
    virtual bool Decompress(const void* source, size_t* sourceCount, void* destination,
                            size_t* destinationCount) const = 0;

    // Streaming: `state` starts null; CreateState allocates or resets it.
    virtual bool CreateState(void** state) const = 0;
    virtual void ReleaseState(void* state) const = 0;
    // How many bytes the stream on a freshly created state decodes to in all (0: unknown).
    // A decoder that keeps history never reserves more of it than the stream can refer to,
    // whatever the stream's own header asks for.
    virtual void SetStreamSize(void* state, uint64_t decodedSize) const {}
    virtual bool DecompressStream(void* state, const void* source, size_t* sourceCount, void* destination,
                                  size_t* destinationCount, bool final) const = 0;
};

// Types 2 and 3 give an LZ4 decoder, 1 an LZMA decoder, allocated under `label`;
// 0 gives null silently; anything else logs an error and gives null. Destroy
// with DestroyDecompressor and the same label.
IDecompressor* CreateDecompressor(int32_t type, MemLabelId label);
void DestroyDecompressor(IDecompressor* decompressor, MemLabelId label);

// The most bytes `compressedSize` stored bytes of the type can decode to (with room to
// spare); a header that claims more is lying, and nothing needs to be allocated for it.
// Types without a decoder answer the largest value.
uint64_t GetMaxDecodedSize(int32_t type, uint64_t compressedSize);
