/*
 * Turns a JSON text asset into live input actions and logs their phases through one shared
 * callback. A separate action on the "r" key starts a rebinding of Tap, which stays disabled until
 * the completion callback logs the new path and enables it again. The callbacks are free functions
 * and lambdas, so the asset, the listener id and the rebinding live in function-local statics
 * shared by all instances. Callbacks hold raw pointers into the asset, so OnDestroy takes the
 * listener and the rebinding down before the asset itself.
 */
#include "InputActionsLogger.h"

#include "KolviEngine/Resources.h"
#include "KolviEngine/TextAsset.h"
#include "KolviEngine/Time.h"
#include "TestLogText.h"
#include "input/Actions/InputActionRebinding.h"
#include "input/Actions/InputActionSetup.h"
#include "input/Actions/InputActionState.h"
#include "input/System/InputPackageApi.h"
#include "xk/register.h"

#include <any>
#include <memory>
#include <stdexcept>
#include <string>

namespace TestBundle
{
    namespace kis = KolviEngine::InputSystem;

    namespace
    {
        // The enabled asset; it goes with the behaviour, while the engine still logs.
        std::unique_ptr<kis::InputActionAsset>& Asset()
        {
            // A filled pointer also serves as the mark that setup has been done, which Start
            // checks first.
            static std::unique_ptr<kis::InputActionAsset> asset;
            return asset;
        }

        int32_t& ChangeListener()
        {
            // 0 stands for no registered listener: it is the value before Start registers one and
            // again after OnDestroy.
            static int32_t id = 0;
            return id;
        }

        // The stand-alone action on "r" that starts rebinding Tap, and the rebinding running.
        struct Rebinder
        {
            std::unique_ptr<kis::InputAction> trigger;
            // Stays set after a rebinding has finished, until the next one replaces it or
            // OnDestroy clears it. That is why started() is asked, and not just whether the
            // pointer is filled.
            std::unique_ptr<kis::InteractiveRebinding> running;
        };
        Rebinder& Rebinding()
        {
            static Rebinder rebinder;
            return rebinder;
        }

        std::string ActionName(kis::InputAction& action)
        {
            // An action outside a map gets an empty map part: Tap in the map Player gives
            // "Player/Tap", and without a map "/Tap".
            return (action.actionMap() != nullptr ? action.actionMap()->name() : std::string()) + "/" + action.name();
        }

        // Tap waits for the next key pressed and takes it in place of its first binding.
        void StartRebindingTap(const kis::CallbackContext&)
        {
            kis::InputAction* tap = Asset() ? Asset()->FindAction("Tap") : nullptr;
            // A further press of the trigger while a rebinding is still waiting is ignored, so the
            // running one isn't destroyed midway.
            if (tap == nullptr || (Rebinding().running && Rebinding().running->started()))
                return;
            // Tap stays off while the next key is awaited, so that key doesn't also set off Tap
            // and its phase lines.
            tap->Disable();
            // The 0 is the index of the binding to replace, the same one that the completion
            // callback prints. The assignment destroys an earlier, finished rebinding.
            Rebinding().running = kis::InputActionRebinding::CreateInteractiveRebinding(*tap, 0);
            // The callback is set before Start so that no completion can be missed. It captures a
            // raw pointer to an action owned by the asset, so the rebinding must not outlive the
            // asset.
            Rebinding().running->SetCompleteCallback(
                [tap](kis::InteractiveRebinding&)
                {
                    LogLine("[InputActions] frame=")
                        .Int(KolviEngine::Time::get_frameCount())
                        .Text(" rebound ")
                        .Text(ActionName(*tap).c_str())
                        .Text(" to ")
                        .Text(tap->bindings()[0].effectivePath().c_str())
                        .Text(" display=")
                        .Text(kis::InputActionRebinding::GetBindingDisplayString(*tap, 0).c_str())
                        .Post();
                    tap->Enable();
                });
            Rebinding().running->Start();
            LogLine("[InputActions] frame=")
                .Int(KolviEngine::Time::get_frameCount())
                .Text(" rebinding ")
                .Text(ActionName(*tap).c_str())
                .Post();
        }

        // After each resolution of the asset (its first, and when devices come and go).
        void LogBoundControls(kis::InputActionAsset& asset)
        {
            // controls=0 means that no control on the present devices matches the action's
            // bindings.
            for (kis::InputActionMap* map : asset.actionMaps())
                for (kis::InputAction* action : map->actions())
                    LogLine("[InputActions] frame=")
                        .Int(KolviEngine::Time::get_frameCount())
                        .Text(" bound ")
                        .Text(map->name().c_str())
                        .Text("/")
                        .Text(action->name().c_str())
                        .Text(" controls=")
                        .Int(int64_t(action->controls().size()))
                        .Post();
        }

        void LogPhase(const kis::CallbackContext& context)
        {
            kis::InputAction* action = context.action();
            LogLine line("[InputActions] frame=");
            line.Int(KolviEngine::Time::get_frameCount())
                .Text(" ")
                .Text(action->actionMap() != nullptr ? action->actionMap()->name().c_str() : "")
                .Text("/")
                .Text(action->name().c_str())
                .Text(" ")
                .Text(kis::ToString(context.phase()))
                .Text(" value=");
            // The boxed value, as code that does not know the action's value type reads it.
            const std::any value = context.ReadValueAsObject();
            // The pointer form of any_cast gives null on another type instead of throwing, so the
            // types can be tried in turn. An empty value prints as 0.000, and a type that is
            // neither a vector nor a float prints its type name in angle brackets.
            if (const auto* vector = std::any_cast<kis::Vector2>(&value))
                line.Text("(").Fixed(vector->x, 3).Text(", ").Fixed(vector->y, 3).Text(")");
            else if (const auto* number = std::any_cast<float>(&value))
                line.Fixed(*number, 3);
            else if (!value.has_value())
                line.Fixed(0.0f, 3);
            else
                line.Text("<").Text(value.type().name()).Text(">");
            line.Post();
        }
    } // namespace

    void InputActionsLogger::Start()
    {
        // While an asset is held, a second Start does nothing, so the callbacks aren't registered
        // twice.
        if (Asset())
            return;
        // The actions watch the package's devices through its manager: it exists from here on.
        (void)kis::InputPackage::manager();
        KolviEngine::Ref<KolviEngine::TextAsset> text =
            KolviEngine::Resources::Load<KolviEngine::TextAsset>(xk::NewStringUtf8("Controls"));
        if (text.raw() == nullptr)
        {
            LogLine("[InputActions] refused: no text asset Controls").Post();
            return;
        }
        KolviEngine::Ref<xk::Array<uint8_t>> bytes = text->get_bytes();
        // The bytes carry no terminating zero that could be relied on, so the length is passed
        // explicitly.
        const std::string json(reinterpret_cast<const char*>(bytes->data()), size_t(bytes->get_Length()));
        try
        {
            // Kept in a local while it is being set up. Malformed JSON that throws ends in the
            // catch below with Asset() still empty, so a later Start can try again.
            std::unique_ptr<kis::InputActionAsset> asset = kis::InputActionAsset::FromJson(json);
            size_t actions = 0;
            for (kis::InputActionMap* map : asset->actionMaps())
                for (kis::InputAction* action : map->actions())
                {
                    // Subscribed before the asset is enabled, so that the first phase change
                    // already has a listener. LogPhase tells the three apart by the phase in the
                    // context.
                    action->AddStarted(&LogPhase);
                    action->AddPerformed(&LogPhase);
                    action->AddCanceled(&LogPhase);
                    ++actions;
                }
            // Moving the unique_ptr into Asset() later changes the owner but not the object's
            // address, so this pointer stays good until OnDestroy resets the asset.
            kis::InputActionAsset* watched = asset.get();
            // Registered ahead of Enable so that the first resolution of the bindings is logged
            // too.
            ChangeListener() = kis::InputActionChanges::Add(
                [watched](void* object, kis::InputActionChange change)
                {
                    // Changes arrive here for other objects as well, so the sender is matched by
                    // address before the asset is walked.
                    if (object == watched && change == kis::InputActionChange::BoundControlsChanged)
                        LogBoundControls(*watched);
                });
            asset->Enable();
            LogLine("[InputActions] enabled ")
                .Text(asset->name().c_str())
                .Text(" maps=")
                .Int(int64_t(asset->actionMaps().size()))
                .Text(" actions=")
                .Int(int64_t(actions))
                .Post();
            const kis::EventProcessingMode mode = kis::InputSettings::current().updateMode;
            // Any mode other than the two tested is printed as InDynamicUpdate.
            LogLine("[InputActions] update mode \"")
                .Text(mode == kis::EventProcessingMode::InFixedUpdate ? "InFixedUpdate"
                      : mode == kis::EventProcessingMode::Manually    ? "Manually"
                                                                      : "InDynamicUpdate")
                .Text("\"")
                .Post();
            for (kis::InputActionMap* map : asset->actionMaps())
                for (kis::InputAction* action : map->actions())
                    LogLine("[InputActions] display ")
                        .Text(ActionName(*action).c_str())
                        .Text(" \"")
                        .Text(kis::InputActionRebinding::GetBindingDisplayString(*action).c_str())
                        .Text("\"")
                        .Post();
            // After the move the local pointer is empty, so the loops that use it have to come
            // before this line. The trigger comes after it, because its callback looks Tap up
            // through Asset().
            Asset() = std::move(asset);
            Rebinding().trigger = std::make_unique<kis::InputAction>("Rebind", kis::InputActionType::Button);
            // The trigger belongs to no map and isn't part of the asset, so its own phases are not
            // logged by LogPhase.
            kis::InputActionSetup::AddBinding(*Rebinding().trigger, "<Keyboard>/r");
            Rebinding().trigger->AddPerformed(&StartRebindingTap);
            Rebinding().trigger->Enable();
        }
        catch (const std::exception& error)
        {
            LogLine("[InputActions] refused: ").Text(error.what()).Post();
        }
    }

    void InputActionsLogger::OnDestroy()
    {
        // The listener goes first, so that nothing which happens to the asset during teardown can
        // call back into the lambda that points at it.
        kis::InputActionChanges::Remove(ChangeListener());
        ChangeListener() = 0;
        if (kis::InputPackage::exists())
        {
            const kis::InputMetrics metrics = kis::InputPackage::metrics();
            LogLine("[InputActions] metrics devices=")
                .Int(metrics.currentNumDevices)
                .Text(" updates=")
                .Int(metrics.totalUpdateCount)
                .Text(" events=")
                .Int(metrics.totalEventCount)
                .Text(" bytes=")
                .Int(metrics.totalEventBytes)
                .Post();
        }
        // The rebinding and its trigger go before the actions they use.
        Rebinding().running.reset();
        Rebinding().trigger.reset();
        // With the asset, rebinding and listener id all cleared, a later Start sets everything up
        // from the beginning.
        Asset().reset();
    }
} // namespace TestBundle

// clang-format off
XK_BEGIN_CLASS(TestBundle::InputActionsLogger, "Assembly-CSharp.dll", "", "InputActionsLogger", xk::TA_Public)
    XK_CTOR()
    XK_METHOD(Start, xk::MA_Private)
    XK_METHOD(OnDestroy, xk::MA_Private)
XK_END_CLASS()
// clang-format on
