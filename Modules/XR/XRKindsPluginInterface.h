/*
 * Defines the binary contract between the engine and a provider plug-in for the example,
 * experience, gesture, plane, reference point and raycast kinds. The plug-in fills a record of
 * function pointers and passes it to the Register function of that kind's table, and calls then
 * come back through the record with its userData. A query with a variable number of results also
 * passes an allocator, which the provider hands to the table's Allocate functions to get memory to
 * fill. Member order, sizes and signatures are all part of the contract, so inserting or
 * reordering a member breaks plug-ins that are already built.
 */
#pragma once
// What a plug-in of the example, experience and gesture kinds sees: the provider records it
// registers on its subsystem and the kinds' tables. Every provider function receives the
// subsystem handle and the record's userData first. Status codes: 0 success, 1 failure (what
// every default answers unless said), 2 invalid argument.
//
// Threading: gesture posts and experience notifications from any thread; everything else on
// the main thread.

#include "Modules/XR/XRPluginInterface.h"

#include <cstddef>
#include <cstdint>

// ---- Example ---------------------------------------------------------------------------
struct ExampleRecordV1
{
    bool flag;
    // Spells out the padding the compiler would add anyway: flag sits at offset 0, these bytes
    // fill 1 to 3 and number starts at 4, which gives 8 bytes.
    uint8_t reserved[3];
    int32_t number;
};
// The first 8 bytes are laid out as in ExampleRecordV1, because flag is padded up to offset 4;
// value then starts at 8 and the size is 16. ExampleRecordV2 is an alias of this type, so a new
// field here would also change what V2 plug-ins receive unless V2 first gets a frozen copy of its
// own.
struct ExampleRecord
{
    bool flag;
    int32_t number;
    uint64_t value;
};
using ExampleRecordV2 = ExampleRecord;
// Guards the sizes only: a swap of fields that keeps the total would still compile.
static_assert(sizeof(ExampleRecordV1) == 8 && sizeof(ExampleRecord) == 16, "example record sizes");

struct KolviXRExampleProvider
{
    void* userData;
    int32_t (*ProcessRecord)(KolviSubsystemHandle handle, void* userData, const ExampleRecord* record);
    int32_t (*ProcessValue)(KolviSubsystemHandle handle, void* userData, uint64_t value);
};
// Same three pointers as the current record; just the record type that ProcessRecord reads
// differs, 8 bytes instead of 16.
struct KolviXRExampleProviderV1
{
    void* userData;
    int32_t (*ProcessRecord)(KolviSubsystemHandle handle, void* userData, const ExampleRecordV1* record);
    int32_t (*ProcessValue)(KolviSubsystemHandle handle, void* userData, uint64_t value);
};
struct KolviXRExampleProviderV2
{
    void* userData;
    int32_t (*ProcessRecord)(KolviSubsystemHandle handle, void* userData, const ExampleRecordV2* record);
    int32_t (*ProcessValue)(KolviSubsystemHandle handle, void* userData, uint64_t value);
};

// One shape serves all versions, since the provider type is the only thing that varies. The
// instantiations have the same layout, so nothing at run time tells them apart: the GUID a plug-in
// asks for has to agree with the record version it registers.
template <class Provider> struct IKolviXRExampleTable : IKolviXRSubsystemInterface
{
    int32_t (*RegisterExampleProvider)(KolviSubsystemHandle handle, const Provider* provider);
    int32_t (*LogExampleValues)(KolviSubsystemHandle handle, const char* tag);
    int32_t (*LogExampleBool)(KolviSubsystemHandle handle, const bool* value);
};
using IKolviXRExample = IKolviXRExampleTable<KolviXRExampleProvider>;
using IKolviXRExampleV1 = IKolviXRExampleTable<KolviXRExampleProviderV1>;
using IKolviXRExampleV2 = IKolviXRExampleTable<KolviXRExampleProviderV2>;
// A GUID stands for one fixed table and record layout. A changed layout needs a new GUID, not a
// new meaning for an old one.
inline constexpr KolviInterfaceGUID kKolviXRExampleInterfaceV1GUID = {0x6785e34220ab4457ULL, 0x85b31fce2c992882ULL};
inline constexpr KolviInterfaceGUID kKolviXRExampleInterfaceV2GUID = {0xd45336c924af4dc4ULL, 0xb8ae8ad29bd13890ULL};

// ---- Experience ------------------------------------------------------------------------
struct KolviXRVector3
{
    float x, y, z;
};

struct KolviXRExperienceProvider
{
    void* userData;
    int32_t (*GetExperienceType)(KolviSubsystemHandle handle, void* userData, int32_t* type);
    // The provider passes `allocator` on to AllocateBoundaryPoints with its point count, then
    // writes the points into the array it gets back.
    int32_t (*GetBoundaryPoints)(KolviSubsystemHandle handle, void* userData, KolviSubsystemHandle allocator);
    int32_t (*GetTrackingOrigin)(KolviSubsystemHandle handle, void* userData, int32_t* origin);
};

struct IKolviXRExperience : IKolviXRSubsystemInterface
{
    int32_t (*RegisterExperienceProvider)(KolviSubsystemHandle handle, const KolviXRExperienceProvider* provider);
    // Resizes the subsystem's boundary to `count` zeroed points and hands out the first;
    // `allocator` is the subsystem handle again, and *out must be null on entry.
    int32_t (*AllocateBoundaryPoints)(KolviSubsystemHandle handle, KolviSubsystemHandle allocator, size_t count,
                                      KolviXRVector3** out);
    void (*NotifyExperienceTypeChanged)(KolviSubsystemHandle handle);
    void (*NotifyBoundaryChanged)(KolviSubsystemHandle handle);
};

// ---- Gesture ---------------------------------------------------------------------------
// The payloads are opaque to the engine: the provider and the managed records share them.
struct KolviXRGestureHoldEvent
{
    // Only the size is known here: 56 bytes, against 64 for manipulation and 72 for navigation.
    // The managed record has to match it exactly, or a copy would cut the payload short or run
    // past it.
    uint8_t bytes[56];
};
struct KolviXRGestureManipulationEvent
{
    uint8_t bytes[64];
};
struct KolviXRGestureNavigationEvent
{
    uint8_t bytes[72];
};
struct KolviXRGestureRecognitionEvent
{
    uint8_t bytes[56];
};
struct KolviXRGestureTappedEvent
{
    uint8_t bytes[56];
};

struct KolviXRGestureProvider
{
    void* userData;
    int32_t (*EnableGestures)(KolviSubsystemHandle handle, void* userData, uint32_t gestures);
    int32_t (*CancelAllGestures)(KolviSubsystemHandle handle, void* userData);
    int32_t (*SetNavigationAxes)(KolviSubsystemHandle handle, void* userData, uint32_t axes);
    // Returns nothing, so unlike the three requests above it cannot report a failure.
    void (*Update)(KolviSubsystemHandle handle, void* userData);
};

struct IKolviXRGesture : IKolviXRSubsystemInterface
{
    int32_t (*RegisterGestureProvider)(KolviSubsystemHandle handle, const KolviXRGestureProvider* provider);
    // No length is passed with an event; the pointer type alone fixes how many bytes belong to it,
    // hence one function per payload.
    int32_t (*PostHoldEvent)(KolviSubsystemHandle handle, const KolviXRGestureHoldEvent* event);
    int32_t (*PostManipulationEvent)(KolviSubsystemHandle handle, const KolviXRGestureManipulationEvent* event);
    int32_t (*PostNavigationEvent)(KolviSubsystemHandle handle, const KolviXRGestureNavigationEvent* event);
    int32_t (*PostRecognitionEvent)(KolviSubsystemHandle handle, const KolviXRGestureRecognitionEvent* event);
    int32_t (*PostTappedEvent)(KolviSubsystemHandle handle, const KolviXRGestureTappedEvent* event);
};

// ---- Planes, reference points, raycasts -----------------------------------------------
struct TrackableId
{
    uint64_t subId1;
    uint64_t subId2;
    bool operator==(const TrackableId& o) const { return subId1 == o.subId1 && subId2 == o.subId2; }
    // Orders by subId1 and looks at subId2 only on a tie: (1, 9) comes before (2, 0), and (1, 2)
    // before (1, 3). It agrees with operator==, so ids can serve as keys of ordered containers.
    bool operator<(const TrackableId& o) const { return subId1 != o.subId1 ? subId1 < o.subId1 : subId2 < o.subId2; }
};
struct KolviXRPose
{
    KolviXRVector3 position;
    float rotation[4]; // x, y, z, w
};

struct KolviXRPlane
{
    TrackableId id;
    KolviXRVector3 center;
    KolviXRPose pose;
    float size[2];
    uint8_t updated;
    uint8_t hasSubsumedBy;
    // Keeps subsumedBy 8-byte aligned without hidden padding: the fields up to size end at 16 + 12
    // + 28 + 8 = 64, the two flags at 66, these bytes at 72, and the last id at 88.
    uint8_t reserved[6];
    TrackableId subsumedBy;
};
static_assert(sizeof(KolviXRPlane) == 88, "a reported plane is 88 bytes");

// Packs without gaps: 16 bytes of id, 28 of pose and 4 of state make 48.
struct KolviXRReferencePoint
{
    TrackableId id;
    KolviXRPose pose;
    int32_t trackingState;
};
static_assert(sizeof(KolviXRReferencePoint) == 48, "a reported reference point is 48 bytes");

// A raycast hit is opaque here: the engine only allocates and zeroes them.
struct XRRaycastHit
{
    uint8_t bytes[56];
};

// The allocators a provider's query is handed; opaque to the plug-in.
struct KolviXRPlaneAllocator;
struct KolviXRReferencePointAllocator;
struct KolviXRRaycastHitAllocator;

struct KolviXRPlaneProvider
{
    void* userData;
    int32_t (*GetPlanes)(KolviSubsystemHandle handle, void* userData, KolviXRPlaneAllocator* allocator);
};
struct KolviXRReferencePointProvider
{
    void* userData;
    int32_t (*TryAddReferencePoint)(KolviSubsystemHandle handle, void* userData, const KolviXRPose* pose,
                                    TrackableId* id);
    int32_t (*TryRemoveReferencePoint)(KolviSubsystemHandle handle, void* userData, const TrackableId* id);
    int32_t (*GetReferencePoints)(KolviSubsystemHandle handle, void* userData,
                                  KolviXRReferencePointAllocator* allocator);
};
struct KolviXRRaycastProvider
{
    void* userData;
    int32_t (*Raycast)(KolviSubsystemHandle handle, void* userData, const void* query,
                       KolviXRRaycastHitAllocator* hits);
};

struct IKolviXRPlane : IKolviXRSubsystemInterface
{
    int32_t (*RegisterPlaneProvider)(KolviSubsystemHandle handle, const KolviXRPlaneProvider* provider);
    KolviXRPlane* (*AllocatePlanes)(KolviXRPlaneAllocator* allocator, size_t count);
    // The boundary is tied to its plane by id, not by index or pointer, so the provider must
    // settle the plane's id before asking for its points.
    KolviXRVector3* (*AllocatePlaneBoundary)(KolviXRPlaneAllocator* allocator, const TrackableId* planeId,
                                             size_t count);
};
struct IKolviXRReferencePoint : IKolviXRSubsystemInterface
{
    int32_t (*RegisterReferencePointProvider)(KolviSubsystemHandle handle,
                                              const KolviXRReferencePointProvider* provider);
    KolviXRReferencePoint* (*AllocateReferencePoints)(KolviXRReferencePointAllocator* allocator, size_t count);
};
struct IKolviXRRaycast : IKolviXRSubsystemInterface
{
    int32_t (*RegisterRaycastProvider)(KolviSubsystemHandle handle, const KolviXRRaycastProvider* provider);
    XRRaycastHit* (*AllocateRaycastHits)(KolviXRRaycastHitAllocator* allocator, size_t count);
    XRRaycastHit* (*AppendRaycastHits)(KolviXRRaycastHitAllocator* allocator, size_t count);
};
