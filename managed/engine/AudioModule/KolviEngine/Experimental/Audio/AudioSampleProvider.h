#pragma once
// KolviEngine.Experimental.Audio.AudioSampleProvider (image "KolviEngine.AudioModule.dll"):
// a handle on a native source of sample frames. The engine makes and fills instances; the
// native side raises sampleFramesAvailable and sampleFramesOverflow through the two Invoke
// methods, on the thread that queued the frames. Disposing (or collecting) the handle lets
// the native provider go unless an owner object holds it; a second Dispose does nothing.

#include "KolviEngine/Object.h"
#include "xk/delegate.h"
#include "xk/interfaces.h"

namespace KolviEngine::Experimental::Audio
{
    using xk::Ref;

    class AudioSampleProvider : public System::Object, public System::IDisposable
    {
        XK_CLASS(AudioSampleProvider, System::Object)
      public:
        class SampleFramesHandler : public xk::DelegateOf<void(Ref<AudioSampleProvider>, uint32_t)>
        {
            XK_CLASS(SampleFramesHandler, xk::DelegateOf<void(Ref<AudioSampleProvider>, uint32_t)>)
        };
        class ConsumeSampleFramesFunction : public xk::DelegateOf<uint32_t(uint32_t, void*, uint32_t)>
        {
            XK_CLASS(ConsumeSampleFramesFunction, xk::DelegateOf<uint32_t(uint32_t, void*, uint32_t)>)
        };

        uint32_t m_Id = 0;
        Ref<KolviEngine::Object> m_Owner;
        Ref<SampleFramesHandler> m_SampleFramesAvailable;
        Ref<SampleFramesHandler> m_SampleFramesOverflow;

        uint32_t get_id() { return m_Id; }
        void set_id(uint32_t value) { m_Id = value; }
        Ref<KolviEngine::Object> get_owner() { return m_Owner; }
        void set_owner(Ref<KolviEngine::Object> value) { m_Owner = value; }
        void add_sampleFramesAvailable(Ref<SampleFramesHandler> handler);
        void remove_sampleFramesAvailable(Ref<SampleFramesHandler> handler);
        void add_sampleFramesOverflow(Ref<SampleFramesHandler> handler);
        void remove_sampleFramesOverflow(Ref<SampleFramesHandler> handler);

        void Dispose() override;
        void Finalize() override;
        void InvokeSampleFramesAvailable(int32_t sampleFrameCount);
        void InvokeSampleFramesOverflow(int32_t droppedSampleFrameCount);
    };
} // namespace KolviEngine::Experimental::Audio
