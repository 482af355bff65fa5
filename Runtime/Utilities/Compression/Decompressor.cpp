#include "Runtime/Utilities/Compression/Decompressor.h"

#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Utilities/Compression/Lz4Decompressor.h"
#include "Runtime/Utilities/Compression/LzmaDecompressor.h"

IDecompressor* CreateDecompressor(int32_t type, MemLabelId label)
{
    switch (type)
    {
    case kCompressionNone:
        return nullptr;
    case kCompressionLzma:
        return KOLVI_NEW(LzmaDecompressor, label)();
    case kCompressionLz4:
    case kCompressionLz4HighCompression:
        return KOLVI_NEW(Lz4Decompressor, label)();
    default:
        ErrorStringFormat("Decompressing this format (%d) is not supported on this platform.", type);
        return nullptr;
    }
}

void DestroyDecompressor(IDecompressor* decompressor, MemLabelId label)
{
    KOLVI_DELETE(decompressor, label);
}

uint64_t GetMaxDecodedSize(int32_t type, uint64_t compressedSize)
{
    // An LZ4 sequence grows by at most 255 bytes per stored byte. An LZMA repeat of the
    // longest match costs about 0.3 bits once the model has settled, some 7000 bytes per
    // stored byte; twice that leaves room.
    const uint64_t slack = 64;
    uint64_t ratio;
    switch (type)
    {
    case kCompressionLz4:
    case kCompressionLz4HighCompression:
        ratio = 256;
        break;
    case kCompressionLzma:
        ratio = 16384;
        break;
    default:
        return UINT64_MAX;
    }
    return compressedSize > (UINT64_MAX - slack) / ratio ? UINT64_MAX : compressedSize * ratio + slack;
}
