#pragma once
// InputManager: the legacy input API's settings and per-frame state (global manager,
// slot 1): the named virtual axes, key and mouse-button states (three 670-bit arrays:
// held, went down and went up since the last EndFrame), mouse position and movement,
// joystick axes (row 0 all joysticks merged, rows 1..16 one per joystick, 28 axes),
// typed text, the on-screen keyboard's composition and the quit requests.
//
// Key codes are 0..669; mouse button i is 323 + i; joystick j (0 = any) button b is
// 330 + 20 * j + b. Queries take codes inside that range (callers check).
//
// Per frame: NewInputFrame early ("EarlyUpdate/UpdateInputManager"), shell input
// between frames, EndFrame at "PostLateUpdate/InputEndFrame".
//
// Threading: main thread only.

#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/Core/Containers/String.h"
#include "Runtime/Utilities/dynamic_array.h"

#include <cstdint>

struct Touch;

// FNV-1a of the bytes (offset basis 0x811C9DC5, prime 16777619).
uint32_t InputAxisNameHash(const char* text, size_t length);

struct InputAxis
{
    enum Type : int32_t
    {
        kKeyOrButton = 0,
        kMouseMovement = 1,
        kJoystickAxis = 2,
    };

    InputAxis() = default;
    explicit InputAxis(const char* name) { SetName(name); }

    DECLARE_SERIALIZE(InputAxis)

    void SetName(const char* name);
    const core::string& GetName() const { return m_Name; }
    uint32_t GetNameHash() const { return nameHash; }
    // One frame's update; `joystickAxes` rows as InputManager keeps them.
    void Update(class InputManager& manager, float deltaTime);

    core::string m_Name;
    uint32_t nameHash = InputAxisNameHash("", 0);
    core::string descriptiveName;
    core::string descriptiveNegativeName;
    int32_t positiveButton = 0;
    int32_t negativeButton = 0;
    int32_t altPositiveButton = 0;
    int32_t altNegativeButton = 0;
    int32_t joyNum = 0;
    int32_t type = kKeyOrButton;
    float value = 0;
    float rawValue = 0;
    int32_t axis = 0;
    float gravity = 0;
    float dead = 0.001f;
    float sensitivity = 0.1f;
    bool snap = false;
    bool invert = false;
};

class InputManager : public GlobalGameManager
{
    DECLARE_OBJECT_CLASS(InputManager, GlobalGameManager)
    DECLARE_OBJECT_SERIALIZE()

  public:
    enum
    {
        kKeyCount = 670,
        kMouseButton0 = 323,
        kJoystickButton0 = 330,
        kJoystickRows = 17,
        kJoystickAxisCount = 28,
        kJoystickButtonCount = 20,
    };

    InputManager(MemLabelId label, ObjectCreationMode mode);

    // Object overrides: the consistency check clears the axes' state; the reset
    // restores the default axes and empties the composition text.
    void CheckConsistency() override;
    void Reset() override;

    bool GetKey(int32_t code) const;
    bool GetKeyDown(int32_t code) const;
    bool GetKeyUp(int32_t code) const;
    // Largest magnitude over the axes of that name (first wins a tie); 0 when none.
    float GetAxis(const char* name) const;
    // As GetAxis, with rawValue for key axes.
    float GetAxisRaw(const char* name) const;
    bool GetButton(const char* name) const;
    bool GetButtonDown(const char* name) const;
    bool GetButtonUp(const char* name) const;
    bool HasAxisOrButton(const char* name) const;

    void SetKeyState(int32_t code, bool down);
    // Whether any key is held or went down this frame (GetKey of some code is true).
    bool AnyKeyHeld() const;
    // Whether any key went down this frame (GetKeyDown of some code is true).
    bool AnyKeyDown() const;
    // Ignored outside 0 <= joystick < 17, 0 <= axis < 28.
    void SetJoystickPosition(int32_t joystick, int32_t axis, float value);
    float GetJoystickPosition(int32_t joystick, int32_t axis) const;
    static int32_t JoystickButtonKeyCode(int32_t joystick, int32_t button);

    void NewInputFrame();
    void EndFrame();
    void ResetInputAxes();
    // Mouse emulation from the frame's touches (see TouchSource.h), and GUI events.
    void SimulateMouseWithTouches(int32_t displayIndex);

    void ResetToDefaultAxes();
    void AppendSubmitCancelAxes();
    dynamic_array<InputAxis>& GetAxes() { return m_Axes; }

    // Plain fields.
    const float* GetMousePosition() const { return m_MousePosition; }
    void SetMousePosition(float x, float y)
    {
        m_MousePosition[0] = x;
        m_MousePosition[1] = y;
    }
    const float* GetMouseDelta() const { return m_MouseDelta; }
    void SetMouseDelta(float x, float y)
    {
        m_MouseDelta[0] = x;
        m_MouseDelta[1] = y;
    }
    const float* GetScrollDelta() const { return m_ScrollDelta; }
    void SetScrollDelta(float x, float y)
    {
        m_ScrollDelta[0] = x;
        m_ScrollDelta[1] = y;
    }
    // A wheel turn of the host between frames: it becomes the scroll delta of the next input
    // frame (NewInputFrame), summed with the other turns before it, and lasts that frame.
    void AddScrollDelta(float x, float y)
    {
        m_PendingScroll[0] += x;
        m_PendingScroll[1] += y;
    }
    core::string& GetInputString() { return m_InputString; }
    core::string& GetCompositionString() { return m_CompositionString; }
    const float* GetCompositionCursorPos() const { return m_CompositionCursorPos; }
    void SetCompositionCursorPos(float x, float y)
    {
        m_CompositionCursorPos[0] = x;
        m_CompositionCursorPos[1] = y;
    }
    bool GetTextFieldInput() const { return m_TextFieldInput; }
    void SetTextFieldInput(bool on) { m_TextFieldInput = on; }
    int32_t GetIMECompositionMode() const { return m_IMECompositionMode; }
    void SetIMECompositionMode(int32_t mode) { m_IMECompositionMode = mode; }
    bool GetSimulateMouseWithTouches() const { return m_SimulateMouseWithTouches; }
    void SetSimulateMouseWithTouches(bool on) { m_SimulateMouseWithTouches = on; }
    bool GetTouchSupported() const { return true; }

    // Quit requests ("Application.Quit" sets both and the code).
    bool ShouldQuit() const { return m_QuitRequested; }
    bool ShouldExit() const { return m_ExitRequested; }
    int32_t GetExitCode() const { return m_ExitCode; }
    void QuitApplication(int32_t exitCode);
    void SetQuitRequests(bool quit, bool exit);

    // Time source of the axes' update (the time manager's active delta time); null: 0.
    typedef float (*DeltaTimeSource)();
    static void SetDeltaTimeSource(DeltaTimeSource source);

  protected:
    ~InputManager() override;

  private:
    friend struct InputAxis;
    enum
    {
        kKeyWords = (kKeyCount + 31) / 32
    };

    static bool TestBit(const uint32_t* bits, int32_t code) { return (bits[code >> 5] >> (code & 31)) & 1u; }
    bool IsHeld(int32_t code) const;

    dynamic_array<InputAxis> m_Axes;
    uint32_t m_CurrentKeys[kKeyWords] = {};
    uint32_t m_KeysDownThisFrame[kKeyWords] = {};
    uint32_t m_KeysUpThisFrame[kKeyWords] = {};
    float m_MouseDelta[2] = {0, 0};
    float m_ScrollDelta[2] = {0, 0};
    float m_PendingScroll[2] = {0, 0};
    float m_MousePosition[2] = {0, 0};
    float m_JoystickAxes[kJoystickRows][kJoystickAxisCount] = {};
    // Rows given a non-zero value since the last reset: the merge into row 0 reads only these.
    uint32_t m_JoystickRowsInUse = 0;
    core::string m_InputString;
    core::string m_CompositionString;
    float m_CompositionCursorPos[2] = {0, 0};
    bool m_TextFieldInput = false;
    int32_t m_IMECompositionMode = 0;
    bool m_QuitRequested = false;
    bool m_ExitRequested = false;
    int32_t m_ExitCode = 0;
    bool m_SimulateMouseWithTouches = true;
    // Touch-to-mouse state of the previous call.
    int32_t m_LastActiveTouchCount = 0;
    float m_LastSimulatedPosition[2] = {0, 0};
    bool m_LastButtonHeld[2] = {false, false};
};

// Slot 1 of the manager context; null before it exists.
InputManager* GetInputManagerPtr();
InputManager& GetInputManager();

// Key names ("space", "mouse 0", "joystick 3 button 7"...). 0 / empty when unknown.
int32_t StringToKey(const char* name);
const char* KeyToString(int32_t code);

void RegisterClass_InputManager();
