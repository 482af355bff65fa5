/*
 * Registers the control behaviours with the runtime and forwards their engine messages to plain
 * logic objects in the auxiliary namespace. For the press button, stick, pad and tilt, OnEnable
 * finds or makes the logic under the behaviour's address and copies the serialised fields into it;
 * later messages look that entry up and do nothing when there is none, and OnDestroy erases it.
 * The bridge, scroll bar and controls root keep no entry and reach their logic afresh on each
 * call. The first call of Host() gives the shared InputRouter its engine, so the bridge, scroll
 * bar and log call it before they use the router.
 */
#include "app/auxiliary/virtualinput/behaviours/ControlBehaviours.h"

#include "KolviEngine/Debug.h"
#include "KolviEngine/Input.h"
#include "KolviEngine/Screen.h"
#include "KolviEngine/Time.h"
#include "KolviEngine/Touch.h"
#include "KolviEngine/Transform.h"
#include "app/auxiliary/logviewer/behaviours/ViewerText.h"
#include "app/auxiliary/virtualinput/OnScreenControls.h"
#include "KolviEngine/GameObject.h"
#include "ui/EventSystems/EventData.h"
#include "ui/EventSystems/EventSystem.h"
#include "ui/EventSystems/StandaloneInputModule.h"
#include "xk/register.h"

#include <cstdio>
#include <initializer_list>
#include <memory>
#include <unordered_map>

// clang-format off
XK_BEGIN_CLASS(VirtualInputBehaviours::AxisPressButton, "Assembly-CSharp.dll", "", "AxisPressButton", xk::TA_Public)
    XK_IMPLEMENTS(KolviEngine::EventSystems::IPointerDownHandler)
    XK_IMPLEMENTS(KolviEngine::EventSystems::IPointerUpHandler)
    XK_CTOR()
    XK_FIELD(channelName, xk::FA_Public)
    XK_FIELD(targetValue, xk::FA_Public)
    XK_FIELD(approachRate, xk::FA_Public)
    XK_METHOD(OnEnable, xk::MA_Private)
    XK_METHOD(OnDisable, xk::MA_Private)
    XK_METHOD(OnDestroy, xk::MA_Private)
    XK_METHOD(OnPointerDown, xk::MA_Public | xk::MA_Virtual)
    XK_METHOD(OnPointerUp, xk::MA_Public | xk::MA_Virtual)
    XK_METHOD(FindPartner, xk::MA_Public)
XK_END_CLASS()

XK_BEGIN_CLASS(VirtualInputBehaviours::EventButtonBridge, "Assembly-CSharp.dll", "", "EventButtonBridge", xk::TA_Public)
    XK_CTOR()
    XK_FIELD(inputName, xk::FA_Public)
    XK_METHOD(OnPress, xk::MA_Public)
    XK_METHOD(OnRelease, xk::MA_Public)
    XK_METHOD(OnAxisPositive, xk::MA_Public)
    XK_METHOD(OnAxisNeutral, xk::MA_Public)
    XK_METHOD(OnAxisNegative, xk::MA_Public)
XK_END_CLASS()

XK_BEGIN_CLASS(VirtualInputBehaviours::DragStick, "Assembly-CSharp.dll", "", "DragStick", xk::TA_Public)
    XK_IMPLEMENTS(KolviEngine::EventSystems::IPointerDownHandler)
    XK_IMPLEMENTS(KolviEngine::EventSystems::IPointerUpHandler)
    XK_IMPLEMENTS(KolviEngine::EventSystems::IDragHandler)
    XK_CTOR()
    XK_FIELD(reach, xk::FA_Public)
    XK_FIELD(channelsUsed, xk::FA_Public)
    XK_FIELD(xChannel, xk::FA_Public)
    XK_FIELD(yChannel, xk::FA_Public)
    XK_METHOD(OnEnable, xk::MA_Private)
    XK_METHOD(Start, xk::MA_Private)
    XK_METHOD(OnDisable, xk::MA_Private)
    XK_METHOD(OnDestroy, xk::MA_Private)
    XK_METHOD(OnPointerDown, xk::MA_Public | xk::MA_Virtual)
    XK_METHOD(OnDrag, xk::MA_Public | xk::MA_Virtual)
    XK_METHOD(OnPointerUp, xk::MA_Public | xk::MA_Virtual)
XK_END_CLASS()

XK_BEGIN_CLASS(VirtualInputBehaviours::SwipePad, "Assembly-CSharp.dll", "", "SwipePad", xk::TA_Public)
    XK_IMPLEMENTS(KolviEngine::EventSystems::IPointerDownHandler)
    XK_IMPLEMENTS(KolviEngine::EventSystems::IPointerUpHandler)
    XK_CTOR()
    XK_FIELD(channelsUsed, xk::FA_Public)
    XK_FIELD(padStyle, xk::FA_Public)
    XK_FIELD(xChannel, xk::FA_Public)
    XK_FIELD(yChannel, xk::FA_Public)
    XK_FIELD(xGain, xk::FA_Public)
    XK_FIELD(yGain, xk::FA_Public)
    XK_METHOD(OnEnable, xk::MA_Private)
    XK_METHOD(Start, xk::MA_Private)
    XK_METHOD(Update, xk::MA_Private)
    XK_METHOD(OnDisable, xk::MA_Private)
    XK_METHOD(OnDestroy, xk::MA_Private)
    XK_METHOD(OnPointerDown, xk::MA_Public | xk::MA_Virtual)
    XK_METHOD(OnPointerUp, xk::MA_Public | xk::MA_Virtual)
XK_END_CLASS()

XK_BEGIN_CLASS(VirtualInputBehaviours::ScrollbarAxis, "Assembly-CSharp.dll", "", "ScrollbarAxis", xk::TA_Public)
    XK_CTOR()
    XK_FIELD(channelName, xk::FA_Public)
    XK_METHOD(OnScrollValue, xk::MA_Public)
XK_END_CLASS()

XK_BEGIN_CLASS(VirtualInputBehaviours::TiltDelivery, "Assembly-CSharp.dll", "", "TiltDelivery", xk::TA_Public | xk::TA_Serializable)
    XK_CTOR()
    XK_FIELD(outputKind, xk::FA_Public)
    XK_FIELD(channelName, xk::FA_Public)
XK_END_CLASS()

XK_BEGIN_CLASS(VirtualInputBehaviours::TiltSteering, "Assembly-CSharp.dll", "", "TiltSteering", xk::TA_Public)
    XK_CTOR()
    XK_FIELD(delivery, xk::FA_Public)
    XK_FIELD(tiltSense, xk::FA_Public)
    XK_FIELD(fullLeanDegrees, xk::FA_Public)
    XK_FIELD(restOffsetDegrees, xk::FA_Public)
    XK_METHOD(OnEnable, xk::MA_Private)
    XK_METHOD(Update, xk::MA_Private)
    XK_METHOD(OnDisable, xk::MA_Private)
    XK_METHOD(OnDestroy, xk::MA_Private)
XK_END_CLASS()

XK_BEGIN_CLASS(VirtualInputBehaviours::TouchControlsRoot, "Assembly-CSharp.dll", "", "TouchControlsRoot", xk::TA_Public)
    XK_CTOR()
    XK_METHOD(OnEnable, xk::MA_Private)
    XK_METHOD(Start, xk::MA_Private)
    XK_METHOD(ApplyControlsSetting, xk::MA_Public)
    XK_METHOD(SetControlsActive, xk::MA_Public)
XK_END_CLASS()

XK_BEGIN_CLASS(VirtualInputBehaviours::VirtualInputLog, "Assembly-CSharp.dll", "", "VirtualInputLog", xk::TA_Public)
    XK_CTOR()
    XK_FIELD(axes, xk::FA_Public)
    XK_FIELD(buttons, xk::FA_Public)
    XK_FIELD(shownAxes, xk::FA_Private | xk::FA_NotSerialized)
    XK_FIELD(shownButtons, xk::FA_Private | xk::FA_NotSerialized)
    XK_METHOD(Update, xk::MA_Private)
XK_END_CLASS()
// clang-format on

namespace VirtualInputBehaviours
{
    using namespace KolviEngine;
    using Auxiliary::ViewerText;
    using Auxiliary::ViewerUtf8;

    namespace
    {
        // The router's view of the engine.
        class PlayerInputEngine final : public auxiliary::InputEngine
        {
          public:
            int32_t FrameCount() override { return Time::get_frameCount(); }
            void LogError(const std::string& text) override { Debug::LogError(ViewerText(text)); }
            float GetAxis(const std::string& name) override { return Input::GetAxis(ViewerText(name)); }
            float GetAxisRaw(const std::string& name) override { return Input::GetAxisRaw(ViewerText(name)); }
            bool GetButton(const std::string& name) override { return Input::GetButton(ViewerText(name)); }
            bool GetButtonDown(const std::string& name) override { return Input::GetButtonDown(ViewerText(name)); }
            bool GetButtonUp(const std::string& name) override { return Input::GetButtonUp(ViewerText(name)); }
            Vector3f MousePosition() override
            {
                const Vector3 p = Input::get_mousePosition();
                return Vector3f(p.x, p.y, p.z);
            }
        };

        // The key is the behaviour's bare address and keeps no reference to it, so OnDestroy has
        // to erase the entry: a later behaviour at the same address would otherwise inherit the
        // old logic and its state. The unique_ptr keeps each logic object at a fixed address while
        // the table grows, which partner pointers and the links between a state's members depend
        // on.
        template <class Logic> using LogicTable = std::unordered_map<const void*, std::unique_ptr<Logic>>;

        LogicTable<auxiliary::AxisPressButton>& PressButtons()
        {
            static LogicTable<auxiliary::AxisPressButton> table;
            return table;
        }

        // The controls' view of the engine.
        class PlayerControlsHost final : public auxiliary::ControlsHost
        {
          public:
            float DeltaTime() override { return Time::get_deltaTime(); }
            int32_t TouchCount() override { return Input::get_touchCount(); }
            Vector2f TouchPosition(int32_t index) override
            {
                const Vector2 p = Input::GetTouch(index).get_position();
                return Vector2f(p.x, p.y);
            }
            Vector3f Acceleration() override
            {
                const Vector3 a = Input::get_acceleration();
                return Vector3f(a.x, a.y, a.z);
            }
            float ScreenWidth() override { return float(Screen::get_width()); }
            // In the engine's order of the loaded behaviours.
            std::vector<auxiliary::AxisPressButton*> AllPressButtons() override
            {
                std::vector<auxiliary::AxisPressButton*> out;
                // The engine's list sets the order and the table supplies the logic; walking the
                // table alone would give an unspecified order.
                Ref<xk::Array<Ref<VirtualInputBehaviours::AxisPressButton>>> all =
                    KolviEngine::Object::FindObjectsOfType<VirtualInputBehaviours::AxisPressButton>();
                // A null array ends the loop at once and gives an empty result.
                for (int32_t i = 0; all && i < all->get_Length(); ++i)
                {
                    // Looks for the same address that OnEnable stored as `this`. A button that has
                    // not been enabled yet has no entry and is left out.
                    auto found = PressButtons().find((*all)[i].raw());
                    if (found != PressButtons().end())
                        out.push_back(found->second.get());
                }
                return out;
            }
        };

        // Gives the one host that the controls share. The engine and the host are function-local
        // statics, so pointers and references to them stay valid while the program runs.
        PlayerControlsHost& Host()
        {
            static PlayerInputEngine engine;
            static PlayerControlsHost host;
            // The comma expression makes SetEngine part of a static's initialisation, so it runs
            // on the first call and is skipped on later ones.
            static const bool routed = (auxiliary::InputRouter::SetEngine(&engine), true);
            (void)routed;
            return host;
        }

        // The constructors set default names too, but a scene can replace them with an empty one,
        // so the name is checked again at enable.
        std::string ChannelOr(const Ref<System::String>& name, const char* fallback)
        {
            const std::string text = ViewerUtf8(name);
            return text.empty() ? std::string(fallback) : text;
        }

        Vector3f ToVector3f(const Vector3& v)
        {
            return Vector3f(v.x, v.y, v.z);
        }

        void MoveObjectTo(const Ref<Transform>& t, const Vector3f& target)
        {
            t->set_position(Vector3(target.x, target.y, target.z));
        }

        // The stick moves its object: its logic works on a copy of the position that the
        // behaviour reads before and writes back after each event.
        struct StickState
        {
            // Has to stay above `stick`: members are built in order of declaration, and the stick
            // is bound to this position. For the same reason a StickState must not be copied or
            // moved, as the new stick would still work on the old position.
            Vector3f position;
            auxiliary::DragStick stick{position};
        };

        LogicTable<StickState>& Sticks()
        {
            static LogicTable<StickState> table;
            return table;
        }

        // Arranged like StickState, but the position flows one way: SwipePad::Start fills it in
        // and nothing here writes it back to the object.
        struct PadState
        {
            Vector3f imagePosition;
            auxiliary::SwipePad pad;
            // Calling Host() here also sets the router's engine, which is why SwipePad::OnEnable
            // does not call it separately.
            PadState() : pad(Host(), imagePosition) {}
        };

        LogicTable<PadState>& Pads()
        {
            static LogicTable<PadState> table;
            return table;
        }

        LogicTable<auxiliary::TiltSteering>& Tilts()
        {
            static LogicTable<auxiliary::TiltSteering> table;
            return table;
        }

        // A serialised enumeration value as its member; another number is the member `fallback`.
        template <class E> E MemberOr(int32_t value, std::initializer_list<E> members, E fallback)
        {
            // Compares against the listed members instead of casting, so a number that belongs to
            // none of them cannot reach the logic as an enumeration value. A new member has to be
            // added to the caller's list too, or it reads as the fallback.
            for (E member : members)
                if (int32_t(member) == value)
                    return member;
            return fallback;
        }

        // Shared by the stick and the pad, so the same channelsUsed number means the same axes in
        // both; an unlisted one drives both axes.
        auxiliary::StickAxes StickAxesOf(int32_t value)
        {
            using auxiliary::StickAxes;
            return MemberOr(value, {StickAxes::XAndY, StickAxes::XOnly, StickAxes::YOnly}, StickAxes::XAndY);
        }

        // The scene around a TouchControlsRoot: its object's direct children and the scene's
        // UI event system.
        class PlayerControlsRootScene final : public auxiliary::ControlsRootScene
        {
          public:
            // In the initialiser the parameter hides the member of the same name, so the move
            // takes from the argument.
            explicit PlayerControlsRootScene(Ref<Transform> root) : root(std::move(root)) {}
            int32_t ChildCount() override { return root->get_childCount(); }
            void SetChildActive(int32_t index, bool active) override
            {
                // Switches the child's object and not the root's own, so the behaviour on the root
                // can still switch the children on again later.
                root->GetChild(index)->get_gameObject()->SetActive(active);
            }
            bool HasEventSystem() override
            {
                // Any event system found counts, not just one made by MakeEventSystem.
                return bool(KolviEngine::Object::FindObjectOfType<EventSystems::EventSystem>());
            }
            void MakeEventSystem(const std::string& name) override
            {
                Ref<GameObject> made = xk::New<GameObject>(ViewerText(name));
                made->AddComponent<EventSystems::EventSystem>();
                made->AddComponent<EventSystems::StandaloneInputModule>();
                Debug::Log(ViewerText("[VirtualInput] made the event system \"" + name + "\""));
            }

          private:
            Ref<Transform> root;
        };

        // Looks up without inserting, unlike the operator[] in the OnEnable methods: a message
        // before the first enable or after OnDestroy gets nullptr and leaves no empty entry
        // behind. The table still owns the result, which is valid until the entry is erased.
        template <class Logic> Logic* Find(LogicTable<Logic>& table, const void* self)
        {
            auto found = table.find(self);
            return found == table.end() ? nullptr : found->second.get();
        }
    } // namespace

    // ---- press button

    void AxisPressButton::ctor()
    {
        MonoBehaviour::ctor();
        channelName = ViewerText(auxiliary::kDefaultHorizontalAxis);
    }

    // The logic outlives a disable, so a second enable continues with the same object and just
    // refreshes its settings. A field changed while the button is enabled reaches the logic at the
    // next enable.
    void AxisPressButton::OnEnable()
    {
        // operator[] adds an empty pointer the first time. The reference stays good even if the
        // table grows, since an unordered_map does not move its elements.
        std::unique_ptr<auxiliary::AxisPressButton>& logic = PressButtons()[this];
        if (!logic)
            logic = std::make_unique<auxiliary::AxisPressButton>(Host());
        logic->channelName = ChannelOr(channelName, auxiliary::kDefaultHorizontalAxis);
        logic->targetValue = targetValue;
        logic->approachRate = approachRate;
        // Comes last so that the logic starts with the settings just copied and is already in the
        // table that AllPressButtons searches.
        logic->OnEnable();
    }

    void AxisPressButton::OnDisable()
    {
        if (auxiliary::AxisPressButton* logic = Find(PressButtons(), this))
            logic->OnDisable();
    }

    void AxisPressButton::OnDestroy()
    {
        // Other buttons can hold a plain pointer to this logic as their partner, so those are
        // cleared before the erase frees it. If A's partner is B, destroying B first sets A's
        // partner to nullptr. For a button that was never enabled, `gone` is null, the loop
        // changes nothing and the erase finds no entry.
        auxiliary::AxisPressButton* gone = Find(PressButtons(), this);
        for (auto& [key, other] : PressButtons())
            if (other->partner == gone)
                other->partner = nullptr;
        PressButtons().erase(this);
    }

    void AxisPressButton::OnPointerDown(Ref<PointerEventData>)
    {
        if (auxiliary::AxisPressButton* logic = Find(PressButtons(), this))
            logic->OnPointerDown();
    }

    void AxisPressButton::OnPointerUp(Ref<PointerEventData>)
    {
        if (auxiliary::AxisPressButton* logic = Find(PressButtons(), this))
            logic->OnPointerUp();
    }

    void AxisPressButton::FindPartner()
    {
        // Before the first enable there is no logic to search with, and the call does nothing.
        if (auxiliary::AxisPressButton* logic = Find(PressButtons(), this))
            logic->FindPartner();
    }

    // ---- event bridge

    void EventButtonBridge::OnPress()
    {
        // Called for its side effect and not its result: this behaviour has no OnEnable, so its
        // event may be the first thing to reach the router.
        Host();
        auxiliary::InputRouter::PushButton(ViewerUtf8(inputName));
    }

    void EventButtonBridge::OnRelease()
    {
        Host();
        // The name is read anew at each event. If inputName changes from "Fire" to "Jump" while
        // pressed, this lifts "Jump" and leaves "Fire" down, so the name should stay the same
        // between a press and its release.
        auxiliary::InputRouter::LiftButton(ViewerUtf8(inputName));
    }

    void EventButtonBridge::OnAxisPositive()
    {
        Host();
        auxiliary::InputRouter::AxisToPositive(ViewerUtf8(inputName));
    }

    // Ends either direction: the same event serves after OnAxisPositive and after OnAxisNegative.
    void EventButtonBridge::OnAxisNeutral()
    {
        Host();
        auxiliary::InputRouter::AxisToZero(ViewerUtf8(inputName));
    }

    void EventButtonBridge::OnAxisNegative()
    {
        Host();
        auxiliary::InputRouter::AxisToNegative(ViewerUtf8(inputName));
    }

    // ---- drag stick

    void DragStick::ctor()
    {
        MonoBehaviour::ctor();
        xChannel = ViewerText(auxiliary::kDefaultHorizontalAxis);
        yChannel = ViewerText(auxiliary::kDefaultVerticalAxis);
    }

    void DragStick::OnEnable()
    {
        // StickState takes no host, unlike the logic of the button, pad and tilt, so the router's
        // engine is set here before the stick can need it.
        Host();
        std::unique_ptr<StickState>& state = Sticks()[this];
        if (!state)
            state = std::make_unique<StickState>();
        auxiliary::DragStick& stick = state->stick;
        // The settings are written over those of an existing stick at each enable; its position is
        // left alone, because Start reads that.
        stick.reach = reach;
        stick.channelsUsed = StickAxesOf(channelsUsed);
        stick.xChannel = ChannelOr(xChannel, auxiliary::kDefaultHorizontalAxis);
        stick.yChannel = ChannelOr(yChannel, auxiliary::kDefaultVerticalAxis);
        stick.OnEnable();
    }

    void DragStick::Start()
    {
        if (StickState* state = Find(Sticks(), this))
        {
            // The stick sees its object just through state->position, so the object's place is
            // copied in before stick.Start() runs. It relies on OnEnable having made the state.
            state->position = ToVector3f(get_transform()->get_position());
            state->stick.Start();
        }
    }

    void DragStick::OnDisable()
    {
        if (StickState* state = Find(Sticks(), this))
            state->stick.OnDisable();
    }

    void DragStick::OnDestroy()
    {
        // Frees the stick and its position together; a pointer event that still arrives afterwards
        // finds no state and is dropped.
        Sticks().erase(this);
    }

    void DragStick::OnPointerDown(Ref<PointerEventData>)
    {
        if (StickState* state = Find(Sticks(), this))
            state->stick.OnPointerDown();
    }

    void DragStick::OnDrag(Ref<PointerEventData> eventData)
    {
        StickState* state = Find(Sticks(), this);
        // Without a state there is no stick, and without event data there is no point to drag to;
        // either way the object stays where it is.
        if (!state || !eventData)
            return;
        state->stick.OnDrag(Vector2f(eventData->position.x, eventData->position.y));
        // The position is read from the transform in Start and not again here, so a move made by
        // other code after that is overwritten at the next drag or release.
        MoveObjectTo(get_transform(), state->position);
    }

    void DragStick::OnPointerUp(Ref<PointerEventData>)
    {
        StickState* state = Find(Sticks(), this);
        if (!state)
            return;
        // Release needs nothing from the event, so unlike OnDrag it goes ahead when the event data
        // is null.
        state->stick.OnPointerUp();
        MoveObjectTo(get_transform(), state->position);
    }

    // ---- swipe pad

    void SwipePad::ctor()
    {
        MonoBehaviour::ctor();
        xChannel = ViewerText(auxiliary::kDefaultHorizontalAxis);
        yChannel = ViewerText(auxiliary::kDefaultVerticalAxis);
    }

    void SwipePad::OnEnable()
    {
        std::unique_ptr<PadState>& state = Pads()[this];
        if (!state)
            state = std::make_unique<PadState>();
        auxiliary::SwipePad& pad = state->pad;
        pad.channelsUsed = StickAxesOf(channelsUsed);
        using auxiliary::PadStyle;
        // The field is a plain number in the scene; one that matches no style gives FixedCentre.
        pad.padStyle = MemberOr(padStyle, {PadStyle::FixedCentre, PadStyle::PressCentre, PadStyle::Trailing},
                                PadStyle::FixedCentre);
        pad.xChannel = ChannelOr(xChannel, auxiliary::kDefaultHorizontalAxis);
        pad.yChannel = ChannelOr(yChannel, auxiliary::kDefaultVerticalAxis);
        // Gains are passed on without a range check, so zero and negative values reach the logic
        // as they are.
        pad.xGain = xGain;
        pad.yGain = yGain;
        pad.OnEnable();
    }

    // The pad's image is the UI image on this object: its world position is the object's.
    void SwipePad::Start()
    {
        if (PadState* state = Find(Pads(), this))
        {
            // Nothing else refreshes imagePosition, so a pad that is moved after Start keeps the
            // place it had then.
            state->imagePosition = ToVector3f(get_transform()->get_position());
            state->pad.Start();
        }
    }

    // The pad implements no drag handler, so the logic gets its turn to follow a pointer between
    // press and release here, once a frame.
    void SwipePad::Update()
    {
        if (PadState* state = Find(Pads(), this))
            state->pad.Update();
    }

    void SwipePad::OnDisable()
    {
        if (PadState* state = Find(Pads(), this))
            state->pad.OnDisable();
    }

    void SwipePad::OnDestroy()
    {
        Pads().erase(this);
    }

    void SwipePad::OnPointerDown(Ref<PointerEventData> eventData)
    {
        PadState* state = Find(Pads(), this);
        if (!state || !eventData)
            return;
        // The id goes along with the position so that the logic can know which pointer pressed;
        // the stick and the press button are not given one.
        state->pad.OnPointerDown(eventData->pointerId, Vector2f(eventData->position.x, eventData->position.y));
    }

    void SwipePad::OnPointerUp(Ref<PointerEventData>)
    {
        if (PadState* state = Find(Pads(), this))
            state->pad.OnPointerUp();
    }

    // ---- scroll-bar axis

    void ScrollbarAxis::OnScrollValue(float value)
    {
        Host();
        // Built for this one event and then dropped, so there is no table entry and nothing for an
        // OnDestroy to clean up.
        auxiliary::ScrollbarAxis axis;
        axis.channelName = ViewerUtf8(channelName);
        axis.OnScrollValue(value);
    }

    // ---- tilt steering

    void TiltDelivery::ctor()
    {
        System::Object::ctor();
        channelName = ViewerText(auxiliary::kDefaultHorizontalAxis);
    }

    void TiltSteering::ctor()
    {
        MonoBehaviour::ctor();
        // Gives a steering made from code somewhere to send its value. The field can still be
        // cleared later, so OnEnable checks it.
        delivery = xk::New<TiltDelivery>();
    }

    void TiltSteering::OnEnable()
    {
        std::unique_ptr<auxiliary::TiltSteering>& logic = Tilts()[this];
        if (!logic)
            logic = std::make_unique<auxiliary::TiltSteering>(Host());
        using auxiliary::TiltOutputKind;
        // With no delivery the logic keeps what it had: its own defaults at the first enable, the
        // previous settings at a later one.
        if (delivery)
        {
            // A number that matches no kind sends the value to the soft axis.
            logic->delivery.outputKind = MemberOr(delivery->outputKind,
                                                  {TiltOutputKind::SoftAxisByName, TiltOutputKind::PointerX,
                                                   TiltOutputKind::PointerY, TiltOutputKind::PointerZ},
                                                  TiltOutputKind::SoftAxisByName);
            logic->delivery.channelName = ViewerUtf8(delivery->channelName);
        }
        using auxiliary::TiltAxisChoice;
        logic->tiltSense = MemberOr(tiltSense, {TiltAxisChoice::AroundForward, TiltAxisChoice::AroundSideways},
                                    TiltAxisChoice::AroundForward);
        logic->fullLeanDegrees = fullLeanDegrees;
        logic->restOffsetDegrees = restOffsetDegrees;
        logic->OnEnable();
    }

    void TiltSteering::Update()
    {
        // Tilt arrives through no event, so the logic has to be run each frame.
        if (auxiliary::TiltSteering* logic = Find(Tilts(), this))
            logic->Update();
    }

    void TiltSteering::OnDisable()
    {
        if (auxiliary::TiltSteering* logic = Find(Tilts(), this))
            logic->OnDisable();
    }

    void TiltSteering::OnDestroy()
    {
        Tilts().erase(this);
    }

    // ---- controls root

    void TouchControlsRoot::OnEnable()
    {
        // The scene and the logic last for this call alone, so nothing can be remembered in them
        // between calls. The scene is a named local because the logic works through it until the
        // call ends.
        PlayerControlsRootScene scene(get_transform());
        // The prefix is needed: inside these methods the bare name means the behaviour's own
        // class.
        auxiliary::TouchControlsRoot(scene).OnEnable();
    }

    void TouchControlsRoot::Start()
    {
        PlayerControlsRootScene scene(get_transform());
        auxiliary::TouchControlsRoot(scene).Start();
    }

    void TouchControlsRoot::ApplyControlsSetting()
    {
        PlayerControlsRootScene scene(get_transform());
        auxiliary::TouchControlsRoot(scene).ApplyControlsSetting();
    }

    void TouchControlsRoot::SetControlsActive(bool active)
    {
        PlayerControlsRootScene scene(get_transform());
        auxiliary::TouchControlsRoot(scene).SetControlsActive(active);
    }

    // ---- end-to-end log

    void VirtualInputLog::Update()
    {
        Host();
        // Both lists are made together, so testing one is enough. They are not serialised, so
        // "ready" is logged at the object's first update.
        if (!shownAxes)
        {
            shownAxes = xk::New<xk::List<float>>();
            shownButtons = xk::New<xk::List<bool>>();
            Debug::Log(ViewerText("[VirtualInput] ready"));
        }
        for (int32_t i = 0; axes && i < axes->get_Length(); ++i)
        {
            const std::string name = ViewerUtf8((*axes)[i]);
            const float value = auxiliary::InputRouter::AxisValue(name);
            // Entry i holds the value last logged for name i. The lists start empty, so the first
            // update logs every name, even an axis at 0; after that just a changed value gets
            // through.
            if (i < shownAxes->get_Count() && shownAxes->get_Item(i) == value)
                continue;
            // The index rises by one from 0 and each pass finds or adds its entry, so Add lands
            // exactly at i.
            if (i < shownAxes->get_Count())
                shownAxes->set_Item(i, value);
            else
                shownAxes->Add(value);
            char text[160];
            // A long name is cut to fit: 159 characters and the terminator. The comparison above
            // uses the full value, so a step from 0.5001 to 0.5002 logs "0.500" twice.
            std::snprintf(text, sizeof text, "[VirtualInput] %s=%.3f", name.c_str(), double(value));
            Debug::Log(ViewerText(text));
        }
        for (int32_t i = 0; buttons && i < buttons->get_Length(); ++i)
        {
            const std::string name = ViewerUtf8((*buttons)[i]);
            // Samples the held state once per update, so a press and release that both fall
            // between two updates leave no line.
            const bool down = auxiliary::InputRouter::ButtonIsDown(name);
            if (i < shownButtons->get_Count() && shownButtons->get_Item(i) == down)
                continue;
            if (i < shownButtons->get_Count())
                shownButtons->set_Item(i, down);
            else
                shownButtons->Add(down);
            Debug::Log(ViewerText("[VirtualInput] " + name + (down ? " down" : " up")));
        }
    }
} // namespace VirtualInputBehaviours
