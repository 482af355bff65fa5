#pragma once
// A download handler that decodes the body into an audio clip on the main thread once the
// transfer has finished (any format the audio kit reads: WAV, AIFF, FLAC, Ogg Vorbis). A
// body that does not decode leaves no clip and the error "Failed to decode the audio".

#include "Modules/KolviWebRequest/Public/DownloadHandler.h"

#include <string>

class AudioClip;

class DownloadHandlerAudioClip : public DownloadHandlerBuffer
{
  public:
    static DownloadHandlerAudioClip* Create(ScriptingObjectPtr managed, std::string url, int32_t audioType);

    bool NeedsMainThreadCompletion() override { return true; }
    void CompleteContent() override;
    // Null before completion or when the body did not decode.
    AudioClip* GetAudioClip() const { return m_Clip; }
    bool Decoded() const { return m_Decoded; }

  private:
    DownloadHandlerAudioClip() = default;
    std::string m_Url;
    int32_t m_AudioType = 0;
    AudioClip* m_Clip = nullptr;
    bool m_Decoded = false;
};
