#pragma once
// AudioReverbZone: a room of the scene around its game object. While active and enabled it
// holds one reverb of the audio kit at its transform's position: a listener within the
// minimum distance hears the room in full, fading to nothing at the maximum distance, and
// every source that does not bypass reverb zones sends into it at its reverb-zone mix. The
// room is one of the kit's presets (indices 0..26, off to psychotic) or, for any larger
// index, the zone's own values on the off preset's remaining fields. The reverb is on only
// while the world is playing.
//
// Threads: main thread (the kit mixes the room on its mixer thread).
#include "Modules/Audio/AudioSource.h"
#include "Runtime/Math/Vector3.h"

#include "platform/audiokit/Common.h"

class AudioReverbZone : public AudioBehaviour
{
    DECLARE_OBJECT_CLASS(AudioReverbZone, AudioBehaviour)
    DECLARE_OBJECT_SERIALIZE()

  public:
    // The zone's own room (used for preset indices above 26): levels in millibels, times in
    // seconds, references in hertz, diffusion and density in percent.
    struct UserReverb
    {
        int32_t room = -1000;
        int32_t roomHF = -100;
        int32_t roomLF = 0;
        float decayTime = 1.5f;
        float decayHFRatio = 0.8f;
        int32_t reflections = -2000;
        float reflectionsDelay = 0.01f;
        int32_t reverb = 0;
        float reverbDelay = 0.02f;
        float hfReference = 5000.0f;
        float lfReference = 250.0f;
        float diffusion = 100.0f;
        float density = 100.0f;
    };
    static constexpr int32_t kPresetCount = 27;
    static constexpr int32_t kUserPreset = 27;

    AudioReverbZone(MemLabelId label, ObjectCreationMode mode);

    void Reset() override;
    void CheckConsistency() override;
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void Update() override;
    void AddToAudioManager() override;
    void RemoveFromAudioManager() override;

    // Creates the kit's reverb when the zone has none (a failure is an error with the kit's
    // text), sets it on while the world plays, places it and gives it its room; then the
    // kit updates. Nothing while audio is disabled.
    void ApplyReverb();
    // Lets go of the kit's reverb (the kit closing, the zone leaving).
    void ReleaseReverb();
    bool HasReverb() const { return m_Reverb != nullptr; }

    // The room of a preset index: 0..26 the kit's presets, anything larger the off preset
    // with `user` in place of its thirteen room values (a negative index is the off preset).
    static ak::ReverbProperties PropertiesOf(int32_t preset, const UserReverb& user);

    float GetMinDistance() const { return m_MinDistance; }
    float GetMaxDistance() const { return m_MaxDistance; }
    int32_t GetReverbPreset() const { return m_ReverbPreset; }
    void SetDistances(float minDistance, float maxDistance);
    void SetReverbPreset(int32_t preset);
    const UserReverb& GetUserReverb() const { return m_User; }
    void SetUserReverb(const UserReverb& user);

  protected:
    ~AudioReverbZone() override;

  private:
    float m_MinDistance = 10.0f;
    float m_MaxDistance = 15.0f;
    int32_t m_ReverbPreset = 1;
    UserReverb m_User;
    ak::Reverb* m_Reverb = nullptr;
    // Where the reverb was last placed (the zone follows its transform).
    Vector3f m_AppliedPosition = Vector3f::zero;
    bool m_Dirty = true;
};

DECLARE_REGISTER_CLASS(AudioReverbZone)
