#pragma once
// Transform: places a game object. Local position, rotation and scale
// relative to the parent transform, and the parent/children relation that
// forms the scene tree.
//
// Storage: while a transform has storage, its live values sit in the
// TransformHierarchy record of its tree (one record per root), addressed by
// m_HierarchyAccess. The serialized fields ("m_LocalRotation",
// "m_LocalPosition", "m_LocalScale") are authoritative only without storage;
// they are refreshed from the record before a stream write and when storage is
// released, and pushed into it after each read. Storage is built for the
// whole tree on the first AwakeFromLoad.
//
// Every edit flags the change kinds of TransformChangeDispatch on the slots
// concerned and raises the structural events of
// TransformHierarchyChangeDispatch.
//
// Threading: main thread only. A job that owns a record leaves its fence in
// it; GetTransformAccess (and every operation here) completes it first.
//
// Ownership: the object model owns transforms; "m_Children" and "m_Father"
// are plain links kept consistent by the operations below.

#include "Runtime/BaseClasses/Component.h"
#include "Runtime/BaseClasses/MessageIdentifier.h"
#include "Runtime/Core/Containers/String.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Transform/TransformHierarchy.h"
#include "Runtime/Utilities/dynamic_array.h"

class AwakeFromLoadQueue;
class Matrix3x3f;
class Matrix4x4f;
class KolviScene;
class Transform;

// Link of a root transform in its scene's root list (circular, with the
// list's own node as sentinel).
struct TransformSceneRootLink
{
    TransformSceneRootLink* previous = nullptr;
    TransformSceneRootLink* next = nullptr;
    Transform* owner = nullptr;
    bool IsLinked() const { return next != nullptr; }
};

// A scene's list of root transforms, in insertion order.
class TransformRootList
{
  public:
    TransformRootList();
    TransformRootList(const TransformRootList&) = delete;
    TransformRootList& operator=(const TransformRootList&) = delete;
    ~TransformRootList();

    // Appends the root (unlinking it from any other list first).
    void PushBack(Transform& root);
    static void Remove(Transform& root);
    bool Empty() const { return m_Head.next == &m_Head; }
    size_t Size() const;
    // The roots in order.
    void Get(dynamic_array<Transform*>& out) const;

  private:
    TransformSceneRootLink m_Head;
};

class Transform : public Kolvi::Component
{
    DECLARE_OBJECT_CLASS(Transform, Kolvi::Component)
    DECLARE_OBJECT_SERIALIZE()

  public:
    enum SetParentOption
    {
        kWorldPositionStays = 1,
        kLocalPositionStays = 2,
    };
    // Whether the transform's scripts and the two parents hear of the move. A copy that is
    // being instantiated into its parent has not woken: it must not.
    enum class ParentChangeMessages
    {
        kSend,
        kSuppress,
    };

    Transform(MemLabelId label, ObjectCreationMode mode);

    // --- Object overrides ---
    void MainThreadCleanup() override;
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    // Repairs non-finite values, unusable rotations and broken child lists.
    // Repairs stored values and links after loading: non-finite values, a father chain that
    // loops (the transform where it enters the loop becomes a root), null, foreign, looping
    // and repeated child entries; each repair logged once, naming the object.
    void CheckConsistency() override;
    void Reset() override;
    // Layout defaults of subclasses; nothing for a plain Transform.
    virtual void ResetLayout();

    // --- Access ---
    // Completes and clears the record's fence first.
    TransformAccess GetTransformAccess();
    TransformAccess GetTransformAccessUnsynced() const { return m_HierarchyAccess; }
    bool HasStorage() const { return m_HierarchyAccess.hierarchy != nullptr; }
    void QueueHierarchyForDispatch();

    // --- Tree queries ---
    Transform* GetParent() const { return m_Father; }
    int GetChildrenCount() const { return int(m_Children.size()); }
    Transform& GetChild(int i) const { return *m_Children[i]; }
    const dynamic_array<Transform*>& GetChildren() const { return m_Children; }
    int GetSiblingIndex() const;
    Transform* GetRoot();
    uint32_t GetHierarchyTransformCount();
    int32_t GetLastDescendantIndex();
    // True when other is this transform or one of its ancestors.
    bool IsChildOf(const Transform& other) const;
    int GetAncestorCount() const;
    KolviScene* GetScene() const;
    bool IsRootInScene() const;
    // Sends to this game object, then to every descendant's, in sibling order.
    void BroadcastMessageAny(const MessageIdentifier& message, MessageData& data);

    // --- Tree edits ---
    // False (tree unchanged) when this or the new parent is being destroyed,
    // a parent is being (de)activated, or newParent is this or a descendant.
    bool SetParent(Transform* newParent, SetParentOption option = kWorldPositionStays,
                   ParentChangeMessages messages = ParentChangeMessages::kSend);
    // An index outside 0..n-1 moves to the last place.
    void SetSiblingIndex(int index, bool notify = true);
    void SetAsFirstSibling() { SetSiblingIndex(0, true); }
    void RebuildTransformHierarchy();
    void ReleaseTransformHierarchy();
    void EnsureHierarchyCapacity(uint32_t added);
    void RemoveFromHierarchyForDestroy();

    // --- Storage and serialized fields ---
    void CopyStorageToSerializedFields();
    void CopySerializedFieldsToStorage();
    void RefreshTypeInterests();

    // --- Local values ---
    Vector3f GetLocalPosition();
    Quaternionf GetLocalRotation();
    Vector3f GetLocalScale();
    void SetLocalPosition(const Vector3f& v) { SetLocalPositionWithExtra(v, 0); }
    void SetLocalRotation(const Quaternionf& q) { SetLocalRotationWithExtra(q, 0); }
    void SetLocalScale(const Vector3f& s) { SetLocalScaleWithExtra(s, 0); }
    void SetLocalPositionWithExtra(const Vector3f& v, uint64_t extraSystems);
    void SetLocalRotationWithExtra(const Quaternionf& q, uint64_t extraSystems);
    void SetLocalScaleWithExtra(const Vector3f& s, uint64_t extraSystems);
    // As SetLocalPosition, never flagging the excluded systems, not queued.
    void SetLocalPositionExcluding(const Vector3f& v, uint64_t excludedSystems);

    // --- World values ---
    Vector3f GetPosition();
    Quaternionf GetRotation();
    void GetPositionAndRotation(Vector3f& position, Quaternionf& rotation);
    Matrix4x4f GetLocalToWorldMatrix();
    Matrix4x4f GetWorldToLocalMatrix();
    Matrix4x4f GetLocalToWorldMatrixNoScale();
    Matrix4x4f GetWorldToLocalMatrixNoScale();
    void GetWorldScaleMatrix(Matrix3x3f& out);
    Vector3f GetWorldScaleLossy();
    uint8_t GetTransformType();

    void SetPosition(const Vector3f& v);
    void SetRotation(const Quaternionf& q);
    void SetPositionAndRotation(const Vector3f& v, const Quaternionf& q);
    void SetPositionNoQueue(const Vector3f& v);
    void SetRotationNoQueue(const Quaternionf& q);

    Vector3f TransformPoint(const Vector3f& v);
    Vector3f InverseTransformPoint(const Vector3f& v);
    Vector3f TransformDirection(const Vector3f& d);
    Vector3f InverseTransformDirection(const Vector3f& d);

    // Rotates about a world axis through the own position; returns whether the
    // rotation changed (RotateAround also queues).
    bool RotateAroundInternal(const Vector3f& axis, float angle);
    void RotateAround(const Vector3f& axis, float angle);
    void LookAt(const Vector3f& point, const Vector3f& up);

    bool GetHasChanged();
    void SetHasChanged(bool value);

    // --- Paths and names ---
    // "..", "../name", "a/b"; a leading '/' searches from the roots.
    Transform* FindRelativeTransformWithPath(const char* path, bool onlyActive = false);
    Transform* FindChildByNameRecursive(const char* name);
    static core::string CalculateTransformPath(const Transform& transform, const Transform* root);
    static void AppendTransformPath(core::string& path, const char* name);

    // --- Scene roots ---
    TransformSceneRootLink m_SceneRootLink;
    KolviScene* m_Scene = nullptr;
    // Links this root into the scene's root list and remembers the scene.
    void LinkIntoSceneRoots(KolviScene& scene);
    void UnlinkFromSceneRoots();

    // Serialized values as stored (without storage these are the live values).
    const Vector3f& GetSerializedLocalPosition() const { return m_LocalPosition; }
    const Quaternionf& GetSerializedLocalRotation() const { return m_LocalRotation; }
    const Vector3f& GetSerializedLocalScale() const { return m_LocalScale; }
    void SetSerializedLocalValues(const Vector3f& position, const Quaternionf& rotation, const Vector3f& scale)
    {
        m_LocalPosition = position;
        m_LocalRotation = rotation;
        m_LocalScale = scale;
    }
    // Raw link edits for loaders and tests (no storage upkeep).
    dynamic_array<Transform*>& GetChildrenInternal() { return m_Children; }
    void SetParentInternal(Transform* father) { m_Father = father; }

  protected:
    ~Transform() override;

  private:
    // Where this transform's father chain enters a loop (this one when it is on it); null
    // when the chain ends at a root.
    Transform* FindFatherLoopEntry();
    // Makes that entry a root, with one error naming it.
    void BreakFatherLoop();
    void DetachSubtreeFromStorage(TransformHierarchy& record, int32_t slot, uint32_t count);
    void RecordLocalChange(TransformAccess access, uint64_t selfKinds, uint64_t descendantKinds, uint64_t excluded);

    TransformAccess m_HierarchyAccess;
    Quaternionf m_LocalRotation;
    Vector3f m_LocalPosition;
    Vector3f m_LocalScale;
    dynamic_array<Transform*> m_Children;
    Transform* m_Father = nullptr;

    friend struct TransformHierarchy;
    friend class TransformRootList;
};

// Messages of the transform unit ("OnTransformParentChanged" is the object
// model's kTransformParentChanged).
extern MessageIdentifier kBeforeTransformParentChanged;
extern MessageIdentifier kTransformChildrenChanged;

// Builds the hierarchy storage of the root of every transform in the queue's transform
// queue that has none yet (main thread; the initialize-on-load hook calls it before script
// methods run). Destroyed entries are skipped.
void EnsureTransformHierarchies(const AwakeFromLoadQueue& queue);

// Registers Transform and UI::RectTransform, their messages and change
// systems, creates the dispatchers and installs the game-object hierarchy and
// clone hooks. Idempotent; start-up and tests call it.
void RegisterTransformModule();
// Re-installs the hierarchy and clone hooks (tests of other areas replace them).
void InstallTransformObjectModelHooks();
