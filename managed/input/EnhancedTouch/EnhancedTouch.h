#pragma once
// Enhanced touch: a polling view of the touchscreens' touches. While enabled (counted: it runs
// while at least one client enabled it), every touch control of every touchscreen is a Finger
// that records its state changes into a history of 64 records; from these the layer answers
// which fingers touch, which touches happened in the current input update (one entry per
// touch, a finger's oldest first) and the earlier records of a touch, and raises finger-down,
// -move and -up callbacks as records arrive.
//
// Touch and TouchHistory are values naming records; once a record is overwritten, reading a
// touch naming it throws InvalidOperationException, and a history view made before a newer
// record throws on use. Thread of the input updates.

#include "input/Controls/InputControlTypes.h"
#include "input/State/InputStateHistory.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace KolviEngine::InputSystem
{
    class Touchscreen;
} // namespace KolviEngine::InputSystem

namespace KolviEngine::InputSystem::EnhancedTouch
{
    class Finger;
    class TouchHistory;

    // What a finger's records carry beside the touch's state.
    struct ExtraDataPerTouch
    {
        Vector2 accumulatedDelta;
        uint32_t updateStepCount = 0;
        uint32_t uniqueId = 0;
    };
    static_assert(sizeof(ExtraDataPerTouch) == 16, "16 bytes of extra memory per record");

    class Touch
    {
      public:
        using FingerCallback = std::function<void(Finger&)>;

        Touch() = default;
        Touch(Finger* finger, LowLevel::InputStateHistory::Record record) : m_Finger(finger), m_TouchRecord(record) {}

        bool valid() const { return m_TouchRecord.valid(); }
        Finger* finger() const { return m_Finger; }
        TouchPhase phase() const { return state().phase(); }
        int32_t touchId() const { return state().touchId; }
        float pressure() const { return state().pressure; }
        Vector2 radius() const { return state().radius; }
        double startTime() const { return state().startTime; }
        double time() const { return m_TouchRecord.time(); }
        // InvalidOperationException for a touch without a finger.
        Touchscreen& screen() const;
        Vector2 screenPosition() const { return state().position; }
        Vector2 startScreenPosition() const { return state().startPosition; }
        Vector2 delta() const { return state().delta; }
        int32_t tapCount() const { return state().tapCount; }
        bool isTap() const { return state().isTap(); }
        bool isInProgress() const { return IsInProgress(phase()); }
        uint32_t updateStepCount() const { return extra().updateStepCount; }
        uint32_t uniqueId() const { return extra().uniqueId; }
        // The touch's earlier records, newest first. InvalidOperationException for an invalid touch.
        TouchHistory history() const;
        const LowLevel::InputStateHistory::Record& record() const { return m_TouchRecord; }
        friend bool operator==(const Touch& a, const Touch& b)
        {
            return a.m_Finger == b.m_Finger && a.m_TouchRecord == b.m_TouchRecord;
        }
        // Equal touches hash alike: the finger's hash (0 without one) times 397, xor the record's.
        size_t Hash() const
        {
            const size_t finger = m_Finger != nullptr ? std::hash<const Finger*>()(m_Finger) : 0;
            return finger * 397 ^ m_TouchRecord.Hash();
        }
        std::string ToString() const;

        // The touches of the current update, after a rebuild when something changed.
        static const std::vector<Touch>& activeTouches();
        static std::vector<Finger*> fingers();
        static std::vector<Finger*> activeFingers();
        static const std::vector<Touchscreen*>& screens();
        static constexpr int32_t maxHistoryLengthPerFinger() { return 64; }
        // ArgumentNullException for an empty callback; the id removes (0, no callback's id, is
        // ArgumentNullException too; an id no longer listed does nothing).
        static int32_t AddFingerDown(FingerCallback callback);
        static int32_t AddFingerMove(FingerCallback callback);
        static int32_t AddFingerUp(FingerCallback callback);
        static void RemoveFingerCallback(int32_t id);

        // Copies of the touch's state and extra data in its record; the record's own checks apply.
        TouchState state() const;
        ExtraDataPerTouch extra() const;

      private:
        Finger* m_Finger = nullptr;
        LowLevel::InputStateHistory::Record m_TouchRecord;
    };

    class Finger
    {
      public:
        Finger(Touchscreen& screen, int32_t index, int32_t updateMask);
        Finger(const Finger&) = delete;
        Finger& operator=(const Finger&) = delete;

        Touchscreen& screen() const { return m_Screen; }
        int32_t index() const { return m_Index; }
        Touch lastTouch();
        // The last touch while in progress or when it ended in this update; else none.
        Touch currentTouch();
        bool isActive() { return currentTouch().valid(); }
        Vector2 screenPosition();
        TouchHistory touchHistory();
        LowLevel::InputStateHistory& stateHistory() { return *m_StateHistory; }
        TouchHistory GetTouchHistory(const Touch& touch);

      private:
        // The record of this finger's history with that unique id; the default touch for none.
        Touch FindTouch(uint32_t uniqueId);
        void OnTouchRecorded(LowLevel::InputStateHistory::Record record);
        Touchscreen& m_Screen;
        int32_t m_Index;
        std::unique_ptr<LowLevel::InputStateHistory> m_StateHistory;
    };

    // Consecutive records of one finger's history, newest first.
    class TouchHistory
    {
      public:
        // Walks a copy of the view, newest first (below).
        class Enumerator;

        TouchHistory() = default;
        TouchHistory(Finger* finger, LowLevel::InputStateHistory* history, int32_t startIndex, int32_t count)
            : m_History(history), m_Finger(finger), m_Count(count), m_StartIndex(startIndex),
              m_Version(history != nullptr ? int32_t(history->version()) : 0)
        {
        }
        int32_t Count() const { return m_Count; }
        // ArgumentOutOfRangeException outside [0, Count); InvalidOperationException for an
        // empty view or one whose history has changed since.
        Touch operator[](int32_t index) const;
        Enumerator GetEnumerator() const;

      private:
        void CheckValid() const;
        LowLevel::InputStateHistory* m_History = nullptr;
        Finger* m_Finger = nullptr;
        int32_t m_Count = 0;
        int32_t m_StartIndex = 0;
        int32_t m_Version = 0;
    };

    // Walks a copy of the view, newest first: MoveNext before the first Current, false
    // past the last entry; Current has the indexer's checks (a position before the first
    // entry is out of range, a changed history throws).
    class TouchHistory::Enumerator
    {
      public:
        explicit Enumerator(const TouchHistory& view) : m_View(view) {}
        bool MoveNext()
        {
            if (m_Position >= m_View.Count() - 1)
                return false;
            ++m_Position;
            return true;
        }
        void Reset() { m_Position = -1; }
        Touch Current() const { return m_View[m_Position]; }

      private:
        TouchHistory m_View;
        int32_t m_Position = -1;
    };

    inline TouchHistory::Enumerator TouchHistory::GetEnumerator() const
    {
        return Enumerator(*this);
    }

    namespace EnhancedTouchActivation
    {
        bool enabled();
        // Only the first Enable sets up (fingers for every touchscreen, the update step and
        // device hooks); only the Disable that brings the count to 0 tears down.
        void Enable();
        void Disable();
    } // namespace EnhancedTouchActivation
} // namespace KolviEngine::InputSystem::EnhancedTouch
