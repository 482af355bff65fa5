#pragma once
// What the class tables of the UI library's .cpp files use: the registration macros,
// the attributes they attach (serialized fields and their former names, required and
// single components, menu entries, tooltips, obsolete members) and string literals.
// Included by .cpp files only.

#include "KolviEngine/ComponentAttributes.h"
#include "KolviEngine/InspectorAttributes.h"
#include "KolviEngine/SerializationAttributes.h"
#include "xk/attributes.h"
#include "xk/format.h"
#include "xk/register.h"
#include "xk/string.h"

using namespace xk::literals;
using KolviEngine::Serialization::FormerlySerializedAsAttribute;

// A serialized private field, optionally also read under older names.
#define KOLVI_UI_SERIALIZED XK_ATTRS(XK_ATTR(KolviEngine::SerializeField))
// A serialized number the inspector edits between lo and hi.
#define KOLVI_UI_SERIALIZED_RANGE(lo, hi)                                                                              \
    XK_ATTRS(XK_ATTR(KolviEngine::SerializeField), XK_ATTR(KolviEngine::RangeAttribute, lo, hi))
#define KOLVI_UI_FORMERLY(old)                                                                                         \
    XK_ATTRS(XK_ATTR(KolviEngine::SerializeField), XK_ATTR(FormerlySerializedAsAttribute, old))
#define KOLVI_UI_FORMERLY2(old1, old2)                                                                                 \
    XK_ATTRS(XK_ATTR(KolviEngine::SerializeField), XK_ATTR(FormerlySerializedAsAttribute, old1),                       \
             XK_ATTR(FormerlySerializedAsAttribute, old2))
#define KOLVI_UI_MENU(path) XK_ATTR(KolviEngine::ComponentMenuAttribute, path)
#define KOLVI_UI_MENU_ORDER(path, order) XK_ATTR(KolviEngine::ComponentMenuAttribute, path, order)
#define KOLVI_UI_REQUIRES(T) XK_ATTR(KolviEngine::RequireComponent, xk::TypeOf<T>())
#define KOLVI_UI_SINGLE XK_ATTR(KolviEngine::DisallowMultipleComponent)
#define KOLVI_UI_OBSOLETE(text) XK_ATTRS(XK_ATTR(System::ObsoleteAttribute, text))
// A member whose use is an error, not a warning.
#define KOLVI_UI_OBSOLETE_ERROR(text) XK_ATTRS(XK_ATTR(System::ObsoleteAttribute, text, true))

// The class-table entries of the canvas interfaces a class implements, in the interfaces'
// order: ICanvasElement, and ILayoutElement.
#define KOLVI_UI_CANVAS_ELEMENT_METHODS                                                                                \
    XK_METHOD(Rebuild, xk::MA_Public | xk::MA_Virtual)                                                                 \
    XK_METHOD(LayoutComplete, xk::MA_Public | xk::MA_Virtual)                                                          \
    XK_METHOD(GraphicUpdateComplete, xk::MA_Public | xk::MA_Virtual)                                                   \
    XK_METHOD(get_transform, xk::MA_Public | xk::MA_Virtual | xk::MA_SpecialName)                                      \
    XK_METHOD(IsDestroyed, xk::MA_Public | xk::MA_Virtual)
#define KOLVI_UI_LAYOUT_ELEMENT_METHODS                                                                                \
    XK_METHOD(CalculateLayoutInputHorizontal, xk::MA_Public | xk::MA_Virtual)                                          \
    XK_METHOD(CalculateLayoutInputVertical, xk::MA_Public | xk::MA_Virtual)                                            \
    XK_METHOD(get_minWidth, xk::MA_Public | xk::MA_Virtual | xk::MA_SpecialName)                                       \
    XK_METHOD(get_preferredWidth, xk::MA_Public | xk::MA_Virtual | xk::MA_SpecialName)                                 \
    XK_METHOD(get_flexibleWidth, xk::MA_Public | xk::MA_Virtual | xk::MA_SpecialName)                                  \
    XK_METHOD(get_minHeight, xk::MA_Public | xk::MA_Virtual | xk::MA_SpecialName)                                      \
    XK_METHOD(get_preferredHeight, xk::MA_Public | xk::MA_Virtual | xk::MA_SpecialName)                                \
    XK_METHOD(get_flexibleHeight, xk::MA_Public | xk::MA_Virtual | xk::MA_SpecialName)                                 \
    XK_METHOD(get_layoutPriority, xk::MA_Public | xk::MA_Virtual | xk::MA_SpecialName)
