/*
 * Registers the playable value types, interfaces and script base classes with the runtime, and
 * defines the defaults an asset falls back on. An asset that overrides nothing yields the null
 * playable, an infinite duration and an empty output array. The engine reaches an asset through
 * two static entry points, which take the asset as an argument, call its virtual methods and write
 * the answer through a raw pointer instead of returning it. The shared defaults live in static
 * fields of Playable and PlayableBinding, and the empty output array has to be allocated before it
 * can be handed out.
 */
#include "KolviEngine/Playables/Playable.h"

#include "xk/register.h"

// clang-format off
XK_BEGIN_STRUCT(KolviEngine::Playables::PlayableGraph, "KolviEngine.CoreModule.dll", "KolviEngine.Playables", "PlayableGraph", xk::TA_Public | xk::TA_Sealed)
    XK_FIELD(m_Handle, xk::FA_Assembly)
    XK_FIELD(m_Version, xk::FA_Assembly)
XK_END_CLASS()
XK_BEGIN_STRUCT(KolviEngine::Playables::Playable, "KolviEngine.CoreModule.dll", "KolviEngine.Playables", "Playable", xk::TA_Public | xk::TA_Sealed)
    XK_FIELD(m_Handle, xk::FA_Private)
    XK_CCTOR()
    XK_METHOD(get_Null, xk::MA_Public | xk::MA_Static | xk::MA_SpecialName)
    XK_METHOD(GetHandle, xk::MA_Public)
    XK_METHOD(Equals, xk::MA_Public)
XK_END_CLASS()
XK_BEGIN_STRUCT(KolviEngine::Playables::PlayableOutput, "KolviEngine.CoreModule.dll", "KolviEngine.Playables", "PlayableOutput", xk::TA_Public | xk::TA_Sealed)
    XK_FIELD(m_Handle, xk::FA_Private)
    XK_METHOD(get_Null, xk::MA_Public | xk::MA_Static | xk::MA_SpecialName)
    XK_METHOD(GetHandle, xk::MA_Public)
XK_END_CLASS()
XK_BEGIN_STRUCT(KolviEngine::Playables::PlayableBinding, "KolviEngine.CoreModule.dll", "KolviEngine.Playables", "PlayableBinding", xk::TA_Public | xk::TA_Sealed)
    XK_FIELD(m_StreamName, xk::FA_Private)
    XK_FIELD(m_SourceObject, xk::FA_Private)
    XK_STATIC_FIELD(None, xk::FA_Public)
    XK_STATIC_FIELD(DefaultDuration, xk::FA_Public)
    XK_CCTOR()
XK_END_CLASS()
XK_BEGIN_CLASS(KolviEngine::Playables::PlayableBinding::CreateOutputMethod, "KolviEngine.CoreModule.dll", "", "CreateOutputMethod", xk::TA_NestedPublic | xk::TA_Sealed)
    XK_NESTED_IN(KolviEngine::Playables::PlayableBinding)
    XK_METHOD(Invoke, xk::MA_Public | xk::MA_Virtual)
XK_END_CLASS()
XK_BEGIN_CLASS(KolviEngine::Playables::PlayableAsset, "KolviEngine.CoreModule.dll", "KolviEngine.Playables", "PlayableAsset", xk::TA_Public | xk::TA_Abstract)
    XK_CTOR()
    XK_METHOD(CreatePlayable, xk::MA_Public | xk::MA_Virtual)
    XK_METHOD(get_duration, xk::MA_Public | xk::MA_Virtual | xk::MA_SpecialName)
    XK_METHOD(get_outputs, xk::MA_Public | xk::MA_Virtual | xk::MA_SpecialName)
    XK_METHOD(Internal_CreatePlayable, xk::MA_Assembly | xk::MA_Static)
    XK_METHOD(Internal_GetPlayableAssetDuration, xk::MA_Assembly | xk::MA_Static)
XK_END_CLASS()
XK_BEGIN_INTERFACE(KolviEngine::Playables::IPlayableBehaviour, "KolviEngine.CoreModule.dll", "KolviEngine.Playables", "IPlayableBehaviour", xk::TA_Public)
    XK_METHOD(OnGraphStart, xk::MA_Public | xk::MA_Virtual | xk::MA_Abstract)
    XK_METHOD(OnGraphStop, xk::MA_Public | xk::MA_Virtual | xk::MA_Abstract)
    XK_METHOD(OnPlayableCreate, xk::MA_Public | xk::MA_Virtual | xk::MA_Abstract)
    XK_METHOD(OnPlayableDestroy, xk::MA_Public | xk::MA_Virtual | xk::MA_Abstract)
    XK_METHOD(OnBehaviourPlay, xk::MA_Public | xk::MA_Virtual | xk::MA_Abstract)
    XK_METHOD(OnBehaviourPause, xk::MA_Public | xk::MA_Virtual | xk::MA_Abstract)
    XK_METHOD(PrepareFrame, xk::MA_Public | xk::MA_Virtual | xk::MA_Abstract)
    XK_METHOD(ProcessFrame, xk::MA_Public | xk::MA_Virtual | xk::MA_Abstract)
XK_END_CLASS()
XK_BEGIN_INTERFACE(KolviEngine::Playables::INotification, "KolviEngine.CoreModule.dll", "KolviEngine.Playables", "INotification", xk::TA_Public)
    XK_METHOD(get_id, xk::MA_Public | xk::MA_Virtual | xk::MA_Abstract | xk::MA_SpecialName)
XK_END_CLASS()
XK_BEGIN_INTERFACE(KolviEngine::Playables::INotificationReceiver, "KolviEngine.CoreModule.dll", "KolviEngine.Playables", "INotificationReceiver", xk::TA_Public)
    XK_METHOD(OnNotify, xk::MA_Public | xk::MA_Virtual | xk::MA_Abstract)
XK_END_CLASS()
XK_BEGIN_CLASS(KolviEngine::Playables::PlayableBehaviour, "KolviEngine.CoreModule.dll", "KolviEngine.Playables", "PlayableBehaviour", xk::TA_Public | xk::TA_Abstract)
    XK_IMPLEMENTS(KolviEngine::Playables::IPlayableBehaviour)
    XK_CTOR()
    XK_METHOD(OnGraphStart, xk::MA_Public | xk::MA_Virtual)
    XK_METHOD(OnGraphStop, xk::MA_Public | xk::MA_Virtual)
    XK_METHOD(OnPlayableCreate, xk::MA_Public | xk::MA_Virtual)
    XK_METHOD(OnPlayableDestroy, xk::MA_Public | xk::MA_Virtual)
    XK_METHOD(OnBehaviourPlay, xk::MA_Public | xk::MA_Virtual)
    XK_METHOD(OnBehaviourPause, xk::MA_Public | xk::MA_Virtual)
    XK_METHOD(PrepareFrame, xk::MA_Public | xk::MA_Virtual)
    XK_METHOD(ProcessFrame, xk::MA_Public | xk::MA_Virtual)
    XK_METHOD(Clone, xk::MA_Public | xk::MA_Virtual)
XK_END_CLASS()
XK_BEGIN_STRUCT(KolviEngine::Experimental::Playables::CameraPlayable, "KolviEngine.CoreModule.dll", "KolviEngine.Experimental.Playables", "CameraPlayable", xk::TA_Public | xk::TA_Sealed)
    XK_FIELD(m_Handle, xk::FA_Private)
    XK_METHOD(GetHandle, xk::MA_Public)
    XK_METHOD(Equals, xk::MA_Public)
XK_END_CLASS()
XK_BEGIN_STRUCT(KolviEngine::Experimental::Playables::MaterialEffectPlayable, "KolviEngine.CoreModule.dll", "KolviEngine.Experimental.Playables", "MaterialEffectPlayable", xk::TA_Public | xk::TA_Sealed)
    XK_FIELD(m_Handle, xk::FA_Private)
    XK_METHOD(GetHandle, xk::MA_Public)
    XK_METHOD(Equals, xk::MA_Public)
XK_END_CLASS()
XK_BEGIN_STRUCT(KolviEngine::Experimental::Playables::TextureMixerPlayable, "KolviEngine.CoreModule.dll", "KolviEngine.Experimental.Playables", "TextureMixerPlayable", xk::TA_Public | xk::TA_Sealed)
    XK_FIELD(m_Handle, xk::FA_Private)
    XK_METHOD(GetHandle, xk::MA_Public)
    XK_METHOD(Equals, xk::MA_Public)
XK_END_CLASS()
// clang-format on

namespace KolviEngine::Playables
{
    // Default construction leaves the handle with a null pointer and version 0, which is the null
    // playable's value; Playable::cctor assigns that same value again.
    Playable Playable::m_NullPlayable;

    // Fills the static defaults of PlayableBinding. It is registered as the type's class
    // constructor and is also called directly by PlayableAsset::get_outputs when the array is
    // still missing. Each run allocates a new empty array, so a second run would replace the
    // object that earlier callers received.
    void PlayableBinding::cctor()
    {
        None = xk::Array<PlayableBinding>::New(0);
        // Repeats the field's own initialiser, so a reader of DefaultDuration gets infinity
        // whether or not this has run.
        DefaultDuration = std::numeric_limits<double>::infinity();
    }

    // Both parameters are unnamed because the default ignores the graph and the owner; a derived
    // asset overrides this to build something in that graph.
    Playable PlayableAsset::CreatePlayable(PlayableGraph, Ref<KolviEngine::GameObject>)
    {
        return Playable::get_Null();
    }

    // Infinity stands for an asset without an end of its own; an asset of limited length overrides
    // this.
    double PlayableAsset::get_duration()
    {
        return PlayableBinding::DefaultDuration;
    }

    Ref<xk::Array<PlayableBinding>> PlayableAsset::get_outputs()
    {
        // None starts as a null reference, unlike DefaultDuration, which has an initialiser. This
        // check creates the array on first use if the class constructor has not run yet, so
        // callers get an empty array rather than null. Later calls return the same array object,
        // which is shared by every asset that keeps this default.
        if (!PlayableBinding::None)
            PlayableBinding::cctor();
        return PlayableBinding::None;
    }

    // Bridges the engine to the virtual CreatePlayable: ptr must point at storage for a Playable,
    // which receives the result by assignment.
    void PlayableAsset::Internal_CreatePlayable(Ref<PlayableAsset> asset, PlayableGraph graph,
                                                Ref<KolviEngine::GameObject> go, void* ptr)
    {
        Playable* result = static_cast<Playable*>(ptr);
        // With nowhere to store the result, the asset is not asked at all, so CreatePlayable has
        // no side effects in that case. Past this point the slot receives a value on either
        // branch: op_Implicit goes through CompareBaseObjects, so an asset that compares equal to
        // null takes the null playable instead of a virtual call.
        if (result == nullptr)
            return;
        *result = KolviEngine::Object::op_Implicit(asset) ? asset->CreatePlayable(graph, go) : Playable::get_Null();
    }

    // Same bridge for the duration, with ptrToDouble pointing at a double. An asset that keeps the
    // default get_duration stores infinity there.
    void PlayableAsset::Internal_GetPlayableAssetDuration(Ref<PlayableAsset> asset, void* ptrToDouble)
    {
        double* result = static_cast<double*>(ptrToDouble);
        // Without an asset nothing is written, so the caller's double keeps the value it had
        // before the call; Internal_CreatePlayable differs here, as it stores a null playable.
        if (result != nullptr && asset)
            *result = asset->get_duration();
    }
} // namespace KolviEngine::Playables
