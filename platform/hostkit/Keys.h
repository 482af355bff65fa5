#pragma once
// Keyboard keys as the host hands them on: codes of the legacy input's numbering (printable
// keys by their ASCII code, Backspace 8, Return 13, Delete 127, arrows 273-276, Left Shift
// 304, Left Control 306, Left Alt 308, Left Command 310, Caps Lock 301, the keypad's digits
// 256-265 ("kp0".."kp9") and . / * - + Enter = 266-272 ("kp.", "kp/", "kp*", "kp-", "kpplus",
// "kpenter", "kp=")), named for scripts and mapped from X11 key symbols, all from the one
// table platform/hostkit/KeyCodes.inc. 0 means "no such key".
//
// A combo is names joined by '+', modifiers first by convention ("ctrl+z", "ctrl+shift+z",
// "return"); "ctrl", "shift", "alt" and "cmd" stand for the left keys.
#include <cstdint>
#include <string_view>
#include <vector>

namespace hk
{
    int32_t KeyCodeFromName(std::string_view name);
    // The keys of a combo in order; false (and nothing) when a part names no key, a part is
    // empty or a key repeats.
    bool ParseKeyCombo(std::string_view combo, std::vector<int32_t>& codes);
    // An X11 key symbol (lower-case letters for letter keys); 0 for keys nothing here uses.
    int32_t KeyCodeFromKeysym(unsigned long keysym);
} // namespace hk
