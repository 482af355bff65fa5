/*
 * Runs the TLS function table through GoogleTest, with two byte queues in place of a network
 * connection. The fixture writes the test CA to a file, makes a server and a client context whose
 * callbacks cross over those queues, and steps the two in turn on one thread. Because the first
 * code raised in a TlsErrorState sticks, the tests make a fresh state wherever an earlier code
 * could hide the outcome they check. Handles are only borrowed, so the chain or key behind one has
 * to outlive its use. The entropy tests also swap the source behind the shared random generator,
 * and the last test checks that the module hands this same table to the scripting runtime.
 */
#include "Modules/TLS/TlsInterface.h"

#include "Modules/TLS/TlsModule.h"
#include "Runtime/ScriptingBackend/Xenkap/ScriptingTls_Xenkap.h"

#include "tests/e2e/loopback/LoopbackServer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <string>
#include <unistd.h>

namespace
{
    // Shorthand for the table, so that the tests call through the same function pointers as its
    // other users.
    const TlsInterface& T()
    {
        return GetTlsInterface();
    }

    using ChainPtr = std::unique_ptr<TlsCertificateChain, TlsChainDeleter>;

    // A PEM failure is reported by a non-fatal check, because GoogleTest's fatal ones need a void
    // function. The chain is returned even then, holding whatever was appended before the failure.
    ChainPtr ChainOf(const std::string& pem)
    {
        TlsErrorState s = T().CreateErrorState();
        ChainPtr chain(T().CreateChain(&s));
        T().AppendChainPem(chain.get(), pem.c_str(), pem.size(), &s);
        EXPECT_EQ(s.code, TlsErrorCode::Success);
        return chain;
    }

    // The handle is the chain object's address, so it is good only while the given pointer still
    // owns the chain.
    TlsHandle Ref(const ChainPtr& chain)
    {
        TlsErrorState s = T().CreateErrorState();
        return T().GetChainRef(chain.get(), &s);
    }

    // One direction of an in-memory connection.
    struct Pipe
    {
        // Bytes in transit: writes append at the back and reads take from the front, so order is
        // kept across calls.
        std::deque<uint8_t> bytes;
        // While set, WritePipe refuses whole writes and queues nothing, like a socket with a full
        // send buffer.
        bool blockWrites = false;
    };

    // One side's view of the two pipes, passed to the callbacks as user data. It owns neither
    // pipe.
    struct End
    {
        Pipe* in;
        Pipe* out;
    };

    // Hands over what is there, up to the length asked for: with 5 bytes queued and a length of 3
    // it returns 3 and leaves 2 for the next call.
    size_t ReadPipe(void* user, uint8_t* buffer, size_t length, TlsErrorState* state)
    {
        Pipe* p = static_cast<End*>(user)->in;
        // An empty pipe means that the peer has not written yet, not that it has closed, so the 0
        // must come with would-block for the handshake to be resumable.
        if (p->bytes.empty())
        {
            T().RaiseError(state, TlsErrorCode::UserWouldBlock);
            return 0;
        }
        size_t n = std::min(length, p->bytes.size());
        std::copy(p->bytes.begin(), p->bytes.begin() + static_cast<long>(n), buffer);
        p->bytes.erase(p->bytes.begin(), p->bytes.begin() + static_cast<long>(n));
        return n;
    }

    // Takes all the data or none of it; the pipe has no size limit, so there are no partial
    // writes.
    size_t WritePipe(void* user, const uint8_t* data, size_t length, TlsErrorState* state)
    {
        Pipe* p = static_cast<End*>(user)->out;
        if (p->blockWrites)
        {
            T().RaiseError(state, TlsErrorCode::UserWouldBlock);
            return 0;
        }
        p->bytes.insert(p->bytes.end(), data, data + length);
        return length;
    }

    // A client and a server context joined by two pipes, with the test CA as the trust
    // anchors.
    class TlsPair : public ::testing::Test
    {
      protected:
        // Points SSL_CERT_FILE at a CA file of this process; the process id in the name keeps test
        // programs running side by side from overwriting each other's file.
        void SetUp() override
        {
            const char* tmp = std::getenv("KOLVI_TEST_TMP");
            m_CaPath = std::string(tmp != nullptr ? tmp : "/tmp") + "/tls-test-ca-" + std::to_string(getpid()) + ".pem";
            ASSERT_TRUE(loopback::Server::WriteCaPem(m_CaPath));
            const char* old = std::getenv("SSL_CERT_FILE");
            m_HadOld = old != nullptr;
            // The text is copied because the later setenv may invalidate the pointer that getenv
            // returned.
            if (m_HadOld)
                m_Old = old;
            setenv("SSL_CERT_FILE", m_CaPath.c_str(), 1);
        }
        // Frees the contexts before the key the server was set up with. The pointers may be null
        // here, after a Drop or a Create that stopped early.
        void TearDown() override
        {
            T().FreeContext(client);
            T().FreeContext(server);
            T().FreeKey(m_Key);
            if (m_HadOld)
                setenv("SSL_CERT_FILE", m_Old.c_str(), 1);
            else
                unsetenv("SSL_CERT_FILE");
            unlink(m_CaPath.c_str());
        }

        // Builds the server's chain and key and then both contexts. The members are overwritten
        // without being freed, so a second call in the same test needs a Drop first.
        void Create(loopback::CertKind kind, const std::string& host, const char* keyPassword = nullptr)
        {
            // A self-signed certificate is sent alone; the other kinds are followed by the CA,
            // which gives a chain of two.
            m_Chain = ChainOf(loopback::Server::ServerCertPem(kind) +
                              (kind == loopback::CertKind::SelfSigned ? "" : loopback::Server::CaPem()));
            std::string keyPem = loopback::Server::ServerKeyPem(kind);
            TlsErrorState s = T().CreateErrorState();
            m_Key = T().ParseKeyPem(keyPem.c_str(), keyPem.size(), keyPassword,
                                    keyPassword != nullptr ? std::strlen(keyPassword) : 0, &s);
            // Checked on its own, before the key's handle is asked for in the next call.
            ASSERT_NE(m_Key, nullptr);
            server = T().CreateServerContext(T().defaultProtocolRange, {&ReadPipe, &WritePipe, &m_ServerEnd},
                                             Ref(m_Chain), T().GetKeyRef(m_Key, &s), &s);
            client = T().CreateClientContext(T().defaultProtocolRange, {&ReadPipe, &WritePipe, &m_ClientEnd},
                                             host.c_str(), host.size(), &s);
            // One check covers key parsing, the key handle and both contexts, since they share the
            // state and its first error sticks.
            ASSERT_EQ(s.code, TlsErrorCode::Success);
            ASSERT_NE(server, nullptr);
            ASSERT_NE(client, nullptr);
            // The server may free its copies' sources at once.
            m_Chain.reset();
        }

        // Frees both contexts and the key and empties the pipes, for another Create.
        void Drop()
        {
            T().FreeContext(client);
            T().FreeContext(server);
            T().FreeKey(m_Key);
            // Without the nulls, TearDown would free the same objects a second time when no Create
            // follows.
            client = server = nullptr;
            m_Key = nullptr;
            // Records left over from the old connection would otherwise be read as the start of
            // the next handshake.
            m_ToClient.bytes.clear();
            m_ToServer.bytes.clear();
        }

        // Steps both sides until neither makes progress; the client's last result.
        TlsVerifyResult Handshake(TlsErrorState& clientState, TlsErrorState& serverState)
        {
            TlsVerifyResult result = kTlsVerifyNotDone;
            // The cap keeps a handshake that stalls from hanging the test. A side that finishes
            // first is stepped again while the other still waits, which relies on a finished
            // handshake answering success once more.
            for (int i = 0; i < 50; ++i)
            {
                // Needs renewing in each round: a would-block kept from the last round would hide
                // this round's success or failure.
                clientState = T().CreateErrorState();
                result = T().ProcessHandshake(client, &clientState);
                serverState = T().CreateErrorState();
                // The server's result is dropped; callers judge that side by serverState alone.
                T().ProcessHandshake(server, &serverState);
                bool clientWaits = clientState.code == TlsErrorCode::UserWouldBlock;
                bool serverWaits = serverState.code == TlsErrorCode::UserWouldBlock;
                // Neither side waits, so each has either finished or failed.
                if (!clientWaits && !serverWaits)
                    break;
                // Both wait and nothing is in transit, so further steps could not change anything.
                // After the first round, by contrast, the server's reply lies in m_ToClient and
                // the loop goes on.
                if (clientWaits && serverWaits && m_ToClient.bytes.empty() && m_ToServer.bytes.empty())
                    break;
            }
            return result;
        }

        Pipe m_ToServer, m_ToClient;
        // The two ends cross: what the client writes to m_ToServer is what the server reads. The
        // contexts keep pointers to these members, so they have to be freed before the fixture
        // goes.
        End m_ClientEnd{&m_ToClient, &m_ToServer};
        End m_ServerEnd{&m_ToServer, &m_ToClient};
        TlsContext* client = nullptr;
        TlsContext* server = nullptr;
        TlsKey* m_Key = nullptr;
        // Holds the server's chain only while Create runs; it is released there once both contexts
        // exist.
        ChainPtr m_Chain;
        std::string m_CaPath, m_Old;
        // Tells a variable that was unset from one set to an empty string, so that TearDown
        // restores the right one.
        bool m_HadOld = false;
    };

    // The expired, name mismatch and not trusted bits keep their values, while other bits become
    // unknown error or not done, and combinations add up. For example 0x24 is 0x04 and 0x20: the
    // first stays the name mismatch, the second turns into 0x08000000, giving 0x08000004. Likewise
    // 0x48 yields not done together with not trusted.
    TEST(TlsInterface, MapVerifyFlagsTable)
    {
        struct
        {
            uint32_t in, out;
        } cases[] = {{0, 0},
                     {0x01, 0x01},
                     {0x0C, 0x0C},
                     {0x24, 0x08000004},
                     {0x40, 0x80000000},
                     {0x80, 0x80000000},
                     {0x800, 0x08000000},
                     {0x80000, 0x08000000},
                     {0x100000, 0x08000000},
                     {0x10, 0x08000000},
                     {0x48, 0x80000008}};
        for (const auto& c : cases)
            EXPECT_EQ(static_cast<uint32_t>(MapVerifyFlags(c.in)), c.out) << std::hex << c.in;
    }

    TEST(TlsInterface, FirstRaisedErrorSticksAndMissingStatesDoNothing)
    {
        TlsErrorState s = T().CreateErrorState();
        EXPECT_EQ(s.magic, kTlsErrorStateMagic);
        T().RaiseError(&s, TlsErrorCode::InvalidFormat);
        // Set by hand to show that a second raise leaves the detail alone as well as the code.
        s.detail = 42;
        T().RaiseError(&s, TlsErrorCode::InternalError);
        EXPECT_EQ(s.code, TlsErrorCode::InvalidFormat);
        EXPECT_EQ(s.detail, 42u);
        // Without a state a failure could not be reported, so the operation does nothing and gives
        // its failure value.
        EXPECT_EQ(T().CreateChain(nullptr), nullptr);
        uint8_t buffer[16] = {};
        // The buffer has to keep its zeros: with no state, no random bytes are written either.
        T().GenerateRandomBytes(buffer, sizeof buffer, nullptr);
        for (uint8_t b : buffer)
            EXPECT_EQ(b, 0);
        TlsErrorState r = T().CreateErrorState();
        std::vector<uint8_t> random(2500, 0);
        T().GenerateRandomBytes(random.data(), random.size(), &r);
        EXPECT_EQ(r.code, TlsErrorCode::Success);
        size_t zeros = 0;
        for (uint8_t b : random)
            zeros += b == 0;
        // About 2500 / 256, or 10, zeros are expected by chance. The limit of 50 leaves ample room
        // for luck and still catches a sizeable stretch of the buffer left unfilled.
        EXPECT_LT(zeros, 50u);
    }

    TEST(TlsInterface, PemAndChainCases)
    {
        std::string ca = loopback::Server::CaPem();
        std::string leaf = loopback::Server::ServerCertPem(loopback::CertKind::Valid);
        struct
        {
            const char* name;
            std::string text;
            // The number of certificates appended, which can be above 0 although an error is
            // raised: a good block before a bad one stays in the chain and is counted.
            size_t count;
            TlsErrorCode code;
        } cases[] = {
            {"two blocks", leaf + ca, 2, TlsErrorCode::Success},
            {"only blanks", " \r\n\t ", 0, TlsErrorCode::Success},
            {"no block", "hello", 0, TlsErrorCode::InvalidFormat},
            {"good and bad", leaf + "-----BEGIN CERTIFICATE-----\n!!!!\n-----END CERTIFICATE-----\n", 1,
             TlsErrorCode::InvalidFormat},
            {"not a certificate", "-----BEGIN CERTIFICATE-----\nAAAA\n-----END CERTIFICATE-----\n", 0,
             TlsErrorCode::InvalidFormat},
            {"no end", "-----BEGIN CERTIFICATE-----\nAAAA\n", 0, TlsErrorCode::InvalidFormat},
        };
        for (const auto& c : cases)
        {
            SCOPED_TRACE(c.name);
            TlsErrorState s = T().CreateErrorState();
            ChainPtr chain(T().CreateChain(&s));
            EXPECT_EQ(T().AppendChainPem(chain.get(), c.text.c_str(), c.text.size(), &s), c.count);
            EXPECT_EQ(s.code, c.code);
        }

        ChainPtr chain = ChainOf(leaf + ca);
        TlsErrorState s = T().CreateErrorState();
        // This handle points into the chain, which therefore has to stay alive through the exports
        // below.
        TlsHandle first = T().GetChainCertificate(Ref(chain), 0, &s);
        EXPECT_NE(T().GetChainCertificate(Ref(chain), 1, &s), kTlsInvalidHandle);
        // An index past the end gives the invalid handle without raising an error, so a caller can
        // walk a chain until that handle comes back.
        EXPECT_EQ(T().GetChainCertificate(Ref(chain), 2, &s), kTlsInvalidHandle);
        EXPECT_EQ(s.code, TlsErrorCode::Success);
        // A null buffer of size 0 asks for the size needed; this is no overflow.
        size_t size = T().ExportCertificateDer(first, nullptr, 0, &s);
        ASSERT_GT(size, 100u);
        std::vector<uint8_t> der(size);
        EXPECT_EQ(T().ExportCertificateDer(first, der.data(), size, &s), size);
        // One byte too few writes no truncated certificate: the result is 0 and the code is
        // BufferOverflow.
        EXPECT_EQ(T().ExportCertificateDer(first, der.data(), size - 1, &s), 0u);
        EXPECT_EQ(s.code, TlsErrorCode::BufferOverflow);

        // DER round trip through the transport's entry points, and a copy by handle.
        TlsErrorState t = T().CreateErrorState();
        ChainPtr parsed(TlsParseChainDer(der.data(), der.size(), &t));
        ASSERT_NE(parsed, nullptr);
        ChainPtr copy(T().CreateChain(&t));
        // The handle of a chain is accepted where a certificate's handle is wanted, and stands for
        // the chain's first certificate.
        T().AppendCertificate(copy.get(), TlsGetChainRef(parsed.get(), &t), &t);
        EXPECT_EQ(T().ExportCertificateDer(T().GetChainCertificate(Ref(copy), 0, &t), nullptr, 0, &t), size);
        EXPECT_EQ(t.code, TlsErrorCode::Success);
        TlsErrorState bad = T().CreateErrorState();
        // Half of the encoding is cut off, so the lengths inside it run past the end of the data.
        EXPECT_EQ(TlsParseChainDer(der.data(), der.size() / 2, &bad), nullptr);
        EXPECT_EQ(bad.code, TlsErrorCode::InvalidFormat);

        // A key is read from the first block only; junk is a format error.
        std::string keyAndCert = loopback::Server::ServerKeyPem(loopback::CertKind::Valid) + leaf;
        TlsErrorState k = T().CreateErrorState();
        TlsKey* key = T().ParseKeyPem(keyAndCert.c_str(), keyAndCert.size(), nullptr, 0, &k);
        EXPECT_NE(key, nullptr);
        T().FreeKey(key);
        // The state still holds Success from the parse above, so it can be used again to catch
        // this error.
        EXPECT_EQ(T().ParseKeyPem(leaf.c_str(), leaf.size(), nullptr, 0, &k), nullptr);
        EXPECT_EQ(k.code, TlsErrorCode::InvalidFormat);
        TlsErrorState z = T().CreateErrorState();
        // Absent input is an argument error, kept apart from InvalidFormat for bytes that do not
        // parse.
        EXPECT_EQ(T().ParseKeyDer(nullptr, 0, nullptr, 0, &z), nullptr);
        EXPECT_EQ(z.code, TlsErrorCode::InvalidArgument);
    }

    // Each bad certificate is expected to set its own flag and no other, hence the comparison for
    // equality. An empty name does not switch the name check off; it counts as a mismatch.
    TEST(TlsInterface, ExplicitCaVerificationJudgesExpiryNameAndTrust)
    {
        ChainPtr ca = ChainOf(loopback::Server::CaPem());
        struct
        {
            loopback::CertKind kind;
            const char* name;
            uint32_t result;
        } cases[] = {
            {loopback::CertKind::Valid, "localhost", kTlsVerifySuccess},
            {loopback::CertKind::Valid, "other.invalid", kTlsVerifyFlagCnMismatch},
            {loopback::CertKind::Valid, "", kTlsVerifyFlagCnMismatch},
            {loopback::CertKind::WrongHost, "localhost", kTlsVerifyFlagCnMismatch},
            {loopback::CertKind::Expired, "localhost", kTlsVerifyFlagExpired},
            {loopback::CertKind::SelfSigned, "localhost", kTlsVerifyFlagNotTrusted},
        };
        for (const auto& c : cases)
        {
            SCOPED_TRACE(std::to_string(static_cast<int>(c.kind)) + " " + c.name);
            ChainPtr chain = ChainOf(loopback::Server::ServerCertPem(c.kind));
            TlsErrorState s = T().CreateErrorState();
            EXPECT_EQ(static_cast<uint32_t>(T().VerifyWithExplicitCa(Ref(chain), Ref(ca), c.name, std::strlen(c.name),
                                                                     nullptr, nullptr, &s)),
                      c.result);
            // A certificate that fails the check is a finding in the result, not an error, so the
            // state stays at Success.
            EXPECT_EQ(s.code, TlsErrorCode::Success);
        }

        // The callback sees every certificate of the path, the peer's last, and its answer wins.
        struct Seen
        {
            std::vector<uint32_t> results;
        } seen;
        // It captures nothing, so it converts to the plain function pointer the table takes; the
        // list is reached through the user data.
        auto callback = [](void* user, TlsHandle, TlsVerifyResult result, TlsErrorState*) -> TlsVerifyResult
        {
            static_cast<Seen*>(user)->results.push_back(result);
            return kTlsVerifySuccess;
        };
        ChainPtr expired = ChainOf(loopback::Server::ServerCertPem(loopback::CertKind::Expired));
        TlsErrorState s = T().CreateErrorState();
        EXPECT_EQ(T().VerifyWithExplicitCa(Ref(expired), Ref(ca), "localhost", 9, callback, &seen, &s),
                  kTlsVerifySuccess);
        // Two calls, one for the CA and one for the peer's certificate. This check is fatal
        // because back() on an empty list is undefined.
        ASSERT_EQ(seen.results.size(), 2u);
        EXPECT_EQ(seen.results.back(), kTlsVerifyFlagExpired);

        TlsErrorState invalid = T().CreateErrorState();
        // Here nothing could be verified at all, so the result is the fatal value and, unlike a
        // failed check, an error is raised.
        EXPECT_EQ(T().VerifyWithExplicitCa(kTlsInvalidHandle, Ref(ca), "x", 1, nullptr, nullptr, &invalid),
                  kTlsVerifyFatalError);
        EXPECT_EQ(invalid.code, TlsErrorCode::InvalidArgument);
    }

    TEST_F(TlsPair, HandshakeOverInMemoryStreamsThenDataAndTheCloseAlert)
    {
        Create(loopback::CertKind::Valid, "localhost");
        TlsErrorState early = T().CreateErrorState();
        uint8_t buffer[64];
        // Application data is refused until the handshake is done.
        EXPECT_EQ(T().Read(client, buffer, sizeof buffer, &early), 0u);
        EXPECT_EQ(early.code, TlsErrorCode::InvalidState);

        TlsErrorState cs, ss;
        // With nothing from the server yet, the client's first step would block.
        cs = T().CreateErrorState();
        // What this step sent stays in m_ToServer, and the Handshake call below carries on from
        // there rather than starting again.
        EXPECT_EQ(T().ProcessHandshake(client, &cs), kTlsVerifyNotDone);
        EXPECT_EQ(cs.code, TlsErrorCode::UserWouldBlock);
        EXPECT_EQ(Handshake(cs, ss), kTlsVerifySuccess);
        EXPECT_EQ(cs.code, TlsErrorCode::Success);
        EXPECT_EQ(ss.code, TlsErrorCode::Success);
        TlsErrorState q = T().CreateErrorState();
        EXPECT_EQ(T().GetProtocol(client, &q), TlsProtocol::Tls1_2);
        EXPECT_NE(T().GetCiphersuite(client, &q), 0u);
        // Stepping a finished handshake repeats its result, as the Handshake helper needs for the
        // side that finishes first.
        EXPECT_EQ(T().ProcessHandshake(client, &q), kTlsVerifySuccess);

        TlsErrorState w = T().CreateErrorState();
        EXPECT_EQ(T().Write(client, reinterpret_cast<const uint8_t*>("hello"), 5, &w), 5u);
        TlsErrorState r = T().CreateErrorState();
        EXPECT_EQ(T().Read(server, buffer, sizeof buffer, &r), 5u);
        EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), 5), "hello");
        TlsErrorState blocked = T().CreateErrorState();
        // The five bytes were used up by the read before, so an open connection with no data
        // reports would-block, not closure.
        EXPECT_EQ(T().Read(server, buffer, sizeof buffer, &blocked), 0u);
        EXPECT_EQ(blocked.code, TlsErrorCode::UserWouldBlock);

        // Would-block on the write side comes back through the caller's state.
        m_ToServer.blockWrites = true;
        TlsErrorState wb = T().CreateErrorState();
        EXPECT_EQ(T().Write(client, reinterpret_cast<const uint8_t*>("x"), 1, &wb), 0u);
        EXPECT_EQ(wb.code, TlsErrorCode::UserWouldBlock);
        m_ToServer.blockWrites = false;
        TlsErrorState again = T().CreateErrorState();
        // mbedTLS expects a write that would have blocked to be repeated with the same arguments,
        // since the record may already be prepared. The server's read of exactly 1 byte below
        // shows that the data arrived once, not twice.
        EXPECT_EQ(T().Write(client, reinterpret_cast<const uint8_t*>("x"), 1, &again), 1u);
        TlsErrorState rx = T().CreateErrorState();
        EXPECT_EQ(T().Read(server, buffer, sizeof buffer, &rx), 1u);

        TlsErrorState c = T().CreateErrorState();
        T().NotifyClose(client, &c);
        EXPECT_EQ(c.code, TlsErrorCode::Success);
        TlsErrorState end = T().CreateErrorState();
        // The close alert turns the server's 0 into StreamClosed, where an empty pipe alone would
        // give would-block.
        EXPECT_EQ(T().Read(server, buffer, sizeof buffer, &end), 0u);
        EXPECT_EQ(end.code, TlsErrorCode::StreamClosed);
        TlsErrorState after = T().CreateErrorState();
        // Having read the peer's close, the server may not write any more either.
        EXPECT_EQ(T().Write(server, buffer, 1, &after), 0u);
        EXPECT_EQ(after.code, TlsErrorCode::StreamClosed);
        TlsErrorState closedClient = T().CreateErrorState();
        // The side that sent the alert counts as closed too, even for a plain query; only the
        // error matters, so the return value is dropped.
        T().GetProtocol(client, &closedClient);
        EXPECT_EQ(closedClient.code, TlsErrorCode::StreamClosed);
    }

    TEST_F(TlsPair, ClientRefusesAServerThatFailsTheCheck)
    {
        struct
        {
            loopback::CertKind kind;
            const char* host;
            uint32_t flag;
        } cases[] = {
            {loopback::CertKind::Valid, "elsewhere.invalid", kTlsVerifyFlagCnMismatch},
            {loopback::CertKind::Expired, "localhost", kTlsVerifyFlagExpired},
            {loopback::CertKind::SelfSigned, "localhost", kTlsVerifyFlagNotTrusted},
        };
        for (const auto& c : cases)
        {
            SCOPED_TRACE(c.host);
            // Also runs before the first Create, when there is nothing to free yet.
            Drop();
            Create(c.kind, c.host);
            TlsErrorState cs, ss;
            TlsVerifyResult result = Handshake(cs, ss);
            // Tests for the one bit, because the result may carry further flags beside it.
            EXPECT_NE(result & c.flag, 0u) << std::hex << result;
            EXPECT_EQ(cs.code, TlsErrorCode::InternalError);
            TlsErrorState r = T().CreateErrorState();
            uint8_t b[4];
            // A refused server must not leave a usable connection behind: reading is still an
            // InvalidState error, as before a handshake.
            T().Read(client, b, sizeof b, &r);
            EXPECT_EQ(r.code, TlsErrorCode::InvalidState);
        }
    }

    // Uses a self-signed certificate, which the default check refuses, so success can only come
    // from the callback's answer. The callback judges the chain as a whole and runs once, however
    // many steps the handshake takes.
    TEST_F(TlsPair, VerifyCallbackReplacesTheDefaultCheck)
    {
        Create(loopback::CertKind::SelfSigned, "localhost");
        int calls = 0;
        TlsErrorState s = T().CreateErrorState();
        T().SetVerifyCallback(
            client,
            [](void* user, TlsHandle chain, TlsErrorState*) -> TlsVerifyResult
            {
                ++*static_cast<int*>(user);
                return chain != kTlsInvalidHandle ? kTlsVerifySuccess : kTlsVerifyFatalError;
            },
            &calls, &s);
        TlsErrorState cs, ss;
        EXPECT_EQ(Handshake(cs, ss), kTlsVerifySuccess);
        EXPECT_EQ(cs.code, TlsErrorCode::Success);
        EXPECT_EQ(calls, 1);
    }

    // What a client's certificate callback hands over when the server asks for a certificate.
    struct ClientCertificate
    {
        // The invalid handle means that nothing is given, so a default object answers with neither
        // chain nor key.
        TlsHandle chain = kTlsInvalidHandle;
        TlsHandle key = kTlsInvalidHandle;
        int calls = 0;
    };

    TEST_F(TlsPair, ClientCertificateCallbackMustGiveChainAndKeyOrNeither)
    {
        // Made once for all cases. The callback passes on bare handles, so chain and key have to
        // outlive the handshakes that use them.
        ChainPtr own = ChainOf(loopback::Server::ServerCertPem(loopback::CertKind::Valid));
        std::string keyPem = loopback::Server::ServerKeyPem(loopback::CertKind::Valid);
        TlsErrorState k = T().CreateErrorState();
        TlsKey* ownKey = T().ParseKeyPem(keyPem.c_str(), keyPem.size(), nullptr, 0, &k);
        ASSERT_NE(ownKey, nullptr);
        struct
        {
            const char* what;
            bool chain, key;
            TlsVerifyResult result;
            TlsErrorCode code;
        } cases[] = {
            {"neither", false, false, kTlsVerifySuccess, TlsErrorCode::Success},
            {"a chain without its key", true, false, kTlsVerifyFatalError, TlsErrorCode::InternalError},
            {"a key without its chain", false, true, kTlsVerifyFatalError, TlsErrorCode::InternalError},
        };
        for (const auto& c : cases)
        {
            SCOPED_TRACE(c.what);
            Drop();
            Create(loopback::CertKind::Valid, "localhost");
            ChainPtr ca = ChainOf(loopback::Server::CaPem());
            TlsErrorState s = T().CreateErrorState();
            // Without this the server would not ask for a certificate and the client's callback
            // would not run.
            T().RequireClientAuthentication(server, Ref(ca), &s);
            ClientCertificate given;
            given.chain = c.chain ? Ref(own) : kTlsInvalidHandle;
            given.key = c.key ? T().GetKeyRef(ownKey, &s) : kTlsInvalidHandle;
            T().SetCertificateCallback(
                client,
                [](void* user, TlsContext*, const char* name, size_t length, const void* reserved,
                   size_t reservedLength, TlsHandle* chain, TlsHandle* key, TlsErrorState*)
                {
                    auto* g = static_cast<ClientCertificate*>(user);
                    ++g->calls;
                    // The client's own expected name, and the reserved pair empty.
                    EXPECT_EQ(std::string(name, length), "localhost");
                    EXPECT_EQ(reserved, nullptr);
                    EXPECT_EQ(reservedLength, 0u);
                    // Both outputs come in as the invalid handle, so a callback that leaves them
                    // alone has given neither.
                    EXPECT_EQ(*chain, kTlsInvalidHandle);
                    EXPECT_EQ(*key, kTlsInvalidHandle);
                    *chain = g->chain;
                    *key = g->key;
                },
                &given, &s);
            ASSERT_EQ(s.code, TlsErrorCode::Success);
            // Step both sides until the client's step ends other than waiting: that step's
            // result and error are the callback's verdict.
            TlsVerifyResult result = kTlsVerifyNotDone;
            TlsErrorState cs = T().CreateErrorState();
            // The Handshake helper does not fit here: it goes on stepping the client while the
            // server waits, which would replace the state of the step under test.
            for (int i = 0; i < 50; ++i)
            {
                cs = T().CreateErrorState();
                result = T().ProcessHandshake(client, &cs);
                if (cs.code != TlsErrorCode::UserWouldBlock)
                    break;
                // The server is stepped only to move the client along; what it makes of the
                // client's answer is not checked.
                TlsErrorState ss = T().CreateErrorState();
                T().ProcessHandshake(server, &ss);
            }
            EXPECT_EQ(result, c.result);
            EXPECT_EQ(cs.code, c.code);
            // The callback is asked once, although the client is stepped several times.
            EXPECT_EQ(given.calls, 1);
        }
        T().FreeKey(ownKey);
    }

    // An entropy source that fails its first calls, then gives counting bytes.
    int g_EntropyFailuresLeft = 0;
    // Counts failed calls too, which is how the test sees that a draw tried to seed again.
    int g_EntropyCalls = 0;
    // Wraps from 255 to 0 and is not reset between cases.
    uint8_t g_EntropyNext = 0;

    // The source type is a plain function pointer without user data, so its state lives in
    // globals. A failing call uses up one planned failure and leaves the output untouched.
    bool CountingEntropy(uint8_t* output, size_t length)
    {
        ++g_EntropyCalls;
        if (g_EntropyFailuresLeft > 0)
        {
            --g_EntropyFailuresLeft;
            return false;
        }
        for (size_t i = 0; i < length; ++i)
            output[i] = g_EntropyNext++;
        return true;
    }

    // Every draw of the shared generator (random bytes, the default key password, a handshake's
    // randoms) seeds it first; while seeding fails, each draw tries again and reports the failure.
    TEST_F(TlsPair, DrawsFromTheGeneratorReportAFailedSeedingAndRetryIt)
    {
        // A fill value that shows whether a draw wrote to the buffer: a failed one must leave all
        // 2500 bytes, a good one about 10 by chance.
        constexpr uint8_t kUntouched = 0xA5;
        // Far more failures than the test makes calls, so seeding does not succeed within the
        // case.
        constexpr int kAlways = 1 << 30;
        // Sign extension matters here: the negative code fills the 64-bit detail as
        // 0xFFFFFFFFFFFFFFCC, not as a 32-bit value.
        const uint64_t entropyDetail = static_cast<uint64_t>(int64_t{-0x34});
        struct
        {
            const char* name;
            TlsEntropySource source;
            int failures;
            // The codes expected of the first draw and of those after it, including the one for
            // the default key password.
            TlsErrorCode first, later;
            // The client's handshake (a failed step is the library's InternalError, whatever
            // its cause), and the library's code in its detail.
            TlsErrorCode handshake;
            uint64_t handshakeDetail;
        } cases[] = {
            {"seeding fails, then works on the retry", &CountingEntropy, 1, TlsErrorCode::EntropySourceFailed,
             TlsErrorCode::Success, TlsErrorCode::Success, 0},
            {"seeding always fails", &CountingEntropy, kAlways, TlsErrorCode::EntropySourceFailed,
             TlsErrorCode::EntropySourceFailed, TlsErrorCode::InternalError, entropyDetail},
            {"the system's entropy", nullptr, 0, TlsErrorCode::Success, TlsErrorCode::Success, TlsErrorCode::Success,
             0},
        };
        std::string keyPem = loopback::Server::ServerKeyPem(loopback::CertKind::Valid);
        for (const auto& c : cases)
        {
            SCOPED_TRACE(c.name);
            // Contexts and key of the last case go before the source changes, as setting a source
            // drops the shared generator.
            Drop();
            g_EntropyFailuresLeft = c.failures;
            g_EntropyCalls = 0;
            // Set inside the loop body, so each case starts with an unseeded generator and the
            // earlier source returns at its end, also when an assertion leaves early.
            ScopedTlsEntropySource source(c.source);

            int callsBefore = g_EntropyCalls;
            // With one planned failure, the first draw uses it up and reports EntropySourceFailed;
            // the second calls the source again, seeds and succeeds.
            for (TlsErrorCode expected : {c.first, c.later})
            {
                std::vector<uint8_t> bytes(2500, kUntouched);
                TlsErrorState s = T().CreateErrorState();
                T().GenerateRandomBytes(bytes.data(), bytes.size(), &s);
                EXPECT_EQ(s.code, expected);
                size_t untouched = std::count(bytes.begin(), bytes.end(), kUntouched);
                if (expected == TlsErrorCode::Success)
                {
                    EXPECT_LT(untouched, 50u);
                }
                else
                {
                    EXPECT_EQ(untouched, bytes.size());
                    if (c.source != nullptr)
                    {
                        // The count must have grown since the last draw; a remembered failure
                        // would give the same code without asking the source.
                        EXPECT_GT(g_EntropyCalls, callsBefore) << "an unseeded draw seeds again";
                    }
                }
                callsBefore = g_EntropyCalls;
            }

            // A key without a password is read with the drawn default one, or not at all.
            TlsErrorState k = T().CreateErrorState();
            TlsKey* key = T().ParseKeyPem(keyPem.c_str(), keyPem.size(), nullptr, 0, &k);
            EXPECT_EQ(k.code, c.later);
            // The pointer and the code must agree: a key comes back exactly when the draw for its
            // password worked.
            EXPECT_EQ(key != nullptr, c.later == TlsErrorCode::Success);
            T().FreeKey(key);

            // A key with its own password needs no draw; the handshake's randoms do.
            Create(loopback::CertKind::Valid, "localhost", "its own password");
            TlsErrorState cs, ss;
            TlsVerifyResult result = Handshake(cs, ss);
            EXPECT_EQ(cs.code, c.handshake);
            EXPECT_EQ(cs.detail, c.handshakeDetail);
            if (c.handshake == TlsErrorCode::Success)
            {
                EXPECT_EQ(result, kTlsVerifySuccess);
                EXPECT_EQ(ss.code, TlsErrorCode::Success);
            }
            else
            {
                EXPECT_TRUE(m_ToServer.bytes.empty()) << "no hello leaves without its random";
                TlsErrorState r = T().CreateErrorState();
                uint8_t b[4];
                EXPECT_EQ(T().Read(client, b, sizeof b, &r), 0u);
                EXPECT_EQ(r.code, TlsErrorCode::InvalidState);
            }
        }
    }

    TEST(TlsInterface, ContextArgumentRules)
    {
        // The null user data would crash either callback, which is fine only because no context
        // here is stepped, read or written.
        TlsStreamCallbacks callbacks{&ReadPipe, &WritePipe, nullptr};
        struct
        {
            TlsProtocolRange range;
            // A reversed range gives 0, while a protocol that is not valid is reported by its
            // value, 3 for TlsProtocol::Invalid.
            uint64_t detail;
        } bad[] = {{{TlsProtocol::Tls1_2, TlsProtocol::Tls1_0}, 0}, {{TlsProtocol::Tls1_0, TlsProtocol::Invalid}, 3}};
        for (const auto& b : bad)
        {
            TlsErrorState s = T().CreateErrorState();
            EXPECT_EQ(T().CreateClientContext(b.range, callbacks, "h", 1, &s), nullptr);
            EXPECT_EQ(s.code, TlsErrorCode::InvalidArgument);
            EXPECT_EQ(s.detail, b.detail);
        }
        TlsErrorState n = T().CreateErrorState();
        // A null name is refused, but the empty string just below is accepted: the client can be
        // created without a name to expect.
        EXPECT_EQ(T().CreateClientContext(T().defaultProtocolRange, callbacks, nullptr, 0, &n), nullptr);
        EXPECT_EQ(n.code, TlsErrorCode::InvalidArgument);

        TlsErrorState e = T().CreateErrorState();
        TlsContext* c = T().CreateClientContext(T().defaultProtocolRange, callbacks, "", 0, &e);
        ASSERT_NE(c, nullptr);
        // The second entry is the invalid ciphersuite, and one such entry makes the call fail
        // although another stands before it.
        uint32_t suites[] = {0x002F, 0xFFFFFF};
        T().SetSupportedCiphersuites(c, suites, 2, &e);
        EXPECT_EQ(e.code, TlsErrorCode::InvalidArgument);
        // A new state is needed, because the last one already holds InvalidArgument and would pass
        // the check whatever this call did.
        TlsErrorState a = T().CreateErrorState();
        ChainPtr ca = ChainOf(loopback::Server::CaPem());
        // Asking for client certificates is up to the server, so a client context refuses it.
        T().RequireClientAuthentication(c, Ref(ca), &a);
        EXPECT_EQ(a.code, TlsErrorCode::InvalidArgument);
        T().FreeContext(c);
    }

    TEST(TlsModule, InitialisingHandsTheTableToTheManagedRuntime)
    {
        // Pointer and module state are shared by the whole process, so both are noted here and put
        // back at the end for the other tests.
        const void* before = ScriptingGetTlsInterface();
        bool wasInitialized = TlsModule::IsInitialized();
        TlsModule::Cleanup();
        // Clears the pointer, so that the check below can only pass if Initialize installed the
        // table.
        ScriptingInstallTlsInterface(nullptr);
        TlsModule::Initialize();
        EXPECT_EQ(ScriptingGetTlsInterface(), &GetTlsInterface());
        // A second initialisation finds the same table.
        TlsModule::Initialize();
        EXPECT_EQ(ScriptingGetTlsInterface(), &GetTlsInterface());
        if (!wasInitialized)
            TlsModule::Cleanup();
        // Comes last, after any Cleanup, so that the pointer found at the start is the one that
        // stands.
        ScriptingInstallTlsInterface(before);
    }
} // namespace
