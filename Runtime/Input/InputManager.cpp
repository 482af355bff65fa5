/*
 * Turns key, mouse, joystick and touch state into named axes and buttons. SetKeyState and
 * SetJoystickPosition record raw state as it arrives, NewInputFrame merges the joysticks and
 * advances the axes, the Get functions answer from the result, and EndFrame clears what lasts one
 * frame. Key codes index bit arrays of 32-bit words, and a shared name table translates between
 * codes and the names that saved axes hold. Touches can also act as mouse buttons and movement,
 * which are then queued as GUI events.
 */
#include "Runtime/Input/InputManager.h"

#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Input/TouchSource.h"
#include "Runtime/Input/InputEvent.h"
#include "Runtime/Input/InputEventQueue.h"
#include "Runtime/Input/Touch.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <iterator>

namespace
{
    const int32_t kPersistentTypeID_InputManager = 13;
    const float kFarAway = 3.4028235e38f;

    // Key names, index = key code; built once, at class initialisation. The names sit in one
    // block and the reverse look-up is an open-addressed table of codes inside it, so the table
    // costs one allocation instead of one or more for each of its ~600 names.
    constexpr size_t kKeyNameCapacity = 24; // "joystick 16 button 19" and every engine name fit
    // A power of two lets a mask replace the remainder. The assertion below keeps about a third of
    // the slots free, so every probe ends at a match or a free slot.
    constexpr size_t kKeyCodeSlots = 1024;  // a power of two, about two thirds full at most
    static_assert((kKeyCodeSlots & (kKeyCodeSlots - 1)) == 0 && kKeyCodeSlots >= InputManager::kKeyCount * 3 / 2);
    struct KeyNames
    {
        char names[InputManager::kKeyCount][kKeyNameCapacity] = {};
        // The code of each name, at the slot its hash gives or the next free one after it;
        // -1 for none. A name given to several codes keeps the highest.
        int16_t codes[kKeyCodeSlots];
    };
    KeyNames* g_KeyNames = nullptr;

    uint32_t KeyNameHash(const char* name)
    {
        uint32_t hash = 0x811C9DC5u;
        for (; *name != 0; ++name)
        {
            hash ^= uint8_t(*name);
            hash *= 16777619u;
        }
        return hash;
    }

    // The slot that holds `name`, or the free slot where it would go.
    size_t FindKeyCodeSlot(const KeyNames& k, const char* name)
    {
        // Probing is linear and wraps: a name whose slot 1023 is taken by another name goes on to
        // slot 0.
        size_t slot = KeyNameHash(name) & (kKeyCodeSlots - 1);
        while (k.codes[slot] >= 0 && std::strcmp(k.names[k.codes[slot]], name) != 0)
            slot = (slot + 1) & (kKeyCodeSlots - 1);
        return slot;
    }

    // Takes a value of zero or more and returns the address of the terminator, as stpcpy does, so
    // the two can be chained. 16 is gathered as 6, then 1, and copied out backwards; the do loop
    // gives 0 its one digit.
    char* WriteDecimal(char* out, int value)
    {
        char digits[12];
        int count = 0;
        do
        {
            digits[count++] = char('0' + value % 10);
            value /= 10;
        } while (value > 0);
        while (count > 0)
            *out++ = digits[--count];
        *out = 0;
        return out;
    }

    void BuildKeyNames()
    {
        if (g_KeyNames != nullptr)
            return;
        KeyNames* k = new KeyNames;
#define KOLVI_KEY(Name, code, engine, script, keysym)                                                                  \
    static_assert(sizeof(engine) <= kKeyNameCapacity, "a key name outgrows the table");                                \
    std::memcpy(k->names[code], engine, sizeof(engine));
#include "platform/hostkit/KeyCodes.inc"
        // These names follow from the code: 165 is "world 5", 332 is "joystick button 2", and 395
        // gives 45 / 20 + 1 = 3 and 45 % 20 = 5, so "joystick 3 button 5".
        for (int c = 160; c <= 255; ++c)
            WriteDecimal(stpcpy(k->names[c], "world "), c - 160);
        for (int c = 330; c <= 349; ++c)
            WriteDecimal(stpcpy(k->names[c], "joystick button "), c - 330);
        for (int c = 350; c < InputManager::kKeyCount; ++c)
            WriteDecimal(stpcpy(WriteDecimal(stpcpy(k->names[c], "joystick "), (c - 350) / 20 + 1), " button "),
                         (c - 350) % 20);
        // KeyNames gives codes no initial value, and the search takes a negative code as free, so
        // this must precede the first FindKeyCodeSlot.
        std::fill(std::begin(k->codes), std::end(k->codes), int16_t(-1));
        // Codes go in ascending and a repeated name finds the slot it already has, which is how
        // the highest code wins.
        for (int c = 0; c < InputManager::kKeyCount; ++c)
        {
            if (k->names[c][0] != 0)
                k->codes[FindKeyCodeSlot(*k, k->names[c])] = int16_t(c);
        }
        g_KeyNames = k;
    }

    // Text returned by KeyToString ends with this block. Resetting the pointer lets a later
    // BuildKeyNames start again.
    void FreeKeyNames()
    {
        delete g_KeyNames;
        g_KeyNames = nullptr;
    }

    InputManager::DeltaTimeSource g_DeltaTimeSource = nullptr;

    // Code 40 is bit 8 (40 & 31) of word 1 (40 >> 5). The code is not checked here, so callers
    // test InKeyRange first.
    void SetBit(uint32_t* bits, int32_t code)
    {
        bits[code >> 5] |= 1u << (code & 31);
    }
    void ClearBit(uint32_t* bits, int32_t code)
    {
        bits[code >> 5] &= ~(1u << (code & 31));
    }
    bool InKeyRange(int32_t code)
    {
        return code >= 0 && code < InputManager::kKeyCount;
    }

    // A key is stored by name, so saved axes do not depend on code numbers. On reading, an unknown
    // name becomes 0, but a safe binary read that did not find the property keeps the present
    // code.
    template <class TransferFunction> void TransferKey(TransferFunction& transfer, int32_t& code, const char* name)
    {
        core::string text;
        if (!transfer.IsReading())
            text = KeyToString(code);
        transfer.Transfer(text, name);
        if (transfer.IsReading() && (!transfer.IsSafeBinaryRead() || transfer.DidReadLastProperty()))
            code = StringToKey(text.c_str());
    }
} // namespace

IMPLEMENT_REGISTER_CLASS_WITH_CALLBACKS(InputManager, "InputManager", "Core", kPersistentTypeID_InputManager,
                                        &BuildKeyNames, nullptr, &FreeKeyNames)
IMPLEMENT_OBJECT_SERIALIZE(InputManager)

uint32_t InputAxisNameHash(const char* text, size_t length)
{
    // FNV-1a. The stored hash of an axis and the hash of a requested name must both come from
    // here, or NameMatches fails.
    uint32_t hash = 0x811C9DC5u;
    for (size_t i = 0; i < length; ++i)
    {
        hash ^= uint8_t(text[i]);
        hash *= 16777619u;
    }
    return hash;
}

// Null, empty and unknown names all give 0, so a caller cannot tell them apart.
int32_t StringToKey(const char* name)
{
    if (name == nullptr || name[0] == 0)
        return 0;
    BuildKeyNames();
    const int16_t code = g_KeyNames->codes[FindKeyCodeSlot(*g_KeyNames, name)];
    return code >= 0 ? code : 0;
}

const char* KeyToString(int32_t code)
{
    if (!InKeyRange(code))
        return "";
    // Also called here and in StringToKey, so look-ups work even before the class callback has
    // built the table.
    BuildKeyNames();
    return g_KeyNames->names[code];
}

// --- InputAxis ---

void InputAxis::SetName(const char* name)
{
    m_Name = name != nullptr ? name : "";
    nameHash = InputAxisNameHash(m_Name.c_str(), m_Name.size());
}

template <class TransferFunction> void InputAxis::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(3);
    transfer.Transfer(m_Name, "m_Name");
    // The hash is not saved, so it is derived again from the name just read.
    if (transfer.IsReading())
        nameHash = InputAxisNameHash(m_Name.c_str(), m_Name.size());
    transfer.Transfer(descriptiveName, "descriptiveName");
    transfer.Transfer(descriptiveNegativeName, "descriptiveNegativeName");
    TransferKey(transfer, negativeButton, "negativeButton");
    TransferKey(transfer, positiveButton, "positiveButton");
    TransferKey(transfer, altNegativeButton, "altNegativeButton");
    TransferKey(transfer, altPositiveButton, "altPositiveButton");
    transfer.Transfer(gravity, "gravity");
    transfer.Transfer(dead, "dead");
    transfer.Transfer(sensitivity, "sensitivity");
    transfer.Transfer(snap, "snap");
    transfer.Transfer(invert, "invert");
    transfer.Align();
    transfer.Transfer(type, "type");
    transfer.Transfer(axis, "axis");
    transfer.Transfer(joyNum, "joyNum");
}
INSTANTIATE_TEMPLATE_TRANSFER(InputAxis)

void InputAxis::Update(InputManager& manager, float dt)
{
    // The value is kept inverted between frames. This undoes it so that the ramp below works in
    // the plain sense, and the end of the function flips it back; the two must stay paired.
    if (invert)
        value = -value;
    if (type == kJoystickAxis)
    {
        // An out-of-range joystick or axis reads as 0. Row 0 is the merged reading that
        // NewInputFrame prepares.
        float raw = 0;
        if (joyNum >= 0 && joyNum < InputManager::kJoystickRows && axis >= 0 && axis < InputManager::kJoystickAxisCount)
            raw = manager.m_JoystickAxes[joyNum][axis];
        // Past the dead zone the range is stretched, so output starts from 0 and still reaches 1:
        // with dead 0.19 and sensitivity 1, 0.595 becomes (0.595 - 0.19) / 0.81 = 0.5. The raw
        // value keeps the unscaled reading.
        const float v = raw * sensitivity;
        rawValue = raw;
        if (v > 1)
            value = 1;
        else if (v < -1)
            value = -1;
        else if (v > -dead && v < dead)
            value = 0;
        else
            value = (v > 0 ? 1.0f : -1.0f) * (std::fabs(v) - dead) / (1 - dead);
    }
    else if (type == kMouseMovement)
    {
        float raw;
        // Any number but 0, 1 and 3 reads the second scroll component, so the default "Mouse
        // ScrollWheel", with axis 2, ends there. The deltas already cover a frame, so dt is not
        // applied.
        switch (axis)
        {
        case 0:
            raw = manager.m_MouseDelta[0];
            break;
        case 1:
            raw = manager.m_MouseDelta[1];
            break;
        case 3:
            raw = manager.m_ScrollDelta[0];
            break;
        default:
            raw = manager.m_ScrollDelta[1];
            break;
        }
        rawValue = raw;
        value = raw * sensitivity;
    }
    else if (type == kKeyOrButton)
    {
        const bool pos = manager.IsHeld(positiveButton) || manager.IsHeld(altPositiveButton);
        const bool neg = manager.IsHeld(negativeButton) || manager.IsHeld(altNegativeButton);
        rawValue = 0;
        // Opposite keys together freeze the value where it is, with a raw value of 0; gravity does
        // not act either.
        if (pos && neg)
        {
        }
        else if (pos)
        {
            // With snap, a value on the other side spends this frame at 0 and climbs from the
            // next. Without it, gravity helps while the value is still negative: from -1 with
            // sensitivity 3, gravity 3 and dt 0.1 it goes to -0.7, then -0.4.
            if (snap && value < 0)
                value = 0;
            else
            {
                value += sensitivity * dt;
                if (value < 0)
                    value += gravity * dt;
            }
            value = value < 1 ? value : 1;
            rawValue = 1;
        }
        else if (neg)
        {
            if (snap && value > 0)
                value = 0;
            else
            {
                value -= sensitivity * dt;
                if (value > 0)
                    value -= gravity * dt;
            }
            value = value > -1 ? value : -1;
            rawValue = -1;
        }
        else if (gravity != 0)
        {
            // Released keys let the value fall back by gravity per second, stopping at 0 instead
            // of crossing it. With gravity 0 it stays where it was.
            if (value > 0)
            {
                value -= gravity * dt;
                if (value < 0)
                    value = 0;
            }
            else if (value < 0)
            {
                value += gravity * dt;
                if (value > 0)
                    value = 0;
            }
        }
    }
    if (invert)
    {
        value = -value;
        rawValue = -rawValue;
    }
}

// --- InputManager ---

template <class TransferFunction> void InputManager::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    if (transfer.IsRemapPPtrTransfer())
        return;
    transfer.SetVersion(2);
    transfer.Transfer(m_Axes, "m_Axes");
    // Data of version 1 gets the Submit and Cancel axes added behind its own, so this must follow
    // the read of m_Axes.
    if (transfer.IsSafeBinaryRead() && transfer.StoredVersionAtMost(1))
        AppendSubmitCancelAxes();
}

InputManager::InputManager(MemLabelId label, ObjectCreationMode mode) : GlobalGameManager(label, mode)
{
    ResetToDefaultAxes();
}

InputManager::~InputManager() = default;

// Besides the base class's check this drops all current input: held keys, deltas and axis values.
void InputManager::CheckConsistency()
{
    Super::CheckConsistency();
    ResetInputAxes();
}

void InputManager::Reset()
{
    Super::Reset();
    m_Axes.clear();
    m_CompositionString = "";
    ResetToDefaultAxes();
}

namespace
{
    struct DefaultAxis
    {
        const char* name;
        const char* positive;
        const char* negative;
        const char* altPositive;
        const char* altNegative;
        float gravity, dead, sensitivity;
        bool snap, invert;
        int32_t type, axis;
    };

    // Several names appear twice, once for the keyboard and once for a joystick, and the Get
    // functions combine them. Sensitivity 3 takes a held key from 0 to 1 in a third of a second;
    // 1000 does so in a millisecond.
    const DefaultAxis kDefaultAxes[] = {
        {"Horizontal", "right", "left", "d", "a", 3, 0.001f, 3, true, false, 0, 0},
        {"Vertical", "up", "down", "w", "s", 3, 0.001f, 3, true, false, 0, 0},
        {"Fire1", "left ctrl", "", "mouse 0", "", 1000, 0.001f, 1000, false, false, 0, 0},
        {"Fire2", "left alt", "", "mouse 1", "", 1000, 0.001f, 1000, false, false, 0, 0},
        {"Fire3", "left shift", "", "mouse 2", "", 1000, 0.001f, 1000, false, false, 0, 0},
        {"Jump", "space", "", "", "", 1000, 0.001f, 1000, false, false, 0, 0},
        {"Mouse X", "", "", "", "", 0, 0, 0.1f, false, false, 1, 0},
        {"Mouse Y", "", "", "", "", 0, 0, 0.1f, false, false, 1, 1},
        {"Mouse ScrollWheel", "", "", "", "", 0, 0, 0.1f, false, false, 1, 2},
        {"Horizontal", "", "", "", "", 0, 0.19f, 1, false, false, 2, 0},
        {"Vertical", "", "", "", "", 0, 0.19f, 1, false, true, 2, 1},
        {"Fire1", "joystick button 0", "", "", "", 1000, 0.001f, 1000, false, false, 0, 0},
        {"Fire2", "joystick button 1", "", "", "", 1000, 0.001f, 1000, false, false, 0, 0},
        {"Fire3", "joystick button 2", "", "", "", 1000, 0.001f, 1000, false, false, 0, 0},
        {"Jump", "joystick button 3", "", "", "", 1000, 0.001f, 1000, false, false, 0, 0},
    };
    const DefaultAxis kSubmitCancelAxes[] = {
        {"Submit", "return", "", "joystick button 0", "", 1000, 0.001f, 1000, false, false, 0, 0},
        {"Submit", "enter", "", "space", "", 1000, 0.001f, 1000, false, false, 0, 0},
        {"Cancel", "escape", "", "joystick button 1", "", 1000, 0.001f, 1000, false, false, 0, 0},
    };

    // Empty key names become code 0. joyNum is not set here and keeps what the constructor gave
    // it.
    InputAxis MakeAxis(const DefaultAxis& d)
    {
        InputAxis a(d.name);
        a.positiveButton = StringToKey(d.positive);
        a.negativeButton = StringToKey(d.negative);
        a.altPositiveButton = StringToKey(d.altPositive);
        a.altNegativeButton = StringToKey(d.altNegative);
        a.gravity = d.gravity;
        a.dead = d.dead;
        a.sensitivity = d.sensitivity;
        a.snap = d.snap;
        a.invert = d.invert;
        a.type = d.type;
        a.axis = d.axis;
        return a;
    }
} // namespace

void InputManager::ResetToDefaultAxes()
{
    m_Axes.clear();
    for (const DefaultAxis& d : kDefaultAxes)
        m_Axes.push_back(MakeAxis(d));
    AppendSubmitCancelAxes();
}

void InputManager::AppendSubmitCancelAxes()
{
    for (const DefaultAxis& d : kSubmitCancelAxes)
        m_Axes.push_back(MakeAxis(d));
}

// A key pressed and released between two frames is no longer current but still has its down bit,
// so it counts as held until EndFrame.
bool InputManager::IsHeld(int32_t code) const
{
    return InKeyRange(code) && (TestBit(m_CurrentKeys, code) || TestBit(m_KeysDownThisFrame, code));
}

bool InputManager::AnyKeyHeld() const
{
    uint32_t any = 0;
    for (int i = 0; i < kKeyWords; ++i)
        any |= m_CurrentKeys[i] | m_KeysDownThisFrame[i];
    return any != 0;
}

bool InputManager::AnyKeyDown() const
{
    uint32_t any = 0;
    for (int i = 0; i < kKeyWords; ++i)
        any |= m_KeysDownThisFrame[i];
    return any != 0;
}

bool InputManager::GetKey(int32_t code) const
{
    return IsHeld(code);
}

bool InputManager::GetKeyDown(int32_t code) const
{
    return InKeyRange(code) && TestBit(m_KeysDownThisFrame, code);
}

bool InputManager::GetKeyUp(int32_t code) const
{
    return InKeyRange(code) && TestBit(m_KeysUpThisFrame, code);
}

namespace
{
    bool NameMatches(const InputAxis& axis, const char* name, uint32_t hash)
    {
        return axis.GetNameHash() == hash && std::strcmp(axis.GetName().c_str(), name) == 0;
    }
} // namespace

// Among axes of one name the value furthest from zero wins: 0.3 from keys and -0.8 from a stick
// give -0.8. A tie keeps the earlier axis, and an unknown name gives 0.
float InputManager::GetAxis(const char* name) const
{
    if (name == nullptr)
        return 0;
    const uint32_t hash = InputAxisNameHash(name, std::strlen(name));
    float best = 0;
    for (const InputAxis& a : m_Axes)
    {
        if (NameMatches(a, name, hash) && std::fabs(a.value) > std::fabs(best))
            best = a.value;
    }
    return best;
}

float InputManager::GetAxisRaw(const char* name) const
{
    if (name == nullptr)
        return 0;
    const uint32_t hash = InputAxisNameHash(name, std::strlen(name));
    float best = 0;
    for (const InputAxis& a : m_Axes)
    {
        if (!NameMatches(a, name, hash))
            continue;
        // Key axes answer with the unsmoothed -1, 0 or 1. Others answer with the final value,
        // since their raw one lacks sensitivity and dead zone.
        const float v = a.type == InputAxis::kKeyOrButton ? a.rawValue : a.value;
        if (std::fabs(v) > std::fabs(best))
            best = v;
    }
    return best;
}

// Looks at the four codes whatever the axis type, while GetButtonDown and GetButtonUp consider key
// axes only.
bool InputManager::GetButton(const char* name) const
{
    if (name == nullptr)
        return false;
    const uint32_t hash = InputAxisNameHash(name, std::strlen(name));
    for (const InputAxis& a : m_Axes)
    {
        if (NameMatches(a, name, hash) && (IsHeld(a.positiveButton) || IsHeld(a.negativeButton) ||
                                           IsHeld(a.altPositiveButton) || IsHeld(a.altNegativeButton)))
            return true;
    }
    return false;
}

namespace
{
    bool AnyBit(const uint32_t* bits, const InputAxis& a)
    {
        const int32_t codes[4] = {a.positiveButton, a.negativeButton, a.altPositiveButton, a.altNegativeButton};
        for (int32_t code : codes)
        {
            if (InKeyRange(code) && ((bits[code >> 5] >> (code & 31)) & 1u))
                return true;
        }
        return false;
    }
} // namespace

bool InputManager::GetButtonDown(const char* name) const
{
    if (name == nullptr)
        return false;
    const uint32_t hash = InputAxisNameHash(name, std::strlen(name));
    for (const InputAxis& a : m_Axes)
    {
        if (a.type == InputAxis::kKeyOrButton && NameMatches(a, name, hash) && AnyBit(m_KeysDownThisFrame, a))
            return true;
    }
    return false;
}

bool InputManager::GetButtonUp(const char* name) const
{
    if (name == nullptr)
        return false;
    const uint32_t hash = InputAxisNameHash(name, std::strlen(name));
    for (const InputAxis& a : m_Axes)
    {
        if (a.type == InputAxis::kKeyOrButton && NameMatches(a, name, hash) && AnyBit(m_KeysUpThisFrame, a))
            return true;
    }
    return false;
}

bool InputManager::HasAxisOrButton(const char* name) const
{
    if (name == nullptr)
        return false;
    const uint32_t hash = InputAxisNameHash(name, std::strlen(name));
    for (const InputAxis& a : m_Axes)
    {
        if (NameMatches(a, name, hash))
            return true;
    }
    return false;
}

// Only a change sets a down or up bit, so repeated down reports are not new presses. Down and up
// within one frame leave both bits set and the key not current.
void InputManager::SetKeyState(int32_t code, bool down)
{
    if (!InKeyRange(code))
        return;
    const bool held = TestBit(m_CurrentKeys, code);
    if (down)
    {
        if (!held)
            SetBit(m_KeysDownThisFrame, code);
        SetBit(m_CurrentKeys, code);
    }
    else
    {
        if (held)
            SetBit(m_KeysUpThisFrame, code);
        ClearBit(m_CurrentKeys, code);
    }
}

void InputManager::SetJoystickPosition(int32_t joystick, int32_t axis, float value)
{
    if (joystick < 0 || joystick >= kJoystickRows || axis < 0 || axis >= kJoystickAxisCount)
        return;
    m_JoystickAxes[joystick][axis] = value;
    // The bit stays set until ResetInputAxes, even when the stick returns to 0, so NewInputFrame
    // skips only rows that have held nothing but zero.
    if (value != 0.0f)
        m_JoystickRowsInUse |= 1u << joystick;
}

float InputManager::GetJoystickPosition(int32_t joystick, int32_t axis) const
{
    if (joystick < 0 || joystick >= kJoystickRows || axis < 0 || axis >= kJoystickAxisCount)
        return 0;
    return m_JoystickAxes[joystick][axis];
}

// Joystick 0 has the first block of codes and each further joystick the next one. 0 is returned
// when either number is out of range.
int32_t InputManager::JoystickButtonKeyCode(int32_t joystick, int32_t button)
{
    if (button < 0 || button >= kJoystickButtonCount || joystick < 0 || joystick > 16)
        return 0;
    return kJoystickButton0 + kJoystickButtonCount * joystick + button;
}

void InputManager::NewInputFrame()
{
    // Pending scroll must move over before the axes are updated, or a scroll axis would miss it
    // this frame.
    m_ScrollDelta[0] += m_PendingScroll[0];
    m_ScrollDelta[1] += m_PendingScroll[1];
    m_PendingScroll[0] = m_PendingScroll[1] = 0;
    // Row 0 is rebuilt each frame, axis by axis, from the reading furthest from zero in the other
    // rows: 0.2 and -0.6 give -0.6. Anything written to row 0 directly is overwritten.
    for (int a = 0; a < kJoystickAxisCount; ++a)
        m_JoystickAxes[0][a] = 0;
    static_assert(kJoystickRows <= 32, "a row bit each");
    for (int row = 1; row < kJoystickRows; ++row)
    {
        if ((m_JoystickRowsInUse & (1u << row)) == 0)
            continue;
        for (int a = 0; a < kJoystickAxisCount; ++a)
        {
            if (std::fabs(m_JoystickAxes[row][a]) > std::fabs(m_JoystickAxes[0][a]))
                m_JoystickAxes[0][a] = m_JoystickAxes[row][a];
        }
    }
    // Without a source dt is 0, so key axes do not ramp, while mouse and joystick axes still
    // follow their readings.
    const float dt = g_DeltaTimeSource != nullptr ? g_DeltaTimeSource() : 0.0f;
    // With no key held, a key axis at rest stays at rest: only its raw value is written, as the
    // full update writes it (an inverted axis's raw zero is negative).
    const bool anyKeyHeld = AnyKeyHeld();
    for (InputAxis& a : m_Axes)
    {
        // -0.0f compares equal to 0.0f, so an inverted axis at rest takes this path too.
        if (!anyKeyHeld && a.type == InputAxis::kKeyOrButton && a.value == 0.0f)
            a.rawValue = a.invert ? -0.0f : 0.0f;
        else
            a.Update(*this, dt);
    }
}

// Held keys, joystick rows and pending scroll carry over to the next frame. Calling this before
// NewInputFrame would lose the mouse movement its axes have yet to read.
void InputManager::EndFrame()
{
    std::memset(m_KeysDownThisFrame, 0, sizeof(m_KeysDownThisFrame));
    std::memset(m_KeysUpThisFrame, 0, sizeof(m_KeysUpThisFrame));
    m_MouseDelta[0] = m_MouseDelta[1] = 0;
    m_ScrollDelta[0] = m_ScrollDelta[1] = 0;
    m_InputString = "";
}

// Held keys are dropped without an up bit, so GetKeyUp does not report them. A key reported down
// again afterwards counts as a new press.
void InputManager::ResetInputAxes()
{
    for (InputAxis& a : m_Axes)
    {
        a.value = 0;
        a.rawValue = 0;
    }
    std::memset(m_CurrentKeys, 0, sizeof(m_CurrentKeys));
    std::memset(m_KeysDownThisFrame, 0, sizeof(m_KeysDownThisFrame));
    std::memset(m_KeysUpThisFrame, 0, sizeof(m_KeysUpThisFrame));
    std::memset(m_JoystickAxes, 0, sizeof(m_JoystickAxes));
    m_JoystickRowsInUse = 0;
    m_MouseDelta[0] = m_MouseDelta[1] = 0;
    m_ScrollDelta[0] = m_ScrollDelta[1] = 0;
    m_PendingScroll[0] = m_PendingScroll[1] = 0;
}

// Derives mouse buttons, position and movement from the touches, then queues the matching GUI
// events. Changes are found by comparing with the touch count, position and buttons that the
// previous call stored.
void InputManager::SimulateMouseWithTouches(int32_t displayIndex)
{
    TouchSource& source = TouchSource::Get();
    const int32_t active = source.ActiveTouchCount();
    if (m_SimulateMouseWithTouches)
    {
        // Two active touches hold the first two buttons. When the count falls from 2 to 1 only the
        // second is released; buttons beyond the previous count are left alone.
        for (int32_t i = 0; i < 3; ++i)
        {
            if (i < active)
                SetKeyState(kMouseButton0 + i, true);
            else if (i < m_LastActiveTouchCount)
                SetKeyState(kMouseButton0 + i, false);
        }
    }
    m_LastActiveTouchCount = active;

    const int32_t count = source.TouchCount();
    float sum[2] = {0, 0};
    int32_t maxTapCount = 1;
    for (int32_t i = 0; i < count; ++i)
    {
        Touch touch;
        if (!source.GetTouch(i, touch))
            continue;
        if (touch.tapCount > maxTapCount)
            maxTapCount = touch.tapCount;
        // A cancelled touch discards the sum so far and skips the rest, which sends the pointer
        // far off the screen.
        if (touch.phase == kTouchPhaseCanceled)
        {
            sum[0] = sum[1] = kFarAway;
            break;
        }
        if (touch.type != kTouchTypeIndirect)
        {
            sum[0] += touch.position[0];
            sum[1] += touch.position[1];
        }
    }
    // Two direct touches at x 100 and 300 put the pointer at 200. With no touch, position and
    // delta keep their present values, and the events below use those.
    if (count > 0)
    {
        m_MousePosition[0] = sum[0] / float(count);
        m_MousePosition[1] = sum[1] / float(count);
        m_MouseDelta[0] = m_MousePosition[0] - m_LastSimulatedPosition[0];
        m_MouseDelta[1] = m_MousePosition[1] - m_LastSimulatedPosition[1];
        m_LastSimulatedPosition[0] = m_MousePosition[0];
        m_LastSimulatedPosition[1] = m_MousePosition[1];
    }

    const float screenHeight = source.ScreenHeight();
    InputEvent event(displayIndex);
    event.mousePosition[0] = m_MousePosition[0];
    // The manager's y counts up from the bottom: at a height of 600, 100 becomes 500.
    event.mousePosition[1] = screenHeight - m_MousePosition[1];
    // The event's position counts down from the top; its movement must too.
    event.delta[0] = m_MouseDelta[0];
    event.delta[1] = -m_MouseDelta[1];
    event.pressure = 1.0f;
    event.clickCount = maxTapCount;

    InputEventQueue& queue = GetInputEventQueue();
    // GetKey includes a press that ended within the frame, so a quick tap still yields a down
    // event now and its up event in a later call.
    const bool held[2] = {GetKey(kMouseButton0), GetKey(kMouseButton0 + 1)};
    const float moved = m_MouseDelta[0] * m_MouseDelta[0] + m_MouseDelta[1] * m_MouseDelta[1] +
                        m_ScrollDelta[0] * m_ScrollDelta[0] + m_ScrollDelta[1] * m_ScrollDelta[1];
    // These are squares, so the limit is a movement of 0.001. Scrolling alone passes too.
    if (moved > 1e-6f)
    {
        InputEvent move(event);
        move.type = InputEvent::kMouseMove;
        move.button = 0;
        // A drag needs the button held in the previous call as well, so the frame of a press gives
        // a plain move, then the down event. With both buttons dragging, the event carries button
        // 1.
        if (m_LastButtonHeld[0] && held[0])
        {
            move.type = InputEvent::kMouseDrag;
            move.button = 0;
        }
        if (m_LastButtonHeld[1] && held[1])
        {
            move.type = InputEvent::kMouseDrag;
            move.button = 1;
        }
        queue.Push(move);
    }
    for (int32_t b = 0; b < 2; ++b)
    {
        if (held[b] == m_LastButtonHeld[b])
            continue;
        InputEvent press(event);
        press.button = b;
        press.type = held[b] ? InputEvent::kMouseDown : InputEvent::kMouseUp;
        queue.Push(press);
        // A release is queued twice, the second time at kFarAway, so the last position reported is
        // off the screen.
        if (!held[b])
        {
            press.mousePosition[0] = kFarAway;
            press.mousePosition[1] = kFarAway;
            queue.Push(press);
        }
    }
    // Stored last, because the drag test and the press loop both need the previous state.
    m_LastButtonHeld[0] = held[0];
    m_LastButtonHeld[1] = held[1];
}

// Only records the request; SetQuitRequests can change both flags afterwards but leaves the exit
// code.
void InputManager::QuitApplication(int32_t exitCode)
{
    m_QuitRequested = true;
    m_ExitRequested = true;
    m_ExitCode = exitCode;
}

void InputManager::SetQuitRequests(bool quit, bool exit)
{
    m_QuitRequested = quit;
    m_ExitRequested = exit;
}

void InputManager::SetDeltaTimeSource(DeltaTimeSource source)
{
    g_DeltaTimeSource = source;
}

InputManager* GetInputManagerPtr()
{
    return static_cast<InputManager*>(GetManagerFromContextOfType(kInputManager, TypeOf<InputManager>()));
}

// The manager must already exist; use GetInputManagerPtr where it may not.
InputManager& GetInputManager()
{
    return *GetInputManagerPtr();
}

KOLVI_SERVICE(TouchSource, NullTouchSource, Subsystem::kShell)
