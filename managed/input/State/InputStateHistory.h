#pragma once
// The most recent state changes of a set of controls, in a ring of records allocated once (at
// the first record): each record holds the time of the change, a version, in the form of more
// than one control (or of a history that adds controls as they come) the control's index, the
// control's state bytes after the change and an optional block of extra memory its owner fills.
// The history feeds itself as a state-change monitor of its controls while recording. Record
// handles stay safe to hold: one whose slot has since been reused (or cleared) is invalid and
// every read of it throws InvalidOperationException.
//
// Record layout (offsets from its start): time (double) at 0, version (uint32) at 8, the
// control index (int32) at 12 in the multi-control form, then the state bytes and the extra
// memory. Thread of the input updates.

#include "input/Devices/InputManager.h"
#include "input/Utilities/InputErrors.h"

#include <any>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace KolviEngine::InputSystem::LowLevel
{
    class InputStateHistory final : public IInputStateChangeMonitor
    {
      public:
        static constexpr int32_t kDefaultHistoryDepth = 128;

        class Record
        {
          public:
            Record() = default;
            Record(InputStateHistory* owner, int32_t index, uint32_t version)
                : m_Owner(owner), m_IndexPlusOne(index + 1), m_Version(version)
            {
            }
            // An owner, an index, and the slot still carries the handle's version.
            bool valid() const;
            // The history that holds the record; none for a default handle.
            const InputStateHistory* owner() const { return m_Owner; }
            // The position from the oldest record.
            int32_t index() const;
            double time() const;
            InputControl& control() const;
            // The neighbouring records by position; invalid handles past either end.
            Record next() const;
            Record previous() const;
            const void* GetUnsafeMemoryPtr() const;
            void* GetUnsafeExtraMemoryPtr() const;
            // The source's time, control, state (and extra memory, when both keep the same
            // amount) into this slot, under a new version. ArgumentException for an invalid
            // source; InvalidOperationException for a control this history cannot take or a
            // different state size.
            void CopyFrom(const Record& source);
            // The control's value, boxed, from the record's state bytes.
            std::any ReadValueAsObject() const;
            // "<Invalid>" for a handle whose record is gone (or that never had one); else the
            // control, its value and the time.
            std::string ToString() const;
            // The control's value from the record's state bytes.
            template <class T> T ReadValue() const
            {
                const InputControl& c = control();
                const auto* typed = dynamic_cast<const TypedInputControl<T>*>(&c);
                if (typed == nullptr)
                    ThrowNotOfValueType(c, typeid(T));
                return typed->ReadValueFromState(StatePtrFor(c));
            }
            bool operator==(const Record& other) const
            {
                return m_Owner == other.m_Owner && m_IndexPlusOne == other.m_IndexPlusOne &&
                       m_Version == other.m_Version;
            }
            // Equal handles hash alike: of the owner, the position and the version.
            size_t Hash() const
            {
                size_t hash = std::hash<const InputStateHistory*>()(m_Owner);
                hash = hash * 397 ^ size_t(uint32_t(m_IndexPlusOne));
                return hash * 397 ^ size_t(m_Version);
            }

          private:
            // InvalidOperationException naming the type asked for, the control and the type its
            // value is.
            [[noreturn]] static void ThrowNotOfValueType(const InputControl& control, const std::type_info& wanted);
            friend class InputStateHistory;
            template <class TValue> friend class TypedInputStateHistory;
            void CheckValid() const;
            uint8_t* Bytes() const;
            // The record's state bytes addressed as the state pointer the control reads at its
            // own offset.
            const void* StatePtrFor(const InputControl& c) const;

            InputStateHistory* m_Owner = nullptr;
            int32_t m_IndexPlusOne = 0;
            uint32_t m_Version = 0;
        };

        // ArgumentNullException for no control.
        InputStateHistory(InputManager& manager, InputControl* control);
        InputStateHistory(InputManager& manager, std::vector<InputControl*> controls);
        // The controls the path finds on the manager's devices, in device order.
        InputStateHistory(InputManager& manager, std::string_view path);
        // A history that takes any control up to this many state bytes (rounded up to 4) as it
        // is recorded. ArgumentException for 0 or less.
        InputStateHistory(InputManager& manager, int32_t maxStateSizeInBytes);
        ~InputStateHistory() override;
        InputStateHistory(const InputStateHistory&) = delete;
        InputStateHistory& operator=(const InputStateHistory&) = delete;

        // Negative values are refused (ArgumentException); after the first record,
        // NotImplementedException.
        int32_t historyDepth() const { return m_HistoryDepth; }
        void SetHistoryDepth(int32_t depth);
        int32_t extraMemoryPerRecord() const { return m_ExtraMemoryPerRecord; }
        void SetExtraMemoryPerRecord(int32_t bytes);
        // The update types whose changes are recorded: the manager's without the editor's
        // unless set; 0 is refused (ArgumentException).
        int32_t updateMask() const;
        void SetUpdateMask(int32_t mask);
        int32_t bytesPerRecord() const { return m_StateSizeInBytes + m_ExtraMemoryPerRecord + HeaderSize(); }

        void StartRecording();
        void StopRecording();
        int32_t Count() const { return m_RecordCount; }
        uint32_t version() const { return m_CurrentVersion; }
        const std::vector<InputControl*>& controls() const { return m_RecordedControls; }

        // ArgumentOutOfRangeException outside [0, Count).
        Record operator[](int32_t index);
        void SetRecord(int32_t index, const Record& record);
        // A state event's bytes for the control (NotImplementedException for a delta event,
        // ArgumentException for another type).
        Record RecordStateChange(InputControl& control, InputEventPtr eventPtr);
        // `statePtr` addresses state as the control's offset expects. ArgumentException for a
        // control not in the list (unless the history adds controls); InvalidOperationException
        // for one larger than the history keeps.
        Record RecordStateChange(InputControl& control, const void* statePtr, double time);
        Record AddRecord(const Record& record);
        // Every handle becomes invalid.
        void Clear();
        // Stops recording and frees the records (every handle becomes invalid); the history can
        // record again into a new buffer.
        void Dispose();
        // The record's control reads its value from the record's state bytes.
        std::any ReadValueAsObject(const Record& record) const;

        // The records from the oldest.
        class Enumerator
        {
          public:
            Enumerator(InputStateHistory* history, int32_t index) : m_History(history), m_Index(index) {}
            Record operator*() const { return (*m_History)[m_Index]; }
            Enumerator& operator++()
            {
                ++m_Index;
                return *this;
            }
            bool operator!=(const Enumerator& other) const { return m_Index != other.m_Index; }

          private:
            InputStateHistory* m_History;
            int32_t m_Index;
        };
        Enumerator begin() { return Enumerator(this, 0); }
        Enumerator end() { return Enumerator(this, m_RecordCount); }

        std::function<void(Record)> onRecordAdded;
        std::function<bool(InputControl&, double, InputEventPtr)> onShouldRecordStateChange;

        void NotifyControlStateChanged(InputControl& control, double time, InputEventPtr eventPtr,
                                       int64_t monitorIndex) override;
        void NotifyTimerExpired(InputControl&, double, int64_t, int32_t) override {}

      private:
        bool SingleControlForm() const { return m_RecordedControls.size() == 1 && !m_AddNewControls; }
        int32_t HeaderSize() const { return SingleControlForm() ? 12 : 16; }
        int32_t UserIndexToRecordIndex(int32_t index) const { return (index + m_HeadIndex) % m_HistoryDepth; }
        int32_t RecordIndexToUserIndex(int32_t index) const
        {
            const int32_t user = index - m_HeadIndex;
            return user < 0 ? user + m_HistoryDepth : user;
        }
        uint8_t* RecordAt(int32_t recordIndex) const
        {
            return m_RecordBuffer.get() + size_t(recordIndex) * size_t(bytesPerRecord());
        }
        int32_t AllocateRecord();
        // What CopyFrom refuses, checked before a slot is taken so that a refused copy leaves
        // the ring as it was.
        void CheckCanCopy(const Record& source) const;
        int32_t IndexOfControl(const InputControl& control) const;
        // The control's index, appended when the history adds controls.
        int32_t TakeControl(InputControl& control);

        InputManager& m_Manager;
        std::vector<InputControl*> m_RecordedControls;
        std::unique_ptr<uint8_t[]> m_RecordBuffer;
        int32_t m_StateSizeInBytes = 0;
        int32_t m_RecordCount = 0;
        int32_t m_HistoryDepth = kDefaultHistoryDepth;
        int32_t m_ExtraMemoryPerRecord = 0;
        int32_t m_HeadIndex = 0;
        uint32_t m_CurrentVersion = 0;
        std::optional<int32_t> m_UpdateMask;
        bool m_AddNewControls = false;
        bool m_Recording = false;
    };
} // namespace KolviEngine::InputSystem::LowLevel
