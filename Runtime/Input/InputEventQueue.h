#pragma once
// The process-wide queue of immediate-mode GUI events, oldest first, and the joystick
// name table that gives each named input device a stable joystick index.
//
// Events are stored by value (Push copies, removal destroys). Types 9, 10, 11, 15, 16,
// 20 and 21 never enter the queue; every other value does.
// Joystick entries are never removed, so an index stays valid for the process's life.
//
// Threading: main thread only.

#include <cstdint>

struct InputEvent;

class InputEventQueue
{
  public:
    InputEventQueue();
    ~InputEventQueue();
    InputEventQueue(const InputEventQueue&) = delete;
    InputEventQueue& operator=(const InputEventQueue&) = delete;

    void Push(const InputEvent& event);
    // False (destination untouched) when empty.
    bool Pop(InputEvent& destination);
    void Clear();
    int32_t Count() const;
    // The caller keeps 0 <= index < Count().
    InputEvent& At(int32_t index);
    // Out-of-range indices are ignored.
    void RemoveAt(int32_t index);
    // The newest event for that display; null when none.
    InputEvent* FindLastForDisplay(int32_t displayIndex);

  private:
    struct Impl;
    Impl* m_Impl;
};

InputEventQueue& GetInputEventQueue();

// -1 for null; the first entry of that name, appended (connected) when missing.
int32_t GetJoystickIndexByName(const char* name);
// Sets the flag of every entry of that name; adds nothing.
void SetJoystickConnectedByName(const char* name, bool connected);
// Entry count and the entry's name / flag (empty / false out of range).
int32_t GetJoystickNameCount();
const char* GetJoystickNameAt(int32_t index);
bool IsJoystickConnectedAt(int32_t index);
