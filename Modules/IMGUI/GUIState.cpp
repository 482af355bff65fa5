/*
 * Keeps one GUI state per display and does the clip and matrix arithmetic behind it. BeginOnGUI
 * stores the event's mouse position and delta as absolute values; Push, Pop and SetMatrix then
 * change the stack or the matrix and end in Apply, which recomputes the visible rect, the event's
 * local mouse values and, for a Repaint, the device set-up. EndOnGUI puts the absolute values back
 * into the event. The state table, the clip device and the managed calls are held in file-level
 * pointers, and CreateGUIStates has to run before any accessor that returns a state.
 */
#include "Modules/IMGUI/GUIState.h"

#include "Runtime/Jobs/BackgroundJobQueue.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Threads/Thread.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace
{
    // The states hold a raw pointer to `shared`, so both live in one heap object whose address
    // stays fixed. Members die in reverse order, so the states go before the record they point to.
    // A displayTop of -1 means an empty stack.
    struct GUIDisplayStateTable
    {
        SharedGUIState shared;
        std::array<std::unique_ptr<GUIState>, kGUIDisplayCount> displays;
        std::array<int32_t, kGUIDisplayStackDepth> displayStack{};
        int32_t displayTop = -1;
    };

    std::unique_ptr<GUIDisplayStateTable> g_GUIStateTable;
    GUIClipDevice* g_GUIClipDevice = nullptr;
    GUIManagedCalls* g_GUIManagedCalls = nullptr;

    GUIClipRecord GUIDefaultClipRecord()
    {
        GUIClipRecord d;
        d.physicalRect = GUIDefaultClipRect();
        d.screenRect = GUIDefaultClipRect();
        // The scroll cancels the rect's origin of -10000, which makes local and absolute
        // coordinates equal: a point at 5 maps to 5 - (-10000 + 10000) = 5.
        d.scrollOffset = Vector2f(10000.0f, 10000.0f);
        return d;
    }

    // A point through a possibly projective matrix; a vanishing w gives the origin
    // rather than a division by zero.
    Vector2f GUIProjectPoint(const Matrix4x4f& m, const Vector2f& p)
    {
        float x = m.Get(0, 0) * p.x + m.Get(0, 1) * p.y + m.Get(0, 3);
        float y = m.Get(1, 0) * p.x + m.Get(1, 1) * p.y + m.Get(1, 3);
        float w = m.Get(3, 0) * p.x + m.Get(3, 1) * p.y + m.Get(3, 3);
        if (std::fabs(w) <= 1e-7f)
            return Vector2f(0.0f, 0.0f);
        return Vector2f(x / w, y / w);
    }

    // Maps the four corners and takes their extremes, so a rotated rect gives its enclosing box.
    // The w row is not used, unlike in GUIProjectPoint. With a scale of 0.5, x from -10000 to
    // 30000 becomes -5000 to 15000.
    Rectf GUIAffineBounds(const Matrix4x4f& m, const Rectf& r)
    {
        const Vector2f corners[4] = {Vector2f(r.x, r.y), Vector2f(r.GetXMax(), r.y), Vector2f(r.x, r.GetYMax()),
                                     Vector2f(r.GetXMax(), r.GetYMax())};
        float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
        for (int i = 0; i < 4; ++i)
        {
            float x = m.Get(0, 0) * corners[i].x + m.Get(0, 1) * corners[i].y + m.Get(0, 3);
            float y = m.Get(1, 0) * corners[i].x + m.Get(1, 1) * corners[i].y + m.Get(1, 3);
            // The first corner seeds the bounds; starting from the zeros above would pull the
            // origin into every box.
            x0 = i == 0 ? x : std::min(x0, x);
            y0 = i == 0 ? y : std::min(y0, y);
            x1 = i == 0 ? x : std::max(x1, x);
            y1 = i == 0 ? y : std::max(y1, y);
        }
        return Rectf(x0, y0, x1 - x0, y1 - y0);
    }

    Vector2f GUILocalMousePoint(const GUIClipState& clip, const Vector2f& absolute)
    {
        // The matrix is undone first, because clip rects are stored in GUI space, before the
        // matrix. A mouse at x 150 under an identity matrix, in a clip at 100 with scroll 10,
        // becomes 40.
        Vector2f p = GUIProjectPoint(clip.inverseMatrix, absolute);
        if (!clip.clips.empty())
        {
            const GUIClipRecord& t = clip.clips.back();
            p.x -= t.physicalRect.x + t.scrollOffset.x;
            p.y -= t.physicalRect.y + t.scrollOffset.y;
        }
        return p;
    }

    // The length of a column is how far the matrix stretches that axis. Rotation leaves it
    // unchanged and a mirrored axis still counts as positive.
    float GUIColumnLength(const Matrix4x4f& m, int c)
    {
        return std::sqrt(m.Get(0, c) * m.Get(0, c) + m.Get(1, c) * m.Get(1, c) + m.Get(2, c) * m.Get(2, c));
    }

    // The right and bottom edges are excluded, so two rects that share an edge never both contain
    // a point on it, and a rect of zero width contains nothing.
    bool GUIHalfOpenContains(float x0, float y0, float x1, float y1, const Vector2f& q)
    {
        return q.x >= x0 && q.x < x1 && q.y >= y0 && q.y < y1;
    }

    void GUIApplyClipToDevice(GUIState& state, GUIClipDevice& device)
    {
        GUIClipState& clip = state.clipState;
        // Held by value, because an empty stack supplies a temporary record.
        const GUIClipRecord t = clip.clips.empty() ? GUIDefaultClipRecord() : clip.clips.back();
        const Rectf& r = t.physicalRect;

        // The device gets the target size before the area test, so its alignment size is current
        // even when the rest is skipped.
        Vector2f size = device.GetTargetSize(state.displayIndex);
        device.SetPixelAlignmentTargetSize(size);
        // Nothing can land on a target without area, and the scale below would divide by zero.
        if (!(size.x > 0.0f) || !(size.y > 0.0f))
            return;

        // The share of the target that the clip covers, with a negative size counted as 0: a 200 x
        // 100 clip on 800 x 600 gives 0.25 and about 0.167.
        Vector2f sc(std::max(r.width, 0.0f) / size.x, std::max(r.height, 0.0f) / size.y);
        Vector2f t0 = GUIProjectPoint(clip.combined, Vector2f(r.x - t.renderOffset.x, r.y - t.renderOffset.y));
        Matrix4x4f placement;
        placement.SetTranslate(Vector3f(sc.x * t0.x, sc.y * t0.y, 0.0f));
        placement.Scale(Vector3f(sc.x, sc.y, 1.0f));
        // Points pass through the GUI matrix first and the placement second.
        Matrix4x4f world = placement * clip.combined;

        device.SetViewport(Rectf(0.0f, 0.0f, size.x, size.y));

        // The negated scroll offset is the clip's top left corner in its own coordinates, the same
        // corner Apply uses for the visible rect.
        Vector2f lt = GUIProjectPoint(clip.combined, Vector2f(-t.scrollOffset.x, -t.scrollOffset.y));
        float l = sc.x * lt.x, tp = sc.y * lt.y;
        Matrix4x4f ortho;
        ortho.SetOrtho(l, l + r.width / state.pixelsPerPoint, tp + r.height / state.pixelsPerPoint, tp, -1.0f, 100.0f);
        Matrix4x4f projection = ortho * world;
        Matrix4x4f inverse;
        Matrix4x4f::Invert_Full(projection, inverse);
        device.SetPixelAlignmentMatrices(projection, inverse);
        // The view stays identity because the world matrix is already multiplied into the
        // projection.
        device.SetProjectionAndView(projection, Matrix4x4f::identity);
        device.AimClipTexture(clip.visibleRect);
    }
} // namespace

GUIState::GUIState(int32_t display, SharedGUIState* sharedState)
    : shared(sharedState), event(new InputEvent(display)), displayIndex(display)
{
}

GUIState::~GUIState()
{
    if (ownsEvent)
        delete event;
}

void GUIState::SetHotControl(int32_t id)
{
    // The managed side is called before the new id is stored, and also when the id does not
    // change. The id sits in the shared record, so a control made hot on one display is hot for
    // all of them.
    if (g_GUIManagedCalls)
    {
        if (id != 0)
            g_GUIManagedCalls->TakeCapture();
        else
            g_GUIManagedCalls->RemoveCapture();
    }
    shared->hotControl = id;
}

void GUIState::SetChanged(int32_t value)
{
    int32_t old = changed;
    // Stored before the call, so managed code that reads the state back sees the new value. Going
    // from 1 to 0 counts as a change too.
    changed = value;
    if (old != value && g_GUIManagedCalls)
        g_GUIManagedCalls->MarkGUIChanged();
}

void GUIState::SetCurrentEvent(InputEvent* newEvent)
{
    // Without this return, passing the state's own event again would free it and then keep the
    // dangling pointer.
    if (newEvent == event)
        return;
    if (ownsEvent)
        delete event;
    if (newEvent)
    {
        event = newEvent;
        ownsEvent = 0;
    }
    else
    {
        // A state never runs without an event: fall back to a fresh one of its own.
        event = new InputEvent(displayIndex);
        ownsEvent = 1;
    }
}

namespace GUIClip
{
    // Turns a rect given in the parent's local coordinates into an absolute one cut to the parent.
    // For a parent at x 100 with width 200, a child at -30 with width 50 starts at 70: the start
    // moves to 100, the scroll takes -30 and the width left is 20. With an empty stack the rect is
    // taken uncut.
    void Push(GUIState& state, const Rectf& r, Vector2f& s, const Vector2f& o, bool resetOffset)
    {
        GUIClipState& clip = state.clipState;
        float x = r.x, y = r.y;
        float xMax = r.GetXMax(), yMax = r.GetYMax();
        Vector2f g(0.0f, 0.0f), parentRender(0.0f, 0.0f);
        if (!clip.clips.empty())
        {
            const GUIClipRecord& p = clip.clips.back();
            const Rectf& pr = p.physicalRect;
            x = pr.x + p.scrollOffset.x + r.x;
            y = pr.y + p.scrollOffset.y + r.y;
            if (x < pr.x)
            {
                // The scroll takes up what the cut removed, so start plus scroll still names the
                // uncut origin and the content does not shift.
                s.x += x - pr.x;
                x = pr.x;
            }
            if (y < pr.y)
            {
                s.y += y - pr.y;
                y = pr.y;
            }
            // The outer max keeps the size from going negative. A child starting at 500 beside a
            // parent ending at 300 gets an end of 500, hence width 0.
            xMax = std::max(x, std::min(r.GetXMax() + pr.x + p.scrollOffset.x, pr.GetXMax()));
            yMax = std::max(y, std::min(r.GetYMax() + pr.y + p.scrollOffset.y, pr.GetYMax()));
            g = p.globalScrollOffset;
            parentRender = p.renderOffset;
        }
        float width = xMax - x, height = yMax - y;

        GUIClipRecord rec;
        if (!resetOffset)
        {
            rec.physicalRect = Rectf(x, y, width, height);
            rec.scrollOffset = s;
            rec.renderOffset = Vector2f(o.x + parentRender.x, o.y + parentRender.y);
            rec.globalScrollOffset = Vector2f(s.x + g.x, s.y + g.y);
        }
        else
        {
            // Undo the GUI matrix's scale around the rect's centre and carry its translation as scroll.
            float sx = 1.0f / (clip.matrix.Get(0, 0) + 1e-6f);
            float sy = 1.0f / (clip.matrix.Get(1, 1) + 1e-6f);
            // The small term added to the divisor keeps the factor finite when a diagonal entry is
            // 0. For scale 2 and width 100 at x 0, the factor is 0.5, the new start is 25 and the
            // new width 50.
            float x2 = x + width * (1.0f - sx) * 0.5f;
            float y2 = y + height * (1.0f - sy) * 0.5f;
            rec.physicalRect = Rectf(x2, y2, width * sx, height * sy);
            // Replaces whatever the caller passed in, including any excess added above. A
            // translation of 40 under scale 2 becomes a scroll of 20.
            s = Vector2f(clip.matrix.Get(0, 3) * sx, clip.matrix.Get(1, 3) * sy);
            rec.scrollOffset = s;
            // Unlike the branch above, this does not add the parent's render offset; the global
            // scroll below still builds on the parent's.
            rec.renderOffset = Vector2f(s.x + x2 + o.x, s.y + y2 + o.y);
            rec.globalScrollOffset = Vector2f(s.x + g.x, s.y + g.y);
        }
        rec.screenRect = r;
        // The parent's values were copied out earlier, as push_back may move the vector's storage.
        clip.clips.push_back(rec);
        Apply(state);
    }

    void Pop(GUIState& state)
    {
        if (state.clipState.clips.empty())
        {
            ErrorString("Invalid GUIClip stack popping");
            return;
        }
        state.clipState.clips.pop_back();
        // Nothing derived is saved per level, so returning to the parent means computing its
        // values again.
        Apply(state);
    }

    void SetMatrix(GUIState& state, const Matrix4x4f& matrix)
    {
        // The inverse goes into a local first, so a refused matrix leaves both stored matrices
        // untouched. Clips already pushed keep their rects when the matrix changes.
        Matrix4x4f inverse;
        if (!Matrix4x4f::Invert_Full(matrix, inverse))
        {
            ErrorString("Ignoring invalid matrix assinged to GUI.matrix - the matrix needs to be invertible. Did you "
                        "scale by 0 on Z-axis?");
            return;
        }
        state.clipState.matrix = matrix;
        state.clipState.inverseMatrix = inverse;
        Apply(state);
    }

    // The rect is in the innermost clip's local coordinates, and the reference follows later
    // changes.
    const Rectf& GetVisibleRect(const GUIState& state)
    {
        return state.clipState.visibleRect;
    }

    // Works from the matrix, the stack and the absolute mouse positions alone, so repeated calls
    // do not add up. The order matters: the inverse is needed for the visible rect and the mouse,
    // and the device step at the end reads the visible rect.
    void Apply(GUIState& state)
    {
        GUIClipState& clip = state.clipState;
        InputEvent& ev = *state.event;

        clip.combined = clip.matrix;
        Matrix4x4f::Invert_Full(clip.combined, clip.inverseCombined);
        // The mean stretch of the x and y axes: 2 and 4 give 3.
        clip.scale = (GUIColumnLength(clip.combined, 0) + GUIColumnLength(clip.combined, 1)) * 0.5f;

        const Rectf r0 = GUIDefaultClipRect();
        Rectf b = GUIAffineBounds(clip.inverseCombined, r0);
        if (clip.clips.empty())
            clip.visibleRect = b;
        else
        {
            const GUIClipRecord& t = clip.clips.back();
            const Rectf& tr = t.physicalRect;
            if (tr.width > 1e-5f && tr.height > 1e-5f && b.width > 1e-5f && b.height > 1e-5f)
            {
                // Moves the bounds into the clip's local coordinates, so that they can be
                // intersected with the clip's own rect there.
                b.x -= tr.x + t.scrollOffset.x;
                b.y -= tr.y + t.scrollOffset.y;
                Rectf v(-t.scrollOffset.x, -t.scrollOffset.y, tr.width, tr.height);
                float left = std::max(v.x, b.x), top = std::max(v.y, b.y);
                float right = std::min(v.GetXMax(), b.GetXMax()), bottom = std::min(v.GetYMax(), b.GetYMax());
                clip.visibleRect = Rectf(left, top, right - left, bottom - top);
            }
            else
                clip.visibleRect = Rectf(0.0f, 0.0f, 0.0f, 0.0f);
        }

        Vector2f p = GUILocalMousePoint(clip, clip.absoluteMousePosition);
        ev.mousePosition[0] = p.x;
        ev.mousePosition[1] = p.y;

        // The clip test uses the mouse in absolute GUI space, before origin and scroll are taken
        // off, because physicalRect is stored in that space.
        Vector2f q = GUIProjectPoint(clip.inverseCombined, clip.absoluteMousePosition);
        bool inside;
        if (!clip.clips.empty())
        {
            const Rectf& tr = clip.clips.back().physicalRect;
            inside = GUIHalfOpenContains(tr.x, tr.y, tr.GetXMax(), tr.GetYMax(), q);
        }
        else
        {
            const Rectf& vr = clip.visibleRect;
            bool touch = vr.x <= r0.GetXMax() && r0.x <= vr.GetXMax() && vr.y <= r0.GetYMax() && r0.y <= vr.GetYMax();
            if (touch)
                inside =
                    GUIHalfOpenContains(std::min(r0.x, vr.x), std::min(r0.y, vr.y),
                                        std::max(r0.GetXMax(), vr.GetXMax()), std::max(r0.GetYMax(), vr.GetYMax()), q);
            else
                inside = GUIHalfOpenContains(vr.x, vr.y, vr.GetXMax(), vr.GetYMax(), q);
        }
        clip.mouseInsideVisibleRect = inside ? -1 : 0;

        // A scroll wheel's delta is the scroll amount, not a mouse movement.
        if (ev.type != InputEvent::kScrollWheel)
        {
            // Both points go through the same mapping, so clip origin and scroll cancel while the
            // matrix scale remains: a movement of 3 under scale 2 gives 1.5.
            Vector2f last = GUILocalMousePoint(clip, clip.absoluteLastMousePosition);
            ev.delta[0] = p.x - last.x;
            ev.delta[1] = p.y - last.y;
        }

        if (ev.type == InputEvent::kRepaint && g_GUIClipDevice)
            GUIApplyClipToDevice(state, *g_GUIClipDevice);
    }

    void BeginOnGUI(GUIState& state)
    {
        GUIClipState& clip = state.clipState;
        const InputEvent& ev = *state.event;
        // Must read the event before Apply overwrites it with local values. A second call without
        // EndOnGUI in between would take those local values for absolute ones.
        clip.absoluteMousePosition = Vector2f(ev.mousePosition[0], ev.mousePosition[1]);
        clip.absoluteLastMousePosition = Vector2f(ev.mousePosition[0] - ev.delta[0], ev.mousePosition[1] - ev.delta[1]);
        clip.matrix = clip.inverseMatrix = clip.combined = clip.inverseCombined = Matrix4x4f::identity;
        clip.clips.clear();
        Apply(state);
    }

    void EndOnGUI(GUIState& state)
    {
        GUIClipState& clip = state.clipState;
        InputEvent& ev = *state.event;
        // One message covers any number of leftover clips, which are then dropped. The matrices
        // keep their values until the next BeginOnGUI.
        if (ev.type != InputEvent::kIgnore && ev.type != InputEvent::kUsed && !clip.clips.empty())
            ErrorString("GUI Error: You are pushing more GUIClips than you are popping. Make sure they are balanced.");
        clip.clips.clear();
        clip.scale = 1.0f;
        ev.mousePosition[0] = clip.absoluteMousePosition.x;
        ev.mousePosition[1] = clip.absoluteMousePosition.y;
        ev.delta[0] = clip.absoluteMousePosition.x - clip.absoluteLastMousePosition.x;
        ev.delta[1] = clip.absoluteMousePosition.y - clip.absoluteLastMousePosition.y;
        if (g_GUIClipDevice)
            g_GUIClipDevice->SetPixelAlignmentTargetSize(Vector2f(0.0f, 0.0f));
    }
} // namespace GUIClip

namespace
{
    // Main thread. The table may have been destroyed, or rebuilt, since a finalizer handed
    // the record over; a rebuilt table cannot hold it, as nothing reachable names it any more.
    void ReleaseGUIEventOnMainThread(void* record)
    {
        InputEvent* event = static_cast<InputEvent*>(record);
        if (g_GUIStateTable)
            for (std::unique_ptr<GUIState>& state : g_GUIStateTable->displays)
                if (state->event == event)
                {
                    // Assigned directly, since SetCurrentEvent would free an event the state owns
                    // and the delete below would free it again. The loop goes on after a match,
                    // because several displays may share one record.
                    state->event = new InputEvent(state->displayIndex);
                    state->ownsEvent = 1;
                }
        delete event;
    }
} // namespace

void ReleaseGUIEvent(InputEvent* event)
{
    if (event == nullptr)
        return;
    // Other threads only queue the pointer and do not look at the table.
    if (Thread::CurrentThreadIsMainThread())
        ReleaseGUIEventOnMainThread(event);
    else
        GetBackgroundJobQueue().QueueCallback(&ReleaseGUIEventOnMainThread, event);
}

void CreateGUIStates()
{
    if (g_GUIStateTable)
        return;
    g_GUIStateTable = std::make_unique<GUIDisplayStateTable>();
    // The slot number is also the state's displayIndex, which picks the target size during a
    // Repaint.
    for (int i = 0; i < kGUIDisplayCount; ++i)
        g_GUIStateTable->displays[i] = std::make_unique<GUIState>(i, &g_GUIStateTable->shared);
}

void DestroyGUIStates()
{
    // Frees the events the states own, leaves those set from outside to their owners, and empties
    // the display stack. References from the accessors end here; the device and managed pointers
    // stay set.
    g_GUIStateTable.reset();
}

bool GUIStatesExist()
{
    return g_GUIStateTable != nullptr;
}

GUIState& GetGUIState()
{
    // Stack entries index the table directly, so pushed values must lie in 0 to 7.
    int32_t display = g_GUIStateTable->displayTop >= 0 ? g_GUIStateTable->displayStack[g_GUIStateTable->displayTop] : 0;
    return *g_GUIStateTable->displays[display];
}

GUIState& GetGUIStateForDisplay(int32_t displayIndex)
{
    return *g_GUIStateTable->displays[displayIndex];
}

SharedGUIState& GetSharedGUIState()
{
    return g_GUIStateTable->shared;
}

void PushGUIDisplay(int32_t displayIndex)
{
    // The test below repeats this condition, so a push beyond 128 entries is dropped even where
    // the assertion does not stop the program.
    Assert(g_GUIStateTable->displayTop + 1 < kGUIDisplayStackDepth);
    if (g_GUIStateTable->displayTop + 1 < kGUIDisplayStackDepth)
        g_GUIStateTable->displayStack[++g_GUIStateTable->displayTop] = displayIndex;
}

void PopGUIDisplay()
{
    if (g_GUIStateTable->displayTop >= 0)
        --g_GUIStateTable->displayTop;
}

void SetGUIClipDevice(GUIClipDevice* device)
{
    // The pointer is not owned: whoever sets it has to clear it before destroying the device.
    g_GUIClipDevice = device;
}
GUIClipDevice* GetGUIClipDevice()
{
    return g_GUIClipDevice;
}
void SetGUIManagedCalls(GUIManagedCalls* calls)
{
    g_GUIManagedCalls = calls;
}
GUIManagedCalls* GetGUIManagedCalls()
{
    return g_GUIManagedCalls;
}
