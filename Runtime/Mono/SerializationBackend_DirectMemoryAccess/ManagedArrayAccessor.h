#pragma once
// Access to the contents of an array field (T[]) or a generic list field (List<T>) as the
// pair {managed array, count}: for an array field its array and length, for a list its
// items array and size. The pair's count is -1 when the field holds nothing.
//
// Built on the stack by an array executor for one command and one holder. Store writes a
// pair back: the array into the field, or into the list's items field together with the
// list's size (the list's version is bumped), and the list object into the holder's field.

#include "Runtime/Mono/SerializationBackend_DirectMemoryAccess/SerializationCommands.h"

class ManagedArrayAccessor
{
  public:
    ManagedArrayAccessor(const SerializationCommand& command, const CommandExecutionContext& context);

    bool HasHolder() const { return m_Field != nullptr; }
    bool IsList() const { return m_IsList; }
    ScriptingClassPtr GetElementClass() const { return m_ElementClass; }

    // The field's pair. A null list field gives a new list (its parameterless constructor
    // run, not yet stored) when `createMissingList` is set, and count -1 otherwise.
    ManagedArrayRef Read(bool createMissingList);
    // Nothing without a holder or for a count of -1.
    void Store(const ManagedArrayRef& elements);

  private:
    uint8_t* m_Field = nullptr;
    ScriptingClassPtr m_FieldClass = nullptr;
    ScriptingClassPtr m_ElementClass = nullptr;
    bool m_IsList = false;
    ScriptingObjectPtr m_List = nullptr;
};
