/*
 * Keeps GUI events in arrival order and joystick names in a table that only grows. Push filters by
 * type and stores a copy, while Pop, RemoveAt and Clear destroy what they take out. Both the queue
 * and the table are function-local statics, built on first use and shared by the process.
 */
#include "Runtime/Input/InputEventQueue.h"

#include "Runtime/Input/InputEvent.h"

#include <cstring>
#include <deque>
#include <string>
#include <vector>

struct InputEventQueue::Impl
{
    std::deque<InputEvent> events;
};

namespace
{
    bool IsQueuedType(int64_t type)
    {
        // 9, 10 and 11 are kDragUpdated, kDragPerform and kIgnore, so an event whose type was
        // never set is refused.
        switch (type)
        {
        case 9:
        case 10:
        case 11:
        case 15:
        case 16:
        case 20:
        case 21:
            return false;
        default:
            return true;
        }
    }

    struct JoystickEntry
    {
        std::string name;
        bool connected;
    };

    std::vector<JoystickEntry>& JoystickNames()
    {
        static std::vector<JoystickEntry> s_Names;
        return s_Names;
    }
} // namespace

InputEventQueue::InputEventQueue() : m_Impl(new Impl) {}

InputEventQueue::~InputEventQueue()
{
    delete m_Impl;
}

void InputEventQueue::Push(const InputEvent& event)
{
    if (IsQueuedType(event.type))
        m_Impl->events.push_back(event);
}

bool InputEventQueue::Pop(InputEvent& destination)
{
    if (m_Impl->events.empty())
        return false;
    // Assignment duplicates the command name, so destroying the front entry next does not affect
    // the destination.
    destination = m_Impl->events.front();
    m_Impl->events.pop_front();
    return true;
}

void InputEventQueue::Clear()
{
    m_Impl->events.clear();
}

int32_t InputEventQueue::Count() const
{
    return int32_t(m_Impl->events.size());
}

InputEvent& InputEventQueue::At(int32_t index)
{
    // No range check here. The reference survives a Push, but RemoveAt may move entries and ends
    // it.
    return m_Impl->events[size_t(index)];
}

void InputEventQueue::RemoveAt(int32_t index)
{
    if (index < 0 || size_t(index) >= m_Impl->events.size())
        return;
    m_Impl->events.erase(m_Impl->events.begin() + index);
}

InputEvent* InputEventQueue::FindLastForDisplay(int32_t displayIndex)
{
    for (auto it = m_Impl->events.rbegin(); it != m_Impl->events.rend(); ++it)
    {
        if (it->displayIndex == displayIndex)
            return &*it;
    }
    return nullptr;
}

InputEventQueue& GetInputEventQueue()
{
    static InputEventQueue s_Queue;
    return s_Queue;
}

int32_t GetJoystickIndexByName(const char* name)
{
    if (name == nullptr)
        return -1;
    std::vector<JoystickEntry>& names = JoystickNames();
    for (size_t i = 0; i < names.size(); ++i)
    {
        if (names[i].name == name)
            return int32_t(i);
    }
    // The new entry goes at the end, so indices handed out earlier keep their meaning.
    names.push_back({name, true});
    return int32_t(names.size() - 1);
}

void SetJoystickConnectedByName(const char* name, bool connected)
{
    if (name == nullptr)
        return;
    for (JoystickEntry& entry : JoystickNames())
    {
        if (entry.name == name)
            entry.connected = connected;
    }
}

int32_t GetJoystickNameCount()
{
    return int32_t(JoystickNames().size());
}

const char* GetJoystickNameAt(int32_t index)
{
    const std::vector<JoystickEntry>& names = JoystickNames();
    if (index < 0 || size_t(index) >= names.size())
        return "";
    // The text belongs to the table; appending a name can move the strings, so copy it to keep it
    // longer.
    return names[size_t(index)].name.c_str();
}

bool IsJoystickConnectedAt(int32_t index)
{
    const std::vector<JoystickEntry>& names = JoystickNames();
    return index >= 0 && size_t(index) < names.size() && names[size_t(index)].connected;
}
