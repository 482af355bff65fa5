#pragma once
// KolviEngine.WWW: the simple download wrapper. It starts a GET of its URL at construction and
// serves as a coroutine wait object (keepWaiting while the request runs); then its text, error
// and texture. KolviEngine.UrlTranscoder: URL encoding of bytes ('+' for a space, "%XX" for
// the rest of the escape set) and its decoding. Main thread only.

#include "KolviEngine/Networking/KolviWebRequest.h"
#include "KolviEngine/YieldInstruction.h"
#include "xk/array.h"
#include "xk/io.h"

#include <string>

namespace KolviEngine
{
    using xk::Ref;
    class Texture2D;

    class UrlTranscoder : public System::Object
    {
        XK_CLASS(UrlTranscoder, System::Object)
      public:
        static Ref<xk::Array<uint8_t>> UrlEncode(Ref<xk::Array<uint8_t>> bytes);
        static Ref<xk::Array<uint8_t>> UrlDecode(Ref<xk::Array<uint8_t>> bytes);
        // The decoding over plain bytes.
        static std::string DecodeBytes(const std::string& bytes);
    };

    class WWW : public CustomYieldInstruction
    {
        XK_CLASS(WWW, CustomYieldInstruction)
      public:
        Ref<Networking::KolviWebRequest> m_Request;

        void ctor(Ref<System::String> url);
        // UTF-8 text through URL encoding (a null text gives null).
        static Ref<System::String> EscapeURL(Ref<System::String> text);
        // The text's bytes in `encoding` through URL encoding: null for a null text or encoding,
        // empty for an empty text.
        static Ref<System::String> EscapeURL(Ref<System::String> text, Ref<System::Text::Encoding> encoding);
        bool get_keepWaiting() override;
        Ref<System::String> get_url();
        // Empty while a remote request still runs (with an error in the log), after a network
        // error, or without a handler.
        Ref<System::String> get_text();
        Ref<xk::Array<uint8_t>> get_bytes();
        // Null while running; the network error text; for a response code of 400 or more the
        // status line.
        Ref<System::String> get_error();
        // A fresh 2x2 texture while a remote request still runs (with an error in the log), null
        // after a network error or without a handler, else the downloaded image.
        Ref<Texture2D> get_texture();
        // Loads the downloaded image into `texture`; logs an error after a network error or
        // without a handler.
        void LoadImageIntoTexture(Ref<Texture2D> texture);
        void Dispose();

      private:
        bool WaitForCompletionIfLocal();
        Ref<Texture2D> DownloadedTexture(bool markNonReadable);
    };
} // namespace KolviEngine
