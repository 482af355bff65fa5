/*
 * Supplies the default behaviour of a byte stream, where length, position, reading, writing and
 * seeking throw NotSupported, and a memory stream that overrides part of it over a fixed array.
 * Read, Write and Seek share one position, which moves by the number of bytes transferred or to
 * the place sought. Both transfers validate the caller's range before touching memory, because the
 * copies themselves check nothing. The array never grows, so its length is also the stream's
 * length.
 */
#include "xk/exception.h"
#include "xk/io.h"

#include <cstring>

namespace System::IO
{
    namespace
    {
        // The range [offset, offset + count) of `buffer`, as the class library checks it.
        void CheckRange(const Ref<xk::Array<uint8_t>>& buffer, int32_t offset, int32_t count)
        {
            if (!buffer)
                xk::ThrowArgumentNull("buffer");
            if (offset < 0)
                xk::ThrowArgumentOutOfRange("offset");
            if (count < 0)
                xk::ThrowArgumentOutOfRange("count");
            // Subtracting keeps the test free of overflow, which offset + count could hit. With 10
            // elements, offset 8 and count 3, 2 is less than 3 and the call throws.
            if (buffer->get_Length() - offset < count)
                xk::ThrowArgument("Offset and length were out of bounds for the array or count is greater than the "
                                  "number of elements from index to the end of the source collection.");
        }
    } // namespace

    int64_t Stream::get_Length()
    {
        xk::ThrowNotSupported("Stream does not support seeking.");
    }

    int64_t Stream::get_Position()
    {
        xk::ThrowNotSupported("Stream does not support seeking.");
    }

    int32_t Stream::Read(Ref<xk::Array<uint8_t>>, int32_t, int32_t)
    {
        xk::ThrowNotSupported("Stream does not support reading.");
    }

    void Stream::Write(Ref<xk::Array<uint8_t>>, int32_t, int32_t)
    {
        xk::ThrowNotSupported("Stream does not support writing.");
    }

    int64_t Stream::Seek(int64_t, SeekOrigin)
    {
        xk::ThrowNotSupported("Stream does not support seeking.");
    }

    void MemoryStream::ctor(Ref<xk::Array<uint8_t>> buffer)
    {
        ctor(buffer, true);
    }

    void MemoryStream::ctor(Ref<xk::Array<uint8_t>> buffer, bool writable)
    {
        if (!buffer)
            xk::ThrowArgumentNull("buffer");
        _buffer = buffer;
        _writable = writable;
    }

    int64_t MemoryStream::get_Length()
    {
        return _buffer->get_Length();
    }

    int32_t MemoryStream::Read(Ref<xk::Array<uint8_t>> buffer, int32_t offset, int32_t count)
    {
        CheckRange(buffer, offset, count);
        // Seek may leave the position beyond the end, making this negative; the read then returns
        // 0. With length 10, position 7 and count 5, three bytes are copied.
        const int64_t left = get_Length() - _position;
        const int32_t n = left <= 0 ? 0 : int32_t(left < count ? left : count);
        if (n > 0)
            std::memcpy(buffer->data() + offset, _buffer->data() + _position, size_t(n));
        _position += n;
        return n;
    }

    void MemoryStream::Write(Ref<xk::Array<uint8_t>> buffer, int32_t offset, int32_t count)
    {
        if (!_writable)
            xk::ThrowNotSupported("Stream does not support writing.");
        CheckRange(buffer, offset, count);
        // A write that does not fit is refused whole, before a byte is copied or the position
        // moves.
        if (_position + count > get_Length())
            xk::ThrowNotSupported("Memory stream is not expandable.");
        std::memcpy(_buffer->data() + _position, buffer->data() + offset, size_t(count));
        _position += count;
    }

    int64_t MemoryStream::Seek(int64_t offset, SeekOrigin origin)
    {
        int64_t base = 0;
        switch (origin)
        {
        case SeekOrigin::Begin:
            break;
        case SeekOrigin::Current:
            base = _position;
            break;
        case SeekOrigin::End:
            base = get_Length();
            break;
        default:
            xk::ThrowArgument("Invalid seek origin.");
        }
        // Rejects a target below zero without adding first. From position 4, an offset of -5 is
        // less than -4 and throws, while -4 lands on 0. Positions past the end are accepted.
        if (offset < -base)
            xk::Throw(xk::New<System::IO::IOException>(
                xk::NewStringUtf8("An attempt was made to move the position before the beginning of the stream.")));
        _position = base + offset;
        return _position;
    }
} // namespace System::IO
