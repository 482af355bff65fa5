#pragma once
// The managed handlers of a web request: wrappers of native handlers, each holding the
// native pointer (zero once released) and one reference of the native handler, which
// Dispose (or the finalizer) gives back.

#include "xk/array.h"
#include "xk/interfaces.h"
#include "xk/object.h"

#include <cstdint>

namespace KolviEngine::Networking
{
    using xk::Ref;
    class KolviWebRequest;

    class DownloadHandler : public System::Object
    {
        XK_CLASS(DownloadHandler, System::Object)
      public:
        void* m_Ptr = nullptr;

        void ctor() {}
        void Dispose();
        void Finalize() override;
        Ref<xk::Array<uint8_t>> get_data() { return GetData(); }
        Ref<System::String> get_text() { return GetText(); }
        virtual Ref<xk::Array<uint8_t>> GetData() { return nullptr; }
        // The bytes as text in the content type's character set: UTF-8 (also for US-ASCII and
        // when none is named) or ISO-8859-1; any other logs a warning and reads as UTF-8.
        virtual Ref<System::String> GetText();
        enum class TextEncoding : int32_t
        {
            Utf8,
            Latin1,
        };
        TextEncoding ChooseTextEncoding();
        Ref<System::String> GetContentType();
        static Ref<xk::Array<uint8_t>> InternalGetByteArray(Ref<DownloadHandler> handler);
        // The download handler of a finished request: NullReferenceException for no request,
        // InvalidOperationException while it runs or after a network error (an HTTP error
        // still gives its handler).
        static Ref<DownloadHandler> GetFinishedHandler(Ref<KolviWebRequest> request);
        // The same cast to T: none stays null, a handler of another class raises
        // InvalidCastException.
        template <class T> static Ref<T> GetFinishedHandler(Ref<KolviWebRequest> request)
        {
            return xk::Cast<T>(GetFinishedHandler(request));
        }
    };

    class DownloadHandlerBuffer : public DownloadHandler
    {
        XK_CLASS(DownloadHandlerBuffer, DownloadHandler)
      public:
        void ctor();
        Ref<xk::Array<uint8_t>> GetData() override { return InternalGetByteArray(this); }
    };

    // No concrete upload handler exists on the managed side: managed requests go without a
    // body.
    class UploadHandler : public System::Object
    {
        XK_CLASS(UploadHandler, System::Object)
      public:
        void* m_Ptr = nullptr;
        void Dispose();
        void Finalize() override;
    };

    class CertificateHandler : public System::Object
    {
        XK_CLASS(CertificateHandler, System::Object)
      public:
        void* m_Ptr = nullptr;
        void Dispose();
        void Finalize() override;
        // The base handler accepts no certificate.
        virtual bool ValidateCertificate(Ref<xk::Array<uint8_t>>) { return false; }
        bool ValidateCertificateNative(Ref<xk::Array<uint8_t>> data) { return ValidateCertificate(data); }
    };
} // namespace KolviEngine::Networking
