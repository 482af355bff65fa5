#pragma once
// KolviEngine.Object: the managed wrapper of every engine object. Its first
// field after the header is the native object pointer (m_CachedPtr); a wrapper
// whose native object is gone compares equal to null.

#include "KolviEngine/Quaternion.h"
#include "KolviEngine/Vector3.h"
#include "xk/array.h"
#include "xk/string.h"
#include "xk/type.h"

namespace KolviEngine
{
    using xk::Ref;
    class Transform;

    // Bits of an engine object's hide flags: whether it is shown, saved, editable or kept
    // through unused-asset unloading. The last two values are the usual combinations.
    enum class HideFlags : int32_t
    {
        None = 0,
        HideInHierarchy = 1,
        HideInInspector = 2,
        DontSaveInEditor = 4,
        NotEditable = 8,
        DontSaveInBuild = 16,
        DontUnloadUnusedAsset = 32,
        DontSave = 52,
        HideAndDontSave = 61,
    };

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
        HideFlags get_hideFlags();
        void set_hideFlags(HideFlags value);
        bool Equals(Ref<System::Object> other) override;
        int32_t GetHashCode() override;
        Ref<System::String> ToString() override;

        void* GetCachedPtr() { return m_CachedPtr; }

        static bool CompareBaseObjects(Ref<Object> lhs, Ref<Object> rhs);
        // A null reference raises NullReferenceException.
        static bool IsNativeObjectAlive(Ref<Object> o);
        static bool op_Equality(Ref<Object> x, Ref<Object> y) { return CompareBaseObjects(x, y); }
        static bool op_Inequality(Ref<Object> x, Ref<Object> y) { return !CompareBaseObjects(x, y); }
        static bool op_Implicit(Ref<Object> exists) { return !CompareBaseObjects(exists, nullptr); }

        // --- Copies: the whole game object of a game object or component, references
        // inside it remapped, the copy named "<name>(Clone)". A null original raises
        // ArgumentException before any engine call; a copy destroyed by its own wake-up
        // raises KolviException. ---
        static Ref<Object> Instantiate(Ref<Object> original);
        // A null or destroyed parent is the same as none.
        static Ref<Object> Instantiate(Ref<Object> original, Ref<Transform> parent, bool instantiateInWorldSpace);
        // Scriptable objects refuse a place (ArgumentException).
        static Ref<Object> Instantiate(Ref<Object> original, Vector3 position, Quaternion rotation);
        template <class T> static Ref<T> Instantiate(Ref<T> original)
        {
            CheckNullArgument(original, NullTemplateMessage());
            Ref<T> clone = xk::Cast<T>(Internal_CloneSingle(original));
            if (clone == nullptr)
                ThrowCloneDestroyed();
            return clone;
        }
        template <class T> static Ref<T> Instantiate(Ref<T> original, Ref<Transform> parent)
        {
            return Instantiate<T>(original, parent, false);
        }
        template <class T> static Ref<T> Instantiate(Ref<T> original, Ref<Transform> parent, bool worldPositionStays)
        {
            return xk::Cast<T>(Instantiate(Ref<Object>(original), parent, worldPositionStays));
        }
        template <class T> static Ref<T> Instantiate(Ref<T> original, Vector3 position, Quaternion rotation)
        {
            return xk::Cast<T>(Instantiate(Ref<Object>(original), position, rotation));
        }
        // ArgumentException with the message when arg is a null reference (a destroyed
        // object passes).
        static void CheckNullArgument(Ref<System::Object> arg, Ref<System::String> message);

        // --- Destruction ---
        // After t seconds of game time; a null or destroyed object is nothing to destroy.
        static void Destroy(Ref<Object> obj, float t);
        static void Destroy(Ref<Object> obj) { Destroy(obj, 0.0f); }
        static void DestroyImmediate(Ref<Object> obj, bool allowDestroyingAssets);
        static void DestroyImmediate(Ref<Object> obj) { DestroyImmediate(obj, false); }
        static void DontDestroyOnLoad(Ref<Object> target);

        // --- Search ---
        static Ref<Object> FindObjectFromInstanceID(int32_t instanceID);
        // Live objects of the type on active game objects, assets and hidden objects left
        // out; null (after the engine's message) for a type that is no engine object type.
        static Ref<xk::Array<Ref<Object>>> FindObjectsOfType(Ref<System::Type> type);
        // The first found, or null; an invalid type raises NullReferenceException.
        static Ref<Object> FindObjectOfType(Ref<System::Type> type);
        template <class T> static Ref<xk::Array<Ref<T>>> FindObjectsOfType()
        {
            Ref<xk::Array<Ref<Object>>> found = FindObjectsOfType(xk::TypeOf<T>());
            if (!found.raw())
                return nullptr;
            Ref<xk::Array<Ref<T>>> typed = xk::Array<Ref<T>>::New(found->get_Length());
            for (int32_t i = 0; i < found->get_Length(); ++i)
                typed->at_unchecked(i) = xk::Cast<T>(found->at_unchecked(i));
            return typed;
        }
        template <class T> static Ref<T> FindObjectOfType() { return xk::Cast<T>(FindObjectOfType(xk::TypeOf<T>())); }

      private:
        static Ref<Object> Internal_CloneSingle(Ref<Object> data);
        static Ref<System::String> NullTemplateMessage();
        [[noreturn]] static void ThrowCloneDestroyed();
    };

    // Array helpers that do not copy.
    class NoAllocHelpers : public System::Object
    {
        XK_CLASS(NoAllocHelpers, System::Object)
      public:
        // The list's backing array itself (null for a null list).
        static Ref<System::Array> ExtractArrayFromList(Ref<System::Object> list);
        // The element count over all dimensions; 0 for null.
        static int32_t SafeLength(Ref<System::Array> values);
    };
} // namespace KolviEngine
