/*
 * Gives native XR code its handles to managed classes and methods, and the calls that go through
 * them. For an event, control runs from native code into an Invoke wrapper, which uses a method
 * handle from one of the two tables to reach the managed method. For a type, a subsystem or
 * descriptor names its managed class by a slot; the slot becomes a 1-based position, and the
 * position leads to the class. The field order, the entry array and those positions have to agree,
 * so a change to one means a change to the others.
 */
#pragma once
// The XR module's table of managed classes ("KolviEngine.XRModule.dll"), in the positions
// native subsystem and descriptor types name their managed mirror by, and the VR table
// ("KolviEngine.VRModule.dll": the device-loaded notice of XRDevice). Built on first use,
// then kept by the class-table passes; each is empty while its image is not loaded, so a
// bundle without XR scripts gets no message for the classes it lacks.
// Also the invoke wrappers through which the engine calls the table's managed methods: an
// instance wrapper takes the subsystem's managed object (null skips the call); every
// exception is logged. Main thread, while the script manager exists.

#include "Modules/XR/XRSubsystem.h"
#include "Runtime/ScriptingBackend/ScriptingTypes.h"

#include <cstddef>
#include <cstdint>

// A forward declaration is enough here because the header only passes a pointer to the entries.
// Code that indexes the array or reads an entry needs the full type, as the tests do by including
// ScriptingClassTable.h.
struct ScriptingClassTableEntry;

// The numbers beside the fields are 1-based positions, so the entry for a field is at its number
// minus one: xrCameraSubsystem is 19 and is described by entries[18]. Each field has to stay one
// pointer wide, with nothing else in the structure, for the size to match 80 entries. A field put
// in the middle moves all later ones up: one added before 19 makes the camera class 20, and its
// entry and the slot positions have to move with it.
struct XRScriptingClasses
{
    ScriptingClassPtr boundedPlane;                                                        // 1
    ScriptingClassPtr gestureEventState;                                                   // 2
    ScriptingClassPtr gestureEventTypes;                                                   // 3
    ScriptingClassPtr meshChangeState;                                                     // 4
    ScriptingClassPtr meshGenerationResult;                                                // 5
    ScriptingClassPtr meshGenerationStatus;                                                // 6
    ScriptingClassPtr meshInfo;                                                            // 7
    ScriptingClassPtr meshVertexAttributes;                                                // 8
    ScriptingClassPtr nativeGestureHoldEvent;                                              // 9
    ScriptingClassPtr nativeGestureManipulationEvent;                                      // 10
    ScriptingClassPtr nativeGestureNavigationEvent;                                        // 11
    ScriptingClassPtr nativeGestureRecognitionEvent;                                       // 12
    ScriptingClassPtr nativeGestureTappedEvent;                                            // 13
    ScriptingClassPtr planeAlignment;                                                      // 14
    ScriptingClassPtr referencePoint;                                                      // 15
    ScriptingClassPtr trackableId;                                                         // 16
    ScriptingClassPtr trackableType;                                                       // 17
    ScriptingClassPtr trackingState;                                                       // 18
    ScriptingClassPtr xrCameraSubsystem;                                                   // 19
    // A method takes a position of its own, just as a class does. A descriptor is therefore not
    // always one past its subsystem: the example pair is 28 and 29, but the camera pair is 19 and
    // 21 and the gesture pair 34 and 40. Look the position up rather than adding one.
    ScriptingMethodPtr xrCameraSubsystem_InvokeFrameReceivedEvent;                         // 20
    ScriptingClassPtr xrCameraSubsystemDescriptor;                                         // 21
    ScriptingClassPtr xrDepthSubsystem;                                                    // 22
    ScriptingMethodPtr xrDepthSubsystem_InvokePointCloudUpdatedEvent;                      // 23
    ScriptingClassPtr xrDepthSubsystemDescriptor;                                          // 24
    ScriptingClassPtr xrDisplaySubsystem;                                                  // 25
    // The value handed to this method is inverted from the provider's byte: a new focus byte of 0
    // arrives as true, and a byte of 1 as false.
    ScriptingMethodPtr xrDisplaySubsystem_InvokeDisplayFocusChanged;                       // 26
    ScriptingClassPtr xrDisplaySubsystemDescriptor;                                        // 27
    ScriptingClassPtr xrExampleSubsystem;                                                  // 28
    ScriptingClassPtr xrExampleSubsystemDescriptor;                                        // 29
    ScriptingClassPtr xrExperienceSubsystem;                                               // 30
    ScriptingMethodPtr xrExperienceSubsystem_InvokeBoundaryChanged;                        // 31
    ScriptingMethodPtr xrExperienceSubsystem_InvokeExperienceTypeChanged;                  // 32
    ScriptingClassPtr xrExperienceSubsystemDescriptor;                                     // 33
    ScriptingClassPtr xrGestureSubsystem;                                                  // 34
    ScriptingMethodPtr xrGestureSubsystem_InvokeHoldChanged;                               // 35
    ScriptingMethodPtr xrGestureSubsystem_InvokeManipulationChanged;                       // 36
    ScriptingMethodPtr xrGestureSubsystem_InvokeNavigationChanged;                         // 37
    ScriptingMethodPtr xrGestureSubsystem_InvokeRecognitionChanged;                        // 38
    ScriptingMethodPtr xrGestureSubsystem_InvokeTappedChanged;                             // 39
    ScriptingClassPtr xrGestureSubsystemDescriptor;                                        // 40
    ScriptingClassPtr xrMeshSubsystem;                                                     // 41
    ScriptingMethodPtr xrMeshSubsystem_InvokeMeshReadyDelegate;                            // 42
    ScriptingClassPtr xrMeshSubsystemDescriptor;                                           // 43
    ScriptingClassPtr xrPlaneSubsystem;                                                    // 44
    // The plane methods stand here as added, removed, updated, while their wrappers are declared
    // as added, updated, removed. Match them by name and not by their place in the list.
    ScriptingMethodPtr xrPlaneSubsystem_InvokePlaneAddedEvent;                             // 45
    ScriptingMethodPtr xrPlaneSubsystem_InvokePlaneRemovedEvent;                           // 46
    ScriptingMethodPtr xrPlaneSubsystem_InvokePlaneUpdatedEvent;                           // 47
    ScriptingClassPtr xrPlaneSubsystemDescriptor;                                          // 48
    ScriptingClassPtr xrRaycastHit;                                                        // 49
    ScriptingClassPtr xrRaycastSubsystem;                                                  // 50
    ScriptingClassPtr xrRaycastSubsystemDescriptor;                                        // 51
    ScriptingClassPtr xrReferencePointSubsystem;                                           // 52
    ScriptingMethodPtr xrReferencePointSubsystem_InvokeReferencePointUpdatedEvent;         // 53
    ScriptingClassPtr xrReferencePointSubsystemDescriptor;                                 // 54
    ScriptingClassPtr xrSessionSubsystem;                                                  // 55
    ScriptingMethodPtr xrSessionSubsystem_InvokeTrackingStateChangedEvent;                 // 56
    ScriptingClassPtr xrSessionSubsystemDescriptor;                                        // 57
    ScriptingClassPtr integratedSubsystem;                                                 // 58
    // The class is generic: its managed name is IntegratedSubsystem`1, where the part after the
    // grave accent is the number of type parameters. A C++ name can't hold that accent, so an
    // underscore stands in its place. The descriptor at 61 follows the same pattern.
    ScriptingClassPtr integratedSubsystem_1;                                               // 59
    ScriptingClassPtr integratedSubsystemDescriptor;                                       // 60
    ScriptingClassPtr integratedSubsystemDescriptor_1;                                     // 61
    // Positions 62 to 69 are methods whose owning classes have no class field in this table. The
    // wrappers declared for them take no object to call on, so the rule that a null subsystem
    // skips the call has no part in them.
    ScriptingMethodPtr internal_SubsystemDescriptors_Internal_AddDescriptor;               // 62
    ScriptingMethodPtr internal_SubsystemDescriptors_Internal_ClearManagedDescriptors;     // 63
    ScriptingMethodPtr internal_SubsystemDescriptors_Internal_InitializeManagedDescriptor; // 64
    ScriptingMethodPtr internal_SubsystemInstances_Internal_ClearManagedInstances;         // 65
    ScriptingMethodPtr internal_SubsystemInstances_Internal_InitializeManagedInstance;     // 66
    ScriptingMethodPtr internal_SubsystemInstances_Internal_RemoveInstanceByPtr;           // 67
    ScriptingMethodPtr subsystemManager_Internal_ReloadSubsystemsCompleted;                // 68
    ScriptingMethodPtr subsystemManager_Internal_ReloadSubsystemsStarted;                  // 69
    ScriptingClassPtr bone;                                                                // 70
    ScriptingClassPtr eyes;                                                                // 71
    ScriptingClassPtr hand;                                                                // 72
    ScriptingClassPtr inputDevice;                                                         // 73
    ScriptingClassPtr inputDevices;                                                        // 74
    ScriptingClassPtr inputFeatureUsage;                                                   // 75
    ScriptingClassPtr inputTracking;                                                       // 76
    ScriptingMethodPtr inputTracking_InvokeTrackingEvent;                                  // 77
    // The input pair sits apart from the other subsystems, and its namespace is KolviEngine.XR
    // where the others use KolviEngine.Experimental.XR. A lookup by name with the wrong namespace
    // would not find it.
    ScriptingClassPtr xrInputSubsystem;                                                    // 78
    ScriptingClassPtr xrInputSubsystemDescriptor;                                          // 79
    ScriptingClassPtr xrNodeState;                                                         // 80
};

// This table is separate because its class lives in another managed image. The two images load
// independently as far as the tables are concerned, so one table can be filled while the other is
// empty.
struct VRScriptingClasses
{
    ScriptingMethodPtr xrDevice_InvokeDeviceLoaded;
};

// The result is a const reference, so callers read the table and don't fill it. A field can be
// empty, which is why its handle has to be tested before use.
const XRScriptingClasses& GetXRScriptingClasses();
const VRScriptingClasses& GetVRScriptingClasses();
// Returns the first entry and writes the number of entries through count. Entry i describes the
// field numbered i + 1, and valid indexes run from 0 to count - 1, which is 0 to 79 for the 80
// fields.
const ScriptingClassTableEntry* GetXRScriptingClassEntries(size_t* count);

// The 1-based table position of the managed class a slot names (0 for none), and its class.
size_t XRScriptingClassPosition(XRManagedClassSlot slot);
// Position and class answer different questions: the position is a fixed place in the table, while
// the class also depends on the managed image being loaded. kNone has position 0 and so no entry;
// subtracting one from it would wrap around to a huge index.
ScriptingClassPtr XRScriptingClassFor(XRManagedClassSlot slot);

// ---- Invoke wrappers -------------------------------------------------------------------
void InvokeXRCameraSubsystemFrameReceivedEvent(ScriptingObjectPtr subsystem);
// Point cloud, frame, boundary and experience type notices carry no data beyond the subsystem
// object itself.
void InvokeXRDepthSubsystemPointCloudUpdatedEvent(ScriptingObjectPtr subsystem);
void InvokeXRExperienceSubsystemExperienceTypeChanged(ScriptingObjectPtr subsystem);
void InvokeXRExperienceSubsystemBoundaryChanged(ScriptingObjectPtr subsystem);
// The gesture record's address is passed as the managed structure.
void InvokeXRGestureSubsystemHoldChanged(ScriptingObjectPtr subsystem, const void* gestureEvent);
// The record is an untyped pointer, so the compiler accepts any address here. The caller has to
// pair each wrapper with its own kind of record, laid out as the managed structure, or the managed
// method reads the wrong bytes.
void InvokeXRGestureSubsystemManipulationChanged(ScriptingObjectPtr subsystem, const void* gestureEvent);
void InvokeXRGestureSubsystemNavigationChanged(ScriptingObjectPtr subsystem, const void* gestureEvent);
void InvokeXRGestureSubsystemRecognitionChanged(ScriptingObjectPtr subsystem, const void* gestureEvent);
void InvokeXRGestureSubsystemTappedChanged(ScriptingObjectPtr subsystem, const void* gestureEvent);
void InvokeXRPlaneSubsystemPlaneAddedEvent(ScriptingObjectPtr subsystem, const void* plane);
void InvokeXRPlaneSubsystemPlaneUpdatedEvent(ScriptingObjectPtr subsystem, const void* plane);
void InvokeXRPlaneSubsystemPlaneRemovedEvent(ScriptingObjectPtr subsystem, const void* plane);
// Carries the point together with its earlier tracking state and earlier pose, so the caller has
// to keep the old values before it overwrites them.
void InvokeXRReferencePointSubsystemReferencePointUpdatedEvent(ScriptingObjectPtr subsystem, const void* point,
                                                               int32_t previousTrackingState, const void* previousPose);
void InvokeXRSessionSubsystemTrackingStateChangedEvent(ScriptingObjectPtr subsystem, int32_t newState);
void InvokeSubsystemDescriptorsClearManagedDescriptors();
void InvokeSubsystemDescriptorsInitializeManagedDescriptor(void* nativeDescriptor, ScriptingObjectPtr descriptor);
void InvokeSubsystemInstancesClearManagedInstances();
void InvokeSubsystemInstancesInitializeManagedInstance(void* nativeInstance, ScriptingObjectPtr instance);
// Takes only the native address, so that address is all the managed side has to find the instance
// by. It has to be the same pointer that was given when the managed instance was initialized.
void InvokeSubsystemInstancesRemoveInstanceByPtr(void* nativeInstance);
void InvokeSubsystemManagerReloadSubsystemsStarted();
void InvokeSubsystemManagerReloadSubsystemsCompleted();
// The display subsystem's static focus notice: `focus` is the negation of the provider's new
// focus byte.
void InvokeXRDisplaySubsystemDisplayFocusChanged(bool focus);
// Goes through the VR table, so it depends on the VR module's image and not on the XR one. The
// name is passed as a C string.
void InvokeXRDeviceDeviceLoaded(const char* deviceName);
