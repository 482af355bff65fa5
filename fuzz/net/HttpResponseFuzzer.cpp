// Feeds the bytes as one connection's responses, first whole, then in pieces whose sizes the
// input's first byte picks, through the content decoder a coded body would take, with the
// decoded-size limit a request has by default: a small coded body may inflate a
// thousandfold, and the harness must stop it where production does, not run on.
#include "platform/net/ContentDecoder.h"
#include "platform/net/HttpResponseParser.h"
#include "platform/net/Session.h"

#include <cstddef>
#include <cstdint>
#include <memory>

namespace
{
    constexpr uint64_t kMaxDecoded = net::RequestSpec::kDefaultMaxDecodedBytes;

    struct Sink final : net::HttpResponseSink
    {
        std::unique_ptr<net::ContentDecoder> decoder;
        size_t total = 0;
        bool failed = false;
        void OnHead(const net::ResponseHead& head) override
        {
            const std::string* coding = head.Find("Content-Encoding");
            total = 0;
            failed = false;
            decoder = std::make_unique<net::ContentDecoder>(
                coding != nullptr ? net::ContentCodingOf(*coding) : net::ContentCoding::Identity,
                [this](const uint8_t*, size_t n) { total += n; }, kMaxDecoded);
        }
        void OnBody(const uint8_t* data, size_t size) override
        {
            if (decoder && !failed)
                failed = !decoder->Write(data, size);
            // An over-limit body is refused before its bytes reach the output.
            if (total > kMaxDecoded)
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
