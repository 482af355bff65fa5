/*
 * Stateless helpers shared by the input fields, kept outside the InputFieldEditor template because
 * none depends on the field type. Two answer questions about input: the pending composition's
 * length, and whether a command means select-all, which ProcessQueuedEvents asks for validate and
 * execute commands. The others build caret and selection geometry, and create and place the object
 * for the caret. Whatever must last between calls, such as the caret's vertex array, belongs to
 * the caller and comes in by reference.
 */
#include "ui/InputFieldEditor.h"

#include "KolviEngine/CanvasRenderer.h"
#include "KolviEngine/GameObject.h"
#include "KolviEngine/Input.h"
#include "KolviEngine/RectTransform.h"
#include "ui/EventSystems/BaseInput.h"
#include "ui/EventSystems/BaseInputModule.h"
#include "ui/EventSystems/EventSystem.h"
#include "xk/string.h"

#include <string_view>

namespace KolviEngine::UI
{
    using namespace xk::literals;

    int32_t InputFieldCompositionLength()
    {
        // Each link may be null and passes null on, so a missing system, module or input ends at
        // the engine's own Input.
        Ref<EventSystems::EventSystem> system = EventSystems::EventSystem::get_current();
        Ref<EventSystems::BaseInputModule> module = system ? system->get_currentInputModule() : nullptr;
        Ref<EventSystems::BaseInput> input = module ? module->get_input() : nullptr;
        Ref<System::String> s = input ? input->get_compositionString() : Input::get_compositionString();
        return s.raw() != nullptr ? s->get_Length() : 0;
    }

    bool IsSelectAllCommand(Ref<System::String> commandName)
    {
        // The null test must come first, since the view reads through the pointer. The match is
        // exact, so "selectall" fails.
        return commandName.raw() != nullptr &&
               std::u16string_view(commandName->data(), size_t(commandName->get_Length())) == u"SelectAll";
    }

    void AddCaretQuad(Ref<VertexHelper> vbo, Ref<xk::Array<UIVertex>>& vertices, const Vector3 (&corners)[4],
                      Color32 color)
    {
        if (!vertices)
        {
            vertices = xk::Array<UIVertex>::New(4);
            for (int32_t i = 0; i < 4; ++i)
            {
                // Set once per array: later calls rewrite only position and colour, so the other
                // vertex values persist.
                UIVertex v = UIVertex::simpleVert;
                v.uv0 = Vector2::get_zero();
                (*vertices)[i] = v;
            }
        }
        for (int32_t i = 0; i < 4; ++i)
        {
            UIVertex& v = (*vertices)[i];
            v.position = corners[i];
            v.color = color;
        }
        vbo->AddUIVertexQuad(vertices);
    }

    void AddSelectionQuad(Ref<VertexHelper> vbo, UIVertex& vertex, const Vector3 (&corners)[4])
    {
        // Read before adding vertices, because the triangles index from it: with 8 present, the
        // corners become 8 to 11 and the triangles 8-9-10 and 10-11-8. Corners must therefore run
        // around the outline, not across it.
        const int32_t n = vbo->get_currentVertCount();
        for (const Vector3& corner : corners)
        {
            // The caller's vertex is reused, so it leaves holding the last corner; its other
            // values reach all four vertices.
            vertex.position = corner;
            vbo->AddVert(vertex);
        }
        vbo->AddTriangle(n, n + 1, n + 2);
        vbo->AddTriangle(n + 2, n + 3, n);
    }

    Ref<GameObject> NewCaretObject(Ref<Component> field, Ref<Transform> text)
    {
        Ref<xk::Array<Ref<System::Type>>> types = xk::Array<Ref<System::Type>>::New(2);
        (*types)[0] = xk::TypeOf<RectTransform>();
        (*types)[1] = xk::TypeOf<CanvasRenderer>();
        Ref<GameObject> go =
            xk::New<GameObject>(System::String::Concat(field->get_transform()->get_name(), u" Input Caret"_s), types);
        go->set_hideFlags(KolviEngine::HideFlags::DontSave);
        // Parent first: the sibling order set next applies within the current parent.
        go->get_transform()->SetParent(text->get_parent());
        go->get_transform()->SetAsFirstSibling();
        go->set_layer(field->get_gameObject()->get_layer());
        return go;
    }

    void MatchCaretToText(Ref<RectTransform> text, Ref<RectTransform> caret)
    {
        if (caret->get_localPosition() != text->get_localPosition() ||
            caret->get_localRotation() != text->get_localRotation() ||
            caret->get_localScale() != text->get_localScale() || caret->get_anchorMin() != text->get_anchorMin() ||
            caret->get_anchorMax() != text->get_anchorMax() ||
            caret->get_anchoredPosition() != text->get_anchoredPosition() ||
            caret->get_sizeDelta() != text->get_sizeDelta() || caret->get_pivot() != text->get_pivot())
        {
            caret->set_localPosition(text->get_localPosition());
            caret->set_localRotation(text->get_localRotation());
            caret->set_localScale(text->get_localScale());
            caret->set_anchorMin(text->get_anchorMin());
            caret->set_anchorMax(text->get_anchorMax());
            // Follows the anchors, since an anchored position is measured from them.
            caret->set_anchoredPosition(text->get_anchoredPosition());
            caret->set_sizeDelta(text->get_sizeDelta());
            caret->set_pivot(text->get_pivot());
        }
    }
} // namespace KolviEngine::UI
