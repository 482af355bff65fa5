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
        case kCompressionLz4HC:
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
