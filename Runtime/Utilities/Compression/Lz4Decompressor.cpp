/*
 * Decodes one whole LZ4 block per call into a buffer whose size the caller sets.
 */
#include "Runtime/Utilities/Compression/Lz4Decompressor.h"

#include <lz4.h>

namespace
{
    // LZ4 takes int sizes; counts above this are refused before it is called.
    const size_t kLz4MaxCount = 0x7FFFFFFE;
} // namespace

bool Lz4Decompressor::Decompress(const void* source, size_t* sourceCount, void* destination,
                                 size_t* destinationCount) const
{
    if (*sourceCount > kLz4MaxCount || *destinationCount > kLz4MaxCount)
        return false;
    const int decoded = LZ4_decompress_safe(static_cast<const char*>(source), static_cast<char*>(destination),
                                            static_cast<int>(*sourceCount), static_cast<int>(*destinationCount));
    // Errors come back negative; a block that decodes to zero bytes counts as failed too.
    if (decoded <= 0)
        return false;
    *destinationCount = static_cast<size_t>(decoded);
    // The source count stays as given, since success uses the whole block.
    return true;
}
