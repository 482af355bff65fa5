/*
 * Wraps one native web request in a managed object, from creation through sending to release. The
 * constructor creates the native request and runs the URL, method and handler setters, which throw
 * once the request is no longer modifiable. SendWebRequest starts the transfer and returns an
 * operation that points back to the request; the state getters and get_error then ask the native
 * side for the outcome. Dispose, also reached through the finalizer, disposes the owned handlers
 * and releases the native request. Native setters answer with a result code, which Check turns
 * into an exception.
 */
#include "KolviEngine/Networking/KolviWebRequest.h"

#include "KolviEngine/Networking/WebRequestUtils.h"
#include "KolviEngine/WWW.h"

#include "xk/icall.h"
#include "xk/register.h"
#include "xk/string.h"

using namespace xk::literals;
using Method = KolviEngine::Networking::KolviWebRequest::KolviWebRequestMethod;
using WebError = KolviEngine::Networking::KolviWebRequest::KolviWebRequestError;

// clang-format off
XK_BEGIN_ENUM(KolviEngine::Networking::KolviWebRequest::KolviWebRequestMethod, "KolviEngine.KolviWebRequestModule.dll", "", "KolviWebRequestMethod", xk::TA_NestedPublic)
    XK_NESTED_IN(KolviEngine::Networking::KolviWebRequest)
    XK_ENUM_VALUE(Get) XK_ENUM_VALUE(Post) XK_ENUM_VALUE(Put) XK_ENUM_VALUE(Head) XK_ENUM_VALUE(Custom)
XK_END_CLASS()
XK_BEGIN_ENUM(KolviEngine::Networking::KolviWebRequest::KolviWebRequestError, "KolviEngine.KolviWebRequestModule.dll", "", "KolviWebRequestError", xk::TA_NestedPublic)
    XK_NESTED_IN(KolviEngine::Networking::KolviWebRequest)
    XK_ENUM_VALUE(OK)
XK_END_CLASS()
XK_BEGIN_CLASS(KolviEngine::Networking::KolviWebRequestAsyncOperation, "KolviEngine.KolviWebRequestModule.dll", "KolviEngine.Networking", "KolviWebRequestAsyncOperation", xk::TA_Public)
    XK_FIELD(m_webRequest, xk::FA_Private)
    XK_METHOD(get_webRequest, xk::MA_Public | xk::MA_SpecialName)
XK_END_CLASS()
XK_BEGIN_CLASS(KolviEngine::Networking::KolviWebRequest, "KolviEngine.KolviWebRequestModule.dll", "KolviEngine.Networking", "KolviWebRequest", xk::TA_Public)
    XK_FIELD(m_Ptr, xk::FA_Assembly)
    XK_FIELD(m_DownloadHandler, xk::FA_Assembly)
    XK_FIELD(m_UploadHandler, xk::FA_Assembly)
    XK_FIELD(m_CertificateHandler, xk::FA_Assembly)
    XK_FIELD(m_OwnsCertificateHandler, xk::FA_Private)
    XK_FIELD(m_OwnsDownloadHandler, xk::FA_Private)
    XK_FIELD(m_OwnsUploadHandler, xk::FA_Private)
    XK_CTOR_SIG(void(Ref<System::String>, Ref<System::String>, Ref<KolviEngine::Networking::DownloadHandler>, Ref<KolviEngine::Networking::UploadHandler>))
    XK_FINALIZER()
    XK_STATIC_METHOD_SIG(Get, Ref<KolviEngine::Networking::KolviWebRequest>(Ref<System::String>), xk::MA_Public)
    XK_STATIC_METHOD_SIG(EscapeURL, Ref<System::String>(Ref<System::String>), xk::MA_Public)
    XK_STATIC_METHOD_SIG(EscapeURL, Ref<System::String>(Ref<System::String>, Ref<System::Text::Encoding>), xk::MA_Public)
    XK_METHOD(SendWebRequest, xk::MA_Public)
    XK_METHOD(Abort, xk::MA_Public)
    XK_METHOD(Dispose, xk::MA_Public)
    XK_METHOD(get_url, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_url, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_method, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_downloadHandler, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_downloadHandler, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_uploadHandler, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_uploadHandler, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_certificateHandler, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_ownsDownloadHandler, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_ownsDownloadHandler, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_ownsUploadHandler, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_ownsUploadHandler, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_ownsCertificateHandler, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_ownsCertificateHandler, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_isModifiable, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_isDone, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_downloadedBytes, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_isNetworkError, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_isHttpError, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_responseCode, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_error, xk::MA_Public | xk::MA_SpecialName)
XK_INTERNAL_CALLS()
    XK_INTERNAL_CALL(Create, "KolviEngine.Networking.KolviWebRequest::Create()", void*())
    XK_INTERNAL_CALL(Release, "KolviEngine.Networking.KolviWebRequest::Release()", void(Ref<Self>))
    XK_INTERNAL_CALL(BeginWebRequest, "KolviEngine.Networking.KolviWebRequest::BeginWebRequest()", Ref<KolviEngine::Networking::KolviWebRequestAsyncOperation>(Ref<Self>))
    XK_INTERNAL_CALL(Abort, "KolviEngine.Networking.KolviWebRequest::Abort()", void(Ref<Self>))
    XK_INTERNAL_CALL(SetMethod, "KolviEngine.Networking.KolviWebRequest::SetMethod(KolviEngine.Networking.KolviWebRequest/KolviWebRequestMethod)", int32_t(Ref<Self>, int32_t))
    XK_INTERNAL_CALL(SetCustomMethod, "KolviEngine.Networking.KolviWebRequest::SetCustomMethod(System.String)", int32_t(Ref<Self>, Ref<System::String>))
    XK_INTERNAL_CALL(GetError, "KolviEngine.Networking.KolviWebRequest::GetError()", int32_t(Ref<Self>))
    XK_INTERNAL_CALL(GetUrl, "KolviEngine.Networking.KolviWebRequest::GetUrl()", Ref<System::String>(Ref<Self>))
    XK_INTERNAL_CALL(SetUrl, "KolviEngine.Networking.KolviWebRequest::SetUrl(System.String)", int32_t(Ref<Self>, Ref<System::String>))
    XK_INTERNAL_CALL(get_responseCode, "KolviEngine.Networking.KolviWebRequest::get_responseCode()", int64_t(Ref<Self>))
    XK_INTERNAL_CALL(get_isModifiable, "KolviEngine.Networking.KolviWebRequest::get_isModifiable()", int32_t(Ref<Self>))
    XK_INTERNAL_CALL(get_isDone, "KolviEngine.Networking.KolviWebRequest::get_isDone()", int32_t(Ref<Self>))
    XK_INTERNAL_CALL(get_downloadedBytes, "KolviEngine.Networking.KolviWebRequest::get_downloadedBytes()", uint64_t(Ref<Self>))
    XK_INTERNAL_CALL(get_isNetworkError, "KolviEngine.Networking.KolviWebRequest::get_isNetworkError()", int32_t(Ref<Self>))
    XK_INTERNAL_CALL(get_isHttpError, "KolviEngine.Networking.KolviWebRequest::get_isHttpError()", int32_t(Ref<Self>))
    XK_INTERNAL_CALL(SetUploadHandler, "KolviEngine.Networking.KolviWebRequest::SetUploadHandler(KolviEngine.Networking.UploadHandler)", int32_t(Ref<Self>, Ref<KolviEngine::Networking::UploadHandler>))
    XK_INTERNAL_CALL(SetDownloadHandler, "KolviEngine.Networking.KolviWebRequest::SetDownloadHandler(KolviEngine.Networking.DownloadHandler)", int32_t(Ref<Self>, Ref<KolviEngine::Networking::DownloadHandler>))
    XK_INTERNAL_CALL(GetWebErrorString, "KolviEngine.Networking.KolviWebRequest::GetWebErrorString(KolviEngine.Networking.KolviWebRequest/KolviWebRequestError)", Ref<System::String>(int32_t))
    XK_INTERNAL_CALL(GetHTTPStatusString, "KolviEngine.Networking.KolviWebRequest::GetHTTPStatusString(System.Int64)", Ref<System::String>(int64_t))
XK_END_CLASS()
    // clang-format on

    namespace KolviEngine::Networking
{
    void KolviWebRequest::ctor(Ref<System::String> url, Ref<System::String> method,
                               Ref<DownloadHandler> downloadHandler, Ref<UploadHandler> uploadHandler)
    {
        // Create has to come first: the four setters below ask the native request whether it is
        // modifiable before they do anything else.
        m_Ptr = XK_CALL(Create)();
        // A new request owns its handlers, so Dispose disposes them too unless the caller clears
        // the matching flag first.
        m_OwnsCertificateHandler = true;
        m_OwnsDownloadHandler = true;
        m_OwnsUploadHandler = true;
        set_url(url);
        set_method(method);
        set_downloadHandler(downloadHandler);
        set_uploadHandler(uploadHandler);
    }

    Ref<KolviWebRequest> KolviWebRequest::Get(Ref<System::String> url)
    {
        // The explicit Ref<DownloadHandler> gives the new buffer handler the parameter type of the
        // constructor; the null upload handler leaves the request without a body source.
        return xk::New<KolviWebRequest>(url, u"GET"_s, Ref<DownloadHandler>(xk::New<DownloadHandlerBuffer>()),
                                        Ref<UploadHandler>());
    }

    Ref<System::String> KolviWebRequest::EscapeURL(Ref<System::String> text)
    {
        // The escaping itself lives in WWW, so both entry points give the same text.
        return KolviEngine::WWW::EscapeURL(text);
    }

    Ref<System::String> KolviWebRequest::EscapeURL(Ref<System::String> text, Ref<System::Text::Encoding> encoding)
    {
        return KolviEngine::WWW::EscapeURL(text, encoding);
    }

    void KolviWebRequest::RequireModifiable()
    {
        // The native request decides when it stops being modifiable, so there is no managed flag
        // that could fall out of step with it. The setters call this before they look at their
        // value: a request already sent gives InvalidOperationException even for a null method
        // name.
        if (!get_isModifiable())
            xk::Throw(xk::New<System::InvalidOperationException>(
                u"KolviWebRequest has already been sent and its properties can no longer be changed"_s));
    }

    void KolviWebRequest::Check(int32_t result)
    {
        // The result is a KolviWebRequestError code, where 0 is OK. For other codes the native
        // error text becomes the exception message.
        if (result != 0)
            xk::Throw(xk::New<System::InvalidOperationException>(XK_CALL(GetWebErrorString)(result)));
    }

    Ref<KolviWebRequestAsyncOperation> KolviWebRequest::SendWebRequest()
    {
        Ref<KolviWebRequestAsyncOperation> op = XK_CALL(BeginWebRequest)(this);
        // The back reference lets code that holds just the operation reach its request. A null
        // operation is passed on to the caller as it is.
        if (op.raw())
            op->m_webRequest = this;
        return op;
    }

    void KolviWebRequest::Abort()
    {
        XK_CALL(Abort)(this);
    }

    void KolviWebRequest::DisposeHandlers()
    {
        // The three handlers are tested separately, each by its own flag and for null. Clearing
        // ownsDownloadHandler, for example, lets a caller go on using that handler after the
        // request is disposed. The fields keep their references, so a later Dispose of the request
        // calls the owned handlers' Dispose again.
        if (m_OwnsDownloadHandler && m_DownloadHandler.raw())
            m_DownloadHandler->Dispose();
        if (m_OwnsUploadHandler && m_UploadHandler.raw())
            m_UploadHandler->Dispose();
        if (m_OwnsCertificateHandler && m_CertificateHandler.raw())
            m_CertificateHandler->Dispose();
    }

    void KolviWebRequest::Dispose()
    {
        // This stands outside the pointer test, so it also runs on a repeated Dispose; the Dispose
        // of an owned handler has to bear more than one call.
        DisposeHandlers();
        if (m_Ptr != nullptr)
        {
            // The order matters: Abort needs the native request that Release gives up. Setting
            // m_Ptr to null afterwards makes a second call, such as the finalizer's after an
            // explicit Dispose, skip this block and not release twice.
            XK_CALL(Abort)(this);
            XK_CALL(Release)(this);
            m_Ptr = nullptr;
        }
    }

    void KolviWebRequest::Finalize()
    {
        // Covers a request that nobody disposed. After an explicit Dispose the pointer is null and
        // the native part is left alone.
        Dispose();
    }

    Ref<System::String> KolviWebRequest::get_url()
    {
        return XK_CALL(GetUrl)(this);
    }

    void KolviWebRequest::set_url(Ref<System::String> value)
    {
        RequireModifiable();
        // Every URL is normalised against the local base: a bare host name gets a scheme, a
        // path becomes an address on localhost.
        Ref<System::String> url = KolviEngineInternal::WebRequestUtils::NormalizeInitialUrl(
            value.raw() ? value : System::String::Empty, u"http://localhost/"_s);
        Check(XK_CALL(SetUrl)(this, url));
    }

    void KolviWebRequest::set_method(Ref<System::String> value)
    {
        RequireModifiable();
        if (System::String::IsNullOrEmpty(value))
            xk::Throw(xk::New<System::ArgumentException>(
                u"Cannot set a KolviWebRequest's method to an empty or null string"_s));
        // Upper-casing makes the method name case-insensitive: "get" finds the GET entry below.
        // The invariant form keeps the result independent of the user's culture; Turkish casing
        // rules, for instance, do not map "i" to "I".
        Ref<System::String> upper = value->ToUpperInvariant();
        // Pairs the names that have a native code of their own with that code. Method::Custom has
        // no entry because such a method is sent by name.
        struct
        {
            Ref<System::String> name;
            Method method;
        } known[] = {
            {u"GET"_s, Method::Get}, {u"POST"_s, Method::Post}, {u"PUT"_s, Method::Put}, {u"HEAD"_s, Method::Head}};
        // op_Equality compares the characters and not the references, so a freshly upper-cased
        // string matches the literal.
        for (const auto& k : known)
            if (System::String::op_Equality(upper, k.name))
            {
                Check(XK_CALL(SetMethod)(this, int32_t(k.method)));
                return;
            }
        // A name outside the table goes over as text in its upper-case form: "patch" becomes
        // "PATCH".
        Check(XK_CALL(SetCustomMethod)(this, upper));
    }

    void KolviWebRequest::set_downloadHandler(Ref<DownloadHandler> value)
    {
        RequireModifiable();
        // The field changes after the native side has accepted the handler. If Check throws, the
        // getter and DisposeHandlers still see the previous one, in step with the native request.
        // Null is let through and means no handler.
        Check(XK_CALL(SetDownloadHandler)(this, value));
        m_DownloadHandler = value;
    }

    void KolviWebRequest::set_uploadHandler(Ref<UploadHandler> value)
    {
        RequireModifiable();
        // Same order as for the download handler: a refused handler leaves m_UploadHandler as it
        // was.
        Check(XK_CALL(SetUploadHandler)(this, value));
        m_UploadHandler = value;
    }

    bool KolviWebRequest::get_isModifiable()
    {
        // The internal call is registered with an int32_t result, so the flag is compared with
        // zero here, as in the other boolean getters below.
        return XK_CALL(get_isModifiable)(this) != 0;
    }
    bool KolviWebRequest::get_isDone()
    {
        return XK_CALL(get_isDone)(this) != 0;
    }
    uint64_t KolviWebRequest::get_downloadedBytes()
    {
        return XK_CALL(get_downloadedBytes)(this);
    }
    bool KolviWebRequest::get_isNetworkError()
    {
        return XK_CALL(get_isNetworkError)(this) != 0;
    }
    bool KolviWebRequest::get_isHttpError()
    {
        return XK_CALL(get_isHttpError)(this) != 0;
    }
    int64_t KolviWebRequest::get_responseCode()
    {
        return XK_CALL(get_responseCode)(this);
    }

    Ref<System::String> KolviWebRequest::StatusText(int64_t code)
    {
        // Needs no request, since the native lookup takes just the code.
        return XK_CALL(GetHTTPStatusString)(code);
    }

    Ref<System::String> KolviWebRequest::get_error()
    {
        // Null is the sign of success, and also the answer while neither error flag is set, so it
        // does not prove that the request has finished; get_isDone tells that.
        if (!get_isNetworkError() && !get_isHttpError())
            return nullptr;
        // The HTTP test comes before the web error text, so the status line wins if both flags are
        // set.
        if (get_isHttpError())
        {
            int64_t code = get_responseCode();
            // Code 404 gives "HTTP/1.1 404 " followed by the native reason phrase. The "HTTP/1.1"
            // part is fixed text and says nothing about the protocol the server used.
            return System::String::Concat(u"HTTP/1.1 "_s, xk::NewStringUtf8(std::to_string(code).c_str()),
                                          System::String::Concat(u" "_s, XK_CALL(GetHTTPStatusString)(code)));
        }
        // Reached for a network error without an HTTP error. The text comes from the same native
        // lookup that Check uses for its messages.
        return XK_CALL(GetWebErrorString)(XK_CALL(GetError)(this));
    }
} // namespace KolviEngine::Networking
