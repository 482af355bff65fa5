#include "Runtime/BaseClasses/NamedObject.h"

#include <cstring>

IMPLEMENT_REGISTER_CLASS_ABSTRACT(NamedObject, "NamedObject", kPersistentTypeID_NamedObject)

NamedObject::NamedObject(MemLabelId label, ObjectCreationMode mode) : Object(label, mode), m_Name(label) {}

NamedObject::~NamedObject() = default;

void NamedObject::SetName(const char* name)
{
    if (name == nullptr)
        name = "";
    if (std::strcmp(m_Name.c_str(), name) != 0)
        m_Name = name;
}
