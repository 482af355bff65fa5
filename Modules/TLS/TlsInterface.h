#pragma once
// The engine's flat table of TLS services over mbedTLS: error states, private keys, X.509
// chains, verification of a peer's chain (against the trust anchors of the network layer or
// an explicit CA chain), client and server connections that move their records through the
// caller's stream callbacks, and random bytes.
//
// Error model: every operation but the frees takes a `TlsErrorState` last; failures raise a
// code into it (the first raised code sticks) and return the operation's failure value
// (null, the invalid handle, 0, `FatalError`). Nothing throws, nothing logs. Handles are the
// objects' addresses; `kTlsInvalidHandle` stands for none. Verification is never skipped:
// a client checks the server's chain and name unless its own verify callback judges.
// Thread: no locks of its own; one caller per context, key or chain at a time; the shared
// random generator is guarded.

#include <cstddef>
#include <cstdint>

struct TlsContext;
struct TlsKey;

using TlsHandle = uint64_t;
constexpr TlsHandle kTlsInvalidHandle = 1;
constexpr uint32_t kTlsErrorStateMagic = 0x06CBFAC7;
// A ciphersuite by its IANA number.
using TlsCiphersuite = uint32_t;
constexpr TlsCiphersuite kTlsInvalidCiphersuite = 0xFFFFFF;

enum class TlsErrorCode : uint32_t
{
    Success = 0,
    InvalidArgument = 1,
    InvalidFormat = 2,
    InvalidPassword = 3,
    InvalidState = 4,
    BufferOverflow = 5,
    InternalError = 7,
    EntropySourceFailed = 9,
    StreamClosed = 10,
    UserWouldBlock = 0x100001,
    UserVerifyFatal = 0x100004,
};

struct TlsErrorState
{
    uint32_t magic;
    TlsErrorCode code;
    uint64_t detail;
};

enum class TlsProtocol : uint32_t
{
    Tls1_0 = 0,
    Tls1_1 = 1,
    Tls1_2 = 2,
    Invalid = 3,
};

struct TlsProtocolRange
{
    TlsProtocol min;
    TlsProtocol max;
};

// Flags, combined; `Success` is none of them.
enum TlsVerifyResult : uint32_t
{
    kTlsVerifySuccess = 0,
    kTlsVerifyFlagExpired = 0x01,
    kTlsVerifyFlagRevoked = 0x02,
    kTlsVerifyFlagCnMismatch = 0x04,
    kTlsVerifyFlagNotTrusted = 0x08,
    kTlsVerifyFlagUnknownError = 0x08000000,
    kTlsVerifyNotDone = 0x80000000,
    kTlsVerifyFatalError = 0xFFFFFFFF,
};

// A callback that cannot go on now raises `UserWouldBlock` into the state it is given.
struct TlsStreamCallbacks
{
    size_t (*read)(void* userData, uint8_t* buffer, size_t length, TlsErrorState* state);
    size_t (*write)(void* userData, const uint8_t* data, size_t length, TlsErrorState* state);
    void* userData;
};

using TlsCertificateVerifyCallback = TlsVerifyResult (*)(void* userData, TlsHandle certificate, TlsVerifyResult result,
                                                         TlsErrorState* state);
using TlsCertificateCallback = void (*)(void* userData, TlsContext* context, const char* name, size_t nameLength,
                                        const void* reserved, size_t reservedLength, TlsHandle* chain, TlsHandle* key,
                                        TlsErrorState* state);
using TlsContextVerifyCallback = TlsVerifyResult (*)(void* userData, TlsHandle chain, TlsErrorState* state);
using TlsTraceCallback = void (*)(void* userData, TlsContext* context, const char* text, size_t length);

// The record the managed class library reads field by field, in this order.
struct TlsInterface
{
    TlsHandle invalidHandle;
    TlsProtocolRange defaultProtocolRange;

    TlsErrorState (*CreateErrorState)();
    void (*RaiseError)(TlsErrorState* state, TlsErrorCode code);

    TlsHandle (*GetKeyRef)(TlsKey* key, TlsErrorState* state);
    TlsKey* (*ParseKeyDer)(const uint8_t* data, size_t length, const char* password, size_t passwordLength,
                           TlsErrorState* state);
    TlsKey* (*ParseKeyPem)(const char* text, size_t length, const char* password, size_t passwordLength,
                           TlsErrorState* state);
    void (*FreeKey)(TlsKey* key);

    size_t (*ExportCertificateDer)(TlsHandle certificate, uint8_t* buffer, size_t bufferSize, TlsErrorState* state);
    TlsHandle (*GetChainRef)(struct TlsCertificateChain* chain, TlsErrorState* state);
    TlsHandle (*GetChainCertificate)(TlsHandle chain, size_t index, TlsErrorState* state);
    struct TlsCertificateChain* (*CreateChain)(TlsErrorState* state);
    void (*AppendCertificate)(struct TlsCertificateChain* chain, TlsHandle certificate, TlsErrorState* state);
    void (*AppendChainDer)(struct TlsCertificateChain* chain, const uint8_t* data, size_t length, TlsErrorState* state);
    size_t (*AppendChainPem)(struct TlsCertificateChain* chain, const char* text, size_t length, TlsErrorState* state);
    void (*FreeChain)(struct TlsCertificateChain* chain);

    TlsVerifyResult (*VerifyWithSystemTrust)(TlsHandle chain, const char* name, size_t nameLength,
                                             TlsCertificateVerifyCallback callback, void* userData,
                                             TlsErrorState* state);
    TlsVerifyResult (*VerifyWithExplicitCa)(TlsHandle chain, TlsHandle caChain, const char* name, size_t nameLength,
                                            TlsCertificateVerifyCallback callback, void* userData,
                                            TlsErrorState* state);

    TlsContext* (*CreateServerContext)(TlsProtocolRange range, TlsStreamCallbacks callbacks, TlsHandle ownChain,
                                       TlsHandle ownKey, TlsErrorState* state);
    TlsContext* (*CreateClientContext)(TlsProtocolRange range, TlsStreamCallbacks callbacks, const char* hostName,
                                       size_t hostNameLength, TlsErrorState* state);
    void (*RequireClientAuthentication)(TlsContext* context, TlsHandle caChain, TlsErrorState* state);
    void (*SetCertificateCallback)(TlsContext* context, TlsCertificateCallback callback, void* userData,
                                   TlsErrorState* state);
    void (*SetTraceCallback)(TlsContext* context, TlsTraceCallback callback, void* userData, TlsErrorState* state);
    void (*SetVerifyCallback)(TlsContext* context, TlsContextVerifyCallback callback, void* userData,
                              TlsErrorState* state);
    void (*SetSupportedCiphersuites)(TlsContext* context, const TlsCiphersuite* suites, size_t count,
                                     TlsErrorState* state);
    TlsCiphersuite (*GetCiphersuite)(TlsContext* context, TlsErrorState* state);
    TlsProtocol (*GetProtocol)(TlsContext* context, TlsErrorState* state);
    TlsVerifyResult (*ProcessHandshake)(TlsContext* context, TlsErrorState* state);
    size_t (*Read)(TlsContext* context, uint8_t* buffer, size_t length, TlsErrorState* state);
    size_t (*Write)(TlsContext* context, const uint8_t* data, size_t length, TlsErrorState* state);
    void (*NotifyClose)(TlsContext* context, TlsErrorState* state);
    void (*FreeContext)(TlsContext* context);

    void (*GenerateRandomBytes)(uint8_t* buffer, size_t length, TlsErrorState* state);
};

struct TlsCertificateChain;

// The table, built once.
const TlsInterface& GetTlsInterface();

// The library's certificate flags as a verification result.
TlsVerifyResult MapVerifyFlags(uint32_t libraryFlags);

// For the web request transport: one DER certificate as a new chain (null on failure, with
// `InvalidFormat` raised), its handle, and its release.
TlsCertificateChain* TlsParseChainDer(const uint8_t* data, size_t length, TlsErrorState* state);
TlsHandle TlsGetChainRef(TlsCertificateChain* chain, TlsErrorState* state);
void TlsFreeChain(TlsCertificateChain* chain);

// Owner of a chain from the table.
struct TlsChainDeleter
{
    void operator()(TlsCertificateChain* chain) const { TlsFreeChain(chain); }
};

// Test-only: the entropy the shared random generator seeds from; false is a failed gathering.
// Null (the program's) is the system's. Setting it drops the generator and the default key
// password, so the next draw seeds again from the source now set.
using TlsEntropySource = bool (*)(uint8_t* output, size_t length);
void SetTlsEntropySourceForTesting(TlsEntropySource source);
TlsEntropySource GetTlsEntropySourceForTesting();

// Sets an entropy source for a scope and puts back the one before when the scope ends, also
// when a failed assertion leaves it early.
class ScopedTlsEntropySource
{
  public:
    explicit ScopedTlsEntropySource(TlsEntropySource source) : m_Saved(GetTlsEntropySourceForTesting())
    {
        SetTlsEntropySourceForTesting(source);
    }
    ~ScopedTlsEntropySource() { SetTlsEntropySourceForTesting(m_Saved); }
    ScopedTlsEntropySource(const ScopedTlsEntropySource&) = delete;
    ScopedTlsEntropySource& operator=(const ScopedTlsEntropySource&) = delete;

  private:
    TlsEntropySource m_Saved;
};
