// The bytes as a PEM text of chains and keys, and as one DER certificate and key; whatever
// parses is walked and exported again.
#include "Modules/TLS/TlsInterface.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace
{
    // Exports at most eight certificates, then verifies the chain with itself as the CA list. The
    // chain stays owned by the caller, which frees it afterwards.
    void Walk(const TlsInterface& t, TlsCertificateChain* chain)
    {
        TlsErrorState s = t.CreateErrorState();
        TlsHandle ref = t.GetChainRef(chain, &s);
        for (size_t i = 0; i < 8; ++i)
        {
            TlsHandle cert = t.GetChainCertificate(ref, i, &s);
            if (cert == kTlsInvalidHandle)
                break;
            // The call with a null buffer yields the size to allocate; the second call fills that
            // buffer.
            size_t size = t.ExportCertificateDer(cert, nullptr, 0, &s);
            std::vector<uint8_t> der(size);
            t.ExportCertificateDer(cert, der.data(), der.size(), &s);
        }
        // A fresh state keeps whatever the loop left in s out of the verification.
        TlsErrorState v = t.CreateErrorState();
        t.VerifyWithExplicitCa(ref, ref, "localhost", 9, nullptr, nullptr, &v);
    }
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const TlsInterface& t = GetTlsInterface();
    std::string text(reinterpret_cast<const char*>(data), size);

    TlsErrorState s = t.CreateErrorState();
    TlsCertificateChain* chain = t.CreateChain(&s);
    t.AppendChainPem(chain, text.c_str(), text.size(), &s);
    // The append's outcome is not checked, so Walk must also cope with a chain that is empty or
    // only partly filled.
    Walk(t, chain);
    t.FreeChain(chain);

    TlsErrorState d = t.CreateErrorState();
    if (TlsCertificateChain* der = TlsParseChainDer(data, size, &d))
    {
        Walk(t, der);
        TlsFreeChain(der);
    }

    TlsErrorState k = t.CreateErrorState();
    // The parse result goes straight to FreeKey, so a refused key's handle takes that path too.
    t.FreeKey(t.ParseKeyPem(text.c_str(), text.size(), "pw", 2, &k));
    TlsErrorState kd = t.CreateErrorState();
    t.FreeKey(t.ParseKeyDer(data, size, nullptr, 0, &kd));
    return 0;
}
