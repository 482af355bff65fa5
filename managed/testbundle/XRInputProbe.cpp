/*
 * Exercises the engine's XR subsystems and logs what they report. Awake and Start attach free
 * functions as event handlers, then Start creates and starts a subsystem of each kind for which a
 * descriptor exists, with input last. From then on the handlers log events as they arrive, while
 * Update samples tracking, eye captures and poses at particular frame numbers. The subsystem
 * references are kept in members, and a null one means that this kind wasn't available, so its
 * later steps are skipped.
 */
#include "XRInputProbe.h"

#include "KolviEngine/Camera.h"
#include "KolviEngine/GameObject.h"
#include "KolviEngine/ScreenCapture.h"
#include "KolviEngine/Texture.h"
#include "KolviEngine/Time.h"
#include "KolviEngine/Transform.h"
#include "KolviEngine/XRDevice.h"
#include "KolviEngine/XRSettings.h"
#include "TestLogText.h"
#include "xk/register.h"

#include <cstdlib>
#include <utility>

// clang-format off
XK_BEGIN_CLASS(TestBundle::XRInputProbe, "Assembly-CSharp.dll", "", "XRInputProbe", xk::TA_Public)
    XK_FIELD(poseFrame, xk::FA_Public)
    XK_FIELD(m_Input, xk::FA_Private)
    XK_FIELD(m_Session, xk::FA_Private)
    XK_FIELD(m_Gesture, xk::FA_Private)
    XK_FIELD(m_Experience, xk::FA_Private)
    XK_FIELD(m_Camera, xk::FA_Private)
    XK_FIELD(m_Depth, xk::FA_Private)
    XK_FIELD(m_Plane, xk::FA_Private)
    XK_FIELD(m_Mesh, xk::FA_Private)
    XK_FIELD(m_Display, xk::FA_Private)
    XK_CTOR()
    XK_METHOD(Awake, xk::MA_Private)
    XK_METHOD(Start, xk::MA_Private)
    XK_METHOD(Update, xk::MA_Private)
XK_END_CLASS()
// clang-format on

namespace TestBundle
{
    using namespace KolviEngine::XR;

    namespace
    {
        // Common body of the connected and disconnected handlers, which differ only in the flag
        // they pass.
        void LogDevice(bool connected, InputDevice device)
        {
            LogLine(connected ? "[XRInput] connected device=" : "[XRInput] disconnected device=")
                .Int(int64_t(device.m_DeviceId))
                .Post();
        }
        // A stereo capture of one eye: its size and the red cube's first and last pixel on
        // the middle row.
        void LogEyeCapture(const char* eye, KolviEngine::ScreenCapture::StereoScreenCaptureMode mode)
        {
            // Update calls this once for each eye, and each call gets and destroys its own
            // texture.
            Ref<KolviEngine::Texture2D> texture = KolviEngine::ScreenCapture::CaptureScreenshotAsTexture(mode);
            LogLine line("[XRCapture] eye=");
            line.Text(eye);
            if (!texture.raw())
            {
                line.Text(" none").Post();
                return;
            }
            const int32_t width = texture->get_width(), height = texture->get_height();
            // -1 means that no red pixel was found. In an 8 pixel wide row with red at x = 3, 4
            // and 5 the line ends "red=3-5"; with no red at all it ends "red=-1--1".
            int32_t first = -1, last = -1;
            for (int32_t x = 0; x < width; ++x)
            {
                const KolviEngine::Color c = texture->GetPixel(x, height / 2);
                // Requires strong red together with weak green and blue: (1, 0, 0) passes, while
                // white (1, 1, 1) fails on green. Shading that pulls red down to 0.8 or lower
                // takes the pixel out of the measured span.
                if (c.r > 0.8f && c.g < 0.25f && c.b < 0.25f)
                {
                    // first is set once, whereas last moves on with every hit, so a gap between
                    // two red areas is not visible in the result.
                    if (first < 0)
                        first = x;
                    last = x;
                }
            }
            line.Text(" size=").Int(width).Text("x").Int(height).Text(" red=").Int(first).Text("-").Int(last).Post();
            // The pixels are read and the line is posted by now; the texture is used only for this
            // measurement.
            KolviEngine::Object::Destroy(texture);
        }
        void AppendXRProbeVector(LogLine& line, const KolviEngine::Vector3& v)
        {
            line.Fixed(v.x, 4).Text(" ").Fixed(v.y, 4).Text(" ").Fixed(v.z, 4);
        }
        // Where the scene's one camera stands and where the tracking puts the centre eye.
        void LogXRTracking(int32_t frame)
        {
            // With no camera there is nothing to compare, so no line is logged for this frame.
            if (KolviEngine::Camera::get_allCamerasCount() < 1)
                return;
            // One slot is enough for a scene with a single camera, and slot 0 is the only one
            // read.
            Ref<xk::Array<Ref<KolviEngine::Camera>>> cameras = xk::Array<Ref<KolviEngine::Camera>>::New(1);
            KolviEngine::Camera::GetAllCameras(cameras);
            Ref<KolviEngine::Camera> camera = cameras->data()[0];
            if (!camera.raw())
                return;
            LogLine line("[XRTracking] frame=");
            line.Int(frame).Text(" camera=");
            // The first triple is the camera's position in the world, the second is what tracking
            // reports for the centre eye. Four decimals are kept in both, so the two can be
            // compared digit by digit.
            AppendXRProbeVector(line, camera->get_transform()->get_position());
            line.Text(" centre=");
            AppendXRProbeVector(line, InputTracking::GetLocalPosition(XRNode::CenterEye));
            line.Post();
        }
        void XRProbeDeviceLoaded(Ref<System::String> name)
        {
            LogLine("[XRDevice] loaded name=").Str(name).Post();
        }
        void XRProbeConnected(InputDevice device)
        {
            LogDevice(true, device);
        }
        void XRProbeDisconnected(InputDevice device)
        {
            LogDevice(false, device);
        }
        // Shared by the four node handlers below. The node type is logged as its enum number, and
        // the id links the line to a device.
        void LogNode(const char* what, XRNodeState state)
        {
            LogLine("[XRInput] ")
                .Text(what)
                .Text(" node=")
                .Int(int32_t(state.m_Type))
                .Text(" device=")
                .Int(int64_t(state.m_UniqueID))
                .Post();
        }
        void XRProbeNodeAdded(XRNodeState state)
        {
            LogNode("node added", state);
        }
        void XRProbeNodeRemoved(XRNodeState state)
        {
            LogNode("node removed", state);
        }
        void XRProbeTrackingAcquired(XRNodeState state)
        {
            LogNode("tracking acquired", state);
        }
        void XRProbeTrackingLost(XRNodeState state)
        {
            LogNode("tracking lost", state);
        }
        void XRProbeTapped(KolviEngine::Experimental::XR::GestureTappedEvent tap)
        {
            LogLine("[XRGesture] tapped byte=")
                .Int(tap.get_firstByte())
                .Text(" frame=")
                .Int(KolviEngine::Time::get_frameCount())
                .Post();
        }
        void XRProbeBoundary()
        {
            LogLine("[XRExperience] boundary changed frame=").Int(KolviEngine::Time::get_frameCount()).Post();
        }
        void XRProbeSessionState(KolviEngine::Experimental::XR::SessionTrackingStateChangedEventArgs args)
        {
            LogLine("[XRSession] tracking state=")
                .Int(int32_t(args.get_NewState()))
                .Text(" frame=")
                .Int(KolviEngine::Time::get_frameCount())
                .Post();
        }
        // These flags belong to the process and not to a probe, and nothing here resets them. Once
        // the first camera frame or point cloud has been logged, later ones are dropped, also for
        // another probe.
        bool g_CameraSeen = false;
        bool g_DepthSeen = false;
        void XRProbeCameraFrame(KolviEngine::Experimental::XR::FrameReceivedEventArgs)
        {
            if (g_CameraSeen)
                return;
            // Set before logging, so that the events which follow return at the test above.
            g_CameraSeen = true;
            LogLine("[XRCamera] first frame frame=").Int(KolviEngine::Time::get_frameCount()).Post();
        }
        void XRProbePointCloud(KolviEngine::Experimental::XR::PointCloudUpdatedEventArgs)
        {
            if (g_DepthSeen)
                return;
            g_DepthSeen = true;
            LogLine("[XRDepth] first point cloud frame=").Int(KolviEngine::Time::get_frameCount()).Post();
        }
        void XRProbePlaneAdded(KolviEngine::Experimental::XR::PlaneAddedEventArgs args)
        {
            // Only the first half of the plane's id is logged, so two planes that differ only in
            // the other half would show the same id.
            KolviEngine::Experimental::XR::BoundedPlane plane = args.get_Plane();
            LogLine("[XRPlane] added id=")
                .Int(int64_t(plane.get_Id().m_SubId1))
                .Text(" alignment=")
                .Int(int32_t(plane.get_Alignment()))
                .Text(" size=")
                .Fixed(plane.get_Size().x, 2)
                .Text(" ")
                .Fixed(plane.get_Size().y, 2)
                .Text(" frame=")
                .Int(KolviEngine::Time::get_frameCount())
                .Post();
        }

        // The first descriptor of a kind through SubsystemManager, made into its subsystem.
        template <class Descriptor> auto CreateFirst() -> decltype(std::declval<Descriptor&>().Create())
        {
            // The return type is taken from the descriptor's own Create, so one template serves
            // every kind of subsystem. An empty descriptor list gives a null reference, which is
            // why callers test raw() before they attach handlers or call Start.
            auto descriptors = xk::New<xk::List<Ref<Descriptor>>>();
            KolviEngine::SubsystemManager::GetSubsystemDescriptors(descriptors);
            if (descriptors->get_Count() == 0)
                return {};
            return descriptors->get_Item(0)->Create();
        }
    } // namespace

    // The engine tells of its VR device in the first frame's early update, before Start.
    void XRInputProbe::Awake()
    {
        XRDevice::deviceLoaded = xk::MakeDelegate<System::Action1<Ref<System::String>>>(&XRProbeDeviceLoaded);
    }

    void XRInputProbe::Start()
    {
        // The frame number logged here gives a reference point for the frame numbers in the event
        // lines.
        LogLine("[XRProbe] start frame=").Int(KolviEngine::Time::get_frameCount()).Post();
        // The device and node handlers are attached ahead of every subsystem start in this method,
        // so that events raised by a start find them in place.
        InputDevices::deviceConnected = xk::MakeDelegate<System::Action1<InputDevice>>(&XRProbeConnected);
        InputDevices::deviceDisconnected = xk::MakeDelegate<System::Action1<InputDevice>>(&XRProbeDisconnected);
        InputTracking::nodeAdded = xk::MakeDelegate<System::Action1<XRNodeState>>(&XRProbeNodeAdded);
        InputTracking::nodeRemoved = xk::MakeDelegate<System::Action1<XRNodeState>>(&XRProbeNodeRemoved);
        InputTracking::trackingAcquired = xk::MakeDelegate<System::Action1<XRNodeState>>(&XRProbeTrackingAcquired);
        InputTracking::trackingLost = xk::MakeDelegate<System::Action1<XRNodeState>>(&XRProbeTrackingLost);

        using namespace KolviEngine::Experimental::XR;
        // Does the same as CreateFirst, written out: list the descriptors, take the first, create
        // its subsystem. With an empty list m_Session stays null and the block below is skipped.
        auto sessions = xk::New<xk::List<Ref<XRSessionSubsystemDescriptor>>>();
        KolviEngine::SubsystemManager::GetSubsystemDescriptors(sessions);
        if (sessions->get_Count() > 0)
            m_Session = sessions->get_Item(0)->Create();
        if (m_Session.raw())
        {
            // The handler goes on before Start; the other way round, a state change raised while
            // starting would go unlogged.
            m_Session->TrackingStateChanged =
                xk::MakeDelegate<System::Action1<SessionTrackingStateChangedEventArgs>>(&XRProbeSessionState);
            m_Session->Start();
            LogLine("[XRSession] started running=").Bool(m_Session->get_running()).Post();
        }

        auto gestures = xk::New<xk::List<Ref<XRGestureSubsystemDescriptor>>>();
        KolviEngine::SubsystemManager::GetSubsystemDescriptors(gestures);
        if (gestures->get_Count() > 0)
            m_Gesture = gestures->get_Item(0)->Create();
        // Gestures have no "started" line; the log shows this subsystem only when a tap arrives.
        if (m_Gesture.raw())
        {
            m_Gesture->TappedChanged = xk::MakeDelegate<System::Action1<GestureTappedEvent>>(&XRProbeTapped);
            m_Gesture->Start();
        }
        auto experiences = xk::New<xk::List<Ref<XRExperienceSubsystemDescriptor>>>();
        KolviEngine::SubsystemManager::GetSubsystemDescriptors(experiences);
        if (experiences->get_Count() > 0)
            m_Experience = experiences->get_Item(0)->Create();
        // As with gestures, only the event is logged, so a silent log does not tell whether a
        // subsystem was created.
        if (m_Experience.raw())
        {
            m_Experience->BoundaryChanged = xk::MakeDelegate<System::Action>(&XRProbeBoundary);
            m_Experience->Start();
        }

        // From here on CreateFirst does the lookup. Camera, depth and plane follow one pattern:
        // create, test for null, attach the handler, then start.
        m_Camera = CreateFirst<XRCameraSubsystemDescriptor>();
        if (m_Camera.raw())
        {
            m_Camera->FrameReceived = xk::MakeDelegate<System::Action1<FrameReceivedEventArgs>>(&XRProbeCameraFrame);
            m_Camera->Start();
        }
        m_Depth = CreateFirst<XRDepthSubsystemDescriptor>();
        if (m_Depth.raw())
        {
            m_Depth->PointCloudUpdated =
                xk::MakeDelegate<System::Action1<PointCloudUpdatedEventArgs>>(&XRProbePointCloud);
            m_Depth->Start();
        }
        m_Plane = CreateFirst<XRPlaneSubsystemDescriptor>();
        if (m_Plane.raw())
        {
            m_Plane->PlaneAdded = xk::MakeDelegate<System::Action1<PlaneAddedEventArgs>>(&XRProbePlaneAdded);
            m_Plane->Start();
        }
        // No mesh event is attached, so the running state right after Start is all that is logged
        // about meshing.
        m_Mesh = CreateFirst<XRMeshSubsystemDescriptor>();
        if (m_Mesh.raw())
        {
            m_Mesh->Start();
            LogLine("[XRMesh] started running=").Bool(m_Mesh->get_running()).Post();
        }

        // The test asks for a mirror of the eyes other than the device's own.
        if (const char* mirror = std::getenv("XRPROBE_MIRROR_VIEW_MODE"))
        {
            // The mode is set before the display subsystem starts. It is read back for the log
            // instead of repeating the request, so a device that settles on another mode shows up.
            // Text that isn't a number becomes 0 through atoi.
            XRSettings::set_mirrorViewMode(XRMirrorViewMode(std::atoi(mirror)));
            LogLine("[XRMirror] view mode=").Int(int32_t(XRSettings::get_mirrorViewMode())).Post();
        }

        // Update uses m_Display as its condition for the eye captures, so without a display
        // descriptor no capture lines appear.
        m_Display = CreateFirst<XRDisplaySubsystemDescriptor>();
        if (m_Display.raw())
        {
            m_Display->Start();
            LogLine("[XRDisplay] started running=").Bool(m_Display->get_running()).Post();
        }

        // The list is handled here directly because its count and first id are logged too, which
        // CreateFirst would not give.
        auto descriptors = xk::New<xk::List<Ref<XRInputSubsystemDescriptor>>>();
        KolviEngine::SubsystemManager::GetSubsystemDescriptors(descriptors);
        LogLine line("[XRInput] descriptors=");
        line.Int(descriptors->get_Count());
        if (descriptors->get_Count() == 0)
        {
            // Ends the line after the count, giving "descriptors=0". Input is the last step of
            // Start, so returning here or below skips nothing else; a step added after this part
            // would be skipped.
            line.Post();
            return;
        }
        line.Text(" id=").Str(descriptors->get_Item(0)->get_id()).Post();
        m_Input = descriptors->get_Item(0)->Create();
        if (!m_Input.raw())
        {
            LogLine("[XRInput] create failed").Post();
            return;
        }
        m_Input->Start();
        LogLine("[XRInput] started running=").Bool(m_Input->get_running()).Post();
    }

    void XRInputProbe::Update()
    {
        const int32_t frame = KolviEngine::Time::get_frameCount();
        // These samples need neither the input nor the display subsystem. Taking two frames shows
        // whether the camera and the tracked eye move between them.
        if (frame == 4 || frame == 7)
            LogXRTracking(frame);
        if (frame == 5 && m_Display.raw())
        {
            using Mode = KolviEngine::ScreenCapture::StereoScreenCaptureMode;
            LogEyeCapture("left", Mode::LeftEye);
            LogEyeCapture("right", Mode::RightEye);
        }
        // Everything below runs on one exact frame and needs a created input subsystem. The frame
        // is compared for equality, so a poseFrame that has passed before the first Update gives
        // no pose lines. Steps that should run on other frames belong above this test.
        if (frame != poseFrame || !m_Input.raw())
            return;
        // Head and hand poses are both read while the input subsystem has not yet been stopped by
        // this probe; keep new pose reads above the Stop call.
        const KolviEngine::Vector3 head = InputTracking::GetLocalPosition(XRNode::Head);
        const KolviEngine::Quaternion turn = InputTracking::GetLocalRotation(XRNode::Head);
        LogLine("[XRInput] head frame=")
            .Int(frame)
            .Text(" position=")
            .Fixed(head.x, 5)
            .Text(" ")
            .Fixed(head.y, 5)
            .Text(" ")
            .Fixed(head.z, 5)
            .Text(" rotation=")
            .Fixed(turn.x, 5)
            .Text(" ")
            .Fixed(turn.y, 5)
            .Text(" ")
            .Fixed(turn.z, 5)
            .Text(" ")
            .Fixed(turn.w, 5)
            .Post();
        const KolviEngine::Vector3 hand = InputTracking::GetLocalPosition(XRNode::RightHand);
        LogLine("[XRInput] right hand frame=")
            .Int(frame)
            .Text(" position=")
            .Fixed(hand.x, 5)
            .Text(" ")
            .Fixed(hand.y, 5)
            .Text(" ")
            .Fixed(hand.z, 5)
            .Post();
        // m_Input keeps its reference after the stop so that the running state can be logged; the
        // frame test above prevents a second stop on later frames.
        m_Input->Stop();
        LogLine("[XRInput] stopped running=").Bool(m_Input->get_running()).Post();
    }
} // namespace TestBundle
