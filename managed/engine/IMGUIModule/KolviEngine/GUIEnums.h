#pragma once
// The numbers of the immediate-mode GUI (image "KolviEngine.IMGUIModule.dll"): event types,
// modifier flags, focus kinds, texture scale modes and content placement. The values are
// stored in native event and style records, so they are fixed.

#include "xk/object.h"

#include <cstdint>

namespace KolviEngine
{
    enum class EventType : int32_t
    {
        MouseDown = 0,
        MouseUp = 1,
        MouseMove = 2,
        MouseDrag = 3,
        KeyDown = 4,
        KeyUp = 5,
        ScrollWheel = 6,
        Repaint = 7,
        Layout = 8,
        DragUpdated = 9,
        DragPerform = 10,
        Ignore = 11,
        Used = 12,
        ValidateCommand = 13,
        ExecuteCommand = 14,
        DragExited = 15,
        ContextClick = 16,
        MouseEnterWindow = 20,
        MouseLeaveWindow = 21,
    };

    enum class EventModifiers : int32_t
    {
        None = 0,
        Shift = 1,
        Control = 2,
        Alt = 4,
        Command = 8,
        Numeric = 16,
        CapsLock = 32,
        FunctionKey = 64,
    };

    enum class FocusType : int32_t
    {
        Keyboard = 1,
        Passive = 2,
    };

    enum class ScaleMode : int32_t
    {
        StretchToFill = 0,
        ScaleAndCrop = 1,
        ScaleToFit = 2,
    };

    enum class ImagePosition : int32_t
    {
        ImageLeft = 0,
        ImageAbove = 1,
        ImageOnly = 2,
        TextOnly = 3,
    };

    enum class TextClipping : int32_t
    {
        Overflow = 0,
        Clip = 1,
    };
} // namespace KolviEngine

XK_ENUM_DECL(KolviEngine::EventType)
XK_ENUM_DECL(KolviEngine::EventModifiers)
XK_ENUM_DECL(KolviEngine::FocusType)
XK_ENUM_DECL(KolviEngine::ScaleMode)
XK_ENUM_DECL(KolviEngine::ImagePosition)
XK_ENUM_DECL(KolviEngine::TextClipping)
