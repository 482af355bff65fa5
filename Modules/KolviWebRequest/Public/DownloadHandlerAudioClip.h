#pragma once
// A download handler that keeps the body like the buffer handler and, on the first ask once
// the transfer has finished, has the audio module make a clip of it (any format the audio
// kit reads: WAV, AIFF, FLAC, Ogg Vorbis). The clip is made once and kept; a body that does
// not decode leaves no clip and the warning "Failed to decode the audio of URL", and the next
// ask tries again.

#include "Modules/KolviWebRequest/Public/DownloadHandler.h"
#include "Runtime/BaseClasses/PPtr.h"

#include <string>

class AudioClip;
class AudioDownloadStream;

class DownloadHandlerAudioClip : public DownloadHandlerBuffer
{
  public:
    static DownloadHandlerAudioClip* Create(ScriptingObjectPtr managed, std::string url, int32_t audioType);

    // The clip made by an earlier ask (null before, or when it is gone).
    AudioClip* GetMadeAudioClip() const;
    // The made clip, else a new one from the finished body through the audio module (null
    // without an audio module or when the body does not decode).
    AudioClip* GetAudioClip();
    const std::string& GetUrl() const { return m_Url; }

    // The stream the audio module reads: one reference for the caller, holding one on this
    // handler; named "0x<its address>: <url>".
    AudioDownloadStream* CreateAudioStream();

  private:
    DownloadHandlerAudioClip() = default;
    std::string m_Url;
    int32_t m_AudioType = 0;
    PPtr<AudioClip> m_Clip;
    bool m_Stream = false;
    bool m_Compressed = false;
};
