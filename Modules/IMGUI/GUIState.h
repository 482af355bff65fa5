#pragma once
// Per-display state of the immediate-mode GUI (the world of OnGUI methods): the
// colours and switches scripts set between controls, the current event and the
// clip stack with the GUI matrix. Every change of the clip stack or matrix
// re-derives the visible rectangle and the event's local mouse values; during a
// Repaint it also aims the device at the innermost clip, through GUIClipDevice,
// so that drawing that follows lands clipped in the right place.
//
// Main thread only (ReleaseGUIEvent excepted). Eight display states and one shared record exist between
// CreateGUIStates and DestroyGUIStates.

#include "Runtime/Input/InputEvent.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Math/Vector2.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class ControlIDList;

constexpr int kGUIDisplayCount = 8;
constexpr int kGUIDisplayStackDepth = 128;

// Stands for the whole plane: the clip of an empty stack.
inline Rectf GUIDefaultClipRect()
{
    return Rectf(-10000.0f, -10000.0f, 40000.0f, 40000.0f);
}

// State shared by every display.
struct SharedGUIState
{
    int32_t nextControlID = 1;
    int32_t hotControl = 0;
    uint8_t allowHover = 1;
    // Set while scripts are being unloaded: behaviour OnGUI calls are skipped.
    uint8_t suspended = 0;
};

struct GUIClipRecord
{
    Rectf physicalRect; // absolute GUI space, already cut to the parent
    Rectf screenRect;   // as passed to Push
    Vector2f scrollOffset;
    Vector2f globalScrollOffset;
    Vector2f renderOffset;
};

struct GUIClipState
{
    std::vector<GUIClipRecord> clips; // innermost last
    Matrix4x4f matrix = Matrix4x4f::identity;
    Matrix4x4f inverseMatrix = Matrix4x4f::identity;
    Matrix4x4f combined = Matrix4x4f::identity;
    Matrix4x4f inverseCombined = Matrix4x4f::identity;
    Vector2f absoluteMousePosition;
    Vector2f absoluteLastMousePosition;
    Rectf visibleRect;
    float scale = 1.0f;
    // -1 while the mouse lies inside the current clip, else 0.
    int32_t mouseInsideVisibleRect = 0;
};

// Where a Repaint's clip lands on the device. The GUI module fills it with the
// graphics device; without one, Repaint changes only the GUI's own records.
class GUIClipDevice
{
  public:
    virtual ~GUIClipDevice() = default;
    // Size of the bound render texture, else the rendering size of the display.
    virtual Vector2f GetTargetSize(int32_t displayIndex) = 0;
    // (0, 0) turns pixel alignment off.
    virtual void SetPixelAlignmentTargetSize(const Vector2f& size) = 0;
    virtual void SetViewport(const Rectf& viewport) = 0;
    virtual void SetPixelAlignmentMatrices(const Matrix4x4f& projection, const Matrix4x4f& inverse) = 0;
    virtual void SetProjectionAndView(const Matrix4x4f& projection, const Matrix4x4f& view) = 0;
    virtual void AimClipTexture(const Rectf& visibleRect) = 0;
};

// Managed GUIUtility methods the state calls; the scripting side fills it.
class GUIManagedCalls
{
  public:
    virtual ~GUIManagedCalls() = default;
    virtual void TakeCapture() = 0;
    virtual void RemoveCapture() = 0;
    virtual void MarkGUIChanged() = 0;
    // Binds the managed master event to the display's state before an event is handed out.
    virtual void MakeMasterEventCurrent(int32_t displayIndex) {}
    // Tells the legacy mouse events that the GUI took the mouse in this event.
    virtual void SetMouseMoved() {}
};

struct GUIState
{
    explicit GUIState(int32_t display, SharedGUIState* sharedState);
    ~GUIState();
    GUIState(const GUIState&) = delete;
    GUIState& operator=(const GUIState&) = delete;

    int32_t keyboardControl = 0;
    void* windowList = nullptr; // nothing creates GUI windows; stays null
    ColorRGBAf color = ColorRGBAf(1, 1, 1, 1);
    ColorRGBAf backgroundColor = ColorRGBAf(1, 1, 1, 1);
    ColorRGBAf contentColor = ColorRGBAf(1, 1, 1, 1);
    int32_t enabled = 1;
    int32_t changed = 0;
    int32_t depth = 0;
    int32_t keyboardFocusAllowed = 1;
    std::unique_ptr<std::u16string> mouseTooltip;
    std::unique_ptr<std::u16string> keyTooltip;
    ControlIDList* currentObjectState = nullptr;
    GUIClipState clipState;
    int32_t isMouseUsed = 0;
    SharedGUIState* shared = nullptr;
    InputEvent* event = nullptr;
    uint8_t ownsEvent = 1;
    int32_t onGUIDepth = 0;
    float pixelsPerPoint = 1.0f;
    int32_t displayIndex = 0;

    // -1 stores 0.
    void SetKeyboardControl(int32_t id) { keyboardControl = id == -1 ? 0 : id; }
    // Takes the managed capture for a non-zero control, removes it for 0.
    void SetHotControl(int32_t id);
    int32_t GetHotControl() const { return shared->hotControl; }
    bool HasMouseControl(int32_t id) const { return shared->hotControl == id; }
    // Calls the managed MarkGUIChanged when the value changes.
    void SetChanged(int32_t value);
    // Does nothing when it is already current; frees an owned previous event.
    // The state never owns an event set through here.
    void SetCurrentEvent(InputEvent* newEvent);
    void SetMouseTooltip(const std::u16string& text) { mouseTooltip = std::make_unique<std::u16string>(text); }
    void SetKeyTooltip(const std::u16string& text) { keyTooltip = std::make_unique<std::u16string>(text); }
};

// Clip operations on a display state and its current event.
namespace GUIClip
{
    // scrollOffset is in/out: the excess of a rect that starts left of or above its
    // parent moves into it, and resetOffset writes the matrix translation back.
    void Push(GUIState& state, const Rectf& screenRect, Vector2f& scrollOffset, const Vector2f& renderOffset,
              bool resetOffset);
    // Logs "Invalid GUIClip stack popping" on an empty stack.
    void Pop(GUIState& state);
    // A matrix without an inverse is refused with an error; the old one stays.
    void SetMatrix(GUIState& state, const Matrix4x4f& matrix);
    const Rectf& GetVisibleRect(const GUIState& state);
    void BeginOnGUI(GUIState& state);
    void EndOnGUI(GUIState& state);
    void Apply(GUIState& state);
} // namespace GUIClip

// Frees the record of a managed Event the scripts let go of; a record still current in a
// display state stops being it first, and that state goes on with a fresh one of its own.
// Any thread: off the main thread (the collector's finalizer) the record is handed to the
// main thread through the background queue's callbacks and freed there, since the GUI
// states are main-thread only; until then it stays as it was, current or not.
void ReleaseGUIEvent(InputEvent* event);

// The display table. Creating twice keeps the first table.
void CreateGUIStates();
void DestroyGUIStates();
bool GUIStatesExist();
// The state of the top of the display stack, display 0 when it is empty.
GUIState& GetGUIState();
// displayIndex 0..7.
GUIState& GetGUIStateForDisplay(int32_t displayIndex);
SharedGUIState& GetSharedGUIState();
void PushGUIDisplay(int32_t displayIndex);
void PopGUIDisplay();

// Null restores the default: no device work.
void SetGUIClipDevice(GUIClipDevice* device);
GUIClipDevice* GetGUIClipDevice();
// Null: no managed side, the state only keeps its own values.
void SetGUIManagedCalls(GUIManagedCalls* calls);
GUIManagedCalls* GetGUIManagedCalls();
