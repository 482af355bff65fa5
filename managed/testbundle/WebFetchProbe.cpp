/*
 * Downloads one URL in one of three ways and logs a summary of what arrived. Start either launches
 * the coroutine FetchWithWww, which waits, logs and disposes by itself, or creates and sends
 * m_Request, which Update then polls each frame until it is done. Update reports a finished
 * request as an audio clip or as raw bytes, depending on useAudio. All three ways end by disposing
 * their download and logging the shared counter g_Finished, so that line comes after the probe's
 * results.
 */
#include "WebFetchProbe.h"

#include "KolviEngine/Debug.h"
#include "KolviEngine/Networking/DownloadHandlerAudioClip.h"
#include "KolviEngine/Texture.h"
#include "KolviEngine/WWW.h"
#include "TestLogText.h"
#include "xk/register.h"
#include "xk/string.h"
#include "xk/utf8.h"

#include <string>

namespace TestBundle
{
    namespace
    {
        // Shared by all probes of the process and incremented before printing, so the first to
        // finish logs 1.
        int32_t g_Finished = 0;

        // The checksum cksum(1) prints: CRC-32 (0x04C11DB7, most significant bit first) over
        // the bytes and then the length, complemented.
        uint32_t PosixChecksum(const uint8_t* data, size_t size)
        {
            // The register starts at zero, so an empty body gives ~0, logged as 4294967295. That
            // is also the value logged when there was no content at all.
            uint32_t crc = 0;
            auto add = [&](uint8_t byte)
            {
                // Each byte enters at the top eight bits, then eight shifts move it out; whenever
                // a set bit leaves, the polynomial is folded in.
                crc ^= uint32_t(byte) << 24;
                for (int i = 0; i < 8; ++i)
                    crc = (crc & 0x80000000u) ? (crc << 1) ^ 0x04C11DB7u : crc << 1;
            };
            for (size_t i = 0; i < size; ++i)
                add(data[i]);
            // The length goes in lowest byte first and without leading zero bytes: size 300
            // (0x012C) adds 0x2C, then 0x01, and size 0 adds nothing.
            for (size_t n = size; n != 0; n >>= 8)
                add(uint8_t(n & 0xFF));
            return ~crc;
        }

        // The whole text (the log's string field keeps only the first 64 characters).
        std::string WholeUtf8(const Ref<System::String>& s)
        {
            return s.raw() != nullptr ? xk::Utf8Of(s) : "null";
        }
    } // namespace

    void WebFetchProbe::Start()
    {
        if (useWww)
        {
            // m_Request stays null on this path, which keeps Update idle. useWww is tested first,
            // so it wins over useAudio when both are set.
            StartCoroutine(FetchWithWww());
            return;
        }
        m_Request = useAudio
                        ? KolviEngine::Networking::KolviWebRequestAudio::GetAudioClip(url, KolviEngine::AudioType::WAV)
                        : KolviEngine::Networking::KolviWebRequest::Get(url);
        m_Request->SendWebRequest();
    }

    void WebFetchProbe::Update()
    {
        // Null means that no request was made or that it has been reported already, so each
        // request is logged once.
        if (!m_Request.raw() || !m_Request->get_isDone())
            return;
        if (useAudio)
        {
            Ref<KolviEngine::AudioClip> clip;
            try
            {
                clip = KolviEngine::Networking::DownloadHandlerAudioClip::ClipOfRequest(m_Request);
            }
            catch (const xk::Thrown<System::InvalidOperationException>&)
            {
                // A failed download has no clip.
            }
            // Without a clip the three audio values are logged as -1, while the response code
            // still comes from the request.
            LogLine("[Audio] ")
                .Str(label)
                .Text(" code=")
                .Int(m_Request->get_responseCode())
                .Text(" samples=")
                .Int(clip.raw() ? clip->get_samples() : -1)
                .Text(" channels=")
                .Int(clip.raw() ? clip->get_channels() : -1)
                .Text(" frequency=")
                .Int(clip.raw() ? clip->get_frequency() : -1)
                .Post();
            m_Request->Dispose();
            // Clearing the reference stops the next Update from reporting the disposed request
            // again.
            m_Request = nullptr;
            LogLine("[Web] finished ").Int(++g_Finished).Post();
            return;
        }
        Ref<xk::Array<uint8_t>> data;
        try
        {
            // If this throws, data stays null and the summary below is still logged after the "no
            // content" line, with bytes=0.
            data = KolviEngine::Networking::DownloadHandler::GetFinishedHandler(m_Request)->get_data();
        }
        catch (const xk::Thrown<System::InvalidOperationException>&)
        {
            // A network error has no content to hand out.
            LogLine("[Web] ").Str(label).Text(" no content").Post();
        }
        const size_t size = data.raw() ? size_t(data->get_Length()) : 0;
        Ref<System::String> error = m_Request->get_error();
        // All values are read before Dispose. The temporary string from WholeUtf8 lives until the
        // end of this full statement, so its c_str() is still valid when Post runs. The unsigned
        // checksum is widened to 64 bits so that large values don't print as negative, and element
        // 0 is addressed only when the body has bytes.
        LogLine("[Web] ")
            .Str(label)
            .Text(" code=")
            .Int(m_Request->get_responseCode())
            .Text(" error=")
            .Str(error.raw() ? error : Ref<System::String>(xk::NewStringUtf8("none")))
            .Text(" bytes=")
            .Int(int64_t(size))
            .Text(" cksum=")
            .Int(int64_t(PosixChecksum(size > 0 ? &(*data)[0] : nullptr, size)))
            .Text(" url=")
            .Text(WholeUtf8(m_Request->get_url()).c_str())
            .Post();
        m_Request->Dispose();
        m_Request = nullptr;
        LogLine("[Web] finished ").Int(++g_Finished).Post();
    }
    xk::Iterator WebFetchProbe::FetchWithWww()
    {
        Ref<KolviEngine::WWW> www = xk::New<KolviEngine::WWW>(url);
        // Execution resumes after the wait on the download, so the reads of bytes, error and text
        // belong below this line.
        co_yield www;
        Ref<xk::Array<uint8_t>> data = www->get_bytes();
        const size_t size = size_t(data->get_Length());
        Ref<System::String> error = www->get_error();
        LogLine("[WWW] ")
            .Str(label)
            .Text(" error=")
            .Str(error.raw() ? error : Ref<System::String>(xk::NewStringUtf8("none")))
            .Text(" bytes=")
            .Int(int64_t(size))
            .Text(" cksum=")
            .Int(int64_t(PosixChecksum(size > 0 ? &(*data)[0] : nullptr, size)))
            .Text(" chars=")
            .Int(www->get_text()->get_Length())
            .Text(" escaped=")
            .Str(KolviEngine::WWW::EscapeURL(xk::NewStringUtf8("a b&c")))
            .Post();
        // The 2x2 size is only a starting point; the size logged afterwards is whatever the
        // texture has once the body was loaded into it.
        Ref<KolviEngine::Texture2D> texture = xk::New<KolviEngine::Texture2D>(2, 2);
        www->LoadImageIntoTexture(texture);
        LogLine("[WWW] ")
            .Str(label)
            .Text(" texture=")
            .Int(texture->get_width())
            .Text("x")
            .Int(texture->get_height())
            .Post();
        // The wrapper's own texture: null for a failed download.
        Ref<KolviEngine::Texture2D> downloaded = www->get_texture();
        // Built in steps because the ending depends on the texture: "downloaded=64x32" for a 64 by
        // 32 image, "downloaded=null" without one.
        LogLine line("[WWW] ");
        line.Str(label).Text(" downloaded=");
        if (downloaded.raw())
            line.Int(downloaded->get_width()).Text("x").Int(downloaded->get_height());
        else
            line.Text("null");
        line.Post();
        www->Dispose();
        LogLine("[Web] finished ").Int(++g_Finished).Post();
    }
} // namespace TestBundle

// clang-format off
XK_BEGIN_CLASS(TestBundle::WebFetchProbe, "Assembly-CSharp.dll", "", "WebFetchProbe", xk::TA_Public)
    XK_FIELD(label, xk::FA_Public)
    XK_FIELD(url, xk::FA_Public)
    XK_FIELD(useWww, xk::FA_Public)
    XK_FIELD(useAudio, xk::FA_Public)
    XK_FIELD(m_Request, xk::FA_Private)
    XK_CTOR()
    XK_METHOD(Start, xk::MA_Private)
    XK_METHOD(FetchWithWww, xk::MA_Private)
    XK_METHOD(Update, xk::MA_Private)
XK_END_CLASS()
// clang-format on
