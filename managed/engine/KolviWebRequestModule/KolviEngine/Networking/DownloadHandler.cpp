/*
 * Ties the managed web request handlers to their native counterparts and turns downloaded bytes
 * into text. A buffer handler creates its native side in its constructor, and Dispose or the
 * finalizer releases it through m_Ptr, which is null when there is nothing to release. Reading
 * text fetches the bytes through the virtual GetData, picks an encoding from the content type and
 * builds a managed string. GetFinishedHandler is the checked way from a request to its handler.
 */
#include "KolviEngine/Networking/DownloadHandler.h"

#include "KolviEngine/Networking/KolviWebRequest.h"

#include "xk/icall.h"
#include "xk/register.h"
#include "xk/string.h"
#include "xk/utf8.h"
#include "KolviEngine/Debug.h"

#include <string>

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
    XK_STATIC_METHOD_SIG(GetFinishedHandler, Ref<KolviEngine::Networking::DownloadHandler>(Ref<KolviEngine::Networking::KolviWebRequest>), xk::MA_Family)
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

    // May be called repeatedly: after the first release m_Ptr is null and later calls, including
    // the finalizer's, do nothing.
    void DownloadHandler::Dispose()
    {
        if (m_Ptr != nullptr)
        {
            // The call receives the object, not the pointer, so m_Ptr is cleared only after it
            // returns.
            XK_CALL(Release)(this);
            m_Ptr = nullptr;
        }
    }

    void DownloadHandler::Finalize()
    {
        Dispose();
    }

    Ref<System::String> DownloadHandler::GetContentType()
    {
        return XK_CALL(GetContentType)(this);
    }

    // Takes the handler as an argument because the internal call is static on the managed side;
    // DownloadHandlerBuffer passes itself.
    Ref<xk::Array<uint8_t>> DownloadHandler::InternalGetByteArray(Ref<DownloadHandler> handler)
    {
        return XK_CALL(InternalGetByteArray)(handler);
    }

    // Finds the charset in the content type by plain text search. For text/html;
    // Charset="ISO-8859-1"; x=1 the header is lowered, the part after the equals sign is cut at
    // the semicolon, and trimming leaves iso-8859-1, so the answer is Latin1. A missing type,
    // charset or equals sign gives UTF-8.
    DownloadHandler::TextEncoding DownloadHandler::ChooseTextEncoding()
    {
        Ref<System::String> type = GetContentType();
        if (!type.raw() || type->get_Length() == 0)
            return TextEncoding::Utf8;
        const std::string text = xk::Utf8Of(type);
        std::string lower;
        // Lowers A to Z only, independent of the locale, so that the header's spelling does not
        // matter in the searches and comparisons below.
        for (char c : text)
            lower += (c >= 'A' && c <= 'Z') ? char(c + 32) : c;
        size_t at = lower.find("charset");
        if (at == std::string::npos)
            return TextEncoding::Utf8;
        // Searches from the charset word onwards, so an equals sign of an earlier parameter is not
        // taken.
        size_t eq = lower.find('=', at);
        if (eq == std::string::npos)
            return TextEncoding::Utf8;
        std::string name = lower.substr(eq + 1);
        size_t semicolon = name.find(';');
        if (semicolon != std::string::npos)
            name = name.substr(0, semicolon);
        auto trim = [](std::string& s, const char* chars)
        {
            // When the string holds nothing but the given characters, the first search finds no
            // position and the result is empty; otherwise e is the last character kept, hence the
            // + 1.
            size_t b = s.find_first_not_of(chars), e = s.find_last_not_of(chars);
            s = b == std::string::npos ? std::string() : s.substr(b, e - b + 1);
        };
        trim(name, " \t");
        trim(name, "'\"");
        // Blanks are trimmed again because removing the quotes can expose blanks that stood inside
        // them.
        trim(name, " \t");
        if (name == "utf-8" || name == "utf8" || name == "us-ascii" || name == "ascii")
            return TextEncoding::Utf8;
        if (name == "iso-8859-1" || name == "latin1" || name == "latin-1")
            return TextEncoding::Latin1;
        // An empty name, as left by a charset with nothing after the equals sign, also ends up
        // here. The name is shown in its lowered form.
        Debug::LogWarning(System::String::Concat(xk::NewStringUtf8(("Unsupported encoding '" + name + "'").c_str()),
                                                 xk::NewStringUtf8(": the text is read as UTF-8")));
        return TextEncoding::Utf8;
    }

    Ref<System::String> DownloadHandler::GetText()
    {
        // GetData is virtual, so a subclass decides where the bytes come from. The base version
        // returns null, which gives the empty string here.
        Ref<xk::Array<uint8_t>> bytes = GetData();
        if (!bytes.raw() || bytes->get_Length() == 0)
            return System::String::Empty;
        // Needs at least one element, which the length test above ensures.
        const char* first = reinterpret_cast<const char*>(&(*bytes)[0]);
        const size_t size = size_t(bytes->get_Length());
        if (ChooseTextEncoding() == TextEncoding::Latin1)
        {
            // Every byte is the code point of the same number.
            std::string utf8;
            for (size_t i = 0; i < size; ++i)
            {
                // Where char is signed, bytes from 0x80 up would be negative and pass the test
                // below as ASCII, hence the unsigned copy.
                unsigned char c = static_cast<unsigned char>(first[i]);
                if (c < 0x80)
                    utf8 += char(c);
                else
                {
                    // Code points 0x80 to 0xFF take two bytes in UTF-8: the top two bits go into
                    // the first and the low six into the second. 0xE9 becomes 0xC3 0xA9.
                    utf8 += char(0xC0 | (c >> 6));
                    utf8 += char(0x80 | (c & 0x3F));
                }
            }
            return xk::NewStringUtf8(utf8.data(), utf8.size());
        }
        // The bytes already count as UTF-8 and are passed with their length, so no terminating
        // zero is needed.
        return xk::NewStringUtf8(first, size);
    }

    // The null test must come first, since the later tests call into the request. A network error
    // is raised with the request's own error text. The result can be null if the request has no
    // download handler.
    Ref<DownloadHandler> DownloadHandler::GetFinishedHandler(Ref<KolviWebRequest> request)
    {
        if (!request.raw())
            xk::Throw(
                xk::New<System::NullReferenceException>(u"Cannot get content from a null KolviWebRequest object"_s));
        if (!request->get_isDone())
            xk::Throw(xk::New<System::InvalidOperationException>(
                u"Cannot get content from an unfinished KolviWebRequest object"_s));
        if (request->get_isNetworkError())
            xk::Throw(xk::New<System::InvalidOperationException>(request->get_error()));
        return request->get_downloadHandler();
    }

    void DownloadHandlerBuffer::ctor()
    {
        DownloadHandler::ctor();
        // From here on the object owns a native handler that Dispose has to give back; a plain
        // DownloadHandler keeps null.
        m_Ptr = XK_CALL(Create)(this);
    }

    // Follows the same release rule as DownloadHandler, repeated because the handler classes share
    // no base that holds m_Ptr.
    void UploadHandler::Dispose()
    {
        if (m_Ptr != nullptr)
        {
            XK_CALL(Release)(this);
            m_Ptr = nullptr;
        }
    }

    void UploadHandler::Finalize()
    {
        Dispose();
    }

    void CertificateHandler::Dispose()
    {
        if (m_Ptr != nullptr)
        {
            XK_CALL(Release)(this);
            m_Ptr = nullptr;
        }
    }

    // Covers a handler that was not disposed explicitly; after Dispose it finds null and does
    // nothing.
    void CertificateHandler::Finalize()
    {
        Dispose();
    }
} // namespace KolviEngine::Networking
