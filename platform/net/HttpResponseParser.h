#pragma once
// Incremental parser of HTTP/1.x responses: status line, header fields, and the body framed
// by Content-Length, chunked transfer coding or the end of the connection.
//
// Every size is bounded: the status line with the header fields (and a chunked body's
// trailer) may take at most `kMaxHeadBytes`, at most `kMaxHeaderFields` fields, a chunk-size
// line at most `kMaxChunkLineBytes`; Content-Length and chunk sizes are parsed with overflow
// checks. The parser never allocates by a length the peer announces: body bytes are handed
// to the sink as they arrive, straight out of the caller's buffer.
//
// Contract: `Feed` consumes bytes until it needs more, reaches the end of the response or
// finds a fault; after `Done` the unconsumed rest belongs to the next response on the
// connection. Interim 1xx responses are skipped. A response to HEAD, and 204 and 304
// responses, have no body whatever their fields say. `FinishAtEof` tells the parser the
// connection ended: it completes a body framed by the end of the connection and is a fault
// everywhere else. Thread: one parser per connection; no shared state.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace net
{
    struct ResponseHead
    {
        int versionMinor = 1;
        int statusCode = 0;
        std::string reason;
        std::vector<std::pair<std::string, std::string>> fields;
        // -1 when the response names no length.
        int64_t contentLength = -1;
        bool chunked = false;
        // False when the peer closes after this response (HTTP/1.0 without keep-alive,
        // "Connection: close", or a body that ends with the connection).
        bool keepAlive = true;

        // First field of the name (ASCII case-insensitive), or null.
        const std::string* Find(std::string_view name) const;
    };

    class HttpResponseSink
    {
      public:
        virtual ~HttpResponseSink() = default;
        virtual void OnHead(const ResponseHead& head) = 0;
        virtual void OnBody(const uint8_t* data, size_t size) = 0;
    };

    enum class ParseState : int32_t
    {
        NeedMore,
        Done,
        Error,
    };

    class HttpResponseParser
    {
      public:
        static constexpr size_t kMaxHeadBytes = 64 * 1024;
        static constexpr size_t kMaxHeaderFields = 256;
        static constexpr size_t kMaxChunkLineBytes = 1024;

        // `headRequest`: the request was HEAD, so the response carries no body.
        void Reset(bool headRequest);

        // Consumes from `data`; `consumed` receives how many bytes belong to this response.
        ParseState Feed(const uint8_t* data, size_t size, size_t& consumed, HttpResponseSink& sink);
        ParseState FinishAtEof(HttpResponseSink& sink);

        ParseState State() const { return m_Result; }
        bool HeadDone() const { return m_Phase > Phase::Head; }
        const ResponseHead& Head() const { return m_Head; }
        // Why parsing failed, for logs and tests.
        const char* ErrorText() const { return m_Error; }

      private:
        enum class Phase : int32_t
        {
            Head,
            BodyLength,
            BodyUntilClose,
            ChunkSize,
            ChunkData,
            ChunkDataEnd,
            Trailer,
            Finished,
        };

        ParseState Fail(const char* why);
        bool ParseHead();
        bool ParseChunkLine(std::string_view line);

        Phase m_Phase = Phase::Head;
        ParseState m_Result = ParseState::NeedMore;
        bool m_HeadRequest = false;
        const char* m_Error = nullptr;
        std::string m_Line; // head bytes, or the current chunk-size / trailer line
        size_t m_TrailerBytes = 0;
        uint64_t m_Remaining = 0;
        ResponseHead m_Head;
    };
} // namespace net
