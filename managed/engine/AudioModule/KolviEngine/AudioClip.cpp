/*
 * Gives managed code access to a clip's samples and builds new clips at run time. Create checks
 * its arguments, constructs the object, attaches the optional callbacks and only then has the
 * engine make the sound. The two callback fields are the only state held here: the add and remove
 * methods change them and the Invoke methods read them when the engine wants data or reports a
 * seek. GetData and SetData convert array lengths in floats to frames, using the channel count the
 * engine reports.
 */
#include "KolviEngine/AudioClip.h"

#include "KolviEngine/Debug.h"
#include "xk/exception.h"
#include "xk/icall.h"
#include "xk/register.h"

// clang-format off
XK_BEGIN_CLASS(KolviEngine::AudioClip::PCMReaderCallback, "KolviEngine.AudioModule.dll", "", "PCMReaderCallback", xk::TA_NestedPublic | xk::TA_Sealed)
    XK_NESTED_IN(KolviEngine::AudioClip)
    XK_METHOD(Invoke, xk::MA_Public | xk::MA_Virtual)
XK_END_CLASS()
XK_BEGIN_CLASS(KolviEngine::AudioClip::PCMSetPositionCallback, "KolviEngine.AudioModule.dll", "", "PCMSetPositionCallback", xk::TA_NestedPublic | xk::TA_Sealed)
    XK_NESTED_IN(KolviEngine::AudioClip)
    XK_METHOD(Invoke, xk::MA_Public | xk::MA_Virtual)
XK_END_CLASS()
XK_BEGIN_CLASS(KolviEngine::AudioClip, "KolviEngine.AudioModule.dll", "KolviEngine", "AudioClip", xk::TA_Public | xk::TA_Sealed)
    XK_FIELD(m_PCMReaderCallback, xk::FA_Private)
    XK_FIELD(m_PCMSetPositionCallback, xk::FA_Private)
    XK_CTOR()
    XK_METHOD(get_length, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_samples, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_channels, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_frequency, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(GetData, xk::MA_Public)
    XK_METHOD(SetData, xk::MA_Public)
    XK_STATIC_METHOD_SIG(Create, Ref<KolviEngine::AudioClip>(Ref<System::String>, int32_t, int32_t, int32_t, bool), xk::MA_Public)
    XK_STATIC_METHOD_SIG(Create, Ref<KolviEngine::AudioClip>(Ref<System::String>, int32_t, int32_t, int32_t, bool, Ref<KolviEngine::AudioClip::PCMReaderCallback>, Ref<KolviEngine::AudioClip::PCMSetPositionCallback>), xk::MA_Public)
    XK_METHOD(add_pcmReaderCallback, xk::MA_Private | xk::MA_SpecialName)
    XK_METHOD(remove_pcmReaderCallback, xk::MA_Private | xk::MA_SpecialName)
    XK_METHOD(add_pcmSetPositionCallback, xk::MA_Private | xk::MA_SpecialName)
    XK_METHOD(remove_pcmSetPositionCallback, xk::MA_Private | xk::MA_SpecialName)
    XK_METHOD(InvokePCMReaderCallback_Internal, xk::MA_Private)
    XK_METHOD(InvokePCMSetPositionCallback_Internal, xk::MA_Private)
    XK_METHOD(GetName, xk::MA_Private)
XK_INTERNAL_CALLS()
    XK_INTERNAL_CALL(get_length, "KolviEngine.AudioClip::get_length()", float(Ref<Self>))
    XK_INTERNAL_CALL(get_samples, "KolviEngine.AudioClip::get_samples()", int32_t(Ref<Self>))
    XK_INTERNAL_CALL(get_channels, "KolviEngine.AudioClip::get_channels()", int32_t(Ref<Self>))
    XK_INTERNAL_CALL(get_frequency, "KolviEngine.AudioClip::get_frequency()", int32_t(Ref<Self>))
    XK_INTERNAL_CALL(GetData, "KolviEngine.AudioClip::GetData(KolviEngine.AudioClip,System.Single[],System.Int32,System.Int32)", int32_t(Ref<Self>, Ref<xk::Array<float>>, int32_t, int32_t))
    XK_INTERNAL_CALL(SetData, "KolviEngine.AudioClip::SetData(KolviEngine.AudioClip,System.Single[],System.Int32,System.Int32)", int32_t(Ref<Self>, Ref<xk::Array<float>>, int32_t, int32_t))
    XK_INTERNAL_CALL(Construct_Internal, "KolviEngine.AudioClip::Construct_Internal()", Ref<Self>())
    XK_INTERNAL_CALL(GetName, "KolviEngine.AudioClip::GetName()", Ref<System::String>(Ref<Self>))
    XK_INTERNAL_CALL(CreateUserSound, "KolviEngine.AudioClip::CreateUserSound(System.String,System.Int32,System.Int32,System.Int32,System.Boolean)", void(Ref<Self>, Ref<System::String>, int32_t, int32_t, int32_t, int32_t))
XK_END_CLASS()
// clang-format on

namespace KolviEngine
{
    using namespace xk::literals;

    namespace
    {
        // One hour of frames at the clip's own frequency: what a clip made here may hold.
        constexpr int64_t kMaxSeconds = 3600;

        // Used where a clip without channels is reported by a log line and a false result instead
        // of an exception. The clip's name is put in the message so that the clip can be found.
        void LogNoChannels(Ref<System::String> name)
        {
            Debug::Log(System::String::Concat(u"AudioClip.GetData/SetData: the clip '"_s, name,
                                              u"' has no channels (it was never made or its sound failed)."_s));
        }

        // Being noreturn, it lets a check stand as a bare if: the code after it can rely on the
        // condition having passed.
        [[noreturn]] void ThrowArgument(Ref<System::String> message)
        {
            xk::Throw(xk::New<System::ArgumentException>(message));
        }
    } // namespace

    float AudioClip::get_length()
    {
        return XK_CALL(get_length)(this);
    }
    // Counts frames, not single floats: a stereo clip of 100 frames holds 200 floats. SetData
    // measures its offset against this number.
    int32_t AudioClip::get_samples()
    {
        return XK_CALL(get_samples)(this);
    }
    int32_t AudioClip::get_channels()
    {
        return XK_CALL(get_channels)(this);
    }
    int32_t AudioClip::get_frequency()
    {
        return XK_CALL(get_frequency)(this);
    }

    bool AudioClip::GetData(Ref<xk::Array<float>> data, int32_t offsetSamples)
    {
        const int32_t channels = get_channels();
        // Besides reporting an unusable clip, this keeps the division below from dividing by zero.
        if (channels <= 0)
        {
            LogNoChannels(GetName());
            return false;
        }
        // The array length is in floats and the engine wants frames, so it is divided by the
        // channel count, rounding down: 7 floats on a stereo clip ask for 3 frames and leave the
        // last float out. A null array asks for 0 frames.
        const int32_t frames = data ? data->get_Length() / channels : 0;
        return XK_CALL(GetData)(this, data, frames, offsetSamples) != 0;
    }

    // Stricter than GetData: a bad offset or an empty array throws here, while GetData hands its
    // offset on unchecked. A clip without channels still only logs and returns false, and that
    // test comes first.
    bool AudioClip::SetData(Ref<xk::Array<float>> data, int32_t offsetSamples)
    {
        const int32_t channels = get_channels();
        if (channels <= 0)
        {
            LogNoChannels(GetName());
            return false;
        }
        // The offset is in frames. A clip of 44100 frames accepts 0 to 44099, and a clip of 0
        // frames accepts no offset.
        if (offsetSamples < 0 || offsetSamples >= get_samples())
            ThrowArgument(u"AudioClip.SetData failed; the offset is out of range (below 0 or at or past the clip's "
                          u"sample count)."_s);
        // The null test must come first, since the length is read through the same reference here
        // and again in the return below.
        if (!data || data->get_Length() == 0)
            ThrowArgument(u"AudioClip.SetData failed; the data array is empty."_s);
        return XK_CALL(SetData)(this, data, data->get_Length() / channels, offsetSamples) != 0;
    }

    // Shares all checks with the longer overload by passing null for both callbacks, so neither
    // field is set.
    Ref<AudioClip> AudioClip::Create(Ref<System::String> name, int32_t lengthSamples, int32_t channels,
                                     int32_t frequency, bool stream)
    {
        return Create(name, lengthSamples, channels, frequency, stream, nullptr, nullptr);
    }

    // All checks run before Construct_Internal, so a refused request leaves no half-made clip
    // behind. They run in order and the first failure is the one reported: a null name wins over a
    // bad length.
    Ref<AudioClip> AudioClip::Create(Ref<System::String> name, int32_t lengthSamples, int32_t channels,
                                     int32_t frequency, bool stream, Ref<PCMReaderCallback> pcmreadercallback,
                                     Ref<PCMSetPositionCallback> pcmsetpositioncallback)
    {
        if (!name)
            xk::Throw(xk::New<System::NullReferenceException>());
        if (lengthSamples <= 0)
            ThrowArgument(u"Length of created clip must be larger than 0"_s);
        if (channels <= 0)
            ThrowArgument(u"Number of channels in created clip must be greater than 0"_s);
        if (frequency <= 0)
            ThrowArgument(u"Frequency in created clip must be greater than 0"_s);
        // Sizes the engine cannot hold are refused here rather than as a failed sound.
        if (channels > 8)
            ThrowArgument(u"Number of channels in created clip must be 8 or fewer"_s);
        // Widened to 64 bits because frequency times 3600 overflows an int32_t above 596523 Hz. At
        // 48000 Hz the limit is 172800000 frames, and exactly that many is still accepted.
        if (int64_t(lengthSamples) > int64_t(frequency) * kMaxSeconds)
            ThrowArgument(u"Length of created clip must be at most one hour of frames at its frequency"_s);
        // The hour limit alone does not bound the memory: an hour at 48000 Hz with 8 channels
        // needs 5529600000 bytes and is refused here, while 6 channels need 4147200000 and pass.
        // The cast on the first factor makes the whole product 64-bit.
        if (int64_t(lengthSamples) * channels * int64_t(sizeof(float)) > int64_t(0xFFFFFFFF))
            ThrowArgument(u"Samples of created clip (length x channels floats) must fit in 4 GiB"_s);
        Ref<AudioClip> clip = XK_CALL(Construct_Internal)();
        // Handlers go on before CreateUserSound, so if the engine asks for samples or sets a
        // position while making the sound, the Invoke methods already find them.
        if (pcmreadercallback)
            clip->add_pcmReaderCallback(pcmreadercallback);
        if (pcmsetpositioncallback)
            clip->add_pcmSetPositionCallback(pcmsetpositioncallback);
        // Returns nothing, so Create cannot tell whether the sound was made and hands the clip
        // back either way. A clip left without channels shows up later, in the guards of GetData
        // and SetData.
        clip->CreateUserSound(name, lengthSamples, channels, frequency, stream);
        return clip;
    }

    void AudioClip::add_pcmReaderCallback(Ref<PCMReaderCallback> handler)
    {
        xk::EventAdd(m_PCMReaderCallback, handler);
    }
    void AudioClip::remove_pcmReaderCallback(Ref<PCMReaderCallback> handler)
    {
        xk::EventRemove(m_PCMReaderCallback, handler);
    }
    void AudioClip::add_pcmSetPositionCallback(Ref<PCMSetPositionCallback> handler)
    {
        xk::EventAdd(m_PCMSetPositionCallback, handler);
    }
    void AudioClip::remove_pcmSetPositionCallback(Ref<PCMSetPositionCallback> handler)
    {
        xk::EventRemove(m_PCMSetPositionCallback, handler);
    }

    void AudioClip::InvokePCMReaderCallback_Internal(Ref<xk::Array<float>> data)
    {
        // The field is read once into a local, so the null test and the call use the same delegate
        // even if a handler is removed in between. Without a handler the array is left as it came.
        Ref<PCMReaderCallback> handler = m_PCMReaderCallback;
        if (handler)
            handler->Invoke(data);
    }

    void AudioClip::InvokePCMSetPositionCallback_Internal(int32_t position)
    {
        // Same single read as for the reader callback; with no handler the new position is simply
        // dropped.
        Ref<PCMSetPositionCallback> handler = m_PCMSetPositionCallback;
        if (handler)
            handler->Invoke(position);
    }

    Ref<System::String> AudioClip::GetName()
    {
        return XK_CALL(GetName)(this);
    }

    // The last step of Create, working on the object Construct_Internal returned. The stream flag
    // crosses as 1 or 0 because the registered call takes an int32_t there.
    void AudioClip::CreateUserSound(Ref<System::String> name, int32_t lengthSamples, int32_t channels,
                                    int32_t frequency, bool stream)
    {
        XK_CALL(CreateUserSound)(this, name, lengthSamples, channels, frequency, stream ? 1 : 0);
    }
} // namespace KolviEngine
