/*
 * Decodes LZMA data that starts with its property bytes, either in one call or piece by piece. For
 * streaming, CreateState prepares a state, SetStreamSize may then give the decoded size, and the
 * first DecompressStream call reads the properties and allocates the history. Later calls continue
 * from the state until ReleaseState frees it. The SDK allocates through the two callbacks here.
 */
#include "Runtime/Utilities/Compression/LzmaDecompressor.h"

// The SDK's Types.h defines short global names; it is included here only.
extern "C"
{
#include <lzma/LzmaDec.h>
}

#include <cstring>

namespace
{
    const unsigned kPropsSize = LZMA_PROPS_SIZE;
    const uint64_t kMinDictionary = 1u << 12; // the decoder's own floor

    struct LzmaStreamState
    {
        CLzmaDec decoder;
        // True exactly while `decoder` owns SDK allocations; CreateState and ReleaseState free
        // them by this flag.
        bool propertiesRead;
        uint64_t decodedSize; // 0: unknown
    };

    void* SdkAlloc(void*, size_t size)
    {
        // Returning null lets the SDK report a failed allocation, which the decode methods turn
        // into false.
        return MemAlloc(size, 16, kMemFile, kAllocateOptionReturnNullIfOutOfMemory, __FILE__, __LINE__);
    }

    void SdkFree(void*, void* address)
    {
        MemFree(address, kMemFile);
    }

    ISzAlloc g_SdkAllocator = {SdkAlloc, SdkFree};
} // namespace

bool LzmaDecompressor::Decompress(const void* source, size_t* sourceCount, void* destination,
                                  size_t* destinationCount) const
{
    if (*sourceCount < kPropsSize)
        return false;
    const Byte* bytes = static_cast<const Byte*>(source);
    // The length check above keeps this unsigned subtraction from wrapping.
    SizeT inSize = *sourceCount - kPropsSize;
    SizeT outSize = *destinationCount;
    ELzmaStatus status;
    SRes result = LzmaDecode(static_cast<Byte*>(destination), &outSize, bytes + kPropsSize, &inSize, bytes, kPropsSize,
                             LZMA_FINISH_ANY, &status, &g_SdkAllocator);
    // A source that ends too early is an error here, while the streaming path reports it through
    // short counts. The caller's counts stay unchanged on failure.
    if (result != SZ_OK)
        return false;
    *sourceCount = inSize + kPropsSize;
    *destinationCount = outSize;
    return true;
}

bool LzmaDecompressor::CreateState(void** state) const
{
    LzmaStreamState* s = static_cast<LzmaStreamState*>(*state);
    if (s == nullptr)
    {
        s = static_cast<LzmaStreamState*>(
            MemAlloc(sizeof(LzmaStreamState), 16, kMemFile, kAllocateOptionNone, __FILE__, __LINE__));
        *state = s;
    }
    else if (s->propertiesRead)
    {
        LzmaDec_Free(&s->decoder, &g_SdkAllocator);
    }
    // Clears the decoder's pointers without freeing them, so a used decoder has to be freed first
    // or its memory would leak.
    LzmaDec_Construct(&s->decoder);
    s->propertiesRead = false;
    s->decodedSize = 0;
    return true;
}

void LzmaDecompressor::SetStreamSize(void* state, uint64_t decodedSize) const
{
    if (LzmaStreamState* s = static_cast<LzmaStreamState*>(state))
        s->decodedSize = decodedSize;
}

void LzmaDecompressor::ReleaseState(void* state) const
{
    LzmaStreamState* s = static_cast<LzmaStreamState*>(state);
    if (s == nullptr)
        return;
    if (s->propertiesRead)
        LzmaDec_Free(&s->decoder, &g_SdkAllocator);
    MemFree(s, kMemFile);
}

bool LzmaDecompressor::DecompressStream(void* state, const void* source, size_t* sourceCount, void* destination,
                                        size_t* destinationCount, bool final) const
{
    LzmaStreamState* s = static_cast<LzmaStreamState*>(state);
    if (s == nullptr)
        return false;

    const Byte* in = static_cast<const Byte*>(source);
    size_t inAvailable = *sourceCount;
    size_t consumed = 0;
    size_t produced = 0;

    if (!s->propertiesRead)
    {
        if (inAvailable < kPropsSize)
            return false;
        // No match reaches further back than the stream's start, so history beyond the
        // decoded size is never used: a header asking for gigabytes of it (garbage, or a
        // careless encoder) costs no more than the stream itself.
        Byte props[kPropsSize];
        memcpy(props, in, kPropsSize);
        // Little-endian: bytes 00 00 01 00 give 65536.
        const uint64_t dictionary =
            uint64_t(props[1]) | (uint64_t(props[2]) << 8) | (uint64_t(props[3]) << 16) | (uint64_t(props[4]) << 24);
        if (s->decodedSize > 0 && dictionary > s->decodedSize)
        {
            // The cast loses nothing, because decodedSize is below a 32-bit value here. A size of
            // 30000 is written as 30 75 00 00 hex; a size of 100 is raised to 4096.
            const uint32_t capped = uint32_t(s->decodedSize < kMinDictionary ? kMinDictionary : s->decodedSize);
            for (unsigned i = 0; i < 4; ++i)
                props[1 + i] = Byte(capped >> (8 * i));
        }
        if (LzmaDec_Allocate(&s->decoder, props, kPropsSize, &g_SdkAllocator) != SZ_OK)
            return false;
        LzmaDec_Init(&s->decoder);
        // Set only after the allocation succeeded, so a failed one leaves nothing for ReleaseState
        // to free.
        s->propertiesRead = true;
        consumed = kPropsSize;
    }

    Byte* out = static_cast<Byte*>(destination);
    const size_t room = *destinationCount;
    while (produced < room)
    {
        SizeT outChunk = room - produced;
        SizeT inChunk = inAvailable - consumed;
        ELzmaStatus status;
        // Both chunk variables go in as limits and come back as the amounts used.
        SRes result = LzmaDec_DecodeToBuf(&s->decoder, out + produced, &outChunk, in + consumed, &inChunk,
                                          final ? LZMA_FINISH_END : LZMA_FINISH_ANY, &status);
        if (result != SZ_OK)
            return false;
        consumed += inChunk;
        produced += outChunk;
        // Running out of input is a success; the caller sees it in the counts and can pass more.
        if (status == LZMA_STATUS_FINISHED_WITH_MARK || status == LZMA_STATUS_NEEDS_MORE_INPUT)
            break;
        // No progress means the decoder cannot move without more room or input.
        if (inChunk == 0 && outChunk == 0)
            break;
    }
    *sourceCount = consumed;
    *destinationCount = produced;
    return true;
}
