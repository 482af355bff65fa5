/*
 * Runs a small HTTP/1.1 server on the loopback interface, plain or over TLS, whose paths give
 * correct, compressed, redirected, stalled and malformed answers. Start opens the socket and an
 * accept thread, which gives each connection a thread in Serve; that thread reads a request, picks
 * a custom or built-in route, and writes the answer until the connection ends. The threads share
 * one State and use its mutex for what changes while they run. Stop wakes and joins them before it
 * closes sockets and frees TLS data. Keys and certificates are made on first use and kept for the
 * whole process.
 */
#include "tests/e2e/loopback/LoopbackServer.h"

#include <mbedtls/ctr_drbg.h>
#include <mbedtls/ecp.h>
#include <mbedtls/entropy.h>
#include <mbedtls/net_sockets.h>
#include <mbedtls/pk.h>
#include <mbedtls/ssl.h>
#include <mbedtls/x509_crt.h>
#include <mbedtls/x509_csr.h>
#include <zlib.h>

#include <algorithm>
#include <arpa/inet.h>
#include <cctype>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <mutex>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace loopback
{
    namespace
    {
        // The casts matter because std::tolower is undefined for negative char values other than
        // EOF.
        bool SameNoCase(const std::string& a, const std::string& b)
        {
            if (a.size() != b.size())
                return false;
            for (size_t i = 0; i < a.size(); ++i)
                if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
                    return false;
            return true;
        }

        // Seeded at the first draw; while seeding fails every draw fails, so keys, signatures
        // and handshakes are never made from an unseeded generator.
        struct Rng
        {
            mbedtls_entropy_context entropy;
            mbedtls_ctr_drbg_context drbg;
            std::mutex mutex;
            bool seeded = false;
            Rng()
            {
                mbedtls_entropy_init(&entropy);
                mbedtls_ctr_drbg_init(&drbg);
            }
            // Has the signature mbedTLS expects of a random callback, with the Rng as its context
            // pointer. The lock is needed because handshakes on several connection threads draw
            // from the same generator.
            static int Random(void* self, unsigned char* out, size_t n)
            {
                auto* r = static_cast<Rng*>(self);
                std::lock_guard<std::mutex> lock(r->mutex);
                if (!r->seeded)
                {
                    int s = mbedtls_ctr_drbg_seed(&r->drbg, mbedtls_entropy_func, &r->entropy, nullptr, 0);
                    if (s != 0)
                    {
                        // A failed seeding puts the generator back to its initial state, so the
                        // next draw tries again. The error goes back to the mbedTLS call that
                        // asked for random bytes.
                        mbedtls_ctr_drbg_free(&r->drbg);
                        mbedtls_ctr_drbg_init(&r->drbg);
                        return s;
                    }
                    r->seeded = true;
                }
                return mbedtls_ctr_drbg_random(&r->drbg, out, n);
            }
        };

        // Created at the first call and never deleted, so no thread can find it destroyed while
        // the process exits.
        Rng& SharedRng()
        {
            static Rng* rng = new Rng();
            return *rng;
        }

        // Both texts are PEM; an empty string marks a key or certificate that could not be made.
        struct KeyAndCert
        {
            std::string keyPem;
            std::string certPem;
        };

        // Makes a fresh P-256 key. The steps are chained with &&, because the context must be set
        // up as an elliptic-curve key before the generator can fill it.
        std::string NewKeyPem()
        {
            mbedtls_pk_context pk;
            mbedtls_pk_init(&pk);
            std::vector<unsigned char> buf(4096);
            // Empty when any step fails: the certificates made from it fail too, loudly.
            bool made =
                mbedtls_pk_setup(&pk, mbedtls_pk_info_from_type(MBEDTLS_PK_ECKEY)) == 0 &&
                mbedtls_ecp_gen_key(MBEDTLS_ECP_DP_SECP256R1, mbedtls_pk_ec(pk), &Rng::Random, &SharedRng()) == 0 &&
                mbedtls_pk_write_key_pem(&pk, buf.data(), buf.size()) == 0;
            mbedtls_pk_free(&pk);
            // The PEM writer ends its text with a NUL, so the string stops there and not at the
            // end of the 4096-byte buffer.
            return made ? std::string(reinterpret_cast<char*>(buf.data())) : std::string();
        }

        // Initialises the context itself, so it must not be given one that already holds a key.
        // The caller frees it, also after a failed parse.
        bool ParseKey(mbedtls_pk_context& pk, const std::string& pem)
        {
            mbedtls_pk_init(&pk);
            // mbedTLS wants the terminating NUL counted in the length of PEM input, hence the + 1.
            return mbedtls_pk_parse_key(&pk, reinterpret_cast<const unsigned char*>(pem.c_str()), pem.size() + 1,
                                        nullptr, 0) == 0;
        }

        // A certificate for `subjectKeyPem` under `subject`, signed by the issuer's key.
        std::string MakeCert(const std::string& subjectKeyPem, const std::string& subject,
                             const std::string& issuerKeyPem, const std::string& issuer, bool ca, const char* notBefore,
                             const char* notAfter, int serial)
        {
            // Both keys are parsed even when they are the same text, as for a self-signed
            // certificate, so that each context can be freed on its own.
            mbedtls_pk_context subjectKey, issuerKey;
            ParseKey(subjectKey, subjectKeyPem);
            ParseKey(issuerKey, issuerKeyPem);
            mbedtls_x509write_cert crt;
            mbedtls_x509write_crt_init(&crt);
            mbedtls_x509write_crt_set_version(&crt, MBEDTLS_X509_CRT_VERSION_3);
            mbedtls_mpi sn;
            mbedtls_mpi_init(&sn);
            mbedtls_mpi_lset(&sn, serial);
            mbedtls_x509write_crt_set_serial(&crt, &sn);
            mbedtls_x509write_crt_set_validity(&crt, notBefore, notAfter);
            mbedtls_x509write_crt_set_subject_name(&crt, subject.c_str());
            mbedtls_x509write_crt_set_issuer_name(&crt, issuer.c_str());
            // The writer keeps pointers to the two keys, so they are freed only after the PEM has
            // been written.
            mbedtls_x509write_crt_set_subject_key(&crt, &subjectKey);
            mbedtls_x509write_crt_set_issuer_key(&crt, &issuerKey);
            mbedtls_x509write_crt_set_md_alg(&crt, MBEDTLS_MD_SHA256);
            // A CA gets path length 0: it may sign server certificates but no further CAs. For the
            // others -1 means that no path length is given.
            mbedtls_x509write_crt_set_basic_constraints(&crt, ca ? 1 : 0, ca ? 0 : -1);
            if (ca)
                mbedtls_x509write_crt_set_key_usage(&crt, MBEDTLS_X509_KU_KEY_CERT_SIGN | MBEDTLS_X509_KU_CRL_SIGN);
            std::vector<unsigned char> buf(4096);
            // The setters above only collect values; the certificate is encoded and signed in this
            // call.
            int r = mbedtls_x509write_crt_pem(&crt, buf.data(), buf.size(), &Rng::Random, &SharedRng());
            mbedtls_x509write_crt_free(&crt);
            mbedtls_mpi_free(&sn);
            mbedtls_pk_free(&subjectKey);
            mbedtls_pk_free(&issuerKey);
            return r == 0 ? std::string(reinterpret_cast<char*>(buf.data())) : std::string();
        }

        // Used as the subject of the CA and as the issuer of what it signs. Clients link the two
        // by this name, so both must stay identical.
        constexpr const char* kCaName = "CN=Kolvi Loopback Test CA,O=Kolvi Tests";

        // One CA serves the whole process. The certificates it signs and the PEM given to clients
        // must come from the same key, or verification would fail.
        const KeyAndCert& TestCa()
        {
            static std::once_flag once;
            static KeyAndCert* ca = nullptr;
            // Threads that arrive while the CA is being made wait here until it is complete.
            std::call_once(once,
                           []
                           {
                               ca = new KeyAndCert();
                               ca->keyPem = NewKeyPem();
                               // Subject and issuer are the same name and key, which makes this
                               // the self-signed root.
                               ca->certPem = MakeCert(ca->keyPem, kCaName, ca->keyPem, kCaName, true, "20200101000000",
                                                      "20991231235959", 1);
                           });
            return *ca;
        }

        // Makes each kind once and keeps it, so a key and a certificate asked for separately
        // belong together. The returned reference stays valid because std::map does not move its
        // entries and none is erased.
        const KeyAndCert& ServerCert(CertKind kind)
        {
            static std::mutex mutex;
            static std::map<CertKind, KeyAndCert>* certs = new std::map<CertKind, KeyAndCert>();
            // Held while the key is generated too, so two threads asking for the same kind cannot
            // make two different pairs.
            std::lock_guard<std::mutex> lock(mutex);
            auto it = certs->find(kind);
            if (it != certs->end())
                return it->second;
            const KeyAndCert& ca = TestCa();
            KeyAndCert kc;
            kc.keyPem = NewKeyPem();
            switch (kind)
            {
            // The other kinds each depart from this one in a single point that a client verifies:
            // the host name, the end date or the signer. The tests can therefore tell which check
            // refused the connection.
            case CertKind::Valid:
                kc.certPem = MakeCert(kc.keyPem, "CN=localhost", ca.keyPem, kCaName, false, "20200101000000",
                                      "20991231235959", 2);
                break;
            case CertKind::WrongHost:
                kc.certPem = MakeCert(kc.keyPem, "CN=elsewhere.invalid", ca.keyPem, kCaName, false, "20200101000000",
                                      "20991231235959", 3);
                break;
            case CertKind::Expired:
                kc.certPem = MakeCert(kc.keyPem, "CN=localhost", ca.keyPem, kCaName, false, "20200101000000",
                                      "20210101000000", 4);
                break;
            case CertKind::SelfSigned:
                kc.certPem = MakeCert(kc.keyPem, "CN=localhost", kc.keyPem, "CN=localhost", false, "20200101000000",
                                      "20991231235959", 5);
                break;
            }
            return (*certs)[kind] = kc;
        }

        // `windowBits` chooses the wrapper: 15 gives zlib, 15 + 16 gives gzip and -15 gives raw
        // deflate without header or checksum.
        std::string Compress(const std::string& data, int windowBits)
        {
            z_stream z{};
            deflateInit2(&z, 6, Z_DEFLATED, windowBits, 8, Z_DEFAULT_STRATEGY);
            // Sized from deflateBound, so the single call with Z_FINISH has room for the whole
            // stream.
            std::string out(deflateBound(&z, data.size()) + 64, '\0');
            z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
            z.avail_in = static_cast<uInt>(data.size());
            z.next_out = reinterpret_cast<Bytef*>(out.data());
            z.avail_out = static_cast<uInt>(out.size());
            deflate(&z, Z_FINISH);
            // Cuts the buffer down to the bytes really produced.
            out.resize(z.total_out);
            deflateEnd(&z);
            return out;
        }

        // Gzip of `n` zero bytes, compressed a block at a time (n may be far larger than the
        // memory a test should take).
        std::string GzipZeros(uint64_t n)
        {
            z_stream z{};
            deflateInit2(&z, 9, Z_DEFLATED, 15 + 16, 9, Z_DEFAULT_STRATEGY);
            static const std::string zeros(1 << 20, '\0');
            std::string out;
            char buffer[1 << 16];
            int flush = Z_NO_FLUSH;
            do
            {
                // For 2.5 MiB the pieces are 1, 1 and 0.5 MiB, all taken from the same block of
                // zeros. For n = 0 there is one empty piece, which still yields a complete gzip
                // stream.
                const uint64_t piece = std::min<uint64_t>(n, zeros.size());
                n -= piece;
                // Only the piece that brings n to 0 finishes the stream; this value also ends the
                // outer loop.
                flush = n == 0 ? Z_FINISH : Z_NO_FLUSH;
                z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(zeros.data()));
                z.avail_in = static_cast<uInt>(piece);
                // A full output buffer may mean that more is waiting, so deflate is called until
                // it leaves room. By then the piece is used up and next_in can be set anew.
                do
                {
                    z.next_out = reinterpret_cast<Bytef*>(buffer);
                    z.avail_out = sizeof buffer;
                    deflate(&z, flush);
                    out.append(buffer, sizeof buffer - z.avail_out);
                } while (z.avail_out == 0);
            } while (flush != Z_FINISH);
            deflateEnd(&z);
            return out;
        }

        // Used by Compose when a response brings no reason of its own; unlisted codes get a
        // neutral word.
        const char* ReasonOf(int status)
        {
            switch (status)
            {
            case 200:
                return "OK";
            case 201:
                return "Created";
            case 204:
                return "No Content";
            case 300:
                return "Multiple Choices";
            case 301:
                return "Moved Permanently";
            case 302:
                return "Found";
            case 303:
                return "See Other";
            case 304:
                return "Not Modified";
            case 307:
                return "Temporary Redirect";
            case 308:
                return "Permanent Redirect";
            case 400:
                return "Bad Request";
            case 404:
                return "Not Found";
            case 500:
                return "Internal Server Error";
            default:
                return "Status";
            }
        }

        // A PNG of one colour, RGB, 8 bits a channel.
        std::string SolidPng(uint32_t width, uint32_t height, uint32_t rgb)
        {
            // PNG stores its integers with the most significant byte first.
            auto be32 = [](std::string& out, uint32_t v)
            {
                for (int shift = 24; shift >= 0; shift -= 8)
                    out += static_cast<char>((v >> shift) & 0xFF);
            };
            // The length counts the data alone, but the checksum covers the type and the data,
            // which is why both are joined in `body` first.
            auto chunk = [&](std::string& out, const char* type, const std::string& data)
            {
                be32(out, static_cast<uint32_t>(data.size()));
                std::string body = std::string(type, 4) + data;
                out += body;
                be32(out, static_cast<uint32_t>(
                              crc32(0, reinterpret_cast<const Bytef*>(body.data()), static_cast<uInt>(body.size()))));
            };
            std::string raw;
            for (uint32_t y = 0; y < height; ++y)
            {
                // Every row starts with a filter byte, 0 for unfiltered. A picture 2 wide and 3
                // high has 3 * (1 + 2 * 3) = 21 raw bytes.
                raw += '\0';
                for (uint32_t x = 0; x < width; ++x)
                {
                    raw += static_cast<char>((rgb >> 16) & 0xFF);
                    raw += static_cast<char>((rgb >> 8) & 0xFF);
                    raw += static_cast<char>(rgb & 0xFF);
                }
            }
            std::string ihdr;
            be32(ihdr, width);
            be32(ihdr, height);
            // The length is given explicitly because the string holds zero bytes, at which it
            // would otherwise end.
            ihdr += std::string("\x08\x02\x00\x00\x00", 5);
            std::string png = "\x89PNG\r\n\x1a\n";
            chunk(png, "IHDR", ihdr);
            // PNG requires the zlib form, hence 15.
            chunk(png, "IDAT", Compress(raw, 15));
            chunk(png, "IEND", "");
            return png;
        }

        // Reads digits up to the first other character: "/redirect/302/3" with a prefix of 10
        // gives 302. Without digits the result is 0. The prefix must not be longer than the path.
        size_t NumberAfter(const std::string& path, size_t prefixLength)
        {
            return static_cast<size_t>(std::strtoull(path.c_str() + prefixLength, nullptr, 10));
        }
    } // namespace

    // Returns the first field of that name, ignoring case. The pointer leads into this request and
    // is valid only while its fields stay unchanged.
    const std::string* Request::Find(const std::string& name) const
    {
        for (const auto& [n, v] : fields)
            if (SameNoCase(n, name))
                return &v;
        return nullptr;
    }

    std::string PatternBytes(size_t n)
    {
        std::string s(n, '\0');
        // Each run of 26 letters is the previous one moved on by one letter: position 0 is 'a' and
        // position 26 is 'b'. A lost or repeated block therefore shows up in a comparison where a
        // plain repeating alphabet could hide it.
        for (size_t i = 0; i < n; ++i)
            s[i] = static_cast<char>('a' + (i * 7 + i / 26) % 26);
        return s;
    }

    // The position in this list is the number in "/garbage/K", so adding a case anywhere but at
    // the end renumbers those after it. Case 9 is empty: the connection closes without a byte.
    const std::vector<std::string>& GarbageResponses()
    {
        static const std::vector<std::string> cases = {
            "garbage\r\n\r\n",
            "HTTP/1.1 2OO OK\r\nContent-Length: 2\r\n\r\nok",
            "HTTP/1.1 200 OK\r\nContent-Length: 99999999999999999999999\r\n\r\nok",
            "HTTP/1.1 200 OK\r\nContent-Length: 2\r\nContent-Length: 3\r\n\r\nok",
            "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\nok\r\n0\r\n\r\n",
            "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nffffffffffffffffff\r\nok\r\n0\r\n\r\n",
            "HTTP/1.1 200 OK\r\nNo colon here\r\n\r\n",
            "HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nshort",
            "HTTP/1.1 200 OK\r\nContent-Encoding: gzip\r\nContent-Length: 9\r\n\r\nnot gzip!",
            "",
            "HTTP/1.1 200 OK\r\nX-Long: " + std::string(70000, 'a') + "\r\n\r\n",
        };
        return cases;
    }

    // What one run of the server needs; Start replaces it with a new one. The mutex guards the
    // stop flag, the routes, the last request and the connection lists while threads run.
    struct Server::State
    {
        // Set before the accept thread starts and only read afterwards, so the threads use it
        // without the lock.
        Options options;
        int listenFd = -1;
        // An eventfd that the accept thread polls beside the listening socket, so Stop can wake
        // it.
        int wakeFd = -1;
        std::thread acceptThread;
        std::mutex mutex;
        // Signalled by Stop for the connections that stall on purpose.
        std::condition_variable stopped;
        bool stopping = false;
        std::vector<std::thread> connections;
        // Descriptors stay listed and open until Stop closes them, even when their connection has
        // ended. Their numbers therefore cannot be reused for another file while Stop may still
        // shut them down.
        std::vector<int> connectionFds;
        std::vector<std::pair<std::string, Handler>> routes;
        Request last;

        // The configuration points to the chain and the key, so all three have to outlive every
        // TLS session.
        mbedtls_ssl_config config;
        mbedtls_x509_crt chain;
        mbedtls_pk_context key;
        // Tells Stop that the three structures above are filled and must be freed.
        bool tlsReady = false;
    };

    Server::Server() : m_State(std::make_unique<State>()) {}

    // The threads use this object and its State, so they are joined before either goes away.
    Server::~Server()
    {
        Stop();
    }

    // Uses the name "localhost" and not the address, because that is the name in the Valid
    // certificate. The port is known only after Start has succeeded.
    std::string Server::BaseUrl() const
    {
        return std::string(m_State->options.tls ? "https" : "http") + "://localhost:" + std::to_string(m_Port);
    }

    // Call it after Start, which begins with a fresh State and no routes. Connections already open
    // see the new route at their next request.
    void Server::AddRoute(const std::string& prefix, Handler handler)
    {
        std::lock_guard<std::mutex> lock(m_State->mutex);
        m_State->routes.emplace_back(prefix, std::move(handler));
    }

    // Returns a copy made under the lock, since a connection thread may overwrite the stored
    // request at any time.
    Request Server::LastRequest() const
    {
        std::lock_guard<std::mutex> lock(m_State->mutex);
        return m_State->last;
    }

    // Needs no running server; the first call makes the CA.
    std::string Server::CaPem()
    {
        return TestCa().certPem;
    }
    std::string Server::ServerKeyPem(CertKind kind)
    {
        return ServerCert(kind).keyPem;
    }
    std::string Server::ServerCertPem(CertKind kind)
    {
        return ServerCert(kind).certPem;
    }

    bool Server::WriteCaPem(const std::string& path)
    {
        // A path that cannot be opened leaves the stream in a failed state, and the result is then
        // false.
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out << CaPem();
        return static_cast<bool>(out);
    }

    namespace
    {
        // One side of a served connection: plain or TLS over a blocking socket.
        struct Peer
        {
            int fd = -1;
            // Null means that the connection is plain and the socket is used directly.
            mbedtls_ssl_context* ssl = nullptr;

            // Gives both transports the same result: a positive count, 0 when the peer closed in
            // order, or -1 on an error. ReadRequest ends on anything that is not positive.
            long Read(char* buffer, size_t size)
            {
                if (ssl == nullptr)
                    return recv(fd, buffer, size, 0);
                while (true)
                {
                    int r = mbedtls_ssl_read(ssl, reinterpret_cast<unsigned char*>(buffer), size);
                    if (r == MBEDTLS_ERR_SSL_WANT_READ || r == MBEDTLS_ERR_SSL_WANT_WRITE)
                        continue;
                    return r < 0 ? (r == MBEDTLS_ERR_SSL_PEER_CLOSE_NOTIFY ? 0 : -1) : r;
                }
            }

            // A single call may take only part of the data, so this goes on from where it stopped.
            // False means that the peer can no longer be written to.
            bool Write(const std::string& data)
            {
                size_t off = 0;
                while (off < data.size())
                {
                    long n;
                    // Without MSG_NOSIGNAL a client that has hung up would raise SIGPIPE, which by
                    // default ends the process.
                    if (ssl == nullptr)
                        n = send(fd, data.data() + off, data.size() - off, MSG_NOSIGNAL);
                    else
                    {
                        int r = mbedtls_ssl_write(ssl, reinterpret_cast<const unsigned char*>(data.data() + off),
                                                  data.size() - off);
                        if (r == MBEDTLS_ERR_SSL_WANT_READ || r == MBEDTLS_ERR_SSL_WANT_WRITE)
                            continue;
                        n = r;
                    }
                    if (n <= 0)
                        return false;
                    off += static_cast<size_t>(n);
                }
                return true;
            }
        };

        // `ctx` is the address of the descriptor given to mbedtls_ssl_set_bio in Serve. Errors are
        // turned into mbedTLS codes, as its callbacks must return.
        int SslSend(void* ctx, const unsigned char* buf, size_t len)
        {
            ssize_t n = send(*static_cast<int*>(ctx), buf, len, MSG_NOSIGNAL);
            return n < 0 ? MBEDTLS_ERR_NET_SEND_FAILED : static_cast<int>(n);
        }
        int SslRecv(void* ctx, unsigned char* buf, size_t len)
        {
            ssize_t n = recv(*static_cast<int*>(ctx), buf, len, 0);
            return n < 0 ? MBEDTLS_ERR_NET_RECV_FAILED : static_cast<int>(n);
        }

        // Reads one request; false at the end of the connection or a malformed request.
        bool ReadRequest(Peer& peer, std::string& pending, Request& request)
        {
            // `pending` belongs to the caller and keeps what was read beyond the current request.
            // The next call starts with it, so requests sent back to back are not lost.
            char buffer[16384];
            size_t end;
            while ((end = pending.find("\r\n\r\n")) == std::string::npos)
            {
                // Limits a head that never ends. The test comes before each read, so up to one
                // buffer more than 65536 bytes can collect.
                if (pending.size() > 65536)
                    return false;
                long n = peer.Read(buffer, sizeof buffer);
                if (n <= 0)
                    return false;
                pending.append(buffer, static_cast<size_t>(n));
            }
            std::string head = pending.substr(0, end);
            pending.erase(0, end + 4);
            // Serve passes the same object each time, so fields and body of the previous request
            // are cleared first.
            request = Request();
            size_t lineEnd = head.find("\r\n");
            std::string line = head.substr(0, lineEnd);
            // The target lies between the first and the last space: "GET /a b HTTP/1.1" gives "/a
            // b". With one space both searches find the same place and the line is refused.
            size_t s1 = line.find(' '), s2 = line.rfind(' ');
            if (s1 == std::string::npos || s2 == s1)
                return false;
            request.method = line.substr(0, s1);
            request.target = line.substr(s1 + 1, s2 - s1 - 1);
            // Without a '?' find returns npos and the whole target is the path.
            request.path = request.target.substr(0, request.target.find('?'));
            size_t pos = lineEnd == std::string::npos ? head.size() : lineEnd + 2;
            while (pos < head.size())
            {
                size_t e = head.find("\r\n", pos);
                if (e == std::string::npos)
                    e = head.size();
                std::string field = head.substr(pos, e - pos);
                size_t colon = field.find(':');
                // A line without a colon is skipped, and the request goes on.
                if (colon != std::string::npos)
                {
                    // Drops the spaces before the value; a value of nothing but spaces becomes
                    // empty.
                    size_t v = field.find_first_not_of(' ', colon + 1);
                    request.fields.emplace_back(field.substr(0, colon), v == std::string::npos ? "" : field.substr(v));
                }
                pos = e + 2;
            }
            // `want` is the total that `pending` should hold, not the number of bytes to add.
            // False means that the connection ended first.
            auto fill = [&](size_t want)
            {
                while (pending.size() < want)
                {
                    long n = peer.Read(buffer, sizeof buffer);
                    if (n <= 0)
                        return false;
                    pending.append(buffer, static_cast<size_t>(n));
                }
                return true;
            };
            const std::string* te = request.Find("Transfer-Encoding");
            // Chunked coding is tested first, so a Content-Length sent along with it is ignored.
            if (te != nullptr && te->find("chunked") != std::string::npos)
            {
                request.chunked = true;
                while (true)
                {
                    size_t nl;
                    while ((nl = pending.find("\r\n")) == std::string::npos)
                        if (!fill(pending.size() + 1))
                            return false;
                    // Parsing stops at the first character that is not a hex digit, so "1a;x=1" is
                    // a chunk of 26 bytes and its extension is ignored.
                    size_t size = std::strtoul(pending.c_str(), nullptr, 16);
                    pending.erase(0, nl + 2);
                    // The two extra bytes are the line end after the data. For the closing chunk
                    // of size 0 they are the empty line that ends the body.
                    if (!fill(size + 2))
                        return false;
                    request.body.append(pending, 0, size);
                    pending.erase(0, size + 2);
                    if (size == 0)
                        break;
                }
            }
            else if (const std::string* cl = request.Find("Content-Length"))
            {
                size_t size = std::strtoull(cl->c_str(), nullptr, 10);
                // Bodies of more than 64 MiB are refused before anything is read for them.
                if (size > (64u << 20) || !fill(size))
                    return false;
                request.body = pending.substr(0, size);
                pending.erase(0, size);
            }
            // With neither header the request has an empty body, and what follows in `pending` is
            // taken as the next request.
            return true;
        }

        // An answer to HEAD has the same header lines as one to GET, including the length, but no
        // body.
        std::string Compose(const Response& r, bool headRequest)
        {
            std::string out = "HTTP/1.1 " + std::to_string(r.status) + " " +
                              (r.reason.empty() ? std::string(ReasonOf(r.status)) : r.reason) + "\r\n";
            for (const auto& [n, v] : r.fields)
                out += n + ": " + v + "\r\n";
            if (r.close)
                out += "Connection: close\r\n";
            if (r.chunked)
            {
                out += "Transfer-Encoding: chunked\r\n\r\n";
                if (!headRequest)
                {
                    // A body of 2500 bytes goes out as chunks of 1000, 1000 and 500, announced as
                    // 3e8, 3e8 and 1f4. An empty body is the closing chunk alone.
                    for (size_t off = 0; off < r.body.size(); off += 1000)
                    {
                        size_t n = std::min<size_t>(1000, r.body.size() - off);
                        char size[16];
                        std::snprintf(size, sizeof size, "%zx\r\n", n);
                        out += size + r.body.substr(off, n) + "\r\n";
                    }
                    out += "0\r\n\r\n";
                }
                return out;
            }
            out += "Content-Length: " + std::to_string(r.body.size()) + "\r\n\r\n";
            // These two statuses have no body in HTTP; bytes sent anyway would be taken for the
            // start of the next response.
            if (!headRequest && r.status != 204 && r.status != 304)
                out += r.body;
            return out;
        }

        // Returns the request as text, so a test can see which method, fields and body arrived.
        Response EchoOf(const Request& q)
        {
            Response r;
            r.body = q.method + " " + q.target + "\n";
            for (const auto& [n, v] : q.fields)
                r.body += n + ": " + v + "\n";
            r.body += "\n" + q.body;
            r.fields.emplace_back("Content-Type", "text/plain");
            return r;
        }
    } // namespace

    // Ends a previous run first, then prepares TLS and the socket before any thread exists. False
    // means that the key could not be parsed or the socket could not be bound.
    bool Server::Start(const Options& options)
    {
        Stop();
        m_State = std::make_unique<State>();
        State& s = *m_State;
        s.options = options;
        if (options.tls)
        {
            const KeyAndCert& kc = ServerCert(options.cert);
            mbedtls_ssl_config_init(&s.config);
            mbedtls_x509_crt_init(&s.chain);
            if (!ParseKey(s.key, kc.keyPem))
                return false;
            mbedtls_x509_crt_parse(&s.chain, reinterpret_cast<const unsigned char*>(kc.certPem.c_str()),
                                   kc.certPem.size() + 1);
            // The second parse appends to the chain, so the server presents the CA after its own
            // certificate. A self-signed certificate has no issuer to add.
            if (options.cert != CertKind::SelfSigned)
                mbedtls_x509_crt_parse(&s.chain, reinterpret_cast<const unsigned char*>(TestCa().certPem.c_str()),
                                       TestCa().certPem.size() + 1);
            mbedtls_ssl_config_defaults(&s.config, MBEDTLS_SSL_IS_SERVER, MBEDTLS_SSL_TRANSPORT_STREAM,
                                        MBEDTLS_SSL_PRESET_DEFAULT);
            mbedtls_ssl_conf_rng(&s.config, &Rng::Random, &SharedRng());
            // Stores pointers into State, which stays at one heap address until the next Start.
            mbedtls_ssl_conf_own_cert(&s.config, &s.chain, &s.key);
            s.tlsReady = true;
        }
        s.listenFd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        int one = 1;
        setsockopt(s.listenFd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        // Bound to the loopback address, so other machines cannot connect.
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // Port 0 lets the kernel choose a free one, which getsockname reads back below. Several
        // test runs can thus go on side by side.
        addr.sin_port = 0;
        socklen_t len = sizeof addr;
        if (bind(s.listenFd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || listen(s.listenFd, 64) != 0 ||
            getsockname(s.listenFd, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
        {
            close(s.listenFd);
            s.listenFd = -1;
            return false;
        }
        m_Port = ntohs(addr.sin_port);
        s.wakeFd = eventfd(0, EFD_CLOEXEC);
        s.acceptThread = std::thread(
            [this]
            {
                State& st = *m_State;
                while (true)
                {
                    // Waiting on the wake descriptor as well lets Stop end this thread when no
                    // client ever connects.
                    pollfd p[2] = {{st.listenFd, POLLIN, 0}, {st.wakeFd, POLLIN, 0}};
                    int r = poll(p, 2, -1);
                    {
                        std::lock_guard<std::mutex> lock(st.mutex);
                        // Tested before accept, so a wake-up from Stop never goes on to a call
                        // that could block.
                        if (st.stopping)
                            return;
                    }
                    // An interrupted poll just starts again.
                    if (r <= 0)
                        continue;
                    int fd = accept4(st.listenFd, nullptr, nullptr, SOCK_CLOEXEC);
                    if (fd < 0)
                        continue;
                    int on = 1;
                    // Sends small answers at once instead of holding them back to join later data.
                    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
                    ++m_Connections;
                    std::lock_guard<std::mutex> lock(st.mutex);
                    st.connectionFds.push_back(fd);
                    st.connections.emplace_back([this, fd] { Serve(fd); });
                }
            });
        return true;
    }

    // The order matters: set the flag, wake all threads, join them, then release what they used.
    // Calling it again, or before Start, does nothing harmful, because the tests for -1 and
    // joinable skip what is not there.
    void Server::Stop()
    {
        if (!m_State)
            return;
        State& s = *m_State;
        {
            std::lock_guard<std::mutex> lock(s.mutex);
            s.stopping = true;
            // Wakes threads blocked in recv or send. Closing here would free the number while its
            // thread still uses it.
            for (int fd : s.connectionFds)
                shutdown(fd, SHUT_RDWR);
        }
        s.stopped.notify_all();
        if (s.wakeFd >= 0)
        {
            // An eventfd takes writes of exactly 8 bytes.
            uint64_t one = 1;
            (void)!write(s.wakeFd, &one, sizeof one);
        }
        if (s.acceptThread.joinable())
            s.acceptThread.join();
        // The threads are moved out under the lock but joined without it, since they need the same
        // mutex to finish.
        std::vector<std::thread> threads;
        {
            std::lock_guard<std::mutex> lock(s.mutex);
            threads = std::move(s.connections);
        }
        for (auto& t : threads)
            t.join();
        // All users of these descriptors have been joined, so now they can be closed.
        for (int fd : s.connectionFds)
            close(fd);
        s.connectionFds.clear();
        if (s.listenFd >= 0)
            close(s.listenFd);
        s.listenFd = -1;
        if (s.wakeFd >= 0)
            close(s.wakeFd);
        s.wakeFd = -1;
        // Comes after the joins, because running sessions read the configuration, the chain and
        // the key.
        if (s.tlsReady)
        {
            mbedtls_ssl_config_free(&s.config);
            mbedtls_x509_crt_free(&s.chain);
            mbedtls_pk_free(&s.key);
            s.tlsReady = false;
        }
        m_Port = 0;
    }

    // Handles one connection on its own thread, one request after another, until the client ends
    // it or an answer calls for closing.
    void Server::Serve(int fd)
    {
        State& s = *m_State;
        Peer peer;
        peer.fd = fd;
        mbedtls_ssl_context ssl;
        // mbedTLS keeps the address of this variable and passes it to SslSend and SslRecv, so it
        // must live as long as `ssl`.
        int fdCopy = fd;
        if (s.options.tls)
        {
            mbedtls_ssl_init(&ssl);
            mbedtls_ssl_setup(&ssl, &s.config);
            mbedtls_ssl_set_bio(&ssl, &fdCopy, SslSend, SslRecv, nullptr);
            int r;
            // Only the two "want" codes call for another try. Any other error, such as a client
            // refusing the certificate, ends the connection before a request is counted.
            while ((r = mbedtls_ssl_handshake(&ssl)) != 0)
                if (r != MBEDTLS_ERR_SSL_WANT_READ && r != MBEDTLS_ERR_SSL_WANT_WRITE)
                    break;
            if (r != 0)
            {
                mbedtls_ssl_free(&ssl);
                return;
            }
            peer.ssl = &ssl;
        }
        // Lives across the loop, so bytes of a following request survive the current one.
        std::string pending;
        Request request;
        while (ReadRequest(peer, pending, request))
        {
            ++m_Requests;
            // The handler is copied under the lock and called after it is released. A slow handler
            // then does not hold up other connections, and it may itself call LastRequest or
            // AddRoute without a deadlock.
            Handler custom;
            {
                std::lock_guard<std::mutex> lock(s.mutex);
                s.last = request;
                // Routes match by prefix in the order they were added and the first one wins, so a
                // longer prefix has to be added before a shorter one that covers it.
                for (const auto& [prefix, handler] : s.routes)
                    if (request.path.compare(0, prefix.size(), prefix) == 0)
                    {
                        custom = handler;
                        break;
                    }
            }
            const std::string& path = request.path;
            Response r;
            auto waitForStop = [&]
            {
                std::unique_lock<std::mutex> lock(s.mutex);
                // The condition is checked before waiting, so a stop that came earlier is not
                // missed, and a spurious wake-up goes back to waiting.
                s.stopped.wait(lock, [&] { return s.stopping; });
            };
            // Custom routes come before the built-in paths and can therefore replace them.
            if (custom)
                r = custom(request);
            else if (path.rfind("/bytes/", 0) == 0)
                r.body = PatternBytes(NumberAfter(path, 7));
            else if (path.rfind("/chunked/", 0) == 0)
            {
                r.body = PatternBytes(NumberAfter(path, 9));
                r.chunked = true;
            }
            else if (path.rfind("/close/", 0) == 0)
            {
                // Gives neither a length nor chunked coding, so the client learns the end of the
                // body only from the closing connection.
                r.raw = "HTTP/1.1 200 OK\r\n\r\n" + PatternBytes(NumberAfter(path, 7));
            }
            else if (path.rfind("/gzip/", 0) == 0 || path.rfind("/deflate/", 0) == 0 ||
                     path.rfind("/rawdeflate/", 0) == 0)
            {
                // In "/gzip/500" the second slash is at 5, so the kind is "gzip" and the size 500.
                size_t slash = path.find('/', 1);
                std::string kind = path.substr(1, slash - 1);
                std::string plain = PatternBytes(NumberAfter(path, slash + 1));
                // Both zlib and raw deflate data are announced as "deflate", so a client has to
                // cope with either.
                r.body = Compress(plain, kind == "gzip" ? 15 + 16 : kind == "deflate" ? 15 : -15);
                r.fields.emplace_back("Content-Encoding", kind == "gzip" ? "gzip" : "deflate");
            }
            else if (path.rfind("/gzipzeros/", 0) == 0)
            {
                r.body = GzipZeros(NumberAfter(path, 11));
                r.fields.emplace_back("Content-Encoding", "gzip");
            }
            else if (path.rfind("/png/", 0) == 0)
            {
                // /png/W/H/RRGGBB, at most 4096 x 4096.
                unsigned w = 0, h = 0, rgb = 0;
                // All three numbers must be present: "/png/2/3/ff0000" is a red picture, 2 wide
                // and 3 high.
                if (std::sscanf(path.c_str(), "/png/%u/%u/%x", &w, &h, &rgb) == 3 && w > 0 && h > 0 && w <= 4096 &&
                    h <= 4096)
                {
                    r.body = SolidPng(w, h, rgb);
                    r.fields.emplace_back("Content-Type", "image/png");
                }
                else
                {
                    r.status = 400;
                    r.body = "bad picture";
                }
            }
            else if (path == "/echo")
                r = EchoOf(request);
            else if (path.rfind("/status/", 0) == 0)
            {
                r.status = static_cast<int>(NumberAfter(path, 8));
                r.body = "status " + std::to_string(r.status);
            }
            else if (path.rfind("/redirect/", 0) == 0)
            {
                int code = static_cast<int>(NumberAfter(path, 10));
                // "/redirect/302/2" leads to /302/1, then to /302/0, which echoes the request. The
                // echo shows what the client still sends after the last hop.
                size_t slash = path.find('/', 10);
                size_t left = slash == std::string::npos ? 0 : NumberAfter(path, slash + 1);
                if (left == 0)
                    r = EchoOf(request);
                else
                {
                    r.status = code;
                    r.fields.emplace_back("Location",
                                          "/redirect/" + std::to_string(code) + "/" + std::to_string(left - 1));
                    r.body = "redirect body";
                }
            }
            else if (path.rfind("/nolocation/", 0) == 0)
            {
                // Takes any status, so a redirect code can be sent without the Location it needs.
                r.status = static_cast<int>(NumberAfter(path, 12));
                r.body = "no location";
            }
            else if (path == "/stall")
            {
                // Promises 1000 bytes and sends 10, then keeps the connection open.
                peer.Write("HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\n0123456789");
                waitForStop();
                break;
            }
            else if (path.rfind("/stallafter/", 0) == 0)
            {
                // N bytes of a longer body, then nothing more until the server stops: a reader
                // that waits for the whole body waits for ever.
                const size_t n = NumberAfter(path, 12);
                peer.Write("HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(n + 1000) + "\r\n\r\n" +
                           PatternBytes(n));
                waitForStop();
                break;
            }
            else if (path == "/stallhead")
            {
                // Accepts the request and never sends a byte of an answer.
                waitForStop();
                break;
            }
            else if (path == "/huge")
                r.raw = "HTTP/1.1 200 OK\r\nContent-Length: 4294967296\r\n\r\n" + PatternBytes(100);
            else if (path.rfind("/garbage/", 0) == 0)
            {
                size_t k = NumberAfter(path, 9);
                const auto& cases = GarbageResponses();
                r.raw = k < cases.size() ? cases[k] : std::string();
                // Marks the answer as complete even when the chosen case is empty; the test below
                // needs this to tell it from a normal response.
                r.close = true;
            }
            else if (path.rfind("/file/", 0) == 0 && !s.options.documentRoot.empty())
            {
                std::string name = path.substr(6);
                std::ifstream in(s.options.documentRoot + "/" + name, std::ios::binary);
                // Refuses an empty name, one with a slash and one that begins with a dot, so only
                // files directly in the document root are served.
                if (name.empty() || name.find('/') != std::string::npos || name[0] == '.' || !in)
                {
                    r.status = 404;
                    r.body = "not found";
                }
                else
                    r.body.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
            }
            else
            {
                r.status = 404;
                r.body = "not found";
            }
            // Raw answers go out byte for byte without Compose, and the connection then ends. An
            // empty garbage case writes nothing and just closes.
            if (!r.raw.empty() || (r.close && r.raw.empty() && path.rfind("/garbage/", 0) == 0))
            {
                peer.Write(r.raw);
                break;
            }
            if (!peer.Write(Compose(r, request.method == "HEAD")) || r.close)
                break;
        }
        if (peer.ssl != nullptr)
        {
            // Tells a TLS client that the stream ended in order, so it can tell this from a cut
            // connection. It has to come before the socket is shut down.
            mbedtls_ssl_close_notify(&ssl);
            mbedtls_ssl_free(&ssl);
        }
        // Only shut down, not closed: the client sees the end now, while the descriptor is left
        // for Stop.
        shutdown(fd, SHUT_RDWR);
    }
} // namespace loopback
