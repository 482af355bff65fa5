/*
 * Opens client connections over TCP, with TLS through mbedTLS for https, and moves bytes over them
 * under an idle limit and a cancel descriptor. Sockets are non-blocking: a read, write or
 * handshake step is tried first, and the code polls and tries again only when it cannot go on.
 * Open resolves, connects and, for https, runs the handshake before handing a connection out; a
 * failure on the way drops the object, whose destructor closes the socket. Certificate checking
 * leaves its findings on the connection for the caller to judge. Trust anchors are cached by
 * bundle path and shared.
 */
#include "platform/net/Connection.h"

#include <mbedtls/ctr_drbg.h>
#include <mbedtls/entropy.h>
#include <mbedtls/error.h>
#include <mbedtls/net_sockets.h>
#include <mbedtls/ssl.h>
#include <mbedtls/x509_crt.h>

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace net
{
    namespace
    {
        constexpr const char* kSystemBundle = "/etc/ssl/certs/ca-certificates.crt";

        // The limits and the cancel descriptor act through poll, so a blocking socket would sit in
        // connect or recv beyond their reach. The other status flags are kept.
        void SetNonBlocking(int fd)
        {
            int flags = fcntl(fd, F_GETFL, 0);
            fcntl(fd, F_SETFL, flags | O_NONBLOCK);
        }

        // Polls `fd` for `events` and the cancel descriptor; the outcome as a task error.
        NetError PollOne(int fd, short events, const WaitLimits& limits)
        {
            pollfd fds[2] = {{fd, events, 0}, {limits.cancelFd, POLLIN, 0}};
            nfds_t n = limits.cancelFd >= 0 ? 2 : 1;
            const bool unlimited = limits.idle == WaitLimits::kNoIdleLimit;
            const auto deadline = unlimited ? std::chrono::steady_clock::time_point::max()
                                            : std::chrono::steady_clock::now() + limits.idle;
            while (true)
            {
                int timeoutMs = -1;
                if (!unlimited)
                {
                    // Recomputed on every pass, so a signal that interrupts poll does not restart
                    // the limit. Less than a millisecond left truncates to 0 and counts as timed
                    // out.
                    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline -
                                                                                      std::chrono::steady_clock::now());
                    if (left.count() <= 0)
                        return NetError::TimedOut;
                    timeoutMs = static_cast<int>(std::min<int64_t>(left.count(), 1 << 30));
                }
                int r = poll(fds, n, timeoutMs);
                if (r < 0)
                {
                    if (errno == EINTR)
                        continue;
                    return NetError::NetworkConnectionLost;
                }
                if (r == 0)
                    return NetError::TimedOut;
                // Cancellation is looked at first, so it wins when the socket became ready in the
                // same poll.
                if (n == 2 && (fds[1].revents & POLLIN))
                    return NetError::Cancelled;
                // Errors and hang-ups count as ready too: the caller's next socket call then
                // reports what happened.
                if (fds[0].revents != 0)
                    return NetError::None;
            }
        }
    } // namespace

    // The mbedTLS state of one connection. The contexts point at one another and at this object,
    // so it lives on the heap and must not be copied or moved.
    struct Connection::Tls
    {
        mbedtls_entropy_context entropy;
        mbedtls_ctr_drbg_context drbg;
        mbedtls_ssl_config config;
        mbedtls_ssl_context ssl;
        // Holds the shared chain alive, since the config keeps only a raw pointer to it, even if
        // Current has moved on to another bundle.
        std::shared_ptr<const TrustAnchors> anchors;
        int fd = -1;

        Tls()
        {
            mbedtls_entropy_init(&entropy);
            mbedtls_ctr_drbg_init(&drbg);
            mbedtls_ssl_config_init(&config);
            mbedtls_ssl_init(&ssl);
        }
        // Users go before what they use: the session refers to the config, the config to the
        // generator, the generator to the entropy source.
        ~Tls()
        {
            mbedtls_ssl_free(&ssl);
            mbedtls_ssl_config_free(&config);
            mbedtls_ctr_drbg_free(&drbg);
            mbedtls_entropy_free(&entropy);
        }

        // Callback for mbedTLS, which does not read errno here: a full socket buffer or an
        // interrupt becomes WANT_WRITE, and the outer loop polls and repeats the call.
        static int Send(void* user, const unsigned char* data, size_t size)
        {
            int fd = static_cast<Tls*>(user)->fd;
            ssize_t n = send(fd, data, size, MSG_NOSIGNAL);
            if (n >= 0)
                return static_cast<int>(n);
            if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)
                return MBEDTLS_ERR_SSL_WANT_WRITE;
            return MBEDTLS_ERR_NET_SEND_FAILED;
        }
        static int Recv(void* user, unsigned char* data, size_t size)
        {
            int fd = static_cast<Tls*>(user)->fd;
            ssize_t n = recv(fd, data, size, 0);
            if (n >= 0)
                return static_cast<int>(n);
            if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)
                return MBEDTLS_ERR_SSL_WANT_READ;
            return MBEDTLS_ERR_NET_RECV_FAILED;
        }
    };

    Connection::~Connection()
    {
        if (m_Tls && m_Fd >= 0)
        {
            // A close alert when the peer can take it at once; never a wait.
            mbedtls_ssl_close_notify(&m_Tls->ssl);
        }
        // Freed after the alert, which needs the session, and before the descriptor closes, so no
        // session outlives its socket.
        m_Tls.reset();
        if (m_Fd >= 0)
            close(m_Fd);
    }

    std::string Connection::PoolKeyOf(const HttpUrl& url)
    {
        return (url.scheme == UrlScheme::Https ? "https://" : "http://") + url.host + ":" + std::to_string(url.port);
    }

    bool Connection::IsTls() const
    {
        return m_Tls != nullptr;
    }

    NetError Connection::Wait(short events, const WaitLimits& limits)
    {
        return PollOne(m_Fd, events, limits);
    }

    // Tries the resolved addresses in order and keeps the first that connects. Null comes back
    // with the reason in error; on success error is None.
    std::unique_ptr<Connection> Connection::Open(const HttpUrl& url, const WaitLimits& limits, NetError& error)
    {
        std::unique_ptr<Connection> c(new Connection());
        c->m_PoolKey = PoolKeyOf(url);

        addrinfo hints{};
        hints.ai_family = AF_UNSPEC;
        hints.ai_socktype = SOCK_STREAM;
        hints.ai_flags = AI_ADDRCONFIG;
        addrinfo* found = nullptr;
        std::string port = std::to_string(url.port);
        if (getaddrinfo(url.host.c_str(), port.c_str(), &hints, &found) != 0 || found == nullptr)
        {
            error = NetError::CannotFindHost;
            return nullptr;
        }
        error = NetError::CannotConnectToHost;
        for (addrinfo* a = found; a != nullptr; a = a->ai_next)
        {
            int fd = socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC, a->ai_protocol);
            if (fd < 0)
                continue;
            SetNonBlocking(fd);
            int r = connect(fd, a->ai_addr, a->ai_addrlen);
            if (r != 0 && errno != EINPROGRESS)
            {
                close(fd);
                continue;
            }
            if (r != 0)
            {
                // Writable only means the attempt has ended; SO_ERROR tells whether it succeeded.
                // A refusal, for instance, leaves w at None and soError nonzero, and the next
                // address is tried.
                NetError w = PollOne(fd, POLLOUT, limits);
                int soError = 0;
                socklen_t len = sizeof soError;
                if (w == NetError::None)
                    getsockopt(fd, SOL_SOCKET, SO_ERROR, &soError, &len);
                if (w != NetError::None || soError != 0)
                {
                    close(fd);
                    // These end the whole search: after a cancel no further address is wanted, and
                    // a timeout is not repeated for each one.
                    if (w == NetError::Cancelled || w == NetError::TimedOut)
                    {
                        error = w;
                        break;
                    }
                    continue;
                }
            }
            int one = 1;
            setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
            c->m_Fd = fd;
            error = NetError::None;
            break;
        }
        freeaddrinfo(found);
        if (c->m_Fd < 0)
            return nullptr;
        if (url.scheme == UrlScheme::Https)
        {
            error = c->Handshake(url, limits);
            if (error != NetError::None)
                return nullptr;
        }
        return c;
    }

    // None means the encrypted session stands, not that the certificate was accepted: callers must
    // look at m_PeerVerified or the flags as well.
    NetError Connection::Handshake(const HttpUrl& url, const WaitLimits& limits)
    {
        // Test hook: KOLVI_NET_HANDSHAKE_DELAY_MS (at most a minute) holds every handshake back
        // on the thread that makes it, as a slow peer or a slow build does, so that the
        // end-to-end cases show what waits for a request waits for it, however the frames go.
        static const int s_HandshakeDelayMs = []
        {
            const char* text = std::getenv("KOLVI_NET_HANDSHAKE_DELAY_MS");
            if (text == nullptr)
                return 0;
            char* end = nullptr;
            const long value = std::strtol(text, &end, 10);
            // The whole text must be a number in range, or there is no delay: 250 gives 250, while
            // 250ms and 70000 both give 0.
            return end != text && *end == '\0' && value > 0 && value <= 60000 ? int(value) : 0;
        }();
        if (s_HandshakeDelayMs > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(s_HandshakeDelayMs));
        m_Tls = std::make_unique<Tls>();
        Tls& t = *m_Tls;
        t.fd = m_Fd;
        t.anchors = TrustAnchors::Current();
        if (mbedtls_ctr_drbg_seed(&t.drbg, mbedtls_entropy_func, &t.entropy, nullptr, 0) != 0 ||
            mbedtls_ssl_config_defaults(&t.config, MBEDTLS_SSL_IS_CLIENT, MBEDTLS_SSL_TRANSPORT_STREAM,
                                        MBEDTLS_SSL_PRESET_DEFAULT) != 0)
            return NetError::SecureConnectionFailed;
        // Protocol 3.3 is TLS 1.2; equal minimum and maximum leave no other version to negotiate.
        mbedtls_ssl_conf_min_version(&t.config, MBEDTLS_SSL_MAJOR_VERSION_3, MBEDTLS_SSL_MINOR_VERSION_3);
        mbedtls_ssl_conf_max_version(&t.config, MBEDTLS_SSL_MAJOR_VERSION_3, MBEDTLS_SSL_MINOR_VERSION_3);
        mbedtls_ssl_conf_rng(&t.config, mbedtls_ctr_drbg_random, &t.drbg);
        // The chain is always verified; the outcome is judged after the handshake, where a
        // certificate handler may still accept what the anchors do not.
        mbedtls_ssl_conf_authmode(&t.config, MBEDTLS_SSL_VERIFY_OPTIONAL);
        mbedtls_ssl_conf_ca_chain(&t.config, const_cast<mbedtls_x509_crt*>(t.anchors->Chain()), nullptr);
        // The host name is sent to the server and also matched against the certificate, so a
        // certificate for another host shows up in the verify flags.
        if (mbedtls_ssl_setup(&t.ssl, &t.config) != 0 || mbedtls_ssl_set_hostname(&t.ssl, url.host.c_str()) != 0)
            return NetError::SecureConnectionFailed;
        mbedtls_ssl_set_bio(&t.ssl, &t, &Tls::Send, &Tls::Recv, nullptr);
        while (true)
        {
            int r = mbedtls_ssl_handshake(&t.ssl);
            if (r == 0)
                break;
            if (r == MBEDTLS_ERR_SSL_WANT_READ || r == MBEDTLS_ERR_SSL_WANT_WRITE)
            {
                // Either direction may be needed at any step, so the return code picks the event;
                // waiting for the wrong one could stall until the limit.
                NetError w = Wait(r == MBEDTLS_ERR_SSL_WANT_READ ? POLLIN : POLLOUT, limits);
                if (w != NetError::None)
                    return w;
                continue;
            }
            return NetError::SecureConnectionFailed;
        }
        m_VerifyFlags = mbedtls_ssl_get_verify_result(&t.ssl);
        const mbedtls_x509_crt* peer = mbedtls_ssl_get_peer_cert(&t.ssl);
        // Makes sure the flags are nonzero when there was no certificate or nothing to check it
        // against; otherwise m_PeerVerified could come out true.
        if (peer == nullptr || t.anchors->Chain() == nullptr)
            m_VerifyFlags |= MBEDTLS_X509_BADCERT_NOT_TRUSTED;
        if (peer != nullptr)
            m_LeafDer.assign(peer->raw.p, peer->raw.p + peer->raw.len);
        m_PeerVerified = m_VerifyFlags == 0;
        return NetError::None;
    }

    // Returns None only after all bytes were accepted; a size of 0 succeeds at once. On an error
    // part of the data may already have gone out, so the call cannot simply be repeated.
    NetError Connection::WriteAll(const uint8_t* data, size_t size, const WaitLimits& limits)
    {
        while (size > 0)
        {
            if (m_Tls)
            {
                // May take only part: 16384 of 20000 leaves 3616 for the next pass. After a WANT
                // result data and size stay as they are, because mbedTLS requires the retry with
                // the same arguments.
                int r = mbedtls_ssl_write(&m_Tls->ssl, data, size);
                if (r > 0)
                {
                    data += r;
                    size -= static_cast<size_t>(r);
                    continue;
                }
                if (r != MBEDTLS_ERR_SSL_WANT_READ && r != MBEDTLS_ERR_SSL_WANT_WRITE)
                    return NetError::NetworkConnectionLost;
                NetError w = Wait(r == MBEDTLS_ERR_SSL_WANT_READ ? POLLIN : POLLOUT, limits);
                if (w != NetError::None)
                    return w;
                continue;
            }
            ssize_t n = send(m_Fd, data, size, MSG_NOSIGNAL);
            if (n > 0)
            {
                data += n;
                size -= static_cast<size_t>(n);
                continue;
            }
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR))
            {
                NetError w = Wait(POLLOUT, limits);
                if (w != NetError::None)
                    return w;
                continue;
            }
            return NetError::NetworkConnectionLost;
        }
        return NetError::None;
    }

    // Makes one successful read, which need not fill the buffer. For a nonzero capacity, None with
    // got at 0 means the peer ended the stream, by a TLS close alert or a plain end of file.
    NetError Connection::ReadSome(uint8_t* buffer, size_t capacity, size_t& got, const WaitLimits& limits)
    {
        got = 0;
        while (true)
        {
            if (m_Tls)
            {
                // Tried before any poll, since decrypted bytes may already wait inside mbedTLS,
                // where the descriptor would not show them.
                int r = mbedtls_ssl_read(&m_Tls->ssl, buffer, capacity);
                if (r >= 0)
                {
                    got = static_cast<size_t>(r);
                    return NetError::None;
                }
                if (r == MBEDTLS_ERR_SSL_PEER_CLOSE_NOTIFY)
                    return NetError::None;
                if (r != MBEDTLS_ERR_SSL_WANT_READ && r != MBEDTLS_ERR_SSL_WANT_WRITE)
                    return NetError::NetworkConnectionLost;
                NetError w = Wait(r == MBEDTLS_ERR_SSL_WANT_READ ? POLLIN : POLLOUT, limits);
                if (w != NetError::None)
                    return w;
                continue;
            }
            ssize_t n = recv(m_Fd, buffer, capacity, 0);
            if (n >= 0)
            {
                got = static_cast<size_t>(n);
                return NetError::None;
            }
            if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)
            {
                NetError w = Wait(POLLIN, limits);
                if (w != NetError::None)
                    return w;
                continue;
            }
            return NetError::NetworkConnectionLost;
        }
    }

    // An idle connection should be silent: a readable socket means a close or unexpected bytes,
    // and neither suits another request. Poll waits 0 ms, and its failure, -1, also gives false.
    bool Connection::IdleUsable() const
    {
        if (m_Fd < 0)
            return false;
        if (m_Tls && mbedtls_ssl_get_bytes_avail(&m_Tls->ssl) > 0)
            return false;
        pollfd p{m_Fd, POLLIN, 0};
        return poll(&p, 1, 0) == 0;
    }

    TrustAnchors::~TrustAnchors()
    {
        if (m_Chain != nullptr)
        {
            mbedtls_x509_crt_free(m_Chain);
            delete m_Chain;
        }
    }

    std::string TrustAnchors::CurrentPath()
    {
        const char* env = std::getenv("SSL_CERT_FILE");
        return env != nullptr && env[0] != '\0' ? std::string(env) : std::string(kSystemBundle);
    }

    // Only a change of path triggers a new load: an edited file under the same path keeps its
    // cached chain, and a failed load is cached too. Earlier holders keep their own reference.
    std::shared_ptr<const TrustAnchors> TrustAnchors::Current()
    {
        static std::mutex mutex;
        static std::shared_ptr<const TrustAnchors> current;
        std::string path = CurrentPath();
        std::lock_guard<std::mutex> lock(mutex);
        if (current && current->m_Path == path)
            return current;
        std::shared_ptr<TrustAnchors> anchors(new TrustAnchors());
        anchors->m_Path = path;
        anchors->m_Chain = new mbedtls_x509_crt;
        mbedtls_x509_crt_init(anchors->m_Chain);
        // A bundle with a few unreadable entries still gives the rest (a positive answer
        // counts the failures).
        int r = mbedtls_x509_crt_parse_file(anchors->m_Chain, path.c_str());
        if (r >= 0)
        {
            for (const mbedtls_x509_crt* c = anchors->m_Chain; c != nullptr && c->raw.len > 0; c = c->next)
                ++anchors->m_Count;
        }
        current = anchors;
        return current;
    }
} // namespace net
