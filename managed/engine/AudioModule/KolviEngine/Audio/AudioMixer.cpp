/*
 * Forwards the calls of three mixer classes to the engine through XK_CALL, keeping no state on
 * this side. The tables at the top give each method its managed name and tie each internal call to
 * a signature string and a C++ function type; the bodies below must pass arguments that match that
 * type. Control usually starts at a mixer: FindSnapshot turns a name into a snapshot, which is
 * then moved to alone with TransitionTo or together with others through TransitionToSnapshots.
 */
#include "KolviEngine/Audio/AudioMixer.h"

#include "xk/icall.h"
#include "xk/register.h"

// clang-format off
XK_BEGIN_CLASS(KolviEngine::Audio::AudioMixer, "KolviEngine.AudioModule.dll", "KolviEngine.Audio", "AudioMixer", xk::TA_Public)
    XK_CTOR()
    XK_METHOD(FindSnapshot, xk::MA_Public)
    XK_METHOD(SetFloat, xk::MA_Public)
    XK_METHOD(GetFloat, xk::MA_Public)
    XK_METHOD(ClearFloat, xk::MA_Public)
    XK_METHOD(TransitionToSnapshots, xk::MA_Public)
XK_INTERNAL_CALLS()
    XK_INTERNAL_CALL(FindSnapshot, "KolviEngine.Audio.AudioMixer::FindSnapshot(System.String)", Ref<KolviEngine::Audio::AudioMixerSnapshot>(Ref<Self>, Ref<System::String>))
    XK_INTERNAL_CALL(SetFloat, "KolviEngine.Audio.AudioMixer::SetFloat(System.String,System.Single)", int32_t(Ref<Self>, Ref<System::String>, float))
    XK_INTERNAL_CALL(GetFloat, "KolviEngine.Audio.AudioMixer::GetFloat(System.String,System.Single&)", int32_t(Ref<Self>, Ref<System::String>, float*))
    XK_INTERNAL_CALL(ClearFloat, "KolviEngine.Audio.AudioMixer::ClearFloat(System.String)", int32_t(Ref<Self>, Ref<System::String>))
    XK_INTERNAL_CALL(TransitionToSnapshots, "KolviEngine.Audio.AudioMixer::TransitionToSnapshots(KolviEngine.Audio.AudioMixerSnapshot[],System.Single[],System.Single)", void(Ref<Self>, Ref<xk::Array<Ref<KolviEngine::Audio::AudioMixerSnapshot>>>, Ref<xk::Array<float>>, float))
XK_END_CLASS()
XK_BEGIN_CLASS(KolviEngine::Audio::AudioMixerGroup, "KolviEngine.AudioModule.dll", "KolviEngine.Audio", "AudioMixerGroup", xk::TA_Public)
    XK_CTOR()
    XK_METHOD(get_audioMixer, xk::MA_Public | xk::MA_SpecialName)
XK_INTERNAL_CALLS()
    XK_INTERNAL_CALL(get_audioMixer, "KolviEngine.Audio.AudioMixerGroup::get_audioMixer()", Ref<KolviEngine::Audio::AudioMixer>(Ref<Self>))
XK_END_CLASS()
XK_BEGIN_CLASS(KolviEngine::Audio::AudioMixerSnapshot, "KolviEngine.AudioModule.dll", "KolviEngine.Audio", "AudioMixerSnapshot", xk::TA_Public)
    XK_CTOR()
    XK_METHOD(get_audioMixer, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(TransitionTo, xk::MA_Public)
XK_INTERNAL_CALLS()
    XK_INTERNAL_CALL(get_audioMixer, "KolviEngine.Audio.AudioMixerSnapshot::get_audioMixer()", Ref<KolviEngine::Audio::AudioMixer>(Ref<Self>))
    XK_INTERNAL_CALL(TransitionTo, "KolviEngine.Audio.AudioMixerSnapshot::TransitionTo(System.Single)", void(Ref<Self>, float))
XK_END_CLASS()
// clang-format on

namespace KolviEngine::Audio
{
    Ref<AudioMixerSnapshot> AudioMixer::FindSnapshot(Ref<System::String> name)
    {
        return XK_CALL(FindSnapshot)(this, name);
    }
    bool AudioMixer::SetFloat(Ref<System::String> name, float value)
    {
        // The internal call is registered as returning int32_t, so the flag is turned into a bool
        // by comparing with 0; ClearFloat does the same.
        return XK_CALL(SetFloat)(this, name, value) != 0;
    }
    bool AudioMixer::GetFloat(Ref<System::String> name, xk::Out<float> value)
    {
        // The internal call takes a plain float*, so it writes to a local first. Starting at 0
        // means the caller reads 0 if the call fails without writing.
        float v = 0.0f;
        const bool found = XK_CALL(GetFloat)(this, name, &v) != 0;
        // Assigned before the result is returned and whatever found says, so the out parameter is
        // set on both paths.
        value = v;
        return found;
    }
    bool AudioMixer::ClearFloat(Ref<System::String> name)
    {
        return XK_CALL(ClearFloat)(this, name) != 0;
    }
    // The arrays are read as pairs, one weight for each snapshot. This body does not compare their
    // lengths or look at their elements; both go on exactly as given.
    void AudioMixer::TransitionToSnapshots(Ref<xk::Array<Ref<AudioMixerSnapshot>>> snapshots,
                                           Ref<xk::Array<float>> weights, float timeToReach)
    {
        XK_CALL(TransitionToSnapshots)(this, snapshots, weights, timeToReach);
    }
    Ref<AudioMixer> AudioMixerGroup::get_audioMixer()
    {
        return XK_CALL(get_audioMixer)(this);
    }
    Ref<AudioMixer> AudioMixerSnapshot::get_audioMixer()
    {
        return XK_CALL(get_audioMixer)(this);
    }
    void AudioMixerSnapshot::TransitionTo(float timeToReach)
    {
        XK_CALL(TransitionTo)(this, timeToReach);
    }
} // namespace KolviEngine::Audio
