#pragma once
// The text package's events and small helpers.
//
// GLR_FastEvent<D>: handlers (delegates of type D) in the order they were added, each held at
// most once (a lookup from handler to its list node makes add, remove and the duplicate test
// constant time and raising allocates nothing). Raising calls each handler and then moves to
// the node that follows it at that moment: a handler that removes itself ends the pass,
// handlers added behind the current one run in the same pass.
//
// GLR_EventHub: the package-wide events; TextChanged is raised with the component at the end
// of every mesh build of a text component (the input field listens to it).
//
// GLR_HitTests' character helpers (case tables over ASCII, name hashes, hex digits) and
// GLR_Extensions (exact colour and vector comparisons, colour tints, code arrays to text).
// Main thread only.

#include "KolviEngine/Color.h"
#include "KolviEngine/Color32.h"
#include "KolviEngine/Quaternion.h"
#include "KolviEngine/Vector3.h"
#include "xk/actions.h"
#include "xk/collections.h"
#include "xk/linkedlist.h"
#include "xk/string.h"

namespace Zavazozizu
{
    using xk::Ref;
    class GLR_Text;

    template <class D> struct GLR_FastEvent
    {
        Ref<xk::LinkedList<Ref<D>>> m_Delegates;
        Ref<xk::Dictionary<Ref<D>, Ref<xk::LinkedListNode<Ref<D>>>>> m_Lookup;

        void Add(Ref<D> handler)
        {
            if (!handler.raw())
                return;
            Made();
            if (m_Lookup->ContainsKey(handler))
                return;
            m_Lookup->set_Item(handler, m_Delegates->AddLast(handler));
        }
        void Remove(Ref<D> handler)
        {
            Ref<xk::LinkedListNode<Ref<D>>> node;
            if (!handler.raw() || !m_Lookup.raw() || !m_Lookup->TryGetValue(handler, node))
                return;
            m_Lookup->Remove(handler);
            m_Delegates->Remove(node);
        }
        template <class... A> void Raise(A... args)
        {
            if (!m_Delegates.raw())
                return;
            for (Ref<xk::LinkedListNode<Ref<D>>> node = m_Delegates->get_First(); node.raw();)
            {
                Ref<D> handler = node->get_Value();
                handler->Invoke(args...);
                node = node->get_Next();
            }
        }
        int32_t get_Count() { return m_Lookup.raw() ? m_Lookup->get_Count() : 0; }

      private:
        void Made()
        {
            if (m_Delegates.raw())
                return;
            m_Delegates = xk::New<xk::LinkedList<Ref<D>>>();
            m_Lookup = xk::New<xk::Dictionary<Ref<D>, Ref<xk::LinkedListNode<Ref<D>>>>>();
        }
    };

    using GLR_TextChangedHandler = System::Action1<Ref<GLR_Text>>;

    class GLR_EventHub
    {
      public:
        // In static storage, which the collector scans.
        static inline constinit GLR_FastEvent<GLR_TextChangedHandler> TextChanged;

        static void RaiseTextChanged(Ref<GLR_Text> text) { TextChanged.Raise(text); }
    };

    namespace GLR_HitTests
    {
        char16_t FastUpper(char16_t c);
        char16_t FastLower(char16_t c);
        int32_t NameHash(Ref<System::String> text);
        int32_t NameHashLowercase(Ref<System::String> text);
        // 0-9 for '0'-'9', 10-15 for 'A'-'F' and 'a'-'f', 15 for everything else.
        int32_t HexDigit(char16_t c);
        int32_t HexStringValue(Ref<System::String> text);
    } // namespace GLR_HitTests

    namespace GLR_Extensions
    {
        using KolviEngine::Color;
        using KolviEngine::Color32;

        bool SameColor32(Color32 a, Color32 b);
        bool SameColor32Rgb(Color32 a, Color32 b);
        bool SameColor(Color a, Color b);
        bool SameColorRgb(Color a, Color b);
        // Each channel (a / 255) x (b / 255) x 255, truncated.
        Color32 MultiplyColor32(Color32 a, Color32 b);
        Color32 TintColor32(Color32 a, Color32 b);
        // Each channel (c / 255) x factor x 255, clamped to 0..255, truncated.
        Color32 TintColor32ByFactor(Color32 c, float factor);
        // Each component equal after scaling by `accuracy` and truncating.
        bool SameVector3(KolviEngine::Vector3 a, KolviEngine::Vector3 b, int32_t accuracy);
        bool SameQuaternion(KolviEngine::Quaternion a, KolviEngine::Quaternion b, int32_t accuracy);
        // The characters up to the first 0 or the end.
        Ref<System::String> CharsToString(Ref<xk::Array<char16_t>> chars);
        // Each code cut to 16 bits.
        Ref<System::String> CodesToString(Ref<xk::Array<int32_t>> codes);
        Ref<System::String> CodesToString(Ref<xk::Array<int32_t>> codes, int32_t start, int32_t length);
    } // namespace GLR_Extensions
} // namespace Zavazozizu
