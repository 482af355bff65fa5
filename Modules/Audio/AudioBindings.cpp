// The native side of the audio module's internal calls: AudioSettings, AudioClip,
// AudioSource, AudioMixer and its groups and snapshots, Microphone and AudioSampleProvider. Instance calls on a missing
// or destroyed object raise NullReferenceException with an empty message; a required argument that is null raises
// ArgumentNullException naming it.
#include "Modules/Audio/AudioBindings.h"

#include "Modules/Audio/AudioClip.h"
#include "Modules/Audio/AudioManager.h"
#include "Modules/Audio/AudioMixer.h"
#include "Modules/Audio/AudioSampleProvider.h"
#include "Modules/Audio/AudioSource.h"
#include "Runtime/Scripting/Scripting.h"
#include "Runtime/Scripting/ScriptingExceptions.h"
#include "Runtime/ScriptingBackend/InternalCallRegistration.h"
#include "Runtime/ScriptingBackend/Xenkap/ScriptingApi_Xenkap.h"
#include "Runtime/ScriptingBackend/Xenkap/ScriptingNativeApi_Xenkap.inline.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace
{
    // Turns a managed wrapper into its native object of type T, or null when there is none. Self
    // and NotNull build on it and raise on null; callers for which a missing object is a valid
    // value, such as the clip and group setters, use it directly and pass the null on.
    template <class T> T* Optional(ScriptingObjectPtr wrapper)
    {
        return wrapper != nullptr ? dynamic_kolvi_object_cast<T>(Scripting::GetEngineObjectFromWrapper(wrapper))
                                  : nullptr;
    }

    // Test A: a live receiver.
    template <class T> T& Self(ScriptingObjectPtr self)
    {
        T* object = Optional<T>(self);
        // The raise has to leave this function, because the next statement dereferences the
        // pointer without another test.
        if (object == nullptr)
            Scripting::RaiseNullReferenceExceptionEmpty();
        return *object;
    }

    // Test B: an argument the managed wrapper always supplies (its own object, mostly): null
    // or destroyed is the same failure as a call on a destroyed object.
    template <class T> T& NotNull(ScriptingObjectPtr wrapper)
    {
        T* object = Optional<T>(wrapper);
        if (object == nullptr)
            Scripting::RaiseNullReferenceExceptionEmpty();
        return *object;
    }

    // The way back from native to managed: a null object becomes a null reference, so getters can
    // pass on an unset clip, group or snapshot without a test of their own.
    ScriptingObjectPtr Wrap(Object* object)
    {
        return object != nullptr ? Scripting::GetManagedWrapperForObject(object) : nullptr;
    }

    // A missing manager counts as disabled, so callers need this one test before they touch sample
    // data.
    bool AudioDisabled()
    {
        AudioManager* manager = GetAudioManagerPtr();
        return manager == nullptr || manager->IsAudioDisabled();
    }

    // --- AudioSettings ---

    int32_t AudioSettings_GetSpeakerMode()
    {
        // The manager is fetched anew in each call and may be missing; the settings getters then
        // answer with zero instead of raising.
        AudioManager* manager = GetAudioManagerPtr();
        return manager != nullptr ? manager->GetActiveSpeakerMode() : 0;
    }

    // Has three outcomes. With a running FMOD system it returns the output rate; with audio
    // disabled or no manager it logs an error and returns 0; with a manager that is enabled but
    // has no system it returns 0 without a message.
    int32_t AudioSettings_GetSampleRate()
    {
        AudioManager* manager = GetAudioManagerPtr();
        if (manager != nullptr && manager->GetFMODSystem() != nullptr)
            return manager->GetOutputSampleRate();
        if (AudioDisabled())
            ErrorString("Audio system is disabled, so AudioSettings.outputSampleRate cannot be queried. Please check "
                        "the audio project settings.");
        return 0;
    }

    double AudioSettings_get_dspTime()
    {
        AudioManager* manager = GetAudioManagerPtr();
        return manager != nullptr ? manager->GetDSPTime() : 0.0;
    }

    // --- AudioClip ---

    float AudioClip_get_length(ScriptingObjectPtr self)
    {
        return Self<AudioClip>(self).GetLength();
    }

    int32_t AudioClip_get_samples(ScriptingObjectPtr self)
    {
        // The native count is narrowed to the signed 32-bit integer that the managed property
        // returns.
        return int32_t(Self<AudioClip>(self).GetSampleCount());
    }

    int32_t AudioClip_get_channels(ScriptingObjectPtr self)
    {
        return Self<AudioClip>(self).GetChannelCount();
    }

    int32_t AudioClip_get_frequency(ScriptingObjectPtr self)
    {
        return Self<AudioClip>(self).GetFrequency();
    }

    // The elements the engine may touch: at most the array's length.
    uint32_t FramesThatFit(ScriptingArrayPtr data, int32_t frames, int32_t channels)
    {
        // The test on channels also protects the division below from a zero divisor.
        if (data == nullptr || frames <= 0 || channels <= 0)
            return 0;
        // The division rounds down to whole frames, one frame being a sample for each channel. An
        // array of 7 floats with 2 channels holds 3 frames, so a request for 5 is cut to 3 and the
        // last float is left alone. The minimum is taken in 64 bits because its operands may have
        // different integer types.
        return uint32_t(std::min<int64_t>(frames, ScriptingArrayLength(data) / channels));
    }

    // `samples` counts frames, not floats: it is compared with the array length divided by the
    // channel count. The clip is checked before the audio state, so a destroyed clip raises even
    // while audio is disabled; a live one then gives 0.
    int32_t AudioClip_GetData(ScriptingObjectPtr clip, ScriptingArrayPtr data, int32_t samples, int32_t offset)
    {
        AudioClip& native = NotNull<AudioClip>(clip);
        if (AudioDisabled())
            return 0;
        const uint32_t frames = FramesThatFit(data, samples, native.GetChannelCount());
        // The pointer leads into the managed array itself, so the samples need no copying back. It
        // is taken only when at least one frame fits, as an empty array has no element 0; the 4 is
        // the size of a float.
        float* destination = frames > 0 ? static_cast<float*>(ScriptingArrayElementPtr(data, 0, 4)) : nullptr;
        return native.GetData(destination, frames, uint32_t(offset)) ? 1 : 0;
    }

    // The mirror of AudioClip_GetData, with the same order of checks and the same cut to whole
    // frames; here the managed array is the source and is only read.
    int32_t AudioClip_SetData(ScriptingObjectPtr clip, ScriptingArrayPtr data, int32_t samples, int32_t offset)
    {
        AudioClip& native = NotNull<AudioClip>(clip);
        if (AudioDisabled())
            return 0;
        const uint32_t frames = FramesThatFit(data, samples, native.GetChannelCount());
        const float* source = frames > 0 ? static_cast<const float*>(ScriptingArrayElementPtr(data, 0, 4)) : nullptr;
        return native.SetData(source, frames, uint32_t(offset)) ? 1 : 0;
    }

    // Creates the native clip and returns its wrapper. The clip has no sound data from this call;
    // AudioClip_CreateUserSound is the call that passes a length, channel count and frequency.
    ScriptingObjectPtr AudioClip_Construct_Internal()
    {
        AudioClip* clip = CreateObjectFromCode<AudioClip>(kMemBaseObject);
        return Wrap(clip);
    }

    ScriptingStringPtr AudioClip_GetName(ScriptingObjectPtr self)
    {
        const char* name = Self<AudioClip>(self).GetName();
        // A missing native name becomes a null string, not an empty one.
        return name != nullptr ? ScriptingStringNew(name) : nullptr;
    }

    void AudioClip_CreateUserSound(ScriptingObjectPtr self, ScriptingStringPtr name, int32_t lengthSamples,
                                   int32_t channels, int32_t frequency, int32_t stream)
    {
        AudioClip& clip = Self<AudioClip>(self);
        // The converted name is held in a local so that the character pointer stays valid for the
        // whole call below.
        const core::string text = ScriptingStringToCoreString(name);
        // The channel count is cut to 16 bits and widened again with its sign, so 2 stays 2 while
        // 65538 also arrives as 2. `stream` is a managed boolean carried as an integer; any
        // non-zero value means true.
        clip.CreateUserSound(text.c_str(), lengthSamples, int32_t(int16_t(channels)), frequency, stream != 0);
    }

    // --- AudioSource ---

    float AudioSource_get_volume(ScriptingObjectPtr self)
    {
        return Self<AudioSource>(self).GetVolume();
    }

    void AudioSource_set_volume(ScriptingObjectPtr self, float value)
    {
        Self<AudioSource>(self).SetVolume(value);
    }

    // The source arrives as an ordinary argument here, not as the receiver, which is why this and
    // the other helpers of this form use NotNull. A missing source fails in the same way under
    // both.
    float AudioSource_GetPitch(ScriptingObjectPtr source)
    {
        return NotNull<AudioSource>(source).GetPitch();
    }

    // Infinite and NaN values are dropped with a warning that names the source by its instance ID,
    // and the source keeps its former pitch. The two cases are tested apart only to give each its
    // own message; finite values go on without a range check here.
    void AudioSource_SetPitch(ScriptingObjectPtr source, float pitch)
    {
        AudioSource& native = NotNull<AudioSource>(source);
        if (std::isinf(pitch))
        {
            WarningStringObject("Attempt to set pitch to infinite value from script ignored!", native.GetInstanceID());
            return;
        }
        if (std::isnan(pitch))
        {
            WarningStringObject("Attempt to set pitch to NaN value from script ignored!", native.GetInstanceID());
            return;
        }
        native.SetPitch(pitch);
    }

    float AudioSource_get_time(ScriptingObjectPtr self)
    {
        return Self<AudioSource>(self).GetTime();
    }

    void AudioSource_set_time(ScriptingObjectPtr self, float value)
    {
        Self<AudioSource>(self).SetTime(value);
    }

    ScriptingObjectPtr AudioSource_get_clip(ScriptingObjectPtr self)
    {
        return Wrap(Self<AudioSource>(self).GetAudioClip());
    }

    // A null or destroyed clip does not raise here: the source receives a null pointer. Only the
    // source itself has to be alive.
    void AudioSource_set_clip(ScriptingObjectPtr self, ScriptingObjectPtr clip)
    {
        Self<AudioSource>(self).SetAudioClip(Optional<AudioClip>(clip));
    }

    // Turns the old delay argument, a count of samples at 44100 per second, into seconds. A
    // non-zero delay logs a deprecation warning but is still honoured.
    void AudioSource_PlayHelper(ScriptingObjectPtr source, uint64_t delay)
    {
        AudioSource& native = NotNull<AudioSource>(source);
        if (delay != 0)
            WarningStringObject("Delayed playback via the optional argument of Play is deprecated. Use PlayDelayed "
                                "instead!",
                                native.GetInstanceID());
        // The sign carries the meaning: a delay is passed as negative seconds, while
        // AudioSource_PlayScheduled passes a point on the DSP time line as a positive number. A
        // delay of 22050 becomes -0.5, and 0 stays zero.
        native.Play(double(delay) * (-1.0 / 44100.0));
    }

    // NaN, infinite and negative times are all turned into 0.0 before Play sees them. For negative
    // times this matters because AudioSource_PlayHelper uses negative values for delays: without
    // the test, -2.0 would be read as one.
    void AudioSource_PlayScheduled(ScriptingObjectPtr self, double time)
    {
        AudioSource& native = Self<AudioSource>(self);
        // A time on the engine's DSP time line; 0 or less plays at once.
        native.Play(std::isfinite(time) && time > 0.0 ? time : 0.0);
    }

    // Both objects are required, and the source is checked first. A missing clip raises
    // NullReferenceException through NotNull, not ArgumentNullException, and nothing is played.
    void AudioSource_PlayOneShotHelper(ScriptingObjectPtr source, ScriptingObjectPtr clip, float volumeScale)
    {
        AudioSource& native = NotNull<AudioSource>(source);
        AudioClip& audioClip = NotNull<AudioClip>(clip);
        native.PlayOneShot(&audioClip, volumeScale);
    }

    // Managed booleans cross this boundary as 32-bit integers. This function and the flag setters
    // below treat any non-zero value as true, and functions that return a boolean answer with
    // exactly 1 or 0.
    void AudioSource_Stop(ScriptingObjectPtr self, int32_t stopOneShots)
    {
        Self<AudioSource>(self).Stop(stopOneShots != 0);
    }

    void AudioSource_Pause(ScriptingObjectPtr self)
    {
        Self<AudioSource>(self).Pause();
    }

    void AudioSource_UnPause(ScriptingObjectPtr self)
    {
        Self<AudioSource>(self).UnPause();
    }

    int32_t AudioSource_get_isPlaying(ScriptingObjectPtr self)
    {
        return Self<AudioSource>(self).IsPlaying() ? 1 : 0;
    }

    void AudioSource_set_loop(ScriptingObjectPtr self, int32_t value)
    {
        Self<AudioSource>(self).SetLoop(value != 0);
    }

    void AudioSource_set_playOnAwake(ScriptingObjectPtr self, int32_t value)
    {
        Self<AudioSource>(self).SetPlayOnAwake(value != 0);
    }

    void AudioSource_set_bypassEffects(ScriptingObjectPtr self, int32_t value)
    {
        Self<AudioSource>(self).SetBypassEffects(value != 0);
    }

    void AudioSource_set_bypassListenerEffects(ScriptingObjectPtr self, int32_t value)
    {
        Self<AudioSource>(self).SetBypassListenerEffects(value != 0);
    }

    void AudioSource_set_mute(ScriptingObjectPtr self, int32_t value)
    {
        Self<AudioSource>(self).SetMute(value != 0);
    }

    // --- Microphone ---

    int32_t Microphone_GetMicrophoneDeviceIDFromName(ScriptingStringPtr name)
    {
        // Without a manager the answer is -1, unlike Microphone_GetRecordPosition, which falls
        // back to 0.
        AudioManager* manager = GetAudioManagerPtr();
        return manager != nullptr ? manager->GetMicrophoneDeviceIDFromName(ScriptingStringToCoreString(name)) : -1;
    }

    // Starts a recording and returns the clip it fills, or null when there is no manager or the
    // recording did not start.
    ScriptingObjectPtr Microphone_StartRecord(int32_t deviceID, int32_t loop, float lengthSec, int32_t frequency)
    {
        AudioManager* manager = GetAudioManagerPtr();
        if (manager == nullptr)
            return nullptr;
        // The length is cut to whole seconds, so 2.9 becomes 2. NaN and infinities become 0, and
        // the clamp keeps the value within the range of int, because converting a float outside
        // that range is undefined in C++. Negative lengths pass through with their sign.
        const int seconds = std::isfinite(lengthSec) ? int(std::clamp(lengthSec, -1.0e9f, 1.0e9f)) : 0;
        const int32_t id = manager->StartRecord(deviceID, loop != 0, seconds, frequency);
        // StartRecord answers with an object ID, and 0 means there is no clip. Wrap also covers
        // the case where the ID no longer leads to an object.
        return id != 0 ? Wrap(Object::IDToPointer(id)) : nullptr;
    }

    void Microphone_EndRecord(int32_t deviceID)
    {
        // Without a manager there is nothing to stop, so the call ends silently.
        if (AudioManager* manager = GetAudioManagerPtr())
            manager->EndRecord(deviceID);
    }

    int32_t Microphone_GetRecordPosition(int32_t deviceID)
    {
        AudioManager* manager = GetAudioManagerPtr();
        return manager != nullptr ? int32_t(manager->GetRecordPosition(deviceID)) : 0;
    }

    // --- AudioSource output group and mixers ---

    ScriptingObjectPtr AudioSource_get_outputAudioMixerGroup(ScriptingObjectPtr self)
    {
        return Wrap(Self<AudioSource>(self).GetOutputAudioMixerGroup());
    }

    // As with the clip, a null or destroyed group is accepted and handed to the source as a null
    // pointer.
    void AudioSource_set_outputAudioMixerGroup(ScriptingObjectPtr self, ScriptingObjectPtr group)
    {
        Self<AudioSource>(self).SetOutputAudioMixerGroup(Optional<AudioMixerGroup>(group));
    }

    // The mixer is checked before the name, so a call with both missing raises
    // NullReferenceException. The other calls that take a parameter name keep the same order.
    ScriptingObjectPtr AudioMixer_FindSnapshot(ScriptingObjectPtr self, ScriptingStringPtr name)
    {
        AudioMixer& mixer = Self<AudioMixer>(self);
        if (name == nullptr)
            Scripting::RaiseArgumentNullException("name");
        // The temporary string lives until the end of this full expression, so its character
        // pointer is valid during the lookup but not after it. A lookup that finds nothing comes
        // back as a null reference.
        return Wrap(mixer.FindSnapshot(ScriptingStringToCoreString(name).c_str()));
    }

    int32_t AudioMixer_SetFloat(ScriptingObjectPtr self, ScriptingStringPtr name, float value)
    {
        AudioMixer& mixer = Self<AudioMixer>(self);
        if (name == nullptr)
            Scripting::RaiseArgumentNullException("name");
        // The native success flag becomes the managed boolean; a failed set is reported through
        // the result and does not raise.
        return mixer.SetFloat(ScriptingStringToCoreString(name).c_str(), value) ? 1 : 0;
    }

    int32_t AudioMixer_GetFloat(ScriptingObjectPtr self, ScriptingStringPtr name, float* value)
    {
        AudioMixer& mixer = Self<AudioMixer>(self);
        if (name == nullptr)
            Scripting::RaiseArgumentNullException("name");
        // Starts at zero so that a lookup that leaves it untouched still gives the caller a
        // defined number.
        float v = 0.0f;
        const bool found = mixer.GetFloat(ScriptingStringToCoreString(name).c_str(), v);
        // The output is written whether or not the parameter was found, so callers have to look at
        // the result to tell a real 0 from a missing parameter. A null output pointer is
        // tolerated, and the result is still returned.
        if (value != nullptr)
            *value = v;
        return found ? 1 : 0;
    }

    int32_t AudioMixer_ClearFloat(ScriptingObjectPtr self, ScriptingStringPtr name)
    {
        AudioMixer& mixer = Self<AudioMixer>(self);
        if (name == nullptr)
            Scripting::RaiseArgumentNullException("name");
        return mixer.ClearFloat(ScriptingStringToCoreString(name).c_str()) ? 1 : 0;
    }

    // Copies two parallel managed arrays into native vectors and passes them on together with the
    // time. The receiver, each array and the equal lengths are checked before any element is read.
    // Two empty arrays pass the checks and lead to a call with empty vectors.
    void AudioMixer_TransitionToSnapshots(ScriptingObjectPtr self, ScriptingArrayPtr snapshots,
                                          ScriptingArrayPtr weights, float timeToReach)
    {
        AudioMixer& mixer = Self<AudioMixer>(self);
        if (snapshots == nullptr)
            Scripting::RaiseArgumentNullException("snapshots");
        if (weights == nullptr)
            Scripting::RaiseArgumentNullException("weights");
        const int32_t count = ScriptingArrayLength(snapshots);
        // The loop below takes its index from the snapshots and uses it for the weights as well,
        // so a shorter weights array would be read past its end.
        if (count != ScriptingArrayLength(weights))
            Scripting::RaiseArgumentException("snapshots and weights must have the same length");
        std::vector<const AudioMixerSnapshot*> chosen;
        std::vector<float> blend;
        for (int32_t i = 0; i < count; ++i)
        {
            ScriptingObjectPtr snapshot =
                *static_cast<ScriptingObjectPtr*>(ScriptingArrayElementPtr(snapshots, i, sizeof(ScriptingObjectPtr)));
            // A null or destroyed snapshot is kept as a null entry. Leaving it out would shift the
            // later snapshots against their weights: with the second of three missing, the third
            // would be paired with the second weight.
            chosen.push_back(Optional<AudioMixerSnapshot>(snapshot));
            blend.push_back(*static_cast<const float*>(ScriptingArrayElementPtr(weights, i, sizeof(float))));
        }
        mixer.TransitionToSnapshots(chosen, blend, timeToReach);
    }

    ScriptingObjectPtr AudioMixerGroup_get_audioMixer(ScriptingObjectPtr self)
    {
        // The owning mixer is returned as a wrapper, or as null when the group has none.
        return Wrap(Self<AudioMixerGroup>(self).GetAudioMixer());
    }

    ScriptingObjectPtr AudioMixerSnapshot_get_audioMixer(ScriptingObjectPtr self)
    {
        return Wrap(Self<AudioMixerSnapshot>(self).GetAudioMixer());
    }

    void AudioMixerSnapshot_TransitionTo(ScriptingObjectPtr self, float timeToReach)
    {
        Self<AudioMixerSnapshot>(self).TransitionTo(timeToReach);
    }

    // --- AudioSampleProvider ---

    void AudioSampleProvider_InternalRemove(uint32_t id)
    {
        // Providers are addressed by a numeric ID instead of a wrapper, so there is no receiver to
        // check and this call raises nothing itself.
        AudioSampleProvider::Destroy(id);
    }

    void AudioSampleProvider_InternalSetScriptingPtr(uint32_t id, ScriptingObjectPtr provider)
    {
        // The managed object is passed on as it is, without looking up a native object behind it,
        // because the ID already names the native side.
        AudioSampleProvider::SetScriptingObject(id, provider);
    }

    // Ties each managed method name to its native function. The functions above have internal
    // linkage, so one without a line here cannot be called from managed code. The string has to
    // match the managed namespace, class and method exactly, with get_ and set_ for property
    // accessors, and the native parameters have to match the managed declaration in order and
    // size.
    void RegisterBindings()
    {
        Scripting::RegisterInternalCall("KolviEngine.AudioSettings::GetSpeakerMode", &AudioSettings_GetSpeakerMode);
        Scripting::RegisterInternalCall("KolviEngine.AudioSettings::GetSampleRate", &AudioSettings_GetSampleRate);
        Scripting::RegisterInternalCall("KolviEngine.AudioSettings::get_dspTime", &AudioSettings_get_dspTime);
        Scripting::RegisterInternalCall("KolviEngine.AudioClip::get_length", &AudioClip_get_length);
        Scripting::RegisterInternalCall("KolviEngine.AudioClip::get_samples", &AudioClip_get_samples);
        Scripting::RegisterInternalCall("KolviEngine.AudioClip::get_channels", &AudioClip_get_channels);
        Scripting::RegisterInternalCall("KolviEngine.AudioClip::get_frequency", &AudioClip_get_frequency);
        Scripting::RegisterInternalCall("KolviEngine.AudioClip::GetData", &AudioClip_GetData);
        Scripting::RegisterInternalCall("KolviEngine.AudioClip::SetData", &AudioClip_SetData);
        Scripting::RegisterInternalCall("KolviEngine.AudioClip::Construct_Internal", &AudioClip_Construct_Internal);
        Scripting::RegisterInternalCall("KolviEngine.AudioClip::GetName", &AudioClip_GetName);
        Scripting::RegisterInternalCall("KolviEngine.AudioClip::CreateUserSound", &AudioClip_CreateUserSound);
        Scripting::RegisterInternalCall("KolviEngine.AudioSource::get_volume", &AudioSource_get_volume);
        Scripting::RegisterInternalCall("KolviEngine.AudioSource::set_volume", &AudioSource_set_volume);
        Scripting::RegisterInternalCall("KolviEngine.AudioSource::GetPitch", &AudioSource_GetPitch);
        Scripting::RegisterInternalCall("KolviEngine.AudioSource::SetPitch", &AudioSource_SetPitch);
        Scripting::RegisterInternalCall("KolviEngine.AudioSource::get_time", &AudioSource_get_time);
        Scripting::RegisterInternalCall("KolviEngine.AudioSource::set_time", &AudioSource_set_time);
        Scripting::RegisterInternalCall("KolviEngine.AudioSource::get_clip", &AudioSource_get_clip);
        Scripting::RegisterInternalCall("KolviEngine.AudioSource::set_clip", &AudioSource_set_clip);
        Scripting::RegisterInternalCall("KolviEngine.AudioSource::PlayHelper", &AudioSource_PlayHelper);
        Scripting::RegisterInternalCall("KolviEngine.AudioSource::PlayScheduled", &AudioSource_PlayScheduled);
        Scripting::RegisterInternalCall("KolviEngine.AudioSource::PlayOneShotHelper", &AudioSource_PlayOneShotHelper);
        Scripting::RegisterInternalCall("KolviEngine.AudioSource::Stop", &AudioSource_Stop);
        Scripting::RegisterInternalCall("KolviEngine.AudioSource::Pause", &AudioSource_Pause);
        Scripting::RegisterInternalCall("KolviEngine.AudioSource::UnPause", &AudioSource_UnPause);
        Scripting::RegisterInternalCall("KolviEngine.AudioSource::get_isPlaying", &AudioSource_get_isPlaying);
        Scripting::RegisterInternalCall("KolviEngine.AudioSource::set_loop", &AudioSource_set_loop);
        Scripting::RegisterInternalCall("KolviEngine.AudioSource::set_playOnAwake", &AudioSource_set_playOnAwake);
        Scripting::RegisterInternalCall("KolviEngine.AudioSource::set_bypassEffects", &AudioSource_set_bypassEffects);
        Scripting::RegisterInternalCall("KolviEngine.AudioSource::set_bypassListenerEffects",
                                        &AudioSource_set_bypassListenerEffects);
        Scripting::RegisterInternalCall("KolviEngine.AudioSource::set_mute", &AudioSource_set_mute);
        Scripting::RegisterInternalCall("KolviEngine.AudioSource::get_outputAudioMixerGroup",
                                        &AudioSource_get_outputAudioMixerGroup);
        Scripting::RegisterInternalCall("KolviEngine.AudioSource::set_outputAudioMixerGroup",
                                        &AudioSource_set_outputAudioMixerGroup);
        // The mixer classes are in the nested Audio namespace, unlike AudioSource and Microphone,
        // and the sample provider is under Experimental.Audio; a name with the wrong namespace
        // would not match its managed method.
        Scripting::RegisterInternalCall("KolviEngine.Audio.AudioMixer::FindSnapshot", &AudioMixer_FindSnapshot);
        Scripting::RegisterInternalCall("KolviEngine.Audio.AudioMixer::SetFloat", &AudioMixer_SetFloat);
        Scripting::RegisterInternalCall("KolviEngine.Audio.AudioMixer::GetFloat", &AudioMixer_GetFloat);
        Scripting::RegisterInternalCall("KolviEngine.Audio.AudioMixer::ClearFloat", &AudioMixer_ClearFloat);
        Scripting::RegisterInternalCall("KolviEngine.Audio.AudioMixer::TransitionToSnapshots",
                                        &AudioMixer_TransitionToSnapshots);
        Scripting::RegisterInternalCall("KolviEngine.Audio.AudioMixerGroup::get_audioMixer",
                                        &AudioMixerGroup_get_audioMixer);
        Scripting::RegisterInternalCall("KolviEngine.Audio.AudioMixerSnapshot::get_audioMixer",
                                        &AudioMixerSnapshot_get_audioMixer);
        Scripting::RegisterInternalCall("KolviEngine.Audio.AudioMixerSnapshot::TransitionTo",
                                        &AudioMixerSnapshot_TransitionTo);
        Scripting::RegisterInternalCall("KolviEngine.Microphone::GetMicrophoneDeviceIDFromName",
                                        &Microphone_GetMicrophoneDeviceIDFromName);
        Scripting::RegisterInternalCall("KolviEngine.Microphone::StartRecord", &Microphone_StartRecord);
        Scripting::RegisterInternalCall("KolviEngine.Microphone::EndRecord", &Microphone_EndRecord);
        Scripting::RegisterInternalCall("KolviEngine.Microphone::GetRecordPosition", &Microphone_GetRecordPosition);
        Scripting::RegisterInternalCall("KolviEngine.Experimental.Audio.AudioSampleProvider::InternalRemove",
                                        &AudioSampleProvider_InternalRemove);
        Scripting::RegisterInternalCall("KolviEngine.Experimental.Audio.AudioSampleProvider::InternalSetScriptingPtr",
                                        &AudioSampleProvider_InternalSetScriptingPtr);
    }
} // namespace

// The one function here with external linkage. It does not register the calls itself but hands
// RegisterBindings to the registrar list, so the names are bound when that list is run.
void RegisterAudioBindings()
{
    AddInternalCallRegistrar(&RegisterBindings);
}
