/*
 * Registers the GUI support classes with the runtime and implements them, mostly as thin calls
 * into the native GUI through XK_CALL. The logic kept here is the per-control state cache, the
 * attribute lookup, the start and end of a GUI pass and the sorting of exceptions. BeginGUI stores
 * the skin mode and instance ID that GetDefaultSkin and EndGUI read later, so it has to run first.
 * A pass ends through EndGUI, or through EndGUIFromException when user code threw, and both leave
 * the native GUI frame. Internal calls take booleans as 32-bit integers and structs by address, so
 * the wrappers convert them.
 */
#include "KolviEngine/GUIUtility.h"

#include "KolviEngine/Event.h"
#include "KolviEngine/GUI.h"
#include "KolviEngine/GUIContent.h"
#include "KolviEngine/GUILayoutUtility.h"
#include "KolviEngine/GUISkin.h"
#include "xk/embed/xenkap.h"
#include "xk/icall.h"
#include "xk/register.h"
#include "xk/utf8.h"

#include <string>

using KolviEngine::FocusType;
using KolviEngine::Matrix4x4;
using KolviEngine::Rect;
using KolviEngine::Vector2;

// clang-format off
XK_BEGIN_CLASS(KolviEngine::GUIExitException, "KolviEngine.IMGUIModule.dll", "KolviEngine", "GUIExitException", xk::TA_Public | xk::TA_Sealed)
    XK_CTOR()
XK_END_CLASS()

XK_BEGIN_CLASS(KolviEngine::GUIStateObjects, "KolviEngine.IMGUIModule.dll", "KolviEngine", "GUIStateObjects", xk::TA_NotPublic)
    XK_STATIC_FIELD(s_StateCache, xk::FA_Private)
    XK_STATIC_METHOD_SIG(GetStateObject, Ref<System::Object>(Ref<System::Type>, int32_t), xk::MA_Assembly)
XK_END_CLASS()

XK_BEGIN_CLASS(KolviEngine::GUITargetAttribute, "KolviEngine.IMGUIModule.dll", "KolviEngine", "GUITargetAttribute", xk::TA_Public)
    XK_FIELD(displayMask, xk::FA_Assembly)
    XK_CTOR_SIG(void(int32_t))
    XK_METHOD(GetGUITargetAttrValue, xk::MA_Private)
XK_END_CLASS()

XK_BEGIN_CLASS(KolviEngine::GUIUtility, "KolviEngine.IMGUIModule.dll", "KolviEngine", "GUIUtility", xk::TA_Public)
    XK_STATIC_FIELD(s_SkinMode, xk::FA_Assembly)
    XK_STATIC_FIELD(s_OriginalID, xk::FA_Assembly)
    XK_STATIC_METHOD_SIG(GetControlID, int32_t(int32_t, FocusType, Rect), xk::MA_Public)
    XK_STATIC_METHOD_SIG(GetControlID, int32_t(FocusType, Rect), xk::MA_Public)
    XK_STATIC_METHOD_SIG(GetControlID, int32_t(int32_t, FocusType), xk::MA_Public)
    XK_STATIC_METHOD_SIG(GetControlID, int32_t(FocusType), xk::MA_Public)
    XK_METHOD(get_hotControl, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_hotControl, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_keyboardControl, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_keyboardControl, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(GetStateObject, xk::MA_Public)
    XK_METHOD(GetDefaultSkin, xk::MA_Assembly)
    XK_METHOD(get_pixelsPerPoint, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_guiDepth, xk::MA_Assembly | xk::MA_SpecialName)
    XK_METHOD(set_mouseUsed, xk::MA_Assembly | xk::MA_SpecialName)
    XK_METHOD(set_textFieldInput, xk::MA_Assembly | xk::MA_SpecialName)
    XK_METHOD(get_compositionString, xk::MA_Assembly | xk::MA_SpecialName)
    XK_METHOD(get_systemCopyBuffer, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_systemCopyBuffer, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_compositionCursorPos, xk::MA_Assembly | xk::MA_SpecialName)
    XK_METHOD(ExitGUI, xk::MA_Public)
    XK_METHOD(Internal_ExitGUI, xk::MA_Assembly)
    XK_METHOD(CheckOnGUI, xk::MA_Assembly)
    XK_METHOD(ResetGlobalState, xk::MA_Assembly)
    XK_METHOD(BeginGUI, xk::MA_Assembly)
    XK_METHOD(EndGUI, xk::MA_Assembly)
    XK_METHOD(EndGUIFromException, xk::MA_Assembly)
    XK_METHOD(EndContainerGUIFromException, xk::MA_Assembly)
    XK_METHOD(ProcessEvent, xk::MA_Assembly)
    XK_METHOD(MarkGUIChanged, xk::MA_Assembly)
    XK_METHOD(TakeCapture, xk::MA_Assembly)
    XK_METHOD(RemoveCapture, xk::MA_Assembly)
    XK_METHOD(ShouldRethrowException, xk::MA_Assembly)
    XK_METHOD(IsExitGUIException, xk::MA_Assembly)
XK_INTERNAL_CALLS()
    XK_INTERNAL_CALL(GetControlID_Injected, "KolviEngine.GUIUtility::GetControlID_Injected(System.Int32,KolviEngine.FocusType,KolviEngine.Rect&)", int32_t(int32_t, int32_t, Rect*))
    XK_INTERNAL_CALL(Internal_GetHotControl, "KolviEngine.GUIUtility::Internal_GetHotControl()", int32_t())
    XK_INTERNAL_CALL(Internal_SetHotControl, "KolviEngine.GUIUtility::Internal_SetHotControl(System.Int32)", void(int32_t))
    XK_INTERNAL_CALL(Internal_GetKeyboardControl, "KolviEngine.GUIUtility::Internal_GetKeyboardControl()", int32_t())
    XK_INTERNAL_CALL(Internal_SetKeyboardControl, "KolviEngine.GUIUtility::Internal_SetKeyboardControl(System.Int32)", void(int32_t))
    XK_INTERNAL_CALL(Internal_GetDefaultSkin, "KolviEngine.GUIUtility::Internal_GetDefaultSkin(System.Int32)", Ref<System::Object>(int32_t))
    XK_INTERNAL_CALL(get_pixelsPerPoint, "KolviEngine.GUIUtility::get_pixelsPerPoint()", float())
    XK_INTERNAL_CALL(get_guiDepth, "KolviEngine.GUIUtility::get_guiDepth()", int32_t())
    XK_INTERNAL_CALL(set_mouseUsed, "KolviEngine.GUIUtility::set_mouseUsed(System.Boolean)", void(int32_t))
    XK_INTERNAL_CALL(set_textFieldInput, "KolviEngine.GUIUtility::set_textFieldInput(System.Boolean)", void(int32_t))
    XK_INTERNAL_CALL(get_compositionString, "KolviEngine.GUIUtility::get_compositionString()", Ref<System::String>())
    XK_INTERNAL_CALL(get_systemCopyBuffer, "KolviEngine.GUIUtility::get_systemCopyBuffer()", Ref<System::String>())
    XK_INTERNAL_CALL(set_systemCopyBuffer, "KolviEngine.GUIUtility::set_systemCopyBuffer(System.String)", void(Ref<System::String>))
    XK_INTERNAL_CALL(set_compositionCursorPos_Injected, "KolviEngine.GUIUtility::set_compositionCursorPos_Injected(KolviEngine.Vector2&)", void(Vector2*))
    XK_INTERNAL_CALL(Internal_ExitGUI, "KolviEngine.GUIUtility::Internal_ExitGUI()", void())
XK_END_CLASS()

XK_BEGIN_CLASS(KolviEngine::GUIClip, "KolviEngine.IMGUIModule.dll", "KolviEngine", "GUIClip", xk::TA_NotPublic | xk::TA_Sealed)
    XK_METHOD(Push, xk::MA_Assembly)
    XK_METHOD(Pop, xk::MA_Assembly)
    XK_METHOD(get_visibleRect, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(SetMatrix, xk::MA_Assembly)
    XK_METHOD(Internal_Push, xk::MA_Private)
    XK_METHOD(Internal_Pop, xk::MA_Assembly)
XK_INTERNAL_CALLS()
    XK_INTERNAL_CALL(Internal_Push_Injected, "KolviEngine.GUIClip::Internal_Push_Injected(KolviEngine.Rect&,KolviEngine.Vector2&,KolviEngine.Vector2&,System.Boolean)", void(Rect*, Vector2*, Vector2*, int32_t))
    XK_INTERNAL_CALL(Internal_Pop, "KolviEngine.GUIClip::Internal_Pop()", void())
    XK_INTERNAL_CALL(get_visibleRect_Injected, "KolviEngine.GUIClip::get_visibleRect_Injected(KolviEngine.Rect&)", void(Rect*))
    XK_INTERNAL_CALL(SetMatrix_Injected, "KolviEngine.GUIClip::SetMatrix_Injected(KolviEngine.Matrix4x4&)", void(Matrix4x4*))
XK_END_CLASS()
// clang-format on

namespace KolviEngine
{
    using namespace xk::literals;

    // ---- GUIStateObjects ---------------------------------------------------------------
    Ref<System::Object> GUIStateObjects::GetStateObject(Ref<System::Type> t, int32_t controlID)
    {
        // The cache is created on first use. It has one entry per control ID, whatever the class
        // of the state.
        if (s_StateCache.raw() == nullptr)
            s_StateCache = xk::New<xk::Dictionary<int32_t, Ref<System::Object>>>();
        xk::ClassInfo* klass = xk::ClassOfTypeObject(t);
        Ref<System::Object> instance;
        // The class must match exactly. If ID 12 holds a TextEditor and a control asks for another
        // class under 12, a new object replaces the editor and its state is lost. A caller can
        // therefore cast the result to the class it asked for.
        if (s_StateCache->TryGetValue(controlID, instance) && xk::ClassOfObject(instance) == klass)
            return instance;
        // A state class's own parameterless constructor gives its initial values.
        instance = Ref<System::Object>(static_cast<System::Object*>(xk::AllocObject(klass)));
        // Allocation alone does not run a constructor, so it is run here. The object enters the
        // cache only afterwards, so a half-built state is not found by a later call.
        xk_object_construct(instance.raw(), nullptr);
        s_StateCache->set_Item(controlID, instance);
        return instance;
    }

    // ---- GUITargetAttribute ------------------------------------------------------------
    namespace
    {
        // The display mask of the first of the method's own attributes that is exactly a
        // GUITargetAttribute (a subclass of it does not count); -1 when there is none.
        int32_t OwnGUITargetMask(xk::MethodInfo* method)
        {
            xk::AttrInfo* attributes = xk_custom_attrs_from_method(method);
            if (attributes == nullptr)
                return -1;
            // The attribute objects are built before the info they come from is freed. Freeing it
            // ahead of the loop covers both ways out of the function.
            auto all = Ref<xk::Array<Ref<System::Object>>>::FromRaw(xk_custom_attrs_construct(attributes));
            xk_custom_attrs_free(attributes);
            // A null array is tested in the loop condition and leads to -1, like an array without
            // a match. The index stays below the length, which the unchecked access relies on.
            for (int32_t i = 0; all.raw() != nullptr && i < all->get_Length(); ++i)
                if (xk::ClassOfObject(all->at_unchecked(i)) == xk::ClassOf<GUITargetAttribute>())
                    return Ref<GUITargetAttribute>::FromRaw(all->at_unchecked(i).raw())->displayMask;
            return -1;
        }
    } // namespace

    // Finds the display mask declared for a method given by type and name. The result is -1 if the
    // type has no class, the name is null, the method is not found, or no attribute applies.
    int32_t GUITargetAttribute::GetGUITargetAttrValue(Ref<System::Type> type, Ref<System::String> methodName)
    {
        xk::ClassInfo* klass = xk::ClassOfTypeObject(type);
        if (klass == nullptr || methodName.raw() == nullptr)
            return -1;
        const std::string name = xk::Utf8Of(methodName);
        xk::MethodInfo* method = xk_class_find_method(klass, name.c_str(), -1, 1, nullptr);
        if (method == nullptr)
            return -1;
        int32_t mask = OwnGUITargetMask(method);
        // An override without an attribute of its own inherits the one its base method declares.
        if (mask != -1 || (xk_method_get_flags(method) & xk::MA_Virtual) == 0)
            return mask;
        // Walks up from the parent of the class that declares the method, and the nearest base
        // with a mask wins. If B overrides a virtual method of A without an attribute and A's has
        // mask 2, asking for B gives -1 first and then 2. A base method of that name that is not
        // virtual is passed over, as it cannot have been overridden.
        for (xk::ClassInfo* base = xk_class_get_parent(xk_method_get_class(method)); base != nullptr && mask == -1;
             base = xk_class_get_parent(base))
            if (xk::MethodInfo* overridden = xk_class_find_method(base, name.c_str(), -1, 1 | 8, nullptr);
                overridden != nullptr && (xk_method_get_flags(overridden) & xk::MA_Virtual) != 0)
                mask = OwnGUITargetMask(overridden);
        return mask;
    }

    // ---- GUIUtility --------------------------------------------------------------------
    int32_t GUIUtility::GetControlID(int32_t hint, FocusType focus, Rect rect)
    {
        // The rectangle is passed by address; it is this function's own copy and lives until the
        // call returns.
        return XK_CALL(GetControlID_Injected)(hint, int32_t(focus), &rect);
    }
    int32_t GUIUtility::GetControlID(FocusType focus, Rect rect)
    {
        return GetControlID(0, focus, rect);
    }
    int32_t GUIUtility::GetControlID(int32_t hint, FocusType focus)
    {
        return GetControlID(hint, focus, Rect::get_zero());
    }
    int32_t GUIUtility::GetControlID(FocusType focus)
    {
        return GetControlID(0, focus, Rect::get_zero());
    }
    // The hot control is the one that holds the mouse. The value is kept on the native side and
    // read anew each time, with no copy here that could go stale.
    int32_t GUIUtility::get_hotControl()
    {
        return XK_CALL(Internal_GetHotControl)();
    }
    // Setting 0 releases the mouse, as the text field does on MouseUp.
    void GUIUtility::set_hotControl(int32_t value)
    {
        XK_CALL(Internal_SetHotControl)(value);
    }
    int32_t GUIUtility::get_keyboardControl()
    {
        return XK_CALL(Internal_GetKeyboardControl)();
    }
    // Moves keyboard focus to the given ID. A text field compares this value with its own ID to
    // decide whether it takes a key event.
    void GUIUtility::set_keyboardControl(int32_t value)
    {
        XK_CALL(Internal_SetKeyboardControl)(value);
    }
    // Returns the same object for the same ID and class on each call, so callers can keep editing
    // state in it between events.
    Ref<System::Object> GUIUtility::GetStateObject(Ref<System::Type> t, int32_t controlID)
    {
        return GUIStateObjects::GetStateObject(t, controlID);
    }
    Ref<GUISkin> GUIUtility::GetDefaultSkin()
    {
        // Uses the mode stored by the latest BeginGUI, so the answer can differ from one GUI pass
        // to the next.
        Ref<System::Object> skin = XK_CALL(Internal_GetDefaultSkin)(s_SkinMode);
        // The class is compared before the raw pointer is treated as a GUISkin. Any other class, a
        // subclass included, gives null, so callers must be ready for that.
        if (xk::ClassOfObject(skin) != xk::ClassOf<GUISkin>())
            return nullptr;
        return Ref<GUISkin>::FromRaw(skin.raw());
    }
    float GUIUtility::get_pixelsPerPoint()
    {
        return XK_CALL(get_pixelsPerPoint)();
    }
    int32_t GUIUtility::get_guiDepth()
    {
        return XK_CALL(get_guiDepth)();
    }
    void GUIUtility::set_mouseUsed(bool value)
    {
        XK_CALL(set_mouseUsed)(value);
    }
    // The text field sets this to true while it holds keyboard focus.
    void GUIUtility::set_textFieldInput(bool value)
    {
        XK_CALL(set_textFieldInput)(value);
    }
    Ref<System::String> GUIUtility::get_systemCopyBuffer()
    {
        return XK_CALL(get_systemCopyBuffer)();
    }

    void GUIUtility::set_systemCopyBuffer(Ref<System::String> value)
    {
        XK_CALL(set_systemCopyBuffer)(value);
    }

    // The text an input method is still composing. The text field checks it for both null and
    // empty before acting on it.
    Ref<System::String> GUIUtility::get_compositionString()
    {
        return XK_CALL(get_compositionString)();
    }
    void GUIUtility::set_compositionCursorPos(Vector2 value)
    {
        XK_CALL(set_compositionCursorPos_Injected)(&value);
    }
    // Leaves the running GUI code by throwing, so nothing after the call runs.
    // ShouldRethrowException later recognises the exception by its class. Internal_ExitGUI is a
    // different thing: it leaves the native frame and returns normally.
    void GUIUtility::ExitGUI()
    {
        xk::Throw(xk::New<GUIExitException>());
    }
    void GUIUtility::Internal_ExitGUI()
    {
        XK_CALL(Internal_ExitGUI)();
    }
    void GUIUtility::CheckOnGUI()
    {
        // The depth is above 0 only inside a GUI pass, so 0 throws and 1, or a deeper nested pass,
        // is accepted.
        if (get_guiDepth() <= 0)
            xk::Throw(xk::New<System::ArgumentException>(u"You can only call GUI functions from inside OnGUI."_s));
    }
    // Clears what one pass could hand on to the next: the chosen skin, the changed flag and the
    // scroll view states. A control that reports a change therefore reports it for the current
    // pass.
    void GUIUtility::ResetGlobalState()
    {
        GUI::DoSetSkin(nullptr);
        GUI::set_changed(false);
        GUI::ClearScrollViewStates();
    }

    void GUIUtility::BeginGUI(int32_t skinMode, int32_t instanceID, int32_t useGUILayout)
    {
        // Both values are stored before the reset, so any default skin looked up from then on is
        // the one for the new mode.
        s_SkinMode = skinMode;
        s_OriginalID = instanceID;
        ResetGlobalState();
        // Layout is optional: with 0 no layout pass is begun, though the skin, ID and reset above
        // still apply.
        if (useGUILayout != 0)
            GUILayoutUtility::Begin(instanceID);
    }

    void GUIUtility::EndGUI(int32_t layoutType)
    {
        // The native GUI frame is left whatever the layout throws; the exception goes on after.
        try
        {
            Ref<Event> current = Event::get_current();
            // The layout is computed only during the Layout event and only for layout type 1.
            // Other events go straight on to selecting the ID list.
            if (current.raw() != nullptr && current->get_type() == EventType::Layout && layoutType == 1)
                GUILayoutUtility::Layout();
            // Selects the list of the instance that BeginGUI was called with, on every kind of
            // event.
            GUILayoutUtility::SelectIDList(s_OriginalID, false);
            GUIContent::ClearStaticCache();
        }
        catch (...)
        {
            // Each path leaves the native frame once: here after an exception, or below after a
            // normal end. The call below stands outside the try block so that a failure in it
            // cannot lead to a second exit.
            Internal_ExitGUI();
            throw;
        }
        Internal_ExitGUI();
    }

    // Closes the pass after user code threw. The native frame is left first, whatever the
    // exception is; layout is not computed. The result is true only for the exception thrown by
    // ExitGUI, and false for any other.
    bool GUIUtility::EndGUIFromException(Ref<System::Exception> exception)
    {
        Internal_ExitGUI();
        return ShouldRethrowException(exception);
    }
    bool GUIUtility::EndContainerGUIFromException(Ref<System::Exception>)
    {
        return false;
    }
    bool GUIUtility::ProcessEvent(int32_t, void*)
    {
        return false;
    }
    void GUIUtility::MarkGUIChanged() {}
    void GUIUtility::TakeCapture() {}
    void GUIUtility::RemoveCapture() {}

    bool GUIUtility::ShouldRethrowException(Ref<System::Exception> exception)
    {
        return IsExitGUIException(exception);
    }

    // Tells whether the exception came from ExitGUI, looking through reflection wrappers. Two
    // nested TargetInvocationExceptions around a GUIExitException take two turns of the loop and
    // give true. A wrapper with nothing inside stops the loop and gives false, as does null.
    bool GUIUtility::IsExitGUIException(Ref<System::Exception> exception)
    {
        // The reflection-invocation wrapper is known by name: no class of it is declared here.
        while (exception.raw() != nullptr &&
               System::String::op_Equality(xk::ClassNameString(xk::ClassOfObject(exception)),
                                           u"System.Reflection.TargetInvocationException"_s) &&
               exception->get_InnerException().raw() != nullptr)
            exception = exception->get_InnerException();
        // An exact class comparison is enough, because GUIExitException is registered as sealed.
        return exception.raw() != nullptr && xk::ClassOfObject(exception) == xk::ClassOf<GUIExitException>();
    }

    // ---- GUIClip -----------------------------------------------------------------------
    void GUIClip::Push(Rect screenRect, Vector2 scrollOffset, Vector2 renderOffset, bool resetOffset)
    {
        Internal_Push(screenRect, scrollOffset, renderOffset, resetOffset);
    }
    void GUIClip::Internal_Push(Rect screenRect, Vector2 scrollOffset, Vector2 renderOffset, bool resetOffset)
    {
        XK_CALL(Internal_Push_Injected)(&screenRect, &scrollOffset, &renderOffset, resetOffset);
    }
    // Removes the area pushed last, so a Pop without its Push would take away the clip of an
    // enclosing group.
    void GUIClip::Pop()
    {
        Internal_Pop();
    }
    void GUIClip::Internal_Pop()
    {
        XK_CALL(Internal_Pop)();
    }
    Rect GUIClip::get_visibleRect()
    {
        Rect r;
        // The native side writes the result through the pointer, since the struct is not returned
        // directly.
        XK_CALL(get_visibleRect_Injected)(&r);
        return r;
    }
    void GUIClip::SetMatrix(Matrix4x4 m)
    {
        // Passes the address of the local copy, so the caller's matrix cannot be changed by the
        // call.
        XK_CALL(SetMatrix_Injected)(&m);
    }
} // namespace KolviEngine
