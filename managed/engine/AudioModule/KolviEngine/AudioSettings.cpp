/*
 * Exposes the audio output settings with their change event, and microphone recording. The
 * settings getters ask the engine on each call, and the one piece of state here is the static
 * event field, which the add and remove methods change and InvokeOnAudioConfigurationChanged
 * reads. The microphone methods all take a device name and first turn it into a device ID, with -1
 * meaning no such device; they differ in how they treat that case. No ID or recording state is
 * kept between calls.
 */
#include "KolviEngine/AudioSettings.h"

#include "xk/exception.h"
#include "xk/format.h"
#include "xk/icall.h"
#include "xk/register.h"

// clang-format off
XK_BEGIN_ENUM(KolviEngine::AudioSpeakerMode, "KolviEngine.AudioModule.dll", "KolviEngine", "AudioSpeakerMode", xk::TA_Public)
    XK_ENUM_VALUE(Raw) XK_ENUM_VALUE(Mono) XK_ENUM_VALUE(Stereo) XK_ENUM_VALUE(Quad) XK_ENUM_VALUE(Surround)
    XK_ENUM_VALUE(Mode5point1) XK_ENUM_VALUE(Mode7point1) XK_ENUM_VALUE(Prologic)
XK_END_CLASS()
XK_BEGIN_CLASS(KolviEngine::AudioSettings::AudioConfigurationChangeHandler, "KolviEngine.AudioModule.dll", "", "AudioConfigurationChangeHandler", xk::TA_NestedPublic | xk::TA_Sealed)
    XK_NESTED_IN(KolviEngine::AudioSettings)
    XK_METHOD(Invoke, xk::MA_Public | xk::MA_Virtual)
XK_END_CLASS()
XK_BEGIN_CLASS(KolviEngine::AudioSettings, "KolviEngine.AudioModule.dll", "KolviEngine", "AudioSettings", xk::TA_Public | xk::TA_Sealed | xk::TA_Abstract)
    XK_STATIC_FIELD(OnAudioConfigurationChanged, xk::FA_Private)
    XK_STATIC_METHOD_SIG(get_speakerMode, KolviEngine::AudioSpeakerMode(), xk::MA_Public | xk::MA_SpecialName)
    XK_STATIC_METHOD_SIG(get_outputSampleRate, int32_t(), xk::MA_Public | xk::MA_SpecialName)
    XK_STATIC_METHOD_SIG(get_dspTime, double(), xk::MA_Public | xk::MA_SpecialName)
    XK_STATIC_METHOD_SIG(add_OnAudioConfigurationChanged, void(Ref<KolviEngine::AudioSettings::AudioConfigurationChangeHandler>), xk::MA_Public | xk::MA_SpecialName)
    XK_STATIC_METHOD_SIG(remove_OnAudioConfigurationChanged, void(Ref<KolviEngine::AudioSettings::AudioConfigurationChangeHandler>), xk::MA_Public | xk::MA_SpecialName)
    XK_STATIC_METHOD_SIG(InvokeOnAudioConfigurationChanged, void(bool), xk::MA_Assembly)
XK_INTERNAL_CALLS()
    XK_INTERNAL_CALL(GetSpeakerMode, "KolviEngine.AudioSettings::GetSpeakerMode()", int32_t())
    XK_INTERNAL_CALL(GetSampleRate, "KolviEngine.AudioSettings::GetSampleRate()", int32_t())
    XK_INTERNAL_CALL(get_dspTime, "KolviEngine.AudioSettings::get_dspTime()", double())
XK_END_CLASS()
XK_BEGIN_CLASS(KolviEngine::Microphone, "KolviEngine.AudioModule.dll", "KolviEngine", "Microphone", xk::TA_Public | xk::TA_Sealed)
    XK_METHOD_AS("Start", StartRecording, xk::MA_Public)
    XK_METHOD_AS("End", EndRecording, xk::MA_Public)
    XK_STATIC_METHOD_SIG(GetPosition, int32_t(Ref<System::String>), xk::MA_Public)
XK_INTERNAL_CALLS()
    XK_INTERNAL_CALL(GetMicrophoneDeviceIDFromName, "KolviEngine.Microphone::GetMicrophoneDeviceIDFromName(System.String)", int32_t(Ref<System::String>))
    XK_INTERNAL_CALL(StartRecord, "KolviEngine.Microphone::StartRecord(System.Int32,System.Boolean,System.Single,System.Int32)", Ref<KolviEngine::AudioClip>(int32_t, int32_t, float, int32_t))
    XK_INTERNAL_CALL(EndRecord, "KolviEngine.Microphone::EndRecord(System.Int32)", void(int32_t))
    XK_INTERNAL_CALL(GetRecordPosition, "KolviEngine.Microphone::GetRecordPosition(System.Int32)", int32_t(int32_t))
XK_END_CLASS()
    // clang-format on

    namespace KolviEngine
{
    using namespace xk::literals;

    // The engine hands the mode over as an int32_t, which is cast to the enum without a range
    // check, so the enum's values must match the engine's numbers.
    AudioSpeakerMode AudioSettings::get_speakerMode()
    {
        return AudioSpeakerMode(XK_CALL(GetSpeakerMode)());
    }
    int32_t AudioSettings::get_outputSampleRate()
    {
        return XK_CALL(GetSampleRate)();
    }
    double AudioSettings::get_dspTime()
    {
        return XK_CALL(get_dspTime)();
    }
    // The field is static, so a handler stays registered for the whole program, not for one
    // object, until it is passed to the remove method.
    void AudioSettings::add_OnAudioConfigurationChanged(Ref<AudioConfigurationChangeHandler> handler)
    {
        xk::EventAdd(OnAudioConfigurationChanged, handler);
    }
    void AudioSettings::remove_OnAudioConfigurationChanged(Ref<AudioConfigurationChangeHandler> handler)
    {
        xk::EventRemove(OnAudioConfigurationChanged, handler);
    }
    void AudioSettings::InvokeOnAudioConfigurationChanged(bool deviceWasChanged)
    {
        // Copied to a local so that the test and the call see the same delegate, even if a handler
        // unregisters in between. With no handler nothing happens.
        Ref<AudioConfigurationChangeHandler> handler = OnAudioConfigurationChanged;
        if (handler)
            handler->Invoke(deviceWasChanged);
    }

    namespace
    {
        [[noreturn]] void ThrowMicrophoneArgument(Ref<System::String> message)
        {
            xk::Throw(xk::New<System::ArgumentException>(message));
        }
    } // namespace

    // Registered under the managed name Start, as EndRecording is under End. The device is checked
    // before the length and the length before the frequency, so an unknown device is what gets
    // reported even when the numbers are wrong too. Recording starts only once all of them pass.
    Ref<AudioClip> Microphone::StartRecording(Ref<System::String> deviceName, bool loop, int32_t lengthSec,
                                              int32_t frequency)
    {
        const int32_t device = XK_CALL(GetMicrophoneDeviceIDFromName)(deviceName);
        // Starting on an unknown device is an error, whereas EndRecording and GetPosition let the
        // same -1 pass quietly.
        if (device == -1)
            ThrowMicrophoneArgument(
                System::String::Concat(u"Couldn't acquire device ID for device name "_s, deviceName));
        // Together with the next check this leaves 1 to 3599 seconds. The rejected value is put in
        // the message, so a length of 0 reads "(was: 0 seconds)".
        if (lengthSec <= 0)
            ThrowMicrophoneArgument(
                System::String::Concat(u"Length of recording must be greater than zero seconds (was: "_s,
                                       xk::FormatInteger(lengthSec, 4, nullptr), u" seconds)"_s));
        // Exactly 3600 is refused here, unlike AudioClip::Create, which accepts a clip of one full
        // hour.
        if (lengthSec >= 3600)
            ThrowMicrophoneArgument(System::String::Concat(u"Length of recording must be less than one hour (was: "_s,
                                                           xk::FormatInteger(lengthSec, 4, nullptr), u" seconds)"_s));
        if (frequency <= 0)
            ThrowMicrophoneArgument(System::String::Concat(u"Frequency of recording must be greater than zero (was: "_s,
                                                           xk::FormatInteger(frequency, 4, nullptr), u" Hz)"_s));
        // The registered call takes the length as a float; whole seconds below 3600 convert
        // exactly. The loop flag goes over as 1 or 0.
        return XK_CALL(StartRecord)(device, loop ? 1 : 0, float(lengthSec), frequency);
    }

    // Stopping an unknown device does nothing and throws nothing, so callers may stop without
    // first checking that the device still exists.
    void Microphone::EndRecording(Ref<System::String> deviceName)
    {
        const int32_t device = XK_CALL(GetMicrophoneDeviceIDFromName)(deviceName);
        if (device != -1)
            XK_CALL(EndRecord)(device);
    }

    int32_t Microphone::GetPosition(Ref<System::String> deviceName)
    {
        const int32_t device = XK_CALL(GetMicrophoneDeviceIDFromName)(deviceName);
        // An unknown device gives 0, which a caller cannot tell apart from a recording whose
        // position is 0. The test also keeps -1 from reaching the engine as a device ID.
        return device != -1 ? XK_CALL(GetRecordPosition)(device) : 0;
    }
} // namespace KolviEngine
