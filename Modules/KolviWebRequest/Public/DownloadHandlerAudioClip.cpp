#include "Modules/KolviWebRequest/Public/DownloadHandlerAudioClip.h"

#include "Modules/Audio/AudioClip.h"
#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/Logging/LogAssert.h"
#include "platform/audiokit/Decoder.h"

#include <vector>

DownloadHandlerAudioClip* DownloadHandlerAudioClip::Create(ScriptingObjectPtr managed, std::string url,
                                                           int32_t audioType)
{
    auto* h = new DownloadHandlerAudioClip();
    h->m_Url = std::move(url);
    h->m_AudioType = audioType;
    h->SetScriptingObject(managed);
    return h;
}

void DownloadHandlerAudioClip::CompleteContent()
{
    DownloadHandlerBuffer::CompleteContent();
    const uint8_t* data = GetData();
    const size_t size = static_cast<size_t>(GetDataLength());
    std::unique_ptr<ak::Decoder> decoder;
    if (data == nullptr || size == 0 || ak::Decoder::Open(ak::MakeMemorySource(data, size), decoder) != ak::kOK)
    {
        WarningStringFormat("Failed to decode the audio of %s", m_Url.c_str());
        return;
    }
    std::vector<uint8_t> pcm;
    const int64_t frames = decoder->DecodeAll(ak::SoundFormat::PCMFloat, pcm);
    if (frames <= 0 || frames > INT32_MAX)
    {
        WarningStringFormat("Failed to decode the audio of %s", m_Url.c_str());
        return;
    }
    AudioClip* clip = CreateObjectFromCode<AudioClip>(kMemBaseObject);
    size_t slash = m_Url.find_last_of('/');
    std::string name = slash == std::string::npos ? m_Url : m_Url.substr(slash + 1);
    clip->CreateUserSound(name.c_str(), int32_t(frames), decoder->Channels(), decoder->Rate(), false);
    clip->SetData(reinterpret_cast<const float*>(pcm.data()), uint32_t(frames), 0);
    m_Clip = clip;
    m_Decoded = true;
}
