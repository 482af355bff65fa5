#pragma once
// KolviEngine.Object: the managed wrapper of every engine object. Its first
// field after the header is the native object pointer (m_CachedPtr); a wrapper
// whose native object is gone compares equal to null.

#include "xk/array.h"
#include "xk/string.h"

namespace System
{
    class Type;
}

namespace KolviEngine
{
    using xk::Ref;

    class Object : public System::Object
    {
        XK_CLASS(Object, System::Object)
      public:
        void* m_CachedPtr;
        static inline constinit int32_t OffsetOfInstanceIDInCPlusPlusObject = -1;

        using xk_null_semantics = xk::EngineObjectNull;
        static bool xk_alive(const void* header)
        {
            return static_cast<const Object*>(xk::ToObject(header))->m_CachedPtr != nullptr;
        }

        int32_t GetInstanceID();
        Ref<System::String> get_name();
        void set_name(Ref<System::String> value);
        int32_t get_hideFlags();
        void set_hideFlags(int32_t value);
        bool Equals(Ref<System::Object> other) override;
        int32_t GetHashCode() override;
        Ref<System::String> ToString() override;

        static bool CompareBaseObjects(Ref<Object> lhs, Ref<Object> rhs);
        static bool IsNativeObjectAlive(Ref<Object> o);
        static bool op_Equality(Ref<Object> x, Ref<Object> y) { return CompareBaseObjects(x, y); }
        static bool op_Implicit(Ref<Object> exists) { return !CompareBaseObjects(exists, nullptr); }
        static void Destroy(Ref<Object> obj, float t);
        static void DestroyImmediate(Ref<Object> obj, bool allowDestroyingAssets);
        static void DontDestroyOnLoad(Ref<Object> target);
        static Ref<Object> FindObjectFromInstanceID(int32_t instanceID);
        // Live objects of the type on active game objects, assets and hidden objects left out.
        static Ref<xk::Array<Ref<Object>>> FindObjectsOfType(Ref<System::Type> type);
    };
} // namespace KolviEngine
