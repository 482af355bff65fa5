/*
 * Carries byte blocks and strings through the command stream, each behind a small header that
 * tells the reader what follows. A block is a 32-bit presence word, an 8-aligned 64-bit size, then
 * bytes inline or streamed. Writer and reader each choose between the two by comparing the size
 * with the inline limit, so that limit must match on both sides.
 */
#include "Runtime/GfxDevice/threaded/GfxCommandStream.h"

namespace gfxstream
{
    const uint64_t kEmptyArray[2] = {0, 0};

    // Null writes just the word 0, while an empty block writes 1 and size 0, so the reader can
    // tell them apart.
    void WriteBlock(ThreadedStreamBuffer& stream, const void* data, uint64_t size)
    {
        stream.WriteValueType<uint32_t>(data != nullptr ? 1u : 0u);
        if (data == nullptr)
            return;
        stream.WriteValueType<uint64_t>(size, 8);
        if (size == 0)
            return;
        if (size <= stream.GetInlineLimit())
        {
            // What is written so far goes to the render thread while the block is copied.
            stream.WriteSubmitData();
            stream.WakeReader();
            std::memcpy(stream.GetWriteDataPointer(size_t(size)), data, size_t(size));
        }
        else
            stream.WriteStreamingData(data, size_t(size));
    }

    // Writes the same header as WriteBlock. Pass the same size and scratch to EndBlock, and write
    // nothing to the stream in between, since the bytes must directly follow the size. Size 0
    // returns null: there is nothing to fill.
    uint8_t* BeginBlock(ThreadedStreamBuffer& stream, uint64_t size, dynamic_array<uint8_t>& scratch)
    {
        stream.WriteValueType<uint32_t>(1u);
        stream.WriteValueType<uint64_t>(size, 8);
        if (size == 0)
            return nullptr;
        if (size <= stream.GetInlineLimit())
            return static_cast<uint8_t*>(stream.GetWriteDataPointer(size_t(size)));
        scratch.resize_uninitialized(size_t(size));
        return scratch.data();
    }

    void EndBlock(ThreadedStreamBuffer& stream, uint64_t size, dynamic_array<uint8_t>& scratch)
    {
        // Inline bytes were filled directly in the stream, so only a scratch block is still to be
        // sent.
        if (size == 0 || size <= stream.GetInlineLimit())
            return;
        stream.WriteStreamingData(scratch.data(), size_t(size));
        scratch.clear_dealloc();
    }

    const void* ReadBlock(ThreadedStreamBuffer& stream, dynamic_array<uint8_t>& scratch, uint64_t* outSize)
    {
        if (outSize != nullptr)
            *outSize = 0;
        if (stream.ReadValueType<uint32_t>() == 0)
            return nullptr;
        const uint64_t size = stream.ReadValueType<uint64_t>(8);
        if (outSize != nullptr)
            *outSize = size;
        // Non-null, so an empty block stays distinct from a null one.
        if (size == 0)
            return kEmptyArray;
        if (size <= stream.GetInlineLimit())
            return stream.GetReadDataPointer(size_t(size));
        // The result points into scratch, so it holds only until scratch is next resized or freed.
        scratch.resize_uninitialized(size_t(size));
        stream.ReadReleaseData(scratch.data(), size_t(size));
        return scratch.data();
    }

    void WriteString(ThreadedStreamBuffer& stream, const char* text)
    {
        // The length includes the terminator: "abc" gives 4 and null gives 0.
        const uint32_t length = text != nullptr ? uint32_t(std::strlen(text)) + 1 : 0;
        stream.WriteValueType<uint32_t>(length);
        if (length != 0)
            std::memcpy(stream.GetWriteDataPointer(length), text, length);
    }

    const char* ReadString(ThreadedStreamBuffer& stream)
    {
        const uint32_t length = stream.ReadValueType<uint32_t>();
        if (length == 0)
            return nullptr;
        return static_cast<const char*>(stream.GetReadDataPointer(length));
    }
} // namespace gfxstream
