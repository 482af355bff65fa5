#pragma once
// XRInputProbe: drives the XR input subsystem from a script. At Start it finds the input
// descriptors through SubsystemManager, creates the first one's subsystem and starts it;
// on frame `poseFrame` it logs the head's and the right hand's poses, then stops the
// subsystem. Devices' connections and tracking nodes are logged as the engine reports them:
//   [XRProbe] start frame=<frame of its Start>
//   [XRInput] descriptors=<n> id=<first id>
//   [XRInput] create failed (when the descriptor gives no subsystem)
//   [XRInput] started running=<bool>
//   [XRInput] connected device=<id> / disconnected device=<id>
//   [XRInput] node added node=<n> device=<id> / node removed ... / tracking acquired ... / tracking lost ...
//   [XRInput] head frame=<n> position=<x> <y> <z> rotation=<x> <y> <z> <w>
//   [XRInput] right hand frame=<n> position=<x> <y> <z>
//   [XRInput] stopped running=<bool>
// It also creates and starts the session subsystem and logs its tracking-state changes:
//   [XRSession] started running=<bool>
//   [XRSession] tracking state=<n> frame=<frame>
// and the gesture and experience subsystems:
//   [XRGesture] tapped byte=<first byte> frame=<frame>
//   [XRExperience] boundary changed frame=<frame>
// and the camera, depth, plane and meshing subsystems, logging the first frame and point
// cloud each reports, and each plane added:
//   [XRCamera] first frame frame=<frame> / [XRDepth] first point cloud frame=<frame>
//   [XRPlane] added id=<first half> alignment=<n> size=<w> <h> frame=<frame>
//   [XRMesh] started running=<bool>
//   [XRDisplay] started running=<bool>
// and, at Start when XRPROBE_MIRROR_VIEW_MODE names one, the mirror view mode it sets (the
// mode the device then answers):
//   [XRMirror] view mode=<n>
// and, subscribed at Awake, the VR device the engine loaded:
//   [XRDevice] loaded name=<device name>
// and, at frame 5 while the display runs, a stereo screen capture of each eye:
//   [XRCapture] eye=<left|right> size=<w>x<h> red=<first>-<last> (the cube on the middle row)
// and, at frames 4 and 7, the camera's world position and the tracked centre eye's:
//   [XRTracking] frame=<n> camera=<x> <y> <z> centre=<x> <y> <z>

#include "KolviEngine/MonoBehaviour.h"
#include "KolviEngine/XRGesture.h"
#include "KolviEngine/XRInput.h"
#include "KolviEngine/XRSensing.h"
#include "KolviEngine/XRSession.h"
#include "KolviEngine/XRTrackables.h"

namespace TestBundle
{
    using xk::Ref;

    class XRInputProbe : public KolviEngine::MonoBehaviour
    {
        XK_CLASS(XRInputProbe, KolviEngine::MonoBehaviour)
      public:
        int32_t poseFrame = 10;
        void Awake();
        void Start();
        void Update();

      private:
        Ref<KolviEngine::XR::XRInputSubsystem> m_Input;
        Ref<KolviEngine::Experimental::XR::XRSessionSubsystem> m_Session;
        Ref<KolviEngine::Experimental::XR::XRGestureSubsystem> m_Gesture;
        Ref<KolviEngine::Experimental::XR::XRExperienceSubsystem> m_Experience;
        Ref<KolviEngine::Experimental::XR::XRCameraSubsystem> m_Camera;
        Ref<KolviEngine::Experimental::XR::XRDepthSubsystem> m_Depth;
        Ref<KolviEngine::Experimental::XR::XRPlaneSubsystem> m_Plane;
        Ref<KolviEngine::Experimental::XR::XRMeshSubsystem> m_Mesh;
        Ref<KolviEngine::Experimental::XR::XRDisplaySubsystem> m_Display;
    };
} // namespace TestBundle
