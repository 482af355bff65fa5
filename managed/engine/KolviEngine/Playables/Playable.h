#pragma once
// The playable base types of KolviEngine.Playables on top of the handles: Playable (one
// handle; the null playable holds the null handle), PlayableOutput (the null output),
// PlayableGraph (the graph's own handle), PlayableAsset (an asset that makes a playable for a
// graph; the engine asks it through two entry points by name), PlayableBehaviour (script
// callbacks that do nothing by default, through the IPlayableBehaviour interface the graph
// calls), INotificationReceiver (what hears a playable's notifications), PlayableBinding (an asset's outputs; none by
// default, and an infinite default duration), and the equality of the three graphics
// playables of KolviEngine.Experimental.Playables.

#include "KolviEngine/GameObject.h"
#include "KolviEngine/Playables/PlayableHandle.h"
#include "KolviEngine/PropertyName.h"
#include "KolviEngine/ScriptableObject.h"
#include "xk/array.h"
#include "xk/delegate.h"

#include <limits>

namespace KolviEngine::Playables
{
    using xk::Ref;

    struct PlayableGraph
    {
        XK_STRUCT(PlayableGraph)
        void* m_Handle = nullptr;
        uint32_t m_Version = 0;
    };

    struct Playable
    {
        XK_STRUCT(Playable)
        PlayableHandle m_Handle;

        static Playable m_NullPlayable;
        static void cctor() { m_NullPlayable = Playable(); }
        static Playable get_Null() { return m_NullPlayable; }
        PlayableHandle GetHandle() { return m_Handle; }
        bool Equals(Playable other) { return PlayableHandle::CompareVersion(m_Handle, other.m_Handle); }
    };

    struct PlayableOutput
    {
        XK_STRUCT(PlayableOutput)
        PlayableOutputHandle m_Handle;

        static PlayableOutput get_Null() { return PlayableOutput(); }
        PlayableOutputHandle GetHandle() { return m_Handle; }
    };

    struct PlayableBinding
    {
        XK_STRUCT(PlayableBinding)
        // Makes an output of a binding for a graph under a name; invoking it runs each
        // subscribed function in subscription order.
        class CreateOutputMethod : public xk::DelegateOf<PlayableOutput(PlayableGraph, Ref<System::String>)>
        {
            XK_CLASS(CreateOutputMethod, xk::DelegateOf<PlayableOutput(PlayableGraph, Ref<System::String>)>)
        };

        Ref<System::String> m_StreamName;
        Ref<KolviEngine::Object> m_SourceObject;

        static inline Ref<xk::Array<PlayableBinding>> None;
        static inline double DefaultDuration = std::numeric_limits<double>::infinity();
        static void cctor();
    };

    class PlayableAsset : public KolviEngine::ScriptableObject
    {
        XK_CLASS(PlayableAsset, KolviEngine::ScriptableObject)
      public:
        void ctor() { ScriptableObject::ctor(); }
        // The playable this asset makes for `graph`: the null playable unless overridden.
        virtual Playable CreatePlayable(PlayableGraph graph, Ref<KolviEngine::GameObject> owner);
        virtual double get_duration();
        virtual Ref<xk::Array<PlayableBinding>> get_outputs();

        // The engine's entry points. A null or destroyed asset makes the null playable.
        static void Internal_CreatePlayable(Ref<PlayableAsset> asset, PlayableGraph graph,
                                            Ref<KolviEngine::GameObject> go, void* ptr);
        static void Internal_GetPlayableAssetDuration(Ref<PlayableAsset> asset, void* ptrToDouble);
    };

    // What a graph tells a playable's script as the graph and the playable run.
    class IPlayableBehaviour
    {
        XK_INTERFACE(IPlayableBehaviour)
      public:
        virtual void OnGraphStart(Playable playable) = 0;
        virtual void OnGraphStop(Playable playable) = 0;
        virtual void OnPlayableCreate(Playable playable) = 0;
        virtual void OnPlayableDestroy(Playable playable) = 0;
        virtual void OnBehaviourPlay(Playable playable) = 0;
        virtual void OnBehaviourPause(Playable playable) = 0;
        virtual void PrepareFrame(Playable playable) = 0;
        virtual void ProcessFrame(Playable playable, Ref<System::Object> playerData) = 0;
    };

    // A message a playable sends to the objects listening on its output.
    class INotification
    {
        XK_INTERFACE(INotification)
      public:
        virtual KolviEngine::PropertyName get_id() = 0;
    };

    class INotificationReceiver
    {
        XK_INTERFACE(INotificationReceiver)
      public:
        virtual void OnNotify(Playable origin, Ref<INotification> notification, Ref<System::Object> context) = 0;
    };

    class PlayableBehaviour : public System::Object, public IPlayableBehaviour
    {
        XK_CLASS(PlayableBehaviour, System::Object)
      public:
        void OnGraphStart(Playable) override {}
        void OnGraphStop(Playable) override {}
        void OnPlayableCreate(Playable) override {}
        void OnPlayableDestroy(Playable) override {}
        void OnBehaviourPlay(Playable) override {}
        void OnBehaviourPause(Playable) override {}
        void PrepareFrame(Playable) override {}
        void ProcessFrame(Playable, Ref<System::Object>) override {}
        // A member-wise copy: the same class, its fields copied (references shared).
        virtual Ref<System::Object> Clone() { return MemberwiseClone(); }
    };
} // namespace KolviEngine::Playables

namespace KolviEngine::Experimental::Playables
{
    using KolviEngine::Playables::PlayableHandle;

#define KOLVI_GRAPHICS_PLAYABLE(Name)                                                                                  \
    struct Name                                                                                                        \
    {                                                                                                                  \
        XK_STRUCT(Name)                                                                                                \
        PlayableHandle m_Handle;                                                                                       \
        PlayableHandle GetHandle() { return m_Handle; }                                                                \
        bool Equals(Name other) { return PlayableHandle::CompareVersion(m_Handle, other.m_Handle); }                   \
    };
    KOLVI_GRAPHICS_PLAYABLE(CameraPlayable)
    KOLVI_GRAPHICS_PLAYABLE(MaterialEffectPlayable)
    KOLVI_GRAPHICS_PLAYABLE(TextureMixerPlayable)
#undef KOLVI_GRAPHICS_PLAYABLE
} // namespace KolviEngine::Experimental::Playables
