/*
 * Registers three audio component classes with the managed runtime and forwards the AudioSource
 * methods to native engine functions, each bound by its full managed signature. AudioSource
 * declares no fields of its own, so a getter asks the native side on each call and a setter leaves
 * nothing cached here. Each method passes its own object first, and booleans cross the boundary as
 * 32-bit integers. Play, Stop and the one-argument PlayOneShot supply an argument the caller
 * doesn't see, and PlayOneShot is the one method that tests its input before it goes native.
 */
#include "KolviEngine/AudioSource.h"

#include "KolviEngine/Audio/AudioMixer.h"
#include "KolviEngine/Debug.h"
#include "xk/icall.h"
#include "xk/register.h"

// clang-format off
XK_BEGIN_CLASS(KolviEngine::AudioBehaviour, "KolviEngine.AudioModule.dll", "KolviEngine", "AudioBehaviour", xk::TA_Public)
    XK_CTOR()
XK_END_CLASS()
XK_BEGIN_CLASS(KolviEngine::AudioListener, "KolviEngine.AudioModule.dll", "KolviEngine", "AudioListener", xk::TA_Public | xk::TA_Sealed)
    XK_CTOR()
XK_END_CLASS()
XK_BEGIN_CLASS(KolviEngine::AudioSource, "KolviEngine.AudioModule.dll", "KolviEngine", "AudioSource", xk::TA_Public | xk::TA_Sealed)
    XK_CTOR()
    XK_METHOD(get_volume, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_volume, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_pitch, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_pitch, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_time, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_time, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_clip, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_clip, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(Play, xk::MA_Public)
    XK_METHOD(PlayScheduled, xk::MA_Public)
    XK_METHOD_SIG(PlayOneShot, void(Ref<KolviEngine::AudioClip>), xk::MA_Public)
    XK_METHOD_SIG(PlayOneShot, void(Ref<KolviEngine::AudioClip>, float), xk::MA_Public)
    XK_METHOD(Stop, xk::MA_Public)
    XK_METHOD(Pause, xk::MA_Public)
    XK_METHOD(UnPause, xk::MA_Public)
    XK_METHOD(get_isPlaying, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_loop, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_playOnAwake, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_bypassEffects, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_bypassListenerEffects, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_mute, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_outputAudioMixerGroup, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_outputAudioMixerGroup, xk::MA_Public | xk::MA_SpecialName)
XK_INTERNAL_CALLS()
    XK_INTERNAL_CALL(get_volume, "KolviEngine.AudioSource::get_volume()", float(Ref<Self>))
    XK_INTERNAL_CALL(set_volume, "KolviEngine.AudioSource::set_volume(System.Single)", void(Ref<Self>, float))
    XK_INTERNAL_CALL(GetPitch, "KolviEngine.AudioSource::GetPitch(KolviEngine.AudioSource)", float(Ref<Self>))
    XK_INTERNAL_CALL(SetPitch, "KolviEngine.AudioSource::SetPitch(KolviEngine.AudioSource,System.Single)", void(Ref<Self>, float))
    XK_INTERNAL_CALL(get_time, "KolviEngine.AudioSource::get_time()", float(Ref<Self>))
    XK_INTERNAL_CALL(set_time, "KolviEngine.AudioSource::set_time(System.Single)", void(Ref<Self>, float))
    XK_INTERNAL_CALL(get_clip, "KolviEngine.AudioSource::get_clip()", Ref<KolviEngine::AudioClip>(Ref<Self>))
    XK_INTERNAL_CALL(set_clip, "KolviEngine.AudioSource::set_clip(KolviEngine.AudioClip)", void(Ref<Self>, Ref<KolviEngine::AudioClip>))
    XK_INTERNAL_CALL(PlayHelper, "KolviEngine.AudioSource::PlayHelper(KolviEngine.AudioSource,System.UInt64)", void(Ref<Self>, uint64_t))
    XK_INTERNAL_CALL(PlayScheduled, "KolviEngine.AudioSource::PlayScheduled(System.Double)", void(Ref<Self>, double))
    XK_INTERNAL_CALL(PlayOneShotHelper, "KolviEngine.AudioSource::PlayOneShotHelper(KolviEngine.AudioSource,KolviEngine.AudioClip,System.Single)", void(Ref<Self>, Ref<KolviEngine::AudioClip>, float))
    XK_INTERNAL_CALL(Stop, "KolviEngine.AudioSource::Stop(System.Boolean)", void(Ref<Self>, int32_t))
    XK_INTERNAL_CALL(Pause, "KolviEngine.AudioSource::Pause()", void(Ref<Self>))
    XK_INTERNAL_CALL(UnPause, "KolviEngine.AudioSource::UnPause()", void(Ref<Self>))
    XK_INTERNAL_CALL(get_isPlaying, "KolviEngine.AudioSource::get_isPlaying()", int32_t(Ref<Self>))
    XK_INTERNAL_CALL(set_loop, "KolviEngine.AudioSource::set_loop(System.Boolean)", void(Ref<Self>, int32_t))
    XK_INTERNAL_CALL(set_playOnAwake, "KolviEngine.AudioSource::set_playOnAwake(System.Boolean)", void(Ref<Self>, int32_t))
    XK_INTERNAL_CALL(set_bypassEffects, "KolviEngine.AudioSource::set_bypassEffects(System.Boolean)", void(Ref<Self>, int32_t))
    XK_INTERNAL_CALL(set_bypassListenerEffects, "KolviEngine.AudioSource::set_bypassListenerEffects(System.Boolean)", void(Ref<Self>, int32_t))
    XK_INTERNAL_CALL(set_mute, "KolviEngine.AudioSource::set_mute(System.Boolean)", void(Ref<Self>, int32_t))
    XK_INTERNAL_CALL(get_outputAudioMixerGroup, "KolviEngine.AudioSource::get_outputAudioMixerGroup()", Ref<KolviEngine::Audio::AudioMixerGroup>(Ref<Self>))
    XK_INTERNAL_CALL(set_outputAudioMixerGroup, "KolviEngine.AudioSource::set_outputAudioMixerGroup(KolviEngine.Audio.AudioMixerGroup)", void(Ref<Self>, Ref<KolviEngine::Audio::AudioMixerGroup>))
XK_END_CLASS()
// clang-format on

namespace KolviEngine
{
    using namespace xk::literals;

    float AudioSource::get_volume()
    {
        return XK_CALL(get_volume)(this);
    }
    void AudioSource::set_volume(float value)
    {
        XK_CALL(set_volume)(this, value);
    }
    // Pitch is bound under GetPitch and SetPitch, whose signatures take the source as an explicit
    // parameter. The name inside XK_CALL must match that registration, not the name of this
    // method.
    float AudioSource::get_pitch()
    {
        return XK_CALL(GetPitch)(this);
    }
    void AudioSource::set_pitch(float value)
    {
        XK_CALL(SetPitch)(this, value);
    }
    float AudioSource::get_time()
    {
        return XK_CALL(get_time)(this);
    }
    // The position goes on as given. No comparison with the clip's length or with zero happens on
    // this side.
    void AudioSource::set_time(float value)
    {
        XK_CALL(set_time)(this, value);
    }
    Ref<AudioClip> AudioSource::get_clip()
    {
        return XK_CALL(get_clip)(this);
    }
    // A null clip is forwarded without a test, unlike in PlayOneShot, so what null means here is
    // settled by the native setter.
    void AudioSource::set_clip(Ref<AudioClip> value)
    {
        XK_CALL(set_clip)(this, value);
    }
    void AudioSource::Play()
    {
        // PlayHelper takes an unsigned 64-bit second argument, which Play fixes at 0. A caller who
        // wants to choose the start time uses PlayScheduled, which has a native call of its own.
        XK_CALL(PlayHelper)(this, 0);
    }
    // The time is a point on the DSP time line, not a delay: to start two seconds from now, pass
    // dspTime + 2.0. It stays a double all the way, and a time already past isn't filtered out
    // here.
    void AudioSource::PlayScheduled(double time)
    {
        XK_CALL(PlayScheduled)(this, time);
    }
    void AudioSource::PlayOneShot(Ref<AudioClip> clip)
    {
        // Going through the two-argument overload gives this form the same null test, with a scale
        // of 1.
        PlayOneShot(clip, 1.0f);
    }
    void AudioSource::PlayOneShot(Ref<AudioClip> clip, float volumeScale)
    {
        // A null clip counts as a caller's slip, not an error: it leaves a warning in the log and
        // returns before any native call, so nothing is thrown and the source is left as it was.
        if (clip == nullptr)
        {
            Debug::LogWarning(u"PlayOneShot was called with a null AudioClip."_s);
            return;
        }
        // The scale isn't clamped here, so 2.5 reaches the native side as 2.5.
        XK_CALL(PlayOneShotHelper)(this, clip, volumeScale);
    }
    void AudioSource::Stop()
    {
        // The native Stop takes a boolean that the managed method doesn't offer, and it is fixed
        // at 1. That is why the registered signature has a parameter while this method has none.
        XK_CALL(Stop)(this, 1);
    }
    void AudioSource::Pause()
    {
        XK_CALL(Pause)(this);
    }
    void AudioSource::UnPause()
    {
        XK_CALL(UnPause)(this);
    }
    bool AudioSource::get_isPlaying()
    {
        // The native answer is a 32-bit integer, and any nonzero value counts as playing.
        return XK_CALL(get_isPlaying)(this) != 0;
    }
    void AudioSource::set_loop(bool value)
    {
        // The flag is widened to exactly 1 or 0 because the binding declares int32_t for
        // System.Boolean. The other boolean setters below do the same, and the two types have to
        // stay in step with the registration.
        XK_CALL(set_loop)(this, value ? 1 : 0);
    }
    void AudioSource::set_playOnAwake(bool value)
    {
        XK_CALL(set_playOnAwake)(this, value ? 1 : 0);
    }
    void AudioSource::set_bypassEffects(bool value)
    {
        XK_CALL(set_bypassEffects)(this, value ? 1 : 0);
    }
    void AudioSource::set_bypassListenerEffects(bool value)
    {
        XK_CALL(set_bypassListenerEffects)(this, value ? 1 : 0);
    }
    void AudioSource::set_mute(bool value)
    {
        XK_CALL(set_mute)(this, value ? 1 : 0);
    }
    Ref<Audio::AudioMixerGroup> AudioSource::get_outputAudioMixerGroup()
    {
        return XK_CALL(get_outputAudioMixerGroup)(this);
    }
    // Null is passed on unchecked. The group type is only forward-declared in the header, so this
    // file needs the AudioMixer include to use it.
    void AudioSource::set_outputAudioMixerGroup(Ref<Audio::AudioMixerGroup> value)
    {
        XK_CALL(set_outputAudioMixerGroup)(this, value);
    }
} // namespace KolviEngine
