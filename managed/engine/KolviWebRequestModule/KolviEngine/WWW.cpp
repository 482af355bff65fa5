/*
 * Wraps a single web request as a coroutine wait object, and holds the byte-level URL encoder and
 * decoder. The constructor sends the request at once, so a caller yields on the object until
 * get_keepWaiting turns false and then reads the result. Text, bytes and image readers first pass
 * through WaitForCompletionIfLocal, which blocks for a file URL and refuses a remote one still in
 * flight. m_Request is the only state; once Dispose clears it, those readers raise
 * NullReferenceException, while keepWaiting, url and error still answer. EscapeURL turns text into
 * UTF-8 bytes, encodes them and makes a string again.
 */
#include "KolviEngine/WWW.h"

#include "KolviEngine/Debug.h"
#include "KolviEngine/ImageConversion.h"
#include "KolviEngine/Texture.h"
#include "xk/register.h"
#include "xk/io.h"
#include "xk/string.h"
#include "xk/utf8.h"

#include <cstring>
#include <string>
#include <vector>

using namespace xk::literals;

// clang-format off
XK_BEGIN_CLASS(KolviEngine::UrlTranscoder, "KolviEngine.KolviWebRequestModule.dll", "KolviEngine", "UrlTranscoder", xk::TA_Public | xk::TA_Abstract | xk::TA_Sealed)
    XK_STATIC_METHOD_SIG(UrlEncode, Ref<xk::Array<uint8_t>>(Ref<xk::Array<uint8_t>>), xk::MA_Public)
    XK_STATIC_METHOD_SIG(UrlDecode, Ref<xk::Array<uint8_t>>(Ref<xk::Array<uint8_t>>), xk::MA_Public)
XK_END_CLASS()
XK_BEGIN_CLASS(KolviEngine::WWW, "KolviEngine.KolviWebRequestModule.dll", "KolviEngine", "WWW", xk::TA_Public)
    XK_FIELD(m_Request, xk::FA_Private)
    XK_CTOR_SIG(void(Ref<System::String>))
    XK_STATIC_METHOD_SIG(EscapeURL, Ref<System::String>(Ref<System::String>), xk::MA_Public)
    XK_STATIC_METHOD_SIG(EscapeURL, Ref<System::String>(Ref<System::String>, Ref<System::Text::Encoding>), xk::MA_Public)
    XK_METHOD(get_keepWaiting, xk::MA_Public | xk::MA_Virtual | xk::MA_SpecialName)
    XK_METHOD(get_url, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_text, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_bytes, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_error, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_texture, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(DownloadedTexture, xk::MA_Private)
    XK_METHOD(LoadImageIntoTexture, xk::MA_Public)
    XK_METHOD(Dispose, xk::MA_Public)
XK_END_CLASS()
// clang-format on

namespace KolviEngine
{
    namespace
    {
        // Printable ASCII that must be escaped. Letters, digits, '!', '-', '.' and '_' are absent
        // and pass through. '%' and '+' have to be listed, since the decoder gives both a meaning
        // of their own.
        constexpr const char* kEscapeSet = " \"#$%&'()*+,/:;<=>?@[\\]^`{|}~";

        Ref<xk::Array<uint8_t>> ToArray(const std::string& s)
        {
            Ref<xk::Array<uint8_t>> out = xk::Array<uint8_t>::New(int32_t(s.size()));
            for (size_t i = 0; i < s.size(); ++i)
                (*out)[int32_t(i)] = uint8_t(s[i]);
            return out;
        }

        // A null array reads as an empty string, so encoding or decoding null gives an empty
        // array.
        std::string FromArray(const Ref<xk::Array<uint8_t>>& a)
        {
            std::string s;
            for (int32_t i = 0; a.raw() && i < a->get_Length(); ++i)
                s += char((*a)[i]);
            return s;
        }

        int HexValue(uint8_t c)
        {
            if (c >= '0' && c <= '9')
                return c - '0';
            if (c >= 'A' && c <= 'F')
                return c - 'A' + 10;
            if (c >= 'a' && c <= 'f')
                return c - 'a' + 10;
            // Any other byte keeps its own value, which makes the pair a '?'.
            return c;
        }

    } // namespace

    // Works on bytes, so a multi-byte UTF-8 character becomes several escapes: the bytes of "a
    // b/é" come out as "a+b%2f%c3%a9". The hex digits are lowercase.
    Ref<xk::Array<uint8_t>> UrlTranscoder::UrlEncode(Ref<xk::Array<uint8_t>> bytes)
    {
        static const char* digits = "0123456789abcdef";
        std::string in = FromArray(bytes), out;
        out.reserve(in.size() * 2);
        for (unsigned char c : in)
        {
            // The space is tested before the escape set, which also holds it; otherwise it would
            // become "%20" instead of '+'. The range test precedes strchr because strchr would
            // match a zero byte against the set's terminator.
            if (c == ' ')
                out += '+';
            else if (c < 0x20 || c > 0x7E || std::strchr(kEscapeSet, c) != nullptr)
            {
                out += '%';
                out += digits[c >> 4];
                out += digits[c & 15];
            }
            else
                out += char(c);
        }
        return ToArray(out);
    }

    std::string UrlTranscoder::DecodeBytes(const std::string& in)
    {
        std::string out;
        out.reserve(in.size());
        for (size_t i = 0; i < in.size(); ++i)
        {
            // An escape needs two more bytes after the '%': "%2f" gives 2 * 16 + 15 = 47, a '/',
            // and "%zz" gives '?'. A '%' too near the end, as in "ab%4", is copied as it stands.
            if (in[i] == '+')
                out += ' ';
            else if (in[i] == '%' && i + 2 < in.size())
            {
                int hi = HexValue(uint8_t(in[i + 1])), lo = HexValue(uint8_t(in[i + 2]));
                out += (hi > 15 || lo > 15) ? '?' : char(hi * 16 + lo);
                // Skips the two digits; the loop's own step passes the '%'.
                i += 2;
            }
            else
                out += in[i];
        }
        return out;
    }

    Ref<xk::Array<uint8_t>> UrlTranscoder::UrlDecode(Ref<xk::Array<uint8_t>> bytes)
    {
        return ToArray(DecodeBytes(FromArray(bytes)));
    }

    void WWW::ctor(Ref<System::String> url)
    {
        m_Request = Networking::KolviWebRequest::Get(url);
        m_Request->SendWebRequest();
    }

    Ref<System::String> WWW::EscapeURL(Ref<System::String> text)
    {
        return EscapeURL(text, System::Text::Encoding::get_UTF8());
    }

    Ref<System::String> WWW::EscapeURL(Ref<System::String> text, Ref<System::Text::Encoding> encoding)
    {
        if (!text.raw())
            return nullptr;
        // Tested before the encoding, so an empty text gives an empty string even when the
        // encoding is null.
        if (text->get_Length() == 0)
            return System::String::Empty;
        // The class library's only encoding is UTF-8.
        if (!encoding.raw())
            return nullptr;
        if (text->get_Length() == 0)
            return System::String::Empty;
        std::string encoded = FromArray(UrlTranscoder::UrlEncode(ToArray(xk::Utf8Of(text))));
        return xk::NewStringUtf8(encoded.data(), encoded.size());
    }

    // False once the request is done or disposed, so a coroutine waiting on a disposed object is
    // released.
    bool WWW::get_keepWaiting()
    {
        return m_Request.raw() && !m_Request->get_isDone();
    }

    Ref<System::String> WWW::get_url()
    {
        return m_Request.raw() ? m_Request->get_url() : nullptr;
    }

    bool WWW::WaitForCompletionIfLocal()
    {
        if (!m_Request.raw())
            xk::Throw(xk::New<System::NullReferenceException>());
        if (m_Request->get_isDone())
            return true;
        std::string url = xk::Utf8Of(m_Request->get_url());
        if (url.size() >= 7 && (url.compare(0, 7, "file://") == 0 || url.compare(0, 7, "FILE://") == 0))
        {
            // The file transport finishes on its own jobs; the main thread only waits.
            while (!m_Request->get_isDone())
            {
            }
            return true;
        }
        Debug::LogError(u"You are trying to load data from a www stream which has not completed the download yet."_s);
        return false;
    }

    Ref<System::String> WWW::get_text()
    {
        // The wait must stay first in this condition: it raises for a disposed object before
        // m_Request is used, and the later tests mean something only for a finished request. The
        // response code is not looked at here; get_error reports it.
        if (!WaitForCompletionIfLocal() || m_Request->get_isNetworkError() || !m_Request->get_downloadHandler().raw())
            return System::String::Empty;
        return m_Request->get_downloadHandler()->get_text();
    }

    Ref<xk::Array<uint8_t>> WWW::get_bytes()
    {
        if (!WaitForCompletionIfLocal() || m_Request->get_isNetworkError() || !m_Request->get_downloadHandler().raw())
            return xk::Array<uint8_t>::New(0);
        Ref<xk::Array<uint8_t>> data = m_Request->get_downloadHandler()->get_data();
        // Callers get an empty array in place of null, as in the failure case above.
        return data.raw() ? data : xk::Array<uint8_t>::New(0);
    }

    Ref<System::String> WWW::get_error()
    {
        if (!m_Request.raw() || !m_Request->get_isDone())
            return nullptr;
        if (m_Request->get_isNetworkError())
            return m_Request->get_error();
        // Reached only without a network error, so the server did answer. Codes below 400 count as
        // success; 404 gives "404 " followed by the StatusText for 404.
        int64_t code = m_Request->get_responseCode();
        if (code < 400)
            return nullptr;
        return System::String::Concat(xk::NewStringUtf8(std::to_string(code).c_str()), u" "_s,
                                      Networking::KolviWebRequest::StatusText(code));
    }

    Ref<Texture2D> WWW::get_texture()
    {
        // False asks LoadImage not to mark the texture non-readable.
        return DownloadedTexture(false);
    }

    Ref<Texture2D> WWW::DownloadedTexture(bool markNonReadable)
    {
        // A remote download still running gives the placeholder a caller can draw meanwhile; a
        // failed one gives null, so that "failed" reads apart from "not there yet".
        if (!WaitForCompletionIfLocal())
            return xk::New<Texture2D>(2, 2);
        if (m_Request->get_isNetworkError() || !m_Request->get_downloadHandler().raw())
            return nullptr;
        Ref<Texture2D> texture = xk::New<Texture2D>(2, 2);
        ImageConversion::LoadImage(texture, m_Request->get_downloadHandler()->get_data(), markNonReadable);
        return texture;
    }

    // Unlike get_texture, this fills a texture the caller owns, and leaves it untouched when the
    // download is still running or has failed.
    void WWW::LoadImageIntoTexture(Ref<Texture2D> texture)
    {
        if (!WaitForCompletionIfLocal())
            return;
        if (m_Request->get_isNetworkError())
        {
            Debug::LogError(u"Cannot load image: download failed"_s);
            return;
        }
        if (!m_Request->get_downloadHandler().raw())
        {
            Debug::LogError(u"Cannot load image: internal error"_s);
            return;
        }
        ImageConversion::LoadImage(texture, m_Request->get_downloadHandler()->get_data(), false);
    }

    // A second call does nothing, because the reference is cleared after the first.
    void WWW::Dispose()
    {
        if (m_Request.raw())
        {
            m_Request->Dispose();
            m_Request = nullptr;
        }
    }
} // namespace KolviEngine
