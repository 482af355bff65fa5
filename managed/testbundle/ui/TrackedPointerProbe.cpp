/*
 * Steps a simulated XR controller through the input package and reports what the UI makes of it. A
 * key press in Update adds the device once, then flips m_Aimed and has Aim queue a state event
 * holding the new pose. The hover callbacks run separately from that: they tint the Image and log,
 * so an enter or exit line is the UI's answer to a pose queued earlier. The device id, kept in
 * m_DeviceId, is what ties later presses to the same controller.
 */
#include "TrackedPointerProbe.h"

#include "KolviEngine/Camera.h"
#include "KolviEngine/GameObject.h"
#include "KolviEngine/Input.h"
#include "KolviEngine/Time.h"
#include "KolviEngine/Transform.h"
#include "TestLogText.h"
#include "input/Devices/InputDevice.h"
#include "input/Events/InputEvent.h"
#include "input/Events/InputRuntimeClock.h"
#include "input/System/InputPackageApi.h"
#include "input/UI/PointerModel.h"
#include "ui/Image.h"
#include "xk/register.h"

#include <cstring>
#include <vector>

// clang-format off
XK_BEGIN_CLASS(TestBundle::TrackedPointerProbe, "Assembly-CSharp.dll", "", "TrackedPointerProbe", xk::TA_Public)
    XK_IMPLEMENTS(KolviEngine::EventSystems::IPointerEnterHandler)
    XK_IMPLEMENTS(KolviEngine::EventSystems::IPointerExitHandler)
    XK_FIELD(eye, xk::FA_Public)
    XK_FIELD(m_DeviceId, xk::FA_Private)
    XK_FIELD(m_Aimed, xk::FA_Private)
    XK_CTOR()
    XK_METHOD(Start, xk::MA_Private)
    XK_METHOD(Update, xk::MA_Private)
    XK_METHOD(OnPointerEnter, xk::MA_Public | xk::MA_Virtual)
    XK_METHOD(OnPointerExit, xk::MA_Public | xk::MA_Virtual)
XK_END_CLASS()
// clang-format on

namespace TestBundle
{
    namespace kis = KolviEngine::InputSystem;

    namespace
    {
        LogLine& FrameOfProbe(LogLine& line)
        {
            return line.Text(" frame=").Int(KolviEngine::Time::get_frameCount());
        }

        // Does nothing on an object without an Image, so the log lines still appear there without
        // the colour change.
        void Tint(KolviEngine::MonoBehaviour& behaviour, bool over)
        {
            xk::Ref<KolviEngine::UI::Image> image = behaviour.get_gameObject()->GetComponent<KolviEngine::UI::Image>();
            if (image)
                image->set_color(over ? KolviEngine::Color(0, 1, 0, 1) : KolviEngine::Color(0.5f, 0.5f, 0.5f, 1));
        }
    } // namespace

    void TrackedPointerProbe::Start()
    {
        // Zero stands for "no controller yet" and makes the next key press add one. m_Aimed is not
        // set here; the first press aims at the target only when it starts out false.
        m_DeviceId = 0;
        Tint(*this, false);
    }

    void TrackedPointerProbe::Update()
    {
        // T is reached by its distance from A ('t' - 'a' = 19), which relies on the letter key
        // codes being consecutive.
        if (!KolviEngine::Input::GetKeyDown(KolviEngine::KeyCode(int32_t(KolviEngine::KeyCode::A) + ('t' - 'a'))))
            return;
        if (m_DeviceId == 0)
        {
            kis::InputDevice& controller = kis::InputPackage::AddDevice("XRController");
            m_DeviceId = controller.deviceId();
            LogLine line("[Tracked] controller added id=");
            line.Int(m_DeviceId);
            FrameOfProbe(line).Post();
        }
        // Flipped before the call, so from false the presses give true, false, true: at the
        // target, away, at the target.
        m_Aimed = !m_Aimed;
        Aim(m_Aimed);
    }

    void TrackedPointerProbe::Aim(bool atTarget)
    {
        // The device is looked up by id on every call. When it is gone, or no camera is set,
        // nothing is queued or logged, though Update has already flipped m_Aimed.
        kis::InputDevice* controller = kis::InputPackage::GetDeviceById(m_DeviceId);
        xk::Ref<KolviEngine::Camera> camera = eye;
        if (controller == nullptr || !camera)
            return;
        const KolviEngine::Vector3 from = camera->get_transform()->get_position();
        // World-space direction, not normalised: an eye at (0,0,-5) and a target at (2,0,0) give
        // (2,0,5). Away is the world's +Z whichever way the camera faces, so the target must not
        // lie straight along +Z from the eye.
        const KolviEngine::Vector3 toward =
            atTarget ? get_transform()->get_position() - from : KolviEngine::Vector3(0, 0, 1);
        const KolviEngine::Quaternion rotation =
            KolviEngine::Quaternion::LookRotation(toward, KolviEngine::Vector3(0, 1, 0));
        const float position[3] = {from.x, from.y, from.z};
        const float orientation[4] = {rotation.x, rotation.y, rotation.z, rotation.w};

        // One whole state record of the controller with its pose written where its controls read.
        namespace ll = kis::LowLevel;
        const uint32_t stateSize = controller->stateBlock().alignedSizeInBytes();
        // Event header and state share one buffer. The vector starts zeroed, so everything in the
        // record besides the pose is sent as zero.
        std::vector<uint8_t> bytes(ll::StateEvent::kStateOffset + stateSize);
        auto* event = reinterpret_cast<ll::StateEvent*>(bytes.data());
        // The size given covers the header as well as the state, matching the whole buffer.
        event->baseEvent = ll::InputEvent::Make(ll::StateEvent::Type, uint32_t(bytes.size()), m_DeviceId,
                                                kis::InputRuntimeClock::currentTime());
        event->stateFormat = controller->stateBlock().format;
        auto* state = static_cast<uint8_t*>(event->state());
        // The record begins at the device's own state, hence offsets relative to the device root
        // rather than to any larger block.
        std::memcpy(state + controller->GetChildControl("devicePosition").stateOffsetRelativeToDeviceRoot(), position,
                    sizeof(position));
        std::memcpy(state + controller->GetChildControl("deviceRotation").stateOffsetRelativeToDeviceRoot(),
                    orientation, sizeof(orientation));
        kis::InputPackage::QueueEvent(ll::InputEventPtr(&event->baseEvent));
        LogLine line(atTarget ? "[Tracked] aimed at " : "[Tracked] aimed away");
        if (atTarget)
            line.Str(get_gameObject()->get_name());
        FrameOfProbe(line).Post();
    }

    void TrackedPointerProbe::OnPointerEnter(xk::Ref<KolviEngine::EventSystems::PointerEventData> eventData)
    {
        Tint(*this, true);
        xk::Ref<kis::UI::DevicePointerEventData> device = xk::As<kis::UI::DevicePointerEventData>(eventData);
        static const char* const kinds[] = {"None", "MouseOrPen", "Touch", "Tracked"};
        // Event data of another type leaves the cast null and is logged as "None"; a kind outside
        // the table prints "?". The names must stay in the order of the enum's values, as 3 picks
        // "Tracked".
        const int32_t kind = device ? int32_t(device->pointerKind) : 0;
        LogLine line("[Tracked] enter ");
        line.Str(get_gameObject()->get_name())
            .Text(" kind=")
            .Text(kind >= 0 && kind < 4 ? kinds[kind] : "?")
            .Text(" screen=(")
            .Fixed(eventData->position.x, 0)
            .Text(", ")
            .Fixed(eventData->position.y, 0)
            .Text(")");
        FrameOfProbe(line).Post();
    }

    void TrackedPointerProbe::OnPointerExit(xk::Ref<KolviEngine::EventSystems::PointerEventData>)
    {
        Tint(*this, false);
        LogLine line("[Tracked] exit ");
        line.Str(get_gameObject()->get_name());
        FrameOfProbe(line).Post();
    }
} // namespace TestBundle
