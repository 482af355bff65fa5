#pragma once
// A state history of controls that all give TValue: it refuses other controls when made,
// records typed values as if a state event had carried them, and hands out record handles whose
// control and value are typed. The ring, its versions and its layout are InputStateHistory's.
// Thread of the input updates.

#include "input/Controls/InputControl.h"
#include "input/Devices/InputDevice.h"
#include "input/Events/InputRuntimeClock.h"
#include "input/Layouts/InputControlLayout.h"
#include "input/Processors/InputProcessors.h"
#include "input/State/InputStateHistory.h"
#include "input/Utilities/InputErrors.h"

#include <any>
#include <cstdint>
#include <optional>
#include <string>
#include <typeinfo>
#include <vector>

namespace KolviEngine::InputSystem::LowLevel
{
    template <class TValue> class TypedInputStateHistory
    {
      public:
        class Record
        {
          public:
            Record() = default;
            explicit Record(InputStateHistory::Record record) : m_Record(record) {}

            bool valid() const { return m_Record.valid(); }
            int32_t index() const { return m_Record.index(); }
            double time() const { return m_Record.time(); }
            // InvalidCastException for a recorded control of another value type.
            TypedInputControl<TValue>& control() const
            {
                InputControl& control = m_Record.control();
                auto* typed = dynamic_cast<TypedInputControl<TValue>*>(&control);
                if (typed == nullptr)
                    throw InvalidCastException("control '" + control.path() + "' gives values of " +
                                               Layouts::TypeHelpers::GetNiceTypeName(control.valueType()) + ", not " +
                                               Layouts::TypeHelpers::GetNiceTypeName(typeid(TValue)));
                return *typed;
            }
            Record next() const { return Record(m_Record.next()); }
            Record previous() const { return Record(m_Record.previous()); }
            TValue ReadValue() const { return m_Record.template ReadValue<TValue>(); }
            // The record's state bytes and its extra bytes, as the untyped record lays them out;
            // InvalidOperationException for a stale handle, or for extra bytes the history keeps none of.
            const void* GetUnsafeMemoryPtr() const { return m_Record.GetUnsafeMemoryPtr(); }
            void* GetUnsafeExtraMemoryPtr() const { return m_Record.GetUnsafeExtraMemoryPtr(); }
            void CopyFrom(const Record& source) { m_Record.CopyFrom(source.m_Record); }
            const InputStateHistory::Record& untyped() const { return m_Record; }
            bool operator==(const Record& other) const { return m_Record == other.m_Record; }
            bool operator!=(const Record& other) const { return !(m_Record == other.m_Record); }
            // Of the owner, the slot and the version, so equal handles hash alike; an overwritten
            // record still hashes (and compares and prints) without raising. 0 for a default handle.
            int32_t GetHashCode() const
            {
                const uint32_t owner = m_Record.m_Owner != nullptr ? uint32_t(IdentityHash(m_Record.m_Owner)) : 0u;
                return int32_t(((owner * 397u) ^ uint32_t(m_Record.m_IndexPlusOne)) * 397u ^ m_Record.m_Version);
            }
            // "<Invalid>" for a handle whose record is gone (or that never had one).
            std::string ToString() const
            {
                if (!valid())
                    return "<Invalid>";
                return "{ control=" + m_Record.control().path() +
                       " value=" + ProcessorValues::Describe(std::any(ReadValue())) +
                       " time=" + ProcessorValues::Describe(std::any(time())) + " }";
            }

          private:
            InputStateHistory::Record m_Record;
        };

        // Records of any TValue control up to this many state bytes (TValue's size when none is
        // given). ArgumentException for fewer bytes than a TValue takes.
        explicit TypedInputStateHistory(InputManager& manager, std::optional<int32_t> maxStateSizeInBytes = {})
            : m_History(manager, CheckedSize(maxStateSizeInBytes))
        {
        }
        TypedInputStateHistory(InputManager& manager, TypedInputControl<TValue>& control) : m_History(manager, &control)
        {
        }
        // ArgumentException for a control whose value is not a TValue.
        TypedInputStateHistory(InputManager& manager, std::vector<InputControl*> controls)
            : m_History(manager, CheckedControls(std::move(controls)))
        {
        }

        InputStateHistory& untyped() { return m_History; }
        // The history's identity hash, which its records' hashes start from.
        int32_t GetHashCode() const { return IdentityHash(&m_History); }
        int32_t Count() const { return m_History.Count(); }
        // ArgumentOutOfRangeException outside [0, Count).
        Record operator[](int32_t index) { return Record(m_History[index]); }
        void SetRecord(int32_t index, const Record& record) { m_History.SetRecord(index, record.untyped()); }
        Record AddRecord(const Record& record) { return Record(m_History.AddRecord(record.untyped())); }

        // The value written into a state of the control's device, as a state event would carry
        // it; a negative time records the time of now.
        Record RecordStateChange(TypedInputControl<TValue>& control, TValue value, double time = -1)
        {
            InputDevice* device = control.device();
            if (device == nullptr)
                throw ArgumentException("control '" + control.path() + "' has no device");
            std::vector<uint8_t> state(device->stateBlock().alignedSizeInBytes(), 0);
            // The control writes at its offset from the state buffer's start, which the device
            // offset takes back to this block.
            const uint32_t deviceOffset = device->stateBlock().byteOffset;
            const uint32_t controlOffset = control.stateBlock().byteOffset - deviceOffset;
            if (controlOffset + control.stateBlock().alignedSizeInBytes() > state.size())
                throw ArgumentException("control '" + control.path() + "' lies outside its device's state");
            uint8_t* base = state.data() - deviceOffset;
            control.WriteValueIntoState(value, base);
            if (time < 0)
                time = InputRuntimeClock::currentTime() - InputRuntimeClock::currentTimeOffsetToRealtimeSinceStartup();
            return Record(m_History.RecordStateChange(control, base, time));
        }

        class RecordEnumerator
        {
          public:
            RecordEnumerator(TypedInputStateHistory* owner, int32_t index) : m_Owner(owner), m_Index(index) {}
            Record operator*() const { return (*m_Owner)[m_Index]; }
            RecordEnumerator& operator++()
            {
                ++m_Index;
                return *this;
            }
            bool operator!=(const RecordEnumerator& other) const { return m_Index != other.m_Index; }

          private:
            TypedInputStateHistory* m_Owner;
            int32_t m_Index;
        };
        RecordEnumerator begin() { return RecordEnumerator(this, 0); }
        RecordEnumerator end() { return RecordEnumerator(this, Count()); }

      private:
        // An object's identity hash: its address folded to 32 bits.
        static int32_t IdentityHash(const void* object)
        {
            const auto address = uint64_t(reinterpret_cast<uintptr_t>(object));
            return int32_t(uint32_t(address ^ (address >> 32)));
        }
        static int32_t CheckedSize(std::optional<int32_t> size)
        {
            if (size && *size < int32_t(sizeof(TValue)))
                throw ArgumentException("maxStateSizeInBytes: " + std::to_string(*size) + " bytes hold no value of " +
                                        std::to_string(sizeof(TValue)) + " bytes");
            return size ? *size : int32_t(sizeof(TValue));
        }
        // The refusal names the control, the controls it came with and both value types.
        static std::vector<InputControl*> CheckedControls(std::vector<InputControl*> controls)
        {
            for (InputControl* control : controls)
                if (control != nullptr && dynamic_cast<TypedInputControl<TValue>*>(control) == nullptr)
                {
                    std::string among;
                    for (InputControl* each : controls)
                        among += (among.empty() ? "" : ", ") + (each != nullptr ? each->path() : std::string("none"));
                    throw ArgumentException("control '" + control->path() + "' among [" + among + "] gives values of " +
                                            Layouts::TypeHelpers::GetNiceTypeName(control->valueType()) +
                                            ", which a history of " +
                                            Layouts::TypeHelpers::GetNiceTypeName(typeid(TValue)) + " cannot record");
                }
            return controls;
        }

        InputStateHistory m_History;
    };
} // namespace KolviEngine::InputSystem::LowLevel
