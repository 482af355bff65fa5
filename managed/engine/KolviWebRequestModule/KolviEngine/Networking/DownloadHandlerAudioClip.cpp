/*
 * Registers and implements a download handler that yields an audio clip, plus a factory that pairs
 * one with a GET request. GetAudioClip builds the handler and hands it to a new KolviWebRequest;
 * once that request has finished, ClipOfRequest finds the handler again and asks it for the clip.
 * The managed object keeps the pointer that Create returned and passes itself to the engine calls.
 */
#include "KolviEngine/Networking/DownloadHandlerAudioClip.h"

#include "xk/icall.h"
#include "xk/register.h"
#include "xk/string.h"

using namespace xk::literals;

// clang-format off
XK_BEGIN_CLASS(KolviEngine::Networking::DownloadHandlerAudioClip, "KolviEngine.KolviWebRequestModule.dll", "KolviEngine.Networking", "DownloadHandlerAudioClip", xk::TA_Public | xk::TA_Sealed)
    XK_CTOR_SIG(void(Ref<System::String>, KolviEngine::AudioType))
    XK_METHOD(GetData, xk::MA_Family | xk::MA_Virtual)
    XK_METHOD(GetText, xk::MA_Family | xk::MA_Virtual)
    XK_METHOD(get_audioClip, xk::MA_Public | xk::MA_SpecialName)
    XK_STATIC_METHOD_SIG(ClipOfRequest, Ref<KolviEngine::AudioClip>(Ref<KolviEngine::Networking::KolviWebRequest>), xk::MA_Public)
XK_INTERNAL_CALLS()
    XK_INTERNAL_CALL(Create, "KolviEngine.Networking.DownloadHandlerAudioClip::Create(KolviEngine.Networking.DownloadHandlerAudioClip,System.String,KolviEngine.AudioType)", void*(Ref<Self>, Ref<System::String>, int32_t))
    XK_INTERNAL_CALL(get_audioClip, "KolviEngine.Networking.DownloadHandlerAudioClip::get_audioClip()", Ref<KolviEngine::AudioClip>(Ref<Self>))
XK_END_CLASS()
XK_BEGIN_CLASS(KolviEngine::Networking::KolviWebRequestAudio, "KolviEngine.KolviWebRequestModule.dll", "KolviEngine.Networking", "KolviWebRequestAudio", xk::TA_Public | xk::TA_Abstract | xk::TA_Sealed)
    XK_STATIC_METHOD_SIG(GetAudioClip, Ref<KolviEngine::Networking::KolviWebRequest>(Ref<System::String>, KolviEngine::AudioType), xk::MA_Public)
XK_END_CLASS()
// clang-format on

namespace KolviEngine::Networking
{
    void DownloadHandlerAudioClip::ctor(Ref<System::String> url, KolviEngine::AudioType audioType)
    {
        DownloadHandler::ctor();
        // Create receives this object itself, so it runs after the base constructor. The enum is
        // cast because the internal call is registered with int32_t.
        m_Ptr = XK_CALL(Create)(this, url, int32_t(audioType));
    }

    Ref<System::String> DownloadHandlerAudioClip::GetText()
    {
        // Throws instead of returning null, so that a missing text is not mistaken for an empty
        // body.
        xk::Throw(xk::New<System::NotSupportedException>(u"String access is not supported for audio clips"_s));
    }

    Ref<KolviEngine::AudioClip> DownloadHandlerAudioClip::get_audioClip()
    {
        return XK_CALL(get_audioClip)(this);
    }

    Ref<KolviEngine::AudioClip> DownloadHandlerAudioClip::ClipOfRequest(Ref<KolviWebRequest> request)
    {
        Ref<DownloadHandlerAudioClip> handler = GetFinishedHandler<DownloadHandlerAudioClip>(request);
        // A request that was made without a download handler ends here, before the member call
        // below goes through a null reference.
        if (!handler.raw())
            xk::Throw(xk::New<System::NullReferenceException>(u"The request has no download handler"_s));
        return handler->get_audioClip();
    }

    Ref<KolviWebRequest> KolviWebRequestAudio::GetAudioClip(Ref<System::String> url, KolviEngine::AudioType audioType)
    {
        // The handler gets the URL as the caller wrote it; the request normalises its own in
        // set_url.
        Ref<DownloadHandler> handler = xk::New<DownloadHandlerAudioClip>(url, audioType);
        return xk::New<KolviWebRequest>(url, u"GET"_s, handler, Ref<UploadHandler>());
    }
} // namespace KolviEngine::Networking
