#pragma once
// KolviEngine.AnimationCurve: a float function of time defined by keys, held in an engine
// curve. The first field after the header points to that curve, made by the constructor
// and freed by the finalizer; the managed-field transfer reads and writes the curve
// through it. Every member but equality and hashing is an internal call; a zero pointer
// raises ArgumentNullException "_kolvi_self", an index outside the keys
// IndexOutOfRangeException. Main thread (the finalizer runs on the collector's thread).

#include "KolviEngine/Keyframe.h"
#include "xk/array.h"

namespace KolviEngine
{
    using xk::Ref;

    class AnimationCurve : public System::Object
    {
        XK_CLASS(AnimationCurve, System::Object)
      public:
        void* m_Ptr = nullptr;

        void ctor();
        // Keys with a time or value that is not finite are dropped; the rest sorted by time.
        void ctor(Ref<xk::Array<Keyframe>> keys);
        void Finalize() override;

        // Holds the end values outside the keys; 0 without keys.
        float Evaluate(float time);
        // A new array with a copy of the keys.
        Ref<xk::Array<Keyframe>> get_keys();
        void set_keys(Ref<xk::Array<Keyframe>> keys);
        // The new key's index, or -1 (nothing added) when a key has that time.
        int32_t AddKey(float time, float value);
        void RemoveKey(int32_t index);
        Keyframe get_Item(int32_t index);
        Keyframe GetKey(int32_t index);
        int32_t get_length();
        void SmoothTangents(int32_t index, float weight);

        bool Equals(Ref<System::Object> other) override;
        // Same object, same engine curve, or equal keys and wrap modes.
        bool Equals(Ref<AnimationCurve> other);
        // The hash of the engine curve's address.
        int32_t GetHashCode() override;
    };
} // namespace KolviEngine
