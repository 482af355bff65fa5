/*
 * Gives the transfer code one view of an array field and a List field: a backing array plus an
 * element count. Read fetches that pair and remembers the list object it came from; Store writes a
 * pair back, reusing the remembered list. For a list, calling Read first is what lets Store keep
 * the existing object.
 */
#include "Runtime/Mono/SerializationBackend_DirectMemoryAccess/ManagedArrayAccessor.h"

#include "Runtime/Mono/SerializationBackend_DirectMemoryAccess/ManagedTransferConversions.h"
#include "Runtime/ScriptingBackend/Xenkap/ScriptingApi_Xenkap.h"

namespace
{
    // An offset of -1 marks a field the class does not have; Read and Store need items and size,
    // while version is optional.
    struct ListFields
    {
        int32_t items = -1;
        int32_t size = -1;
        int32_t version = -1;
    };

    ListFields ListFieldsOf(ScriptingClassPtr listClass)
    {
        ListFields fields;
        if (ScriptingFieldPtr items = ScriptingClassGetListItemsField(listClass))
            fields.items = ScriptingFieldGetOffset(items);
        if (ScriptingFieldPtr size = ScriptingClassGetField(listClass, "_size"))
            fields.size = ScriptingFieldGetOffset(size);
        if (ScriptingFieldPtr version = ScriptingClassGetField(listClass, "_version"))
            fields.version = ScriptingFieldGetOffset(version);
        return fields;
    }

    template <class T> T& At(ScriptingObjectPtr object, int32_t offset)
    {
        return *reinterpret_cast<T*>(static_cast<uint8_t*>(object) + offset);
    }
} // namespace

ManagedArrayAccessor::ManagedArrayAccessor(const SerializationCommand& command, const CommandExecutionContext& context)
    : m_Field(context.FieldAddress(command.field.offset)), m_FieldClass(command.field.fieldClass),
      m_ElementClass(command.valueClass), m_IsList(ScriptingClassIsGenericList(command.field.fieldClass))
{
}

ManagedArrayRef ManagedArrayAccessor::Read(bool createMissingList)
{
    ManagedArrayRef elements;
    if (m_Field == nullptr)
        return elements;
    ScriptingObjectPtr held = *reinterpret_cast<ScriptingObjectPtr*>(m_Field);
    if (!m_IsList)
    {
        if (held != nullptr)
        {
            elements.array = held;
            elements.count = ScriptingArrayLength(held);
        }
        return elements;
    }
    if (held == nullptr)
    {
        if (!createMissingList)
            return elements;
        // The new list is only remembered here; the managed field stays null until Store writes
        // it.
        held = ManagedTransfer::CreateObjectWithDefaultConstructor(m_FieldClass);
        if (held == nullptr)
            return elements;
    }
    m_List = held;
    const ListFields fields = ListFieldsOf(m_FieldClass);
    if (fields.items < 0 || fields.size < 0)
        return elements;
    elements.array = At<ScriptingObjectPtr>(held, fields.items);
    const int32_t capacity = ScriptingArrayLength(elements.array);
    const int32_t size = At<int32_t>(held, fields.size);
    // A list whose size disagrees with its items array is read as far as the array goes.
    elements.count = size < 0 ? 0 : (size > capacity ? capacity : size);
    return elements;
}

void ManagedArrayAccessor::Store(const ManagedArrayRef& elements)
{
    if (m_Field == nullptr || elements.count < 0)
        return;
    if (!m_IsList)
    {
        // For a plain array the count is not used, because the array's own length is the element
        // count.
        ScriptingStoreRef(reinterpret_cast<void**>(m_Field), elements.array);
        return;
    }
    if (m_List == nullptr)
        m_List = ManagedTransfer::CreateObjectWithDefaultConstructor(m_FieldClass);
    const ListFields fields = ListFieldsOf(m_FieldClass);
    if (m_List == nullptr || fields.items < 0 || fields.size < 0)
        return;
    // The list object is filled in place, so other references to the same list see the new
    // elements too.
    ScriptingStoreRef(reinterpret_cast<void**>(&At<ScriptingObjectPtr>(m_List, fields.items)), elements.array);
    const int32_t capacity = ScriptingArrayLength(elements.array);
    // The size never exceeds the backing array: a count of 5 with 3 slots is stored as 3.
    At<int32_t>(m_List, fields.size) = elements.count < capacity ? elements.count : capacity;
    // List enumerators compare this number, so raising it makes one started before the store fail
    // instead of walking replaced items.
    if (fields.version >= 0)
        ++At<int32_t>(m_List, fields.version);
    // Written last, so a newly created list reaches the field with its items and size already set.
    ScriptingStoreRef(reinterpret_cast<void**>(m_Field), m_List);
}
