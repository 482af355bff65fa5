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
#include "StudioScreen.h"
#include "ToolButton.h"
#include "ToolSelector.h"
#include "app/StudioEditor.h"
#include "xk/string.h"

#include <cstdio>
#include <string>

using namespace xk::literals;

namespace Studio
{
    using KolviEngine::Color;
    using KolviEngine::Vector2;
    using KolviEngine::Vector3;

    StrokeInput::StrokeInput(StudioScreen& screen, CanvasView& canvas, studio::StudioEditor& editor)
        : m_Screen(screen), m_Canvas(canvas), m_Editor(editor)
    {
    }

    void StrokeInput::Update(const xk::Ref<xk::Array<KolviEngine::Touch>>& touches)
    {
        KolviEngine::Touch& touch = touches->at_unchecked(0);
        const Vector2 p = touch.get_position();
        const bool onCanvas = m_Screen.OnCanvas(p);
        const KolviEngine::TouchPhase phase = touch.get_phase();
        if (m_Editor.isPlaying() || m_Screen.playLoopRunning || !m_Screen.drawingEnabled || m_Screen.suspended ||
            !m_Screen.currentTool ||
            !(NameHas(m_Screen.currentTool->get_gameObject(), kColourWord) ||
              NameHas(m_Screen.currentTool->get_gameObject(), kSecondToolName)))
            return;
        // A touch on a button, panel or overlay over the canvas is theirs, not a stroke.
        if (phase == KolviEngine::TouchPhase::Began && onCanvas && !m_Screen.OverInterface(p))
        {
            // The second tap of a double tap undoes (the first one's dot with it) and draws
            // nothing; with nothing to undo it is a tap like any other.
            const studio::EditStatus undo = m_Editor.PollDoubleTap(touches->get_Length(), touch.get_tapCount(), true);
            if (undo != studio::EditStatus::NothingToDo)
            {
                m_Screen.AfterCommand("double tap undo", int(undo), false);
                return;
            }
            BeginStroke();
        }
        if (!m_Screen.currentStroke)
            return;
        if (phase != KolviEngine::TouchPhase::Stationary || m_StrokePoints == 0)
            AddPointAtScreen(p.x, p.y, 10.0f);
        if (phase == KolviEngine::TouchPhase::Ended || phase == KolviEngine::TouchPhase::Canceled)
        {
            Log("[Studio] stroke " + std::to_string(m_StrokeCount) + " ended points=" + std::to_string(m_StrokePoints));
            EndStroke();
        }
    }

    int32_t StrokeInput::LiveStrokeCount()
    {
        return m_Screen.strokeContainer ? m_Screen.strokeContainer->get_childCount() : 0;
    }

    bool StrokeInput::IsStrokeAlive(int32_t id)
    {
        if (!m_Screen.strokeContainer)
            return false;
        for (int32_t i = 0; i < m_Screen.strokeContainer->get_childCount(); ++i)
            if (m_Screen.strokeContainer->GetChild(i)->get_gameObject()->GetInstanceID() == id)
                return true;
        return false;
    }

    void StrokeInput::SetStrokeVisible(int32_t id, bool visible)
    {
        if (!m_Screen.strokeContainer)
            return;
        for (int32_t i = 0; i < m_Screen.strokeContainer->get_childCount(); ++i)
        {
            Ref<KolviEngine::GameObject> stroke = m_Screen.strokeContainer->GetChild(i)->get_gameObject();
            if (stroke->GetInstanceID() == id)
                stroke->SetActive(visible);
        }
    }

    void StrokeInput::DestroyLiveStrokes()
    {
        m_Screen.currentStroke = nullptr;
        m_StrokeCount = 0;
        if (m_Screen.upperCanvas)
            m_Screen.upperCanvas->set_sortingOrder(0);
        if (m_Screen.toolsCanvas)
            m_Screen.toolsCanvas->set_sortingOrder(0);
        if (ToolSelector::instance && ToolSelector::instance->brushPreview)
            if (Ref<KolviEngine::Renderer> preview =
                    ToolSelector::instance->brushPreview->GetComponent<KolviEngine::Renderer>())
                preview->set_sortingOrder(0);
        if (!m_Screen.strokeContainer)
            return;
        // Out of the container and hidden at once, so the count is right and a render later in
        // this frame (an undo's thumbnail) no longer shows them before the objects go.
        while (m_Screen.strokeContainer->get_childCount() > 0)
        {
            Ref<KolviEngine::Transform> child =
                m_Screen.strokeContainer->GetChild(m_Screen.strokeContainer->get_childCount() - 1);
            child->SetParent(nullptr);
            child->get_gameObject()->SetActive(false);
            KolviEngine::Object::Destroy(child->get_gameObject());
        }
    }

    void StrokeInput::BeginStroke()
    {
        if (!m_Screen.strokePrefab)
        {
            Log("[Studio] no stroke prefab");
            return;
        }
        m_Editor.StrokeBeginning();
        Ref<KolviEngine::GameObject> stroke = KolviEngine::Object::Instantiate(m_Screen.strokePrefab, Vector3(0, 0, 0),
                                                                               KolviEngine::Quaternion::get_identity());
        stroke->set_layer(8);
        stroke->set_name(u"Stroke"_s);
        stroke->get_transform()->SetParent(m_Screen.strokeContainer, false);
        stroke->SetActive(true);
        m_Screen.currentStroke = stroke->GetComponent<StrokeRenderer>();
        if (!m_Screen.currentStroke)
        {
            KolviEngine::Object::Destroy(stroke);
            Log("[Studio] the stroke prefab has no stroke renderer");
            return;
        }
        ++m_StrokeCount;
        m_Screen.currentStroke->SetSortingOrder(m_StrokeCount);
        m_Screen.currentStroke->SetMaterial(m_Screen.currentTool && m_Screen.currentTool->material
                                                ? m_Screen.currentTool->material
                                                : m_Screen.strokeMaterial);
        // Only a tool with the colour word in its name draws in colour; the eraser draws white.
        const bool coloured = !m_Screen.currentTool || NameHas(m_Screen.currentTool->get_gameObject(), kColourWord);
        const Color colour = coloured ? m_Screen.currentColour : Color(1, 1, 1, 1);
        m_Screen.currentStroke->SetColor(colour);
        const float width = m_Screen.brushSizePicker ? m_Screen.brushSizePicker->width : m_Screen.strokeWidth;
        m_Screen.currentStroke->SetWidth(width, width);
        m_Screen.currentStroke->drip = m_Screen.currentTool && m_Screen.currentTool->drip;
        m_StrokePoints = 0;
        m_Editor.BeginStroke(studio::StrokeId(uint32_t(stroke->GetInstanceID())));
        char widthText[32];
        std::snprintf(widthText, sizeof widthText, "%.2f", width);
        Log("[Studio] stroke " + std::to_string(m_StrokeCount) + " began colour=" + ColourText(colour) + " width=" +
            widthText + " tool=" + NameOf(m_Screen.currentTool ? m_Screen.currentTool->get_gameObject() : nullptr));
    }

    void StrokeInput::AddPointAtScreen(float x, float y, float z)
    {
        Ref<KolviEngine::Camera> camera =
            m_Screen.drawingCamera ? m_Screen.drawingCamera : KolviEngine::Camera::get_main();
        if (!m_Screen.currentStroke || !camera)
            return;
        const Vector3 world = camera->ScreenToWorldPoint(Vector3(x, y, z));
        ++m_StrokePoints;
        m_Screen.currentStroke->AddPoint(world.x, world.y, 0.0f);
    }

    void StrokeInput::EndStroke()
    {
        if (!m_Screen.currentStroke)
            return;
        const studio::StrokeId id =
            studio::StrokeId(uint32_t(m_Screen.currentStroke->get_gameObject()->GetInstanceID()));
        m_Screen.currentStroke = nullptr;
        // The stroke is drawn into the canvas texture once; from now on it costs no frame time.
        m_Canvas.BakeStrokes();
        m_Screen.AfterCommand("undo snapshot taken", int(m_Editor.TakeUndoSnapshot(id)), false);
        // The strip shows the frame as it stands after every stroke (the demonstration's strokes
        // and background mode's are not the frame's).
        studio::StudioEditor& editor = m_Editor;
        if (!editor.backgroundMode() && !editor.demonstrationRunning() && !editor.blocked())
            editor.RefreshCurrentThumbnail();
    }

    Ref<KolviEngine::GameObject> StrokeInput::BuildStroke(Ref<xk::List<Vector3>> points, Color colour, float startWidth,
                                                          float endWidth)
    {
        if (!m_Screen.strokePrefab || !m_Screen.strokeContainer)
            xk::ThrowNullReference();
        Ref<KolviEngine::GameObject> stroke = KolviEngine::Object::Instantiate(m_Screen.strokePrefab, Vector3(0, 0, 0),
                                                                               KolviEngine::Quaternion::get_identity());
        stroke->set_name(u"Stroke"_s);
        stroke->get_transform()->SetParent(m_Screen.strokeContainer, false);
        stroke->SetActive(true);
        m_Screen.currentStroke = stroke->GetComponent<StrokeRenderer>();
        if (!m_Screen.currentStroke)
            xk::ThrowNullReference();
        ++m_StrokeCount;
        m_Screen.currentStroke->SetSortingOrder(m_StrokeCount);
        m_Screen.currentStroke->SetMaterial(m_Screen.currentTool && m_Screen.currentTool->material
                                                ? m_Screen.currentTool->material
                                                : m_Screen.strokeMaterial);
        for (int32_t i = 0; points && i < points->get_Count(); ++i)
        {
            const Vector3 p = points->At(i);
            m_Screen.currentStroke->AddPoint(p.x, p.y, p.z);
        }
        m_Screen.currentStroke->SetColor(colour);
        m_Screen.currentStroke->SetWidth(startWidth, endWidth);
        return stroke;
    }

    void StrokeInput::SpawnDrip(Ref<xk::List<Vector3>> points, Color colour, float width)
    {
        if (!m_Screen.dripPrefab)
            xk::ThrowNullReference();
        if (!points || points->get_Count() == 0)
            xk::ThrowArgumentOutOfRange("points");
        Ref<KolviEngine::GameObject> copy = KolviEngine::Object::Instantiate(m_Screen.dripPrefab, Vector3(0, 0, 0),
                                                                             KolviEngine::Quaternion::get_identity());
        copy->set_name(u"Drip"_s);
        copy->get_transform()->SetParent(m_Screen.get_transform(), false);
        copy->SetActive(true);
        Ref<StrokeDrip> drip = copy->GetComponent<StrokeDrip>();
        if (!drip)
            xk::ThrowNullReference();
        if (Ref<KolviEngine::LineRenderer> line = drip->get_line())
        {
            line->set_sharedMaterial(m_Screen.currentTool && m_Screen.currentTool->material
                                         ? m_Screen.currentTool->material
                                         : m_Screen.strokeMaterial);
            line->set_startColor(colour);
            line->set_endColor(colour);
            line->set_sortingOrder(m_StrokeCount);
        }
        const float w1 = KolviEngine::Random::Range(0.2f * width, 0.7f * width);
        const float w2 = KolviEngine::Random::Range(0.1f * width, 0.4f * width);
        const float rate = KolviEngine::Random::Range(0.1f, 6.0f);
        drip->SetWidths(w1, w2);
        drip->SetMoveRate(rate);
        drip->SetWidthRate(rate);
        drip->SetPath(points->At(0), points->At(points->get_Count() - 1));
        drip->Begin();
    }
} // namespace Studio
