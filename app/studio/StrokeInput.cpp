/*
 * Turns the first touch of a frame into a stroke object and hands the finished stroke to the
 * canvas and the undo history. Update drives this path: BeginStroke copies the stroke template and
 * dresses it, AddPointAtScreen feeds it world positions, and EndOpenStroke leads to EndStroke,
 * which bakes and then snapshots. The steps share the layer's currentStroke, where null means that
 * no stroke is open, and a counter that gives each new stroke its sorting order. BuildStroke and
 * SpawnDrip make objects from ready points instead of touches.
 */
#include "StrokeInput.h"

#include "BrushWidth.h"
#include "CanvasView.h"
#include "KolviEngine/Camera.h"
#include "KolviEngine/Canvas.h"
#include "KolviEngine/Random.h"
#include "KolviEngine/Renderer.h"
#include "KolviEngine/Transform.h"
#include "StrokeRenderer.h"
#include "StudioLog.h"
#include "StrokeLayer.h"
#include "StudioContext.h"
#include "StudioScreen.h"
#include "CanvasTextures.h"
#include "ToolButton.h"
#include "ToolSelector.h"
#include "app/StudioEditor.h"
#include "xk/string.h"

#include <cstdio>
#include <string>

using namespace xk::literals;

namespace studio
{
    using KolviEngine::Color;
    using KolviEngine::Vector2;
    using KolviEngine::Vector3;

    // The context is kept by reference, so it has to outlive this object.
    StrokeInput::StrokeInput(StudioContext& context) : m_Context(context) {}

    // Read from the context on each call, so a replaced layer is picked up at once. The context
    // must hold a layer by the time a method asks for it.
    StrokeLayer& StrokeInput::Layer() const
    {
        return *m_Context.strokeLayer;
    }

    void StrokeInput::Update(const xk::Ref<xk::Array<KolviEngine::Touch>>& touches, const StrokeTool& tool,
                             bool drawing)
    {
        m_Tool = tool;
        KolviEngine::Touch& touch = touches->at_unchecked(0);
        const Vector2 p = touch.get_position();
        const bool onCanvas = m_Context.screen.OnCanvas(p);
        const KolviEngine::TouchPhase phase = touch.get_phase();
        // Tools are recognised by a word in their object's name, so renaming a tool object in the
        // scene can stop it from drawing.
        if (m_Context.editor.isPlaying() || !drawing || !m_Tool.tool ||
            !(NameHas(m_Tool.tool->get_gameObject(), kColourWord) ||
              NameHas(m_Tool.tool->get_gameObject(), kSecondToolName)))
            return;
        // A touch on a button, panel or overlay over the canvas is theirs, not a stroke.
        if (phase == KolviEngine::TouchPhase::Began && onCanvas && !m_Context.screen.OverInterface(p))
        {
            // The second tap of a double tap undoes (the first one's dot with it) and draws
            // nothing; with nothing to undo it is a tap like any other.
            const studio::EditStatus undo =
                m_Context.editor.PollDoubleTap(touches->get_Length(), touch.get_tapCount(), true);
            // Every status but NothingToDo uses up the tap, a failed undo included. No stroke is
            // opened for it.
            if (undo != studio::EditStatus::NothingToDo)
            {
                m_Context.screen.AfterCommand("double tap undo", int(undo), false);
                return;
            }
            BeginStroke(tool);
        }
        // Stops the moves and the end of a touch that opened no stroke: one that began off the
        // canvas or on the interface, or one for which BeginStroke found no usable template.
        if (!Layer().currentStroke)
            return;
        // A resting finger adds nothing unless the stroke is still without a point. The canvas is
        // tested only when a touch begins, so a stroke dragged over the edge goes on taking
        // points.
        if (phase != KolviEngine::TouchPhase::Stationary || m_StrokePoints == 0)
            AddPointAtScreen(p.x, p.y, 10.0f);
        // Comes after the point above, so the line reaches the place where the finger lifted. A
        // cancelled touch keeps its stroke just as a lifted one does.
        if (phase == KolviEngine::TouchPhase::Ended || phase == KolviEngine::TouchPhase::Canceled)
            EndOpenStroke();
    }

    // Does nothing when no stroke is open, so a command can call it without asking first.
    void StrokeInput::EndOpenStroke()
    {
        if (!Layer().currentStroke)
            return;
        Log("[Studio] stroke " + std::to_string(m_StrokeCount) + " ended points=" + std::to_string(m_StrokePoints));
        EndStroke();
    }

    // Counts the container's children, not m_StrokeCount, which stays as it is when a single
    // stroke leaves the container.
    int32_t StrokeInput::LiveStrokeCount()
    {
        return Layer().strokeContainer ? Layer().strokeContainer->get_childCount() : 0;
    }

    // Looks only at the container's children and not at whether they are active, so a stroke
    // hidden by SetStrokeVisible still counts as alive.
    bool StrokeInput::IsStrokeAlive(int32_t id)
    {
        if (!Layer().strokeContainer)
            return false;
        for (int32_t i = 0; i < Layer().strokeContainer->get_childCount(); ++i)
            if (Layer().strokeContainer->GetChild(i)->get_gameObject()->GetInstanceID() == id)
                return true;
        return false;
    }

    // Hiding leaves the stroke in the container with its sorting order, so it can be shown again
    // later. An id that matches no child changes nothing.
    void StrokeInput::SetStrokeVisible(int32_t id, bool visible)
    {
        if (!Layer().strokeContainer)
            return;
        for (int32_t i = 0; i < Layer().strokeContainer->get_childCount(); ++i)
        {
            Ref<KolviEngine::GameObject> stroke = Layer().strokeContainer->GetChild(i)->get_gameObject();
            if (stroke->GetInstanceID() == id)
                stroke->SetActive(visible);
        }
    }

    void StrokeInput::DestroyLiveStrokes()
    {
        // Let go of first, so that no later point or end reaches a stroke that is being destroyed.
        Layer().currentStroke = nullptr;
        m_StrokeCount = 0;
        if (Layer().upperCanvas)
            Layer().upperCanvas->set_sortingOrder(0);
        if (Layer().toolsCanvas)
            Layer().toolsCanvas->set_sortingOrder(0);
        if (m_Context.tools && m_Context.tools->brushPreview)
            if (Ref<KolviEngine::Renderer> preview =
                    m_Context.tools->brushPreview->GetComponent<KolviEngine::Renderer>())
                preview->set_sortingOrder(0);
        // Tested only here, so the counter and the sorting orders are reset even without a
        // container.
        if (!Layer().strokeContainer)
            return;
        // Out of the container and hidden at once, so the count is right and a render later in
        // this frame (an undo's thumbnail) no longer shows them before the objects go.
        while (Layer().strokeContainer->get_childCount() > 0)
        {
            // Detaching a child shortens the container, so the last one is taken each time: with
            // three children the indices are 2, 1 and 0, and the loop ends at a count of 0.
            Ref<KolviEngine::Transform> child =
                Layer().strokeContainer->GetChild(Layer().strokeContainer->get_childCount() - 1);
            child->SetParent(nullptr);
            child->get_gameObject()->SetActive(false);
            KolviEngine::Object::Destroy(child->get_gameObject());
        }
    }

    void StrokeInput::BeginStroke(const StrokeTool& tool)
    {
        m_Tool = tool;
        // Returns before the editor is told anything and before the counter moves, so a missing
        // template leaves no trace but the log line.
        if (!Layer().strokePrefab)
        {
            Log("[Studio] no stroke prefab");
            return;
        }
        // The editor hears of a stroke twice: here, while the container does not hold it yet, and
        // below through its own BeginStroke, once the object is dressed and has an id.
        m_Context.editor.StrokeBeginning();
        Ref<KolviEngine::GameObject> stroke = KolviEngine::Object::Instantiate(Layer().strokePrefab, Vector3(0, 0, 0),
                                                                               KolviEngine::Quaternion::get_identity());
        stroke->set_layer(8);
        stroke->set_name(u"Stroke"_s);
        stroke->get_transform()->SetParent(Layer().strokeContainer, false);
        // The template is an inactive object, so its copy has to be switched on.
        stroke->SetActive(true);
        Layer().currentStroke = stroke->GetComponent<StrokeRenderer>();
        // currentStroke is null at this point, so the rest of the touch draws nothing.
        if (!Layer().currentStroke)
        {
            KolviEngine::Object::Destroy(stroke);
            Log("[Studio] the stroke prefab has no stroke renderer");
            return;
        }
        // Raised before use: the first stroke after a clear sorts at 1, above the canvases that
        // were put back to 0, and the third at 3.
        ++m_StrokeCount;
        Layer().currentStroke->SetSortingOrder(m_StrokeCount);
        Layer().currentStroke->SetMaterial(m_Tool.tool && m_Tool.tool->material ? m_Tool.tool->material
                                                                                : Layer().strokeMaterial);
        // Only a tool with the colour word in its name draws in colour; the eraser draws white.
        const bool coloured = !m_Tool.tool || NameHas(m_Tool.tool->get_gameObject(), kColourWord);
        // Having no tool counts as coloured, so such a stroke takes the passed colour and not
        // white.
        const Color colour = coloured ? m_Tool.colour : Color(1, 1, 1, 1);
        Layer().currentStroke->SetColor(colour);
        // Without a width holder the layer's width is used, 0.12 unless the scene sets another.
        // Both ends get the same value, so a drawn stroke does not taper.
        const float width = m_Tool.width ? m_Tool.width->width : Layer().strokeWidth;
        Layer().currentStroke->SetWidth(width, width);
        Layer().currentStroke->drip = m_Tool.tool && m_Tool.tool->drip;
        m_StrokePoints = 0;
        // Instance ids are signed and StrokeId is made from the unsigned value: -5 becomes
        // 4294967291. EndStroke converts in the same way, so both calls name the same stroke.
        m_Context.editor.BeginStroke(studio::StrokeId(uint32_t(stroke->GetInstanceID())));
        char widthText[32];
        std::snprintf(widthText, sizeof widthText, "%.2f", width);
        Log("[Studio] stroke " + std::to_string(m_StrokeCount) + " began colour=" + ColourText(colour) +
            " width=" + widthText + " tool=" + NameOf(m_Tool.tool ? m_Tool.tool->get_gameObject() : nullptr));
    }

    void StrokeInput::AddPointAtScreen(float x, float y, float z)
    {
        Ref<KolviEngine::Camera> camera =
            m_Context.textures->drawingCamera ? m_Context.textures->drawingCamera : KolviEngine::Camera::get_main();
        if (!Layer().currentStroke || !camera)
            return;
        const Vector3 world = camera->ScreenToWorldPoint(Vector3(x, y, z));
        // Counts the points offered, not those kept: the renderer can refuse one, so the number in
        // the log may be higher than the number of points in the line.
        ++m_StrokePoints;
        // The depth from the camera is dropped, which puts all touch points on the plane z = 0.
        Layer().currentStroke->AddPoint(world.x, world.y, 0.0f);
    }

    void StrokeInput::EndStroke()
    {
        if (!Layer().currentStroke)
            return;
        // Read while currentStroke still leads to the object; the next statement lets go of it.
        const studio::StrokeId id =
            studio::StrokeId(uint32_t(Layer().currentStroke->get_gameObject()->GetInstanceID()));
        // Cleared before the bake and the snapshot, so an EndOpenStroke reached from either finds
        // nothing open and does not end the stroke twice.
        Layer().currentStroke = nullptr;
        // The stroke is drawn into the canvas texture once; from now on it costs no frame time.
        m_Context.canvas.BakeStrokes();
        // The snapshot is taken while the arguments are evaluated, after the bake, so it sees the
        // canvas with this stroke in it.
        m_Context.screen.AfterCommand("undo snapshot taken", int(m_Context.editor.TakeUndoSnapshot(id)), false);
        // The strip shows the frame as it stands after every stroke (the demonstration's strokes
        // and background mode's are not the frame's).
        studio::StudioEditor& editor = m_Context.editor;
        if (!editor.backgroundMode() && !editor.demonstrationRunning() && !editor.blocked())
            editor.RefreshCurrentThumbnail();
    }

    // Throws where BeginStroke would log and return, so the caller must have the template and the
    // container in place. The new stroke is still the layer's currentStroke on return.
    Ref<KolviEngine::GameObject> StrokeInput::BuildStroke(const StrokeTool& tool, Ref<xk::List<Vector3>> points,
                                                          Color colour, float startWidth, float endWidth)
    {
        m_Tool = tool;
        if (!Layer().strokePrefab || !Layer().strokeContainer)
            xk::ThrowNullReference();
        Ref<KolviEngine::GameObject> stroke = KolviEngine::Object::Instantiate(Layer().strokePrefab, Vector3(0, 0, 0),
                                                                               KolviEngine::Quaternion::get_identity());
        stroke->set_name(u"Stroke"_s);
        stroke->get_transform()->SetParent(Layer().strokeContainer, false);
        stroke->SetActive(true);
        Layer().currentStroke = stroke->GetComponent<StrokeRenderer>();
        if (!Layer().currentStroke)
            xk::ThrowNullReference();
        ++m_StrokeCount;
        Layer().currentStroke->SetSortingOrder(m_StrokeCount);
        Layer().currentStroke->SetMaterial(m_Tool.tool && m_Tool.tool->material ? m_Tool.tool->material
                                                                                : Layer().strokeMaterial);
        // A null list gives a stroke without points. Unlike touch points, these keep their own z.
        for (int32_t i = 0; points && i < points->get_Count(); ++i)
        {
            const Vector3 p = points->At(i);
            Layer().currentStroke->AddPoint(p.x, p.y, p.z);
        }
        Layer().currentStroke->SetColor(colour);
        Layer().currentStroke->SetWidth(startWidth, endWidth);
        return stroke;
    }

    void StrokeInput::SpawnDrip(const StrokeTool& tool, Ref<xk::List<Vector3>> points, Color colour, float width)
    {
        m_Tool = tool;
        if (!Layer().dripPrefab)
            xk::ThrowNullReference();
        // Both ends of the path are read from the list, so it needs at least one point. With three
        // points the drip runs from index 0 to index 2 and ignores the middle one; with one point
        // it starts at its target.
        if (!points || points->get_Count() == 0)
            xk::ThrowArgumentOutOfRange("points");
        Ref<KolviEngine::GameObject> copy = KolviEngine::Object::Instantiate(Layer().dripPrefab, Vector3(0, 0, 0),
                                                                             KolviEngine::Quaternion::get_identity());
        copy->set_name(u"Drip"_s);
        // Parented to the screen and not to the stroke container, so it is not one of the strokes
        // that LiveStrokeCount counts.
        copy->get_transform()->SetParent(m_Context.screen.get_transform(), false);
        copy->SetActive(true);
        Ref<StrokeDrip> drip = copy->GetComponent<StrokeDrip>();
        if (!drip)
            xk::ThrowNullReference();
        if (Ref<KolviEngine::LineRenderer> line = drip->get_line())
        {
            line->set_sharedMaterial(m_Tool.tool && m_Tool.tool->material ? m_Tool.tool->material
                                                                          : Layer().strokeMaterial);
            line->set_startColor(colour);
            line->set_endColor(colour);
            line->set_sortingOrder(m_StrokeCount);
        }
        // For a width of 0.12 the drip starts between 0.024 and 0.084 wide and its lower end heads
        // for 0.012 to 0.048. The ranges overlap, so a drip may also widen.
        const float w1 = KolviEngine::Random::Range(0.2f * width, 0.7f * width);
        const float w2 = KolviEngine::Random::Range(0.1f * width, 0.4f * width);
        const float rate = KolviEngine::Random::Range(0.1f, 6.0f);
        // Widths, rates and path go in before Begin, which copies the widths and the path to the
        // line and starts the movement.
        drip->SetWidths(w1, w2);
        drip->SetMoveRate(rate);
        drip->SetWidthRate(rate);
        drip->SetPath(points->At(0), points->At(points->get_Count() - 1));
        drip->Begin();
    }
} // namespace studio
