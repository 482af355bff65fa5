/*
 * Wraps native GUI style records: properties are read and written on the record through internal
 * calls, so the objects here keep little more than its pointer and some cached wrappers. The class
 * tables bind each internal call's name to a signature, and XK_CALL uses that name, so table and
 * call sites must change together. A style owns its record and frees it when finalized, while its
 * states and rect offsets are wrappers made on first use around pointers obtained from the style.
 * Drawing by control id picks between two native routes, and the text cursor's colour comes from
 * the current GUISkin's settings and the clock.
 */
#include "KolviEngine/GUIStyle.h"

#include "KolviEngine/Event.h"
#include "KolviEngine/GUISkin.h"
#include "KolviEngine/GUIUtility.h"
#include "KolviEngine/Time.h"
#include "xk/icall.h"
#include "xk/register.h"

#include <cmath>

using KolviEngine::Color;
using KolviEngine::GUIContent;
using KolviEngine::Rect;
using KolviEngine::Vector2;

// clang-format off
XK_BEGIN_CLASS(KolviEngine::GUIStyleState, "KolviEngine.IMGUIModule.dll", "KolviEngine", "GUIStyleState", xk::TA_Public | xk::TA_Serializable)
    XK_FIELD(m_Ptr, xk::FA_Assembly)
    XK_FIELD(m_SourceStyle, xk::FA_Private)
    XK_CTOR()
    XK_CTOR_SIG(void(Ref<KolviEngine::GUIStyle>, void*))
    XK_FINALIZER()
    XK_METHOD(Finalize, xk::MA_Family | xk::MA_Virtual)
    XK_METHOD(set_background, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_textColor, xk::MA_Public | xk::MA_SpecialName)
XK_INTERNAL_CALLS()
    XK_INTERNAL_CALL(Init, "KolviEngine.GUIStyleState::Init()", void*())
    XK_INTERNAL_CALL(Cleanup, "KolviEngine.GUIStyleState::Cleanup()", void(Ref<Self>))
    XK_INTERNAL_CALL(set_background, "KolviEngine.GUIStyleState::set_background(KolviEngine.Texture2D)", void(Ref<Self>, Ref<KolviEngine::Texture2D>))
    XK_INTERNAL_CALL(set_textColor_Injected, "KolviEngine.GUIStyleState::set_textColor_Injected(KolviEngine.Color&)", void(Ref<Self>, Color*))
XK_END_CLASS()

XK_BEGIN_CLASS(KolviEngine::GUIStyle, "KolviEngine.IMGUIModule.dll", "KolviEngine", "GUIStyle", xk::TA_Public | xk::TA_Serializable)
    XK_FIELD(m_Ptr, xk::FA_Assembly)
    XK_FIELD(m_Normal, xk::FA_Private)
    XK_FIELD(m_Hover, xk::FA_Private)
    XK_FIELD(m_Active, xk::FA_Private)
    XK_FIELD(m_Focused, xk::FA_Private)
    XK_FIELD(m_OnNormal, xk::FA_Private)
    XK_FIELD(m_OnHover, xk::FA_Private)
    XK_FIELD(m_OnActive, xk::FA_Private)
    XK_FIELD(m_OnFocused, xk::FA_Private)
    XK_FIELD(m_Border, xk::FA_Private)
    XK_FIELD(m_Padding, xk::FA_Private)
    XK_FIELD(m_Margin, xk::FA_Private)
    XK_FIELD(m_Overflow, xk::FA_Private)
    XK_STATIC_FIELD(showKeyboardFocus, xk::FA_Assembly)
    XK_STATIC_FIELD(s_None, xk::FA_Private)
    XK_CTOR()
    XK_FINALIZER()
    XK_METHOD(Finalize, xk::MA_Family | xk::MA_Virtual)
    XK_METHOD(get_none, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_name, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_name, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_font, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_imagePosition, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_imagePosition, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_alignment, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_wordWrap, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_wordWrap, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_clipping, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_contentOffset, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_contentOffset, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_Internal_clipOffset, xk::MA_Assembly | xk::MA_SpecialName)
    XK_METHOD(get_fixedWidth, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_fixedWidth, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_fixedHeight, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_fixedHeight, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_stretchWidth, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_stretchWidth, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_stretchHeight, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_stretchHeight, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_fontSize, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_fontStyle, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_normal, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_hover, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_active, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_onNormal, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_onActive, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_border, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_margin, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_padding, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_border, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_margin, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_padding, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_lineHeight, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_isHeightDependantOnWidth, xk::MA_Assembly | xk::MA_SpecialName)
    XK_METHOD_SIG(Draw, void(Rect, Ref<GUIContent>, bool, bool, bool, bool), xk::MA_Public)
    XK_METHOD_SIG(Draw, void(Rect, bool, bool, bool, bool), xk::MA_Public)
    XK_METHOD_SIG(Draw, void(Rect, Ref<GUIContent>, int32_t, bool), xk::MA_Public)
    XK_METHOD_SIG(Draw, void(Rect, Ref<GUIContent>, int32_t), xk::MA_Public)
    XK_METHOD_SIG(Draw, void(Rect, Ref<GUIContent>, int32_t, bool, bool), xk::MA_Public)
    XK_METHOD(DrawCursor, xk::MA_Public)
    XK_METHOD_SIG(DrawWithTextSelection, void(Rect, Ref<GUIContent>, int32_t, int32_t, int32_t, bool), xk::MA_Public)
    XK_METHOD_SIG(DrawWithTextSelection, void(Rect, Ref<GUIContent>, int32_t, int32_t, int32_t), xk::MA_Public)
    XK_METHOD_SIG(DrawWithTextSelection, void(Rect, Ref<GUIContent>, bool, bool, int32_t, int32_t, bool, Color), xk::MA_Assembly)
    XK_METHOD(GetCursorPixelPosition, xk::MA_Public)
    XK_METHOD(GetCursorStringIndex, xk::MA_Public)
    XK_METHOD(GetSelectedRenderedText, xk::MA_Assembly)
    XK_METHOD(CalcSize, xk::MA_Public)
    XK_METHOD(CalcSizeWithConstraints, xk::MA_Assembly)
    XK_METHOD(CalcHeight, xk::MA_Public)
    XK_METHOD(CalcMinMaxWidth, xk::MA_Public)
    XK_METHOD(SetMouseTooltip, xk::MA_Assembly)
    XK_METHOD(SetDefaultFont, xk::MA_Assembly)
    XK_METHOD(ToString, xk::MA_Public | xk::MA_Virtual)
XK_INTERNAL_CALLS()
    XK_INTERNAL_CALL(Internal_Create, "KolviEngine.GUIStyle::Internal_Create(KolviEngine.GUIStyle)", void*(Ref<KolviEngine::GUIStyle>))
    XK_INTERNAL_CALL(Internal_Destroy, "KolviEngine.GUIStyle::Internal_Destroy(System.IntPtr)", void(void*))
    XK_INTERNAL_CALL(get_name, "KolviEngine.GUIStyle::get_name()", Ref<System::String>(Ref<Self>))
    XK_INTERNAL_CALL(set_name, "KolviEngine.GUIStyle::set_name(System.String)", void(Ref<Self>, Ref<System::String>))
    XK_INTERNAL_CALL(get_font, "KolviEngine.GUIStyle::get_font()", Ref<KolviEngine::Font>(Ref<Self>))
    XK_INTERNAL_CALL(get_imagePosition, "KolviEngine.GUIStyle::get_imagePosition()", int32_t(Ref<Self>))
    XK_INTERNAL_CALL(set_imagePosition, "KolviEngine.GUIStyle::set_imagePosition(KolviEngine.ImagePosition)", void(Ref<Self>, int32_t))
    XK_INTERNAL_CALL(set_alignment, "KolviEngine.GUIStyle::set_alignment(KolviEngine.TextAnchor)", void(Ref<Self>, int32_t))
    XK_INTERNAL_CALL(get_wordWrap, "KolviEngine.GUIStyle::get_wordWrap()", int32_t(Ref<Self>))
    XK_INTERNAL_CALL(set_wordWrap, "KolviEngine.GUIStyle::set_wordWrap(System.Boolean)", void(Ref<Self>, int32_t))
    XK_INTERNAL_CALL(set_clipping, "KolviEngine.GUIStyle::set_clipping(KolviEngine.TextClipping)", void(Ref<Self>, int32_t))
    XK_INTERNAL_CALL(get_contentOffset_Injected, "KolviEngine.GUIStyle::get_contentOffset_Injected(KolviEngine.Vector2&)", void(Ref<Self>, Vector2*))
    XK_INTERNAL_CALL(set_contentOffset_Injected, "KolviEngine.GUIStyle::set_contentOffset_Injected(KolviEngine.Vector2&)", void(Ref<Self>, Vector2*))
    XK_INTERNAL_CALL(set_Internal_clipOffset_Injected, "KolviEngine.GUIStyle::set_Internal_clipOffset_Injected(KolviEngine.Vector2&)", void(Ref<Self>, Vector2*))
    XK_INTERNAL_CALL(get_fixedWidth, "KolviEngine.GUIStyle::get_fixedWidth()", float(Ref<Self>))
    XK_INTERNAL_CALL(set_fixedWidth, "KolviEngine.GUIStyle::set_fixedWidth(System.Single)", void(Ref<Self>, float))
    XK_INTERNAL_CALL(get_fixedHeight, "KolviEngine.GUIStyle::get_fixedHeight()", float(Ref<Self>))
    XK_INTERNAL_CALL(set_fixedHeight, "KolviEngine.GUIStyle::set_fixedHeight(System.Single)", void(Ref<Self>, float))
    XK_INTERNAL_CALL(get_stretchWidth, "KolviEngine.GUIStyle::get_stretchWidth()", int32_t(Ref<Self>))
    XK_INTERNAL_CALL(set_stretchWidth, "KolviEngine.GUIStyle::set_stretchWidth(System.Boolean)", void(Ref<Self>, int32_t))
    XK_INTERNAL_CALL(get_stretchHeight, "KolviEngine.GUIStyle::get_stretchHeight()", int32_t(Ref<Self>))
    XK_INTERNAL_CALL(set_stretchHeight, "KolviEngine.GUIStyle::set_stretchHeight(System.Boolean)", void(Ref<Self>, int32_t))
    XK_INTERNAL_CALL(set_fontSize, "KolviEngine.GUIStyle::set_fontSize(System.Int32)", void(Ref<Self>, int32_t))
    XK_INTERNAL_CALL(set_fontStyle, "KolviEngine.GUIStyle::set_fontStyle(KolviEngine.FontStyle)", void(Ref<Self>, int32_t))
    XK_INTERNAL_CALL(GetStyleStatePtr, "KolviEngine.GUIStyle::GetStyleStatePtr(System.Int32)", void*(Ref<Self>, int32_t))
    XK_INTERNAL_CALL(GetRectOffsetPtr, "KolviEngine.GUIStyle::GetRectOffsetPtr(System.Int32)", void*(Ref<Self>, int32_t))
    XK_INTERNAL_CALL(AssignRectOffset, "KolviEngine.GUIStyle::AssignRectOffset(System.Int32,System.IntPtr)", void(Ref<Self>, int32_t, void*))
    XK_INTERNAL_CALL(Internal_GetLineHeight, "KolviEngine.GUIStyle::Internal_GetLineHeight(System.IntPtr)", float(void*))
    XK_INTERNAL_CALL(Internal_Draw_Injected, "KolviEngine.GUIStyle::Internal_Draw_Injected(KolviEngine.Rect&,KolviEngine.GUIContent,System.Boolean,System.Boolean,System.Boolean,System.Boolean)",
                     void(Ref<Self>, Rect*, Ref<GUIContent>, int32_t, int32_t, int32_t, int32_t))
    XK_INTERNAL_CALL(Internal_Draw2_Injected, "KolviEngine.GUIStyle::Internal_Draw2_Injected(KolviEngine.Rect&,KolviEngine.GUIContent,System.Int32,System.Boolean)",
                     void(Ref<Self>, Rect*, Ref<GUIContent>, int32_t, int32_t))
    XK_INTERNAL_CALL(Internal_DrawCursor_Injected, "KolviEngine.GUIStyle::Internal_DrawCursor_Injected(KolviEngine.Rect&,KolviEngine.GUIContent,System.Int32,KolviEngine.Color&)",
                     void(Ref<Self>, Rect*, Ref<GUIContent>, int32_t, Color*))
    XK_INTERNAL_CALL(Internal_DrawWithTextSelection_Injected, "KolviEngine.GUIStyle::Internal_DrawWithTextSelection_Injected(KolviEngine.Rect&,KolviEngine.GUIContent,System.Boolean,System.Boolean,System.Boolean,System.Boolean,System.Boolean,System.Int32,System.Int32,KolviEngine.Color&,KolviEngine.Color&)",
                     void(Ref<Self>, Rect*, Ref<GUIContent>, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, Color*, Color*))
    XK_INTERNAL_CALL(Internal_GetCursorPixelPosition_Injected, "KolviEngine.GUIStyle::Internal_GetCursorPixelPosition_Injected(KolviEngine.Rect&,KolviEngine.GUIContent,System.Int32,KolviEngine.Vector2&)",
                     void(Ref<Self>, Rect*, Ref<GUIContent>, int32_t, Vector2*))
    XK_INTERNAL_CALL(Internal_GetCursorStringIndex_Injected, "KolviEngine.GUIStyle::Internal_GetCursorStringIndex_Injected(KolviEngine.Rect&,KolviEngine.GUIContent,KolviEngine.Vector2&)",
                     int32_t(Ref<Self>, Rect*, Ref<GUIContent>, Vector2*))
    XK_INTERNAL_CALL(Internal_GetSelectedRenderedText_Injected, "KolviEngine.GUIStyle::Internal_GetSelectedRenderedText_Injected(KolviEngine.Rect&,KolviEngine.GUIContent,System.Int32,System.Int32)",
                     Ref<System::String>(Ref<Self>, Rect*, Ref<GUIContent>, int32_t, int32_t))
    XK_INTERNAL_CALL(Internal_CalcSize_Injected, "KolviEngine.GUIStyle::Internal_CalcSize_Injected(KolviEngine.GUIContent,KolviEngine.Vector2&)",
                     void(Ref<Self>, Ref<GUIContent>, Vector2*))
    XK_INTERNAL_CALL(Internal_CalcSizeWithConstraints_Injected, "KolviEngine.GUIStyle::Internal_CalcSizeWithConstraints_Injected(KolviEngine.GUIContent,KolviEngine.Vector2&,KolviEngine.Vector2&)",
                     void(Ref<Self>, Ref<GUIContent>, Vector2*, Vector2*))
    XK_INTERNAL_CALL(Internal_CalcHeight, "KolviEngine.GUIStyle::Internal_CalcHeight(KolviEngine.GUIContent,System.Single)", float(Ref<Self>, Ref<GUIContent>, float))
    XK_INTERNAL_CALL(Internal_CalcMinMaxWidth_Injected, "KolviEngine.GUIStyle::Internal_CalcMinMaxWidth_Injected(KolviEngine.GUIContent,KolviEngine.Vector2&)",
                     void(Ref<Self>, Ref<GUIContent>, Vector2*))
    XK_INTERNAL_CALL(SetMouseTooltip_Injected, "KolviEngine.GUIStyle::SetMouseTooltip_Injected(System.String,KolviEngine.Rect&)", void(Ref<System::String>, Rect*))
    XK_INTERNAL_CALL(Internal_GetCursorFlashOffset, "KolviEngine.GUIStyle::Internal_GetCursorFlashOffset()", float())
    XK_INTERNAL_CALL(SetDefaultFont, "KolviEngine.GUIStyle::SetDefaultFont(KolviEngine.Font)", void(Ref<KolviEngine::Font>))
XK_END_CLASS()
// clang-format on

namespace KolviEngine
{
    using namespace xk::literals;

    // ---- GUIStyleState -----------------------------------------------------------------
    void GUIStyleState::ctor()
    {
        // This record belongs to the state itself: m_SourceStyle stays null here, which is what
        // later tells Finalize to release it.
        m_Ptr = XK_CALL(Init)();
    }

    // Wraps a state that already exists inside a style. No native record is created; State passes
    // in the pointer it gets from GetStyleStatePtr.
    void GUIStyleState::ctor(Ref<GUIStyle> style, void* source)
    {
        // A non-null style marks the pointer as borrowed. If style were null, Finalize would take
        // the record for the state's own and clean it up.
        m_SourceStyle = style;
        m_Ptr = source;
    }

    void GUIStyleState::Finalize()
    {
        // A state of a style lives in the style's record, which the style frees.
        if (m_SourceStyle.raw() == nullptr && m_Ptr != nullptr)
        {
            // Cleanup is handed the object and not the pointer, so m_Ptr has to be still set when
            // it runs. This is the reverse of the order in GUIStyle::Finalize.
            XK_CALL(Cleanup)(this);
            // With the pointer cleared, a second run fails the test above and does not release the
            // record twice.
            m_Ptr = nullptr;
        }
    }

    void GUIStyleState::set_background(Ref<Texture2D> value)
    {
        // The texture goes straight to the native side and no field here holds it, so this wrapper
        // has no copy to read back or keep in step.
        XK_CALL(set_background)(this, value);
    }

    void GUIStyleState::set_textColor(Color value)
    {
        // The native form takes the colour by address. value is this method's own copy, so the
        // pointer is good for the length of the call and the caller's colour stays as it was.
        XK_CALL(set_textColor_Injected)(this, &value);
    }

    // ---- GUIStyle ----------------------------------------------------------------------
    void GUIStyle::ctor()
    {
        // The style is passed along with the request, and the returned pointer is the record that
        // Finalize must later give back through Internal_Destroy.
        m_Ptr = XK_CALL(Internal_Create)(this);
    }

    // Frees the record and so ends the life of the states stored in it. The state wrappers do not
    // free their own pointers when they have a source style.
    void GUIStyle::Finalize()
    {
        if (m_Ptr != nullptr)
        {
            // Internal_Destroy takes the bare pointer, so it is saved first and the field cleared
            // before the call. From then on the object no longer refers to a record that is going
            // away, and a second run does nothing.
            void* ptr = m_Ptr;
            m_Ptr = nullptr;
            XK_CALL(Internal_Destroy)(ptr);
        }
    }

    // Gives one shared style, built with the default constructor on first use. Callers receive the
    // same object, so a property set on it shows up everywhere it is used. The creation takes no
    // lock and relies on main thread use.
    Ref<GUIStyle> GUIStyle::get_none()
    {
        if (s_None.raw() == nullptr)
            s_None = xk::New<GUIStyle>();
        return s_None;
    }

    Ref<System::String> GUIStyle::get_name()
    {
        // No copy of the name is kept on this side, so a read is a native call; hold the result in
        // a local when it is needed repeatedly.
        return XK_CALL(get_name)(this);
    }
    void GUIStyle::set_name(Ref<System::String> value)
    {
        XK_CALL(set_name)(this, value);
    }
    Ref<Font> GUIStyle::get_font()
    {
        return XK_CALL(get_font)(this);
    }
    ImagePosition GUIStyle::get_imagePosition()
    {
        // The cast checks no range, so the numbering of ImagePosition must agree with the native
        // one. The setter relies on the same match in the other direction.
        return ImagePosition(XK_CALL(get_imagePosition)(this));
    }
    void GUIStyle::set_imagePosition(ImagePosition value)
    {
        XK_CALL(set_imagePosition)(this, int32_t(value));
    }
    void GUIStyle::set_alignment(TextAnchor value)
    {
        // Enums cross as plain int32_t, as the signature in the class table says; TextClipping and
        // FontStyle are passed the same way below.
        XK_CALL(set_alignment)(this, int32_t(value));
    }
    bool GUIStyle::get_wordWrap()
    {
        // The native call returns an int32_t, and the conversion to bool takes 0 as false and
        // anything else as true.
        return XK_CALL(get_wordWrap)(this);
    }
    void GUIStyle::set_wordWrap(bool value)
    {
        // The bool widens to exactly 0 or 1 to fit the int32_t parameter of the registered
        // signature.
        XK_CALL(set_wordWrap)(this, value);
    }
    void GUIStyle::set_clipping(TextClipping value)
    {
        XK_CALL(set_clipping)(this, int32_t(value));
    }
    Vector2 GUIStyle::get_contentOffset()
    {
        // Structs come back through an out pointer and not as a return value: the native side
        // fills this local, which is then returned by value.
        Vector2 v;
        XK_CALL(get_contentOffset_Injected)(this, &v);
        return v;
    }
    void GUIStyle::set_contentOffset(Vector2 value)
    {
        XK_CALL(set_contentOffset_Injected)(this, &value);
    }
    void GUIStyle::set_Internal_clipOffset(Vector2 value)
    {
        // Like the content offset, the vector is passed by the address of the local parameter,
        // which must not be kept beyond the call.
        XK_CALL(set_Internal_clipOffset_Injected)(this, &value);
    }
    float GUIStyle::get_fixedWidth()
    {
        return XK_CALL(get_fixedWidth)(this);
    }
    void GUIStyle::set_fixedWidth(float value)
    {
        XK_CALL(set_fixedWidth)(this, value);
    }
    float GUIStyle::get_fixedHeight()
    {
        // A result of 0 is what get_isHeightDependantOnWidth treats as no fixed height.
        return XK_CALL(get_fixedHeight)(this);
    }
    void GUIStyle::set_fixedHeight(float value)
    {
        XK_CALL(set_fixedHeight)(this, value);
    }
    bool GUIStyle::get_stretchWidth()
    {
        return XK_CALL(get_stretchWidth)(this);
    }
    void GUIStyle::set_stretchWidth(bool value)
    {
        XK_CALL(set_stretchWidth)(this, value);
    }
    bool GUIStyle::get_stretchHeight()
    {
        return XK_CALL(get_stretchHeight)(this);
    }
    void GUIStyle::set_stretchHeight(bool value)
    {
        XK_CALL(set_stretchHeight)(this, value);
    }
    void GUIStyle::set_fontSize(int32_t value)
    {
        XK_CALL(set_fontSize)(this, value);
    }
    void GUIStyle::set_fontStyle(FontStyle value)
    {
        XK_CALL(set_fontStyle)(this, int32_t(value));
    }

    // Gives the wrapper for one state of this style, making it on first use. slot is a reference
    // to the style's own field, so the new wrapper is cached in place and later calls return the
    // same object.
    Ref<GUIStyleState> GUIStyle::State(Ref<GUIStyleState>& slot, int32_t index)
    {
        // Passing this style as the source makes the wrapper a borrower of the pointer. The
        // pointer is fetched just once per slot, so the cached wrapper relies on the state staying
        // at the same native address while the style lives.
        if (slot.raw() == nullptr)
            slot = xk::New<GUIStyleState>(Ref<GUIStyle>(this), XK_CALL(GetStyleStatePtr)(this, index));
        return slot;
    }
    Ref<GUIStyleState> GUIStyle::get_normal()
    {
        // The index picks the state within the native record and must stay paired with its slot. A
        // wrong pair would cache another state's pointer under this field for good.
        return State(m_Normal, 0);
    }
    Ref<GUIStyleState> GUIStyle::get_hover()
    {
        return State(m_Hover, 1);
    }
    Ref<GUIStyleState> GUIStyle::get_active()
    {
        return State(m_Active, 2);
    }
    Ref<GUIStyleState> GUIStyle::get_onNormal()
    {
        // The on states carry on the same numbering: normal, hover and active are 0 to 2, onNormal
        // is 4 and onActive is 6, so the getters here skip 3 and 5.
        return State(m_OnNormal, 4);
    }
    Ref<GUIStyleState> GUIStyle::get_onActive()
    {
        return State(m_OnActive, 6);
    }

    // Works like State, but for the rect offsets: the first call wraps the pointer the style hands
    // out, and later calls return the cached object.
    Ref<RectOffset> GUIStyle::Offset(Ref<RectOffset>& slot, int32_t index)
    {
        // The style is passed as the owner together with its pointer, in the form of a plain
        // System::Object because RectOffset is not tied to styles.
        if (slot.raw() == nullptr)
            slot = xk::New<RectOffset>(Ref<System::Object>(this), XK_CALL(GetRectOffsetPtr)(this, index));
        return slot;
    }
    Ref<RectOffset> GUIStyle::get_border()
    {
        // The getters and setters share one numbering: border is 0, margin 1 and padding 2.
        // Changing an index in a getter alone would make it read a different offset from the one
        // its setter assigns.
        return Offset(m_Border, 0);
    }
    Ref<RectOffset> GUIStyle::get_margin()
    {
        return Offset(m_Margin, 1);
    }
    Ref<RectOffset> GUIStyle::get_padding()
    {
        return Offset(m_Padding, 2);
    }
    // Hands the offset's native pointer to the style. value must not be null, as its m_Ptr is read
    // here. m_Border is left alone, so once get_border has made its wrapper it goes on returning
    // that object and not value.
    void GUIStyle::set_border(Ref<RectOffset> value)
    {
        XK_CALL(AssignRectOffset)(this, 0, value->m_Ptr);
    }
    void GUIStyle::set_margin(Ref<RectOffset> value)
    {
        XK_CALL(AssignRectOffset)(this, 1, value->m_Ptr);
    }
    void GUIStyle::set_padding(Ref<RectOffset> value)
    {
        XK_CALL(AssignRectOffset)(this, 2, value->m_Ptr);
    }

    // Takes the native line height and rounds it to a whole number. In the default rounding mode
    // nearbyint sends halves to the even neighbour, so 14.5 gives 14 and 15.5 gives 16.
    float GUIStyle::get_lineHeight()
    {
        // This call takes the record pointer and not the style object, so the style must still
        // hold its record.
        return std::nearbyint(XK_CALL(Internal_GetLineHeight)(m_Ptr));
    }

    // Tells whether the height has to be worked out again when the width changes. Three things
    // must hold: no fixed height, word wrap on, and an image position other than ImageOnly. A
    // wrapping style with a fixed height of 20 gives false at the first test, and the other two
    // native reads are skipped.
    bool GUIStyle::get_isHeightDependantOnWidth()
    {
        return get_fixedHeight() == 0.0f && get_wordWrap() && get_imagePosition() != ImagePosition::ImageOnly;
    }

    // The lowest level form: the caller states the look outright, and neither the current event
    // nor any control id is consulted. The other overloads reach it when they have no real id to
    // pass on.
    void GUIStyle::Draw(Rect position, Ref<GUIContent> content, bool isHover, bool isActive, bool on,
                        bool hasKeyboardFocus)
    {
        XK_CALL(Internal_Draw_Injected)(this, &position, content, isHover, isActive, on, hasKeyboardFocus);
    }
    void GUIStyle::Draw(Rect position, bool isHover, bool isActive, bool on, bool hasKeyboardFocus)
    {
        // The native call has a content parameter to fill, so GUIContent's none object stands in
        // for it. Six arguments select the overload above, so this does not call itself.
        Draw(position, GUIContent::get_none(), isHover, isActive, on, hasKeyboardFocus);
    }
    // Only the form that takes a hover flag shows keyboard focus for an id of -1.
    void GUIStyle::Draw(Rect position, Ref<GUIContent> content, int32_t controlID, bool on)
    {
        // An id of -1 means there is no control to look up, so the flags are spelled out with
        // hover and active off. With any other id only the id and the on flag go down, and the
        // native side has to work out the rest from the id.
        if (controlID == -1)
            Draw(position, content, false, false, on, false);
        else
            XK_CALL(Internal_Draw2_Injected)(this, &position, content, controlID, on);
    }
    // Shorthand for a control that is not switched on. The id rules of the four argument form
    // still apply.
    void GUIStyle::Draw(Rect position, Ref<GUIContent> content, int32_t controlID)
    {
        Draw(position, content, controlID, false);
    }
    // The hover argument counts only for an id of -1. For any other id it is not passed on, and
    // the result is the same as from the form without it.
    void GUIStyle::Draw(Rect position, Ref<GUIContent> content, int32_t controlID, bool on, bool hover)
    {
        // In this branch controlID is -1, so the last argument is true only while the keyboard
        // control is itself -1.
        if (controlID == -1)
            Draw(position, content, hover, false, on, controlID == GUIUtility::get_keyboardControl());
        else
            XK_CALL(Internal_Draw2_Injected)(this, &position, content, controlID, on);
    }

    // Gives the colour for the text cursor at this moment, which makes it blink: the settings'
    // cursor colour for the first half of each period and a fully transparent one for the second
    // half. DrawCursor and the text selection drawing both use it.
    Color GUIStyle::CursorColor()
    {
        // Without a current skin a fresh GUISettings supplies the defaults: a white cursor and, as
        // its stored speed is -1, the platform's blink rate. That object is made anew on each such
        // call.
        Ref<GUISettings> settings =
            GUISkin::get_current().raw() != nullptr ? GUISkin::get_current()->get_settings() : xk::New<GUISettings>();
        // Despite the word speed, s is the length of a whole blink in seconds, so a larger value
        // blinks more slowly.
        const float s = settings->get_cursorFlashSpeed();
        // The native offset moves the start of the blink cycle: at the moment equal to the offset
        // t is 0, and the cursor shows.
        const float t = Time::get_realtimeSinceStartup() - XK_CALL(Internal_GetCursorFlashOffset)();
        // A period of 0 means a steady cursor and must be tested first, since fmod by 0 gives NaN,
        // which fails the comparison and would hide the cursor. With s = 1, t = 2.3 leaves 0.3 and
        // shows the cursor, while t = 2.7 leaves 0.7 and hides it. A negative t gives a ratio of 0
        // or less and also shows it.
        if (s == 0.0f || std::fmod(t, s) / s < 0.5f)
            return settings->get_cursorColor();
        return Color(0, 0, 0, 0);
    }

    // Draws the cursor at the given character index, and only during a repaint event. Outside
    // event handling, when there is no current event, it returns without drawing.
    void GUIStyle::DrawCursor(Rect position, Ref<GUIContent> content, int32_t controlID, int32_t character)
    {
        Ref<Event> current = Event::get_current();
        if (current.raw() == nullptr || current->get_type() != EventType::Repaint)
            return;
        // In the hidden half of the blink this is transparent and the native call is still made,
        // so blinking needs no separate path.
        Color colour = CursorColor();
        XK_CALL(Internal_DrawCursor_Injected)(this, &position, content, character, &colour);
    }

    // Works out from the control id what the fullest overload needs as plain flags, and takes the
    // selection colour from the current skin.
    void GUIStyle::DrawWithTextSelection(Rect position, Ref<GUIContent> content, int32_t controlID,
                                         int32_t firstSelectedCharacter, int32_t lastSelectedCharacter,
                                         bool drawSelectionAsComposition)
    {
        const bool isActive = controlID == GUIUtility::get_hotControl();
        // Owning the keyboard is not enough: the static showKeyboardFocus must also be set, so
        // clearing it turns off the focused look for text drawn through this form, whichever
        // control has the keyboard.
        const bool hasFocus = controlID == GUIUtility::get_keyboardControl() && showKeyboardFocus;
        // The fallback repeats the default of m_SelectionColor in GUISettings, so the two should
        // be changed together.
        Color selection = GUISkin::get_current().raw() != nullptr
                              ? GUISkin::get_current()->get_settings()->get_selectionColor()
                              : Color(0.5f, 0.5f, 1.0f, 1.0f);
        // The eight arguments lead to the overload that takes flags and a colour, where the native
        // call is made.
        DrawWithTextSelection(position, content, isActive, hasFocus, firstSelectedCharacter, lastSelectedCharacter,
                              drawSelectionAsComposition, selection);
    }
    void GUIStyle::DrawWithTextSelection(Rect position, Ref<GUIContent> content, int32_t controlID,
                                         int32_t firstSelectedCharacter, int32_t lastSelectedCharacter)
    {
        // Leaves the composition flag off, so the range is drawn as an ordinary selection.
        DrawWithTextSelection(position, content, controlID, firstSelectedCharacter, lastSelectedCharacter, false);
    }
    // The other two overloads end here. Hover is not a parameter but is found from the mouse, and
    // the cursor colour is taken along because one native call draws text, selection and cursor
    // together.
    void GUIStyle::DrawWithTextSelection(Rect position, Ref<GUIContent> content, bool isActive, bool hasKeyboardFocus,
                                         int32_t firstSelectedCharacter, int32_t lastSelectedCharacter,
                                         bool drawSelectionAsComposition, Color selectionColor)
    {
        Ref<Event> current = Event::get_current();
        // The null test comes first because there may be no current event; hover is then false and
        // the mouse is not asked for.
        const bool isHover = current.raw() != nullptr && position.Contains(current->get_mousePosition());
        Color cursor = CursorColor();
        // The order of flags follows the registered signature: hover, active, on, keyboard focus,
        // composition. The literal false is the on flag, so text drawn this way never uses the on
        // look. Both colours go by address, the cursor's before the selection's.
        XK_CALL(Internal_DrawWithTextSelection_Injected)
        (this, &position, content, isHover, isActive, false, hasKeyboardFocus, drawSelectionAsComposition,
         firstSelectedCharacter, lastSelectedCharacter, &cursor, &selectionColor);
    }

    // Maps an index in the text to a pixel position for this layout. GetCursorStringIndex goes the
    // other way, so both need the same position and content to agree.
    Vector2 GUIStyle::GetCursorPixelPosition(Rect position, Ref<GUIContent> content, int32_t cursorStringIndex)
    {
        Vector2 v;
        XK_CALL(Internal_GetCursorPixelPosition_Injected)(this, &position, content, cursorStringIndex, &v);
        return v;
    }
    int32_t GUIStyle::GetCursorStringIndex(Rect position, Ref<GUIContent> content, Vector2 cursorPixelPosition)
    {
        // Here the point is input only; the index comes back as the return value, unlike the calls
        // that fill a Vector2.
        return XK_CALL(Internal_GetCursorStringIndex_Injected)(this, &position, content, &cursorPixelPosition);
    }
    Ref<System::String> GUIStyle::GetSelectedRenderedText(Rect position, Ref<GUIContent> content, int32_t first,
                                                          int32_t last)
    {
        // The laid out text depends on the rectangle, so position should be the one the text is
        // drawn with.
        return XK_CALL(Internal_GetSelectedRenderedText_Injected)(this, &position, content, first, last);
    }
    Vector2 GUIStyle::CalcSize(Ref<GUIContent> content)
    {
        Vector2 v;
        // Only the content goes in; no width limit is given. CalcSizeWithConstraints and
        // CalcHeight are the forms that take one.
        XK_CALL(Internal_CalcSize_Injected)(this, content, &v);
        return v;
    }
    Vector2 GUIStyle::CalcSizeWithConstraints(Ref<GUIContent> content, Vector2 constraints)
    {
        Vector2 v;
        // Two vectors of the same type follow each other here: the constraints are read and v is
        // filled. Swapping them would still compile.
        XK_CALL(Internal_CalcSizeWithConstraints_Injected)(this, content, &constraints, &v);
        return v;
    }
    float GUIStyle::CalcHeight(Ref<GUIContent> content, float width)
    {
        // The width is supplied by the caller, and the result can vary with it when
        // get_isHeightDependantOnWidth is true.
        return XK_CALL(Internal_CalcHeight)(this, content, width);
    }
    void GUIStyle::CalcMinMaxWidth(Ref<GUIContent> content, float& minWidth, float& maxWidth)
    {
        // One Vector2 carries both results, the minimum in x and the maximum in y. It starts with
        // the caller's values, so a component the native side did not write would come back as it
        // went in.
        Vector2 v(minWidth, maxWidth);
        XK_CALL(Internal_CalcMinMaxWidth_Injected)(this, content, &v);
        minWidth = v.x;
        maxWidth = v.y;
    }
    void GUIStyle::SetMouseTooltip(Ref<System::String> tooltip, Rect screenRect)
    {
        // No style is passed, so the tooltip does not belong to a particular style. The Rect is in
        // screen space by its parameter name and goes by address like the others.
        XK_CALL(SetMouseTooltip_Injected)(tooltip, &screenRect);
    }
    void GUIStyle::SetDefaultFont(Ref<Font> font)
    {
        // This too passes no style: the font is set for styles in general and not for a single
        // record.
        XK_CALL(SetDefaultFont)(font);
    }

    Ref<System::String> GUIStyle::ToString()
    {
        // The name is read from the record at the time of the call, so a style named box gives
        // GUIStyle 'box' and a rename shows at once.
        return System::String::Concat(u"GUIStyle '"_s, get_name(), u"'"_s);
    }
} // namespace KolviEngine
