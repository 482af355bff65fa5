/*
 * Registers the abstract element class once; a repeated call finds the type registered and returns
 * early.
 */
#include "Runtime/Camera/RenderLayers/GUIElement.h"

IMPLEMENT_REGISTER_CLASS_ABSTRACT(GUIElement, "GUIElement", 133)

GUIElement::GUIElement(MemLabelId label, ObjectCreationMode mode) : Behaviour(label, mode) {}

GUIElement::~GUIElement() = default;

void RegisterGUIElementClass()
{
    if (TypeOf<GUIElement>()->IsRegistered())
        return;
    RegisterClass_GUIElement();
}
