#pragma once
// Object: the base of every engine object.
//
// Identity: every live object has an instance ID and is entered in the
// process-wide instance-ID map. Run-time objects get negative IDs
// (AllocateRuntimeInstanceID: -12, -14, ...); objects of files get positive
// even IDs from the persistent manager. Scene handles share the negative
// sequence, so they never collide with object IDs.
//
// Flags word: memory label in bits 0..11, hide flags in bits 13..19 (so hide
// flag 0x40, "do not destroy now", is bit 19 and hide flag 0x4 is the keep bit
// 0x8000 that survives scene unloading), persistent flag in bit 20, runtime
// type index in bits 21..31.
//
// Threading: objects are created, awoken and destroyed on the main thread,
// except that loaders construct objects on their thread with
// kCreateObjectFromNonMainThread and register them under the object-creation
// lock. The instance-ID map is guarded by the recursive object-creation lock;
// FindObjectByInstanceID may be called from any thread.
//
// Ownership: the object model owns objects. DestroyAndFree (or the game-object
// destruction rules in GameObjectUtility) is the only way an object ends.

#include "Runtime/BaseClasses/ObjectFwd.h"
#include "Runtime/BaseClasses/TypeManager.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Core/Services/Service.h"

#include <cstdint>
#include <vector>

// Modes of AwakeFromLoad (bits).
enum AwakeFromLoadMode : int32_t
{
    kDefaultAwakeFromLoad = 0,
    kDidLoadFromDisk = 1 << 0,
    kInstantiateOrCreateFromCodeAwakeFromLoad = 1 << 2,
    kActivateAwakeFromLoad = 1 << 3,
    kAnimationAwakeFromLoad = 1 << 4,
    kDidLoadThreaded = 1 << 1,
    kDontUploadTextureOnAwake = 1 << 5,
};

// Modes of Deactivate.
enum DeactivateOperation : int32_t
{
    kNormalDeactivate = 0,
    kWillDestroySingleComponentDeactivate = 1,
    kWillDestroyGameObjectDeactivate = 2,
};

enum HideFlags : uint32_t
{
    kHideFlagsNone = 0,
    kHideInHierarchy = 1 << 0,
    kHideInspector = 1 << 1,
    kDontSaveInEditor = 1 << 2,
    kNotEditable = 1 << 3,
    kDontSaveInBuild = 1 << 4,
    kDontUnloadUnusedAsset = 1 << 5,
    kDontAllowDestruction = 1 << 6,
    kHideAndDontSave = kHideInHierarchy | kDontSaveInEditor | kNotEditable | kDontSaveInBuild | kDontUnloadUnusedAsset,
    kHideFlagsMask = 0x7F,
};

// Object event kinds passed to event callbacks.
enum ObjectEventKind : int32_t
{
    kObjectEventBecameVisible = 0,
    kObjectEventBecameInvisible = 1,
    kObjectEventDestroy = 2,
    kObjectEventAnimatorClearBindings = 3,
};
typedef void (*ObjectEventCallback)(void* userData, Object* sender, int eventKind);

// Bits of the object operation restrictions.
enum ObjectOperationRestrictions : uint32_t
{
    kObjectOperationNone = 0,
    kDisallowImmediateDestruction = 1 << 0,
    kDisallowSendMessage = 1 << 2,
};

// Instance IDs of persistent references, defined with the transfers.
struct PersistentReference
{
    int32_t fileID = 0;
    int64_t pathID = 0;
};

typedef void* ScriptingObjectPtr;

// What the scripting layer does for an object's managed wrapper: take a
// collector handle on a new wrapper, and when the wrapper is dropped (the
// object is destroyed or the wrapper replaced) zero its native pointer and
// release the handle. The scripting runtime installs it when it starts; the
// null implementation takes no handle (-1) and releases nothing.
class ScriptingWrapperService
{
  public:
    KOLVI_SERVICE_ACCESS(ScriptingWrapperService)
    virtual ~ScriptingWrapperService() = default;
    virtual int32_t AcquireHandle(ScriptingObjectPtr wrapper) = 0;
    virtual void ReleaseWrapper(ScriptingObjectPtr wrapper, int32_t handle) = 0;
};

class NullScriptingWrapperService : public ScriptingWrapperService
{
  public:
    int32_t AcquireHandle(ScriptingObjectPtr) override { return -1; }
    void ReleaseWrapper(ScriptingObjectPtr, int32_t) override {}
};

class Object
{
  public:
    static constexpr uint32_t kMemLabelBits = 12;
    static constexpr uint32_t kHideFlagsShift = 13;
    static constexpr uint32_t kPersistentBit = 1u << 20;
    static constexpr uint32_t kRuntimeTypeIndexShift = 21;
    static constexpr uint32_t kKeepBit = 0x8000;
    // The flags value of an object whose class is not registered (never a
    // valid index: the registry holds fewer classes).
    static constexpr uint32_t kNoRuntimeTypeIndexInFlags = 0x7FF;

    typedef Object Super;
    typedef Object ThisType;

    Object(MemLabelId label, ObjectCreationMode mode);
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;

    static const Kolvi::Type* GetTypeStatic();
    static const char* GetClassStringStatic() { return "Object"; }
    static const char* GetTypeString() { return "Object"; }
    static bool MightContainPPtr() { return true; }

    // --- Virtual operations, in slot order ---
    // Runs on the main thread before destruction; releases what must be
    // released there. Called once by DestroyAndFree.
    virtual void MainThreadCleanup();
    virtual void AwakeFromLoad(AwakeFromLoadMode mode);
    virtual void AwakeFromLoadThreaded();
    virtual void CheckConsistency();
    // Sets every serialized field to its default.
    virtual void Reset();
    virtual void ResetFromContext();
    virtual bool IsScriptBacked() const;
    const Kolvi::Type* GetType() const;
    virtual const char* GetName() const;
    virtual void SetName(const char* name);
    virtual bool ShouldIgnoreInUnusedAssetScan() const;
    virtual void SetHideFlags(uint32_t hideFlags);
    virtual size_t GetRuntimeMemorySize() const;
    // With a wrapper: keeps it (taking a collector handle); with null: the
    // current wrapper's native pointer is zeroed and its handle released.
    virtual void SetCachedScriptingObject(ScriptingObjectPtr object);
    virtual bool HasPerInstanceSerializationLayout() const;
    // The five transfer redirects (ObjectDefines.h). Object's own do nothing.
    virtual void VirtualRedirectTransfer(BinaryStreamWrite& transfer);
    virtual void VirtualRedirectTransfer(BinaryStreamRead& transfer);
    virtual void VirtualRedirectTransfer(RemapPPtrTransfer& transfer);
    virtual void VirtualRedirectTransfer(TypeTreeBuilder& transfer);
    virtual void VirtualRedirectTransfer(SafeBinaryRead& transfer);

    // Object has no serialized fields of its own.
    template <class TransferFunction> void Transfer(TransferFunction&) {}

    // --- Identity ---
    int32_t GetInstanceID() const { return m_InstanceID; }
    static constexpr size_t GetOffsetOfInstanceIdMember() { return 8; }
    MemLabelId GetMemoryLabel() const { return MemLabelId(MemLabelIdentifier(m_Flags & ((1u << kMemLabelBits) - 1))); }
    uint32_t GetHideFlags() const { return (m_Flags >> kHideFlagsShift) & kHideFlagsMask; }
    bool TestHideFlag(uint32_t flag) const { return (GetHideFlags() & flag) != 0; }
    bool IsPersistent() const { return (m_Flags & kPersistentBit) != 0; }
    static void SetPersistent(Object* object, bool persistent);
    void SetIsPersistent(bool persistent) { SetPersistent(this, persistent); }
    uint32_t GetRuntimeTypeIndex() const { return m_Flags >> kRuntimeTypeIndexShift; }
    uint32_t GetFlagsWord() const { return m_Flags; }
    bool Is(const Kolvi::Type* type) const;
    template <class T> bool Is() const { return Is(TypeOf<T>()); }
    bool IsDerivedFrom(const Kolvi::Type* type) const { return GetType()->IsDerivedFrom(type); }
    template <class T> bool IsDerivedFrom() const { return IsDerivedFrom(TypeOf<T>()); }
    // Script-backed class test (MonoBehaviour and derived).
    bool IsScriptBackedType() const;

    // --- Creation and destruction ---
    // The next run-time instance ID: atomic add of -2 to a counter starting at
    // -10 (first result -12). Scene handles use it too.
    static int32_t AllocateRuntimeInstanceID();
    // Gives a newly constructed object the next run-time instance ID and
    // enters it in the instance-ID map (stores its runtime type index).
    static Object* AssignNewInstanceID(Object* object);
    // Enters an object that already has an ID (a loaded object) in the map.
    // The caller holds LockObjectCreation.
    static void RegisterInstanceIDLocked(Object* object);
    static void RegisterInstanceID(Object* object);
    // Sets the instance ID of an object that is not yet registered.
    void SetInstanceID(int32_t id) { m_InstanceID = id; }
    // Creates an object of `type` through its factory with `instanceID` (0: a
    // new run-time ID) and enters it in the map. Null for abstract or
    // unregistered types, or when an object with that ID exists.
    static Object* Produce(const Kolvi::Type* type, int32_t instanceID = 0, MemLabelId label = kMemBaseObject,
                           ObjectCreationMode mode = kCreateObjectDefault);
    template <class T> static T* Produce(int32_t instanceID = 0, MemLabelId label = kMemBaseObject)
    {
        return static_cast<T*>(Produce(TypeOf<T>(), instanceID, label));
    }
    // Produce by registered class name.
    static Object* ProduceByName(const char* className, MemLabelId label = kMemBaseObject);
    // Reset, ResetFromContext and AwakeFromLoad(mode) on a new object.
    void ResetAndAwake(AwakeFromLoadMode mode = kDefaultAwakeFromLoad);
    // Final destruction: event kind 2 to the event list, the managed wrapper
    // is let go (SetCachedScriptingObject(null)), MainThreadCleanup,
    // the persistent manager forgets a persistent object, the ID leaves the
    // map, the destructor runs and the memory is freed under the object's
    // label. Null is ignored.
    static void DestroyAndFree(Object* object);
    // As DestroyAndFree for an object whose MainThreadCleanup already ran.
    static void DeleteObjectNoCleanup(Object* object);

    // --- Look-up ---
    static Object* IDToPointer(int32_t instanceID);
    // Every live object whose class is `type` or derived; sorted by instance
    // ID when asked.
    static void FindAllDerivedObjects(const Kolvi::Type* type, std::vector<Object*>& out,
                                      bool sortByInstanceID = false);
    static void FindAllDerivedObjectIDs(const Kolvi::Type* type, std::vector<int32_t>& out,
                                        bool sortByInstanceID = false);
    static size_t GetLiveObjectCount();

    // --- Events ---
    void AddEvent(ObjectEventCallback callback, void* userData);
    void RemoveEvent(ObjectEventCallback callback, void* userData);
    bool HasEvent(ObjectEventCallback callback, void* userData) const;
    void InvokeEvent(int eventKind);

    // --- Messages ---
    // Calls this object's class handler for the message; nothing when its class
    // has none or messages are forbidden.
    void SendMessageAny(const MessageIdentifier& message, MessageData& data);
    template <class T> void SendMessage(const MessageIdentifier& message, T data, const Kolvi::Type* dataType);

    // Managed wrapper kept for the scripting layer.
    ScriptingObjectPtr GetCachedScriptingObject() const { return m_CachedScriptingObject; }
    int32_t GetCachedScriptingObjectHandle() const { return m_ScriptingHandle; }

    // Used by the type registry when it renumbers its classes.
    void SetRuntimeTypeIndex(uint32_t index)
    {
        m_Flags = (m_Flags & ((1u << kRuntimeTypeIndexShift) - 1)) | (index << kRuntimeTypeIndexShift);
    }
    // Persistent-manager hook: called for a persistent object by DestroyAndFree.
    typedef void (*PersistentObjectDestroyedCallback)(Object* object);
    static void SetPersistentObjectDestroyedCallback(PersistentObjectDestroyedCallback callback);

  protected:
    virtual ~Object();
    virtual const Kolvi::Type* GetTypeVirtualInternal() const;

    void SetHideFlagsObjectOnly(uint32_t hideFlags);

  private:
    struct EventEntry
    {
        ObjectEventCallback callback;
        void* userData;
    };

    int32_t m_InstanceID = 0;
    uint32_t m_Flags = 0;
    ScriptingObjectPtr m_CachedScriptingObject = nullptr;
    int32_t m_ScriptingHandle = -1;
    int32_t m_ScriptingMode = 0;
    EventEntry* m_Events = nullptr;
    int32_t m_EventCount = 0;
    int32_t m_EventCapacity = 0;

    friend void DeleteObjectInternal(Object* object);
};

// The recursive lock guarding the instance-ID map and instance-ID assignment.
void LockObjectCreation();
void UnlockObjectCreation();

// The live object of an instance ID or null (never loads).
Object* FindObjectByInstanceID(int32_t instanceID);
// Zeroes every ID of the list whose object is alive.
void FilterLiveInstanceIDs(std::vector<int32_t>& ids);

// Object operation restrictions (main thread).
uint32_t GetObjectOperationRestrictions();
// Returns the previous bits.
uint32_t SetObjectOperationRestrictions(uint32_t bits);

// Allocates and constructs a `type` object at run time under `label`, gives
// it a new instance ID, runs Reset and AwakeFromLoad(kInstantiateOrCreateFromCode).
Object* CreateObjectFromCode(const Kolvi::Type* type, MemLabelId label = kMemBaseObject);
template <class T> T* CreateObjectFromCode(MemLabelId label = kMemBaseObject)
{
    return static_cast<T*>(CreateObjectFromCode(TypeOf<T>(), label));
}

// Whether the world is playing (always true in the player).
bool IsPlaying();
void SetIsPlaying(bool playing);

template <class T> inline T* dynamic_kolvi_object_cast(Object* object)
{
    return object != nullptr && object->IsDerivedFrom<T>() ? static_cast<T*>(object) : nullptr;
}
