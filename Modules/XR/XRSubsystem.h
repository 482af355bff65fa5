#pragma once
// The bases every XR subsystem kind derives from: the descriptor (one entry of a plug-in
// manifest, saying what the plug-in can create), the running instance with its start/stop
// state, the binding to the plug-in's lifecycle callbacks, the library handle through which
// a plug-in's code is loaded, and the JSON object that holds one kind's descriptors read from
// a manifest.
//
// Ownership: descriptors live by value in their kind's JSON object, which the subsystem
// manager keeps until the next reload; instances are owned by the manager; a descriptor
// points at its plug-in's manifest record, owned by the manager too.
//
// Threading: main thread only, no locks (plug-ins register while the manager loads them).

#include "Modules/XR/XRMemory.h"
#include "Modules/XR/XRPluginInterface.h"
#include "Runtime/Allocator/STLAllocator.h"
#include "Runtime/Core/Containers/String.h"
#include "Runtime/Math/Matrix4x4.h"

#include <cstdint>
#include <vector>

// State an XR object keeps from frame to frame is counted with the rest of the XR layer; what a
// job fills for one frame is counted with the frame-aged job memory.
template <class T> using XRArray = std::vector<T, stl_allocator<T, kMemLabel_VR>>;
template <class T> using XRJobArray = std::vector<T, stl_allocator<T, kMemLabel_TempJobAlloc>>;

class JSONRead;
class XRSubsystem;
class XRSubsystemDescriptor;
struct XRPluginManifest;

// Slots of the XR managed-class table: the managed class a kind's descriptor or instance is
// mirrored by.
enum class XRManagedClassSlot : int32_t
{
    kNone = -1,
    kExampleSubsystem,
    kExampleSubsystemDescriptor,
    kInputSubsystem,
    kInputSubsystemDescriptor,
    kCameraSubsystem,
    kCameraSubsystemDescriptor,
    kDisplaySubsystem,
    kDisplaySubsystemDescriptor,
    kDepthSubsystem,
    kDepthSubsystemDescriptor,
    kMeshSubsystem,
    kMeshSubsystemDescriptor,
    kPlaneSubsystem,
    kPlaneSubsystemDescriptor,
    kRaycastSubsystem,
    kRaycastSubsystemDescriptor,
    kReferencePointSubsystem,
    kReferencePointSubsystemDescriptor,
    kSessionSubsystem,
    kSessionSubsystemDescriptor,
    kExperienceSubsystem,
    kExperienceSubsystemDescriptor,
    kGestureSubsystem,
    kGestureSubsystemDescriptor,
};

// The legacy VR capabilities a kind can stand in for.
enum XRLegacyKindBits : uint32_t
{
    kXRLegacyKindNone = 0,
    kXRLegacyKindInput = 1,
    kXRLegacyKindDisplay = 2,
};

// The handle through which a plug-in's native code is loaded. Load accepts only a plain file
// name: the library is "lib<name>.so" in `folder` (the plug-in's own folder), after the
// statically linked plug-ins of this build. Unload forgets the load without unmapping the
// library. Two libraries are equal when both `loaded` and `handle` are.
class XRLibrary
{
  public:
    virtual ~XRLibrary();
    bool Load(const core::string& name, const core::string& folder);
    void Unload();
    bool operator==(const XRLibrary& other) const { return loaded == other.loaded && handle == other.handle; }

    bool loaded = false;
    void* handle = nullptr;
};

// A plug-in linked into the program: its load function runs where a library's entry point
// would. Registered at static initialisation or by tests; looked up by library name first.
void RegisterStaticXRPlugin(const char* libraryName, KolviXRPluginLoadFunction load);
void UnregisterStaticXRPlugin(const char* libraryName);
// True when a statically linked plug-in of that name exists; it has been told to load.
bool LoadStaticPlugin(const char* libraryName);

// True for a library name that stays inside the plug-in's folder: not empty, no '/', no
// '\\', no "..", not absolute.
bool IsPlainXRLibraryName(const core::string& name);

struct XRLifecycleBinding
{
    XRSubsystemDescriptor* descriptor = nullptr;
    KolviLifecycleProvider provider = {};
};

// The base of every kind's descriptor. Kinds read their own keys after the base's.
class XRSubsystemDescriptor
{
  public:
    virtual ~XRSubsystemDescriptor() = default;
    // This kind's subsystem object, or null.
    virtual XRSubsystem* CreateInstance() = 0;
    // The manifest text's array of this kind, one descriptor per element.
    virtual class XRJsonObject* ReadManifest(const char* text) = 0;
    // The same from a manifest already parsed; the reader is left at its root.
    virtual class XRJsonObject* ReadManifestFrom(JSONRead& reader) = 0;
    virtual XRManagedClassSlot GetManagedClassSlot() const = 0;
    // Publishes this kind's provider table in the plug-in interface registry.
    virtual void RegisterProviderInterface() = 0;
    virtual const char* GetManifestArrayKey() const = 0;
    virtual uint32_t GetLegacyKindBits() const { return kXRLegacyKindNone; }
    virtual void OnAdded() {}
    virtual void OnRemoved() {}

    // The base keys of one array element ("id", "overrideLegacyVR", "managedInfo"); the
    // reader stands at the element, an object.
    void ReadBaseKeys(JSONRead& reader);
    // The kind's own keys, after the base's.
    virtual void ReadOwnKeys(JSONRead&) {}
    bool HasManagedInfo() const { return !supportName.empty() && !supportVersion.empty(); }

    core::string id;
    bool overrideLegacyVR = false;
    XRPluginManifest* plugin = nullptr;
    XRLifecycleBinding lifecycle;
    core::string supportName;
    core::string supportVersion;
};

// The base of every running subsystem.
class XRSubsystem
{
  public:
    virtual ~XRSubsystem();
    // Every kind's instance is counted with the rest of the XR layer, however it is made.
    static void* operator new(size_t size);
    static void operator delete(void* block) noexcept;
    virtual KolviSubsystemErrorCode Initialize() { return InitializeBase(); }
    virtual KolviSubsystemErrorCode Start() { return StartBase(); }
    virtual void Stop() { StopBase(); }
    virtual void Shutdown() { ShutdownBase(); }
    virtual XRManagedClassSlot GetManagedClassSlot() const = 0;

    KolviSubsystemErrorCode InitializeBase();
    KolviSubsystemErrorCode StartBase();
    void StopBase();
    void ShutdownBase();
    bool IsRunning() const { return running; }
    // A copy of a plug-in's record in a block of at least `blockSize` bytes (16-byte aligned,
    // zero past the record, counted under the VR label) that lives until the instance is
    // destroyed, so adapters may keep pointing at it.
    void* AddOwnedBlock(const void* record, size_t recordSize, size_t blockSize = 0);

    // A weak collector handle on the managed mirror (all bits set: none); freed with the
    // instance.
    void SetManagedHandle(uint64_t handle);
    uint64_t GetManagedHandle() const { return m_ManagedHandle; }

    XRArray<void*> ownedBlocks;
    bool running = false;
    XRSubsystemDescriptor* descriptor = nullptr;

  private:
    enum class LifecycleCall
    {
        kInitialize,
        kStart,
        kStop,
        kShutdown,
    };
    KolviSubsystemErrorCode CallProvider(LifecycleCall call);
    uint64_t m_ManagedHandle = ~uint64_t(0);
};

// One kind's descriptors read from one manifest. Owns them; the manager only points at them.
class XRJsonObject
{
  public:
    KOLVI_XR_COUNTED_UNDER_VR

    virtual ~XRJsonObject() = default;
    virtual uint32_t GetCount() const = 0;
    // No bounds check: callers stay below GetCount.
    virtual XRSubsystemDescriptor* GetDescriptor(uint32_t index) = 0;
};

// Where a manifest's array of one kind is read into: sized once, then filled element by
// element.
class XRDescriptorArrayTarget
{
  public:
    virtual void Resize(uint32_t count) = 0;
    virtual XRSubsystemDescriptor& At(uint32_t index) = 0;

  protected:
    ~XRDescriptorArrayTarget() = default;
};

// Reads the array under `arrayKey` of a manifest text into `target`: a missing key or null
// gives no descriptor, another kind of value logs "Unexpected node type." and gives none; an
// element that is not an object leaves its descriptor at the defaults. Each element is read
// under `elementTypeName`, its base keys first, then the kind's own.
void ReadXRDescriptorArray(const char* text, const char* arrayKey, const char* elementTypeName,
                           XRDescriptorArrayTarget& target);
void ReadXRDescriptorArray(JSONRead& reader, const char* arrayKey, const char* elementTypeName,
                           XRDescriptorArrayTarget& target);

// The JSON object of a kind whose descriptor class is Descriptor. The array is sized once,
// so the descriptors never move.
template <class Descriptor> class XRKindJsonObject final : public XRJsonObject, private XRDescriptorArrayTarget
{
  public:
    XRKindJsonObject(const char* text, const char* arrayKey) : m_ArrayKey(arrayKey)
    {
        ReadXRDescriptorArray(text, arrayKey, Descriptor::kElementTypeName, *this);
    }
    XRKindJsonObject(JSONRead& reader, const char* arrayKey) : m_ArrayKey(arrayKey)
    {
        ReadXRDescriptorArray(reader, arrayKey, Descriptor::kElementTypeName, *this);
    }
    uint32_t GetCount() const override { return uint32_t(m_Descriptors.size()); }
    XRSubsystemDescriptor* GetDescriptor(uint32_t index) override { return &m_Descriptors[index]; }
    const char* GetArrayKey() const { return m_ArrayKey; }

  private:
    void Resize(uint32_t count) override { m_Descriptors.resize(count); }
    XRSubsystemDescriptor& At(uint32_t index) override { return m_Descriptors[index]; }

    const char* m_ArrayKey;
    XRArray<Descriptor> m_Descriptors;
};

// An eye's projection as a display plug-in gives it.
struct XRProjection
{
    enum Type : int32_t
    {
        kHalfAngles = 0,
        kMatrix = 1,
    };
    int32_t type = kHalfAngles;
    // Tangents of the half angles: left, right, top, bottom.
    float halfAngles[4] = {};
    Matrix4x4f matrix;
};

Matrix4x4f ProjectionToMatrix(const XRProjection& projection, float nearPlane, float farPlane);
bool ApproximatelyEqual4(const float a[4], const float b[4], float tolerance);

// Plain console output of the XR layer (printf-style, no line end added).
void XRLog(const char* format, ...) __attribute__((format(printf, 1, 2)));
