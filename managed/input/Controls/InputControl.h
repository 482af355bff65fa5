#pragma once
// The control tree: every device is a tree of controls built from a layout, the device at its
// root. A control holds no value; it knows where its value lies in its device's state (its
// state block) and reads it from whichever state it is handed: the current one, the
// previous frame's, the default state or an event laid out like the device's state.
// Children, usages and aliases are slices of arrays the device owns.
//
// TypedInputControl<T> adds a value type and a processor list; the concrete controls read and
// write their raw value. Controls are made by the device builder (Layouts/InputDeviceBuilder.h)
// and owned by their device. Thread of the input updates.
#include "input/Processors/InputProcessors.h"
#include "input/State/InputStateBlock.h"
#include "input/Utilities/InputErrors.h"
#include "input/Utilities/InternedString.h"

#include <any>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeinfo>
#include <vector>

namespace KolviEngine::InputSystem
{
    class InputDevice;
    class InputDeviceBuilder;
    namespace LowLevel
    {
        class InputStateBuffers;
    }
    using LowLevel::InputStateBlock;
    using Utilities::InternedString;
    using Utilities::PrimitiveValue;

    // A read-only slice of an array the device owns; indices are checked.
    template <class T> class ReadOnlyArrayView
    {
      public:
        ReadOnlyArrayView() = default;
        ReadOnlyArrayView(const T* data, int32_t count) : m_Data(data), m_Count(count) {}
        int32_t Count() const { return m_Count; }
        const T& operator[](int32_t index) const
        {
            if (index < 0 || index >= m_Count)
                throw ArgumentOutOfRangeException("index " + std::to_string(index) + " outside 0.." +
                                                  std::to_string(m_Count));
            if (m_Data == nullptr)
                throw InvalidOperationException("the view has no array behind it");
            return m_Data[index];
        }
        // NullReferenceException for a view that counts elements but has no array.
        const T* begin() const
        {
            CheckArrayBehind();
            return m_Data;
        }
        const T* end() const
        {
            CheckArrayBehind();
            return m_Data + m_Count;
        }
        // A copy the caller may keep and change; empty (not a failure) for an empty view.
        std::vector<T> ToArray() const
        {
            if (m_Count <= 0)
                return {};
            if (m_Data == nullptr)
                throw ArgumentNullException("sourceArray");
            return std::vector<T>(m_Data, m_Data + m_Count);
        }
        // Whether some element equals the value by its own comparison (interned names ignore
        // letter case); false for an empty view.
        bool Contains(const T& value) const
        {
            for (int32_t i = 0; i < m_Count; ++i)
            {
                CheckArrayBehind();
                if (m_Data[i] == value)
                    return true;
            }
            return false;
        }
        // Whether the view holds this very object (references compare by address only).
        bool ContainsSame(const T& value) const
        {
            static_assert(std::is_pointer_v<T>, "identity needs references");
            return Contains(value);
        }
        // The view index of the first element the predicate accepts, else -1.
        int32_t IndexOf(const std::function<bool(const T&)>& predicate) const
        {
            if (!predicate)
                throw ArgumentNullException("predicate");
            for (int32_t i = 0; i < m_Count; ++i)
            {
                if (m_Data == nullptr)
                    throw NullReferenceException("the view has no array behind it");
                if (predicate(m_Data[i]))
                    return i;
            }
            return -1;
        }

      private:
        void CheckArrayBehind() const
        {
            if (m_Data == nullptr && m_Count > 0)
                throw NullReferenceException("the view has no array behind it");
        }

        const T* m_Data = nullptr;
        int32_t m_Count = 0;
    };

    class InputControl
    {
      public:
        enum ControlFlags : uint32_t
        {
            kConfigUpToDate = 1u << 0,
            kIsNoisy = 1u << 1,
            kIsSynthetic = 1u << 2,
        };

        InputControl();
        virtual ~InputControl() = default;
        InputControl(const InputControl&) = delete;
        InputControl& operator=(const InputControl&) = delete;

        const std::string& name() const { return m_Name.ToString(); }
        const InternedString& internedName() const { return m_Name; }
        // Runs the configuration refresh when due; the device's name, else the layout's,
        // else the control's name.
        std::string displayName();
        // As displayName, without falling back to the name: may be empty.
        std::string shortDisplayName();
        const std::string& path();
        const std::string& layout() const { return m_Layout.ToString(); }
        const InternedString& internedLayout() const { return m_Layout; }
        const std::string& variants() const { return m_Variants.ToString(); }
        InputDevice* device() const { return m_Device; }
        InputControl* parent() const { return m_Parent; }
        // Slices of the device's arrays; NullReferenceException for a control of no device.
        ReadOnlyArrayView<InputControl*> children() const;
        ReadOnlyArrayView<InternedString> usages() const;
        ReadOnlyArrayView<InternedString> aliases() const;
        const InputStateBlock& stateBlock() const { return m_StateBlock; }
        bool noisy() const { return (m_ControlFlags & kIsNoisy) != 0; }
        // True flags every control below too; false clears this control only.
        void SetNoisy(bool value);
        bool synthetic() const { return (m_ControlFlags & kIsSynthetic) != 0; }
        void SetSynthetic(bool value);
        bool configurationUpToDate() const { return (m_ControlFlags & kConfigUpToDate) != 0; }
        const PrimitiveValue& defaultState() const { return m_DefaultState; }
        bool hasDefaultState() const { return !m_DefaultState.isEmpty(); }
        const PrimitiveValue& minValue() const { return m_MinValue; }
        const PrimitiveValue& maxValue() const { return m_MaxValue; }

        // KeyNotFoundException when no control matches.
        InputControl& operator[](std::string_view path);
        // ArgumentNullException for an empty path; null when nothing matches.
        InputControl* TryGetChildControl(std::string_view path);
        // ArgumentNullException for an empty path, ArgumentException naming the full path when
        // nothing matches.
        InputControl& GetChildControl(std::string_view path);
        [[noreturn]] static void ThrowChildOfAnotherClass(InputControl& control, const std::type_info& wanted);
        // As the untyped TryGetChildControl: null when nothing matches. A control of another
        // class is a caller's mistake about the layout, not a miss, so it raises
        // InvalidOperationException naming the path, the class asked for and the class found.
        template <class T> T* TryGetChildControl(std::string_view path)
        {
            InputControl* control = TryGetChildControl(path);
            if (control == nullptr)
                return nullptr;
            T* typed = dynamic_cast<T*>(control);
            if (typed == nullptr)
                ThrowTryChildOfAnotherClass(*control, typeid(T));
            return typed;
        }
        [[noreturn]] static void ThrowTryChildOfAnotherClass(InputControl& control, const std::type_info& wanted);
        // As GetChildControl, and ArgumentException naming the path, the class asked for and
        // the class found when the control is of another class.
        template <class T> T& GetChildControl(std::string_view path)
        {
            InputControl& control = GetChildControl(path);
            T* typed = dynamic_cast<T*>(&control);
            if (typed == nullptr)
                ThrowChildOfAnotherClass(control, typeid(T));
            return *typed;
        }

        // The device's front and back buffers of the running update, each the start of the
        // whole buffer (the control adds its own byte offset). InvalidOperationException
        // while the device is not added.
        const void* currentStatePtr() const;
        const void* previousFrameStatePtr() const;
        const void* defaultStatePtr() const;
        const void* noiseMaskPtr() const;
        uint32_t stateOffsetRelativeToDeviceRoot() const;

        // The value's type and size: a typed control's TValue; a device's whole raw state.
        virtual const std::type_info& valueType() const = 0;
        virtual size_t valueSizeInBytes() const = 0;
        // -1: the control has no magnitude.
        virtual float EvaluateMagnitude(const void* statePtr) const;
        float EvaluateMagnitude() const { return EvaluateMagnitude(currentStatePtr()); }
        // ArgumentException for a buffer smaller than the value.
        virtual void ReadValueFromStateIntoBuffer(const void* statePtr, void* buffer, size_t bufferSize) const = 0;
        // NotSupportedException unless the control can write.
        virtual void WriteValueFromBufferIntoState(const void* buffer, size_t bufferSize, void* statePtr) const;
        // True when the value differs between the two states.
        virtual bool CompareValue(const void* firstStatePtr, const void* secondStatePtr) const = 0;
        // The boxed forms (std::any holding a valueType()). The processed value of a state
        // (ArgumentNullException for no state); a value made from a buffer's first
        // valueSizeInBytes() bytes (ArgumentNullException for no buffer, ArgumentException
        // for a smaller one).
        virtual std::any ReadValueFromStateAsObject(const void* statePtr) const = 0;
        virtual std::any ReadValueFromBufferAsObject(const void* buffer, size_t bufferSize) const = 0;
        // Writes a boxed value: ArgumentNullException for no state or an empty value; a number
        // of another type or a numeric text converts to a numeric control's value
        // (FormatException for a text that is not a number), anything else of another type is
        // InvalidCastException. NotSupportedException unless the control can write.
        virtual void WriteValueFromObjectIntoState(const std::any& value, void* statePtr) const;
        // Parameters a layout sets by name; InvalidOperationException for a name the control
        // does not have.
        virtual void SetParameter(std::string_view name, const PrimitiveValue& value);
        // A device keeps no processors; typed controls take those of their value type
        // (ArgumentException otherwise).
        virtual void AddProcessor(std::unique_ptr<InputProcessor> processor);

        void RefreshConfigurationIfNeeded();
        void CallFinishSetupRecursive();
        void BakeOffsetIntoStateBlockRecursive(uint32_t offset);
        void ClearConfigurationUpToDate() { m_ControlFlags &= ~kConfigUpToDate; }

        // "Layout:/path".
        std::string ToString();
        // For inspecting a control: "Layout:/path=value" with the current value while its
        // device is added and the value reads; ToString otherwise.
        std::string DebuggerDisplay();

      protected:
        virtual void FinishSetup() {}
        virtual void RefreshConfiguration() {}
        void SetRuntimeDisplayName(std::string name) { m_DisplayName = std::move(name); }
        void SetRuntimeShortDisplayName(std::string name) { m_ShortDisplayName = std::move(name); }
        // ArgumentException naming the buffer size: the given size, then the value's.
        void CheckBufferSize(size_t bufferSize) const;
        // The same check for a value boxed from a buffer: the value's size and type, then the
        // given size.
        void CheckBufferSizeForBoxing(size_t bufferSize) const;
        // ArgumentException naming the processor's class, then this control.
        [[noreturn]] void ThrowProcessorOfAnotherType(const InputProcessor& processor);
        // The number a boxed value holds or its text spells; false for a value of no number.
        static bool TryReadNumber(const std::any& value, double& number);
        void SetDefaultStateFromSetup(const PrimitiveValue& value) { m_DefaultState = value; }
        void SetRangeFromSetup(const PrimitiveValue& min, const PrimitiveValue& max)
        {
            m_MinValue = min;
            m_MaxValue = max;
        }

        InputStateBlock m_StateBlock;

      private:
        friend class InputDeviceBuilder;
        friend class InputDevice;
        friend class LowLevel::InputStateBuffers;

        InputDevice* m_Device = nullptr;
        InputControl* m_Parent = nullptr;
        int32_t m_UsageCount = 0, m_UsageStartIndex = 0;
        int32_t m_AliasCount = 0, m_AliasStartIndex = 0;
        int32_t m_ChildCount = 0, m_ChildStartIndex = 0;
        uint32_t m_ControlFlags = 0;
        PrimitiveValue m_DefaultState;
        PrimitiveValue m_MinValue;
        PrimitiveValue m_MaxValue;
        // The texts last: a value read touches the fields above (and a subclass's own after
        // these), which they would otherwise spread over more cache lines.
        InternedString m_Name;
        InternedString m_Layout;
        InternedString m_Variants;
        std::string m_Path;
        std::string m_DisplayName;
        std::string m_DisplayNameFromLayout;
        std::string m_ShortDisplayName;
        std::string m_ShortDisplayNameFromLayout;
    };

    template <class TValue> class TypedInputControl : public InputControl
    {
      public:
        using ValueType = TValue;
        using InputControl::EvaluateMagnitude;

        TValue ReadValue() const { return ReadValueFromState(currentStatePtr()); }
        TValue ReadValueFromPreviousFrame() const { return ReadValueFromState(previousFrameStatePtr()); }
        TValue ReadDefaultValue() const { return ReadValueFromState(defaultStatePtr()); }
        TValue ReadUnprocessedValue() const { return ReadUnprocessedValueFromState(currentStatePtr()); }
        // ArgumentNullException for a null state.
        TValue ReadValueFromState(const void* statePtr) const
        {
            if (statePtr == nullptr)
                throw ArgumentNullException("statePtr");
            return ProcessValue(ReadUnprocessedValueFromState(statePtr));
        }
        TValue ProcessValue(TValue value) const
        {
            for (const auto& processor : m_ProcessorChain)
                value = processor->Process(value, this);
            return value;
        }
        virtual TValue ReadUnprocessedValueFromState(const void* statePtr) const = 0;
        // NotSupportedException naming the control unless the class writes.
        virtual void WriteValueIntoState(TValue value, void* statePtr) const
        {
            (void)value;
            (void)statePtr;
            throw NotSupportedException("control '" + const_cast<TypedInputControl*>(this)->path() +
                                        "' does not support writing");
        }

        size_t valueSizeInBytes() const override { return sizeof(TValue); }
        void ReadValueFromStateIntoBuffer(const void* statePtr, void* buffer, size_t bufferSize) const override
        {
            if (statePtr == nullptr || buffer == nullptr)
                throw ArgumentNullException(statePtr == nullptr ? "statePtr" : "buffer");
            CheckBufferSize(bufferSize);
            const TValue value = ReadValueFromState(statePtr);
            std::memcpy(buffer, &value, sizeof(TValue));
        }
        void WriteValueFromBufferIntoState(const void* buffer, size_t bufferSize, void* statePtr) const override
        {
            if (buffer == nullptr || statePtr == nullptr)
                throw ArgumentNullException(buffer == nullptr ? "buffer" : "statePtr");
            CheckBufferSize(bufferSize);
            TValue value;
            std::memcpy(&value, buffer, sizeof(TValue));
            WriteValueIntoState(value, statePtr);
        }
        bool CompareValue(const void* firstStatePtr, const void* secondStatePtr) const override
        {
            const TValue a = ReadValueFromState(firstStatePtr);
            const TValue b = ReadValueFromState(secondStatePtr);
            return std::memcmp(&a, &b, sizeof(TValue)) != 0;
        }
        const std::type_info& valueType() const override { return typeid(TValue); }
        std::any ReadValueFromStateAsObject(const void* statePtr) const override
        {
            return std::any(ReadValueFromState(statePtr));
        }
        std::any ReadValueFromBufferAsObject(const void* buffer, size_t bufferSize) const override
        {
            if (buffer == nullptr)
                throw ArgumentNullException("buffer");
            CheckBufferSizeForBoxing(bufferSize);
            TValue value{};
            std::memcpy(&value, buffer, sizeof(TValue));
            return std::any(value);
        }
        void WriteValueFromObjectIntoState(const std::any& value, void* statePtr) const override
        {
            if (statePtr == nullptr)
                throw ArgumentNullException("statePtr");
            if (!value.has_value())
                throw ArgumentNullException("value");
            if (const TValue* typed = std::any_cast<TValue>(&value))
            {
                WriteValueIntoState(*typed, statePtr);
                return;
            }
            if constexpr (std::is_arithmetic_v<TValue> || std::is_enum_v<TValue>)
            {
                double number = 0;
                if (TryReadNumber(value, number))
                {
                    WriteValueIntoState(static_cast<TValue>(number), statePtr);
                    return;
                }
            }
            throw InvalidCastException("a value of another type cannot be written to control '" +
                                       const_cast<TypedInputControl*>(this)->path() + "'");
        }
        // ArgumentNullException for no processor, ArgumentException for one of another value type.
        void AddProcessor(std::unique_ptr<InputProcessor> processor) override
        {
            if (processor == nullptr)
                throw ArgumentNullException("processor");
            auto* typed = dynamic_cast<TypedInputProcessor<TValue>*>(processor.get());
            if (typed == nullptr)
                ThrowProcessorOfAnotherType(*processor);
            processor.release();
            m_ProcessorChain.emplace_back(typed);
        }
        int32_t processorCount() const { return int32_t(m_ProcessorChain.size()); }
        const TypedInputProcessor<TValue>& processor(int32_t index) const
        {
            return *m_ProcessorChain.at(size_t(index));
        }
        // The chain in the order the processors were added (empty for none); the control keeps
        // owning them.
        std::vector<const TypedInputProcessor<TValue>*> GetProcessors() const
        {
            std::vector<const TypedInputProcessor<TValue>*> processors;
            processors.reserve(m_ProcessorChain.size());
            for (const auto& processor : m_ProcessorChain)
                processors.push_back(processor.get());
            return processors;
        }

      private:
        std::vector<std::unique_ptr<TypedInputProcessor<TValue>>> m_ProcessorChain;
    };

    // The process-wide table of control classes by the class name layouts give in "type".
    namespace InputControlClasses
    {
        using Factory = std::unique_ptr<InputControl> (*)();
        void Register(std::string_view typeName, Factory factory);
        // Null for a name registered nowhere.
        std::unique_ptr<InputControl> Create(std::string_view typeName);
        bool Has(std::string_view typeName);
    } // namespace InputControlClasses
} // namespace KolviEngine::InputSystem
