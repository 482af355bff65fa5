#pragma once
// InputEvent: one immediate-mode GUI event (mouse/touch press, move, drag, key,
// scroll, command). The type is the first field and is compared as a 64-bit value.
// The command-name text is owned: copies duplicate it, destruction frees it.

#include <cstdint>

struct InputEvent
{
    enum Type : int64_t
    {
        kMouseDown = 0,
        kMouseUp = 1,
        kMouseMove = 2,
        kMouseDrag = 3,
        kKeyDown = 4,
        kKeyUp = 5,
        kScrollWheel = 6,
        kRepaint = 7,
        kLayout = 8,
        kDragUpdated = 9,
        kDragPerform = 10,
        kIgnore = 11,
        kUsed = 12,
    };

    int64_t type = kIgnore;
    float mousePosition[2] = {0, 0};
    float delta[2] = {0, 0};
    int32_t button = 0;
    float pressure = 0;
    int32_t clickCount = 0;
    int16_t character = 0;
    uint16_t keyCode = 0;
    int32_t displayIndex = 0;
    char* commandName = nullptr;
    uint8_t flags = 0;

    InputEvent() = default;
    // Type Ignore, zeroed fields, that display.
    explicit InputEvent(int32_t display) : displayIndex(display) {}
    InputEvent(const InputEvent& other);
    InputEvent& operator=(const InputEvent& other);
    ~InputEvent();

    // Null clears the text.
    void SetCommandName(const char* name);
};
