#pragma once
// KolviEngine.Networking.DownloadHandlerAudioClip: a download handler whose body the engine
// decodes into an audio clip when the request finishes; KolviWebRequestAudio.GetAudioClip makes
// a GET request with one. Main thread only.

#include "KolviEngine/AudioClip.h"
#include "KolviEngine/AudioType.h"
#include "KolviEngine/Networking/DownloadHandler.h"
#include "KolviEngine/Networking/KolviWebRequest.h"

namespace KolviEngine::Networking
{
    class DownloadHandlerAudioClip : public DownloadHandler
    {
        XK_CLASS(DownloadHandlerAudioClip, DownloadHandler)
      public:
        void ctor(Ref<System::String> url, KolviEngine::AudioType audioType);
        Ref<xk::Array<uint8_t>> GetData() override { return InternalGetByteArray(this); }
        Ref<System::String> GetText() override;
        // InvalidOperationException before the request has finished.
        Ref<KolviEngine::AudioClip> get_audioClip();
        // The clip of a finished request's audio handler: the errors of GetFinishedHandler,
        // InvalidCastException for a handler of another class, NullReferenceException for none.
        static Ref<KolviEngine::AudioClip> ClipOfRequest(Ref<KolviWebRequest> request);
    };

    class KolviWebRequestAudio : public System::Object
    {
        XK_CLASS(KolviWebRequestAudio, System::Object)
      public:
        static Ref<KolviWebRequest> GetAudioClip(Ref<System::String> url, KolviEngine::AudioType audioType);
    };
} // namespace KolviEngine::Networking
