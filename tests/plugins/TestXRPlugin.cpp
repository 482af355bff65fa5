// The project's test XR plug-in: a library the player loads from a bundle's
// Data/KolviSubsystems/TestXR/ folder (never linked into it). It registers a lifecycle
// provider for every descriptor its manifest offers; each callback succeeds, so a bundle can
// drive the engine's lifecycle paths without an XR device.
// Its input subsystem offers a head set (device 1) and two hand controllers (2 left, 3
// right) from Start to Stop, posed by a fixed script of its own update count n: the head at
// (0, 1.6, 0.01 n) turned 0.05 n radians about y, the left hand at (-0.2, 1.2, 0.3), the
// right hand at (0.2, 1.2 + 0.01 n, 0.3).
// Its session reports tracking state 0 (unknown) for its first three frame starts, then 1
// (tracking), and prints one trace line when it starts. Its gesture provider posts one
// tapped event (first byte 7) at its fifth update; its experience subsystem fills a
// four-point boundary and says so when it starts.
// Its camera answers every frame with a brightness of 0.25, its frame count as timestamp and
// one 4x4 texture "_KolviCameraTex"; its depth provider reports three points; its plane
// provider reports one horizontal 2 x 3 plane (id 7) from its third query on; its meshing
// provider registers through the meshing table, whose RegisterLifecycleProvider is last.
// Its display asks for 256x256 eye textures when its graphics start, in the layout its
// environment names (two, one double-wide or a two-slice array), fills its render passes
// (eyes 0.064 m apart, 90-degree frusta, centred or leaning outward, the head at the origin
// or walking forward) in every frame, traces its first populated and submitted frames, and
// can write each submitted frame's eyes as PNG files.

#include "Modules/XR/XRDisplayPluginInterface.h"
#include "Modules/XR/XRInputPluginInterface.h"
#include "Modules/XR/XRKindsPluginInterface.h"
#include "Modules/XR/XRSensingPluginInterface.h"
#include "Modules/XR/XRSessionPluginInterface.h"

#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <initializer_list>
#include <png.h>
#include <string>
#include <vector>

namespace
{
    // Drives an engine's XR subsystems with scripted answers in place of a real device.
    // KolviXRPluginLoad walks kProvided, fetches the interface table of each entry, keeps it in a
    // namespace-level pointer where a kind has its own provider, and registers lifecycle callbacks
    // for the entry's id. An Initialize callback then uses that stored pointer to register a
    // second table, whose functions answer the engine's queries. State is held in plain globals
    // with no per-handle storage, so two subsystems of one kind would share counters. A stored
    // table pointer has to be set before the callbacks that use it can run, and 0 is the success
    // result throughout.
    struct Provided
    {
        // Compared by address in KolviXRPluginLoad, so an entry has to point at the very GUID
        // object named there; a copy with equal bytes would miss its branch.
        const KolviInterfaceGUID* guid;
        // Passed together with the plug-in name "TestXR" when the lifecycle provider is
        // registered.
        const char* id;
    };
    // Example, Raycast and ReferencePoint have no branch of their own in KolviXRPluginLoad and get
    // callbacks that just succeed. A new entry behaves the same until a branch is added for it.
    const Provided kProvided[] = {
        {&kKolviXRExampleInterfaceGUID, "TestXR-Example"},
        {&kKolviXRInputInterfaceGUID, "TestXR-Input"},
        {&kKolviXRCameraInterfaceGUID, "TestXR-Camera"},
        {&kKolviXRDisplayInterfaceGUID, "TestXR-Display"},
        {&kKolviXRDepthInterfaceGUID, "TestXR-Depth"},
        {&kKolviXRMeshingInterfaceGUID, "TestXR-Meshing"},
        {&kKolviXRPlaneInterfaceGUID, "TestXR-Plane"},
        {&kKolviXRRaycastInterfaceGUID, "TestXR-Raycast"},
        {&kKolviXRReferencePointInterfaceGUID, "TestXR-ReferencePoint"},
        {&kKolviXRSessionInterfaceGUID, "TestXR-Session"},
        {&kKolviXRExperienceInterfaceGUID, "TestXR-Experience"},
        {&kKolviXRGestureInterfaceGUID, "TestXR-Gesture"},
    };

    // Fills the lifecycle slots that have no work to do.
    KolviSubsystemErrorCode Succeed(KolviSubsystemHandle, void*)
    {
        return 0;
    }

    // ---- Input ------------------------------------------------------------------------
    const XRInputSubsystemInterface* g_Input = nullptr;
    // The n of the scripted poses. InputUpdate raises it, InputReadState reads it and InputStart
    // clears it, so a restarted subsystem replays the same script.
    uint32_t g_InputUpdates = 0;
    // InputDescribe indexes its name and role arrays directly with these ids, so they must stay
    // contiguous from 1 or those arrays must change with them.
    enum TestDevice : uint32_t
    {
        kHead = 1,
        kLeftHand = 2,
        kRightHand = 3,
    };
    // Feature indices, the same on every device: position, rotation, tracked.
    enum TestFeature : uint32_t
    {
        // The numbers follow the order in which InputDescribe adds the features. InputReadState
        // writes by these indices, so adding or moving a feature there means renumbering here.
        kPositionFeature = 0,
        kRotationFeature = 1,
        kTrackedFeature = 2,
    };

    // Moves the clock alone. Poses are computed on demand from the count, so the devices read
    // between two updates all show the same n.
    void InputUpdate(KolviSubsystemHandle, void*)
    {
        ++g_InputUpdates;
    }
    // Builds a device's description through the engine's own setters; position, rotation and
    // tracked are added alike for the three devices.
    int32_t InputDescribe(KolviSubsystemHandle, void*, uint32_t deviceId, KolviXRInputDeviceDefinition* d)
    {
        // Entry 0 is a placeholder in both arrays, as device ids start at 1.
        const char* names[] = {"", "TestXR Head", "TestXR Left Hand", "TestXR Right Hand"};
        const uint32_t roles[] = {0, kKolviXRInputDeviceRoleGeneric, kKolviXRInputDeviceRoleLeftHanded,
                                  kKolviXRInputDeviceRoleRightHanded};
        // Has to come before the lookups below: ids 0 and 4 or above are refused here, and an id
        // past 3 would read beyond the arrays.
        if (deviceId < kHead || deviceId > kRightHand)
            return kKolviXRInputResultInvalidArgument;
        g_Input->DeviceDefinition_SetName(d, names[deviceId]);
        g_Input->DeviceDefinition_SetManufacturer(d, "Kolvi");
        g_Input->DeviceDefinition_SetRole(d, roles[deviceId]);
        // The first feature added is position, then rotation, then tracked, matching TestFeature.
        g_Input->DeviceDefinition_AddFeatureWithUsage(d, "position", kKolviXRInputFeatureTypeAxis3D, "DevicePosition");
        g_Input->DeviceDefinition_AddFeatureWithUsage(d, "rotation", kKolviXRInputFeatureTypeRotation,
                                                      "DeviceRotation");
        g_Input->DeviceDefinition_AddFeatureWithUsage(d, "tracked", kKolviXRInputFeatureTypeBinary, "IsTracked");
        return kKolviXRInputResultOk;
    }
    // Derives the pose from the update count without changing anything, so repeated reads within
    // one update agree.
    int32_t InputReadState(KolviSubsystemHandle, void*, uint32_t deviceId, uint32_t, XRInputDeviceState* state)
    {
        const float n = float(g_InputUpdates);
        switch (deviceId)
        {
        case kHead:
            g_Input->DeviceState_SetAxis3DValue(state, kPositionFeature, 0.0f, 1.6f, 0.01f * n);
            // A unit quaternion as x, y, z, w. It holds the sine and cosine of half the angle,
            // hence 0.025 for a turn of 0.05 per update: at n = 20 the head is turned 1 radian and
            // the values are sin 0.5 = 0.479 and cos 0.5 = 0.878.
            g_Input->DeviceState_SetRotationValue(state, kRotationFeature, 0.0f, std::sin(0.025f * n), 0.0f,
                                                  std::cos(0.025f * n));
            break;
        case kLeftHand:
            g_Input->DeviceState_SetAxis3DValue(state, kPositionFeature, -0.2f, 1.2f, 0.3f);
            g_Input->DeviceState_SetRotationValue(state, kRotationFeature, 0.0f, 0.0f, 0.0f, 1.0f);
            break;
        case kRightHand:
            // The one hand that moves: at n = 30 its height is 1.2 + 0.3 = 1.5.
            g_Input->DeviceState_SetAxis3DValue(state, kPositionFeature, 0.2f, 1.2f + 0.01f * n, 0.3f);
            g_Input->DeviceState_SetRotationValue(state, kRotationFeature, 0.0f, 0.0f, 0.0f, 1.0f);
            break;
        default:
            // Returns before the tracked flag is written, so an unknown id leaves the state
            // untouched.
            return kKolviXRInputResultInvalidArgument;
        }
        g_Input->DeviceState_SetBinaryValue(state, kTrackedFeature, true);
        return kKolviXRInputResultOk;
    }
    // No device command is handled; the caller is told so by result code instead of getting a
    // false success.
    int32_t InputCommand(KolviSubsystemHandle, void*, uint32_t, uint64_t, void*, uint32_t)
    {
        return kKolviXRInputResultNotSupported;
    }

    // Relies on g_Input, which KolviXRPluginLoad sets before it registers this callback.
    KolviSubsystemErrorCode InputInitialize(KolviSubsystemHandle handle, void*)
    {
        // Static, so the table's address stays valid after this function returns. The entries are
        // positional and must keep the order of the struct's fields.
        static const XRInputProvider provider = {nullptr,         &InputUpdate,  &InputDescribe,
                                                 &InputReadState, &InputCommand, nullptr};
        return g_Input->RegisterInputProvider(handle, &provider);
    }
    KolviSubsystemErrorCode InputStart(KolviSubsystemHandle handle, void*)
    {
        // Cleared before the devices are announced, so a read that follows the announcement starts
        // from n = 0.
        g_InputUpdates = 0;
        for (uint32_t device : {kHead, kLeftHand, kRightHand})
            g_Input->DeviceConnected(handle, device);
        return 0;
    }
    // Takes back the three devices InputStart announced. The two lists must name the same ids, or
    // a device would stay connected after a stop.
    KolviSubsystemErrorCode InputStop(KolviSubsystemHandle handle, void*)
    {
        for (uint32_t device : {kHead, kLeftHand, kRightHand})
            g_Input->DeviceDisconnected(handle, device);
        return 0;
    }
    // ---- Session ----------------------------------------------------------------------
    const IKolviXRSession* g_Session = nullptr;
    // Fetched in the session branch of KolviXRPluginLoad but used by the display as well. It may
    // be null, so its users test it before tracing.
    const IKolviXRTrace* g_Trace = nullptr;
    // Frame starts since the last SessionStart; SessionTrackingState is derived from it.
    uint32_t g_SessionFrames = 0;

    int32_t SessionTrackingState(KolviSubsystemHandle, void*)
    {
        // The count rises at a frame's start, so frames 1, 2 and 3 give 0 and the fourth is the
        // first to give 1.
        return g_SessionFrames > 3 ? 1 : 0;
    }
    // Stands in the session slots that need a callable function but have no work.
    void SessionNothing(KolviSubsystemHandle, void*) {}
    void SessionFrameStarted(KolviSubsystemHandle, void*)
    {
        ++g_SessionFrames;
    }
    KolviSubsystemErrorCode SessionInitialize(KolviSubsystemHandle handle, void*)
    {
        // Positional: SessionFrameStarted must stay in the fourth slot, since it is what moves the
        // tracking state on.
        static const KolviXRSessionProvider provider = {
            nullptr, &SessionTrackingState, &SessionNothing, &SessionFrameStarted, &SessionNothing, &SessionNothing};
        return g_Session->RegisterSessionProvider(handle, &provider);
    }
    KolviSubsystemErrorCode SessionStart(KolviSubsystemHandle, void*)
    {
        // Reset at Start and not at Initialize, so a session that is stopped and started again
        // passes through the unknown state once more.
        g_SessionFrames = 0;
        if (g_Trace != nullptr)
            g_Trace->Trace(0, "TestXR session started\n");
        return 0;
    }
    // ---- Gesture and experience ----------------------------------------------------------
    const IKolviXRGesture* g_Gesture = nullptr;
    const IKolviXRExperience* g_Experience = nullptr;
    uint32_t g_GestureUpdates = 0;

    // Counting before the test makes the fifth call the one that posts; earlier and later calls
    // return at once, so a run sees a single tap.
    void GestureUpdate(KolviSubsystemHandle handle, void*)
    {
        if (++g_GestureUpdates != 5)
            return;
        // Zeroed first, so the bytes after the first one have a known value when the event is
        // posted.
        KolviXRGestureTappedEvent tap = {};
        tap.bytes[0] = 7;
        g_Gesture->PostTappedEvent(handle, &tap);
    }
    KolviSubsystemErrorCode GestureInitialize(KolviSubsystemHandle handle, void*)
    {
        static const KolviXRGestureProvider provider = {nullptr, nullptr, nullptr, nullptr, &GestureUpdate};
        // Reset at Initialize, unlike the input and session counts: the Start slot is Succeed, so
        // a stop and start goes on counting and posts no second tap.
        g_GestureUpdates = 0;
        return g_Gesture->RegisterGestureProvider(handle, &provider);
    }

    // Serves two slots of the experience table, so both queries answer 1. A null pointer is
    // accepted and still counts as success.
    int32_t ExperienceType(KolviSubsystemHandle, void*, int32_t* type)
    {
        if (type != nullptr)
            *type = 1;
        return 0;
    }
    // Succeeds without supplying anything; the boundary points are written by ExperienceStart.
    int32_t ExperienceBoundary(KolviSubsystemHandle, void*, KolviSubsystemHandle)
    {
        return 0;
    }
    KolviSubsystemErrorCode ExperienceInitialize(KolviSubsystemHandle handle, void*)
    {
        static const KolviXRExperienceProvider provider = {nullptr, &ExperienceType, &ExperienceBoundary,
                                                           &ExperienceType};
        return g_Experience->RegisterExperienceProvider(handle, &provider);
    }
    KolviSubsystemErrorCode ExperienceStart(KolviSubsystemHandle handle, void*)
    {
        KolviXRVector3* points = nullptr;
        // The engine owns the array and hands back where to write, so both the result code and the
        // pointer are checked before the loop.
        if (g_Experience->AllocateBoundaryPoints(handle, handle, 4, &points) == 0 && points != nullptr)
            for (int i = 0; i < 4; ++i)
                points[i] = {i % 2 == 0 ? -1.0f : 1.0f, 0.0f, i < 2 ? -1.0f : 1.0f};
        // Comes after the points are written, so a listener that reads the boundary on this notice
        // finds them filled in.
        g_Experience->NotifyBoundaryChanged(handle);
        return 0;
    }
    // ---- Camera, depth, planes, meshing ------------------------------------------------
    const IKolviXRCamera* g_Camera = nullptr;
    const IKolviXRDepth* g_Depth = nullptr;
    const IKolviXRPlane* g_Plane = nullptr;
    const IKolviXRMeshing* g_Meshing = nullptr;
    // Serves as the timestamp, so timestamps are frame numbers and not clock time.
    int64_t g_CameraFrames = 0;
    // Queries since PlaneInitialize; PlaneReport uses it to delay the plane.
    uint32_t g_PlaneQueries = 0;

    int32_t CameraFrame(KolviSubsystemHandle, void*, const XRCameraParams*, XRCameraFrame* frame)
    {
        // Raised before it is stored, so the first frame after CameraInitialize carries timestamp
        // 1, and a later frame differs from the one before it.
        frame->timestamp = ++g_CameraFrames;
        frame->averageBrightness = 0.25f;
        // Names exactly the two optional fields set above; a field added to this answer needs its
        // flag here as well.
        frame->providedFields = kXRCameraProvidesAverageBrightness | kXRCameraProvidesTimestamp;
        frame->textureCount = 1;
        XRCameraTextureDescriptor& texture = frame->textures[0];
        texture.width = 4;
        texture.height = 4;
        texture.format = 8; // RGBA, 8 bits unsigned normalised
        // Bounded by the field's own size, so the name is cut and still terminated if it is ever
        // made longer than the field.
        std::snprintf(texture.propertyName, sizeof(texture.propertyName), "_KolviCameraTex");
        return 0;
    }
    int32_t CameraReserved(KolviSubsystemHandle, void*)
    {
        return 0;
    }
    KolviSubsystemErrorCode CameraInitialize(KolviSubsystemHandle handle, void*)
    {
        static const XRCameraProvider provider = {nullptr, &CameraFrame, nullptr, &CameraReserved};
        g_CameraFrames = 0;
        return g_Camera->RegisterCameraProvider(handle, &provider);
    }

    // Fills a cloud the engine owns: size first, then the arrays fetched for that size.
    int32_t DepthCloud(KolviSubsystemHandle, void*, KolviXRPointCloudHandle cloud)
    {
        // Must precede the two getters, because the loop writes up to index 8 of the positions and
        // index 2 of the confidences.
        if (g_Depth->SetPointCloudSize(cloud, 3) != 0)
            return 1;
        float* positions = g_Depth->GetPointCloudPositions(cloud);
        float* confidences = g_Depth->GetPointCloudConfidences(cloud);
        for (int i = 0; i < 3; ++i)
        {
            // x is the point's index and z is fixed, so the points lie at x = 0, 1 and 2, two
            // units along z.
            positions[i * 3 + 0] = float(i);
            positions[i * 3 + 2] = 2.0f;
            confidences[i] = 1.0f;
        }
        return 0;
    }
    KolviSubsystemErrorCode DepthInitialize(KolviSubsystemHandle handle, void*)
    {
        static const XRDepthProvider provider = {nullptr, &DepthCloud};
        return g_Depth->RegisterDepthProvider(handle, &provider);
    }

    // Finds nothing for two queries and then reports the same plane each time, so a caller sees
    // both an empty result and an added plane.
    int32_t PlaneReport(KolviSubsystemHandle, void*, KolviXRPlaneAllocator* allocator)
    {
        // Counts 1 and 2 take this branch; the third query is the first to go past it.
        if (++g_PlaneQueries < 3)
        {
            // An empty set is still a successful answer, so zero planes are allocated explicitly
            // and 0 is returned.
            g_Plane->AllocatePlanes(allocator, 0);
            return 0;
        }
        KolviXRPlane* planes = g_Plane->AllocatePlanes(allocator, 1);
        if (planes == nullptr)
            return 1;
        // Clears the engine's memory before filling it, which also leaves the pose at the origin.
        planes[0] = {};
        planes[0].id = {7, 0};
        // With the other three components cleared, w = 1 makes the identity rotation, so the plane
        // is not tilted.
        planes[0].pose.rotation[3] = 1.0f;
        planes[0].size[0] = 2.0f;
        planes[0].size[1] = 3.0f;
        return 0;
    }
    KolviSubsystemErrorCode PlaneInitialize(KolviSubsystemHandle handle, void*)
    {
        static const KolviXRPlaneProvider provider = {nullptr, &PlaneReport};
        // As with gestures, the count restarts at Initialize and not at Start.
        g_PlaneQueries = 0;
        return g_Plane->RegisterPlaneProvider(handle, &provider);
    }

    // The one callback the mesh provider fills in; it reports success and produces no meshes.
    int32_t MeshingNothing(KolviSubsystemHandle, void*, void*)
    {
        return 0;
    }
    KolviSubsystemErrorCode MeshingInitialize(KolviSubsystemHandle handle, void*)
    {
        static const KolviXRMeshProvider provider = {nullptr, &MeshingNothing, nullptr, nullptr, nullptr, nullptr};
        return g_Meshing->RegisterMeshProvider(handle, &provider);
    }
    // ---- Display ------------------------------------------------------------------------
    // The eye layout comes from TESTXR_EYE_LAYOUT: "separate" (the default: two textures, one
    // pass per eye), "double-wide" (one texture twice as wide, one pass with both eyes side
    // by side) or "array" (a two-slice texture array, one pass with an eye per slice). When
    // TESTXR_EYE_FOLDER names a folder, every submitted frame's eyes are written there as
    // eye-left.png and eye-right.png (each through a temporary file and a rename, so a reader
    // never sees half an image); with TESTXR_EYE_DEPTH set, their depth too, as grey
    // eye-left-depth.png and eye-right-depth.png. TESTXR_EYE_SIZE sets an eye's width and height in pixels
    // (256 when unset or not a number from 16 to 4096). TESTXR_EYE_LAST_FRAME stops the
    // writing after that submitted frame. TESTXR_HEAD_WALK (metres) moves the head forward
    // (+z) by that much at every populated frame after the first. TESTXR_EYE_GAP (pixels, 0
    // to 256) leaves that many unused columns between the eyes of a double-wide texture, so
    // its eye viewports are not its halves.
    enum class EyeLayout
    {
        kSeparate,
        kDoubleWide,
        kArray,
    };
    // Text that does not begin with a number parses as 0 and falls back like any value outside the
    // range: "512" gives 512, while "8" and "abc" give 256.
    uint32_t EyeSizeFromEnvironment()
    {
        const char* text = std::getenv("TESTXR_EYE_SIZE");
        const long size = text != nullptr ? std::strtol(text, nullptr, 10) : 0;
        return size >= 16 && size <= 4096 ? uint32_t(size) : 256u;
    }
    // Set once when the library is loaded, as are the gap, walk and skew. Changing those variables
    // later has no effect, whereas the layout is read again at each graphics start.
    const uint32_t kEyeSize = EyeSizeFromEnvironment();
    // Unset, negative, non-numeric and too large values all end as 0, which leaves the eyes
    // touching.
    uint32_t EyeGapFromEnvironment()
    {
        const char* text = std::getenv("TESTXR_EYE_GAP");
        const long gap = text != nullptr ? std::strtol(text, nullptr, 10) : 0;
        return gap > 0 && gap <= 256 ? uint32_t(gap) : 0u;
    }
    const uint32_t kEyeGap = EyeGapFromEnvironment();
    const XRDisplayProviderInterface* g_Display = nullptr;
    // The older display table. DisplayInitialize registers the state callback through it and fails
    // if it is null.
    const XRDisplayProviderInterfaceV1* g_DisplayV1 = nullptr;
    // 0 means no texture. The second entry is used by the separate layout alone; the other two
    // keep both eyes in the first.
    uint32_t g_EyeTextures[2] = {0, 0};
    EyeLayout g_EyeLayout = EyeLayout::kSeparate;
    // Turns true at the first populated frame and is not cleared when graphics stop, so the trace
    // line appears once and the walk does not restart.
    bool g_DisplayPopulated = false;
    // Number of the current submitted frame, counted from 1 across graphics restarts.
    // TESTXR_EYE_LAST_FRAME is compared with it.
    uint32_t g_DisplaySubmitted = 0;
    // Populated frames after the first, which makes it the number of steps the head has walked.
    uint32_t g_DisplayPopulateCount = 0;
    // No range is imposed: a negative value walks backwards, and text that is no number gives 0.
    float HeadWalkFromEnvironment()
    {
        const char* text = std::getenv("TESTXR_HEAD_WALK");
        return text != nullptr ? std::strtof(text, nullptr) : 0.0f;
    }
    const float kHeadWalk = HeadWalkFromEnvironment();
    // How far each eye's frustum leans outward (a tangent: the left eye sees that much more
    // to its left and less to its right, the right eye the other way), as a headset's lenses
    // make it; 0 keeps both frusta centred.
    float EyeSkewFromEnvironment()
    {
        const char* text = std::getenv("TESTXR_EYE_SKEW");
        const float skew = text != nullptr ? std::strtof(text, nullptr) : 0.0f;
        // Staying below 0.9 keeps each frustum on both sides of its axis: the inner tangent never
        // shrinks to 0.1. Infinite and NaN values become 0.
        return std::isfinite(skew) && std::fabs(skew) < 0.9f ? skew : 0.0f;
    }
    const float kEyeSkew = EyeSkewFromEnvironment();

    // Names are matched exactly, and an unknown one falls back to separate textures without a
    // message.
    EyeLayout EyeLayoutFromEnvironment()
    {
        const char* name = std::getenv("TESTXR_EYE_LAYOUT");
        if (name != nullptr && std::strcmp(name, "double-wide") == 0)
            return EyeLayout::kDoubleWide;
        if (name != nullptr && std::strcmp(name, "array") == 0)
            return EyeLayout::kArray;
        return EyeLayout::kSeparate;
    }
    const char* EyeLayoutName(EyeLayout layout)
    {
        switch (layout)
        {
        case EyeLayout::kDoubleWide:
            return "double-wide";
        case EyeLayout::kArray:
            return "array";
        default:
            return "separate";
        }
    }

    int32_t DisplayState(KolviSubsystemHandle, void*, XRDisplayState* state)
    {
        state->focusLost = 0;
        return 0;
    }
    // Decides the layout and creates its textures. FillEye, DisplayPopulate and WriteEyes all read
    // the layout set here, so it must not change until the textures are made anew.
    int32_t DisplayStartGraphics(KolviSubsystemHandle handle, void*, XRDisplayCaps* caps)
    {
        caps->frameElapsedInterval = 1.0f;
        // Reading the eyes back touches the graphics state: the engine brackets the calls.
        caps->wrapInPluginRender = 1;
        g_EyeLayout = EyeLayoutFromEnvironment();
        XRTextureDescriptor eye = {};
        eye.colorFormat = kXRColorRGBA8;
        eye.depthFormat = kXRDepth24;
        // With 256-pixel eyes and a gap of 16, the double-wide texture is 2 * 256 + 16 = 528
        // pixels wide.
        eye.width = g_EyeLayout == EyeLayout::kDoubleWide ? 2 * kEyeSize + kEyeGap : kEyeSize;
        eye.height = kEyeSize;
        // A length of 0 asks for a plain texture and not an array.
        eye.textureArrayLength = g_EyeLayout == EyeLayout::kArray ? 2 : 0;
        const int textures = g_EyeLayout == EyeLayout::kSeparate ? 2 : 1;
        // If the second creation fails, the first id stays in g_EyeTextures, where
        // DisplayStopGraphics will find it.
        for (int i = 0; i < textures; ++i)
            if (g_Display->CreateTexture(handle, &eye, &g_EyeTextures[i]) != 0)
                return 1;
        if (g_Trace != nullptr)
            g_Trace->Trace(0, "TestXR display asked for %s eye textures\n", EyeLayoutName(g_EyeLayout));
        return 0;
    }
    // Describes one eye's view for whichever layout is in use; the caller picks the pass the
    // result goes in.
    void FillEye(XRRenderParams& params, int eye)
    {
        // Starts from defaults, so fields not set below cannot keep values from an earlier frame.
        params = XRRenderParams();
        params.position[0] = eye == 0 ? -0.032f : 0.032f;
        // With a walk of 0.5, the third populated frame has a count of 2 and puts the head at z =
        // 1.
        params.position[2] = kHeadWalk * float(g_DisplayPopulateCount);
        params.rotation[3] = 1.0f;
        // A 90-degree frustum: tangents of the left, right, top and bottom half angles.
        const float lean = eye == 0 ? -kEyeSkew : kEyeSkew;
        params.projection.type = 0;
        // With a skew of 0.2 the left eye's lean is -0.2, giving tangents of -1.2 and 0.8; the
        // right eye gets -0.8 and 1.2. The total width stays 2 either way.
        params.projection.halfAngles[0] = -1.0f + lean;
        params.projection.halfAngles[1] = 1.0f + lean;
        params.projection.halfAngles[2] = 1.0f;
        params.projection.halfAngles[3] = -1.0f;
        const float wide = float(2 * kEyeSize + kEyeGap);
        // Viewports are fractions of the texture. For 256-pixel eyes and a gap of 16 the right eye
        // starts at 272 / 528 = 0.515 and is 256 / 528 = 0.485 wide, so it ends at the right edge.
        params.viewport[0] = g_EyeLayout == EyeLayout::kDoubleWide ? float(eye * (kEyeSize + kEyeGap)) / wide : 0.0f;
        params.viewport[2] = g_EyeLayout == EyeLayout::kDoubleWide ? float(kEyeSize) / wide : 1.0f;
        params.viewport[3] = 1.0f;
        // Only the array layout tells the eyes apart by slice; the others tell them apart by
        // texture or by viewport.
        params.textureArraySlice = g_EyeLayout == EyeLayout::kArray ? eye : 0;
    }
    // Separate textures need a pass per eye, while the shared ones take a single pass with two
    // sets of parameters.
    int32_t DisplayPopulate(KolviSubsystemHandle, void*, const XRDisplayHintsWithChanges*, XRFrameDescription* frame)
    {
        // Skipped on the first frame, so the walk starts from the origin. It has to run before
        // FillEye, which reads the count.
        if (g_DisplayPopulated)
            ++g_DisplayPopulateCount;
        if (g_EyeLayout == EyeLayout::kSeparate)
        {
            frame->renderPassCount = 2;
            for (int eye = 0; eye < 2; ++eye)
            {
                XRRenderPass& pass = frame->renderPasses[eye];
                pass.textureId = int32_t(g_EyeTextures[eye]);
                // Both passes refer to culling pass 0, the only one filled in below.
                pass.cullingPassIndex = 0;
                pass.renderParamsCount = 1;
                FillEye(pass.renderParams[0], eye);
            }
        }
        else
        {
            frame->renderPassCount = 1;
            XRRenderPass& pass = frame->renderPasses[0];
            pass.textureId = int32_t(g_EyeTextures[0]);
            pass.cullingPassIndex = 0;
            pass.renderParamsCount = 2;
            for (int eye = 0; eye < 2; ++eye)
                FillEye(pass.renderParams[eye], eye);
        }
        frame->cullingPasses[0].rotation[3] = 1.0f;
        // Equals the distance between the eye positions set in FillEye, 2 * 0.032; change the two
        // together.
        frame->cullingPasses[0].separation = 0.064f;
        if (!g_DisplayPopulated && g_Trace != nullptr)
            g_Trace->Trace(0, "TestXR display populated a frame with %d passes\n", frame->renderPassCount);
        // Set after the trace test above, which would otherwise never print.
        g_DisplayPopulated = true;
        return 0;
    }

    // The few GL entry points the read-back needs, looked up in the process's GL library.
    struct EyeReadback
    {
        using GenFramebuffers = void (*)(int, unsigned*);
        using DeleteFramebuffers = void (*)(int, const unsigned*);
        using BindFramebuffer = void (*)(unsigned, unsigned);
        using FramebufferTexture2D = void (*)(unsigned, unsigned, unsigned, unsigned, int);
        using FramebufferTextureLayer = void (*)(unsigned, unsigned, unsigned, int, int);
        using ReadPixels = void (*)(int, int, int, int, unsigned, unsigned, void*);
        using CheckFramebufferStatus = unsigned (*)(unsigned);
        using GetIntegerv = void (*)(unsigned, int*);
        using PixelStorei = void (*)(unsigned, int);
        // These pointers are null until Load fills them, so Read may be called only after Load has
        // returned true.
        GenFramebuffers genFramebuffers = nullptr;
        DeleteFramebuffers deleteFramebuffers = nullptr;
        BindFramebuffer bindFramebuffer = nullptr;
        FramebufferTexture2D framebufferTexture2D = nullptr;
        FramebufferTextureLayer framebufferTextureLayer = nullptr;
        ReadPixels readPixels = nullptr;
        CheckFramebufferStatus checkFramebufferStatus = nullptr;
        GetIntegerv getIntegerv = nullptr;
        PixelStorei pixelStorei = nullptr;

        // Finds eglGetProcAddress among the libraries already in the process and resolves the rest
        // through it, so the plug-in needs no GL library at link time. One missing entry point
        // fails the whole load.
        bool Load()
        {
            using GetProc = void* (*)(const char*);
            const auto getProc = reinterpret_cast<GetProc>(dlsym(RTLD_DEFAULT, "eglGetProcAddress"));
            if (getProc == nullptr)
                return false;
            genFramebuffers = reinterpret_cast<GenFramebuffers>(getProc("glGenFramebuffers"));
            deleteFramebuffers = reinterpret_cast<DeleteFramebuffers>(getProc("glDeleteFramebuffers"));
            bindFramebuffer = reinterpret_cast<BindFramebuffer>(getProc("glBindFramebuffer"));
            framebufferTexture2D = reinterpret_cast<FramebufferTexture2D>(getProc("glFramebufferTexture2D"));
            framebufferTextureLayer = reinterpret_cast<FramebufferTextureLayer>(getProc("glFramebufferTextureLayer"));
            readPixels = reinterpret_cast<ReadPixels>(getProc("glReadPixels"));
            checkFramebufferStatus = reinterpret_cast<CheckFramebufferStatus>(getProc("glCheckFramebufferStatus"));
            getIntegerv = reinterpret_cast<GetIntegerv>(getProc("glGetIntegerv"));
            pixelStorei = reinterpret_cast<PixelStorei>(getProc("glPixelStorei"));
            return genFramebuffers && deleteFramebuffers && bindFramebuffer && framebufferTexture2D &&
                   framebufferTextureLayer && readPixels && checkFramebufferStatus && getIntegerv && pixelStorei;
        }

        // RGBA rows of the texture's region (slice `layer` of an array), top row first. With
        // `depth`, the texture is a depth-stencil one, read through the context's depth-stencil
        // read extension: each pixel is grey, the top eight bits of its depth.
        bool Read(unsigned texture, int layer, bool array, int x, int width, int height, std::vector<uint8_t>& out,
                  bool depth = false)
        {
            constexpr unsigned kFramebuffer = 0x8D40, kColorAttachment0 = 0x8CE0, kTexture2D = 0x0DE1;
            constexpr unsigned kDepthStencilAttachment = 0x821A, kDepthStencil = 0x84F9, kUnsignedInt248 = 0x84FA;
            constexpr unsigned kFramebufferBinding = 0x8CA6, kPackAlignment = 0x0D05;
            constexpr unsigned kRGBA = 0x1908, kUnsignedByte = 0x1401, kFramebufferComplete = 0x8CD5;
            const unsigned attachment = depth ? kDepthStencilAttachment : kColorAttachment0;
            // The caller's framebuffer binding is saved here and restored on both ways out, so
            // later drawing does not land in the temporary framebuffer.
            int previous = 0;
            getIntegerv(kFramebufferBinding, &previous);
            unsigned framebuffer = 0;
            genFramebuffers(1, &framebuffer);
            bindFramebuffer(kFramebuffer, framebuffer);
            if (array)
                framebufferTextureLayer(kFramebuffer, attachment, texture, 0, layer);
            else
                framebufferTexture2D(kFramebuffer, attachment, kTexture2D, texture, 0);
            // A frame submitted before anything drew into the eyes has textures without
            // storage yet: nothing to read.
            if (checkFramebufferStatus(kFramebuffer) != kFramebufferComplete)
            {
                // The binding is put back before the temporary framebuffer is deleted, as on the
                // successful path.
                bindFramebuffer(kFramebuffer, unsigned(previous));
                deleteFramebuffers(1, &framebuffer);
                return false;
            }
            std::vector<uint8_t> rows(size_t(width) * size_t(height) * 4);
            // Rows come back without padding, which the stride arithmetic of the flip below counts
            // on.
            pixelStorei(kPackAlignment, 1);
            if (depth)
            {
                std::vector<uint32_t> packed(size_t(width) * size_t(height));
                readPixels(x, 0, width, height, kDepthStencil, kUnsignedInt248, packed.data());
                for (size_t i = 0; i < packed.size(); ++i)
                {
                    // Depth fills the upper 24 bits and stencil the lower 8, so shifting by 24
                    // leaves the top byte of the depth: 0x80000012 becomes grey 128.
                    const uint8_t grey = uint8_t(packed[i] >> 24);
                    rows[i * 4] = rows[i * 4 + 1] = rows[i * 4 + 2] = grey;
                    rows[i * 4 + 3] = 255;
                }
            }
            else
                readPixels(x, 0, width, height, kRGBA, kUnsignedByte, rows.data());
            bindFramebuffer(kFramebuffer, unsigned(previous));
            deleteFramebuffers(1, &framebuffer);
            // The texture's first row is its bottom one.
            out.resize(rows.size());
            const size_t stride = size_t(width) * 4;
            // GL returns the bottom row first and a PNG starts at the top: at height 256, output
            // row 0 is copied from row 255.
            for (int row = 0; row < height; ++row)
                std::memcpy(out.data() + size_t(row) * stride, rows.data() + size_t(height - 1 - row) * stride, stride);
            return true;
        }
    };

    // Succeeds only if encoding, closing and renaming all succeed; after a failure, an earlier
    // image at the path is left as it was.
    bool WritePng(const std::string& path, int width, int height, const std::vector<uint8_t>& rgba)
    {
        const std::string temporary = path + ".part";
        FILE* file = std::fopen(temporary.c_str(), "wb");
        if (file == nullptr)
            return false;
        png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
        png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
        bool written = false;
        // A libpng error jumps back to this setjmp with a nonzero value. The condition is then
        // false and control falls through to the clean-up with written still false.
        if (png != nullptr && info != nullptr && setjmp(png_jmpbuf(png)) == 0)
        {
            png_init_io(png, file);
            png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), 8, PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE,
                         PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
            png_write_info(png, info);
            for (int row = 0; row < height; ++row)
                png_write_row(png, rgba.data() + size_t(row) * size_t(width) * 4);
            png_write_end(png, nullptr);
            written = true;
        }
        // Either struct may have failed to be created, so null is passed in place of its address.
        png_destroy_write_struct(png != nullptr ? &png : nullptr, info != nullptr ? &info : nullptr);
        // fclose stands first so that the file is closed even when writing failed. It also
        // flushes, so an error found at that point counts as a failed write.
        written = std::fclose(file) == 0 && written;
        return written && std::rename(temporary.c_str(), path.c_str()) == 0;
    }

    // Gives up at the first failure without an error, since a submitted frame should not fail
    // because its image could not be saved.
    void WriteEyes(KolviSubsystemHandle handle, const char* folder)
    {
        // Both statics are set on the first call, so the entry points are looked up once and a
        // failed lookup is not tried again.
        static EyeReadback gl;
        static const bool loaded = gl.Load();
        if (!loaded)
            return;
        for (int eye = 0; eye < 2; ++eye)
        {
            const uint32_t id = g_EyeLayout == EyeLayout::kSeparate ? g_EyeTextures[eye] : g_EyeTextures[0];
            XRTextureDescriptor descriptor = {};
            // The engine's id is not a GL name; the descriptor query turns it into one. An id of 0
            // means no texture is held, before graphics start or after they stop.
            if (id == 0 || g_Display->QueryTextureDesc(handle, id, &descriptor) != 0 ||
                descriptor.nativeColorTexture == 0)
                return;
            // The pixel form of the viewport offset in FillEye: 256 + 16 = 272 for the right eye.
            // The two must agree, or the image would include the gap.
            const int x = g_EyeLayout == EyeLayout::kDoubleWide ? eye * int(kEyeSize + kEyeGap) : 0;
            std::vector<uint8_t> rgba;
            if (!gl.Read(unsigned(descriptor.nativeColorTexture), eye, g_EyeLayout == EyeLayout::kArray, x,
                         int(kEyeSize), int(kEyeSize), rgba))
                return;
            const std::string path = std::string(folder) + (eye == 0 ? "/eye-left.png" : "/eye-right.png");
            if (!WritePng(path, int(kEyeSize), int(kEyeSize), rgba))
                return;
            // Leaves out depth alone: the colour image is already written and the loop goes on to
            // the next eye.
            if (std::getenv("TESTXR_EYE_DEPTH") == nullptr || descriptor.nativeDepthTexture == 0)
                continue;
            // Reuses the colour buffer, which is already on disk; Read resizes and overwrites it.
            if (!gl.Read(unsigned(descriptor.nativeDepthTexture), eye, g_EyeLayout == EyeLayout::kArray, x,
                         int(kEyeSize), int(kEyeSize), rgba, true))
                return;
            const std::string depthPath =
                std::string(folder) + (eye == 0 ? "/eye-left-depth.png" : "/eye-right-depth.png");
            if (!WritePng(depthPath, int(kEyeSize), int(kEyeSize), rgba))
                return;
        }
        // Reached only when both eyes were written, so this line tells a reader of the log that
        // the files belong to this frame.
        if (g_Trace != nullptr)
            g_Trace->Trace(0, "TestXR display wrote the eyes of submitted frame %u\n", unsigned(g_DisplaySubmitted));
    }

    // Returns success whatever becomes of the images, so the read-back cannot disturb the engine's
    // frame loop.
    int32_t DisplaySubmit(KolviSubsystemHandle handle, void*)
    {
        ++g_DisplaySubmitted;
        if (g_DisplaySubmitted == 1 && g_Trace != nullptr)
            g_Trace->Trace(0, "TestXR display submitted a frame\n");
        const char* last = std::getenv("TESTXR_EYE_LAST_FRAME");
        // Inclusive: a value of 3 writes frames 1 to 3. Text that is no number parses as 0 and so
        // writes none.
        const bool writing = last == nullptr || g_DisplaySubmitted <= uint32_t(std::strtoul(last, nullptr, 10));
        if (const char* folder = std::getenv("TESTXR_EYE_FOLDER"); folder != nullptr && writing)
            WriteEyes(handle, folder);
        return 0;
    }
    // Clearing each id makes a repeated stop harmless and makes WriteEyes return early until new
    // textures exist.
    int32_t DisplayStopGraphics(KolviSubsystemHandle handle, void*)
    {
        for (uint32_t& id : g_EyeTextures)
        {
            if (id != 0)
                g_Display->DestroyTexture(handle, id);
            id = 0;
        }
        return 0;
    }
    KolviSubsystemErrorCode DisplayInitialize(KolviSubsystemHandle handle, void*)
    {
        // The display's state goes through the oldest table, as a plug-in of that version
        // would register it, so the engine's adapters carry it up to the current one.
        static const XRDisplayMainThreadProviderV1 mainThread = {nullptr, &DisplayState};
        // Positional, with submit before populate; both take different arguments, and the order
        // must follow the struct.
        static const XRDisplayGraphicsThreadProvider graphics = {nullptr, &DisplayStartGraphics, &DisplaySubmit,
                                                                 &DisplayPopulate, &DisplayStopGraphics};
        // A missing older table is a failure, not a reason to use the newer one, and the graphics
        // callbacks are then not registered at all.
        if (g_DisplayV1 == nullptr || g_DisplayV1->RegisterMainThreadProvider(handle, &mainThread) != 0)
            return 1;
        if (g_Trace != nullptr)
            g_Trace->Trace(0, "TestXR display registered its state through the version 1 table\n");
        return g_Display->RegisterGraphicsThreadProvider(handle, &graphics);
    }
} // namespace

// C linkage and default visibility keep the symbol exported under this plain name, so it can be
// looked up in the loaded library.
extern "C" __attribute__((visibility("default"))) void KolviXRPluginLoad(IKolviInterfaces* interfaces)
{
    // After the null first slot come initialize, start, stop and shutdown. This version serves the
    // kinds that reach the end of the loop.
    static const KolviLifecycleProvider provider = {nullptr, &Succeed, &Succeed, &Succeed, &Succeed};
    for (const Provided& p : kProvided)
    {
        // Handled before the common cast below because this table keeps its registration function
        // last; read through the common type, the wrong slot would be called.
        if (p.guid == &kKolviXRMeshingInterfaceGUID)
        {
            g_Meshing = static_cast<const IKolviXRMeshing*>(interfaces->GetInterface(*p.guid));
            static const KolviLifecycleProvider meshing = {nullptr, &MeshingInitialize, &Succeed, &Succeed, &Succeed};
            // A missing meshing table is passed over silently, whereas the other kinds print a
            // message.
            if (g_Meshing != nullptr)
                g_Meshing->RegisterLifecycleProvider("TestXR", p.id, &meshing);
            continue;
        }
        // The remaining tables share a common beginning with the registration function in it, so
        // one cast and one check cover them all.
        auto* table = static_cast<IKolviXRSubsystemInterface*>(interfaces->GetInterface(*p.guid));
        if (table == nullptr || table->RegisterLifecycleProvider == nullptr)
        {
            std::fprintf(stderr, "TestXR: no table for %s\n", p.id);
            // One missing kind does not stop the rest from being registered.
            continue;
        }
        if (p.guid == &kKolviXRGestureInterfaceGUID)
        {
            // Stored before registration, because GestureInitialize uses the pointer; the branches
            // below keep the same order.
            g_Gesture = static_cast<const IKolviXRGesture*>(table);
            static const KolviLifecycleProvider gesture = {nullptr, &GestureInitialize, &Succeed, &Succeed, &Succeed};
            table->RegisterLifecycleProvider("TestXR", p.id, &gesture);
            continue;
        }
        if (p.guid == &kKolviXRExperienceInterfaceGUID)
        {
            g_Experience = static_cast<const IKolviXRExperience*>(table);
            static const KolviLifecycleProvider experience = {nullptr, &ExperienceInitialize, &ExperienceStart,
                                                              &Succeed, &Succeed};
            table->RegisterLifecycleProvider("TestXR", p.id, &experience);
            continue;
        }
        if (p.guid == &kKolviXRSessionInterfaceGUID)
        {
            g_Session = static_cast<const IKolviXRSession*>(table);
            // Taken here for the display's use too: without a session table this branch is not
            // reached and the display prints no trace lines.
            g_Trace = reinterpret_cast<const IKolviXRTrace*>(interfaces->GetInterface(kKolviXRTraceInterfaceGUID));
            static const KolviLifecycleProvider session = {nullptr, &SessionInitialize, &SessionStart, &Succeed,
                                                           &Succeed};
            table->RegisterLifecycleProvider("TestXR", p.id, &session);
            continue;
        }
        if (p.guid == &kKolviXRCameraInterfaceGUID || p.guid == &kKolviXRDepthInterfaceGUID ||
            p.guid == &kKolviXRPlaneInterfaceGUID)
        {
            static const KolviLifecycleProvider camera = {nullptr, &CameraInitialize, &Succeed, &Succeed, &Succeed};
            static const KolviLifecycleProvider depth = {nullptr, &DepthInitialize, &Succeed, &Succeed, &Succeed};
            static const KolviLifecycleProvider plane = {nullptr, &PlaneInitialize, &Succeed, &Succeed, &Succeed};
            // Plane is the default because the outer condition admits just three kinds; a fourth
            // added there would be treated as a plane unless it gets its own case.
            const KolviLifecycleProvider* chosen = &plane;
            if (p.guid == &kKolviXRCameraInterfaceGUID)
            {
                g_Camera = static_cast<const IKolviXRCamera*>(table);
                chosen = &camera;
            }
            else if (p.guid == &kKolviXRDepthInterfaceGUID)
            {
                g_Depth = static_cast<const IKolviXRDepth*>(table);
                chosen = &depth;
            }
            else
                g_Plane = static_cast<const IKolviXRPlane*>(table);
            table->RegisterLifecycleProvider("TestXR", p.id, chosen);
            continue;
        }
        if (p.guid == &kKolviXRDisplayInterfaceGUID)
        {
            g_Display = static_cast<const XRDisplayProviderInterface*>(table);
            // May be null; DisplayInitialize checks it and reports the failure there.
            g_DisplayV1 = reinterpret_cast<const XRDisplayProviderInterfaceV1*>(
                interfaces->GetInterface(kKolviXRDisplayInterfaceV1GUID));
            // Start and stop do nothing here, as the textures are made and destroyed by the
            // graphics provider that DisplayInitialize registers.
            static const KolviLifecycleProvider display = {nullptr, &DisplayInitialize, &Succeed, &Succeed, &Succeed};
            table->RegisterLifecycleProvider("TestXR", p.id, &display);
            continue;
        }
        if (p.guid == &kKolviXRInputInterfaceGUID)
        {
            g_Input = static_cast<const XRInputSubsystemInterface*>(table);
            // The one kind whose stop has work to do, since its devices have to be disconnected.
            static const KolviLifecycleProvider input = {nullptr, &InputInitialize, &InputStart, &InputStop, &Succeed};
            table->RegisterLifecycleProvider("TestXR", p.id, &input);
            continue;
        }
        // Reached by the entries without a branch above, which have no table of callbacks behind
        // them.
        table->RegisterLifecycleProvider("TestXR", p.id, &provider);
    }
}
