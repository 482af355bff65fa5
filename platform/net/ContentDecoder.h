#pragma once
// Inflates a response body sent with a gzip or deflate content coding, piece by piece as the
// body arrives. "deflate" is accepted both zlib-wrapped (as the coding is defined) and raw
// (as some servers send it).
//
// Contract: `Write` hands every inflated byte to `out` before it returns; it answers false
// at corrupt data, and after the end of the compressed stream any further byte is corrupt
// data too. A coded body inflates to at most `maxDecoded` bytes: `Write` answers false, with
// `TooLarge`, before a piece beyond that reaches `out` (a small body may inflate a
// thousandfold). `Finish` answers false when the stream stopped short. Thread: one decoder per
// body.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>

namespace net
{
    enum class ContentCoding : int32_t
    {
        Identity,
        Gzip,
        Deflate,
        // A coding this layer does not know: the body passes through unchanged.
        Other,
    };

    ContentCoding ContentCodingOf(std::string_view contentEncodingField);

    class ContentDecoder
    {
      public:
        using Output = std::function<void(const uint8_t* data, size_t size)>;

        ContentDecoder(ContentCoding coding, Output out, uint64_t maxDecoded = UINT64_MAX);
        ~ContentDecoder();
        ContentDecoder(const ContentDecoder&) = delete;
        ContentDecoder& operator=(const ContentDecoder&) = delete;

        bool Write(const uint8_t* data, size_t size);
        bool Finish();
        // The coded body inflated past `maxDecoded`.
        bool TooLarge() const;

      private:
        struct Impl;
        std::unique_ptr<Impl> m_Impl;
    };
} // namespace net
