#pragma once
// Collider2D: the abstract base of the 2D collision shapes. It turns the subclass's geometry
// into solver fixtures on the body of the Rigidbody2D it is attached to (the nearest active
// one with a body on its game object or an ancestor), or on the scene's static ground body
// when there is none, and rebuilds them on enabling, activation, transform, hierarchy,
// trigger and offset changes. Every fixture carries its collider as user data, which the
// contact filter, the contact tracking and the queries read.
//
// Threads: main thread.
#include "Modules/Physics2DSolver/b2Shape.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/GameCode/Behaviour.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Utilities/dynamic_array.h"

#include <new>
#include <vector>

class Polygon2D;
class b2Body;
class b2ChainShape;
class b2Fixture;
class PhysicsMaterial2D;
class PhysicsScene2D;
class Rigidbody2D;

class Collider2D : public Behaviour
{
    DECLARE_OBJECT_CLASS(Collider2D, Behaviour)
    DECLARE_OBJECT_SERIALIZE()

  public:
    // What DestroyShapes does with the collider's contact records.
    enum class DestroyMode : int32_t
    {
        Keep = 0,
        ComponentGoing = 1,
        Disabled = 2,
        Rehoming = 3,
    };
    // The temporary solver shapes of one build, copied by the fixtures. They come from the
    // scene world's block allocator and go back there (DestroyTemporaryShape) with the list.
    class ShapeList
    {
      public:
        explicit ShapeList(PhysicsScene2D* scene) : m_Scene(scene) {}
        ~ShapeList();
        ShapeList(const ShapeList&) = delete;
        ShapeList& operator=(const ShapeList&) = delete;

        // A copy of `shape` in the list; null when the scene has no world.
        template <class T> T* Add(const T& shape)
        {
            void* block = Allocate(sizeof(T));
            return block != nullptr ? static_cast<T*>(Take(new (block) T(shape))) : nullptr;
        }
        // A chain shape of no vertices from CreateChainShape, in the list.
        b2ChainShape* AddChain();
        PhysicsScene2D* GetScene() const { return m_Scene; }
        bool empty() const { return m_Shapes.empty(); }
        const std::vector<b2Shape*>& Shapes() const { return m_Shapes; }

      private:
        void* Allocate(size_t size);
        b2Shape* Take(b2Shape* shape);

        PhysicsScene2D* m_Scene;
        std::vector<b2Shape*> m_Shapes;
    };

    // A chain shape from the scene world's block allocator with the solver's polygon radius
    // and no vertices, or a copy of `source` (radius, vertices, ghost vertices) when given;
    // null when the scene has no world.
    static b2ChainShape* CreateChainShape(PhysicsScene2D* scene, const b2ChainShape* source);
    // Destroys a shape made from the scene world's block allocator and returns its block.
    static void DestroyTemporaryShape(PhysicsScene2D* scene, b2Shape* shape);

    Collider2D(MemLabelId label, ObjectCreationMode mode);

    void Reset() override;
    void CheckConsistency() override;
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void Deactivate(DeactivateOperation operation) override;
    void SetEnabled(bool enabled) override;
    void AddToManager() override;
    void RemoveFromManager() override;

    bool CreateShapes(const Rigidbody2D* ignoredBody);
    void DestroyShapes(DestroyMode mode, bool sendCallbacks);
    Rigidbody2D* RecreateShapes(const Rigidbody2D* ignoredBody);

    float GetDensity() const { return m_Density; }
    void SetDensity(float density);
    bool GetIsTrigger() const { return m_IsTrigger; }
    bool GetUsedByEffector() const { return m_UsedByEffector; }
    void SetIsTrigger(bool trigger);
    const Vector2f& GetOffset() const { return m_Offset; }
    void SetOffset(const Vector2f& offset);
    PPtr<PhysicsMaterial2D> GetMaterial() const { return m_Material; }
    void SetMaterial(PPtr<PhysicsMaterial2D> material);
    void RefreshMaterial();
    void RefreshFixtures();
    void GetEffectiveMaterial(float& friction, float& bounciness) const;

    const dynamic_array<b2Fixture*>& GetFixtures() const { return m_Fixtures; }
    b2Body* GetBody() const;
    Rigidbody2D* GetAttachedRigidbody(bool searchHierarchy) const;
    PhysicsScene2D* GetPhysicsScene() const { return m_Scene; }
    // The body the collider goes on and the collider-to-body matrix.
    void ComputeShapeTransform(b2Body*& body, Matrix4x4f& shapeTransform, const Rigidbody2D* ignoredBody) const;
    bool OverlapPoint(const Vector2f& point) const;
    // A transform change the manager saw: rebuilds when the shape transform or the body's
    // scale really changed.
    void HandleTransformChange();
    void ReattachToRigidbody();
    void AttachToRigidbody();

    // The world goes with its fixtures: the collider only forgets them.
    void ForgetWorld();

    virtual int GetCompositeShapeKind() const = 0;
    // The "OnSetPolygon2D" message: a collider shaped by points takes them from the polygon;
    // the others keep their shape.
    virtual void SetPolygon(const Polygon2D& polygon) {}

  protected:
    ~Collider2D() override;
    // New shapes in body space through `shapeTransform` (points plus the offset); false when
    // nothing valid was made.
    virtual bool GenerateShapes(ShapeList& shapes, const Matrix4x4f& shapeTransform) = 0;

  private:
    float m_Density = 1.0f;
    PPtr<PhysicsMaterial2D> m_Material;
    bool m_IsTrigger = false;
    bool m_UsedByEffector = false;
    bool m_UsedByComposite = false;
    Vector2f m_Offset{0.0f, 0.0f};

    dynamic_array<b2Fixture*> m_Fixtures;
    Matrix4x4f m_ShapeTransform;
    Vector3f m_BodyScale{0.0f, 0.0f, 0.0f};
    PhysicsScene2D* m_Scene = nullptr;
    bool m_Watched = false;
};

DECLARE_REGISTER_CLASS(Collider2D)
