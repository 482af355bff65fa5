/*
 * Implements what a control can do without knowing its value type. Typed reads in the header get
 * their state pointer here, and the device must have been added before the current or previous
 * state is handed out. Walks down the tree go through children(), which slices the device's
 * arrays, so they need the owning device to be set. Path and configuration are worked out on first
 * use and then kept. A separate locked table, shared by the whole process, turns class names into
 * new controls.
 */
#include "input/Controls/InputControl.h"

#include "input/Controls/InputControlPath.h"
#include "input/Devices/InputDevice.h"
#include "input/Layouts/InputControlLayout.h"
#include "input/Processors/InputProcessors.h"
#include "input/State/InputStateBuffers.h"

#include <cstdlib>
#include <exception>
#include <mutex>
#include <unordered_map>

namespace KolviEngine::InputSystem
{
    using LowLevel::InputStateBuffers;

    InputControl::InputControl()
    {
        // BakeOffsetIntoStateBlockRecursive adds to this field instead of setting it, so this
        // marker has to give way to a real offset before baking.
        m_StateBlock.byteOffset = InputStateBlock::AutomaticOffset;
    }

    std::string InputControl::displayName()
    {
        // Must come before the names are read: a subclass's RefreshConfiguration can set
        // m_DisplayName through SetRuntimeDisplayName, and that name wins over the layout's.
        RefreshConfigurationIfNeeded();
        if (!m_DisplayName.empty())
            return m_DisplayName;
        if (!m_DisplayNameFromLayout.empty())
            return m_DisplayNameFromLayout;
        return name();
    }

    std::string InputControl::shortDisplayName()
    {
        RefreshConfigurationIfNeeded();
        if (!m_ShortDisplayName.empty())
            return m_ShortDisplayName;
        // May be empty, which tells the caller that neither the device nor the layout gave a short
        // name.
        return m_ShortDisplayNameFromLayout;
    }

    const std::string& InputControl::path()
    {
        // Combined once and then kept, so a later change of name or parent does not show unless
        // m_Path is cleared. The returned reference is to the member and lives no longer than the
        // control.
        if (m_Path.empty())
            m_Path = InputControlPath::Combine(m_Parent, name());
        return m_Path;
    }

    namespace
    {
        // The slices are of the device's arrays: a control no device owns has none to read.
        const InputDevice& OwningDevice(const InputDevice* device)
        {
            if (device == nullptr)
                throw NullReferenceException("the control belongs to no device");
            return *device;
        }
    } // namespace

    ReadOnlyArrayView<InputControl*> InputControl::children() const
    {
        // Start index and count pick this control's run out of the shared array: start 4 and count
        // 3 give elements 4, 5 and 6. The view keeps a raw pointer, so it must not outlive the
        // array or a reallocation of it.
        return {OwningDevice(m_Device).m_ChildrenForEachControl.data() + m_ChildStartIndex, m_ChildCount};
    }

    ReadOnlyArrayView<InternedString> InputControl::usages() const
    {
        return {OwningDevice(m_Device).m_UsagesForEachControl.data() + m_UsageStartIndex, m_UsageCount};
    }

    ReadOnlyArrayView<InternedString> InputControl::aliases() const
    {
        return {OwningDevice(m_Device).m_AliasesForEachControl.data() + m_AliasStartIndex, m_AliasCount};
    }

    void InputControl::SetNoisy(bool value)
    {
        if (!value)
        {
            m_ControlFlags &= ~kIsNoisy;
            return;
        }
        m_ControlFlags |= kIsNoisy;
        // children() throws for a control without a device, hence the test. A control flagged
        // before it gets its device therefore marks only itself, and controls below it stay as
        // they were.
        if (m_Device != nullptr)
            for (InputControl* child : children())
                if (child != nullptr)
                    child->SetNoisy(true);
    }

    void InputControl::SetSynthetic(bool value)
    {
        m_ControlFlags = value ? (m_ControlFlags | kIsSynthetic) : (m_ControlFlags & ~kIsSynthetic);
    }

    InputControl& InputControl::operator[](std::string_view path)
    {
        // An empty path is not refused here, unlike in TryGetChildControl and GetChildControl; it
        // goes to the path search as it is.
        InputControl* control = InputControlPath::TryFindChild(*this, path);
        if (control == nullptr)
            throw KeyNotFoundException("cannot find control '" + std::string(path) + "' as child of '" + this->path() +
                                       "'");
        return *control;
    }

    void InputControl::ThrowChildOfAnotherClass(InputControl& control, const std::type_info& wanted)
    {
        // typeid on a reference to a polymorphic object gives its runtime class, so the message
        // names the concrete control and not InputControl.
        throw ArgumentException("control '" + control.path() + "' is a " +
                                Layouts::TypeHelpers::SimpleClassName(typeid(control)) + ", not a " +
                                Layouts::TypeHelpers::SimpleClassName(wanted));
    }

    void InputControl::ThrowTryChildOfAnotherClass(InputControl& control, const std::type_info& wanted)
    {
        throw InvalidOperationException("control '" + control.path() + "' is a " +
                                        Layouts::TypeHelpers::SimpleClassName(typeid(control)) + ", not a " +
                                        Layouts::TypeHelpers::SimpleClassName(wanted));
    }

    InputControl* InputControl::TryGetChildControl(std::string_view path)
    {
        if (path.empty())
            throw ArgumentNullException("path");
        return InputControlPath::TryFindChild(*this, path);
    }

    InputControl& InputControl::GetChildControl(std::string_view path)
    {
        if (path.empty())
            throw ArgumentNullException("path");
        InputControl* control = TryGetChildControl(path);
        if (control == nullptr)
        {
            // A device reports the path just as it was asked for, other controls put their own
            // path in front: "x" looked up on "/pad/stick" is reported as "/pad/stick/x".
            const std::string full = dynamic_cast<InputDevice*>(this) != nullptr
                                         ? std::string(path)
                                         : this->path() + "/" + std::string(path);
            throw ArgumentException("cannot find input control '" + full + "'");
        }
        return *control;
    }

    namespace
    {
        // Both the current and the previous state go through this check, so a device's index picks
        // a buffer only while the device is added.
        const InputDevice& AddedDevice(const InputControl& control)
        {
            const InputDevice* device = control.device();
            if (device == nullptr || !device->added())
            {
                // The path alone does not tell which of two devices of one name is meant.
                auto& named = const_cast<InputControl&>(control);
                // The casts are needed because path() and ToString() are not const: building the
                // message may fill the control's cached path.
                throw InvalidOperationException(
                    "cannot query state of control '" + named.path() + "' whose device '" +
                    (device != nullptr ? const_cast<InputDevice*>(device)->ToString() : std::string("none")) +
                    "' has not been added");
            }
            return *device;
        }
    } // namespace

    const void* InputControl::currentStatePtr() const
    {
        // The buffer is looked up on every call. It belongs to the running update, so fetch the
        // pointer again instead of storing it.
        return InputStateBuffers::GetFrontBuffer(AddedDevice(*this).deviceIndex());
    }

    const void* InputControl::previousFrameStatePtr() const
    {
        return InputStateBuffers::GetBackBuffer(AddedDevice(*this).deviceIndex());
    }

    const void* InputControl::defaultStatePtr() const
    {
        // Needs no added device, unlike the current state. If the shared pointer is null,
        // ReadDefaultValue raises ArgumentNullException.
        return InputStateBuffers::s_DefaultStateBuffer;
    }

    const void* InputControl::noiseMaskPtr() const
    {
        return InputStateBuffers::s_NoiseMaskBuffer;
    }

    uint32_t InputControl::stateOffsetRelativeToDeviceRoot() const
    {
        // Both offsets count from the start of the whole buffer: a device at 64 and a control at
        // 76 give 12. Requires an owning device. Baking the same amount into both leaves the
        // result unchanged.
        return m_StateBlock.byteOffset - m_Device->m_StateBlock.byteOffset;
    }

    float InputControl::EvaluateMagnitude(const void*) const
    {
        // Negative, so it cannot be mistaken for the 0 of a control at rest.
        return -1.0f;
    }

    void InputControl::WriteValueFromBufferIntoState(const void*, size_t, void*) const
    {
        throw NotSupportedException("control '" + const_cast<InputControl*>(this)->path() +
                                    "' does not support writing");
    }

    void InputControl::WriteValueFromObjectIntoState(const std::any&, void*) const
    {
        throw NotSupportedException("control '" + const_cast<InputControl*>(this)->path() +
                                    "' does not support writing");
    }

    // any_cast matches exact types only, so a boxed int16_t or const char* yields false and the
    // typed write ends in InvalidCastException. On false, number is left untouched. An int64_t
    // beyond 2^53 may be rounded when it becomes a double.
    bool InputControl::TryReadNumber(const std::any& value, double& number)
    {
        if (const float* v = std::any_cast<float>(&value))
            number = *v;
        else if (const double* v = std::any_cast<double>(&value))
            number = *v;
        else if (const int32_t* v = std::any_cast<int32_t>(&value))
            number = *v;
        else if (const int64_t* v = std::any_cast<int64_t>(&value))
            number = double(*v);
        else if (const uint32_t* v = std::any_cast<uint32_t>(&value))
            number = *v;
        else if (const bool* v = std::any_cast<bool>(&value))
            number = *v ? 1.0 : 0.0;
        else if (const std::string* text = std::any_cast<std::string>(&value))
        {
            // The whole text, spelled as the C locale spells numbers.
            const char* begin = text->c_str();
            char* end = nullptr;
            number = std::strtod(begin, &end);
            // For an empty text strtod stops at the beginning, which is also the end, so only the
            // separate test catches it. The end comparison refuses trailing characters such as
            // "1.5x"; leading white space is skipped by strtod and accepted.
            if (text->empty() || end != begin + text->size())
                throw FormatException("'" + *text + "' is not a number");
        }
        else
            return false;
        return true;
    }

    void InputControl::SetParameter(std::string_view name, const PrimitiveValue&)
    {
        // No name is known at this level, so an override reaches this error only by forwarding the
        // names it does not handle.
        throw InvalidOperationException("control '" + path() + "' of layout '" + layout() + "' has no parameter '" +
                                        std::string(name) + "'");
    }

    // Ownership has already passed to the parameter, so the processor is destroyed on return.
    void InputControl::AddProcessor(std::unique_ptr<InputProcessor>) {}

    void InputControl::RefreshConfigurationIfNeeded()
    {
        if (configurationUpToDate())
            return;
        RefreshConfiguration();
        // Set only after the refresh succeeds: if it throws, the next access tries again. While it
        // runs the flag is still clear, so an override that calls displayName() would recurse
        // without end.
        m_ControlFlags |= kConfigUpToDate;
    }

    void InputControl::CallFinishSetupRecursive()
    {
        // Children finish first, so a control's own FinishSetup can rely on those below it being
        // ready.
        for (InputControl* child : children())
            child->CallFinishSetupRecursive();
        FinishSetup();
    }

    void InputControl::BakeOffsetIntoStateBlockRecursive(uint32_t offset)
    {
        // Adds to the present offset, so it must run once per placement: baking 64 into a control
        // at 4 gives 68, and a second run would give 132. Controls below get the same amount,
        // which keeps their distances.
        m_StateBlock.byteOffset += offset;
        for (InputControl* child : children())
            child->BakeOffsetIntoStateBlockRecursive(offset);
    }

    std::string InputControl::ToString()
    {
        return layout() + ":" + path();
    }

    std::string InputControl::DebuggerDisplay()
    {
        // Without an added device currentStatePtr would throw, so the value is left out from the
        // start.
        if (m_Device == nullptr || !m_Device->added())
            return ToString();
        try
        {
            return ToString() + "=" + ProcessorValues::Describe(ReadValueFromStateAsObject(currentStatePtr()));
        }
        catch (const std::exception&)
        {
            // A value that fails to read costs only the "=value" part, so inspecting a control
            // does not pass the error on.
            return ToString();
        }
    }

    void InputControl::CheckBufferSize(size_t bufferSize) const
    {
        // Only a buffer that is too small fails: for a 4-byte value, 3 bytes throw and 16 pass.
        // Typed controls call this before their memcpy, which copies exactly the value's size.
        if (bufferSize < valueSizeInBytes())
            throw ArgumentException("bufferSize: a buffer of " + std::to_string(bufferSize) +
                                    " bytes is too small for a value of " + std::to_string(valueSizeInBytes()) +
                                    " bytes");
    }

    void InputControl::CheckBufferSizeForBoxing(size_t bufferSize) const
    {
        if (bufferSize < valueSizeInBytes())
            throw ArgumentException("bufferSize: a value of " + std::to_string(valueSizeInBytes()) +
                                    " bytes of type '" + Layouts::TypeHelpers::GetNiceTypeName(valueType()) +
                                    "' cannot be read from a buffer of " + std::to_string(bufferSize) + " bytes");
    }

    void InputControl::ThrowProcessorOfAnotherType(const InputProcessor& processor)
    {
        // AddProcessor calls this while its unique_ptr still owns the processor, so a refused one
        // is freed as the exception leaves.
        throw ArgumentException("Cannot add processor '" + Layouts::TypeHelpers::SimpleClassName(typeid(processor)) +
                                "' to control '" + ToString() + "': it processes values of another type");
    }

    namespace InputControlClasses
    {
        namespace
        {
            struct Table
            {
                // Guards factories; Register, Create and Has each hold it while they touch the
                // map.
                std::mutex lock;
                std::unordered_map<std::string, Factory> factories;
            };
            Table& GetTable()
            {
                // Built on first use, so classes can be registered from static initializers
                // whatever order the source files start in.
                static Table table;
                return table;
            }
        } // namespace

        void Register(std::string_view typeName, Factory factory)
        {
            Table& table = GetTable();
            std::lock_guard<std::mutex> guard(table.lock);
            // Keys are lowered here and in both look-ups, so names match whatever their letter
            // case. Registering a name again replaces its factory.
            table.factories[InternedString::ToLowerInvariant(typeName)] = factory;
        }

        std::unique_ptr<InputControl> Create(std::string_view typeName)
        {
            Table& table = GetTable();
            Factory factory = nullptr;
            {
                // Held only for the look-up. The factory runs after the lock is released, so a
                // control whose constructor calls Register or Create does not deadlock on this
                // non-recursive mutex.
                std::lock_guard<std::mutex> guard(table.lock);
                auto it = table.factories.find(InternedString::ToLowerInvariant(typeName));
                if (it != table.factories.end())
                    factory = it->second;
            }
            return factory != nullptr ? factory() : nullptr;
        }

        bool Has(std::string_view typeName)
        {
            Table& table = GetTable();
            std::lock_guard<std::mutex> guard(table.lock);
            // Tells that the name is registered, not that Create succeeds: a null factory counts
            // here, yet Create returns null for it.
            return table.factories.count(InternedString::ToLowerInvariant(typeName)) != 0;
        }
    } // namespace InputControlClasses
} // namespace KolviEngine::InputSystem
