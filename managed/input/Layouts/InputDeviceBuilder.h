#pragma once
// Turns a device layout (with its variants) into a device with its whole control tree: each
// control made from its item's layout class, named, given its state block, usages, aliases,
// parameters and processors, and linked into the device's arrays. Children without offsets
// are packed after the fixed ones (bit fields share bytes); offsets end up absolute within
// the device. Every failure throws and the partial device is dropped:
// InvalidOperationException for a class that is no control, a device nested in a control, a
// layout that contains itself, an item without layout, an unknown processor, a modifying path
// without parent, a missing "useStateFrom" source, a control without size, or a control state
// outside its device's state, an offset or size past 1 MB of state, a negative array size or a
// device of more than 4096 controls; NotSupportedException for an array that modifies a control;
// LayoutNotFoundException for a missing layout. Thread of the input updates.
#include "input/Devices/InputDevice.h"
#include "input/Layouts/InputControlLayout.h"
#include "input/Layouts/InputTypeDescription.h"
#include "input/Utilities/InputErrors.h"

#include <memory>
#include <string_view>
#include <type_traits>
#include <typeinfo>
#include <unordered_map>

namespace KolviEngine::InputSystem
{
    class InputDeviceBuilder
    {
      public:
        explicit InputDeviceBuilder(Layouts::InputControlLayoutCollection& layouts) : m_Layouts(&layouts) {}
        InputDeviceBuilder(const InputDeviceBuilder&) = delete;
        InputDeviceBuilder& operator=(const InputDeviceBuilder&) = delete;

        // A hold on the shared builder. Giving it back while others hold the builder resets
        // it (no device, no overrides) and keeps its layout cache reference, so every build
        // of a batch shares one set of merged layouts; the last one back releases the cache
        // and clears the builder. Move-only; gives its hold back once.
        class RefInstanceToken
        {
          public:
            RefInstanceToken(RefInstanceToken&& other) noexcept : m_Builder(other.m_Builder)
            {
                other.m_Builder = nullptr;
            }
            RefInstanceToken& operator=(RefInstanceToken&&) = delete;
            ~RefInstanceToken() { Dispose(); }
            void Dispose();
            InputDeviceBuilder& builder() const { return *m_Builder; }

          private:
            friend class InputDeviceBuilder;
            explicit RefInstanceToken(InputDeviceBuilder* builder) : m_Builder(builder) {}
            InputDeviceBuilder* m_Builder;
        };
        // The one shared builder, over `layouts`; holders nest. InvalidOperationException while
        // it is held over another collection.
        static RefInstanceToken RefInstance(Layouts::InputControlLayoutCollection& layouts);
        static int32_t sharedRefCount() { return s_RefCount; }
        // Setup, then Finish.
        std::unique_ptr<InputDevice> Build(const InternedString& layoutName, const InternedString& variants = {},
                                           const InputDeviceDescription& description = {});
        // Builds the device of a layout; the builder holds it until Finish. Takes a reference to
        // the layout cache unless the builder holds one from an earlier build; it is released
        // with the builder.
        void Setup(const InternedString& layoutName, const InternedString& variants,
                   const InputDeviceDescription& description);
        // The device built by Setup (null when there is none); the builder is Reset.
        std::unique_ptr<InputDevice> Finish();
        // Drops the device being built and the overrides of its build.
        void Reset();

      private:
        InputControl& InstantiateLayout(const Layouts::InputControlLayout& layout, const InternedString& variants,
                                        const InternedString& name, InputControl* parent);
        void AddChildControls(const Layouts::InputControlLayout& layout, const InternedString& variants,
                              InputControl& parent, bool& haveUseStateFrom);
        InputControl& AddChildControl(const Layouts::InputControlLayout& layout, const InternedString& variants,
                                      InputControl& parent, bool& haveUseStateFrom, Layouts::ControlItem item,
                                      size_t childIndex, const InternedString& nameOverride);
        void ModifyChildControl(const Layouts::InputControlLayout& layout, const InternedString& variants,
                                InputControl& parent, bool& haveUseStateFrom, const Layouts::ControlItem& item);
        // Creates the control at the item's path below `parent` as the last child of the
        // control its path names; returns that control.
        InputControl& InsertChildControl(const Layouts::InputControlLayout& layout, const InternedString& variants,
                                         InputControl& parent, bool& haveUseStateFrom,
                                         const Layouts::ControlItem& item);
        void ComputeStateLayout(InputControl& control);
        void ApplyUseStateFrom(InputControl& control, const Layouts::ControlItem& item,
                               const Layouts::InputControlLayout& layout);
        void FinalizeControlHierarchy(InputControl& control);
        void CheckStateInsideDevice();

        InputDeviceBuilder() = default;
        static InputDeviceBuilder& Shared();

        // Null for the shared builder while no one holds it.
        Layouts::InputControlLayoutCollection* m_Layouts = nullptr;
        InputDevice* m_Device = nullptr;
        std::unique_ptr<InputDevice> m_OwnedDevice;
        Layouts::InputControlLayoutCollection::CacheRefInstance m_CacheRef;
        std::unordered_map<std::string, Layouts::ControlItem> m_ChildControlOverrides;
        // The layouts being instantiated, outermost first: a layout that reappears here would
        // nest itself without end.
        std::vector<InternedString> m_Instantiating;
        static int32_t s_RefCount;
    };

    template <class TDevice>
    std::unique_ptr<TDevice> InputDevice::BuildDevice(Layouts::InputControlLayoutCollection& layouts,
                                                      std::string_view layoutName, std::string_view variants,
                                                      const InputDeviceDescription& description)
    {
        static_assert(std::is_base_of_v<InputDevice, TDevice>, "BuildDevice builds devices");
        InternedString layout(layoutName);
        if (layout.isEmpty())
            layout = layouts.FindLayoutForClass<TDevice>();
        if (layout.isEmpty())
            layout = InternedString(Layouts::TypeHelpers::SimpleClassName(typeid(TDevice)));
        // The shared builder; its layout cache reference goes with the last holder, whatever
        // happens (a caller holding it around several builds keeps one set of merged layouts).
        const InputDeviceBuilder::RefInstanceToken token = InputDeviceBuilder::RefInstance(layouts);
        InputDeviceBuilder& builder = token.builder();
        builder.Setup(layout, InternedString(variants), description);
        std::unique_ptr<InputDevice> device = builder.Finish();
        InputDevice& built = *device;
        if (auto* typed = dynamic_cast<TDevice*>(&built))
        {
            device.release();
            return std::unique_ptr<TDevice>(typed);
        }
        throw ArgumentException("expected device of class '" + Layouts::TypeHelpers::SimpleClassName(typeid(TDevice)) +
                                "' but layout '" + layout.ToString() + "' built a device of class '" +
                                Layouts::TypeHelpers::SimpleClassName(typeid(built)) + "'");
    }

    // The layouts of the package's built-in controls and devices: JSON texts, and the gamepad's
    // derived from its state record.
    namespace BuiltInLayouts
    {
        void RegisterAll(Layouts::InputControlLayoutCollection& layouts);
        // The class the "Gamepad" layout is registered by.
        const Layouts::InputTypeDescription& GamepadLayoutType();
        // The description of a built-in control class by its name ("ButtonControl",
        // "StickControl"); null for another name.
        const Layouts::InputTypeDescription* FindControlClass(std::string_view className);
    } // namespace BuiltInLayouts
} // namespace KolviEngine::InputSystem
