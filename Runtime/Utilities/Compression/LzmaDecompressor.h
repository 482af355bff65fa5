#pragma once

#include "Runtime/Utilities/Compression/Decompressor.h"

// Every source begins with the 5 LZMA property bytes. Streaming states are
// allocated under the "File" label.
class LzmaDecompressor : public IDecompressor
{
public:
    CompressionType GetCompressionType() const override { return kCompressionLzma; }
    bool Decompress(const void* source, size_t* sourceCount, void* destination, size_t* destinationCount) const override;
    bool CreateState(void** state) const override;
    void ReleaseState(void* state) const override;
    bool DecompressStream(void* state, const void* source, size_t* sourceCount, void* destination,
        size_t* destinationCount, bool final) const override;
};
