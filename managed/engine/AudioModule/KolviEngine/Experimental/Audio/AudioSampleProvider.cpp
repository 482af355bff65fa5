/*
 * Registers the sample provider and its two delegate types, and implements its events and its
 * release. The native provider is known here only by a numeric id, where 0 means that the handle
 * has nothing left to release. Dispose and Finalize share one release path, and the owner field
 * decides whether that path also removes the native provider. The two Invoke methods carry native
 * notices to whichever handlers are subscribed at that moment.
 */
#include "KolviEngine/Experimental/Audio/AudioSampleProvider.h"

#include "xk/icall.h"
#include "xk/register.h"

// clang-format off
XK_BEGIN_CLASS(KolviEngine::Experimental::Audio::AudioSampleProvider::SampleFramesHandler, "KolviEngine.AudioModule.dll", "", "SampleFramesHandler", xk::TA_NestedPublic | xk::TA_Sealed)
    XK_NESTED_IN(KolviEngine::Experimental::Audio::AudioSampleProvider)
    XK_METHOD(Invoke, xk::MA_Public | xk::MA_Virtual)
XK_END_CLASS()
XK_BEGIN_CLASS(KolviEngine::Experimental::Audio::AudioSampleProvider::ConsumeSampleFramesFunction, "KolviEngine.AudioModule.dll", "", "ConsumeSampleFramesFunction", xk::TA_NestedPublic | xk::TA_Sealed)
    XK_NESTED_IN(KolviEngine::Experimental::Audio::AudioSampleProvider)
    XK_METHOD(Invoke, xk::MA_Public | xk::MA_Virtual)
XK_END_CLASS()
XK_BEGIN_CLASS(KolviEngine::Experimental::Audio::AudioSampleProvider, "KolviEngine.AudioModule.dll", "KolviEngine.Experimental.Audio", "AudioSampleProvider", xk::TA_Public)
    XK_IMPLEMENTS(System::IDisposable)
    XK_FIELD(m_Id, xk::FA_Private)
    XK_FIELD(m_Owner, xk::FA_Private)
    XK_FIELD(m_SampleFramesAvailable, xk::FA_Private)
    XK_FIELD(m_SampleFramesOverflow, xk::FA_Private)
    XK_FINALIZER()
    XK_METHOD(get_id, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_id, xk::MA_Private | xk::MA_SpecialName)
    XK_METHOD(get_owner, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_owner, xk::MA_Private | xk::MA_SpecialName)
    XK_METHOD(add_sampleFramesAvailable, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(remove_sampleFramesAvailable, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(add_sampleFramesOverflow, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(remove_sampleFramesOverflow, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(Dispose, xk::MA_Public | xk::MA_Virtual)
    XK_METHOD(Finalize, xk::MA_Family | xk::MA_Virtual)
    XK_METHOD(InvokeSampleFramesAvailable, xk::MA_Private)
    XK_METHOD(InvokeSampleFramesOverflow, xk::MA_Private)
XK_INTERNAL_CALLS()
    XK_INTERNAL_CALL(InternalRemove, "KolviEngine.Experimental.Audio.AudioSampleProvider::InternalRemove(System.UInt32)", void(uint32_t))
    XK_INTERNAL_CALL(InternalSetScriptingPtr, "KolviEngine.Experimental.Audio.AudioSampleProvider::InternalSetScriptingPtr(System.UInt32,KolviEngine.Experimental.Audio.AudioSampleProvider)", void(uint32_t, Ref<Self>))
XK_END_CLASS()
// clang-format on

namespace KolviEngine::Experimental::Audio
{
    // Subscribing replaces or extends the delegate held in the field, which
    // InvokeSampleFramesAvailable reads when frames arrive.
    void AudioSampleProvider::add_sampleFramesAvailable(Ref<SampleFramesHandler> handler)
    {
        xk::EventAdd(m_SampleFramesAvailable, handler);
    }
    void AudioSampleProvider::remove_sampleFramesAvailable(Ref<SampleFramesHandler> handler)
    {
        xk::EventRemove(m_SampleFramesAvailable, handler);
    }
    void AudioSampleProvider::add_sampleFramesOverflow(Ref<SampleFramesHandler> handler)
    {
        xk::EventAdd(m_SampleFramesOverflow, handler);
    }
    void AudioSampleProvider::remove_sampleFramesOverflow(Ref<SampleFramesHandler> handler)
    {
        xk::EventRemove(m_SampleFramesOverflow, handler);
    }

    void AudioSampleProvider::Dispose()
    {
        // An id of 0 marks a handle that was never filled or is already disposed, which makes
        // repeated calls harmless.
        if (m_Id == 0)
            return;
        // The native side's link to this object is cut first, while the id is still known, and
        // this happens with or without an owner.
        XK_CALL(InternalSetScriptingPtr)(m_Id, nullptr);
        // With an owner set, the native provider stays and only the link is cut. For example, id 7
        // with an owner is unlinked but not removed, and the handle then drops to 0.
        if (m_Owner == nullptr)
            XK_CALL(InternalRemove)(m_Id);
        // The finalizer finds nothing left to do once the id is gone.
        m_Id = 0;
    }

    void AudioSampleProvider::Finalize()
    {
        // Clearing the owner makes Dispose take the removal branch, so a handle collected with its
        // id still set removes the native provider too. After an explicit Dispose the id is 0 and
        // this has no effect.
        m_Owner = nullptr;
        Dispose();
        System::Object::Finalize();
    }

    void AudioSampleProvider::InvokeSampleFramesAvailable(int32_t sampleFrameCount)
    {
        // The local reference keeps the tested delegate alive and unchanged for the call, even if
        // a handler unsubscribes meanwhile. With no subscriber the notice is dropped.
        Ref<SampleFramesHandler> handler = m_SampleFramesAvailable;
        if (handler)
            handler->Invoke(this, uint32_t(sampleFrameCount));
    }

    void AudioSampleProvider::InvokeSampleFramesOverflow(int32_t droppedSampleFrameCount)
    {
        Ref<SampleFramesHandler> handler = m_SampleFramesOverflow;
        // The count arrives signed but the delegate takes it unsigned, so it must not be negative:
        // -1 would reach handlers as 4294967295.
        if (handler)
            handler->Invoke(this, uint32_t(droppedSampleFrameCount));
    }
} // namespace KolviEngine::Experimental::Audio
