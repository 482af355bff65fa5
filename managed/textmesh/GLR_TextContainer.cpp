/*
 * Keeps a text box's rectangle, pivot and margins in step with the RectTransform and the text
 * component on the same game object. A setter stores its value, raises m_hasChanged and ends in
 * OnContainerChanged, which recomputes the corners and pushes size, pivot and margins outward.
 * OnRectTransformDimensionsChange works the other way and feeds the transform's size and pivot
 * through those same setters. Pivot and named anchor describe one state, so changing either one
 * rederives the other. The constructor has to run first, because the corner array it allocates is
 * written on every change.
 */
#include "GLR_TextContainer.h"

#include "GLR_SceneText.h"
#include "KolviEngine/Debug.h"
#include "KolviEngine/GameObject.h"
#include "KolviEngine/RectTransform.h"
#include "TextMeshTables.h"

using Zavazozizu::GLR_ContainerAnchor;
using Zavazozizu::GLR_TextContainer;

// clang-format off
XK_BEGIN_ENUM(GLR_ContainerAnchor, "Zavazozizu.dll", "Zavazozizu", "GLR_ContainerAnchor", xk::TA_Public)
    XK_ENUM_VALUE(TopLeft) XK_ENUM_VALUE(Top) XK_ENUM_VALUE(TopRight) XK_ENUM_VALUE(Left) XK_ENUM_VALUE(Middle)
    XK_ENUM_VALUE(Right) XK_ENUM_VALUE(BottomLeft) XK_ENUM_VALUE(Bottom) XK_ENUM_VALUE(BottomRight) XK_ENUM_VALUE(Custom)
XK_END_CLASS()
XK_BEGIN_CLASS(GLR_TextContainer, "Zavazozizu.dll", "Zavazozizu", "GLR_TextContainer", xk::TA_Public)
    XK_FIELD(m_hasChanged, xk::FA_Private | xk::FA_NotSerialized)
    XK_FIELD(m_pivot, xk::FA_Family, TEXTMESH_SERIALIZED)
    XK_FIELD(m_anchorPosition, xk::FA_Family, TEXTMESH_SERIALIZED)
    XK_FIELD(m_rect, xk::FA_Family, TEXTMESH_SERIALIZED)
    XK_FIELD(m_isDefaultWidth, xk::FA_Private | xk::FA_NotSerialized)
    XK_FIELD(m_isDefaultHeight, xk::FA_Private | xk::FA_NotSerialized)
    XK_FIELD(m_isAutoFitting, xk::FA_Private | xk::FA_NotSerialized)
    XK_FIELD(m_corners, xk::FA_Private | xk::FA_NotSerialized)
    XK_FIELD(m_worldCorners, xk::FA_Private | xk::FA_NotSerialized)
    XK_FIELD(m_margins, xk::FA_Private, TEXTMESH_SERIALIZED)
    XK_FIELD(m_rectTransform, xk::FA_Private | xk::FA_NotSerialized)
    XK_FIELD(m_textComponent, xk::FA_Private | xk::FA_NotSerialized)
    XK_STATIC_FIELD(k_defaultSize, xk::FA_Private)
    XK_CTOR()
    XK_METHOD(get_hasChanged, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_hasChanged, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_pivot, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_pivot, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_anchorPosition, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_anchorPosition, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_rect, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_rect, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_size, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_size, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_width, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_width, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_height, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_height, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_isDefaultWidth, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_isDefaultHeight, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_isAutoFitting, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_isAutoFitting, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_corners, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_worldCorners, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_margins, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_margins, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_rectTransform, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_textComponent, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(Awake, xk::MA_Family | xk::MA_Virtual)
    XK_METHOD(OnEnable, xk::MA_Family | xk::MA_Virtual)
    XK_METHOD(OnDisable, xk::MA_Family | xk::MA_Virtual)
    XK_METHOD(OnRectTransformDimensionsChange, xk::MA_Family | xk::MA_Virtual)
    XK_STATIC_METHOD_SIG(GetPivot, KolviEngine::Vector2(Zavazozizu::GLR_ContainerAnchor), xk::MA_Public | xk::MA_Static)
    XK_STATIC_METHOD_SIG(GetAnchorPosition, Zavazozizu::GLR_ContainerAnchor(KolviEngine::Vector2), xk::MA_Public | xk::MA_Static)
    XK_METHOD(OnContainerChanged, xk::MA_Private)
    XK_METHOD(SetRect, xk::MA_Private)
    XK_METHOD(UpdateCorners, xk::MA_Private)
XK_END_CLASS()
    // clang-format on

    namespace Zavazozizu
{
    using KolviEngine::Vector2;
    using KolviEngine::Vector3;

    namespace
    {
        // Indexed by the numeric value of GLR_ContainerAnchor, so the order must match the enum:
        // rows from top to bottom, left to right within a row, with y = 1 at the top. Custom has
        // no entry.
        constexpr Vector2 kPivots[9] = {{0, 1},    {0.5f, 1}, {1, 1},    {0, 0.5f}, {0.5f, 0.5f},
                                        {1, 0.5f}, {0, 0},    {0.5f, 0}, {1, 0}};

        // Leaves it to the engine's own Object conversion, not a plain reference test, to decide
        // whether a cached component still counts as present.
        bool ContainerAlive(Ref<KolviEngine::Object> o)
        {
            return KolviEngine::Object::op_Implicit(o);
        }
    } // namespace

    void GLR_TextContainer::ctor()
    {
        m_anchorPosition = GLR_ContainerAnchor::Middle;
        // UpdateCorners writes indices 0 to 3 without checking the array, so it must exist before
        // the first change notification.
        m_corners = xk::Array<Vector3>::New(4);
        m_worldCorners = xk::Array<Vector3>::New(4);
        UIBehaviour::ctor();
    }

    // Any value outside 0 to 8 falls back to (0, 0), which is also the BottomLeft pivot, so the
    // result alone does not tell the two apart.
    Vector2 GLR_TextContainer::GetPivot(GLR_ContainerAnchor anchor)
    {
        const int32_t i = int32_t(anchor);
        return i >= 0 && i < 9 ? kPivots[i] : Vector2(0, 0);
    }

    // Reverse lookup of GetPivot: (1, 0.5) matches index 5, the right-hand middle entry, while
    // (0.3, 0.7) matches nothing and yields Custom.
    GLR_ContainerAnchor GLR_TextContainer::GetAnchorPosition(Vector2 pivot)
    {
        for (int32_t i = 0; i < 9; ++i)
            if (pivot == kPivots[i])
                return GLR_ContainerAnchor(i);
        return GLR_ContainerAnchor::Custom;
    }

    // Looks the component up on first use and again whenever the cached one is no longer alive.
    // UpdateCorners and OnContainerChanged read the field directly, so they touch the transform
    // only once something has filled it.
    Ref<KolviEngine::RectTransform> GLR_TextContainer::get_rectTransform()
    {
        if (!ContainerAlive(m_rectTransform))
            m_rectTransform = GetComponent<KolviEngine::RectTransform>();
        return m_rectTransform;
    }

    Ref<GLR_SceneText> GLR_TextContainer::get_textComponent()
    {
        if (!ContainerAlive(m_textComponent))
            m_textComponent = GetComponent<GLR_SceneText>();
        return m_textComponent;
    }

    void GLR_TextContainer::set_pivot(Vector2 value)
    {
        if (m_pivot == value)
            return;
        m_pivot = value;
        // Written to the field directly, since going through set_anchorPosition would replace a
        // custom pivot such as (0.3, 0.7) with the (0, 0) fallback.
        m_anchorPosition = GetAnchorPosition(value);
        m_hasChanged = true;
        OnContainerChanged();
    }

    void GLR_TextContainer::set_anchorPosition(GLR_ContainerAnchor value)
    {
        if (m_anchorPosition == value)
            return;
        m_anchorPosition = value;
        m_pivot = GetPivot(value);
        m_hasChanged = true;
        OnContainerChanged();
    }

    void GLR_TextContainer::set_rect(KolviEngine::Rect value)
    {
        // All four components must match to skip the update, so a move without a resize still
        // notifies.
        if (m_rect.get_x() == value.get_x() && m_rect.get_y() == value.get_y() &&
            m_rect.get_width() == value.get_width() && m_rect.get_height() == value.get_height())
            return;
        m_rect = value;
        m_hasChanged = true;
        OnContainerChanged();
    }

    void GLR_TextContainer::set_size(Vector2 value)
    {
        // An unchanged size stops here and leaves the default-size flags as they were. It also
        // ends the round trip when the transform reports back a size that was just pushed to it.
        if (get_size() == value)
            return;
        SetRect(value);
        m_hasChanged = true;
        m_isDefaultWidth = m_isDefaultHeight = false;
        OnContainerChanged();
    }

    // Has no equality check, so every assignment notifies. The height and its default flag are
    // kept: width 8 on a 5 by 3 box gives 8 by 3.
    void GLR_TextContainer::set_width(float value)
    {
        SetRect(Vector2(value, m_rect.get_height()));
        m_hasChanged = true;
        m_isDefaultWidth = false;
        OnContainerChanged();
    }

    void GLR_TextContainer::set_height(float value)
    {
        SetRect(Vector2(m_rect.get_width(), value));
        m_hasChanged = true;
        m_isDefaultHeight = false;
        OnContainerChanged();
    }

    void GLR_TextContainer::set_margins(KolviEngine::Vector4 value)
    {
        if (m_margins == value)
            return;
        m_margins = value;
        m_hasChanged = true;
        OnContainerChanged();
    }

    void GLR_TextContainer::Awake()
    {
        KolviEngine::Debug::LogWarning(
            System::String::Concat(u"The text container of "_s, get_gameObject()->get_name(),
                                   u" is obsolete: set the size and margins on the text component instead."_s),
            this);
    }

    void GLR_TextContainer::OnRectTransformDimensionsChange()
    {
        // The getter fills m_rectTransform as a side effect, so the field is current below whether
        // the component was found or has just been added.
        if (!get_rectTransform())
            m_rectTransform = get_gameObject()->AddComponent<KolviEngine::RectTransform>();
        Ref<KolviEngine::RectTransform> rt = m_rectTransform;
        if (!rt)
            return;
        // A transform still at the default size is not copied, which preserves the size already
        // held in m_rect.
        if (rt->get_sizeDelta() != k_defaultSize)
            set_size(rt->get_sizeDelta());
        set_pivot(rt->get_pivot());
        // The setters above return early on equal values, so the flag and the notification are
        // repeated here to guarantee at least one update per call.
        m_hasChanged = true;
        OnContainerChanged();
    }

    // Replaces only the size and keeps x and y. It neither raises m_hasChanged nor notifies, so
    // callers must do both afterwards.
    void GLR_TextContainer::SetRect(Vector2 size)
    {
        m_rect = KolviEngine::Rect(m_rect.get_x(), m_rect.get_y(), size.x, size.y);
    }

    // Corners are relative to the pivot, in the order bottom left, top left, top right, bottom
    // right; the x and y of m_rect play no part. A 4 by 2 box with pivot (0.5, 0.5) gives (-2,
    // -1), (-2, 1), (2, 1), (2, -1), and with pivot (0, 1) it gives (0, -2), (0, 0), (4, 0), (4,
    // -2).
    void GLR_TextContainer::UpdateCorners()
    {
        const float w = m_rect.get_width(), h = m_rect.get_height();
        const float px = m_pivot.x, py = m_pivot.y;
        (*m_corners)[0] = Vector3(-px * w, -py * h, 0);
        (*m_corners)[1] = Vector3(-px * w, (1 - py) * h, 0);
        (*m_corners)[2] = Vector3((1 - px) * w, (1 - py) * h, 0);
        (*m_corners)[3] = Vector3((1 - px) * w, -py * h, 0);
        if (ContainerAlive(m_rectTransform))
            m_rectTransform->set_pivot(m_pivot);
    }

    // Callers must have stored their new values already, because everything pushed out here is
    // read from the fields.
    void GLR_TextContainer::OnContainerChanged()
    {
        UpdateCorners();
        if (ContainerAlive(m_rectTransform))
        {
            m_rectTransform->set_sizeDelta(get_size());
            m_rectTransform->set_hasChanged(true);
        }
        // Uses the getter, so the text component is looked up on demand; without one, the
        // container still updates its corners and transform.
        if (Ref<GLR_SceneText> text = get_textComponent(); ContainerAlive(text))
        {
            text->SetVerticesDirty();
            text->set_margin(m_margins);
        }
    }
} // namespace Zavazozizu
