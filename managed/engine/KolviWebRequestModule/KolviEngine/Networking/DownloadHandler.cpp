#include "KolviEngine/Networking/DownloadHandler.h"

#include "xk/icall.h"
#include "xk/register.h"
#include "xk/string.h"

using namespace xk::literals;

// clang-format off
XK_BEGIN_CLASS(KolviEngine::Networking::DownloadHandler, "KolviEngine.KolviWebRequestModule.dll", "KolviEngine.Networking", "DownloadHandler", xk::TA_Public)
    XK_FIELD(m_Ptr, xk::FA_Assembly)
    XK_CTOR()
    XK_FINALIZER()
    XK_METHOD(Dispose, xk::MA_Public)
    XK_METHOD(get_data, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_text, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(GetData, xk::MA_Family | xk::MA_Virtual)
    XK_METHOD(GetText, xk::MA_Family | xk::MA_Virtual)
XK_INTERNAL_CALLS()
    XK_INTERNAL_CALL(Release, "KolviEngine.Networking.DownloadHandler::Release()", void(Ref<Self>))
    XK_INTERNAL_CALL(GetContentType, "KolviEngine.Networking.DownloadHandler::GetContentType()", Ref<System::String>(Ref<Self>))
    XK_INTERNAL_CALL(InternalGetByteArray, "KolviEngine.Networking.DownloadHandler::InternalGetByteArray(KolviEngine.Networking.DownloadHandler)", Ref<xk::Array<uint8_t>>(Ref<Self>))
XK_END_CLASS()
XK_BEGIN_CLASS(KolviEngine::Networking::DownloadHandlerBuffer, "KolviEngine.KolviWebRequestModule.dll", "KolviEngine.Networking", "DownloadHandlerBuffer", xk::TA_Public | xk::TA_Sealed)
    XK_CTOR()
    XK_METHOD(GetData, xk::MA_Family | xk::MA_Virtual)
XK_INTERNAL_CALLS()
    XK_INTERNAL_CALL(Create, "KolviEngine.Networking.DownloadHandlerBuffer::Create(KolviEngine.Networking.DownloadHandlerBuffer)", void*(Ref<Self>))
XK_END_CLASS()
XK_BEGIN_CLASS(KolviEngine::Networking::UploadHandler, "KolviEngine.KolviWebRequestModule.dll", "KolviEngine.Networking", "UploadHandler", xk::TA_Public)
    XK_FIELD(m_Ptr, xk::FA_Assembly)
    XK_FINALIZER()
    XK_METHOD(Dispose, xk::MA_Public)
XK_INTERNAL_CALLS()
    XK_INTERNAL_CALL(Release, "KolviEngine.Networking.UploadHandler::Release()", void(Ref<Self>))
XK_END_CLASS()
XK_BEGIN_CLASS(KolviEngine::Networking::CertificateHandler, "KolviEngine.KolviWebRequestModule.dll", "KolviEngine.Networking", "CertificateHandler", xk::TA_Public)
    XK_FIELD(m_Ptr, xk::FA_Assembly)
    XK_FINALIZER()
    XK_METHOD(Dispose, xk::MA_Public)
    XK_METHOD(ValidateCertificate, xk::MA_Family | xk::MA_Virtual)
    XK_METHOD(ValidateCertificateNative, xk::MA_Assembly)
XK_INTERNAL_CALLS()
    XK_INTERNAL_CALL(Release, "KolviEngine.Networking.CertificateHandler::Release()", void(Ref<Self>))
XK_END_CLASS()
// clang-format on

namespace KolviEngine::Networking
{
    namespace
    {
        bool SameNoCase(char16_t a, char b) { return (a >= u'A' && a <= u'Z' ? a + 32 : a) == b; }
    }

    void DownloadHandler::Dispose()
    {
        if (m_Ptr != nullptr)
        {
            XK_CALL(Release)(this);
            m_Ptr = nullptr;
        }
    }

    void DownloadHandler::Finalize() { Dispose(); }

    Ref<System::String> DownloadHandler::GetContentType() { return XK_CALL(GetContentType)(this); }

    Ref<xk::Array<uint8_t>> DownloadHandler::InternalGetByteArray(Ref<DownloadHandler> handler)
    {
        return XK_CALL(InternalGetByteArray)(handler);
    }

    Ref<System::String> DownloadHandler::GetText()
    {
        Ref<xk::Array<uint8_t>> bytes = GetData();
        if (!bytes.raw() || bytes->get_Length() == 0)
            return System::String::Empty;
        // Any charset parameter other than UTF-8 or US-ASCII is read as UTF-8 all the same.
        (void)SameNoCase;
        return xk::NewStringUtf8(reinterpret_cast<const char*>(&(*bytes)[0]), size_t(bytes->get_Length()));
    }

    void DownloadHandlerBuffer::ctor()
    {
        DownloadHandler::ctor();
        m_Ptr = XK_CALL(Create)(this);
    }

    void UploadHandler::Dispose()
    {
        if (m_Ptr != nullptr)
        {
            XK_CALL(Release)(this);
            m_Ptr = nullptr;
        }
    }

    void UploadHandler::Finalize() { Dispose(); }

    void CertificateHandler::Dispose()
    {
        if (m_Ptr != nullptr)
        {
            XK_CALL(Release)(this);
            m_Ptr = nullptr;
        }
    }

    void CertificateHandler::Finalize() { Dispose(); }
} // namespace KolviEngine::Networking
