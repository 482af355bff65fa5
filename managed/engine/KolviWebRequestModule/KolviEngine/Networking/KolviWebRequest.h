#pragma once
// KolviEngine.Networking.KolviWebRequest: the managed face of one native web request. It
// creates the native request, sets URL, method and handlers while the request is modifiable,
// sends it (SendWebRequest, a wait object), reports the outcome and disposes the native
// request with the handlers it owns. Main thread only.

#include "xk/io.h"
#include "KolviEngine/Networking/DownloadHandler.h"
#include "KolviEngine/YieldInstruction.h"
#include "xk/interfaces.h"
#include "xk/object.h"

#include <cstdint>

namespace KolviEngine::Networking
{
    using xk::Ref;
    class KolviWebRequest;

    class KolviWebRequestAsyncOperation : public KolviEngine::AsyncOperation
    {
        XK_CLASS(KolviWebRequestAsyncOperation, KolviEngine::AsyncOperation)
      public:
        Ref<KolviWebRequest> m_webRequest;
        Ref<KolviWebRequest> get_webRequest() { return m_webRequest; }
    };

    class KolviWebRequest : public System::Object
    {
        XK_CLASS(KolviWebRequest, System::Object)
      public:
        enum class KolviWebRequestMethod : int32_t
        {
            Get = 0,
            Post = 1,
            Put = 2,
            Head = 3,
            Custom = 4,
        };
        // The native result codes (0 Ok ... 38 NoInternetConnection).
        enum class KolviWebRequestError : int32_t
        {
            OK = 0,
        };

        void* m_Ptr = nullptr;
        Ref<DownloadHandler> m_DownloadHandler;
        Ref<UploadHandler> m_UploadHandler;
        Ref<CertificateHandler> m_CertificateHandler;
        bool m_OwnsCertificateHandler = true;
        bool m_OwnsDownloadHandler = true;
        bool m_OwnsUploadHandler = true;

        void ctor(Ref<System::String> url, Ref<System::String> method, Ref<DownloadHandler> downloadHandler,
                  Ref<UploadHandler> uploadHandler);
        static Ref<KolviWebRequest> Get(Ref<System::String> url);
        // The text's UTF-8 bytes URL-encoded ('+' for a space); null for null.
        static Ref<System::String> EscapeURL(Ref<System::String> text);
        // Null for a null encoding, even for a text.
        static Ref<System::String> EscapeURL(Ref<System::String> text, Ref<System::Text::Encoding> encoding);

        Ref<KolviWebRequestAsyncOperation> SendWebRequest();
        void Abort();
        void Dispose();
        void Finalize() override;

        Ref<System::String> get_url();
        void set_url(Ref<System::String> value);
        void set_method(Ref<System::String> value);
        Ref<DownloadHandler> get_downloadHandler() { return m_DownloadHandler; }
        void set_downloadHandler(Ref<DownloadHandler> value);
        Ref<UploadHandler> get_uploadHandler() { return m_UploadHandler; }
        void set_uploadHandler(Ref<UploadHandler> value);
        Ref<CertificateHandler> get_certificateHandler() { return m_CertificateHandler; }
        bool get_ownsDownloadHandler() { return m_OwnsDownloadHandler; }
        void set_ownsDownloadHandler(bool v) { m_OwnsDownloadHandler = v; }
        bool get_ownsUploadHandler() { return m_OwnsUploadHandler; }
        void set_ownsUploadHandler(bool v) { m_OwnsUploadHandler = v; }
        bool get_ownsCertificateHandler() { return m_OwnsCertificateHandler; }
        void set_ownsCertificateHandler(bool v) { m_OwnsCertificateHandler = v; }
        bool get_isModifiable();
        bool get_isDone();
        // The body's bytes received so far.
        uint64_t get_downloadedBytes();
        bool get_isNetworkError();
        bool get_isHttpError();
        int64_t get_responseCode();
        // Null without an error; the HTTP status line for an HTTP error; else the web error text.
        Ref<System::String> get_error();
        // The reason phrase of an HTTP status code.
        static Ref<System::String> StatusText(int64_t code);

      private:
        void DisposeHandlers();
        // Raises InvalidOperationException for a failed native setter.
        void Check(int32_t result);
        void RequireModifiable();
    };
} // namespace KolviEngine::Networking
