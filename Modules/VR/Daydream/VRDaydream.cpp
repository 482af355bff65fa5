/*
 * Drives a Cardboard/Daydream headset through a table of runtime entry points and plugs it into
 * the engine's VR device context as a set of callbacks. The main thread predicts the head pose and
 * publishes a block of frame parameters under a lock. The render thread copies that block at the
 * start of an event, then submits, acquires and resizes frames from the runtime's swap chain.
 * Results such as eye size, field of view and multiview support travel back through the shared
 * frame handler. Initialisation has to succeed before the callbacks do useful work, and shutdown
 * frees the state they share.
 */
#include "Modules/VR/Daydream/VRDaydream.h"

#include "Modules/VR/VRDevice.h"
#include "Modules/VR/VRDeviceRecords.h"
#include "Modules/VR/VRInput.h"
#include "Modules/VR/VRModule.h"
#include "Modules/VR/VRSplashScreen.h"
#include "Modules/XR/Subsystems/Input/XRInputDeviceDefinition.h"
#include "Modules/XR/VRPluginHooks.h"
#include "Runtime/Core/HashFunctions.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceServices.h"
#include "Runtime/Graphics/ScreenManager.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/Matrix3x3.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Misc/PlayerSettings.h"
#include "Runtime/Graphics/QualitySettings.h"
#include "Runtime/Graphics/VRDeviceInterface.h"
#include "Runtime/PluginInterface/PluginInterfaceRegistry.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>

namespace DaydreamDetail
{
    // The parameters the render thread reads, copied whole from the main thread's.
    struct GoogleVRFrameParameters
    {
        // Points into the table held by VRDaydreamState, so copying the parameters copies the
        // pointer and not the table. Null means there is no live runtime, and OnRenderEvent then
        // treats the device as disabled.
        const GoogleVRTable* api = nullptr;
        void* runtimeHandle = nullptr;
        bool daydream = false;
        int32_t samples = -1;
        uint8_t use32BitDisplayBuffer = 1;
        float uvScale = 1.0f;
        // Set when a new viewport scale arrives and cleared right after publishing, so one
        // published block carries it.
        bool viewportChanged = false;
        bool singlePassRequested = false;
        float headMatrix[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
        // Mirrors VRDaydreamState::resumed. It makes the next frame start rebuild the viewports
        // after a pause.
        bool resume = false;
        bool xrDisplayActive = false;
    };
} // namespace DaydreamDetail

namespace
{
    constexpr double kRadiansPerDegree = 3.14159265358979323846 / 180.0;
    constexpr uint32_t kHashSeed = 0x8F37154B;
    // Nanoseconds, so input poses are predicted 50 ms ahead, while the frame pose below is
    // predicted 33 ms ahead.
    constexpr int64_t kInputPredictionNs = 50000000;
    constexpr int64_t kFramePredictionNs = 33000000;
    constexpr int32_t kMultiviewFeature = 1;
    constexpr int32_t kNoDepthStencil = 255;
    constexpr uint32_t kXRDisplayKind = 2;

    // The enum value is a byte offset into the table, which the division turns into an index: with
    // 8-byte pointers a value of 16 selects entries[2]. The result can be null, so callers test it
    // before the call. Fn must match the runtime's real signature, because the cast cannot check
    // it.
    template <typename Fn> Fn* Entry(const GoogleVRTable& table, GoogleVREntry entry)
    {
        return reinterpret_cast<Fn*>(table.entries[size_t(entry) / sizeof(void*)]);
    }

    using DaydreamDetail::GoogleVRFrameParameters;
    // Guards g_SharedParameters during the copy in or out. Readers work on their own copy
    // afterwards, so the lock is not held while runtime functions run.
    std::mutex g_ParametersLock;
    GoogleVRFrameParameters g_SharedParameters;

    void PublishParameters(const GoogleVRFrameParameters& parameters)
    {
        std::lock_guard<std::mutex> lock(g_ParametersLock);
        g_SharedParameters = parameters;
    }
    GoogleVRFrameParameters ReadParameters()
    {
        std::lock_guard<std::mutex> lock(g_ParametersLock);
        return g_SharedParameters;
    }

    // Without a graphics device the answer is false, which makes swap chain creation and eye
    // texture submission do nothing.
    bool IsGLESRenderer()
    {
        if (!HasGfxDevice())
            return false;
        const int renderer = GetGfxDevice().GetRenderer();
        return renderer == kGfxRendererOpenGLES20 || renderer == kGfxRendererOpenGLES3x;
    }
} // namespace

// The render-thread half: the runtime's swap chain, its viewport list with the two eye
// viewports, and the acquired frame.
class GoogleVRFrameHandler
{
  public:
    void OnRenderEvent(int code, intptr_t argument, const VRRenderHooks* hooks);

    // Both viewport updates read an eye's viewport out of the list, edit it and write it back.
    // They do nothing until the list exists.
    void UpdateEyeParameters();
    void UpdateSourceRects();
    void AcquireFrame(bool findIndex);
    void UpdateSize();
    void CreateSwapChain(int32_t width, int32_t height, int32_t samples);
    void DestroySwapChain();
    void EnsureViewportList();

    // The frame record.
    float eyeFov[2][4] = {};
    // Size of one eye: half the width and the full height of the runtime's maximum render size.
    int32_t eyeWidth = 0;
    int32_t eyeHeight = 0;
    int32_t acquiredBufferIndex = -1;
    // Raised by UpdateSize on the render side. The main side's kGPUWaited event answers it with a
    // request to rebuild the eye textures and clears it.
    bool sizeChanged = false;
    // Decides between one two-layer buffer and two single buffers. It is queried once, before the
    // first swap chain is created, and the viewport setup has to follow the same choice.
    bool multiviewSupported = false;
    // The full size last reported for both eyes together, kept so that UpdateSize can return early
    // when nothing changed.
    int32_t lastRenderWidth = 0;
    int32_t lastRenderHeight = 0;
    int32_t samples = 0;
    void* swapChain = nullptr;
    // The frame currently held from the swap chain, or null. AcquireFrame refuses to take another
    // until SubmitAcquired has cleared it.
    void* frame = nullptr;
    void* viewportList = nullptr;
    void* viewports[2] = {nullptr, nullptr};
    int32_t bufferIds[3] = {-1, -1, -1};
    // While set, frame start and present events are skipped, so no frame is submitted or acquired
    // through them.
    bool paused = false;
    // Keeps the runtime's graphics setup to one run per handler, even when rendering stops and
    // starts again.
    bool graphicsInitialised = false;
    uint32_t skippedFrames = 0;

    // Hands the acquired frame to the runtime (nothing without one).
    void SubmitAcquired();
    // Takes the frame parameters the main thread published last.
    void ReadSharedParameters() { m_Parameters = ReadParameters(); }

  private:
    void Before(const VRRenderHooks* hooks) const
    {
        if (hooks != nullptr && hooks->before != nullptr)
            hooks->before();
    }
    void After(const VRRenderHooks* hooks) const
    {
        if (hooks != nullptr && hooks->after != nullptr)
            hooks->after();
    }

    // The copy the current event reads.
    GoogleVRFrameParameters m_Parameters;
};

namespace
{
    // Owns the entry table, the runtime handle and the render-side handler together. The published
    // parameters point back into it, so it must outlive their use.
    struct VRDaydreamState
    {
        float renderScaleOffsets[2] = {-0.3f, -0.3f};
        VRDeviceContext* context = nullptr;
        GoogleVRTable api{};
        void* runtimeHandle = nullptr;
        GoogleVRFrameHandler frameRecord;
        GoogleVRFrameParameters frameParameters;
        int64_t predictionTime = 0;
        Matrix4x4f referencePose;
        Matrix4x4f headPose;
        uint32_t eyeBufferIds[2] = {0, 0};
        bool daydream = false;
        // Set when a pause ends and cleared when DaydreamSetupDistortionMaterial reads it. Until
        // then it goes out with the published parameters.
        bool resumed = false;
        uint8_t transitionView = 0;
        bool xrDisplayActive = false;
        bool apiLoaded = false;
    };
    std::unique_ptr<VRDaydreamState> g_Daydream;
    PluginInterfaceRegistry* g_Registry = nullptr;

    // A registry given through SetVRDaydreamRegistry wins over the global one. The result is null
    // when neither exists or the interface is not registered, so callers check it.
    const IVRDeviceRegistry* DeviceRegistry()
    {
        PluginInterfaceRegistry* registry = g_Registry != nullptr ? g_Registry : GetPluginInterfaceRegistry();
        return registry != nullptr ? reinterpret_cast<const IVRDeviceRegistry*>(registry->GetInterfaceSplit(
                                         kVRDeviceRegistryGUIDHigh, kVRDeviceRegistryGUIDLow))
                                   : nullptr;
    }

    // The runtime is destroyed before the state is reset, because both the destroy function and
    // the handle live in that state. Publishing default parameters last replaces the block that
    // pointed into the freed table with one whose api is null.
    void ReleaseState()
    {
        if (g_Daydream && g_Daydream->apiLoaded && g_Daydream->runtimeHandle != nullptr)
            if (auto* destroy = Entry<void(void**)>(g_Daydream->api, GoogleVREntry::kDestroy))
                destroy(&g_Daydream->runtimeHandle);
        g_Daydream.reset();
        PublishParameters(GoogleVRFrameParameters());
    }

    // Right-handed runtime matrices to the engine's left-handed convention: S M S with
    // S = diag(1, 1, -1, 1).
    Matrix4x4f FlipHandedness(const float* values)
    {
        Matrix4x4f m;
        std::memcpy(m.m_Data, values, sizeof(m.m_Data));
        for (int i = 0; i < 4; ++i)
        {
            // Element (2,2) would be negated twice, so it is left alone. The other elements of row
            // 2 and column 2 change sign once: a translation with z = -1 at (2,3) becomes z = 1,
            // while x and y stay the same.
            if (i != 2)
            {
                m.Get(2, i) = -m.Get(2, i);
                m.Get(i, 2) = -m.Get(i, 2);
            }
        }
        return m;
    }

    // Works in two stages: the predicted rotation, then the neck model, which adds the offset of
    // the head around the neck at full strength (1.0). Without the first entry the rotation is
    // identity, and without the second the result is the bare rotation. The matrix stays in the
    // runtime's right-handed convention.
    Matrix4x4f PredictedHead(const VRDaydreamState& state, int64_t time)
    {
        float rotation[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
        if (auto* head = Entry<void(void*, int64_t, float*)>(state.api, GoogleVREntry::kGetHeadRotation))
            head(state.runtimeHandle, time, rotation);
        Matrix4x4f result;
        std::memcpy(result.m_Data, rotation, sizeof(rotation));
        if (auto* neck = Entry<void(void*, const float*, float, float*)>(state.api, GoogleVREntry::kApplyNeckModel))
            neck(state.runtimeHandle, rotation, 1.0f, result.m_Data);
        return result;
    }

    // Gives 0 when the runtime has no clock entry, so a prediction time is then just the
    // prediction offset.
    int64_t Now(const VRDaydreamState& state)
    {
        auto* now = Entry<int64_t()>(state.api, GoogleVREntry::kGetTimeNanos);
        return now != nullptr ? now() : 0;
    }

    const char* ViewerString(const VRDaydreamState& state, GoogleVREntry entry)
    {
        auto* read = Entry<const char*(void*)>(state.api, entry);
        return read != nullptr ? read(state.runtimeHandle) : nullptr;
    }

    int32_t CurrentAntiAliasing()
    {
        const QualitySettings* quality = GetQualitySettingsPtr();
        return quality != nullptr ? quality->GetCurrent().antiAliasing : 0;
    }

    void DaydreamOnEvent(int code, intptr_t argument)
    {
        VRDaydreamState* state = g_Daydream.get();
        if (state == nullptr || code >= 18)
            return;
        switch (VRDeviceEvent(code))
        {
        case VRDeviceEvent::kInputFrameStart:
            // Refreshes the pose for input with the longer prediction. The kGPUWaited event later
            // overwrites the same headPose with the one meant for the frame.
            state->headPose = PredictedHead(*state, Now(*state) + kInputPredictionNs);
            break;
        case VRDeviceEvent::kGPUWaited:
        {
            GoogleVRFrameParameters& p = state->frameParameters;
            p.samples = CurrentAntiAliasing();
            state->predictionTime = Now(*state) + kFramePredictionNs;
            state->headPose = PredictedHead(*state, state->predictionTime);
            // The matrix is stored unflipped, since SubmitAcquired passes it back to the runtime.
            // The tracking code flips its own copy when it needs the engine's convention.
            std::memcpy(p.headMatrix, state->headPose.m_Data, sizeof(p.headMatrix));
            p.resume = state->resumed;
            p.xrDisplayActive = state->xrDisplayActive;
            PublishParameters(p);
            // Cleared after the copy went out, so the next published block does not ask for the
            // viewports to be rebuilt again.
            p.viewportChanged = false;
            // With an XR display active the parameters are still published, but the context's eye
            // texture fields are left alone.
            if (state->xrDisplayActive || state->context == nullptr)
                break;
            GoogleVRFrameHandler& frame = state->frameRecord;
            VRDeviceContext& context = *state->context;
            context.eyeTextureWidth = uint32_t(std::max(frame.eyeWidth, 0));
            context.eyeTextureHeight = uint32_t(std::max(frame.eyeHeight, 0));
            context.frameIndex = uint32_t(frame.acquiredBufferIndex);
            // Multiview support is known only after the render side has started its graphics, so
            // the context learns of it here and not during initialisation. The flags are added to
            // what is already set.
            if (frame.multiviewSupported)
            {
                context.renderFlags |= 2u;
                context.supportedLayouts |= kVREyeLayoutTextureArray;
            }
            if (frame.sizeChanged)
            {
                if (const IVRDeviceRegistry* registry = DeviceRegistry();
                    registry != nullptr && registry->RequestEyeTextureRebuild != nullptr)
                    registry->RequestEyeTextureRebuild();
                frame.sizeChanged = false;
            }
            break;
        }
        case VRDeviceEvent::kViewportScale:
        {
            float scale = 1.0f;
            // The float travels as raw bits inside the integer argument, so its bytes are copied.
            // A cast would convert the number instead: on a little-endian machine the argument
            // 0x3F800000 must give 1.0.
            std::memcpy(&scale, &argument, sizeof(scale));
            state->frameParameters.uvScale = scale;
            state->frameParameters.viewportChanged = true;
            break;
        }
        case VRDeviceEvent::kRenderingStarted:
            NotifyCardboardEnableStatus(true);
            break;
        case VRDeviceEvent::kRenderingStopped:
            NotifyCardboardEnableStatus(false);
            break;
        case VRDeviceEvent::kRecenter:
            if (auto* recenter = Entry<void(void*)>(state->api, GoogleVREntry::kRecenterTracking))
                recenter(state->runtimeHandle);
            break;
        case VRDeviceEvent::kShutdown:
            // This frees the object that state points to, so nothing after the switch may use
            // state.
            ReleaseState();
            break;
        case VRDeviceEvent::kPauseChanged:
            // An argument of 0 means the pause has ended. The render side handles its own event of
            // this kind, where 1 means paused.
            if (argument == 0)
                state->resumed = true;
            break;
        default:
            break;
        }
    }

    void DaydreamOnRenderEvent(int code, intptr_t argument, const VRRenderHooks* hooks)
    {
        if (g_Daydream)
            g_Daydream->frameRecord.OnRenderEvent(code, argument, hooks);
    }

    void FillEyeNode(TrackedNodeState& record, const Matrix4x4f& pose, const char* name, int node, uint32_t hmd)
    {
        record = MakeUnusedTrackedNode();
        std::strncpy(record.name, name, sizeof(record.name) - 1);
        // The four nodes share the headset's id and are told apart by nodeType, 0 to 3.
        record.uniqueId = int32_t(hmd);
        record.nodeType = node;
        record.availableData = kVRNodePosition | kVRNodeRotation;
        const Vector3f position = pose.GetPosition();
        record.position[0] = position.x;
        record.position[1] = position.y;
        record.position[2] = position.z;
        const Quaternionf rotation = MatrixToQuaternion(Matrix3x3f(pose));
        record.rotation[0] = rotation.x;
        record.rotation[1] = rotation.y;
        record.rotation[2] = rotation.z;
        record.rotation[3] = rotation.w;
        record.tracked = 1;
    }

    // Fills up to four records: left eye, right eye, centre eye and head. Both eye poses are
    // computed even when count is small, because the centre is their average. A count below 3
    // stops after the eyes, and exactly 3 leaves out the head.
    void DaydreamUpdateTrackingNodes(void* nodes, int count)
    {
        const VRDaydreamState* state = g_Daydream.get();
        if (state == nullptr || nodes == nullptr)
            return;
        auto* records = static_cast<TrackedNodeState*>(nodes);
        const uint32_t hmd = state->context != nullptr ? state->context->hmdDeviceId : 0;
        static const char* const kNames[] = {"Left Eye", "Right Eye", "Center Eye", "Head"};
        Matrix4x4f eyes[2];
        for (int eye = 0; eye < 2; ++eye)
        {
            float eyeFromHead[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
            if (auto* read = Entry<void(void*, int32_t, float*)>(state->api, GoogleVREntry::kGetEyeFromHead))
                read(state->runtimeHandle, eye, eyeFromHead);
            Matrix4x4f fromHead, view, pose;
            std::memcpy(fromHead.m_Data, eyeFromHead, sizeof(eyeFromHead));
            // Chains the head matrix with the eye offset to get the view for this eye, still in
            // the runtime's convention. Handedness is flipped before the inversion that turns the
            // view into a pose.
            MultiplyMatrices4x4(fromHead, state->headPose, view);
            // The eye's pose is where its view comes from.
            Matrix4x4f::InvertAffine(FlipHandedness(view.m_Data), pose);
            eyes[eye] = pose;
            if (eye < count)
                FillEyeNode(records[eye], pose, kNames[eye], eye, hmd);
        }
        if (count < 3)
            return;
        const Vector3f a = eyes[0].GetPosition(), b = eyes[1].GetPosition();
        Quaternionf qa = MatrixToQuaternion(Matrix3x3f(eyes[0])), qb = MatrixToQuaternion(Matrix3x3f(eyes[1]));
        // q and -q describe the same rotation. If the two quaternions point to opposite halves,
        // averaging them would nearly cancel, so one is negated first: averaging (0,0,0,1) and
        // (0,0,0,-1) directly would give zero instead of identity.
        if (Dot(qa, qb) < 0.0f)
            qb = Quaternionf(-qb.x, -qb.y, -qb.z, -qb.w);
        // The average of two unit quaternions is shorter than 1 when they differ, so it is
        // normalised before it becomes a matrix.
        const Quaternionf centre = NormalizeSafe(
            Quaternionf((qa.x + qb.x) * 0.5f, (qa.y + qb.y) * 0.5f, (qa.z + qb.z) * 0.5f, (qa.w + qb.w) * 0.5f));
        Matrix4x4f centrePose;
        QuaternionToMatrix(centre, centrePose);
        centrePose.Get(0, 3) = (a.x + b.x) * 0.5f;
        centrePose.Get(1, 3) = (a.y + b.y) * 0.5f;
        centrePose.Get(2, 3) = (a.z + b.z) * 0.5f;
        // Slots 2 and 3: the centre eye, and the head standing where it does.
        FillEyeNode(records[2], centrePose, kNames[2], 2, hmd);
        if (count > 3)
            FillEyeNode(records[3], centrePose, kNames[3], 3, hmd);
    }

    void DaydreamUpdateDeviceInfo(VRDeviceContext* context)
    {
        const VRDaydreamState* state = g_Daydream.get();
        if (state == nullptr || context == nullptr)
            return;
        const char* vendor = ViewerString(*state, GoogleVREntry::kGetViewerVendor);
        const char* model = ViewerString(*state, GoogleVREntry::kGetViewerModel);
        // Missing strings count as empty, and a result longer than the buffer is cut off. The
        // separator stays even when both names are missing.
        std::snprintf(context->model, sizeof(context->model), "%s - %s", vendor != nullptr ? vendor : "",
                      model != nullptr ? model : "");
        if (ScreenManager* screen = GetScreenManagerPtr())
            context->refreshRate = float(screen->GetCurrentResolution().refreshRate);
        // For each eye the angles are left, right, bottom and top, in degrees measured outwards
        // from the view axis.
        const float(&fov)[2][4] = state->frameRecord.eyeFov;
        const float half = std::max({fov[0][2], fov[0][3], fov[1][2], fov[1][3]});
        // Vertical field of view, as twice the largest of the four bottom and top angles. With 45
        // degrees on every side the field of view is 90 and the aspect ratio below is tan(45) /
        // tan(45) = 1. With angles still at zero the tangent is 0 and the old aspect ratio is
        // kept.
        context->fieldOfView = 2.0f * half;
        const double tanHalf = std::tan(double(context->fieldOfView) * 0.5 * kRadiansPerDegree);
        if (tanHalf != 0.0)
            context->aspectRatio =
                float(std::tan((double(fov[0][0]) + double(fov[1][1])) * 0.5 * kRadiansPerDegree) / tanHalf);
    }

    // Builds an off-centre perspective matrix from the four half angles of an eye, with n and f as
    // near and far distances. Eyes 0 and 1 use their own angles and 2 stands for the centre. On a
    // false return the matrix has not been touched.
    bool DaydreamGetProjection(int eye, Matrix4x4f* matrix, float n, float f)
    {
        const VRDaydreamState* state = g_Daydream.get();
        if (state == nullptr || matrix == nullptr || eye < 0 || eye > 2)
            return false;
        const float(&fov)[2][4] = state->frameRecord.eyeFov;
        float left, right, bottom, top;
        if (eye == 2)
        {
            // The centre view takes the wider angle on each side so that it covers both eyes: 50
            // left and 40 right for one eye, with 40 and 50 for the other, gives 50 on both sides.
            // The vertical angles come from the first eye.
            left = std::max(fov[0][0], fov[1][0]);
            right = std::max(fov[0][1], fov[1][1]);
            bottom = fov[0][2];
            top = fov[0][3];
        }
        else
        {
            left = fov[eye][0];
            right = fov[eye][1];
            bottom = fov[eye][2];
            top = fov[eye][3];
        }
        const float l = float(std::tan(left * kRadiansPerDegree)), r = float(std::tan(right * kRadiansPerDegree));
        const float b = float(std::tan(bottom * kRadiansPerDegree)), t = float(std::tan(top * kRadiansPerDegree));
        // The angles are positive on both sides of the axis, so the tangents are added and not
        // subtracted. Zero angles, or equal near and far distances, would lead to a division by
        // zero and are turned away below.
        const float w = (l + r) * n, h = (b + t) * n;
        if (w == 0.0f || h == 0.0f || f == n)
            return false;
        Matrix4x4f& m = *matrix;
        std::memset(m.m_Data, 0, sizeof(m.m_Data));
        // Elements are in column order, as OpenGL expects. With 45 degrees on every side, n = 0.1
        // and f = 100, w is 0.2, so elements 0 and 5 are 1, the offsets 8 and 9 are 0 and element
        // 10 is about -1.002.
        m.m_Data[0] = 2.0f * n / w;
        m.m_Data[5] = 2.0f * n / h;
        m.m_Data[8] = (r - l) * n / w;
        m.m_Data[9] = (t - b) * n / h;
        m.m_Data[10] = -(f + n) / (f - n);
        m.m_Data[11] = -1.0f;
        m.m_Data[14] = -2.0f * f * n / (f - n);
        return true;
    }

    // `texture` carries the buffer of the acquired frame to hand out (0 the first eye buffer).
    void DaydreamSubmitEyeTexture(void* texture, int eye, int samples, const uint32_t* descriptor)
    {
        VRDaydreamState* state = g_Daydream.get();
        if (state == nullptr || !IsGLESRenderer())
            return;
        GoogleVRFrameHandler& handler = state->frameRecord;
        // This path does not go through OnRenderEvent, so it has to refresh the handler's
        // parameters itself before calling its methods.
        handler.ReadSharedParameters();
        // The pointer is not dereferenced: its value is a buffer index within the acquired frame.
        const int32_t buffer = int32_t(reinterpret_cast<intptr_t>(texture));
        // Asking for buffer 0 begins a new frame, while a higher index reuses the frame already
        // held. With no frame held, one is acquired for either case.
        if (buffer == 0 || handler.frame == nullptr)
        {
            // Comes first because AcquireFrame does nothing while a frame is held, and because the
            // frame belongs to the swap chain that may be replaced next.
            handler.SubmitAcquired();
            // Only the first eye's request may rebuild the swap chain. The descriptor's first two
            // values are the width and height.
            if (buffer == 0 && eye == 0 && descriptor != nullptr)
                handler.CreateSwapChain(int32_t(descriptor[0]), int32_t(descriptor[1]), samples);
            handler.AcquireFrame(true);
        }
        if (handler.frame == nullptr)
            return;
        auto* bufferId = Entry<int32_t(const void*, int32_t)>(state->api, GoogleVREntry::kGetFrameBufferId);
        const int32_t id = bufferId != nullptr ? bufferId(handler.frame, buffer) : 0;
        if (auto* bind = Entry<void(void*, int32_t)>(state->api, GoogleVREntry::kBindFrame))
            bind(handler.frame, buffer);
        // The runtime has bound its own framebuffer behind the engine's back, so the device must
        // not rely on its cached state.
        GetGfxDevice().InvalidateState();
        if (buffer == 0 && eye >= 0 && eye < 2)
            state->eyeBufferIds[eye] = uint32_t(id);
    }

    bool DaydreamPrepareEyeTexture(int, int, int)
    {
        return true;
    }

    // The grid point whose distorted image for the eye is uv, by a damped secant search per axis.
    void DistortionSource(const VRDaydreamState& state, int eye, const float uv[2], float out[2])
    {
        // Without a distortion entry the image of a point is the point itself. The first estimate
        // is then exact and the search returns uv unchanged.
        auto* distort = Entry<void(void*, int32_t, const float*, float*)>(state.api, GoogleVREntry::kDistortPoint);
        auto image = [&](const float p[2], float d[2])
        {
            if (distort != nullptr)
                distort(state.runtimeHandle, eye, p, d);
            else
            {
                d[0] = p[0];
                d[1] = p[1];
            }
        };
        const float dx = uv[0] - 0.5f, dy = uv[1] - 0.5f;
        float p0[2] = {0.5f, 0.5f};
        // The search needs two different starting points. A target less than about 0.316 (the root
        // of 0.1) from the centre would lie close to the usual start at 0.5, so the search starts
        // from 0.7 instead.
        if (dx * dx + dy * dy < 0.1f)
            p0[0] = p0[1] = 0.7f;
        float p1[2] = {uv[0], uv[1]}, d0[2], d1[2];
        image(p0, d0);
        image(p1, d1);
        // Bounded: a runtime whose distortion does not converge stops the search, the last
        // estimate stands.
        for (int step = 0; step < kGoogleVRDistortionIterations; ++step)
        {
            // The error is the distance between the current image and the target. The search ends
            // once it is no more than 0.001 in uv units.
            const float ex = d1[0] - uv[0], ey = d1[1] - uv[1];
            if (ex * ex + ey * ey <= 0.001f * 0.001f)
                break;
            float p2[2];
            for (int axis = 0; axis < 2; ++axis)
            {
                float slope = 0.01f;
                // When the last two points nearly coincide, the secant says nothing useful and a
                // small fixed step is used. Otherwise the slope is damped by 0.7 and limited to 1
                // in size: points 0.5 and 1.0 with images 0.5 and 1.1 give 0.7 * 0.5 / 0.6 =
                // 0.583, and a target of 1.0 then moves the estimate from 1.0 to about 0.942.
                if (!(std::fabs(p1[axis] - p0[axis]) / p1[axis] < 1e-8f))
                    slope = std::clamp(0.7f * (p1[axis] - p0[axis]) / (d1[axis] - d0[axis]), -1.0f, 1.0f);
                // If neither the point nor its image moved on this axis, the quotient is 0 / 0.
                // The clamp lets that NaN through, and it would spoil each later estimate.
                if (std::isnan(slope))
                    slope = 0.01f;
                p2[axis] = p1[axis] + (uv[axis] - d1[axis]) * slope;
            }
            // The newest pair becomes the older one before p1 is replaced. The points and their
            // images must move together, or the next slope would mix two steps.
            std::memcpy(p0, p1, sizeof(p0));
            std::memcpy(d0, d1, sizeof(d0));
            std::memcpy(p1, p2, sizeof(p1));
            image(p1, d1);
        }
        out[0] = p1[0];
        out[1] = p1[1];
    }

    // Writes one vertex for each grid point, row by row. The caller provides 2 * columns * rows
    // floats for positions and for uvs, and 6 * (columns - 1) * (rows - 1) indices unless it
    // passes null for them. Fewer than two columns or rows is refused, because the spacing divides
    // by the count minus one.
    void DaydreamGetDistortionMesh(int eye, uint32_t columns, uint32_t rows, float* positions, float* uvs,
                                   uint32_t* indices)
    {
        const VRDaydreamState* state = g_Daydream.get();
        if (state == nullptr || columns < 2 || rows < 2 || positions == nullptr || uvs == nullptr)
            return;
        uint32_t next = 0;
        for (uint32_t i = 0; i < rows; ++i)
            for (uint32_t j = 0; j < columns; ++j)
            {
                const uint32_t k = i * columns + j;
                const float uv[2] = {float(j) / float(columns - 1), float(i) / float(rows - 1)};
                uvs[2 * k] = uv[0];
                uvs[2 * k + 1] = uv[1];
                DistortionSource(*state, eye, uv, &positions[2 * k]);
                // A cell is emitted at its last corner, when its other three vertices have been
                // numbered, so the first row and column emit nothing. With 3 columns, vertex 4
                // gives the triangles 4, 1, 0 and 0, 3, 4.
                if (indices != nullptr && i > 0 && j > 0)
                {
                    const uint32_t triangles[6] = {k, k - columns, k - columns - 1, k - columns - 1, k - 1, k};
                    std::memcpy(&indices[next], triangles, sizeof(triangles));
                    next += 6;
                }
            }
    }

    // Reports a finished pause once: the flag is cleared as it is read, so a second call returns
    // false until the next resume. Clearing it also ends the viewport refresh that the published
    // resume flag asks for at frame start.
    bool DaydreamSetupDistortionMaterial(int32_t)
    {
        if (!g_Daydream)
            return false;
        const bool resumed = g_Daydream->resumed;
        g_Daydream->resumed = false;
        return resumed;
    }

    void DaydreamRegisterInputFeatures(uint32_t deviceId, void* definition)
    {
        const VRDaydreamState* state = g_Daydream.get();
        // The request may be for another input device. Only the headset id worked out during
        // initialisation gets these features.
        if (state == nullptr || definition == nullptr || state->context == nullptr ||
            deviceId != state->context->hmdDeviceId)
            return;
        auto* d = static_cast<KolviXRInputDeviceDefinition*>(definition);
        d->SetName("Daydream HMD");
        d->SetRole(kKolviXRInputDeviceRoleGeneric);
        const char* vendor = ViewerString(*state, GoogleVREntry::kGetViewerVendor);
        d->SetManufacturer(vendor != nullptr ? vendor : "");
        struct Feature
        {
            const char* name;
            KolviXRInputFeatureType type;
            const char* usage;
        };
        static const Feature kFeatures[] = {
            {"TrackingState", kKolviXRInputFeatureTypeDiscreteStates, "TrackingState"},
            {"IsTracked", kKolviXRInputFeatureTypeBinary, "IsTracked"},
            {"Device - Position", kKolviXRInputFeatureTypeAxis3D, "DevicePosition"},
            {"Device - Rotation", kKolviXRInputFeatureTypeRotation, "DeviceRotation"},
            {"LeftEye - Position", kKolviXRInputFeatureTypeAxis3D, "LeftEyePosition"},
            {"LeftEye - Rotation", kKolviXRInputFeatureTypeRotation, "LeftEyeRotation"},
            {"RightEye - Position", kKolviXRInputFeatureTypeAxis3D, "RightEyePosition"},
            {"RightEye - Rotation", kKolviXRInputFeatureTypeRotation, "RightEyeRotation"},
            {"CenterEye - Position", kKolviXRInputFeatureTypeAxis3D, "CenterEyePosition"},
            {"CenterEye - Rotation", kKolviXRInputFeatureTypeRotation, "CenterEyeRotation"},
        };
        for (const Feature& feature : kFeatures)
            d->AddFeatureWithUsage(feature.name, feature.type, feature.usage);
    }

    int DaydreamCallback440(void*, void*)
    {
        return 0;
    }

    void DaydreamSetReferencePose(const Matrix4x4f* pose)
    {
        if (!g_Daydream || pose == nullptr)
            return;
        Matrix4x4f::InvertAffine(FlipHandedness(pose->m_Data), g_Daydream->referencePose);
    }

    // Reverses the first three settings and sends larger ones to 3: 0 gives 2, 1 gives 1, 2 gives
    // 0, and 5 gives 3.
    int32_t EyeTextureDepthFormat(int32_t setting)
    {
        return setting > 2 ? 3 : 2 - setting;
    }
} // namespace

// ---------------------------------------------------------------------------------------
// The frame handler

void GoogleVRFrameHandler::OnRenderEvent(int code, intptr_t argument, const VRRenderHooks* hooks)
{
    // Refreshed once per event, so the whole event works from one consistent block even if the
    // main thread publishes a new one meanwhile.
    ReadSharedParameters();
    // With an XR display the display subsystem renders instead.
    const bool disabled = m_Parameters.xrDisplayActive || m_Parameters.api == nullptr;
    switch (VRDeviceRenderEvent(code))
    {
    case VRDeviceRenderEvent::kFrameStart:
        if (!paused && !disabled && (m_Parameters.viewportChanged || m_Parameters.resume))
        {
            // The first call refills the list with the runtime's recommended viewports, so the
            // scaled source rectangles must be written after it.
            UpdateEyeParameters();
            UpdateSourceRects();
        }
        break;
    case VRDeviceRenderEvent::kPresent:
        if (paused || disabled)
            break;
        Before(hooks);
        // The finished frame has to go out before the next one can be acquired. The size check
        // follows, so a change is noticed once per presented frame.
        SubmitAcquired();
        AcquireFrame(true);
        UpdateSize();
        After(hooks);
        break;
    case VRDeviceRenderEvent::kRenderingStarts:
        if (disabled)
            break;
        Before(hooks);
        if (IsGLESRenderer() && !graphicsInitialised)
        {
            graphicsInitialised = true;
            if (auto* init = Entry<void(void*)>(*m_Parameters.api, GoogleVREntry::kInitializeGraphics))
                init(m_Parameters.runtimeHandle);
            // Multiview is asked about only when the player settings request something other than
            // multi-pass. The answer must be in place before CreateSwapChain below chooses its
            // buffer layout.
            if (m_Parameters.singlePassRequested)
                if (auto* query = Entry<bool(void*, int32_t)>(*m_Parameters.api, GoogleVREntry::kIsFeatureSupported))
                    multiviewSupported = query(m_Parameters.runtimeHandle, kMultiviewFeature);
        }
        UpdateSize();
        // The swap chain is created at the new size on the next line, so the main side need not be
        // asked for a rebuild.
        sizeChanged = false;
        CreateSwapChain(eyeWidth, eyeHeight, m_Parameters.samples);
        After(hooks);
        break;
    case VRDeviceRenderEvent::kRenderingStops:
        if (disabled)
            break;
        Before(hooks);
        DestroySwapChain();
        After(hooks);
        break;
    case VRDeviceRenderEvent::kPauseChanged:
        Before(hooks);
        // Recorded even when the device is disabled or has no runtime, so that the pause state is
        // right when rendering becomes possible. Tracking is paused and resumed whenever there is
        // a table, while the size and viewer profile are refreshed only when the device is
        // enabled.
        paused = argument == 1;
        if (m_Parameters.api != nullptr)
        {
            const GoogleVRTable& api = *m_Parameters.api;
            if (paused)
            {
                if (auto* pause = Entry<void(void*)>(api, GoogleVREntry::kPauseTracking))
                    pause(m_Parameters.runtimeHandle);
            }
            else
            {
                if (auto* resume = Entry<void(void*)>(api, GoogleVREntry::kResumeTracking))
                    resume(m_Parameters.runtimeHandle);
                if (!disabled)
                {
                    UpdateSize();
                    if (auto* refresh = Entry<void(void*)>(api, GoogleVREntry::kRefreshViewerProfile))
                        refresh(m_Parameters.runtimeHandle);
                }
            }
        }
        After(hooks);
        break;
    default:
        break;
    }
}

// Passes the frame on with the viewport list and the head matrix from the last parameters read.
// The pointer is cleared afterwards in any case, which lets AcquireFrame take the next one.
void GoogleVRFrameHandler::SubmitAcquired()
{
    if (frame == nullptr || m_Parameters.api == nullptr)
        return;
    if (auto* submit = Entry<void(void**, const void*, const float*)>(*m_Parameters.api, GoogleVREntry::kSubmitFrame))
        submit(&frame, viewportList, m_Parameters.headMatrix);
    frame = nullptr;
}

void GoogleVRFrameHandler::UpdateEyeParameters()
{
    if (m_Parameters.api == nullptr || viewportList == nullptr)
        return;
    const GoogleVRTable& api = *m_Parameters.api;
    // Starts from the runtime's recommended viewports, which the loop then adapts eye by eye. The
    // angles it reads into eyeFov feed the projection and device info callbacks.
    if (auto* recommended = Entry<void(void*, void*)>(api, GoogleVREntry::kGetRecommendedViewports))
        recommended(m_Parameters.runtimeHandle, viewportList);
    auto* getItem = Entry<void(const void*, int32_t, void*)>(api, GoogleVREntry::kGetViewportListItem);
    auto* setItem = Entry<void(int32_t, const void*, void*)>(api, GoogleVREntry::kSetViewportListItem);
    auto* fov = Entry<void(const void*, float*)>(api, GoogleVREntry::kGetViewportSourceFov);
    auto* sourceBuffer = Entry<void(void*, int32_t)>(api, GoogleVREntry::kSetViewportSourceBuffer);
    auto* sourceLayer = Entry<void(void*, int32_t)>(api, GoogleVREntry::kSetViewportSourceLayer);
    for (int32_t eye = 0; eye < 2; ++eye)
    {
        if (getItem != nullptr)
            getItem(viewportList, eye, viewports[eye]);
        if (fov != nullptr)
            fov(viewports[eye], eyeFov[eye]);
        if (IsGLESRenderer())
        {
            // Must match the buffers made by CreateSwapChain. With separate buffers, eye 0 reads
            // buffer 0 and eye 1 reads buffer 1. With multiview both read buffer 0, from layers 0
            // and 1.
            if (!multiviewSupported)
            {
                if (sourceBuffer != nullptr)
                    sourceBuffer(viewports[eye], eye);
            }
            else
            {
                if (sourceBuffer != nullptr)
                    sourceBuffer(viewports[eye], 0);
                if (sourceLayer != nullptr)
                    sourceLayer(viewports[eye], eye);
            }
        }
        if (setItem != nullptr)
            setItem(eye, viewports[eye], viewportList);
    }
}

void GoogleVRFrameHandler::UpdateSourceRects()
{
    if (m_Parameters.api == nullptr || viewportList == nullptr)
        return;
    const GoogleVRTable& api = *m_Parameters.api;
    auto* getItem = Entry<void(const void*, int32_t, void*)>(api, GoogleVREntry::kGetViewportListItem);
    auto* setItem = Entry<void(int32_t, const void*, void*)>(api, GoogleVREntry::kSetViewportListItem);
    auto* targetEye = Entry<void(void*, int32_t)>(api, GoogleVREntry::kSetViewportTargetEye);
    auto* sourceUv = Entry<void(void*, const float*)>(api, GoogleVREntry::kSetViewportSourceUv);
    const float u = m_Parameters.uvScale;
    // The same range serves both axes, starting at 0: a scale of 0.7 samples from 0 to 0.7 across
    // and up, the part of the buffer that was rendered.
    const float rect[4] = {0.0f, u, 0.0f, u};
    for (int32_t eye = 0; eye < 2; ++eye)
    {
        if (getItem != nullptr)
            getItem(viewportList, eye, viewports[eye]);
        if (targetEye != nullptr)
            targetEye(viewports[eye], eye);
        if (sourceUv != nullptr)
            sourceUv(viewports[eye], rect);
        if (setItem != nullptr)
            setItem(eye, viewports[eye], viewportList);
    }
}

// Does nothing when a frame is already held or no swap chain exists. Otherwise it retries about
// every 10 ms until the deadline, and on a timeout leaves frame null, which later steps treat as
// nothing to submit. With findIndex it also binds buffer 0 and looks up which known buffer was
// handed out.
void GoogleVRFrameHandler::AcquireFrame(bool findIndex)
{
    if (swapChain == nullptr || frame != nullptr || m_Parameters.api == nullptr)
        return;
    const GoogleVRTable& api = *m_Parameters.api;
    auto* acquire = Entry<void*(void*)>(api, GoogleVREntry::kAcquireFrame);
    if (acquire == nullptr)
        return;
    // The runtime hands out a frame once the compositor has let one go; one that never does
    // costs this frame, not the render thread.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kGoogleVRAcquireTimeoutMs);
    frame = acquire(swapChain);
    while (frame == nullptr && std::chrono::steady_clock::now() < deadline)
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        frame = acquire(swapChain);
    }
    if (frame == nullptr)
    {
        ++skippedFrames;
        WarningStringFormat("VRDaydream: the swap chain gave no frame within %d ms; the frame is skipped.",
                            kGoogleVRAcquireTimeoutMs);
        return;
    }
    if (!findIndex)
        return;
    auto* bufferId = Entry<int32_t(const void*, int32_t)>(api, GoogleVREntry::kGetFrameBufferId);
    const int32_t id = bufferId != nullptr ? bufferId(frame, 0) : -1;
    if (auto* bind = Entry<void(void*, int32_t)>(api, GoogleVREntry::kBindFrame))
        bind(frame, 0);
    // When the id matches none of the entries, acquiredBufferIndex keeps its earlier value.
    for (int i = 0; i < 3; ++i)
        if (bufferIds[i] == id)
        {
            acquiredBufferIndex = i;
            break;
        }
}

void GoogleVRFrameHandler::UpdateSize()
{
    if (m_Parameters.api == nullptr)
        return;
    int32_t width = 0, height = 0;
    if (auto* size = Entry<void(void*, int32_t*, int32_t*)>(*m_Parameters.api, GoogleVREntry::kGetMaximumRenderSize))
        size(m_Parameters.runtimeHandle, &width, &height);
    // Most calls end here, so the per-frame check costs one query. A runtime that reports no size
    // gives 0 by 0, which equals the initial values and also changes nothing.
    if (width == lastRenderWidth && height == lastRenderHeight)
        return;
    // The reported size covers both eyes side by side: 2880 by 1600 becomes 1440 by 1600 per eye.
    eyeWidth = width / 2;
    eyeHeight = height;
    sizeChanged = true;
    EnsureViewportList();
    UpdateEyeParameters();
    lastRenderWidth = width;
    lastRenderHeight = height;
}

// Replaces the swap chain with one of the given size and sample count. It does nothing outside
// OpenGL ES, without a runtime, or when an XR display subsystem does the rendering.
void GoogleVRFrameHandler::CreateSwapChain(int32_t width, int32_t height, int32_t wantedSamples)
{
    if (!IsGLESRenderer() || m_Parameters.api == nullptr || m_Parameters.xrDisplayActive)
        return;
    const GoogleVRTable& api = *m_Parameters.api;
    // A new sample count tears down everything, viewports and list included. If only the size
    // changed, the block below replaces just the chain and keeps the list.
    if (wantedSamples != samples)
        DestroySwapChain();
    samples = wantedSamples;
    if (swapChain != nullptr)
        if (auto* destroy = Entry<void(void**)>(api, GoogleVREntry::kDestroySwapChain))
            destroy(&swapChain);
    swapChain = nullptr;
    // One spec with two layers for multiview, otherwise one spec per eye. UpdateEyeParameters
    // assigns source buffers and layers on the same basis.
    const int count = multiviewSupported ? 1 : 2;
    void* specs[2] = {nullptr, nullptr};
    auto* create = Entry<void*(void*)>(api, GoogleVREntry::kCreateBufferSpec);
    for (int i = 0; i < count && create != nullptr; ++i)
    {
        specs[i] = create(m_Parameters.runtimeHandle);
        if (auto* size = Entry<void(void*, int32_t, int32_t)>(api, GoogleVREntry::kSetBufferSpecSize))
            size(specs[i], width, height);
        if (auto* set = Entry<void(void*, int32_t)>(api, GoogleVREntry::kSetBufferSpecSamples))
            set(specs[i], samples);
        // The setting is inverted on the way: a 32-bit display buffer (1) selects format 0, and
        // otherwise format 1 is used.
        if (auto* set = Entry<void(void*, int32_t)>(api, GoogleVREntry::kSetBufferSpecColorFormat))
            set(specs[i], 1 - int32_t(m_Parameters.use32BitDisplayBuffer));
        if (auto* set = Entry<void(void*, int32_t)>(api, GoogleVREntry::kSetBufferSpecDepthFormat))
            set(specs[i], kNoDepthStencil);
        if (multiviewSupported)
            if (auto* set = Entry<void(void*, int32_t)>(api, GoogleVREntry::kSetBufferSpecMultiviewLayers))
                set(specs[i], 2);
    }
    if (auto* chain = Entry<void*(void*, void* const*, int32_t)>(api, GoogleVREntry::kCreateSwapChain))
        swapChain = chain(m_Parameters.runtimeHandle, specs, count);
    // The specs serve only to describe the buffers while the chain is created, so they are
    // released straight away.
    if (auto* destroy = Entry<void(void**)>(api, GoogleVREntry::kDestroyBufferSpec))
        for (int i = 0; i < count; ++i)
            if (specs[i] != nullptr)
                destroy(&specs[i]);
    // DestroySwapChain may have removed the list, here or when rendering last stopped. UpdateSize
    // does not recreate it if the size is unchanged, so it is ensured here before the viewports
    // are filled.
    EnsureViewportList();
    UpdateEyeParameters();
    UpdateSourceRects();
}

void GoogleVRFrameHandler::DestroySwapChain()
{
    if (swapChain == nullptr || m_Parameters.api == nullptr)
        return;
    const GoogleVRTable& api = *m_Parameters.api;
    // A held frame is submitted first, while its swap chain and the viewport list passed with it
    // still exist.
    SubmitAcquired();
    if (auto* destroy = Entry<void(void**)>(api, GoogleVREntry::kDestroySwapChain))
        destroy(&swapChain);
    swapChain = nullptr;
    if (auto* destroy = Entry<void(void**)>(api, GoogleVREntry::kDestroyViewport))
        for (void*& viewport : viewports)
            if (viewport != nullptr)
                destroy(&viewport);
    viewports[0] = viewports[1] = nullptr;
    if (viewportList != nullptr)
        if (auto* destroy = Entry<void(void**)>(api, GoogleVREntry::kDestroyViewportList))
            destroy(&viewportList);
    viewportList = nullptr;
}

// The list and the two viewports are created and destroyed together, so a non-null list stands for
// all three.
void GoogleVRFrameHandler::EnsureViewportList()
{
    if (viewportList != nullptr || m_Parameters.api == nullptr)
        return;
    const GoogleVRTable& api = *m_Parameters.api;
    if (auto* create = Entry<void*(void*)>(api, GoogleVREntry::kCreateViewportList))
        viewportList = create(m_Parameters.runtimeHandle);
    if (auto* create = Entry<void*(void*)>(api, GoogleVREntry::kCreateViewport))
        for (void*& viewport : viewports)
            viewport = create(m_Parameters.runtimeHandle);
}

// ---------------------------------------------------------------------------------------
// Initialisation

bool VRDaydreamInitialize(VRDeviceContext* context)
{
    if (context == nullptr)
        return false;
    if (!g_Daydream)
        g_Daydream = std::make_unique<VRDaydreamState>();
    VRDaydreamState& state = *g_Daydream;
    state.context = context;
    if (const IVRDeviceRegistry* registry = DeviceRegistry();
        registry != nullptr && registry->HasSubsystemKinds != nullptr && registry->HasSubsystemKinds(kXRDisplayKind))
    {
        state.xrDisplayActive = true;
        LogString("[VRDaydream] XR Display Subsystem Active\n");
    }
    // Zeroed before loading, so an entry the loader does not fill in stays null and its callers
    // skip it.
    std::memset(&state.api, 0, sizeof(state.api));
    state.runtimeHandle = nullptr;
    if (!LoadCardboardPlugin(&state.api, "gvr"))
    {
        ReleaseState();
        return false;
    }
    state.apiLoaded = true;
    const PlayerSettings* player = GetPlayerSettingsOrNull();
    state.transitionView = player != nullptr && player->vrSettings.cardboard.enableTransitionView ? 1 : 0;
    SetCardboardTransitionView(state.transitionView != 0);
    if (auto* create = Entry<void*()>(state.api, GoogleVREntry::kCreate))
        state.runtimeHandle = create();
    if (state.runtimeHandle == nullptr)
    {
        ReleaseState();
        return false;
    }

    context->presentsFrames = 0;
    context->skipsPlayerPresent = state.daydream ? 1 : 0;
    context->gpuSyncMode = kVRGpuSyncFrameFence;
    context->metalFlushMode = 0;
    context->tracksCameras = 1;
    context->usesDeviceFieldOfView = 1;
    context->useDeviceAspect = 1;
    context->usesDeviceEyeSeparation = 1;
    context->alwaysSubmitInput = 1;
    context->renderScaleOffset = state.renderScaleOffsets[state.daydream ? 0 : 1];
    context->nativeDevicePtr = state.runtimeHandle;
    context->OnEvent = &DaydreamOnEvent;
    context->OnRenderEvent = &DaydreamOnRenderEvent;
    context->UpdateTrackingNodes = &DaydreamUpdateTrackingNodes;
    context->UpdateDeviceInfo = &DaydreamUpdateDeviceInfo;
    context->SubmitEyeTexture = &DaydreamSubmitEyeTexture;
    context->PrepareEyeTexture = &DaydreamPrepareEyeTexture;
    context->GetProjection = &DaydreamGetProjection;
    context->GetDistortionMesh = &DaydreamGetDistortionMesh;
    context->SetupDistortionMaterial = &DaydreamSetupDistortionMaterial;
    context->RegisterInputFeatures = &DaydreamRegisterInputFeatures;
    context->Callback440 = &DaydreamCallback440;
    context->SetReferencePose = &DaydreamSetReferencePose;
    context->mirrorViewModeLocked = 1;
    if (!IsGLESRenderer())
        context->mirrorViewMode = kVRMirrorViewDistortion;
    // With an XR display subsystem active, the eye texture settings are left as the context
    // already has them.
    if (!state.xrDisplayActive)
    {
        context->supportedLayouts = kVREyeLayoutSeparate;
        context->eyeTextureMode = state.daydream ? kVREyeTexturesThreeSets : kVREyeTexturesOneSet;
        context->eyeTextureFormat = player != nullptr && !player->use32BitDisplayBuffer ? 4 : 0;
        context->renderFlags = 0;
        const int32_t depth = player != nullptr ? (state.daydream ? player->vrSettings.daydream.depthFormat
                                                                  : player->vrSettings.cardboard.depthFormat)
                                                : 0;
        context->eyeTextureDepthFormat = EyeTextureDepthFormat(depth);
    }

    GoogleVRFrameParameters& p = state.frameParameters;
    // Starts again from defaults, so nothing from an earlier initialisation is carried over. The
    // block is published only once it is complete.
    p = GoogleVRFrameParameters();
    p.api = &state.api;
    p.runtimeHandle = state.runtimeHandle;
    p.daydream = state.daydream;
    // A temporary list and viewports are used to read the eye angles now, so that projection and
    // device info have values before the render side creates its own list. They are destroyed as
    // soon as the angles are copied.
    auto* createList = Entry<void*(void*)>(state.api, GoogleVREntry::kCreateViewportList);
    void* list = createList != nullptr ? createList(state.runtimeHandle) : nullptr;
    if (list != nullptr)
    {
        if (auto* recommended = Entry<void(void*, void*)>(state.api, GoogleVREntry::kGetRecommendedViewports))
            recommended(state.runtimeHandle, list);
        auto* createViewport = Entry<void*(void*)>(state.api, GoogleVREntry::kCreateViewport);
        auto* getItem = Entry<void(const void*, int32_t, void*)>(state.api, GoogleVREntry::kGetViewportListItem);
        auto* fov = Entry<void(const void*, float*)>(state.api, GoogleVREntry::kGetViewportSourceFov);
        auto* destroyViewport = Entry<void(void**)>(state.api, GoogleVREntry::kDestroyViewport);
        for (int32_t eye = 0; eye < 2 && createViewport != nullptr; ++eye)
        {
            void* viewport = createViewport(state.runtimeHandle);
            if (getItem != nullptr)
                getItem(list, eye, viewport);
            if (fov != nullptr)
                fov(viewport, state.frameRecord.eyeFov[eye]);
            if (destroyViewport != nullptr && viewport != nullptr)
                destroyViewport(&viewport);
        }
        if (auto* destroyList = Entry<void(void**)>(state.api, GoogleVREntry::kDestroyViewportList))
            destroyList(&list);
    }
    p.samples = CurrentAntiAliasing();
    // Without player settings the 32-bit buffer is assumed, and with an XR display it is turned
    // off.
    p.use32BitDisplayBuffer = state.xrDisplayActive ? 0 : (player == nullptr || player->use32BitDisplayBuffer ? 1 : 0);
    p.singlePassRequested = player != nullptr && player->m_StereoRenderingPath != kStereoRenderingMultiPass;
    p.xrDisplayActive = state.xrDisplayActive;
    // From here render events find a non-null api and begin to act, so the runtime handle and the
    // other fields must be set by now.
    PublishParameters(p);

    const char* model = ViewerString(state, GoogleVREntry::kGetViewerModel);
    // The id is derived from the viewer's model name, so the same model gives the same id each
    // time. A runtime that reports no model gets the fixed id 9. DaydreamRegisterInputFeatures and
    // the tracking nodes depend on this value.
    context->hmdDeviceId = model != nullptr ? ComputeXXHash32(model, std::strlen(model), kHashSeed) : 9u;
    return true;
}

// Starts from the default settings and overrides three of them. No pointer to the new screen is
// kept here, so its release rests with whoever receives it.
VRSplashScreen* MakeCardboardSplashScreen(VRDevice& device)
{
    VRSplashSettings settings = DefaultVRSplashSettings(true);
    settings.distance = 2.0f;
    settings.fadeTime = 1.5f;
    settings.quitOnEscape = 1;
    return new VRSplashScreen(settings, &device);
}

// True from a successful initialisation until shutdown. A failed initialisation leaves no state
// behind.
bool HasVRDaydreamState()
{
    return g_Daydream != nullptr;
}

// Passing null goes back to the global registry. The pointer is stored and not owned, so the
// registry must outlive its use here. To affect the XR display check, it has to be set before
// VRDaydreamInitialize runs.
void SetVRDaydreamRegistry(PluginInterfaceRegistry* registry)
{
    g_Registry = registry;
}
