/*
 * Includes one table, XRVendorDevices.inc, twice under different macro definitions. The first pass
 * turns its rows into FinishSetup bodies that bind each class's members to child controls; the
 * second turns the same rows into records holding a factory, layout texts, controls and match
 * patterns. RegisterVendorLayouts builds those records and feeds them to the class registry, the
 * layout collection and the manager's matchers, in that order. Because a control row yields both
 * the lookup and the layout entry, the two agree on the control's name.
 */
#include "input/XRSupport/XRVendorLayouts.h"

#include "input/Devices/InputDeviceMatcher.h"
#include "input/Devices/InputManager.h"
#include "input/Layouts/InputControlLayout.h"

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <memory>
#include <string>
#include <vector>

namespace KolviEngine::InputSystem::XR
{
    namespace
    {
        // The columns of XRVendorDevices.inc.
        enum class VendorHands
        {
            // The table's cells are pasted behind the enum's name, as in VendorHands::hands, so an
            // enumerator here and in the enums below must be spelled exactly as its cell.
            Unhanded,
            Handed, // the usages LeftHand and RightHand
        };
        // Whether the base class's FinishSetup runs before or after the class looks up its own
        // controls. It matters to the FinishSetup bodies alone; the records of the second pass
        // drop it.
        enum class VendorSetupOrder
        {
            BaseControlsFirst,
            OwnControlsFirst,
        };
        enum class VendorNoise
        {
            Quiet,
            Noisy,
        };
        enum class VendorMaker
        {
            AnyMaker,
            OculusMaker, // only the devices of the Oculus runtime's manufacturer
        };
    } // namespace

// Opens a function body that KOLVI_XR_DEVICE_END closes, so the control rows between the two
// become its statements. SetupBase and kOwnControlsFirst are locals because the end macro receives
// just the class name and still has to know which base to call and whether that call is still due.
// The two opposite if constexpr tests make the base's setup run exactly once.
#define KOLVI_XR_DEVICE(Name, Base, layout, extends, displayName, hands, order, product, maker)                        \
    void Name::FinishSetup()                                                                                           \
    {                                                                                                                  \
        using SetupBase = Base;                                                                                        \
        constexpr bool kOwnControlsFirst = VendorSetupOrder::order == VendorSetupOrder::OwnControlsFirst;              \
        if constexpr (!kOwnControlsFirst)                                                                              \
            SetupBase::FinishSetup();
// The member's name doubles as the name looked up: a row with Vector3 and devicePosition becomes
// devicePosition = &GetChildControl<Vector3Control>("devicePosition"). Renaming a control in the
// table therefore renames the member too.
#define KOLVI_XR_CONTROL(Type, name, noise, ...) name = &GetChildControl<Type##Control>(#name);
#define KOLVI_XR_DEVICE_END(Name)                                                                                      \
    if constexpr (kOwnControlsFirst)                                                                                   \
        SetupBase::FinishSetup();                                                                                      \
    }
#include "input/XRSupport/XRVendorDevices.inc"

    namespace
    {
        // Both the aligned and the packed interface.
        constexpr const char* kXRInterfacePattern = "^(XRInput)";
        constexpr const char* kOculusManufacturerPattern = "Oculus";

        // Gives each class a factory with one common signature, so that its address fits the plain
        // function pointer in VendorDevice::make.
        template <class T> std::unique_ptr<InputControl> Make()
        {
            return std::make_unique<T>();
        }

        // One entry of a layout's "controls" array. The name and layout are stringized macro
        // arguments, so they point to literals that outlive the record and nothing here owns them.
        struct VendorControl
        {
            const char* name;
            const char* layout;
            VendorNoise noise;
            std::vector<const char*> aliases;
        };

        // One device row with the controls that follow it. The extends and displayName texts may
        // be empty, which leaves their key out of the JSON, but not null, since LayoutJson reads
        // their first character.
        struct VendorDevice
        {
            const char* className;
            std::unique_ptr<InputControl> (*make)();
            const char* layout;
            const char* extends;
            const char* displayName;
            VendorHands hands;
            const char* product;
            VendorMaker maker;
            std::vector<VendorControl> controls;
        };

        std::vector<VendorDevice> VendorDevices()
        {
            std::vector<VendorDevice> devices;
#define KOLVI_XR_DEVICE(Name, Base, layout, extends, displayName, hands, order, product, maker)                        \
    devices.push_back(VendorDevice{                                                                                    \
        #Name, &Make<Name>, layout, extends, displayName, VendorHands::hands, product, VendorMaker::maker, {}});
// Appends to the device pushed last, so a control row must come after its device's row; before the
// first device, back() would be called on an empty vector. #Type gives the layout name, so the
// table's Vector3 has to be a control layout as well as the prefix of Vector3Control. A row
// without aliases leaves an empty list.
#define KOLVI_XR_CONTROL(Type, name, noise, ...)                                                                       \
    devices.back().controls.push_back(VendorControl{#name, #Type, VendorNoise::noise, {__VA_ARGS__}});
// Adds the same record as KOLVI_XR_CONTROL. This file defines it for the record list and not for
// the FinishSetup bodies above.
#define KOLVI_XR_LAYOUT_CONTROL(Type, name, noise, ...)                                                                \
    devices.back().controls.push_back(VendorControl{#name, #Type, VendorNoise::noise, {__VA_ARGS__}});
#include "input/XRSupport/XRVendorDevices.inc"
            return devices;
        }

        // The device's layout as the layout collection reads it.
        std::string LayoutJson(const VendorDevice& device)
        {
            rapidjson::StringBuffer buffer;
            rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
            writer.StartObject();
            writer.Key("name");
            writer.String(device.layout);
            if (*device.extends != '\0')
            {
                writer.Key("extend");
                writer.String(device.extends);
            }
            writer.Key("type");
            writer.String(device.className);
            if (*device.displayName != '\0')
            {
                writer.Key("displayName");
                writer.String(device.displayName);
            }
            if (device.hands == VendorHands::Handed)
            {
                writer.Key("commonUsages");
                writer.StartArray();
                writer.String("LeftHand");
                writer.String("RightHand");
                writer.EndArray();
            }
            if (!device.controls.empty())
            {
                writer.Key("controls");
                writer.StartArray();
                for (const VendorControl& control : device.controls)
                {
                    writer.StartObject();
                    writer.Key("name");
                    writer.String(control.name);
                    writer.Key("layout");
                    writer.String(control.layout);
                    if (!control.aliases.empty())
                    {
                        writer.Key("aliases");
                        writer.StartArray();
                        for (const char* alias : control.aliases)
                            writer.String(alias);
                        writer.EndArray();
                    }
                    // Written just for noisy controls; a quiet one says nothing about noise in its
                    // own layout's JSON.
                    if (control.noise == VendorNoise::Noisy)
                    {
                        writer.Key("noisy");
                        writer.Bool(true);
                    }
                    writer.EndObject();
                }
                writer.EndArray();
            }
            writer.EndObject();
            return std::string(buffer.GetString(), buffer.GetSize());
        }
    } // namespace

    void RegisterVendorLayouts(InputManager& manager)
    {
        const std::vector<VendorDevice> devices = VendorDevices();
        // Separate passes instead of one loop per device: every class is registered before a
        // layout names it as its type, and every layout before a matcher refers to it. The order
        // of rows in the table thus does not decide whether a name is already known to the next
        // step.
        for (const VendorDevice& device : devices)
            InputControlClasses::Register(device.className, device.make);
        Layouts::InputControlLayoutCollection& layouts = manager.layouts();
        for (const VendorDevice& device : devices)
            layouts.RegisterLayout(LayoutJson(device));
        for (const VendorDevice& device : devices)
        {
            InputDeviceMatcher matcher =
                InputDeviceMatcher().WithInterface(kXRInterfacePattern).WithProduct(device.product);
            if (device.maker == VendorMaker::OculusMaker)
                matcher = matcher.WithManufacturer(kOculusManufacturerPattern);
            // Must be the same text that LayoutJson writes under "name", since the matcher finds
            // its layout by name; both take it from device.layout.
            manager.RegisterLayoutMatcher(Utilities::InternedString(device.layout), matcher);
        }
    }
} // namespace KolviEngine::InputSystem::XR
