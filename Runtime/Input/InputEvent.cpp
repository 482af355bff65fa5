/*
 * Copies, assigns and frees an event together with its command name, which each event holds in a
 * heap block of its own.
 */
#include "Runtime/Input/InputEvent.h"

#include <cstdlib>
#include <cstring>

namespace
{
    // Null stays null, and a failed allocation gives null too. The block comes from malloc, so its
    // owner must release it with free.
    char* DuplicateText(const char* text)
    {
        if (text == nullptr)
            return nullptr;
        const size_t length = std::strlen(text);
        char* copy = static_cast<char*>(std::malloc(length + 1));
        if (copy != nullptr)
            std::memcpy(copy, text, length + 1);
        return copy;
    }
} // namespace

InputEvent::InputEvent(const InputEvent& other)
    : type(other.type), button(other.button), pressure(other.pressure), clickCount(other.clickCount),
      character(other.character), keyCode(other.keyCode), displayIndex(other.displayIndex),
      commandName(DuplicateText(other.commandName)), flags(other.flags)
{
    mousePosition[0] = other.mousePosition[0];
    mousePosition[1] = other.mousePosition[1];
    delta[0] = other.delta[0];
    delta[1] = other.delta[1];
}

InputEvent& InputEvent::operator=(const InputEvent& other)
{
    if (this == &other)
        return *this;
    // Copied before the old text is released; the self-assignment test above has already returned
    // for the same object.
    char* name = DuplicateText(other.commandName);
    std::free(commandName);
    type = other.type;
    mousePosition[0] = other.mousePosition[0];
    mousePosition[1] = other.mousePosition[1];
    delta[0] = other.delta[0];
    delta[1] = other.delta[1];
    button = other.button;
    pressure = other.pressure;
    clickCount = other.clickCount;
    character = other.character;
    keyCode = other.keyCode;
    displayIndex = other.displayIndex;
    commandName = name;
    flags = other.flags;
    return *this;
}

InputEvent::~InputEvent()
{
    std::free(commandName);
}

void InputEvent::SetCommandName(const char* name)
{
    // The copy comes first because the argument may be this event's own commandName, which the
    // next line frees.
    char* copy = DuplicateText(name);
    std::free(commandName);
    commandName = copy;
}
