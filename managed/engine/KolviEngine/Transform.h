#pragma once
// KolviEngine.Transform: position, rotation and scale of a game object in world and
// local space, its parent and children, and conversions between the spaces. All state
// lives in the native transform (reached through internal calls); the members here
// that are not internal calls compute from those that are. Enumerating a transform
// yields its children in sibling order, reading the child count at every step.
// KolviEngine.Space names the axes Translate and Rotate use.
//
// A destroyed transform raises NullReferenceException from every member that reaches
// the engine. Main thread.

#include "KolviEngine/Component.h"
#include "KolviEngine/Matrix4x4.h"
#include "KolviEngine/Quaternion.h"
#include "KolviEngine/Vector3.h"
#include "xk/interfaces.h"

namespace KolviEngine
{
    enum class Space : int32_t
    {
        World = 0,
        Self = 1,
    };

    class Transform : public Component, public System::Collections::IEnumerable
    {
        XK_CLASS(Transform, Component)
      public:
        Vector3 get_position();
        void set_position(Vector3 value);
        Vector3 get_localPosition();
        void set_localPosition(Vector3 value);
        Quaternion get_rotation();
        void set_rotation(Quaternion value);
        Quaternion get_localRotation();
        void set_localRotation(Quaternion value);
        Vector3 get_localScale();
        void set_localScale(Vector3 value);
        Vector3 get_lossyScale();
        // Degrees, from and to the (local) rotation.
        Vector3 get_eulerAngles();
        void set_eulerAngles(Vector3 value);
        Vector3 get_localEulerAngles();
        void set_localEulerAngles(Vector3 value);
        Vector3 get_up();
        Vector3 get_forward();
        Matrix4x4 get_worldToLocalMatrix();
        Matrix4x4 get_localToWorldMatrix();

        Ref<Transform> get_parent();
        // Keeps the world position; a RectTransform logs a warning first.
        void set_parent(Ref<Transform> value);
        Ref<Transform> get_parentInternal();
        void set_parentInternal(Ref<Transform> value);
        Ref<Transform> GetParent();
        void SetParent(Ref<Transform> p);
        // A null or destroyed parent makes this a root; refusals are logged by the engine.
        void SetParent(Ref<Transform> parent, bool worldPositionStays);

        // relativeTo Self (or any value but World): along the own rotated axes, scale ignored.
        void Translate(Vector3 translation, Space relativeTo);
        void Translate(Vector3 translation);
        // Degrees; Self post-multiplies the local rotation, World turns about world axes.
        void Rotate(Vector3 eulers, Space relativeTo);
        void Rotate(Vector3 eulers);
        void Rotate(float xAngle, float yAngle, float zAngle);
        // Degrees about the world axis through point; moves and turns.
        void RotateAround(Vector3 point, Vector3 axis, float angle);
        // A destroyed or null target does nothing.
        void LookAt(Ref<Transform> target, Vector3 worldUp);
        void LookAt(Ref<Transform> target);
        void LookAt(Vector3 worldPosition, Vector3 worldUp);

        Vector3 TransformDirection(Vector3 direction);
        Vector3 TransformPoint(Vector3 position);
        Vector3 InverseTransformPoint(Vector3 position);

        int32_t get_childCount();
        // KolviException "Transform child out of bounds" outside 0..childCount-1.
        Ref<Transform> GetChild(int32_t index);
        void SetAsFirstSibling();
        void SetSiblingIndex(int32_t index);
        // Names separated by "/", ".." for the parent, a leading "/" from the scene roots,
        // "" for this transform; null when nothing matches. A null path raises
        // ArgumentNullException.
        Ref<Transform> Find(Ref<System::String> n);
        // Raises ArgumentNullException "parent" for a null or destroyed parent.
        bool IsChildOf(Ref<Transform> parent);
        bool get_hasChanged();
        void set_hasChanged(bool value);

        Ref<System::Collections::IEnumerator> GetEnumerator() override;

      protected:
        void SetParentUnchecked(Ref<Transform> parent);
    };

    // The enumerator of a transform's children (nested, private).
    class TransformEnumerator : public System::Object, public System::Collections::IEnumerator
    {
        XK_CLASS(TransformEnumerator, System::Object)
      public:
        Ref<Transform> outer;
        int32_t currentIndex = -1;

        void ctor(Ref<Transform> outerTransform)
        {
            outer = outerTransform;
            currentIndex = -1;
        }
        Ref<System::Object> get_Current() override;
        bool MoveNext() override;
        void Reset() override { currentIndex = -1; }
    };
} // namespace KolviEngine

XK_ENUM_DECL(KolviEngine::Space)
