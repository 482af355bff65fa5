/*
 * Fills the TlsInterface table with TLS built on mbedtls: parsing keys and certificate chains,
 * verifying peers, running client and server contexts, and drawing random bytes. Operations take a
 * caller's TlsErrorState, which keeps the first error raised, and they refuse to work on a state
 * that is not clean. Certificates and keys travel as TlsHandle values, which are plain addresses
 * without ownership. A context is created, configured, driven through ProcessHandshake until it is
 * done, then read, written and closed. Contexts share one process-wide random generator behind a
 * mutex and reach the caller's stream through two adapters.
 */
#include "Modules/TLS/TlsInterface.h"

#include "Runtime/Utilities/Word.h"
#include "platform/net/Connection.h"

#include <mbedtls/ctr_drbg.h>
#include <mbedtls/debug.h>
#include <mbedtls/entropy.h>
#include <mbedtls/pk.h>
#include <mbedtls/ssl.h>
#include <mbedtls/ssl_ciphersuites.h>
#include <mbedtls/x509_crt.h>

#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

// Owns a linked list of certificates whose head is embedded here. A chain without certificates
// still has this head, with a raw length of 0, which is how the functions below recognise an empty
// chain.
struct TlsCertificateChain
{
    // First member: the chain's address is its head certificate's.
    mbedtls_x509_crt crt;
};

// Owns one private key. A key handle is the address of this struct, not of the mbedtls context
// inside it, and KeyOf casts it back accordingly.
struct TlsKey
{
    mbedtls_pk_context pk;
};

namespace kolvi_tls
{
    // Library codes the module interprets.
    constexpr int kPasswordRequired = -0x3C00;
    constexpr int kPasswordMismatch = -0x3B80;
    // The library returns this when verification ran to its end and found the certificate wanting.
    // VerifyWithExplicitCa therefore treats it as a verdict to be read from the flags, not as an
    // internal error.
    constexpr int kCertVerifyFailed = -0x2700;
    constexpr int kEntropySourceFailed = -0x34;
    constexpr int kRequestTooBig = -0x36;
    constexpr uint32_t kOtherReasonFlag = 0x100;

    // The gate in front of nearly every operation. A null state, a state whose magic was not set
    // by CreateErrorState and a state that already holds an error all count as not clean, so a
    // sequence of calls on one state stops doing work after the first failure.
    bool IsClean(const TlsErrorState* s)
    {
        return s != nullptr && s->magic == kTlsErrorStateMagic && s->code == TlsErrorCode::Success;
    }

    // Records an error only if none is held yet, so the first cause survives later, follow-on
    // errors. Callers can thus raise freely and test IsClean once afterwards. A null state is
    // ignored here, but IsClean then still answers false.
    void Raise(TlsErrorState* s, TlsErrorCode code, uint64_t detail = 0)
    {
        if (s != nullptr && s->code == TlsErrorCode::Success)
        {
            s->code = code;
            s->detail = detail;
        }
    }

    // Widens through a signed type first so that negative library codes keep their sign in 64
    // bits: -0x2700 becomes 0xFFFFFFFFFFFFD900, and a cast back to a signed integer gives the code
    // again.
    uint64_t Detail(int libraryCode)
    {
        return static_cast<uint64_t>(static_cast<int64_t>(libraryCode));
    }

    // The generator's codes for entropy it could not gather and for a request it refused,
    // which a draw of random bytes reports as EntropySourceFailed.
    bool IsEntropyFailure(int libraryCode)
    {
        return libraryCode == kEntropySourceFailed || libraryCode == kRequestTooBig;
    }

    TlsErrorState CleanState()
    {
        return TlsErrorState{kTlsErrorStateMagic, TlsErrorCode::Success, 0};
    }

    // Turns a handle back into a pointer. Both the invalid handle and 0 become null, so callers
    // need just one null check; any other value is taken as an address without a check and must
    // belong to a live certificate.
    mbedtls_x509_crt* CertOf(TlsHandle h)
    {
        return h == kTlsInvalidHandle || h == 0 ? nullptr : reinterpret_cast<mbedtls_x509_crt*>(h);
    }
    TlsKey* KeyOf(TlsHandle h)
    {
        return h == kTlsInvalidHandle || h == 0 ? nullptr : reinterpret_cast<TlsKey*>(h);
    }
    // The handle is the address itself: nothing is copied or counted, so the object must outlive
    // every use of its handle.
    TlsHandle HandleOf(const void* p)
    {
        return reinterpret_cast<TlsHandle>(p);
    }

    // Process-wide: the empty default CA chain and the shared random generator. The generator
    // is seeded at its first draw, and a draw while it is not seeded tries again: a failed
    // seeding is answered as the draw's failure, never with bytes from an unseeded state.
    struct TlsModuleState
    {
        mbedtls_x509_crt emptyChain;
        mbedtls_entropy_context entropy;
        mbedtls_ctr_drbg_context drbg;
        std::mutex drbgMutex;
        // Under drbgMutex, as everything below.
        bool seeded = false;
        TlsEntropySource entropySource = nullptr;
        std::string defaultKeyPassword;

        // The init calls only put the contexts into a defined empty state. No entropy is gathered
        // here, so constructing the state cannot fail; seeding waits for SeedLocked.
        TlsModuleState()
        {
            mbedtls_x509_crt_init(&emptyChain);
            mbedtls_entropy_init(&entropy);
            mbedtls_ctr_drbg_init(&drbg);
        }
        ~TlsModuleState()
        {
            // The generator goes first because its seeding handed it a callback that reaches the
            // entropy context.
            mbedtls_ctr_drbg_free(&drbg);
            mbedtls_entropy_free(&entropy);
            mbedtls_x509_crt_free(&emptyChain);
        }
        TlsModuleState(const TlsModuleState&) = delete;
        TlsModuleState& operator=(const TlsModuleState&) = delete;

        // Entropy callback of the generator, called during seeding and whenever the library
        // reseeds by itself. Both happen inside a draw, with drbgMutex held, so entropySource can
        // be read here without locking.
        static int Entropy(void* self, unsigned char* out, size_t n)
        {
            auto* m = static_cast<TlsModuleState*>(self);
            if (m->entropySource == nullptr)
                return mbedtls_entropy_func(&m->entropy, out, n);
            // The source's bool becomes a library code. The generator does not pass this code on
            // but answers with its own entropy failure code, which is the one IsEntropyFailure
            // looks for.
            return m->entropySource(out, n) ? 0 : MBEDTLS_ERR_ENTROPY_SOURCE_FAILED;
        }

        // 0 once the generator is seeded, else the library's code of the failed seeding (the
        // generator is left as freshly made, so the next draw can try again).
        int SeedLocked()
        {
            if (seeded)
                return 0;
            int r = mbedtls_ctr_drbg_seed(&drbg, &Entropy, this, nullptr, 0);
            if (r != 0)
            {
                // Free and init again, so that the next attempt starts from an empty context
                // instead of a partly seeded one.
                mbedtls_ctr_drbg_free(&drbg);
                mbedtls_ctr_drbg_init(&drbg);
                return r;
            }
            seeded = true;
            return 0;
        }

        // Needs drbgMutex held by the caller. It exists beside Random because DefaultKeyPassword
        // already holds the mutex, which is not recursive: calling Random from there would
        // deadlock.
        int RandomLocked(unsigned char* out, size_t n)
        {
            int r = SeedLocked();
            return r != 0 ? r : mbedtls_ctr_drbg_random(&drbg, out, n);
        }

        // Has the shape of the library's random callback, so CreateContext can give it to a
        // configuration with the module state as its argument. The lock lets contexts on different
        // threads draw from the one generator.
        static int Random(void* self, unsigned char* out, size_t n)
        {
            auto* m = static_cast<TlsModuleState*>(self);
            std::lock_guard<std::mutex> lock(m->drbgMutex);
            return m->RandomLocked(out, n);
        }

        // The password tried on keys that come without one: drawn once, in the UUID form, so
        // no fixed secret lives in the program. False when it cannot be drawn.
        bool DefaultKeyPassword(std::string& password)
        {
            std::lock_guard<std::mutex> lock(drbgMutex);
            if (defaultKeyPassword.empty())
            {
                unsigned char bytes[16];
                // On failure the stored password is still empty, so a later call draws again
                // instead of handing out an unfinished one.
                if (RandomLocked(bytes, sizeof bytes) != 0)
                    return false;
                static const char* hex = "0123456789abcdef";
                for (int i = 0; i < 16; ++i)
                {
                    // Dashes go in front of bytes 4, 6, 8 and 10, which groups the 32 hex digits
                    // as 8-4-4-4-12 and gives 36 characters.
                    if (i == 4 || i == 6 || i == 8 || i == 10)
                        defaultKeyPassword += '-';
                    defaultKeyPassword += hex[bytes[i] >> 4];
                    defaultKeyPassword += hex[bytes[i] & 15];
                }
                // The raw bytes would give the password away, so they are wiped from the stack
                // once they have been written out as text.
                mbedtls_platform_zeroize(bytes, sizeof bytes);
            }
            // Copied out under the lock, because Reset may clear the stored string from another
            // thread as soon as the lock is released.
            password = defaultKeyPassword;
            return true;
        }

        // Drops the generator and the default key password; the next draw seeds from `source`.
        void Reset(TlsEntropySource source)
        {
            std::lock_guard<std::mutex> lock(drbgMutex);
            mbedtls_ctr_drbg_free(&drbg);
            mbedtls_ctr_drbg_init(&drbg);
            seeded = false;
            entropySource = source;
            defaultKeyPassword.clear();
        }
    };

    // Built at the first call, which C++ makes thread-safe for a local static. Contexts keep the
    // addresses of this object and of its empty chain in their configurations, so they must not be
    // used once static destruction has begun.
    TlsModuleState& ModuleState()
    {
        static TlsModuleState state;
        return state;
    }

    bool IsBlank(char c)
    {
        return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
    }

    // Searches n bytes, not a terminated string, so it does not run past the caller's length. A
    // text shorter than the needle never enters the loop and gives null.
    const char* FindIn(const char* text, size_t n, const char* needle)
    {
        size_t m = std::strlen(needle);
        for (size_t i = 0; i + m <= n; ++i)
            if (std::memcmp(text + i, needle, m) == 0)
                return text + i;
        return nullptr;
    }

    // Decodes the first PEM block of `text` into `out` (as long as the text); its size or 0.
    size_t DecodePemBlock(const char* text, size_t length, uint8_t* out, size_t outSize, TlsErrorState* state)
    {
        // The text need not be terminated: the scan stops at the first zero byte or at `length`,
        // whichever comes first.
        size_t n = strnlen(text, length);
        const char* begin = FindIn(text, n, "-----BEGIN ");
        const char* end = FindIn(text, n, "\n-----END ");
        // Both markers are searched from the start of the text, so an END line in front of the
        // first BEGIN is rejected as a malformed block instead of giving a negative length.
        if (begin == nullptr || end == nullptr || end < begin)
        {
            Raise(state, TlsErrorCode::InvalidFormat);
            return 0;
        }
        // Steps over the label and the rest of the marker line. For "-----BEGIN CERTIFICATE-----"
        // the first loop stops at the dash after the label, the second passes the five dashes and
        // the line break, and p stands on the first Base64 character.
        const char* p = begin + std::strlen("-----BEGIN ");
        while (p < end && *p != '-')
            ++p;
        while (p < end && (*p == '-' || IsBlank(*p)))
            ++p;
        // An empty body leaves p at `end` and counts as size 0, the same failure as text that does
        // not decode. The output has room, since Base64 turns four characters into at most three
        // bytes.
        size_t size = p < end ? Base64Decode(p, static_cast<size_t>(end - p), out, outSize) : 0;
        if (size == 0)
            Raise(state, TlsErrorCode::InvalidFormat);
        return size;
    }

    TlsErrorState CreateErrorState()
    {
        return CleanState();
    }

    // The variant offered through the interface table, where callers have no library code to pass,
    // so the detail is 0. Like Raise it keeps an earlier error.
    void RaiseError(TlsErrorState* state, TlsErrorCode code)
    {
        if (state != nullptr && state->code == TlsErrorCode::Success)
        {
            state->code = code;
            state->detail = 0;
        }
    }

    // The handle refers to the caller's key without taking it over, so FreeKey on that key also
    // ends the handle.
    TlsHandle GetKeyRef(TlsKey* key, TlsErrorState* state)
    {
        if (key == nullptr)
            Raise(state, TlsErrorCode::InvalidArgument);
        return IsClean(state) ? HandleOf(key) : kTlsInvalidHandle;
    }

    // Returns a key that the caller must release with FreeKey, or null with the reason in the
    // state. A refused password is reported as InvalidPassword and any other parse failure as
    // InvalidFormat, both with the library's code as detail.
    TlsKey* ParseKeyDer(const uint8_t* data, size_t length, const char* password, size_t passwordLength,
                        TlsErrorState* state)
    {
        if (data == nullptr || length == 0)
            Raise(state, TlsErrorCode::InvalidArgument);
        if (!IsClean(state))
            return nullptr;
        // A key without a password is read with the module's drawn one, so an encrypted key
        // never opens with a password anyone could know; without entropy there is none to try.
        std::string fallback;
        // This happens before the key is looked at, so a call without a password needs entropy
        // even when the key turns out not to be encrypted. `fallback` is declared outside the
        // block because `password` points into it until the parse is over.
        if (password == nullptr || passwordLength == 0)
        {
            if (!ModuleState().DefaultKeyPassword(fallback))
            {
                Raise(state, TlsErrorCode::EntropySourceFailed);
                return nullptr;
            }
            password = fallback.c_str();
            passwordLength = fallback.size();
        }
        auto key = std::make_unique<TlsKey>();
        mbedtls_pk_init(&key->pk);
        int r = mbedtls_pk_parse_key(&key->pk, data, length, reinterpret_cast<const unsigned char*>(password),
                                     passwordLength);
        if (r != 0)
        {
            // The struct's destructor does not know about the library's allocations, so they are
            // released by hand before the unique_ptr deletes the struct.
            mbedtls_pk_free(&key->pk);
            Raise(state,
                  r == kPasswordRequired || r == kPasswordMismatch ? TlsErrorCode::InvalidPassword
                                                                   : TlsErrorCode::InvalidFormat,
                  Detail(r));
            return nullptr;
        }
        return key.release();
    }

    TlsKey* ParseKeyPem(const char* text, size_t length, const char* password, size_t passwordLength,
                        TlsErrorState* state)
    {
        if (text == nullptr || length == 0)
            Raise(state, TlsErrorCode::InvalidArgument);
        if (!IsClean(state))
            return nullptr;
        // The decoded key is shorter than its text, so a buffer of the text's length is enough and
        // size 0 can only mean a failed decode, which DecodePemBlock has already raised.
        std::vector<uint8_t> der(length);
        size_t size = DecodePemBlock(text, length, der.data(), der.size(), state);
        if (size == 0)
            return nullptr;
        TlsKey* key = ParseKeyDer(der.data(), size, password, passwordLength, state);
        // The buffer held the private key in DER form. It is wiped whether or not the parse
        // succeeded, before the vector gives its memory back.
        mbedtls_platform_zeroize(der.data(), der.size());
        return key;
    }

    void FreeKey(TlsKey* key)
    {
        if (key == nullptr)
            return;
        mbedtls_pk_free(&key->pk);
        delete key;
    }

    // Works in two calls: with a null buffer it returns the size needed, with a buffer it copies
    // and returns the size. A buffer that is too small raises BufferOverflow and nothing is
    // copied.
    size_t ExportCertificateDer(TlsHandle certificate, uint8_t* buffer, size_t bufferSize, TlsErrorState* state)
    {
        mbedtls_x509_crt* crt = CertOf(certificate);
        if (crt == nullptr || crt->raw.len == 0)
            Raise(state, TlsErrorCode::InvalidArgument);
        if (!IsClean(state))
            return 0;
        if (buffer == nullptr)
            return crt->raw.len;
        if (bufferSize < crt->raw.len)
        {
            Raise(state, TlsErrorCode::BufferOverflow);
            return 0;
        }
        std::memcpy(buffer, crt->raw.p, crt->raw.len);
        return crt->raw.len;
    }

    // A chain handle is the handle of its head certificate, so it can be passed wherever one
    // certificate is expected, and GetChainCertificate can walk on from it.
    TlsHandle GetChainRef(TlsCertificateChain* chain, TlsErrorState* state)
    {
        if (chain == nullptr)
            Raise(state, TlsErrorCode::InvalidArgument);
        return IsClean(state) ? HandleOf(&chain->crt) : kTlsInvalidHandle;
    }

    // Walks `index` links from the head, index 0 being the head itself. An index past the end, or
    // an empty chain, gives the invalid handle without raising an error, so a caller can loop
    // upwards until it gets one.
    TlsHandle GetChainCertificate(TlsHandle chain, size_t index, TlsErrorState* state)
    {
        mbedtls_x509_crt* c = CertOf(chain);
        if (c == nullptr)
            Raise(state, TlsErrorCode::InvalidArgument);
        if (!IsClean(state))
            return kTlsInvalidHandle;
        for (size_t i = 0; i < index && c != nullptr; ++i)
            c = c->next;
        return c != nullptr && c->raw.len > 0 ? HandleOf(c) : kTlsInvalidHandle;
    }

    TlsCertificateChain* CreateChain(TlsErrorState* state)
    {
        if (!IsClean(state))
            return nullptr;
        auto* chain = new TlsCertificateChain();
        mbedtls_x509_crt_init(&chain->crt);
        return chain;
    }

    // Adds one DER certificate. The library fills the empty head first and links later
    // certificates behind it, and it copies the bytes, so the caller's buffer may go away
    // afterwards.
    void AppendChainDer(TlsCertificateChain* chain, const uint8_t* data, size_t length, TlsErrorState* state)
    {
        if (chain == nullptr || data == nullptr || length == 0)
            Raise(state, TlsErrorCode::InvalidArgument);
        if (!IsClean(state))
            return;
        int r = mbedtls_x509_crt_parse_der(&chain->crt, data, length);
        if (r != 0)
            Raise(state, TlsErrorCode::InvalidFormat, Detail(r));
    }

    // Copies just the certificate named by the handle, not the ones linked behind it. A null chain
    // is caught in AppendChainDer.
    void AppendCertificate(TlsCertificateChain* chain, TlsHandle certificate, TlsErrorState* state)
    {
        mbedtls_x509_crt* crt = CertOf(certificate);
        if (crt == nullptr || crt->raw.len == 0)
        {
            Raise(state, TlsErrorCode::InvalidArgument);
            return;
        }
        AppendChainDer(chain, crt->raw.p, crt->raw.len, state);
    }

    size_t AppendChainPem(TlsCertificateChain* chain, const char* text, size_t length, TlsErrorState* state)
    {
        if (chain == nullptr || text == nullptr || length == 0)
            Raise(state, TlsErrorCode::InvalidArgument);
        if (!IsClean(state))
            return 0;
        std::vector<uint8_t> der(length);
        size_t count = 0;
        size_t n = strnlen(text, length);
        const char* from = text;
        while (true)
        {
            const char* hit = FindIn(from, n - static_cast<size_t>(from - text), "-----BEGIN ");
            if (hit == nullptr)
                break;
            // Every block gets a clean state of its own. With the caller's state, one bad block
            // would make IsClean false and keep the later blocks from being added.
            TlsErrorState local = CleanState();
            size_t size = DecodePemBlock(hit, n - static_cast<size_t>(hit - text), der.data(), der.size(), &local);
            if (size > 0)
                AppendChainDer(chain, der.data(), size, &local);
            if (IsClean(&local))
                ++count;
            else
                *state = local;
            // One character past the marker is enough for the search not to find the same one
            // again. The block's body is scanned once more but holds no marker.
            from = hit + 1;
        }
        if (count > 0)
            return count;
        // Nothing was added. Text made of blanks alone is accepted as an empty list and gives 0
        // without an error; any other character makes it InvalidFormat, unless a block's own error
        // is already held.
        for (size_t i = 0; i < length; ++i)
            if (!IsBlank(text[i]))
            {
                Raise(state, TlsErrorCode::InvalidFormat);
                return 0;
            }
        return 0;
    }

    void FreeChain(TlsCertificateChain* chain)
    {
        if (chain == nullptr)
            return;
        mbedtls_x509_crt_free(&chain->crt);
        delete chain;
    }

    // SHA-224 to SHA-512 signatures, any key and curve, RSA of at least 2048 bits.
    const mbedtls_x509_crt_profile kVerifyProfile = {
        MBEDTLS_X509_ID_FLAG(MBEDTLS_MD_SHA224) | MBEDTLS_X509_ID_FLAG(MBEDTLS_MD_SHA256) |
            MBEDTLS_X509_ID_FLAG(MBEDTLS_MD_SHA384) | MBEDTLS_X509_ID_FLAG(MBEDTLS_MD_SHA512),
        0xFFFFFFF,
        0xFFFFFFF,
        2048,
    };

    // Carries the caller's callback, its argument and the error state through the single user
    // pointer that the library passes to a verify callback, and carries the callback's verdict
    // back.
    struct VerifyAdapter
    {
        TlsCertificateVerifyCallback callback;
        void* userData;
        TlsErrorState* state;
        TlsVerifyResult result;
    };

    // The library calls this for the certificates of the chain it built. The caller's callback
    // sees the library's findings in mapped form and its verdict replaces them. An error raised in
    // the state ends the verification with a fatal code.
    int VerifyAdapterHook(void* user, mbedtls_x509_crt* crt, int, uint32_t* flags)
    {
        auto* a = static_cast<VerifyAdapter*>(user);
        a->result = a->callback(a->userData, HandleOf(crt), MapVerifyFlags(*flags), a->state);
        bool clean = IsClean(a->state);
        *flags = (a->result != kTlsVerifySuccess || !clean) ? kOtherReasonFlag : 0;
        return clean ? 0 : MBEDTLS_ERR_X509_FATAL_ERROR;
    }

    TlsVerifyResult VerifyWithExplicitCa(TlsHandle chain, TlsHandle caChain, const char* name, size_t nameLength,
                                         TlsCertificateVerifyCallback callback, void* userData, TlsErrorState* state)
    {
        mbedtls_x509_crt* c = CertOf(chain);
        mbedtls_x509_crt* ca = CertOf(caChain);
        if (c == nullptr || ca == nullptr)
            Raise(state, TlsErrorCode::InvalidArgument);
        if (!IsClean(state))
            return kTlsVerifyFatalError;
        // The library wants a terminated string, while the name arrives with a length and may lack
        // the terminator.
        std::string cname(name != nullptr ? name : "", name != nullptr ? nameLength : 0);
        uint32_t flags = 0;
        // The result starts as a fatal error, so a verification that ends before the callback has
        // run cannot be taken for a success.
        VerifyAdapter adapter{callback, userData, state, kTlsVerifyFatalError};
        int r = mbedtls_x509_crt_verify_with_profile(c, ca, nullptr, &kVerifyProfile, cname.c_str(), &flags,
                                                     callback != nullptr ? &VerifyAdapterHook : nullptr, &adapter);
        TlsVerifyResult result = callback != nullptr ? adapter.result : MapVerifyFlags(flags);
        if (r != 0 && r != kCertVerifyFailed)
            Raise(state, TlsErrorCode::InternalError, Detail(r));
        // A fatal verdict must not leave a clean state behind. When nothing else was raised, the
        // verdict came from the callback, and UserVerifyFatal says so.
        if (result == kTlsVerifyFatalError && IsClean(state))
            Raise(state, TlsErrorCode::UserVerifyFatal);
        return IsClean(state) ? result : kTlsVerifyFatalError;
    }

    // The network layer's anchors stand in for the platform trust object: they supply the
    // anchor (and any intermediate the peer left out), and the explicit check judges expiry,
    // name and trust.
    TlsVerifyResult VerifyWithSystemTrust(TlsHandle chain, const char* name, size_t nameLength,
                                          TlsCertificateVerifyCallback callback, void* userData, TlsErrorState* state)
    {
        if (CertOf(chain) == nullptr)
            Raise(state, TlsErrorCode::InvalidArgument);
        if (!IsClean(state))
            return kTlsVerifyFatalError;
        // The local shared_ptr keeps this set of anchors alive until the verification is over,
        // even if the current set is replaced meanwhile.
        std::shared_ptr<const net::TrustAnchors> anchors = net::TrustAnchors::Current();
        const mbedtls_x509_crt* ca = anchors->Chain();
        // Without anchors the shared empty chain is passed. Its handle is valid, so the check runs
        // and reports an untrusted certificate in its result, where a null chain would have been
        // refused as InvalidArgument.
        return VerifyWithExplicitCa(chain, HandleOf(ca != nullptr ? ca : &ModuleState().emptyChain), name, nameLength,
                                    callback, userData, state);
    }

    void GenerateRandomBytes(uint8_t* buffer, size_t length, TlsErrorState* state)
    {
        if (buffer == nullptr)
            Raise(state, TlsErrorCode::InvalidArgument);
        if (!IsClean(state))
            return;
        TlsModuleState& m = ModuleState();
        while (length > 0)
        {
            // Draws in pieces because the generator refuses requests above its limit. 2500 bytes
            // become draws of 1024, 1024 and 452. The lock is taken per piece, so other threads
            // can draw in between, and on a failure the earlier pieces stay in the buffer.
            size_t n = std::min<size_t>(length, 1024);
            int r = TlsModuleState::Random(&m, buffer, n);
            if (r != 0)
            {
                Raise(state, IsEntropyFailure(r) ? TlsErrorCode::EntropySourceFailed : TlsErrorCode::InternalError);
                return;
            }
            buffer += n;
            length -= n;
        }
    }
} // namespace kolvi_tls

// ---- Contexts ----

struct TlsContext
{
    // The library objects hold pointers to one another and to this context, which CreateContext
    // hands out as callback argument. The context therefore stays at its heap address and is not
    // copied or moved.
    mbedtls_ssl_context ssl;
    mbedtls_ssl_config config;
    // The context's own copies of certificate chain and key, made by CreateServerContext. The
    // configuration points at them, so they have to live as long as it does.
    mbedtls_x509_crt ownChain;
    TlsKey ownKey;
    bool haveOwnKey = false;
    mbedtls_x509_crt caChain;
    TlsStreamCallbacks callbacks{};
    bool isServer = false;
    std::string hostName;
    TlsCertificateCallback certificateCallback = nullptr;
    void* certificateUserData = nullptr;
    TlsContextVerifyCallback verifyCallback = nullptr;
    void* verifyUserData = nullptr;
    TlsTraceCallback traceCallback = nullptr;
    void* traceUserData = nullptr;
    // The verdict formed by VerifyHook, or "not done" while no peer certificate has been judged.
    // GetVerifyResult starts from it.
    TlsVerifyResult storedResult = kTlsVerifyNotDone;
    // What the stream callbacks last reported. The library passes on nothing but an int, so the
    // full error is parked here and ReadOrWrite hands it to its caller.
    TlsErrorState readState = kolvi_tls::CleanState();
    TlsErrorState writeState = kolvi_tls::CleanState();
    bool handshakeDone = false;
    bool closed = false;
    // The library keeps a pointer to this list instead of a copy, which is why it lives in the
    // context.
    std::vector<int> ciphersuites;

    TlsContext()
    {
        mbedtls_ssl_init(&ssl);
        mbedtls_ssl_config_init(&config);
        mbedtls_x509_crt_init(&ownChain);
        mbedtls_pk_init(&ownKey.pk);
        mbedtls_x509_crt_init(&caChain);
    }
    ~TlsContext()
    {
        // Released from the user to the used: the session refers to the configuration, and the
        // configuration refers to the chains and the key.
        mbedtls_ssl_free(&ssl);
        mbedtls_ssl_config_free(&config);
        mbedtls_x509_crt_free(&ownChain);
        mbedtls_pk_free(&ownKey.pk);
        mbedtls_x509_crt_free(&caChain);
    }
};

namespace kolvi_tls
{
    // Lets the library read through the caller's stream. The state is cleaned before the call so
    // that an earlier would-block is not seen again; would-block becomes the library's "want
    // read", and any other error, or a damaged magic, becomes -1.
    int ReceiveAdapter(void* user, unsigned char* buffer, size_t length)
    {
        auto* c = static_cast<TlsContext*>(user);
        c->readState = CleanState();
        size_t n = c->callbacks.read(c->callbacks.userData, buffer, length, &c->readState);
        if (c->readState.magic != kTlsErrorStateMagic)
            return -1;
        if (c->readState.code == TlsErrorCode::UserWouldBlock)
            return MBEDTLS_ERR_SSL_WANT_READ;
        if (c->readState.code != TlsErrorCode::Success)
            return -1;
        // The library takes the count as an int, so it is capped to stay positive.
        return static_cast<int>(std::min<size_t>(n, 0x7FFFFFFF));
    }

    // The sending counterpart of ReceiveAdapter, with its own state, so that a read and a write
    // which both run into trouble do not overwrite each other's report.
    int SendAdapter(void* user, const unsigned char* data, size_t length)
    {
        auto* c = static_cast<TlsContext*>(user);
        c->writeState = CleanState();
        size_t n = c->callbacks.write(c->callbacks.userData, data, length, &c->writeState);
        if (c->writeState.magic != kTlsErrorStateMagic)
            return -1;
        if (c->writeState.code == TlsErrorCode::UserWouldBlock)
            return MBEDTLS_ERR_SSL_WANT_WRITE;
        if (c->writeState.code != TlsErrorCode::Success)
            return -1;
        return static_cast<int>(std::min<size_t>(n, 0x7FFFFFFF));
    }

    // Forms the verdict on the peer. The library calls it for each certificate, but the judgement
    // is made once, at depth 0: that certificate is the head of the peer's chain, and the check
    // started from it covers the intermediates as well. The library's own flags are replaced,
    // since CreateContext gives it an empty CA chain to judge against.
    int VerifyHook(void* user, mbedtls_x509_crt* crt, int depth, uint32_t* flags)
    {
        auto* c = static_cast<TlsContext*>(user);
        if (depth > 0)
        {
            *flags = 0;
            return 0;
        }
        TlsErrorState local = CleanState();
        // A caller's callback decides in place of the system trust check, not in addition to it.
        TlsVerifyResult result = c->verifyCallback != nullptr
                                     ? c->verifyCallback(c->verifyUserData, HandleOf(crt), &local)
                                     : VerifyWithSystemTrust(HandleOf(crt), c->hostName.c_str(), c->hostName.size(),
                                                             nullptr, nullptr, &local);
        c->storedResult = result;
        // An error raised during the check outweighs whatever verdict came back, and the fatal
        // code ends the handshake.
        if (!IsClean(&local))
        {
            c->storedResult = kTlsVerifyFatalError;
            *flags = kOtherReasonFlag;
            return MBEDTLS_ERR_X509_FATAL_ERROR;
        }
        *flags = result != kTlsVerifySuccess ? kOtherReasonFlag : 0;
        return 0;
    }

    // Runs on a server when the client names the host it wants. SetCertificateCallback installs it
    // together with a non-null callback, so the callback is not tested here.
    int ServerNameHook(void* user, mbedtls_ssl_context* ssl, const unsigned char* name, size_t length)
    {
        auto* c = static_cast<TlsContext*>(user);
        TlsHandle chain = kTlsInvalidHandle, key = kTlsInvalidHandle;
        TlsErrorState local = CleanState();
        c->certificateCallback(c->certificateUserData, c, reinterpret_cast<const char*>(name), length, nullptr, 0,
                               &chain, &key, &local);
        // Chain and key are needed together; if either is missing the hook fails and the handshake
        // with it. The library stores the pointers, so the callback's objects must stay alive
        // until the handshake is over.
        if (CertOf(chain) == nullptr || KeyOf(key) == nullptr || !IsClean(&local))
            return -1;
        return mbedtls_ssl_set_hs_own_cert(ssl, CertOf(chain), &KeyOf(key)->pk);
    }

    void TraceHook(void* user, int, const char*, int, const char* text)
    {
        auto* c = static_cast<TlsContext*>(user);
        if (c->traceCallback != nullptr)
            c->traceCallback(c->traceUserData, c, text, std::strlen(text));
    }

    // Shared first half of the server and client constructors. It checks the arguments, applies
    // the library's defaults and then the module's settings, and connects the session to the
    // stream adapters. The caller owns the result and releases it with FreeContext.
    TlsContext* CreateContext(bool server, TlsProtocolRange range, TlsStreamCallbacks callbacks, TlsErrorState* state)
    {
        // Without a state there is nowhere to report an error, so no context is made.
        if (state == nullptr)
            return nullptr;
        if (static_cast<uint32_t>(range.max) < static_cast<uint32_t>(range.min) || callbacks.read == nullptr ||
            callbacks.write == nullptr)
            Raise(state, TlsErrorCode::InvalidArgument);
        if (range.min > TlsProtocol::Tls1_2)
            Raise(state, TlsErrorCode::InvalidArgument, static_cast<uint64_t>(range.min));
        if (range.max > TlsProtocol::Tls1_2)
            Raise(state, TlsErrorCode::InvalidArgument, static_cast<uint64_t>(range.max));
        if (!IsClean(state))
            return nullptr;
        auto c = std::make_unique<TlsContext>();
        c->isServer = server;
        c->callbacks = callbacks;
        int r = mbedtls_ssl_config_defaults(&c->config, server ? MBEDTLS_SSL_IS_SERVER : MBEDTLS_SSL_IS_CLIENT,
                                            MBEDTLS_SSL_TRANSPORT_STREAM, MBEDTLS_SSL_PRESET_DEFAULT);
        if (r != 0)
        {
            Raise(state, TlsErrorCode::InternalError, Detail(r));
            return nullptr;
        }
        mbedtls_ssl_conf_rng(&c->config, &TlsModuleState::Random, &ModuleState());
        // The protocol enum counts one below the library's minor version: TLS 1.2 has minor
        // version 3 and enum value 2, hence the + 1. GetProtocol subtracts it again.
        mbedtls_ssl_conf_min_version(&c->config, MBEDTLS_SSL_MAJOR_VERSION_3, static_cast<int>(range.min) + 1);
        mbedtls_ssl_conf_max_version(&c->config, MBEDTLS_SSL_MAJOR_VERSION_3, static_cast<int>(range.max) + 1);
        mbedtls_ssl_conf_ca_chain(&c->config, &ModuleState().emptyChain, nullptr);
        mbedtls_ssl_conf_verify(&c->config, &VerifyHook, c.get());
        // The session keeps a pointer to the configuration, so certificates, callbacks and cipher
        // suites set on the configuration after this call still take effect.
        r = mbedtls_ssl_setup(&c->ssl, &c->config);
        if (r != 0)
        {
            Raise(state, TlsErrorCode::InternalError, Detail(r));
            return nullptr;
        }
        mbedtls_ssl_set_bio(&c->ssl, c.get(), &SendAdapter, &ReceiveAdapter, nullptr);
        return c.release();
    }

    // Room for the DER of the largest private key the library writes.
    constexpr size_t kKeyDerCapacity = 5679;

    // The key's DER at the start of `buffer` and its size, or 0; with a null buffer only the
    // size (written into a temporary of its own).
    size_t ExportKeyDer(TlsHandle key, uint8_t* buffer, size_t bufferSize, TlsErrorState* state)
    {
        TlsKey* k = KeyOf(key);
        if (k == nullptr)
            Raise(state, TlsErrorCode::InvalidArgument);
        if (!IsClean(state))
            return 0;
        std::vector<uint8_t> own;
        if (buffer == nullptr)
        {
            own.resize(kKeyDerCapacity);
            buffer = own.data();
            bufferSize = own.size();
        }
        // The library writes the DER at the end of the buffer.
        int size = mbedtls_pk_write_key_der(&k->pk, buffer, bufferSize);
        if (size <= 0)
        {
            Raise(state,
                  size == MBEDTLS_ERR_ASN1_BUF_TOO_SMALL ? TlsErrorCode::BufferOverflow : TlsErrorCode::InternalError,
                  Detail(size));
            return 0;
        }
        // Moves the DER from the end of the buffer to its start. A key of 1200 bytes in a buffer
        // of 5679 was written at offset 4479. A longer one, say 3000 bytes at offset 2679,
        // overlaps its destination, so memmove is needed.
        std::memmove(buffer, buffer + bufferSize - static_cast<size_t>(size), static_cast<size_t>(size));
        if (!own.empty())
            mbedtls_platform_zeroize(own.data(), own.size());
        return static_cast<size_t>(size);
    }

    // Makes a server context that owns copies of the chain and the key, so the caller may free its
    // own once this returns. On any failure the unique_ptr releases the half-built context.
    TlsContext* CreateServerContext(TlsProtocolRange range, TlsStreamCallbacks callbacks, TlsHandle ownChain,
                                    TlsHandle ownKey, TlsErrorState* state)
    {
        if (ownChain == kTlsInvalidHandle || ownKey == kTlsInvalidHandle || KeyOf(ownKey) == nullptr)
        {
            Raise(state, TlsErrorCode::InvalidArgument);
            return nullptr;
        }
        std::unique_ptr<TlsContext> c(CreateContext(true, range, callbacks, state));
        if (!c)
            return nullptr;
        // Copies the chain by parsing every certificate's DER again into the context's list. The
        // length test ends the loop at once for an empty chain.
        for (mbedtls_x509_crt* n = CertOf(ownChain); n != nullptr && n->raw.len > 0; n = n->next)
        {
            int r = mbedtls_x509_crt_parse_der(&c->ownChain, n->raw.p, n->raw.len);
            if (r != 0)
            {
                Raise(state, TlsErrorCode::InternalError, Detail(r));
                return nullptr;
            }
        }
        std::vector<uint8_t> der(kKeyDerCapacity);
        // The key is copied by writing it out and parsing it again. The DER written here is not
        // encrypted, so the parse needs no password.
        size_t size = ExportKeyDer(ownKey, der.data(), der.size(), state);
        if (size == 0)
            return nullptr;
        int r = mbedtls_pk_parse_key(&c->ownKey.pk, der.data(), size, nullptr, 0);
        // Wipes the whole buffer and not just the first `size` bytes, because ExportKeyDer leaves
        // the bytes the library wrote at the end in place.
        mbedtls_platform_zeroize(der.data(), der.size());
        if (r == 0)
            r = mbedtls_ssl_conf_own_cert(&c->config, &c->ownChain, &c->ownKey.pk);
        if (r != 0)
        {
            Raise(state, TlsErrorCode::InternalError, Detail(r));
            return nullptr;
        }
        c->haveOwnKey = true;
        return IsClean(state) ? c.release() : nullptr;
    }

    TlsContext* CreateClientContext(TlsProtocolRange range, TlsStreamCallbacks callbacks, const char* hostName,
                                    size_t hostNameLength, TlsErrorState* state)
    {
        if (hostName == nullptr)
        {
            Raise(state, TlsErrorCode::InvalidArgument);
            return nullptr;
        }
        std::unique_ptr<TlsContext> c(CreateContext(false, range, callbacks, state));
        if (!c)
            return nullptr;
        // Kept in the context because VerifyHook checks the certificate against this name later,
        // and the client's certificate callback receives it too.
        c->hostName.assign(hostName, hostNameLength);
        // An empty name is passed as null, which tells the library that no host name is set.
        int r = mbedtls_ssl_set_hostname(&c->ssl, c->hostName.empty() ? nullptr : c->hostName.c_str());
        if (r != 0)
        {
            Raise(state, TlsErrorCode::InternalError, Detail(r));
            return nullptr;
        }
        mbedtls_ssl_conf_renegotiation(&c->config, MBEDTLS_SSL_RENEGOTIATION_ENABLED);
        return c.release();
    }

    void RequireClientAuthentication(TlsContext* context, TlsHandle caChain, TlsErrorState* state)
    {
        if (context == nullptr || CertOf(caChain) == nullptr || !context->isServer)
            Raise(state, TlsErrorCode::InvalidArgument);
        if (!IsClean(state))
            return;
        // Copies the authorities into the context, since the configuration keeps just a pointer to
        // them. If one fails to parse, the function returns before the configuration is switched
        // away from its previous chain.
        for (mbedtls_x509_crt* n = CertOf(caChain); n != nullptr && n->raw.len > 0; n = n->next)
        {
            int r = mbedtls_x509_crt_parse_der(&context->caChain, n->raw.p, n->raw.len);
            if (r != 0)
            {
                Raise(state, TlsErrorCode::InternalError, Detail(r));
                return;
            }
        }
        mbedtls_ssl_conf_ca_chain(&context->config, &context->caChain, nullptr);
        mbedtls_ssl_conf_authmode(&context->config, MBEDTLS_SSL_VERIFY_OPTIONAL);
    }

    void SetCertificateCallback(TlsContext* context, TlsCertificateCallback callback, void* userData,
                                TlsErrorState* state)
    {
        if (context == nullptr || callback == nullptr)
            Raise(state, TlsErrorCode::InvalidArgument);
        if (!IsClean(state))
            return;
        context->certificateCallback = callback;
        context->certificateUserData = userData;
        // A server asks the callback from ServerNameHook. A client needs no library hook:
        // ProcessHandshake calls the callback itself when the server has requested a certificate.
        if (context->isServer)
            mbedtls_ssl_conf_sni(&context->config, &ServerNameHook, context);
    }

    void SetTraceCallback(TlsContext* context, TlsTraceCallback callback, void* userData, TlsErrorState* state)
    {
        if (context == nullptr || callback == nullptr)
            Raise(state, TlsErrorCode::InvalidArgument);
        if (!IsClean(state))
            return;
        context->traceCallback = callback;
        context->traceUserData = userData;
        // The threshold is one value for the whole process, so it also applies to other contexts
        // that have a trace hook. TraceHook forwards the text and drops level, file and line.
        mbedtls_debug_set_threshold(4);
        mbedtls_ssl_conf_dbg(&context->config, &TraceHook, context);
    }

    void SetVerifyCallback(TlsContext* context, TlsContextVerifyCallback callback, void* userData, TlsErrorState* state)
    {
        if (context == nullptr || callback == nullptr)
            Raise(state, TlsErrorCode::InvalidArgument);
        if (!IsClean(state))
            return;
        // Storing the callback is enough, because CreateContext has already installed VerifyHook,
        // which looks it up when a certificate arrives. It must be set before the handshake gets
        // that far.
        context->verifyCallback = callback;
        context->verifyUserData = userData;
    }

    void SetSupportedCiphersuites(TlsContext* context, const TlsCiphersuite* suites, size_t count, TlsErrorState* state)
    {
        if (context == nullptr || suites == nullptr || count == 0)
            Raise(state, TlsErrorCode::InvalidArgument);
        // The whole list is checked before anything is stored, so a list with an invalid entry
        // leaves the earlier selection in place.
        for (size_t i = 0; IsClean(state) && i < count; ++i)
            if (suites[i] == kTlsInvalidCiphersuite)
                Raise(state, TlsErrorCode::InvalidArgument);
        if (!IsClean(state))
            return;
        context->ciphersuites.assign(suites, suites + count);
        // The library reads the list up to a 0 entry. The terminator is added before data() is
        // taken, as push_back may move the storage.
        context->ciphersuites.push_back(0);
        mbedtls_ssl_conf_ciphersuites(&context->config, context->ciphersuites.data());
    }

    // Readiness of the connection operations.
    bool Ready(TlsContext* context, TlsErrorState* state)
    {
        // Reading, writing, closing and the queries work between the end of the handshake and the
        // close: earlier they give InvalidState, later StreamClosed. An error already held by the
        // state also makes this false.
        if (context == nullptr)
            Raise(state, TlsErrorCode::InvalidArgument);
        else if (!context->handshakeDone)
            Raise(state, TlsErrorCode::InvalidState);
        else if (context->closed)
            Raise(state, TlsErrorCode::StreamClosed);
        return IsClean(state);
    }

    TlsCiphersuite GetCiphersuite(TlsContext* context, TlsErrorState* state)
    {
        if (!Ready(context, state))
            return kTlsInvalidCiphersuite;
        const char* name = mbedtls_ssl_get_ciphersuite(&context->ssl);
        // The session answers with the suite's name, so the numeric identifier is looked up from
        // it. A suite that cannot be found gives 0.
        const mbedtls_ssl_ciphersuite_t* info = name != nullptr ? mbedtls_ssl_ciphersuite_from_string(name) : nullptr;
        return info != nullptr ? static_cast<TlsCiphersuite>(info->id) : 0;
    }

    TlsProtocol GetProtocol(TlsContext* context, TlsErrorState* state)
    {
        if (!Ready(context, state))
            return TlsProtocol::Invalid;
        int minor = context->ssl.minor_ver;
        // Undoes the offset used in CreateContext: minor version 3 becomes enum value 2, TLS 1.2.
        // Versions outside 1 to 3 have no enum value here.
        return minor >= 1 && minor <= 3 ? static_cast<TlsProtocol>(minor - 1) : TlsProtocol::Invalid;
    }

    TlsVerifyResult GetVerifyResult(TlsContext* c)
    {
        uint32_t flags = mbedtls_ssl_get_verify_result(&c->ssl);
        // The library's answer while it has no verification result to give; the stored verdict,
        // initially "not done", stands in.
        if (flags == 0xFFFFFFFFu)
            return c->storedResult;
        // Bit 0x100 is the one VerifyHook sets itself, and its reason is already in storedResult,
        // so it is masked out. Flags of 0x100 give the stored result alone, while 0x108 leaves
        // 0x08, which is added to it.
        uint32_t rest = flags & ~(0x80u | 0x100u);
        return rest != 0 ? static_cast<TlsVerifyResult>(c->storedResult | MapVerifyFlags(rest)) : c->storedResult;
    }

    // Drives the handshake until it is complete, would block or fails. After a would-block the
    // library keeps its position, and the caller calls again with a clean state to go on from
    // there. The return value reports what is known about the peer so far, so the state has to be
    // checked as well. Once the handshake is done, further calls just return the result.
    TlsVerifyResult ProcessHandshake(TlsContext* context, TlsErrorState* state)
    {
        if (context == nullptr)
            Raise(state, TlsErrorCode::InvalidArgument);
        if (!IsClean(state))
            return kTlsVerifyFatalError;
        if (context->handshakeDone)
            return GetVerifyResult(context);
        while (state->magic == kTlsErrorStateMagic)
        {
            if (context->ssl.state == MBEDTLS_SSL_HANDSHAKE_OVER)
            {
                context->handshakeDone = true;
                return GetVerifyResult(context);
            }
            // Remembered so that the test below sees the moment of entering SERVER_HELLO_DONE. By
            // then a certificate request from the server has been read and the client has not yet
            // sent its own certificate; comparing both states makes the callback run once on that
            // change.
            int before = context->ssl.state;
            int r = mbedtls_ssl_handshake_step(&context->ssl);
            if (r != 0)
            {
                // Any other failure of a step, a draw without entropy among them, is the
                // library's: its code is in the detail.
                const TlsErrorCode code = r == MBEDTLS_ERR_SSL_WANT_READ || r == MBEDTLS_ERR_SSL_WANT_WRITE
                                              ? TlsErrorCode::UserWouldBlock
                                              : TlsErrorCode::InternalError;
                Raise(state, code, Detail(r));
                break;
            }
            if (!context->isServer && context->certificateCallback != nullptr &&
                before != MBEDTLS_SSL_SERVER_HELLO_DONE && context->ssl.state == MBEDTLS_SSL_SERVER_HELLO_DONE &&
                context->ssl.client_auth)
            {
                TlsHandle chain = kTlsInvalidHandle, key = kTlsInvalidHandle;
                context->certificateCallback(context->certificateUserData, context, context->hostName.c_str(),
                                             context->hostName.size(), nullptr, 0, &chain, &key, state);
                bool haveChain = CertOf(chain) != nullptr, haveKey = KeyOf(key) != nullptr;
                // A chain without a key, or a key without a chain, is an error. With neither, the
                // handshake goes on without a client certificate.
                if (haveChain != haveKey || !IsClean(state))
                {
                    context->storedResult = kTlsVerifyFatalError;
                    // Assigned directly, since Raise would keep a code that the callback had set.
                    // Any detail from the callback stays.
                    state->code = TlsErrorCode::InternalError;
                }
                else if (haveChain)
                {
                    // The library stores pointers to the chain and key and uses them in later
                    // steps, so the callback's objects must outlive the handshake.
                    int s = mbedtls_ssl_set_hs_own_cert(&context->ssl, CertOf(chain), &KeyOf(key)->pk);
                    if (s != 0)
                        Raise(state, TlsErrorCode::InternalError, Detail(s));
                }
            }
            if (!IsClean(state))
                break;
        }
        return GetVerifyResult(context);
    }

    // Common body of Read and Write; a non-null readBuffer selects reading. It returns the number
    // of bytes moved, which may be less than asked for, so callers loop over the remainder.
    size_t ReadOrWrite(TlsContext* context, uint8_t* readBuffer, const uint8_t* writeData, size_t length,
                       TlsErrorState* state)
    {
        if (!Ready(context, state))
            return 0;
        if (readBuffer == nullptr && writeData == nullptr)
        {
            Raise(state, TlsErrorCode::InvalidArgument);
            return 0;
        }
        // A zero length is answered before the library is called, so it neither touches the stream
        // nor changes the state.
        if (length == 0)
            return 0;
        // The library returns the count as an int, so a single call is limited to what an int can
        // hold.
        int n = static_cast<int>(std::min<size_t>(length, 0x7FFFFFFF));
        // The stream's own report is put into the state first, and the Raise calls below add a
        // code only if the stream reported none. A write that would block has to be repeated with
        // the same data, because the library may already hold the record it was sending.
        int r = readBuffer != nullptr ? mbedtls_ssl_read(&context->ssl, readBuffer, static_cast<size_t>(n))
                                      : mbedtls_ssl_write(&context->ssl, writeData, static_cast<size_t>(n));
        *state = readBuffer != nullptr ? context->readState : context->writeState;
        if (r >= 0)
            return static_cast<size_t>(r);
        if (r == MBEDTLS_ERR_SSL_PEER_CLOSE_NOTIFY)
        {
            // The peer has announced the end of the session. From here on Ready answers
            // StreamClosed without asking the library again.
            context->closed = true;
            Raise(state, TlsErrorCode::StreamClosed);
        }
        else if (r == MBEDTLS_ERR_SSL_WANT_READ || r == MBEDTLS_ERR_SSL_WANT_WRITE)
            Raise(state, TlsErrorCode::UserWouldBlock);
        else
            Raise(state, TlsErrorCode::InternalError, Detail(r));
        return 0;
    }

    size_t Read(TlsContext* context, uint8_t* buffer, size_t length, TlsErrorState* state)
    {
        // Tested here so that a missing buffer is reported as InvalidArgument even before the
        // handshake is done, when Ready would answer InvalidState.
        if (buffer == nullptr)
        {
            Raise(state, TlsErrorCode::InvalidArgument);
            return 0;
        }
        return ReadOrWrite(context, buffer, nullptr, length, state);
    }

    size_t Write(TlsContext* context, const uint8_t* data, size_t length, TlsErrorState* state)
    {
        if (data == nullptr)
        {
            Raise(state, TlsErrorCode::InvalidArgument);
            return 0;
        }
        return ReadOrWrite(context, nullptr, data, length, state);
    }

    void NotifyClose(TlsContext* context, TlsErrorState* state)
    {
        if (!Ready(context, state))
            return;
        // Sends the closing alert and does not wait for the peer's. `closed` is set only once the
        // alert is out, so after a would-block the call can be repeated.
        int r = mbedtls_ssl_close_notify(&context->ssl);
        if (r == 0)
            context->closed = true;
        else if (r == MBEDTLS_ERR_SSL_WANT_READ || r == MBEDTLS_ERR_SSL_WANT_WRITE)
            Raise(state, TlsErrorCode::UserWouldBlock);
        else
            Raise(state, TlsErrorCode::InternalError, Detail(r));
    }

    void FreeContext(TlsContext* context)
    {
        delete context;
    }

    // Filled by position, so the entries must stay in the order of the members of TlsInterface; a
    // new member needs its entry at the same place.
    const TlsInterface kInterface = {
        kTlsInvalidHandle,
        {TlsProtocol::Tls1_0, TlsProtocol::Tls1_2},
        &CreateErrorState,
        &RaiseError,
        &GetKeyRef,
        &ParseKeyDer,
        &ParseKeyPem,
        &FreeKey,
        &ExportCertificateDer,
        &GetChainRef,
        &GetChainCertificate,
        &CreateChain,
        &AppendCertificate,
        &AppendChainDer,
        &AppendChainPem,
        &FreeChain,
        &VerifyWithSystemTrust,
        &VerifyWithExplicitCa,
        &CreateServerContext,
        &CreateClientContext,
        &RequireClientAuthentication,
        &SetCertificateCallback,
        &SetTraceCallback,
        &SetVerifyCallback,
        &SetSupportedCiphersuites,
        &GetCiphersuite,
        &GetProtocol,
        &ProcessHandshake,
        &Read,
        &Write,
        &NotifyClose,
        &FreeContext,
        &GenerateRandomBytes,
    };
} // namespace kolvi_tls

const TlsInterface& GetTlsInterface()
{
    return kolvi_tls::kInterface;
}

// Translates the library's verification flags into the interface's result bits. The low four bits
// pass unchanged and the rest are gathered into "not done" or "unknown error". For example 0x09
// stays 0x09, and 0x104 becomes 0x04 plus the unknown-error bit.
TlsVerifyResult MapVerifyFlags(uint32_t flags)
{
    if (flags == 0)
        return kTlsVerifySuccess;
    uint32_t out = flags & 0x0F;
    if (flags & (0x40 | 0x80))
        out |= kTlsVerifyNotDone;
    if (flags & (0x10 | 0x20))
        out |= kTlsVerifyFlagUnknownError;
    for (uint32_t bit = 0x100; bit <= 0x80000; bit <<= 1)
        if (flags & bit)
            out |= kTlsVerifyFlagUnknownError;
    // Reached when just bits above 0x80000 are set. Without it such flags would map to 0 and a
    // failed check could look like a success.
    if (out == 0)
        out = kTlsVerifyFlagUnknownError;
    return static_cast<TlsVerifyResult>(out);
}

// Makes a chain holding the one certificate in `data`, for use outside the interface table. The
// caller releases it with TlsFreeChain; on every failure the chain made here is freed and null is
// returned.
TlsCertificateChain* TlsParseChainDer(const uint8_t* data, size_t length, TlsErrorState* state)
{
    TlsCertificateChain* chain = kolvi_tls::CreateChain(state);
    if (chain == nullptr)
        return nullptr;
    if (data == nullptr || length == 0)
    {
        kolvi_tls::Raise(state, TlsErrorCode::InvalidArgument);
        kolvi_tls::FreeChain(chain);
        return nullptr;
    }
    int r = mbedtls_x509_crt_parse_der(&chain->crt, data, length);
    if (r != 0)
    {
        kolvi_tls::FreeChain(chain);
        kolvi_tls::Raise(state, TlsErrorCode::InvalidFormat, kolvi_tls::Detail(r));
        return nullptr;
    }
    return chain;
}

TlsHandle TlsGetChainRef(TlsCertificateChain* chain, TlsErrorState* state)
{
    return kolvi_tls::GetChainRef(chain, state);
}

void TlsFreeChain(TlsCertificateChain* chain)
{
    kolvi_tls::FreeChain(chain);
}

// Replaces the entropy source for the whole process; null goes back to the library's own. Reset
// also drops the seeded generator and the drawn key password, so the next draw depends on the new
// source.
void SetTlsEntropySourceForTesting(TlsEntropySource source)
{
    kolvi_tls::ModuleState().Reset(source);
}

TlsEntropySource GetTlsEntropySourceForTesting()
{
    kolvi_tls::TlsModuleState& m = kolvi_tls::ModuleState();
    // Reset writes the pointer under this mutex, so it is read under it too.
    std::lock_guard<std::mutex> lock(m.drbgMutex);
    return m.entropySource;
}
