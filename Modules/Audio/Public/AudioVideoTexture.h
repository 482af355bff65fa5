#pragma once
// What the audio module asks of a video texture. Video textures register with the audio module
// while they live, and its video-texture operations (IAudio) drive every registered one in the
// order they registered: the update clears each one's updated-this-frame flag and updates the
// playing ones; a scene being integrated pauses them all (the third broadcast) and the player's
// shutdown stops them all (the fourth). The frame-begin sequence and the last broadcast ask
// nothing of them. The module passes no other data and uses no result.
//
// Threading: main thread.
#include <vector>

class AudioVideoTexture
{
  public:
    virtual void ClearUpdatedThisFrame() = 0;
    virtual bool IsPlaying() const = 0;
    virtual void Update() = 0;
    virtual void Pause() = 0;
    virtual void Stop() = 0;

  protected:
    ~AudioVideoTexture() = default;
};

namespace AudioModule
{
    // Registering twice keeps one entry; unregistering what is not registered does nothing.
    void RegisterVideoTexture(AudioVideoTexture* texture);
    void UnregisterVideoTexture(AudioVideoTexture* texture);
    const std::vector<AudioVideoTexture*>& GetVideoTextures();
} // namespace AudioModule
