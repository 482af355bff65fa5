#pragma once

#include "Runtime/Utilities/Compression/Decompressor.h"

// Every source begins with the 5 LZMA property bytes. Streaming states and the decoder's
// tables are allocated under the "File" label; an allocation that fails is a failed decode.
class LzmaDecompressor : public IDecompressor
{
  public:
    CompressionType GetCompressionType() const override { return kCompressionLzma; }
    bool Decompress(const void* source, size_t* sourceCount, void* destination,
                    size_t* destinationCount) const override;
    bool CreateState(void** state) const override;
    void ReleaseState(void* state) const override;
    // Caps the dictionary that the stream's properties ask for at the decoded size.
    void SetStreamSize(void* state, uint64_t decodedSize) const override;
    bool DecompressStream(void* state, const void* source, size_t* sourceCount, void* destination,
                          size_t* destinationCount, bool final) const override;
};
