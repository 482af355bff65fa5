// Native peers of the managed wrapper classes of engine values (animation curve,
// gradient, edge offsets): creation, destruction, equality and every member that reads
// or edits the peer. A wrapper's first field holds its peer; a zero peer raises
// ArgumentNullException "_kolvi_self". The wrappers' finalizers run on the collector's
// finalizer thread; each peer belongs to exactly one wrapper (an edge offset may also
// live inside a style, which then owns it).

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Export/ExportBindings.h"
#include "Runtime/Math/AnimationCurve.h"
#include "Runtime/Math/Gradient.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Math/RectOffset.h"
#include "Runtime/Scripting/CommonScriptingClasses.h"
#include "Runtime/Scripting/Marshalling/BindingsMarshalling.h"
#include "Runtime/Scripting/ScriptingExceptions.h"
#include "Runtime/ScriptingBackend/InternalCallRegistration.h"
#include "Runtime/ScriptingBackend/Xenkap/ScriptingApi_Xenkap.h"

#include <algorithm>
#include <cstring>

namespace
{
    // The number 28 is repeated as the element size in AnimationCurve_GetKeys, which copies keys
    // as raw bytes. A Keyframe of another size must stop the build here, before it can shift every
    // element after the first.
    static_assert(sizeof(Keyframe) == 28, "managed keyframes are 28 bytes");

    // The peer in a wrapper's first field; a null wrapper or a zero peer raises (these
    // wrappers hold nothing yet that would need releasing first).
    template <class T> T& WrapperPeer(ScriptingObjectPtr self)
    {
        // The lookup only records its exception in the slot, and RaiseIfSet then raises it. That
        // has to happen before the dereference, which relies on a peer having been found.
        Marshalling::ExceptionSlot exception;
        T* peer = static_cast<T*>(Marshalling::GetPeerOrSetException(self, "_kolvi_self", exception));
        exception.RaiseIfSet();
        return *peer;
    }

    // Being noreturn lets callers use it as the end of a failed range check without a return of
    // their own. The member name is the entire exception message.
    [[noreturn]] void RaiseKeyIndexOutOfRange(const char* member)
    {
        // The name is passed as an argument to "%s" and not as the format itself, so its
        // characters are never read as format codes.
        Scripting::RaiseManagedException(Scripting::CreateIndexOutOfRangeException("%s", member));
    }

    // ---- AnimationCurve ------------------------------------------------------------------
    // A null array gives a curve without keys.
    void* AnimationCurve_Internal_Create(ScriptingArrayPtr keys)
    {
        // There is no wrapper to look up yet: the address returned here is what the managed side
        // keeps as the peer. The view has to stay alive until Create has read the keys through its
        // pointer and count.
        const dynamic_array<Keyframe> view = Marshalling::ArrayView<Keyframe>(keys);
        return AnimationCurve::Create(view.data(), view.size());
    }

    // Takes the bare peer instead of the wrapper, so this path involves no WrapperPeer lookup and
    // none of its exceptions. It is the counterpart of Internal_Create, and the address must not
    // be used afterwards.
    void AnimationCurve_Internal_Destroy(void* curve)
    {
        AnimationCurve::Destroy(static_cast<AnimationCurve*>(curve));
    }

    int32_t AnimationCurve_Internal_Equals(ScriptingObjectPtr self, void* other)
    {
        // The two sides arrive differently: self is a wrapper and is checked, while other is
        // already a bare peer address and goes to the comparison as it is, null included.
        AnimationCurve& curve = WrapperPeer<AnimationCurve>(self);
        return AnimationCurve::Equals(&curve, static_cast<AnimationCurve*>(other)) ? 1 : 0;
    }

    float AnimationCurve_Evaluate(ScriptingObjectPtr self, float time)
    {
        return WrapperPeer<AnimationCurve>(self).Evaluate(time);
    }

    int32_t AnimationCurve_AddKey(ScriptingObjectPtr self, float time, float value)
    {
        // Returns the index of the new key, or -1 when a key already has that time. Tangents are
        // set as well: adding (0.5, 0.5) between (0, 0) and (1, 1) returns 1 and gives the key a
        // slope of 1.
        return WrapperPeer<AnimationCurve>(self).AddKeyAndSmooth(time, value);
    }

    void AnimationCurve_RemoveKey(ScriptingObjectPtr self, int32_t index)
    {
        // The peer is resolved before the index is looked at, so a wrapper without a curve reports
        // itself and not a bad index. The other indexed members follow the same order.
        AnimationCurve& curve = WrapperPeer<AnimationCurve>(self);
        if (index < 0 || index >= curve.GetKeyCount())
            RaiseKeyIndexOutOfRange("RemoveKey");
        curve.RemoveKey(index);
        // Must follow the removal, so that nothing cached for the old key list is used to evaluate
        // the new one.
        curve.InvalidateCache();
    }

    int32_t AnimationCurve_get_length(ScriptingObjectPtr self)
    {
        return WrapperPeer<AnimationCurve>(self).GetKeyCount();
    }

    // A null array leaves the curve without keys.
    void AnimationCurve_SetKeys(ScriptingObjectPtr self, ScriptingArrayPtr keys)
    {
        // Looked up ahead of the view because it may raise, and WrapperPeer expects its caller to
        // hold nothing that needs releasing at that point.
        AnimationCurve& curve = WrapperPeer<AnimationCurve>(self);
        const dynamic_array<Keyframe> view = Marshalling::ArrayView<Keyframe>(keys);
        // Replaces the whole list, and the caller's order does not matter: times 5 and 2 end up as
        // 2 and 5. A key with an infinite time is dropped, so the curve may hold fewer keys than
        // the array.
        curve.SetKeysAndSort(view.data(), view.size());
    }

    void AnimationCurve_GetKey_Injected(ScriptingObjectPtr self, int32_t index, Keyframe* result)
    {
        AnimationCurve& curve = WrapperPeer<AnimationCurve>(self);
        if (index < 0 || index >= curve.GetKeyCount())
        {
            *result = Keyframe(0.0f, 0.0f);
            // Raising does not come back, so the out value is set to an empty key first. The
            // caller's storage therefore holds a defined key even on failure.
            RaiseKeyIndexOutOfRange("GetKey");
        }
        *result = curve.GetKey(index);
    }

    ScriptingArrayPtr AnimationCurve_GetKeys(ScriptingObjectPtr self)
    {
        const AnimationCurve& curve = WrapperPeer<AnimationCurve>(self);
        // The array needs its managed element class, so this lookup comes before any allocation,
        // and a missing class raises instead of producing an untyped array.
        ScriptingClassPtr keyClass =
            LookupScriptingClassOrLogError("KolviEngine.CoreModule.dll", "KolviEngine", "Keyframe");
        if (keyClass == nullptr)
            Scripting::RaiseManagedException(Marshalling::CreateNoElementClassException());
        const int32_t count = curve.GetKeyCount();
        ScriptingArrayPtr keys = ScriptingArrayNew(keyClass, 28, count);
        // An empty curve skips the copy, so element 0 is never addressed in an array that has
        // none. Otherwise the keys are copied in one block, which makes the array independent:
        // editing it does not touch the curve.
        if (count > 0)
            std::memcpy(ScriptingArrayElementPtr(keys, 0, 28), curve.GetKeys().data(), size_t(count) * 28);
        return keys;
    }

    void AnimationCurve_SmoothTangents(ScriptingObjectPtr self, int32_t index, float weight)
    {
        AnimationCurve& curve = WrapperPeer<AnimationCurve>(self);
        if (index < 0 || index >= curve.GetKeyCount())
            RaiseKeyIndexOutOfRange("SmoothTangents");
        // A key at either end has one neighbour and takes the slope towards it: with (0, 0)
        // followed by (0.5, 0.5), the first key gets slope 1.
        curve.SmoothTangents(index, weight);
    }

    // ---- Gradient ------------------------------------------------------------------------
    void* Gradient_Init()
    {
        // The kMemNewDelete label must agree with the one used in Gradient_Cleanup, which frees
        // this object.
        return KOLVI_NEW(Gradient, kMemNewDelete)();
    }

    void Gradient_Cleanup(ScriptingObjectPtr self)
    {
        // Unlike the destroy calls of the curve and the edge offset, this one receives the
        // wrapper, so a zero peer raises instead of reaching the delete. The wrapper's field is
        // not cleared here and still holds the old address afterwards.
        Gradient* gradient = &WrapperPeer<Gradient>(self);
        KOLVI_DELETE(gradient, kMemNewDelete);
    }

    // Mode, counts, the times in use and the first max(counts) key slots compared as
    // bytes: a slot's red, green and blue count while the alpha keys reach it, even past the
    // colour keys (and a NaN key equals the same NaN).
    int32_t Gradient_Internal_Equals(ScriptingObjectPtr self, void* other)
    {
        const Gradient& a = WrapperPeer<Gradient>(self);
        // Compares addresses before anything is read, so two references to the same peer are equal
        // at once.
        if (&a == other)
            return 1;
        if (other == nullptr)
            return 0;
        const Gradient& b = *static_cast<const Gradient*>(other);
        // Checked before the byte comparisons because their lengths are taken from a alone and
        // hold for b only when the counts agree.
        if (a.m_Mode != b.m_Mode || a.m_NumColorKeys != b.m_NumColorKeys || a.m_NumAlphaKeys != b.m_NumAlphaKeys)
            return 0;
        // Caps the counts at the capacity of the arrays, so a larger stored count cannot make
        // memcmp read past their ends.
        const size_t colors = std::min<size_t>(a.m_NumColorKeys, Gradient::kMaxNumKeys);
        const size_t alphas = std::min<size_t>(a.m_NumAlphaKeys, Gradient::kMaxNumKeys);
        // Colour and alpha keys share the slots of m_Keys, one using red, green and blue and the
        // other alpha. With two colour keys and three alpha keys, three whole slots are compared.
        const size_t slots = std::max(colors, alphas);
        // The times are compared up to their own counts, so leftovers behind the last key in use
        // do not matter. Comparing bytes also means that 0.0 and -0.0 in a key count as different.
        const bool same = std::memcmp(a.m_ColorTimes, b.m_ColorTimes, colors * sizeof(uint16_t)) == 0 &&
                          std::memcmp(a.m_AlphaTimes, b.m_AlphaTimes, alphas * sizeof(uint16_t)) == 0 &&
                          std::memcmp(a.m_Keys, b.m_Keys, slots * sizeof(ColorRGBAf)) == 0;
        return same ? 1 : 0;
    }

    // ---- RectOffset ----------------------------------------------------------------------
    void* RectOffset_InternalCreate()
    {
        return KOLVI_NEW(RectOffset, kMemNewDelete)();
    }

    // Meant for offsets made by RectOffset_InternalCreate. One that lives inside a style belongs
    // to the style's memory and must not be passed here.
    void RectOffset_InternalDestroy(void* pointer)
    {
        RectOffset* offset = static_cast<RectOffset*>(pointer);
        KOLVI_DELETE(offset, kMemNewDelete);
    }

    int32_t RectOffset_get_left(ScriptingObjectPtr self)
    {
        // Like the other accessors below, this reads the field straight from the peer, after
        // WrapperPeer has refused a wrapper without one.
        return WrapperPeer<RectOffset>(self).m_Left;
    }
    void RectOffset_set_left(ScriptingObjectPtr self, int32_t value)
    {
        // Writes into the peer itself. When the wrapper stands over an offset inside a style, the
        // style sees the new value at once.
        WrapperPeer<RectOffset>(self).m_Left = value;
    }
    int32_t RectOffset_get_right(ScriptingObjectPtr self)
    {
        return WrapperPeer<RectOffset>(self).m_Right;
    }
    void RectOffset_set_right(ScriptingObjectPtr self, int32_t value)
    {
        WrapperPeer<RectOffset>(self).m_Right = value;
    }
    int32_t RectOffset_get_top(ScriptingObjectPtr self)
    {
        return WrapperPeer<RectOffset>(self).m_Top;
    }
    void RectOffset_set_top(ScriptingObjectPtr self, int32_t value)
    {
        WrapperPeer<RectOffset>(self).m_Top = value;
    }
    int32_t RectOffset_get_bottom(ScriptingObjectPtr self)
    {
        return WrapperPeer<RectOffset>(self).m_Bottom;
    }
    void RectOffset_set_bottom(ScriptingObjectPtr self, int32_t value)
    {
        WrapperPeer<RectOffset>(self).m_Bottom = value;
    }
    int32_t RectOffset_get_horizontal(ScriptingObjectPtr self)
    {
        // Left plus right, so 1 and 2 give 3. The vertical counterpart adds top and bottom.
        return WrapperPeer<RectOffset>(self).GetHorizontal();
    }
    int32_t RectOffset_get_vertical(ScriptingObjectPtr self)
    {
        return WrapperPeer<RectOffset>(self).GetVertical();
    }

    // The far edges are kept where they were: width' = (x + width - right) - x'.
    void RectOffset_Remove_Injected(ScriptingObjectPtr self, const Rectf* rect, Rectf* result)
    {
        const RectOffset& offset = WrapperPeer<RectOffset>(self);
        // Result values are collected in locals and written at the end, so result may be the same
        // rectangle as rect.
        const float x = rect->x + float(offset.m_Left);
        const float y = rect->y + float(offset.m_Top);
        // With left 1 and right 2, a rectangle at 0 of width 10 gives (0 + 10 - 2) - 1 = 7.
        // Nothing is clamped: a width of 2 gives -1, which tells the caller that the offsets are
        // larger than the rectangle.
        const float width = (rect->x + rect->width - float(offset.m_Right)) - x;
        const float height = (rect->y + rect->height - float(offset.m_Bottom)) - y;
        *result = Rectf(x, y, width, height);
    }
} // namespace

// Connects the functions above to the managed wrapper members by name. Whether a function takes
// the wrapper or the bare peer is part of that contract, and the managed declaration has to pass
// the same thing.
void RegisterValueWrapperBindings()
{
    Scripting::RegisterInternalCall("KolviEngine.AnimationCurve::Internal_Create", AnimationCurve_Internal_Create);
    // Receives the peer address itself, as RectOffset::InternalDestroy does, whereas
    // Gradient::Cleanup receives the wrapper object.
    Scripting::RegisterInternalCall("KolviEngine.AnimationCurve::Internal_Destroy", AnimationCurve_Internal_Destroy);
    Scripting::RegisterInternalCall("KolviEngine.AnimationCurve::Internal_Equals", AnimationCurve_Internal_Equals);
    Scripting::RegisterInternalCall("KolviEngine.AnimationCurve::Evaluate", AnimationCurve_Evaluate);
    Scripting::RegisterInternalCall("KolviEngine.AnimationCurve::AddKey", AnimationCurve_AddKey);
    Scripting::RegisterInternalCall("KolviEngine.AnimationCurve::RemoveKey", AnimationCurve_RemoveKey);
    Scripting::RegisterInternalCall("KolviEngine.AnimationCurve::get_length", AnimationCurve_get_length);
    Scripting::RegisterInternalCall("KolviEngine.AnimationCurve::SetKeys", AnimationCurve_SetKeys);
    Scripting::RegisterInternalCall("KolviEngine.AnimationCurve::GetKey_Injected", AnimationCurve_GetKey_Injected);
    Scripting::RegisterInternalCall("KolviEngine.AnimationCurve::GetKeys", AnimationCurve_GetKeys);
    Scripting::RegisterInternalCall("KolviEngine.AnimationCurve::SmoothTangents", AnimationCurve_SmoothTangents);
    Scripting::RegisterInternalCall("KolviEngine.Gradient::Init", Gradient_Init);
    Scripting::RegisterInternalCall("KolviEngine.Gradient::Cleanup", Gradient_Cleanup);
    Scripting::RegisterInternalCall("KolviEngine.Gradient::Internal_Equals", Gradient_Internal_Equals);
    Scripting::RegisterInternalCall("KolviEngine.RectOffset::InternalCreate", RectOffset_InternalCreate);
    Scripting::RegisterInternalCall("KolviEngine.RectOffset::InternalDestroy", RectOffset_InternalDestroy);
    Scripting::RegisterInternalCall("KolviEngine.RectOffset::get_left", RectOffset_get_left);
    Scripting::RegisterInternalCall("KolviEngine.RectOffset::set_left", RectOffset_set_left);
    Scripting::RegisterInternalCall("KolviEngine.RectOffset::get_right", RectOffset_get_right);
    Scripting::RegisterInternalCall("KolviEngine.RectOffset::set_right", RectOffset_set_right);
    Scripting::RegisterInternalCall("KolviEngine.RectOffset::get_top", RectOffset_get_top);
    Scripting::RegisterInternalCall("KolviEngine.RectOffset::set_top", RectOffset_set_top);
    Scripting::RegisterInternalCall("KolviEngine.RectOffset::get_bottom", RectOffset_get_bottom);
    Scripting::RegisterInternalCall("KolviEngine.RectOffset::set_bottom", RectOffset_set_bottom);
    Scripting::RegisterInternalCall("KolviEngine.RectOffset::get_horizontal", RectOffset_get_horizontal);
    Scripting::RegisterInternalCall("KolviEngine.RectOffset::get_vertical", RectOffset_get_vertical);
    // Takes and returns its rectangles by address, as GetKey_Injected does with its key. The other
    // offset members pass plain integers or pointers.
    Scripting::RegisterInternalCall("KolviEngine.RectOffset::Remove_Injected", RectOffset_Remove_Injected);
}
