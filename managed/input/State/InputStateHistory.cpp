/*
 * Keeps recent control states in a ring of equal-sized byte slots and hands out small handles that
 * can tell when their slot was reused. A monitored change enters through
 * NotifyControlStateChanged, passes the update mask and the optional filter, and reaches
 * RecordStateChange, which finds the control's index, takes a slot, fills it and calls
 * onRecordAdded. Copies go through AddRecord or SetRecord, and both end in Record::CopyFrom. The
 * counter m_CurrentVersion joins the two sides: a write stamps the slot and its handle with the
 * next number, and reads compare them. The first record allocates the buffer, so depth and extra
 * memory must be chosen before it.
 */
#include "input/State/InputStateHistory.h"

#include "input/Controls/InputControl.h"
#include "input/Controls/InputControlPath.h"
#include "input/Events/InputEvent.h"
#include "input/Layouts/InputControlLayout.h"
#include "input/Processors/InputProcessors.h"
#include "input/Utilities/NumberHelpers.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace KolviEngine::InputSystem::LowLevel
{
    namespace
    {
        constexpr int32_t kTimeOffset = 0;
        constexpr int32_t kVersionOffset = 8;
        // Used in the multi-control form; with a single given control the state bytes start at
        // this offset instead.
        constexpr int32_t kControlIndexOffset = 12;
        constexpr int32_t kDynamicOrFixed = int32_t(InputUpdateType::Dynamic) | int32_t(InputUpdateType::Fixed);

        // Copies bytes instead of casting the pointer because slots need not be aligned for T.
        // With a 12-byte header and 8 state bytes a record takes 20 bytes, so the second record's
        // double sits at byte 20, which is no multiple of 8.
        template <class T> T ReadAt(const uint8_t* record, int32_t offset)
        {
            T value;
            std::memcpy(&value, record + offset, sizeof(T));
            return value;
        }
        template <class T> void WriteAt(uint8_t* record, int32_t offset, T value)
        {
            std::memcpy(record + offset, &value, sizeof(T));
        }
        // The same rounded size serves for sizing slots, for checking that a control fits and for
        // copying its state, so the three agree.
        int32_t StateBytesOf(const InputControl& control)
        {
            return int32_t(control.stateBlock().alignedSizeInBytes());
        }
    } // namespace

    // ---- Record handles ----

    void InputStateHistory::Record::ThrowNotOfValueType(const InputControl& control, const std::type_info& wanted)
    {
        throw InvalidOperationException("cannot read a value of type '" +
                                        Layouts::TypeHelpers::GetNiceTypeName(wanted) + "' from control '" +
                                        const_cast<InputControl&>(control).path() + "' whose value is '" +
                                        Layouts::TypeHelpers::GetNiceTypeName(control.valueType()) + "'");
    }

    bool InputStateHistory::Record::valid() const
    {
        // The buffer test must come before the version read, since Dispose frees the buffer while
        // handles may still be held. Indexes are stored plus one so that a default handle, with 0,
        // differs from a handle to slot 0.
        return m_Owner != nullptr && m_IndexPlusOne != 0 && m_Owner->m_RecordBuffer != nullptr &&
               ReadAt<uint32_t>(m_Owner->RecordAt(m_IndexPlusOne - 1), kVersionOffset) == m_Version;
    }

    void InputStateHistory::Record::CheckValid() const
    {
        // Tells a handle that never had a record from one whose record is gone; valid() alone
        // answers false for both.
        if (m_Owner == nullptr || m_IndexPlusOne == 0)
            throw InvalidOperationException("the record is not a record of a history");
        if (!valid())
            throw InvalidOperationException("the record has been overwritten by a newer one");
    }

    uint8_t* InputStateHistory::Record::Bytes() const
    {
        CheckValid();
        return m_Owner->RecordAt(m_IndexPlusOne - 1);
    }

    int32_t InputStateHistory::Record::index() const
    {
        CheckValid();
        // The slot is turned into an age. With depth 4 and the oldest record in slot 3, slot 1
        // gives 1 - 3 = -2, then -2 + 4 = 2, the third oldest. The result drops as newer records
        // push older ones out, so it should not be stored.
        return m_Owner->RecordIndexToUserIndex(m_IndexPlusOne - 1);
    }

    double InputStateHistory::Record::time() const
    {
        return ReadAt<double>(Bytes(), kTimeOffset);
    }

    InputControl& InputStateHistory::Record::control() const
    {
        // Fetched before the form is tested so that a stale handle throws in the single-control
        // form too, where the bytes are not otherwise needed.
        const uint8_t* bytes = Bytes();
        if (m_Owner->SingleControlForm())
            return *m_Owner->m_RecordedControls[0];
        return *m_Owner->m_RecordedControls.at(size_t(ReadAt<int32_t>(bytes, kControlIndexOffset)));
    }

    InputStateHistory::Record InputStateHistory::Record::next() const
    {
        // A stale handle throws here, while the newest record returns a default handle. A loop
        // over next() can therefore end on valid(), but must not step on from a record that was
        // overwritten meanwhile.
        const int32_t position = index();
        if (position + 1 >= m_Owner->m_RecordCount)
            return Record();
        return (*m_Owner)[position + 1];
    }

    InputStateHistory::Record InputStateHistory::Record::previous() const
    {
        const int32_t position = index();
        if (position == 0)
            return Record();
        return (*m_Owner)[position - 1];
    }

    const void* InputStateHistory::Record::GetUnsafeMemoryPtr() const
    {
        return Bytes() + m_Owner->HeaderSize();
    }

    void* InputStateHistory::Record::GetUnsafeExtraMemoryPtr() const
    {
        // The handle is checked first, so a stale one reports that it was overwritten even when
        // the history keeps no extra memory.
        uint8_t* bytes = Bytes();
        if (m_Owner->m_ExtraMemoryPerRecord == 0)
            throw InvalidOperationException("the history keeps no extra memory per record");
        // Extra bytes follow the full state area, whatever the size of this record's control. With
        // a 16-byte header and 8 state bytes they start at 24, even for a control that fills 4.
        return bytes + m_Owner->HeaderSize() + m_Owner->m_StateSizeInBytes;
    }

    const void* InputStateHistory::Record::StatePtrFor(const InputControl& c) const
    {
        // A control adds its own byte offset to the state pointer it is given, so that offset is
        // taken off beforehand. For a control at offset 108 the result lies 108 bytes before the
        // record's state, and the control's read lands on its first byte. The pointer is meant for
        // that control alone and must not be read directly.
        return static_cast<const uint8_t*>(GetUnsafeMemoryPtr()) - c.stateBlock().byteOffset;
    }

    std::any InputStateHistory::Record::ReadValueAsObject() const
    {
        CheckValid();
        return m_Owner->ReadValueAsObject(*this);
    }

    std::string InputStateHistory::Record::ToString() const
    {
        // Tested up front because each read below would throw for a stale handle, and printing one
        // should not.
        if (!valid())
            return "<Invalid>";
        return "{ control=" + control().path() + " value=" + ProcessorValues::Describe(ReadValueAsObject()) +
               " time=" + ProcessorValues::Describe(std::any(time())) + " }";
    }

    void InputStateHistory::Record::CopyFrom(const Record& source)
    {
        if (!source.valid())
            throw ArgumentException("the record to copy is not valid");
        CheckValid();
        InputStateHistory& history = *m_Owner;
        InputControl& control = source.control();
        // The index is looked up in this history, since the same control may stand at another
        // position in the source's list. A history that adds controls may append it here.
        const int32_t controlIndex = history.TakeControl(control);
        if (history.m_StateSizeInBytes != source.m_Owner->m_StateSizeInBytes)
            throw InvalidOperationException("the histories keep " + std::to_string(source.m_Owner->m_StateSizeInBytes) +
                                            " and " + std::to_string(history.m_StateSizeInBytes) +
                                            " state bytes per record");
        // Both addresses are taken before the new version is written. When source names this same
        // slot, the new version makes it stale, and asking for its bytes afterwards would throw.
        uint8_t* to = Bytes();
        const uint8_t* from = source.Bytes();
        // The source may be this very slot (the oldest record added again to a full ring).
        std::memmove(to, from, 12);
        // The 12 bytes just copied brought along the source's version, which means nothing in this
        // history. The slot and this handle get a fresh number together, so this handle stays
        // valid while older handles to the slot stop matching.
        m_Version = ++history.m_CurrentVersion;
        WriteAt<uint32_t>(to, kVersionOffset, m_Version);
        if (!history.SingleControlForm())
            WriteAt<int32_t>(to, kControlIndexOffset, controlIndex);
        // Each side uses its own header size, because a single-control history (12) and a
        // multi-control one (16) can exchange records as long as their state sizes agree.
        std::memmove(to + history.HeaderSize(), from + source.m_Owner->HeaderSize(),
                     size_t(history.m_StateSizeInBytes));
        // Differing amounts are no error: the extra bytes are left out and this slot keeps those
        // it had.
        if (history.m_ExtraMemoryPerRecord != 0 &&
            history.m_ExtraMemoryPerRecord == source.m_Owner->m_ExtraMemoryPerRecord)
            std::memmove(to + history.HeaderSize() + history.m_StateSizeInBytes,
                         from + source.m_Owner->HeaderSize() + source.m_Owner->m_StateSizeInBytes,
                         size_t(history.m_ExtraMemoryPerRecord));
        if (history.onRecordAdded)
            history.onRecordAdded(*this);
    }

    // ---- The history ----

    InputStateHistory::InputStateHistory(InputManager& manager, InputControl* control) : m_Manager(manager)
    {
        if (control == nullptr)
            throw ArgumentNullException("control");
        m_RecordedControls.push_back(control);
    }

    InputStateHistory::InputStateHistory(InputManager& manager, std::vector<InputControl*> controls)
        : m_Manager(manager), m_RecordedControls(std::move(controls))
    {
        // Null entries are dropped once here, so the loops over the list can dereference each
        // control without a test.
        m_RecordedControls.erase(std::remove(m_RecordedControls.begin(), m_RecordedControls.end(), nullptr),
                                 m_RecordedControls.end());
    }

    InputStateHistory::InputStateHistory(InputManager& manager, std::string_view path) : m_Manager(manager)
    {
        // No controls are found and none can be added later, so such a history refuses each
        // control offered to it.
        if (path.empty())
            return;
        for (InputDevice* device : manager.devices())
            InputControlPath::TryFindControls(*device, path, 0, m_RecordedControls);
    }

    InputStateHistory::InputStateHistory(InputManager& manager, int32_t maxStateSizeInBytes) : m_Manager(manager)
    {
        if (maxStateSizeInBytes <= 0)
            throw ArgumentException("a history keeps at least one state byte per record");
        // This flag also fixes the header at 16 bytes, even while one control is listed. Otherwise
        // the second control would change the layout of records already written.
        m_AddNewControls = true;
        m_StateSizeInBytes = Utilities::NumberHelpers::AlignToMultipleOf(maxStateSizeInBytes, 4);
    }

    InputStateHistory::~InputStateHistory()
    {
        // The manager was given a reference to this object as a monitor, so it has to be withdrawn
        // before the object goes away.
        StopRecording();
    }

    void InputStateHistory::SetHistoryDepth(int32_t depth)
    {
        if (depth < 0)
            throw ArgumentException("a history depth cannot be negative");
        // Slot arithmetic wraps at the depth and the buffer was sized by it, so both must stay as
        // they were while the buffer exists. Dispose frees it and allows a new depth. Depth 0 is
        // accepted here, but AllocateRecord then refuses to make a record.
        if (m_RecordBuffer != nullptr)
            throw NotImplementedException("the history depth cannot change once records were made");
        m_HistoryDepth = depth;
    }

    void InputStateHistory::SetExtraMemoryPerRecord(int32_t bytes)
    {
        if (bytes < 0)
            throw ArgumentException("the extra memory per record cannot be negative");
        // The amount is part of the distance between slots, so changing it would shift each record
        // after the first.
        if (m_RecordBuffer != nullptr)
            throw NotImplementedException("the extra memory per record cannot change once records were made");
        m_ExtraMemoryPerRecord = bytes;
    }

    int32_t InputStateHistory::updateMask() const
    {
        // Without a mask of its own the history asks the manager on each call, so later changes to
        // the manager's mask take effect.
        return m_UpdateMask ? *m_UpdateMask : m_Manager.updateMask() & ~int32_t(InputUpdateType::Editor);
    }

    void InputStateHistory::SetUpdateMask(int32_t mask)
    {
        if (mask == 0)
            throw ArgumentException("a history's update mask names at least one update type");
        m_UpdateMask = mask;
    }

    void InputStateHistory::StartRecording()
    {
        if (m_Recording)
            return;
        for (InputControl* control : m_RecordedControls)
            m_Manager.AddStateChangeMonitor(*control, *this, -1);
        m_Recording = true;
    }

    void InputStateHistory::StopRecording()
    {
        if (!m_Recording)
            return;
        // Passes the same arguments as StartRecording did, so that each registration is matched.
        // Records already made stay readable.
        for (InputControl* control : m_RecordedControls)
            m_Manager.RemoveStateChangeMonitor(*control, *this, -1);
        m_Recording = false;
    }

    InputStateHistory::Record InputStateHistory::operator[](int32_t index)
    {
        if (index < 0 || index >= m_RecordCount)
            throw ArgumentOutOfRangeException("index " + std::to_string(index) + " is outside the history's " +
                                              std::to_string(m_RecordCount) + " records");
        // Position 0 is the oldest record. With depth 4 and the head at 3, position 2 is slot (2 +
        // 3) % 4 = 1.
        const int32_t recordIndex = UserIndexToRecordIndex(index);
        return Record(this, recordIndex, ReadAt<uint32_t>(RecordAt(recordIndex), kVersionOffset));
    }

    void InputStateHistory::SetRecord(int32_t index, const Record& record)
    {
        // The slot is overwritten in place: its position and the count stay, and other handles to
        // it become invalid.
        Record slot = (*this)[index];
        slot.CopyFrom(record);
    }

    int32_t InputStateHistory::AllocateRecord()
    {
        if (m_RecordBuffer == nullptr)
        {
            if (m_HistoryDepth == 0)
                throw InvalidOperationException("a history of depth 0 keeps no records");
            // The slot must hold the largest of the given controls. A history that adds controls
            // had its size fixed when made and skips this.
            if (!m_AddNewControls)
                for (InputControl* control : m_RecordedControls)
                    m_StateSizeInBytes = std::max(m_StateSizeInBytes, StateBytesOf(*control));
            // The array starts zeroed, so unused slots carry version 0. Recorded versions start at
            // 1, which keeps handles from before a Dispose from matching an empty slot.
            m_RecordBuffer = std::make_unique<uint8_t[]>(size_t(m_HistoryDepth) * size_t(bytesPerRecord()));
        }
        // While there is room this is the slot after the newest; in a full ring it is the oldest
        // record's. With depth 4, head 0 and 2 records it gives slot 2; with 4 records it gives
        // slot 0, and the head moves to 1. The slot's old version stays until the caller writes a
        // new one.
        const int32_t slot = (m_HeadIndex + m_RecordCount) % m_HistoryDepth;
        if (m_RecordCount == m_HistoryDepth)
            m_HeadIndex = (m_HeadIndex + 1) % m_HistoryDepth;
        else
            ++m_RecordCount;
        return slot;
    }

    int32_t InputStateHistory::IndexOfControl(const InputControl& control) const
    {
        // Matches by address, so two controls with equal paths or values are still different
        // entries.
        for (size_t i = 0; i < m_RecordedControls.size(); ++i)
            if (m_RecordedControls[i] == &control)
                return int32_t(i);
        return -1;
    }

    int32_t InputStateHistory::TakeControl(InputControl& control)
    {
        const int32_t found = IndexOfControl(control);
        if (found >= 0)
            return found;
        if (!m_AddNewControls)
            throw InvalidOperationException("control '" + control.path() + "' is not recorded by this history");
        if (StateBytesOf(control) > m_StateSizeInBytes)
            throw InvalidOperationException("control '" + control.path() + "' keeps " +
                                            std::to_string(StateBytesOf(control)) + " state bytes, more than the " +
                                            std::to_string(m_StateSizeInBytes) + " of the history");
        // Entries are added at the end and not removed, even by Clear or Dispose, because records
        // refer to their control by its index.
        m_RecordedControls.push_back(&control);
        return int32_t(m_RecordedControls.size()) - 1;
    }

    InputStateHistory::Record InputStateHistory::RecordStateChange(InputControl& control, InputEventPtr eventPtr)
    {
        if (eventPtr.type() == EventType::kDelta)
            throw NotImplementedException("recording delta state events");
        if (eventPtr.type() != EventType::kState)
            throw ArgumentException("only state events give a control's state");
        const auto* state = static_cast<const uint8_t*>(StateEvent::From(eventPtr)->state());
        // The event holds the device's state alone, while a control's offset counts from the start
        // of the whole state buffer. With the device at 100 and the control at 108, the other
        // overload reads at state - 100 + 108, which is byte 8 of the event's state.
        return RecordStateChange(control, state - control.device()->stateBlock().byteOffset, eventPtr.time());
    }

    InputStateHistory::Record InputStateHistory::RecordStateChange(InputControl& control, const void* statePtr,
                                                                   double time)
    {
        const int32_t found = IndexOfControl(control);
        // Tested ahead of TakeControl, which would refuse the same control with
        // InvalidOperationException instead of ArgumentException.
        if (found < 0 && !m_AddNewControls)
            throw ArgumentException("control '" + control.path() + "' is not recorded by this history");
        // Comes before AllocateRecord so that a control too large for the history is refused while
        // the ring still holds its oldest record.
        const int32_t controlIndex = TakeControl(control);
        const int32_t slot = AllocateRecord();
        uint8_t* record = RecordAt(slot);
        WriteAt<double>(record, kTimeOffset, time);
        const uint32_t version = ++m_CurrentVersion;
        WriteAt<uint32_t>(record, kVersionOffset, version);
        if (!SingleControlForm())
            WriteAt<int32_t>(record, kControlIndexOffset, controlIndex);
        std::memcpy(record + HeaderSize(), static_cast<const uint8_t*>(statePtr) + control.stateBlock().byteOffset,
                    size_t(StateBytesOf(control)));
        // Built from the local version and passed on after the slot is complete, so the callback
        // can read the whole record and fill its extra memory.
        const Record handle(this, slot, version);
        if (onRecordAdded)
            onRecordAdded(handle);
        return handle;
    }

    void InputStateHistory::CheckCanCopy(const Record& source) const
    {
        if (!source.valid())
            throw ArgumentException("the record to copy is not valid");
        const InputControl& control = source.control();
        // The control is looked up but not appended here; CopyFrom does that once the copy is
        // accepted.
        if (IndexOfControl(control) < 0)
        {
            if (!m_AddNewControls)
                throw InvalidOperationException("control '" + const_cast<InputControl&>(control).path() +
                                                "' is not recorded by this history");
            if (StateBytesOf(control) > m_StateSizeInBytes)
                throw InvalidOperationException("control '" + const_cast<InputControl&>(control).path() + "' keeps " +
                                                std::to_string(StateBytesOf(control)) + " state bytes, more than the " +
                                                std::to_string(m_StateSizeInBytes) + " of the history");
        }
        // Before the first record a history of given controls does not know its size yet: it
        // will keep its largest control's.
        int32_t stateSize = m_StateSizeInBytes;
        // Works out the size AllocateRecord will choose without storing it. For given controls of
        // 4 and 8 bytes the source must keep 8 bytes per record.
        if (m_RecordBuffer == nullptr && !m_AddNewControls)
            for (const InputControl* each : m_RecordedControls)
                stateSize = std::max(stateSize, StateBytesOf(*each));
        if (stateSize != source.m_Owner->m_StateSizeInBytes)
            throw InvalidOperationException("the histories keep " + std::to_string(source.m_Owner->m_StateSizeInBytes) +
                                            " and " + std::to_string(stateSize) + " state bytes per record");
    }

    InputStateHistory::Record InputStateHistory::AddRecord(const Record& record)
    {
        CheckCanCopy(record);
        // In a full ring this may be the source's own slot. Its version is left alone here, so the
        // source still counts as valid when CopyFrom checks it.
        const int32_t slot = AllocateRecord();
        // The handle takes the slot as it is; the copy gives it the next version.
        Record handle(this, slot, ReadAt<uint32_t>(RecordAt(slot), kVersionOffset));
        handle.CopyFrom(record);
        return handle;
    }

    std::any InputStateHistory::ReadValueAsObject(const Record& record) const
    {
        const InputControl& control = record.control();
        // The control is the record's own, so the pointer shifted by its offset suits the control
        // that reads it.
        return control.ReadValueFromStateAsObject(record.StatePtrFor(control));
    }

    void InputStateHistory::Clear()
    {
        m_HeadIndex = 0;
        m_RecordCount = 0;
        // The counter goes on instead of restarting. From 0, the first new record would again be
        // version 1 in slot 0 and match an old handle to the first record ever made.
        ++m_CurrentVersion;
        // Old handles compare their version with their slot's: none may match any more.
        if (m_RecordBuffer != nullptr)
            for (int32_t i = 0; i < m_HistoryDepth; ++i)
                WriteAt<uint32_t>(RecordAt(i), kVersionOffset, 0);
    }

    void InputStateHistory::Dispose()
    {
        StopRecording();
        // No versions need wiping, as valid() is false without a buffer. Depth, extra memory,
        // state size and the control list are kept for the next one.
        m_RecordBuffer.reset();
        m_HeadIndex = 0;
        m_RecordCount = 0;
        ++m_CurrentVersion;
    }

    void InputStateHistory::NotifyControlStateChanged(InputControl& control, double time, InputEventPtr eventPtr,
                                                      int64_t)
    {
        const int32_t updateType = int32_t(m_Manager.currentUpdateType());
        const int32_t mask = updateMask();
        // Dynamic and fixed updates stand in for each other when an event carries the change. With
        // a mask of Dynamic, a change during a Fixed update is recorded if the event pointer has
        // data and dropped if it has none.
        if ((updateType & mask) == 0 &&
            !((updateType & kDynamicOrFixed) != 0 && (mask & kDynamicOrFixed) != 0 && eventPtr.data() != nullptr))
            return;
        // Asked before a slot is taken, so a declined change does not push out the oldest record.
        if (onShouldRecordStateChange && !onShouldRecordStateChange(control, time, eventPtr))
            return;
        // Takes the control's current state and not the event's bytes, so changes that come
        // without event data, or with a delta event, can be recorded too.
        RecordStateChange(control, control.currentStatePtr(), time);
    }
} // namespace KolviEngine::InputSystem::LowLevel
