#pragma once
// One client connection to a host: a TCP socket (getaddrinfo, non-blocking connect, poll),
// with TLS 1.2 over it for https. Every wait polls the socket together with the caller's
// cancel descriptor, so a cancel ends any wait at once, and every wait has the idle limit:
// no byte for that long is a timeout.
//
// Trust: the peer's chain is always verified, host name included, against the anchors of
// `TrustStore` (SSL_CERT_FILE when set, else the system bundle). The outcome is kept, not
// acted on: the caller decides, because a certificate handler may accept a chain the anchors
// do not (`PeerVerified`, `PeerLeafDer`).
//
// Thread: one user at a time; the trust store is shared and read-only once loaded.

#include "platform/net/NetError.h"
#include "platform/net/Url.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct mbedtls_x509_crt;

namespace net
{
    struct WaitLimits
    {
        int cancelFd = -1; // readable: give up now (NetError::Cancelled)
        // How long a wait may go without a byte; kNoIdleLimit waits as long as it takes.
        std::chrono::milliseconds idle{60000};
        static constexpr std::chrono::milliseconds kNoIdleLimit = std::chrono::milliseconds::max();
    };

    class Connection
    {
      public:
        ~Connection();
        Connection(const Connection&) = delete;
        Connection& operator=(const Connection&) = delete;

        static std::unique_ptr<Connection> Open(const HttpUrl& url, const WaitLimits& limits, NetError& error);

        NetError WriteAll(const uint8_t* data, size_t size, const WaitLimits& limits);
        // `got` 0 with None: the peer closed the connection.
        NetError ReadSome(uint8_t* buffer, size_t capacity, size_t& got, const WaitLimits& limits);

        bool IsTls() const;
        bool PeerVerified() const { return m_PeerVerified; }
        const std::vector<uint8_t>& PeerLeafDer() const { return m_LeafDer; }
        // The verification flags of the TLS library (0: trusted), for logs and tests.
        uint32_t PeerVerifyFlags() const { return m_VerifyFlags; }
        // An idle pooled connection is still usable when the peer has neither closed it nor
        // sent anything unasked.
        bool IdleUsable() const;
        const std::string& PoolKey() const { return m_PoolKey; }

        static std::string PoolKeyOf(const HttpUrl& url);

      private:
        struct Tls;
        Connection() = default;
        NetError Wait(short events, const WaitLimits& limits);
        NetError Handshake(const HttpUrl& url, const WaitLimits& limits);

        int m_Fd = -1;
        std::unique_ptr<Tls> m_Tls;
        bool m_PeerVerified = false;
        uint32_t m_VerifyFlags = 0;
        std::vector<uint8_t> m_LeafDer;
        std::string m_PoolKey;
    };

    // The anchors that peers are verified against: the file named by SSL_CERT_FILE when it is
    // set, else the system's bundle. Read again when the variable names another file.
    class TrustAnchors
    {
      public:
        ~TrustAnchors();
        TrustAnchors(const TrustAnchors&) = delete;
        TrustAnchors& operator=(const TrustAnchors&) = delete;

        static std::shared_ptr<const TrustAnchors> Current();
        static std::string CurrentPath();

        // Null when no anchor could be read (every chain then fails verification).
        const mbedtls_x509_crt* Chain() const { return m_Count > 0 ? m_Chain : nullptr; }
        const std::string& Path() const { return m_Path; }

      private:
        TrustAnchors() = default;
        mbedtls_x509_crt* m_Chain = nullptr;
        int m_Count = 0;
        std::string m_Path;
    };
} // namespace net
