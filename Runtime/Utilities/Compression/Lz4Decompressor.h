/*
 * Puts the one-shot LZ4 decoder behind the common interface and fails the streaming calls.
 */
#pragma once

#include "Runtime/Utilities/Compression/Decompressor.h"

// Reads both LZ4 and LZ4HC blocks (same block format); no streaming.
class Lz4Decompressor : public IDecompressor
{
  public:
    CompressionType GetCompressionType() const override { return kCompressionLz4; }
    bool Decompress(const void* source, size_t* sourceCount, void* destination,
                    size_t* destinationCount) const override;
    // Leaves `*state` untouched, so ReleaseState has nothing to free.
    bool CreateState(void** state) const override { return false; }
    void ReleaseState(void* state) const override {}
    bool DecompressStream(void*, const void*, size_t*, void*, size_t*, bool) const override { return false; }
};
