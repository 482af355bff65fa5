#pragma once
// KolviEngine.AudioClip (image "KolviEngine.AudioModule.dll"): the managed face of a sound:
// its length, frame count, channels and frequency, reading and writing its samples as
// interleaved floats at frame offsets, and clips made at run time (Create), optionally fed by
// a reader callback (streamed) and told of seeks by a position callback. The engine calls the
// two Invoke*_Internal methods by name (the reader on the audio kit's stream thread).
//
// Create checks its arguments: a null name raises NullReferenceException; a length, channel
// count or frequency of 0 or less, more than 8 channels, or more than one hour of frames
// raises ArgumentException.
// Main thread, except the two callbacks.

#include "KolviEngine/Object.h"
#include "xk/array.h"
#include "xk/delegate.h"

namespace KolviEngine
{
    using xk::Ref;

    class AudioClip : public Object
    {
        XK_CLASS(AudioClip, Object)
      public:
        class PCMReaderCallback : public xk::DelegateOf<void(Ref<xk::Array<float>>)>
        {
            XK_CLASS(PCMReaderCallback, xk::DelegateOf<void(Ref<xk::Array<float>>)>)
        };
        class PCMSetPositionCallback : public xk::DelegateOf<void(int32_t)>
        {
            XK_CLASS(PCMSetPositionCallback, xk::DelegateOf<void(int32_t)>)
        };

        Ref<PCMReaderCallback> m_PCMReaderCallback;
        Ref<PCMSetPositionCallback> m_PCMSetPositionCallback;

        float get_length();
        int32_t get_samples();
        int32_t get_channels();
        int32_t get_frequency();
        bool GetData(Ref<xk::Array<float>> data, int32_t offsetSamples);
        bool SetData(Ref<xk::Array<float>> data, int32_t offsetSamples);

        static Ref<AudioClip> Create(Ref<System::String> name, int32_t lengthSamples, int32_t channels,
                                     int32_t frequency, bool stream);
        static Ref<AudioClip> Create(Ref<System::String> name, int32_t lengthSamples, int32_t channels,
                                     int32_t frequency, bool stream, Ref<PCMReaderCallback> pcmreadercallback,
                                     Ref<PCMSetPositionCallback> pcmsetpositioncallback);

        void add_pcmReaderCallback(Ref<PCMReaderCallback> handler);
        void remove_pcmReaderCallback(Ref<PCMReaderCallback> handler);
        void add_pcmSetPositionCallback(Ref<PCMSetPositionCallback> handler);
        void remove_pcmSetPositionCallback(Ref<PCMSetPositionCallback> handler);

        void InvokePCMReaderCallback_Internal(Ref<xk::Array<float>> data);
        void InvokePCMSetPositionCallback_Internal(int32_t position);

      private:
        Ref<System::String> GetName();
        void CreateUserSound(Ref<System::String> name, int32_t lengthSamples, int32_t channels, int32_t frequency,
                             bool stream);
    };
} // namespace KolviEngine
