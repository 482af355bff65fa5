/*
 * Maps a Content-Encoding value to a coding and undoes that coding, with zlib's inflate, on a body
 * that arrives in pieces. Write settles the stream format on the first bytes, then runs each piece
 * through Impl::Inflate, which passes output to the callback in blocks of at most 16 KiB. All
 * state lives in Impl: how far the stream has come, how much was decoded, and whether it failed,
 * which is final. The caller writes the pieces in body order and then asks Finish, the only call
 * that tells a complete stream from one cut short.
 */
#include "platform/net/ContentDecoder.h"

#include <zlib.h>

#include <cstring>
#include <string>

namespace net
{
    namespace
    {
        // Folds only `a`, and only ASCII letters, so `b` must already be lower case, as the
        // literals passed below are.
        bool SameNoCase(std::string_view a, std::string_view b)
        {
            if (a.size() != b.size())
                return false;
            for (size_t i = 0; i < a.size(); ++i)
            {
                char x = a[i] >= 'A' && a[i] <= 'Z' ? static_cast<char>(a[i] + 32) : a[i];
                if (x != b[i])
                    return false;
            }
            return true;
        }
    } // namespace

    ContentCoding ContentCodingOf(std::string_view field)
    {
        while (!field.empty() && (field.front() == ' ' || field.front() == '\t'))
            field.remove_prefix(1);
        while (!field.empty() && (field.back() == ' ' || field.back() == '\t'))
            field.remove_suffix(1);
        if (field.empty() || SameNoCase(field, "identity"))
            return ContentCoding::Identity;
        if (SameNoCase(field, "gzip") || SameNoCase(field, "x-gzip"))
            return ContentCoding::Gzip;
        if (SameNoCase(field, "deflate"))
            return ContentCoding::Deflate;
        return ContentCoding::Other;
    }

    struct ContentDecoder::Impl
    {
        ContentCoding coding;
        Output out;
        uint64_t maxDecoded = UINT64_MAX;
        // Stays at or below maxDecoded, so the subtraction in Inflate cannot wrap.
        uint64_t decoded = 0;
        bool tooLarge = false;
        // zlib's internal state points back at this object, so it must keep its address from Start
        // to inflateEnd; living in the heap-held Impl gives it that.
        z_stream z{};
        bool started = false;
        bool ended = false;
        bool failed = false;
        // The first bytes of a deflate body, until they show whether it is zlib-wrapped.
        std::string probe;

        bool Start(bool raw)
        {
            // The window bits also choose the wrapper: 15 + 16 expects a gzip header and trailer,
            // 15 a zlib header, and -15 bare deflate data without any checksum.
            int bits = coding == ContentCoding::Gzip ? 15 + 16 : (raw ? -15 : 15);
            if (inflateInit2(&z, bits) != Z_OK)
                return false;
            started = true;
            return true;
        }

        bool Inflate(const uint8_t* data, size_t size)
        {
            uint8_t buffer[16 * 1024];
            z.next_in = const_cast<Bytef*>(data);
            // Large pieces go in below the 32-bit limit of the stream's counters.
            while (size > 0)
            {
                uInt piece = static_cast<uInt>(std::min<size_t>(size, 1u << 30));
                z.next_in = const_cast<Bytef*>(data);
                z.avail_in = piece;
                while (z.avail_in > 0)
                {
                    // Input is left although the stream has ended, in this call or an earlier one,
                    // so these are trailing bytes.
                    if (ended)
                        return false;
                    z.next_out = buffer;
                    z.avail_out = sizeof buffer;
                    int r = inflate(&z, Z_NO_FLUSH);
                    // Z_NEED_DICT fails here too: a zlib stream that wants a preset dictionary
                    // cannot be decoded.
                    if (r != Z_OK && r != Z_STREAM_END && r != Z_BUF_ERROR)
                        return false;
                    size_t produced = sizeof buffer - z.avail_out;
                    // Comparing with the room left avoids an overflow in decoded + produced. With
                    // a limit of 99999 and 98304 bytes already out, 1695 are left, so a block of
                    // 1696 is refused whole.
                    if (produced > maxDecoded - decoded)
                        return tooLarge = true, false;
                    decoded += produced;
                    if (produced > 0)
                        out(buffer, produced);
                    // The end is only noted here; the loop then stops by itself or meets trailing
                    // bytes. A Z_BUF_ERROR without output means no progress is possible, and going
                    // on would loop forever.
                    if (r == Z_STREAM_END)
                        ended = true;
                    else if (r == Z_BUF_ERROR && produced == 0)
                        return false;
                }
                data += piece;
                size -= piece;
            }
            return true;
        }
    };

    ContentDecoder::ContentDecoder(ContentCoding coding, Output out, uint64_t maxDecoded)
        : m_Impl(std::make_unique<Impl>())
    {
        m_Impl->coding = coding;
        m_Impl->out = std::move(out);
        m_Impl->maxDecoded = maxDecoded;
    }

    bool ContentDecoder::TooLarge() const
    {
        return m_Impl->tooLarge;
    }

    ContentDecoder::~ContentDecoder()
    {
        // zlib has state to free only if Start succeeded; a body that was empty or passed through
        // never got that far.
        if (m_Impl->started)
            inflateEnd(&m_Impl->z);
    }

    bool ContentDecoder::Write(const uint8_t* data, size_t size)
    {
        Impl& d = *m_Impl;
        // After a failure the zlib stream is not touched again, and each later call answers false.
        if (d.failed)
            return false;
        if (size == 0)
            return true;
        if (d.coding == ContentCoding::Identity || d.coding == ContentCoding::Other)
        {
            // Pass-through bytes are not counted, so maxDecoded does not apply to them.
            d.out(data, size);
            return true;
        }
        if (!d.started)
        {
            if (d.coding == ContentCoding::Gzip)
            {
                if (!d.Start(false))
                    return d.failed = true, false;
            }
            else
            {
                // A zlib header: CM 8 in the low nibble and a header checksum of 31.
                size_t earlier = d.probe.size();
                // `earlier` is 0 or 1 here, because two bytes either start the stream or set
                // `failed`. A first piece of one byte is kept and the choice of format waits for
                // the next.
                d.probe.append(reinterpret_cast<const char*>(data), std::min<size_t>(size, 2 - earlier));
                if (d.probe.size() < 2)
                    return true;
                auto b0 = static_cast<uint8_t>(d.probe[0]);
                auto b1 = static_cast<uint8_t>(d.probe[1]);
                // 0x78 0x9C is wrapped: the low nibble of 0x78 is 8, and 0x789C = 30876 = 31 *
                // 996. If either test fails, the body is read as raw deflate.
                bool wrapped = (b0 & 0x0F) == 8 && ((b0 << 8) | b1) % 31 == 0;
                if (!d.Start(!wrapped))
                    return d.failed = true, false;
                // The byte held back from an earlier piece goes in first.
                if (earlier > 0 && !d.Inflate(reinterpret_cast<const uint8_t*>(d.probe.data()), earlier))
                    return d.failed = true, false;
            }
        }
        // The probe only copied from this piece, so the piece still goes in whole. If 0x78 and
        // 0x9C came separately, 0x78 went in from the probe and 0x9C goes in here.
        if (!d.Inflate(data, size))
            return d.failed = true, false;
        return true;
    }

    bool ContentDecoder::Finish()
    {
        Impl& d = *m_Impl;
        if (d.failed)
            return false;
        if (d.coding == ContentCoding::Identity || d.coding == ContentCoding::Other)
            return true;
        if (!d.started)
        {
            // A deflate body of one byte cannot be a stream; an empty body is an empty body.
            return d.probe.empty();
        }
        // True only once inflate reported the end, which for gzip and zlib includes a matching
        // checksum trailer.
        return d.ended;
    }
} // namespace net
