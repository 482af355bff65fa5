#pragma once
// Loopback HTTP and HTTPS test server for the network layer's tests and the end-to-end
// cases. It listens on 127.0.0.1 on an ephemeral port, serves each connection on a thread of
// its own with keep-alive, and answers a fixed set of routes (below) plus any the test adds.
//
// For HTTPS it makes, at start, a test CA and server certificates for "localhost" with
// mbedTLS (EC P-256), so no key file sits in the repository: `CertKind` picks a valid one,
// one for another host, an expired one or a self-signed one. `WriteCaPem` writes the test CA
// for SSL_CERT_FILE.
//
// Routes (the query is ignored):
//   /bytes/N          N bytes of `PatternBytes` with Content-Length
//   /chunked/N        the same bytes, chunked in pieces of 1000
//   /close/N          the same bytes framed by closing the connection
//   /gzip/N, /deflate/N, /rawdeflate/N   the same bytes, content-coded
//   /gzipzeros/N      N zero bytes, gzip-coded (a megabyte inflates to a gigabyte)
//   /echo             "METHOD TARGET\n", the request fields one a line, "\n", the body
//   /status/C         status C, body "status C"
//   /redirect/C/N     status C to /redirect/C/N-1 while N > 0; at 0 the /echo answer
//   /nolocation/C     status C without a Location
//   /stall            a head announcing 1000 bytes, 10 bytes, then nothing until Stop
//   /stallhead        nothing at all until Stop
//   /huge             Content-Length 4294967296, 100 bytes, then the connection closes
//   /garbage/K        the K-th malformed response of `GarbageResponses`, then close
//   /file/NAME        a file of the document folder (plain names only)
//   /png/W/H/RRGGBB   a PNG of W x H pixels of one colour
//
// Thread: Start and Stop from one thread; counters from any.

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace loopback
{
    enum class CertKind : int32_t
    {
        Valid,
        WrongHost,
        Expired,
        SelfSigned,
    };

    struct Request
    {
        std::string method;
        std::string target; // path and query as sent
        std::string path;   // without the query
        std::vector<std::pair<std::string, std::string>> fields;
        std::string body;
        bool chunked = false;

        const std::string* Find(const std::string& name) const;
    };

    struct Response
    {
        int status = 200;
        std::string reason; // empty: a standard text
        std::vector<std::pair<std::string, std::string>> fields;
        std::string body;
        bool chunked = false;
        // Raw bytes written instead of a composed response; then the connection closes.
        std::string raw;
        bool close = false;
    };

    using Handler = std::function<Response(const Request&)>;

    std::string PatternBytes(size_t n);
    const std::vector<std::string>& GarbageResponses();

    class Server
    {
      public:
        struct Options
        {
            bool tls = false;
            CertKind cert = CertKind::Valid;
            std::string documentRoot;
        };

        Server();
        ~Server();
        Server(const Server&) = delete;
        Server& operator=(const Server&) = delete;

        // False when no socket could be opened; `Port` is then 0.
        bool Start(const Options& options);
        void Stop();

        uint16_t Port() const { return m_Port; }
        // "http://localhost:PORT" or "https://localhost:PORT".
        std::string BaseUrl() const;
        // Routes beginning with `prefix` go to `handler` before the built-in ones.
        void AddRoute(const std::string& prefix, Handler handler);

        int ConnectionCount() const { return m_Connections.load(); }
        int RequestCount() const { return m_Requests.load(); }
        Request LastRequest() const;

        // The CA every non-self-signed server certificate chains to, as PEM; the same for all
        // servers of the process.
        static std::string CaPem();
        // The key and certificate a server of that kind presents, as PEM.
        static std::string ServerKeyPem(CertKind kind);
        static std::string ServerCertPem(CertKind kind);
        static bool WriteCaPem(const std::string& path);

      private:
        struct State;
        void Serve(int fd);
        std::unique_ptr<State> m_State;
        uint16_t m_Port = 0;
        std::atomic<int> m_Connections{0};
        std::atomic<int> m_Requests{0};
    };
} // namespace loopback
