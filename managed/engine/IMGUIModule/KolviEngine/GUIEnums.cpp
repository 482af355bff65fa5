#include "KolviEngine/GUIEnums.h"

#include "xk/register.h"

// clang-format off
XK_BEGIN_ENUM(KolviEngine::EventType, "KolviEngine.IMGUIModule.dll", "KolviEngine", "EventType", xk::TA_Public)
    XK_ENUM_VALUE(MouseDown) XK_ENUM_VALUE(MouseUp) XK_ENUM_VALUE(MouseMove) XK_ENUM_VALUE(MouseDrag)
    XK_ENUM_VALUE(KeyDown) XK_ENUM_VALUE(KeyUp) XK_ENUM_VALUE(ScrollWheel) XK_ENUM_VALUE(Repaint)
    XK_ENUM_VALUE(Layout) XK_ENUM_VALUE(DragUpdated) XK_ENUM_VALUE(DragPerform) XK_ENUM_VALUE(Ignore)
    XK_ENUM_VALUE(Used) XK_ENUM_VALUE(ValidateCommand) XK_ENUM_VALUE(ExecuteCommand) XK_ENUM_VALUE(DragExited)
    XK_ENUM_VALUE(ContextClick) XK_ENUM_VALUE(MouseEnterWindow) XK_ENUM_VALUE(MouseLeaveWindow)
XK_END_CLASS()
XK_BEGIN_ENUM(KolviEngine::EventModifiers, "KolviEngine.IMGUIModule.dll", "KolviEngine", "EventModifiers", xk::TA_Public)
    XK_ENUM_VALUE(None) XK_ENUM_VALUE(Shift) XK_ENUM_VALUE(Control) XK_ENUM_VALUE(Alt) XK_ENUM_VALUE(Command)
    XK_ENUM_VALUE(Numeric) XK_ENUM_VALUE(CapsLock) XK_ENUM_VALUE(FunctionKey)
XK_END_CLASS()
XK_BEGIN_ENUM(KolviEngine::FocusType, "KolviEngine.IMGUIModule.dll", "KolviEngine", "FocusType", xk::TA_Public)
    XK_ENUM_VALUE(Keyboard) XK_ENUM_VALUE(Passive)
XK_END_CLASS()
XK_BEGIN_ENUM(KolviEngine::ScaleMode, "KolviEngine.IMGUIModule.dll", "KolviEngine", "ScaleMode", xk::TA_Public)
    XK_ENUM_VALUE(StretchToFill) XK_ENUM_VALUE(ScaleAndCrop) XK_ENUM_VALUE(ScaleToFit)
XK_END_CLASS()
XK_BEGIN_ENUM(KolviEngine::ImagePosition, "KolviEngine.IMGUIModule.dll", "KolviEngine", "ImagePosition", xk::TA_Public)
    XK_ENUM_VALUE(ImageLeft) XK_ENUM_VALUE(ImageAbove) XK_ENUM_VALUE(ImageOnly) XK_ENUM_VALUE(TextOnly)
XK_END_CLASS()
XK_BEGIN_ENUM(KolviEngine::TextClipping, "KolviEngine.IMGUIModule.dll", "KolviEngine", "TextClipping", xk::TA_Public)
    XK_ENUM_VALUE(Overflow) XK_ENUM_VALUE(Clip)
XK_END_CLASS()
    // clang-format on
