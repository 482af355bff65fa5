// The native side of the internal calls of the managed immediate-mode GUI classes. Event,
// GUIStyleState and GUIStyle objects hold a native record in their first field; a call on
// one that is null or whose record pointer is zero raises ArgumentNullException
// "_kolvi_self". The static classes work on the GUI state of the current display.
#include "Modules/IMGUI/DefaultSkinObject.h"
#include "Modules/IMGUI/GUIControlIDs.h"
#include "Modules/IMGUI/GUIState.h"
#include "Modules/IMGUI/GUIStyle.h"
#include "Modules/IMGUI/GUIStyleDraw.h"
#include "Modules/IMGUI/IMGUIModule.h"
#include "Modules/TextRendering/Public/Font.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Input/InputEvent.h"
#include "Runtime/Input/InputEventQueue.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Misc/BuiltinResourceManager.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Mono/ScriptMessages.h"
#include "Runtime/Scripting/Generated/GUIModulesScriptingClasses.h"
#include "Runtime/Scripting/Marshalling/BindingsMarshalling.h"
#include "Runtime/Scripting/Scripting.h"
#include "Runtime/Scripting/ScriptingInvocation.h"
#include "Runtime/Scripting/ScriptingExceptions.h"
#include "Runtime/ScriptingBackend/InternalCallRegistration.h"
#include "Runtime/ScriptingBackend/Xenkap/ScriptingApi_Xenkap.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Utilities/UTF8.h"

#include <cstring>
#include <string>

namespace
{
    // Fetches the native record behind a managed object. The cast is unchecked, so T must be the
    // record type that the managed class really holds.
    template <class T> T& PeerOf(ScriptingObjectPtr self)
    {
        Marshalling::ExceptionSlot exception;
        void* peer = Marshalling::GetPeerOrSetException(self, "_kolvi_self", exception);
        // Raising has to come before the dereference, as peer is not usable once the slot is set.
        exception.RaiseIfSet();
        return *static_cast<T*>(peer);
    }

    InputEvent& EventOf(ScriptingObjectPtr self)
    {
        return PeerOf<InputEvent>(self);
    }

    GUIStyle& StyleOf(ScriptingObjectPtr self)
    {
        return PeerOf<GUIStyle>(self);
    }

    // Makes no check that GUI states exist; the cursor flash and GUI depth getters ask
    // GUIStatesExist() before they come here.
    GUIState& State()
    {
        return GetGUIState();
    }

    // Picks the state of the display the event belongs to. An index outside 0..kGUIDisplayCount -
    // 1, such as -1, falls back to display 0, so the lookup never gets an index out of range.
    GUIState& StateOfEvent(const InputEvent& e)
    {
        const int32_t d = e.displayIndex >= 0 && e.displayIndex < kGUIDisplayCount ? e.displayIndex : 0;
        return GetGUIStateForDisplay(d);
    }

    // Decodes UTF-8 by hand into UTF-16 units, the form SetMouseTooltip is given. The bytes E2 82
    // AC, for example, become the single unit 20AC.
    std::u16string ToUtf16(ScriptingStringPtr string)
    {
        const core::string utf8 = ScriptingStringToCoreString(string);
        std::u16string out;
        const unsigned char* p = reinterpret_cast<const unsigned char*>(utf8.c_str());
        const unsigned char* end = p + utf8.size();
        while (p < end)
        {
            uint32_t c = *p++;
            // The lead byte tells how many continuation bytes follow, and the mask on the next
            // line strips its length bits: E2 announces two more bytes and leaves a payload of 2.
            int extra = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
            c &= extra == 3 ? 0x07 : extra == 2 ? 0x0F : extra == 1 ? 0x1F : 0x7F;
            // Each continuation byte adds six bits. The bound on p stops a sequence cut off at the
            // end of the string from reading past it.
            for (; extra > 0 && p < end; --extra)
                c = (c << 6) | (*p++ & 0x3F);
            // Code points above FFFF need a surrogate pair. For 1F600 the remainder is F600, whose
            // upper bits give D83D and whose lower ten bits give DE00.
            if (c >= 0x10000)
            {
                c -= 0x10000;
                out += char16_t(0xD800 + (c >> 10));
                out += char16_t(0xDC00 + (c & 0x3FF));
            }
            else
                out += char16_t(c);
        }
        return out;
    }

    // ---- Event ---------------------------------------------------------------------------
    int32_t Event_get_rawType(ScriptingObjectPtr self)
    {
        // The type exactly as stored, whereas get_type may pass it through the GUI state first.
        return int32_t(EventOf(self).type);
    }
    // Gives the type as the GUI should see it, but only for the event its display is currently
    // processing. Before any GUI state exists, or for another event, the stored type is returned
    // unchanged.
    int32_t Event_get_type(ScriptingObjectPtr self)
    {
        InputEvent& e = EventOf(self);
        if (!GUIStatesExist())
            return int32_t(e.type);
        GUIState& state = StateOfEvent(e);
        // Compares addresses, not contents: a copy of the current event is a different event here
        // and keeps its raw type.
        if (state.event != &e)
            return int32_t(e.type);
        return int32_t(GetEventTypeForGUI(state));
    }
    // Follows the same path as get_type, but has the state judge the type for one control, so the
    // same event can read differently from control to control.
    int32_t Event_GetTypeForControl(ScriptingObjectPtr self, int32_t controlID)
    {
        InputEvent& e = EventOf(self);
        if (!GUIStatesExist())
            return int32_t(e.type);
        GUIState& state = StateOfEvent(e);
        if (state.event != &e)
            return int32_t(e.type);
        return int32_t(GetEventTypeForControl(state, controlID));
    }
    void Event_set_type(ScriptingObjectPtr self, int32_t type)
    {
        EventOf(self).type = int64_t(type);
    }
    void Event_Internal_Use(ScriptingObjectPtr self)
    {
        // Using an event overwrites its type in the record itself, so rawType reports it as used
        // from then on and the former type is lost.
        EventOf(self).type = InputEvent::kUsed;
    }
    void Event_get_mousePosition_Injected(ScriptingObjectPtr self, Vector2f* out)
    {
        InputEvent& e = EventOf(self);
        *out = Vector2f(e.mousePosition[0], e.mousePosition[1]);
    }
    void Event_get_delta_Injected(ScriptingObjectPtr self, Vector2f* out)
    {
        InputEvent& e = EventOf(self);
        *out = Vector2f(e.delta[0], e.delta[1]);
    }
    // The modifier flags live in the record's flag byte (Shift is bit 0).
    int32_t Event_get_modifiers(ScriptingObjectPtr self)
    {
        return int32_t(EventOf(self).flags);
    }
    void Event_set_modifiers(ScriptingObjectPtr self, int32_t value)
    {
        // The record keeps one byte of flags, so higher bits are dropped: 0x101 is stored as 0x01.
        EventOf(self).flags = uint8_t(value);
    }
    int32_t Event_get_clickCount(ScriptingObjectPtr self)
    {
        return EventOf(self).clickCount;
    }
    char16_t Event_get_character(ScriptingObjectPtr self)
    {
        return char16_t(EventOf(self).character);
    }
    void Event_set_character(ScriptingObjectPtr self, char16_t value)
    {
        // The field is signed but keeps all 16 bits: FFFF is stored as -1, and the cast in the
        // getter turns it back into FFFF.
        EventOf(self).character = int16_t(value);
    }
    int32_t Event_get_keyCode(ScriptingObjectPtr self)
    {
        return int32_t(EventOf(self).keyCode);
    }
    void Event_set_keyCode(ScriptingObjectPtr self, int32_t value)
    {
        // Only the low 16 bits are kept, so a key code must fit in 0..65535 to read back
        // unchanged.
        EventOf(self).keyCode = uint16_t(value);
    }
    void Event_set_displayIndex(ScriptingObjectPtr self, int32_t value)
    {
        // Stored without a range check; StateOfEvent maps an index that names no display to
        // display 0 when the event is used.
        EventOf(self).displayIndex = value;
    }
    ScriptingStringPtr Event_get_commandName(ScriptingObjectPtr self)
    {
        const char* name = EventOf(self).commandName;
        // An event without a command gives an empty string, so managed code need not handle null
        // here.
        return ScriptingStringNew(name != nullptr ? name : "");
    }
    // The new record belongs to the managed Event that stores the pointer, and is given back
    // through Internal_Destroy.
    void* Event_Internal_Create(int32_t displayIndex)
    {
        return new InputEvent(displayIndex);
    }
    // Called by the Event's finalizer, normally on the collector's thread.
    void Event_Internal_Destroy(void* ptr)
    {
        // A GUI state can still point at this record as its current event, so it goes to
        // ReleaseGUIEvent and is not deleted directly here.
        ReleaseGUIEvent(static_cast<InputEvent*>(ptr));
    }
    // Fills the caller's existing record and returns 1, or 0 when the queue gave nothing.
    int32_t Event_PopEvent(ScriptingObjectPtr outEvent)
    {
        // Resolved before the queue is touched, so an unusable target object raises without taking
        // an event off the queue.
        InputEvent& destination = EventOf(outEvent);
        return GetInputEventQueue().Pop(destination) ? 1 : 0;
    }
    // Makes an event the current one of its own display, after which get_type and
    // GetTypeForControl consult that display's state for it. It takes the raw record pointer, not
    // the managed object. A null pointer leaves the current event as it was.
    void Event_Internal_SetNativeEvent(void* ptr)
    {
        InputEvent* e = static_cast<InputEvent*>(ptr);
        if (e == nullptr || !GUIStatesExist())
            return;
        // The display is read from the event at this moment, so displayIndex must be set before
        // this call to reach the intended state.
        StateOfEvent(*e).SetCurrentEvent(e);
    }

    // ---- GUIStyleState -------------------------------------------------------------------
    void* GUIStyleState_Init()
    {
        // The caller owns this free-standing state and frees it with Cleanup. States reached
        // through GetStyleStatePtr are different: they live inside a style and must not be passed
        // there.
        return new GUIStyleState();
    }
    void GUIStyleState_Cleanup(ScriptingObjectPtr self)
    {
        // The managed object's pointer field is not cleared here, so the managed side has to drop
        // it after this call.
        delete &PeerOf<GUIStyleState>(self);
    }
    // Stores the texture as an instance ID, not a pointer, so the style neither owns the texture
    // nor dangles when it is destroyed.
    void GUIStyleState_set_background(ScriptingObjectPtr self, ScriptingObjectPtr texture)
    {
        GUIStyleState& state = PeerOf<GUIStyleState>(self);
        Object* object = Marshalling::GetNativeObject(texture);
        // ID 0 stands for no background.
        state.m_Background = object != nullptr ? object->GetInstanceID() : 0;
    }
    void GUIStyleState_set_textColor_Injected(ScriptingObjectPtr self, const ColorRGBAf* color)
    {
        PeerOf<GUIStyleState>(self).m_TextColor = *color;
    }

    // ---- GUIStyle ------------------------------------------------------------------------
    void* GUIStyle_Internal_Create(ScriptingObjectPtr)
    {
        // The managed object passed in is not used; the caller has to store the returned pointer
        // itself.
        return new GUIStyle();
    }
    void GUIStyle_Internal_Destroy(void* ptr)
    {
        // The eight states and four offsets are members of the record, so pointers from
        // GetStyleStatePtr and GetRectOffsetPtr end with it. Deleting null does nothing.
        delete static_cast<GUIStyle*>(ptr);
    }
    ScriptingStringPtr GUIStyle_get_name(ScriptingObjectPtr self)
    {
        return ScriptingStringNew(StyleOf(self).m_Name.c_str());
    }
    void GUIStyle_set_name(ScriptingObjectPtr self, ScriptingStringPtr name)
    {
        GUIStyle& style = StyleOf(self);
        style.m_Name = ScriptingStringToCoreString(name);
    }
    // Resolves the font ID on each call. No font set and a font that can no longer be found look
    // the same to managed code: both give null.
    ScriptingObjectPtr GUIStyle_get_font(ScriptingObjectPtr self)
    {
        const int32_t id = StyleOf(self).m_Font;
        TextRendering::Font* font = id != 0 ? PPtr<TextRendering::Font>(id).Dereference() : nullptr;
        return font != nullptr ? Scripting::GetManagedWrapperForObject(font) : nullptr;
    }
    int32_t GUIStyle_get_imagePosition(ScriptingObjectPtr self)
    {
        return StyleOf(self).m_ImagePosition;
    }
    void GUIStyle_set_imagePosition(ScriptingObjectPtr self, int32_t v)
    {
        // The number is kept as given, without a range check; GUIImagePosition names the values 0
        // to 3.
        StyleOf(self).m_ImagePosition = v;
    }
    void GUIStyle_set_alignment(ScriptingObjectPtr self, int32_t v)
    {
        // Values outside 0..8 are stored as well; GUIAnchorFactors treats them as the upper-left
        // placement (0, 0).
        StyleOf(self).m_Alignment = v;
    }
    int32_t GUIStyle_get_wordWrap(ScriptingObjectPtr self)
    {
        // Flags cross to managed code as 32-bit integers, normalised to 0 or 1.
        return StyleOf(self).m_WordWrap ? 1 : 0;
    }
    void GUIStyle_set_wordWrap(ScriptingObjectPtr self, int32_t v)
    {
        // Any nonzero value counts as true, so setting 2 reads back as 1.
        StyleOf(self).m_WordWrap = v != 0;
    }
    void GUIStyle_set_clipping(ScriptingObjectPtr self, int32_t v)
    {
        StyleOf(self).m_TextClipping = v;
    }
    void GUIStyle_get_contentOffset_Injected(ScriptingObjectPtr self, Vector2f* out)
    {
        *out = StyleOf(self).m_ContentOffset;
    }
    void GUIStyle_set_contentOffset_Injected(ScriptingObjectPtr self, const Vector2f* v)
    {
        StyleOf(self).m_ContentOffset = *v;
    }
    void GUIStyle_set_Internal_clipOffset_Injected(ScriptingObjectPtr self, const Vector2f* v)
    {
        // The clip offset is working state only: TransferGUIStyle does not write it, so it is not
        // kept in a stored style.
        StyleOf(self).m_ClipOffset = *v;
    }
    float GUIStyle_get_fixedWidth(ScriptingObjectPtr self)
    {
        return StyleOf(self).m_FixedWidth;
    }
    void GUIStyle_set_fixedWidth(ScriptingObjectPtr self, float v)
    {
        StyleOf(self).m_FixedWidth = v;
    }
    float GUIStyle_get_fixedHeight(ScriptingObjectPtr self)
    {
        return StyleOf(self).m_FixedHeight;
    }
    void GUIStyle_set_fixedHeight(ScriptingObjectPtr self, float v)
    {
        StyleOf(self).m_FixedHeight = v;
    }
    int32_t GUIStyle_get_stretchWidth(ScriptingObjectPtr self)
    {
        return StyleOf(self).m_StretchWidth ? 1 : 0;
    }
    void GUIStyle_set_stretchWidth(ScriptingObjectPtr self, int32_t v)
    {
        StyleOf(self).m_StretchWidth = v != 0;
    }
    int32_t GUIStyle_get_stretchHeight(ScriptingObjectPtr self)
    {
        return StyleOf(self).m_StretchHeight ? 1 : 0;
    }
    void GUIStyle_set_stretchHeight(ScriptingObjectPtr self, int32_t v)
    {
        StyleOf(self).m_StretchHeight = v != 0;
    }
    void GUIStyle_set_fontSize(ScriptingObjectPtr self, int32_t v)
    {
        StyleOf(self).m_FontSize = v;
    }
    void GUIStyle_set_fontStyle(ScriptingObjectPtr self, int32_t v)
    {
        StyleOf(self).m_FontStyle = v;
    }
    // Indices outside the style's eight states and four offsets would address memory outside
    // the record: they raise instead.
    void* GUIStyle_GetStyleStatePtr(ScriptingObjectPtr self, int32_t index)
    {
        GUIStyle& style = StyleOf(self);
        // The array below is indexed without another check, so this relies on the raise leaving
        // the function.
        if (index < 0 || index > 7)
            Scripting::RaiseArgumentException("GUIStyle state index %d is outside 0..7", index);
        // The order is that of GUIStyleStateIndex and must stay so: index 5, for example, is the
        // on-hover state.
        GUIStyleState* states[] = {&style.m_Normal,   &style.m_Hover,   &style.m_Active,   &style.m_Focused,
                                   &style.m_OnNormal, &style.m_OnHover, &style.m_OnActive, &style.m_OnFocused};
        // Points into the style, which keeps ownership. Writes through it change the style
        // directly, and it is valid only as long as the style lives.
        return states[index];
    }
    // Shared by the getter and the assignment, so both agree on the order: 0 border, 1 margin, 2
    // padding, 3 overflow.
    RectOffset* OffsetOf(GUIStyle& style, int32_t index)
    {
        if (index < 0 || index > 3)
            Scripting::RaiseArgumentException("GUIStyle rectangle offset index %d is outside 0..3", index);
        RectOffset* offsets[] = {&style.m_Border, &style.m_Margin, &style.m_Padding, &style.m_Overflow};
        return offsets[index];
    }
    void* GUIStyle_GetRectOffsetPtr(ScriptingObjectPtr self, int32_t index)
    {
        // Like a state pointer, this refers to a member of the style and must not be freed or kept
        // beyond it.
        return OffsetOf(StyleOf(self), index);
    }
    // Copies the four edges out of source, so the style keeps no link to it and source may be
    // freed afterwards.
    void GUIStyle_AssignRectOffset(ScriptingObjectPtr self, int32_t index, void* source)
    {
        // The index is checked before source is looked at, so a bad index raises even when source
        // is null. A null source leaves the offset unchanged.
        RectOffset* destination = OffsetOf(StyleOf(self), index);
        if (source != nullptr)
            *destination = *static_cast<const RectOffset*>(source);
    }
    float GUIStyle_Internal_GetLineHeight(void* ptr)
    {
        // Takes the record pointer directly and so does not go through StyleOf: null gives a
        // height of 0 and raises nothing.
        return ptr != nullptr ? GUIStyleDraw::GetLineHeight(*static_cast<GUIStyle*>(ptr)) : 0.0f;
    }
    void GUIStyle_Internal_Draw_Injected(ScriptingObjectPtr self, const Rectf* position, ScriptingObjectPtr content,
                                         int32_t isHover, int32_t isActive, int32_t on, int32_t hasKeyboardFocus)
    {
        // Resolved on its own line first, so a null style raises before the content is converted
        // or the GUI state is touched. The other drawing and measuring calls below do the same.
        GUIStyle& style = StyleOf(self);
        // Filled by position, so the order of the arguments must match the fields of DrawFlags.
        GUIStyleDraw::DrawFlags flags{isHover != 0, isActive != 0, on != 0, hasKeyboardFocus != 0};
        GUIStyleDraw::Draw(style, State(), *position, GUIContentTempFromScripting(content), flags);
    }
    // Passes a control ID in place of hover, active and focus flags, leaving DrawWithControlID to
    // work those out; only the on flag still comes from the caller.
    void GUIStyle_Internal_Draw2_Injected(ScriptingObjectPtr self, const Rectf* position, ScriptingObjectPtr content,
                                          int32_t controlID, int32_t on)
    {
        GUIStyle& style = StyleOf(self);
        GUIStyleDraw::DrawWithControlID(style, State(), *position, GUIContentTempFromScripting(content), controlID,
                                        on != 0);
    }
    void GUIStyle_Internal_DrawCursor_Injected(ScriptingObjectPtr self, const Rectf* position,
                                               ScriptingObjectPtr content, int32_t index, const ColorRGBAf* color)
    {
        GUIStyle& style = StyleOf(self);
        GUIStyleDraw::DrawCursor(style, State(), *position, GUIContentTempFromScripting(content), index, *color);
    }
    void GUIStyle_Internal_DrawWithTextSelection_Injected(ScriptingObjectPtr self, const Rectf* position,
                                                          ScriptingObjectPtr content, int32_t isHover, int32_t isActive,
                                                          int32_t on, int32_t hasKeyboardFocus,
                                                          int32_t drawSelectionAsComposition, int32_t first,
                                                          int32_t last, const ColorRGBAf* cursorColor,
                                                          const ColorRGBAf* selectionColor)
    {
        GUIStyle& style = StyleOf(self);
        // Same positional flags as in Internal_Draw; the composition switch is passed separately.
        GUIStyleDraw::DrawFlags flags{isHover != 0, isActive != 0, on != 0, hasKeyboardFocus != 0};
        GUIStyleDraw::DrawWithTextSelection(style, State(), *position, GUIContentTempFromScripting(content), flags,
                                            drawSelectionAsComposition != 0, first, last, *cursorColor,
                                            *selectionColor);
    }
    void GUIStyle_Internal_GetCursorPixelPosition_Injected(ScriptingObjectPtr self, const Rectf* position,
                                                           ScriptingObjectPtr content, int32_t index, Vector2f* out)
    {
        GUIStyle& style = StyleOf(self);
        *out = GUIStyleDraw::GetCursorPixelPosition(style, State(), *position, GUIContentTempFromScripting(content),
                                                    index);
    }
    // The reverse of GetCursorPixelPosition: a point goes in and a string index comes out. Both
    // need the same rectangle and content to agree with each other.
    int32_t GUIStyle_Internal_GetCursorStringIndex_Injected(ScriptingObjectPtr self, const Rectf* position,
                                                            ScriptingObjectPtr content, const Vector2f* point)
    {
        GUIStyle& style = StyleOf(self);
        return GUIStyleDraw::GetCursorStringIndex(style, State(), *position, GUIContentTempFromScripting(content),
                                                  *point);
    }
    ScriptingStringPtr GUIStyle_Internal_GetSelectedRenderedText_Injected(ScriptingObjectPtr self,
                                                                          const Rectf* position,
                                                                          ScriptingObjectPtr content, int32_t first,
                                                                          int32_t last)
    {
        GUIStyle& style = StyleOf(self);
        const std::string text = GUIStyleDraw::GetSelectedRenderedText(
            style, State(), *position, GUIContentTempFromScripting(content), first, last);
        // The length is passed along, so the managed string does not depend on a terminator and a
        // zero character inside the text does not cut it short.
        return ScriptingStringNewLength(text.data(), text.size());
    }
    void GUIStyle_Internal_CalcSize_Injected(ScriptingObjectPtr self, ScriptingObjectPtr content, Vector2f* out)
    {
        GUIStyle& style = StyleOf(self);
        *out = GUIStyleDraw::CalcSize(style, State(), GUIContentTempFromScripting(content));
    }
    void GUIStyle_Internal_CalcSizeWithConstraints_Injected(ScriptingObjectPtr self, ScriptingObjectPtr content,
                                                            const Vector2f* constraints, Vector2f* out)
    {
        GUIStyle& style = StyleOf(self);
        *out =
            GUIStyleDraw::CalcSizeWithConstraints(style, State(), GUIContentTempFromScripting(content), *constraints);
    }
    // Height depends on the width the caller allows, which is why this takes a width and CalcSize
    // does not.
    float GUIStyle_Internal_CalcHeight(ScriptingObjectPtr self, ScriptingObjectPtr content, float width)
    {
        GUIStyle& style = StyleOf(self);
        return GUIStyleDraw::CalcHeight(style, State(), GUIContentTempFromScripting(content), width);
    }
    void GUIStyle_Internal_CalcMinMaxWidth_Injected(ScriptingObjectPtr self, ScriptingObjectPtr content,
                                                    Vector2f* inOut)
    {
        GUIStyle& style = StyleOf(self);
        // The call returns nothing; its two results come back through the components of the
        // caller's vector, x first.
        GUIStyleDraw::CalcMinMaxWidth(style, State(), GUIContentTempFromScripting(content), inOut->x, inOut->y);
    }
    // The rectangle argument is ignored: the tooltip is set on the current display's state without
    // an area.
    void GUIStyle_SetMouseTooltip_Injected(ScriptingStringPtr tooltip, const Rectf*)
    {
        State().SetMouseTooltip(ToUtf16(tooltip));
    }
    float GUIStyle_Internal_GetCursorFlashOffset()
    {
        // Can be asked before any GUI state exists, and then answers 0.
        return GUIStatesExist() ? GetGUICursorFlashOffset(State().displayIndex) : 0.0f;
    }
    void GUIStyle_SetDefaultFont(ScriptingObjectPtr font)
    {
        Object* object = Marshalling::GetNativeObject(font);
        // Passing no font stores ID 0, which clears the default set earlier.
        GUIStyleDraw::SetDefaultFont(object != nullptr ? object->GetInstanceID() : 0);
    }

    // ---- GUISettings, GUI ----------------------------------------------------------------
    float GUISettings_Internal_GetCursorFlashSpeed()
    {
        // A fixed value, not a setting that can be changed from managed code.
        return 2.0f;
    }
    void GUI_get_color_Injected(ColorRGBAf* out)
    {
        *out = State().color;
    }
    void GUI_set_contentColor_Injected(const ColorRGBAf* color)
    {
        State().contentColor = *color;
    }
    int32_t GUI_get_changed()
    {
        return State().changed != 0 ? 1 : 0;
    }
    void GUI_set_changed(int32_t value)
    {
        // Goes through SetChanged, while the enabled flag below is written straight into its
        // field.
        State().SetChanged(value != 0 ? 1 : 0);
    }
    void GUI_set_enabled(int32_t value)
    {
        State().enabled = value != 0 ? 1 : 0;
    }
    int32_t GUI_get_usePageScrollbars()
    {
        return 1;
    }
    // Lets the three material getters return null when their material is not available.
    ScriptingObjectPtr WrapperOf(Material* material)
    {
        return material != nullptr ? Scripting::GetManagedWrapperForObject(material) : nullptr;
    }
    ScriptingObjectPtr GUI_get_blendMaterial()
    {
        return WrapperOf(GetGUIBlendMaterial());
    }
    ScriptingObjectPtr GUI_get_blitMaterial()
    {
        return WrapperOf(GetGUIBlitMaterial());
    }
    ScriptingObjectPtr GUI_get_roundedRectMaterial()
    {
        return WrapperOf(GetGUIRoundedRectMaterial());
    }
    // Gives the mouse to a control, or frees it when id is 0. Capture is switched to match before
    // the ID is recorded, and the ID goes into the shared state, not the current display's.
    void GUI_GrabMouseControl(int32_t id)
    {
        if (id != 0)
            InvokeGUIUtilityTakeCapture();
        else
            InvokeGUIUtilityRemoveCapture();
        GetSharedGUIState().hotControl = id;
    }
    int32_t GUI_HasMouseControl(int32_t id)
    {
        // Hot control 0 means that no control holds the mouse, so asking with id 0 answers 1
        // exactly when the mouse is free.
        return GetSharedGUIState().hotControl == id ? 1 : 0;
    }
    // Frees the mouse whichever control holds it, with the same effect as GrabMouseControl(0).
    void GUI_ReleaseMouseControl()
    {
        InvokeGUIUtilityRemoveCapture();
        GetSharedGUIState().hotControl = 0;
    }
    // Does nothing, but stays registered so that the managed call finds a target.
    void GUI_InternalRepaintEditorWindow() {}

    // ---- GUIClip -------------------------------------------------------------------------
    void GUIClip_Internal_Push_Injected(const Rectf* screenRect, const Vector2f* scrollOffset,
                                        const Vector2f* renderOffset, int32_t resetOffset)
    {
        // Push works on a local copy, so the caller's scroll offset is never altered.
        Vector2f scroll = *scrollOffset;
        GUIClip::Push(State(), *screenRect, scroll, *renderOffset, resetOffset != 0);
    }
    void GUIClip_Internal_Pop()
    {
        // Works on the state current at this moment, so a push and its pop have to run while the
        // same display is current.
        GUIClip::Pop(State());
    }
    void GUIClip_get_visibleRect_Injected(Rectf* out)
    {
        *out = GUIClip::GetVisibleRect(State());
    }
    // ---- GUILayoutUtility ----------------------------------------------------------------
    // Nothing in this system creates GUI windows: the state's window list stays empty, so a
    // window's rectangle is all zero and moving one does nothing.
    void GUILayoutUtility_Internal_GetWindowRect_Injected(int32_t, Rectf* out)
    {
        *out = Rectf(0, 0, 0, 0);
    }
    void GUILayoutUtility_Internal_MoveWindow_Injected(int32_t, const Rectf*) {}

    void GUIClip_SetMatrix_Injected(const Matrix4x4f* matrix)
    {
        GUIClip::SetMatrix(State(), *matrix);
    }

    // ---- GUIUtility ----------------------------------------------------------------------
    int32_t GUIUtility_GetControlID_Injected(int32_t hint, int32_t focus, const Rectf* rect)
    {
        return GetControlID(State(), hint, focus, *rect);
    }
    int32_t GUIUtility_Internal_GetHotControl()
    {
        // The hot control is read from the shared state, while the keyboard control below belongs
        // to the current display's state.
        return GetSharedGUIState().hotControl;
    }
    void GUIUtility_Internal_SetHotControl(int32_t id)
    {
        // Unlike GrabMouseControl, this leaves any further effect of the change to SetHotControl
        // and makes no capture call itself.
        State().SetHotControl(id);
    }
    int32_t GUIUtility_Internal_GetKeyboardControl()
    {
        return State().keyboardControl;
    }
    void GUIUtility_Internal_SetKeyboardControl(int32_t id)
    {
        State().SetKeyboardControl(id);
    }
    // Handed to FillDefaultSkin as the lookup from texture name to instance ID. A texture that is
    // not found gives 0, so that style simply has no background.
    int32_t SkinTextureID(const char* name)
    {
        Object* texture = GetBuiltinResourceManager().GetResource(TypeOf<Texture2D>(), name);
        return texture != nullptr ? texture->GetInstanceID() : 0;
    }

    // The skin's font is the built-in one (the stored skin keeps none).
    void GiveBuiltinFont(ScriptingObjectPtr skin)
    {
        // Without the built-in font the skin is left as it is, and both ways of getting a skin
        // still return it.
        if (Object* font = GetBuiltinResourceManager().GetResource(TypeOf<TextRendering::Font>(), "Arial.ttf"))
            SetDefaultSkinFont(skin, Scripting::GetManagedWrapperForObject(font));
    }

    // The stored skin of the resource file; null when the file has none or the bundle's
    // script domain does not reach its class (the object then has no managed instance).
    ScriptingObjectPtr StoredDefaultSkin()
    {
        // The script record first: the skin's fields are read only for a class already bound.
        GetBuiltinResourceManager().GetResource(TypeOf<MonoScript>(), kDefaultSkinScriptName);
        Object* stored = GetBuiltinResourceManager().GetResource(TypeOf<MonoBehaviour>(), kDefaultSkinResourceName);
        MonoBehaviour* behaviour = dynamic_kolvi_object_cast<MonoBehaviour>(stored);
        ScriptingClassPtr klass = GetIMGUIScriptingClasses().gUISkin;
        ScriptingObjectPtr skin = behaviour != nullptr ? behaviour->GetInstance() : nullptr;
        // The class must be exactly the GUI skin class; an instance of a derived class is turned
        // down too. Returning null here sends the caller on to AssembledDefaultSkin.
        if (skin == nullptr || klass == nullptr || ScriptingObjectGetClass(skin) != klass)
            return nullptr;
        GiveBuiltinFont(skin);
        return skin;
    }

    // A skin assembled from the packed textures and the skin's table, as the packer stores it.
    ScriptingObjectPtr AssembledDefaultSkin()
    {
        ScriptingClassPtr klass = GetIMGUIScriptingClasses().gUISkin;
        ScriptingObjectPtr skin =
            klass != nullptr
                ? Scripting::CreateScriptableObjectInstanceFromType(ScriptingClassGetTypeObject(klass), true)
                : nullptr;
        Object* native = Marshalling::GetNativeObject(skin);
        // Either a missing class or a failed creation ends here, before anything is written to the
        // object.
        if (skin == nullptr || native == nullptr)
            return nullptr;
        native->SetHideFlags(kHideAndDontSave);
        native->SetName("GameSkin");
        // The order matters: styles are filled first, then the font is set, and only then does
        // Apply run, so that it sees the finished styles.
        FillDefaultSkin(skin, &SkinTextureID);
        GiveBuiltinFont(skin);
        // Its style lookup was built while the styles were still empty.
        if (ScriptingMethodPtr apply = ScriptingClassFindMethodByName(klass, "Apply", 0))
        {
            // An exception thrown by Apply is caught in the local slot, and the skin is still
            // returned.
            ScriptingInvocation invocation(skin, apply);
            ScriptingExceptionPtr exception = nullptr;
            invocation.Invoke(&exception);
        }
        return skin;
    }

    // Found once and remembered by instance ID.
    ScriptingObjectPtr GUIUtility_Internal_GetDefaultSkin(int32_t)
    {
        // Zero means that no skin has been found yet.
        static int32_t s_SkinID = 0;
        // The ID is resolved on each call. If the skin object has since been destroyed, it no
        // longer resolves and the search below runs again.
        if (Object* existing = s_SkinID != 0 ? PPtr<Object>(s_SkinID).Dereference() : nullptr)
            return Scripting::GetManagedWrapperForObject(existing);
        // The stored skin is preferred; assembling one is the fallback.
        ScriptingObjectPtr skin = StoredDefaultSkin();
        if (skin == nullptr)
            skin = AssembledDefaultSkin();
        Object* native = Marshalling::GetNativeObject(skin);
        // On failure the remembered ID is not updated, so the next call searches again and logs
        // again if that fails too.
        if (skin == nullptr || native == nullptr)
        {
            ErrorString("Failed to find default skin in editor resources!");
            return nullptr;
        }
        s_SkinID = native->GetInstanceID();
        return skin;
    }
    float GUIUtility_get_pixelsPerPoint()
    {
        return State().pixelsPerPoint;
    }
    int32_t GUIUtility_get_guiDepth()
    {
        // Depth 0 is also the answer before any GUI state exists, so managed code can ask at any
        // time.
        return GUIStatesExist() ? State().onGUIDepth : 0;
    }
    void GUIUtility_set_mouseUsed(int32_t value)
    {
        State().isMouseUsed = value != 0 ? 1 : 0;
    }
    void GUIUtility_set_textFieldInput(int32_t value)
    {
        // Without an input manager the request is dropped silently; the composition calls below
        // also tolerate its absence.
        if (InputManager* input = GetInputManagerPtr())
            input->SetTextFieldInput(value != 0);
    }
    ScriptingStringPtr GUIUtility_get_compositionString()
    {
        InputManager* input = GetInputManagerPtr();
        // The characters are used within this one expression, so they stay valid even if
        // GetCompositionString returns a temporary. Keeping the pointer in a variable first would
        // lose that.
        return ScriptingStringNew(input != nullptr ? input->GetCompositionString().c_str() : "");
    }
    void GUIUtility_set_compositionCursorPos_Injected(const Vector2f* position)
    {
        if (InputManager* input = GetInputManagerPtr())
            input->SetCompositionCursorPos(position->x, position->y);
    }
    // Nothing has to be undone on the native side when a GUI pass is left early, so the body is
    // empty.
    void GUIUtility_Internal_ExitGUI() {}
} // namespace

// Binds each managed method name to its function above. It must run before managed code makes the
// first of these calls.
void RegisterIMGUIInternalCalls()
{
    using Scripting::RegisterInternalCall;
// Builds both the name and the function from the two arguments: (Event, get_type) registers
// "KolviEngine.Event::get_type" with Event_get_type. A new call therefore needs a function named
// Class_Method whose parameters match the managed declaration.
#define KOLVI_GUI_CALL(Class, Method) RegisterInternalCall("KolviEngine." #Class "::" #Method, &Class##_##Method)
    KOLVI_GUI_CALL(Event, get_rawType);
    KOLVI_GUI_CALL(Event, get_type);
    KOLVI_GUI_CALL(Event, GetTypeForControl);
    KOLVI_GUI_CALL(Event, set_type);
    KOLVI_GUI_CALL(Event, Internal_Use);
    // Functions ending in _Injected pass vectors, rectangles, colours or matrices by pointer. The
    // suffix is part of the registered name and cannot be left out.
    KOLVI_GUI_CALL(Event, get_mousePosition_Injected);
    KOLVI_GUI_CALL(Event, get_delta_Injected);
    KOLVI_GUI_CALL(Event, get_modifiers);
    KOLVI_GUI_CALL(Event, set_modifiers);
    KOLVI_GUI_CALL(Event, get_clickCount);
    KOLVI_GUI_CALL(Event, get_character);
    KOLVI_GUI_CALL(Event, set_character);
    KOLVI_GUI_CALL(Event, get_keyCode);
    KOLVI_GUI_CALL(Event, set_keyCode);
    KOLVI_GUI_CALL(Event, set_displayIndex);
    KOLVI_GUI_CALL(Event, get_commandName);
    KOLVI_GUI_CALL(Event, Internal_Create);
    KOLVI_GUI_CALL(Event, Internal_Destroy);
    KOLVI_GUI_CALL(Event, PopEvent);
    KOLVI_GUI_CALL(Event, Internal_SetNativeEvent);
    KOLVI_GUI_CALL(GUIStyleState, Init);
    KOLVI_GUI_CALL(GUIStyleState, Cleanup);
    KOLVI_GUI_CALL(GUIStyleState, set_background);
    KOLVI_GUI_CALL(GUIStyleState, set_textColor_Injected);
    KOLVI_GUI_CALL(GUIStyle, Internal_Create);
    KOLVI_GUI_CALL(GUIStyle, Internal_Destroy);
    KOLVI_GUI_CALL(GUIStyle, get_name);
    KOLVI_GUI_CALL(GUIStyle, set_name);
    KOLVI_GUI_CALL(GUIStyle, get_font);
    KOLVI_GUI_CALL(GUIStyle, get_imagePosition);
    KOLVI_GUI_CALL(GUIStyle, set_imagePosition);
    KOLVI_GUI_CALL(GUIStyle, set_alignment);
    KOLVI_GUI_CALL(GUIStyle, get_wordWrap);
    KOLVI_GUI_CALL(GUIStyle, set_wordWrap);
    KOLVI_GUI_CALL(GUIStyle, set_clipping);
    KOLVI_GUI_CALL(GUIStyle, get_contentOffset_Injected);
    KOLVI_GUI_CALL(GUIStyle, set_contentOffset_Injected);
    KOLVI_GUI_CALL(GUIStyle, set_Internal_clipOffset_Injected);
    KOLVI_GUI_CALL(GUIStyle, get_fixedWidth);
    KOLVI_GUI_CALL(GUIStyle, set_fixedWidth);
    KOLVI_GUI_CALL(GUIStyle, get_fixedHeight);
    KOLVI_GUI_CALL(GUIStyle, set_fixedHeight);
    KOLVI_GUI_CALL(GUIStyle, get_stretchWidth);
    KOLVI_GUI_CALL(GUIStyle, set_stretchWidth);
    KOLVI_GUI_CALL(GUIStyle, get_stretchHeight);
    KOLVI_GUI_CALL(GUIStyle, set_stretchHeight);
    KOLVI_GUI_CALL(GUIStyle, set_fontSize);
    KOLVI_GUI_CALL(GUIStyle, set_fontStyle);
    KOLVI_GUI_CALL(GUIStyle, GetStyleStatePtr);
    KOLVI_GUI_CALL(GUIStyle, GetRectOffsetPtr);
    KOLVI_GUI_CALL(GUIStyle, AssignRectOffset);
    KOLVI_GUI_CALL(GUIStyle, Internal_GetLineHeight);
    KOLVI_GUI_CALL(GUIStyle, Internal_Draw_Injected);
    KOLVI_GUI_CALL(GUIStyle, Internal_Draw2_Injected);
    KOLVI_GUI_CALL(GUIStyle, Internal_DrawCursor_Injected);
    KOLVI_GUI_CALL(GUIStyle, Internal_DrawWithTextSelection_Injected);
    KOLVI_GUI_CALL(GUIStyle, Internal_GetCursorPixelPosition_Injected);
    KOLVI_GUI_CALL(GUIStyle, Internal_GetCursorStringIndex_Injected);
    KOLVI_GUI_CALL(GUIStyle, Internal_GetSelectedRenderedText_Injected);
    KOLVI_GUI_CALL(GUIStyle, Internal_CalcSize_Injected);
    KOLVI_GUI_CALL(GUIStyle, Internal_CalcSizeWithConstraints_Injected);
    KOLVI_GUI_CALL(GUIStyle, Internal_CalcHeight);
    KOLVI_GUI_CALL(GUIStyle, Internal_CalcMinMaxWidth_Injected);
    KOLVI_GUI_CALL(GUIStyle, SetMouseTooltip_Injected);
    KOLVI_GUI_CALL(GUIStyle, Internal_GetCursorFlashOffset);
    KOLVI_GUI_CALL(GUIStyle, SetDefaultFont);
    KOLVI_GUI_CALL(GUISettings, Internal_GetCursorFlashSpeed);
    KOLVI_GUI_CALL(GUI, get_color_Injected);
    KOLVI_GUI_CALL(GUI, set_contentColor_Injected);
    KOLVI_GUI_CALL(GUI, get_changed);
    KOLVI_GUI_CALL(GUI, set_changed);
    KOLVI_GUI_CALL(GUI, set_enabled);
    KOLVI_GUI_CALL(GUI, get_usePageScrollbars);
    KOLVI_GUI_CALL(GUI, get_blendMaterial);
    KOLVI_GUI_CALL(GUI, get_blitMaterial);
    KOLVI_GUI_CALL(GUI, get_roundedRectMaterial);
    KOLVI_GUI_CALL(GUI, GrabMouseControl);
    KOLVI_GUI_CALL(GUI, HasMouseControl);
    KOLVI_GUI_CALL(GUI, ReleaseMouseControl);
    KOLVI_GUI_CALL(GUI, InternalRepaintEditorWindow);
    KOLVI_GUI_CALL(GUIClip, Internal_Push_Injected);
    KOLVI_GUI_CALL(GUIClip, Internal_Pop);
    KOLVI_GUI_CALL(GUIClip, get_visibleRect_Injected);
    // Its function stands among the GUILayoutUtility ones above, but the name prefix decides the
    // class, so it is registered for GUIClip.
    KOLVI_GUI_CALL(GUIClip, SetMatrix_Injected);
    KOLVI_GUI_CALL(GUILayoutUtility, Internal_GetWindowRect_Injected);
    KOLVI_GUI_CALL(GUILayoutUtility, Internal_MoveWindow_Injected);
    KOLVI_GUI_CALL(GUIUtility, GetControlID_Injected);
    KOLVI_GUI_CALL(GUIUtility, Internal_GetHotControl);
    KOLVI_GUI_CALL(GUIUtility, Internal_SetHotControl);
    KOLVI_GUI_CALL(GUIUtility, Internal_GetKeyboardControl);
    KOLVI_GUI_CALL(GUIUtility, Internal_SetKeyboardControl);
    KOLVI_GUI_CALL(GUIUtility, Internal_GetDefaultSkin);
    KOLVI_GUI_CALL(GUIUtility, get_pixelsPerPoint);
    KOLVI_GUI_CALL(GUIUtility, get_guiDepth);
    KOLVI_GUI_CALL(GUIUtility, set_mouseUsed);
    KOLVI_GUI_CALL(GUIUtility, set_textFieldInput);
    KOLVI_GUI_CALL(GUIUtility, get_compositionString);
    KOLVI_GUI_CALL(GUIUtility, set_compositionCursorPos_Injected);
    KOLVI_GUI_CALL(GUIUtility, Internal_ExitGUI);
#undef KOLVI_GUI_CALL
}
