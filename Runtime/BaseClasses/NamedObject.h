#pragma once
// NamedObject: an Object with a name. The name is transferred as "m_Name"
// ("string") before the fields of every subclass.

#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/BaseClasses/ObjectDefines.h"
#include "Runtime/Core/Containers/String.h"

class NamedObject : public Object
{
    DECLARE_OBJECT_CLASS(NamedObject, Object)

  public:
    NamedObject(MemLabelId label, ObjectCreationMode mode);

    const char* GetName() const override { return m_Name.c_str(); }
    // Replaces the name when the text differs.
    void SetName(const char* name) override;

    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        Super::Transfer(transfer);
        // 0x80001: shown read-only; the name is also the object's identity in tools.
        transfer.Transfer(m_Name, "m_Name", TransferMetaFlags(0x80001));
    }

  protected:
    ~NamedObject() override;

    core::string m_Name;
};
