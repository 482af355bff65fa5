// Feeds the bytes as one connection's responses, first whole, then in pieces whose sizes the
// input's first byte picks, through the content decoder a coded body would take, under a
// decoded-size limit: a small coded body may inflate a thousandfold, and the harness must
// stop it as production does, not run on. The limit is far below the one a request has by
// default (256 MiB): the refusal is the same at any limit, and inflating 256 MiB per input
// made a run take seconds, where a small limit keeps the fuzzer at thousands a second.
#include "platform/net/ContentDecoder.h"
#include "platform/net/HttpResponseParser.h"
#include "platform/net/Session.h"

#include <cstddef>
#include <cstdint>
#include <memory>

namespace
{
    constexpr uint64_t kMaxDecoded = 64u << 10;
    static_assert(kMaxDecoded < net::RequestSpec::kDefaultMaxDecodedBytes);

    struct Sink final : net::HttpResponseSink
    {
        std::unique_ptr<net::ContentDecoder> decoder;
        size_t total = 0;
        bool failed = false;
        bool inflated = false;
        void OnHead(const net::ResponseHead& head) override
        {
            const std::string* field = head.Find("Content-Encoding");
            const net::ContentCoding coding =
                field != nullptr ? net::ContentCodingOf(*field) : net::ContentCoding::Identity;
            total = 0;
            failed = false;
            inflated = coding == net::ContentCoding::Gzip || coding == net::ContentCoding::Deflate;
            decoder = std::make_unique<net::ContentDecoder>(
                coding, [this](const uint8_t*, size_t n) { total += n; }, kMaxDecoded);
        }
        void OnBody(const uint8_t* data, size_t size) override
        {
            if (decoder && !failed)
                failed = !decoder->Write(data, size);
            // An over-limit coded body is refused before its bytes reach the output (a body
            // without a coding passes through as it came, whatever its size).
            if (inflated && total > kMaxDecoded)
                __builtin_trap();
        }
    };

    void Run(const uint8_t* data, size_t size, size_t step, bool head)
    {
        net::HttpResponseParser parser;
        parser.Reset(head);
        Sink sink;
        size_t at = 0;
        // Several responses on one connection, as keep-alive gives them.
        for (int responses = 0; responses < 8 && at <= size; ++responses)
        {
            net::ParseState state = net::ParseState::NeedMore;
            while (at < size && state == net::ParseState::NeedMore)
            {
                size_t n = step == 0 ? size - at : std::min(step, size - at);
                size_t used = 0;
                state = parser.Feed(data + at, n, used, sink);
                at += used;
            }
            if (state == net::ParseState::NeedMore)
                state = parser.FinishAtEof(sink);
            if (sink.decoder)
                sink.decoder->Finish();
            if (state != net::ParseState::Done || at >= size)
                return;
            parser.Reset(head);
            sink.decoder.reset();
        }
    }
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    size_t step = data[0] % 17;
    bool head = (data[0] & 0x80) != 0;
    Run(data + 1, size - 1, 0, head);
    Run(data + 1, size - 1, step == 0 ? 1 : step, head);
    return 0;
}
