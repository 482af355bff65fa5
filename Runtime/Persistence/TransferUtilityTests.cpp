#include "Runtime/Persistence/TransferUtility.h"

#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/BaseClasses/ObjectDefines.h"
#include "Runtime/BaseClasses/ObjectModelRegistration.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace
{
    class TransferUtilityPair : public NamedObject
    {
        DECLARE_OBJECT_CLASS(TransferUtilityPair, NamedObject)
        DECLARE_OBJECT_SERIALIZE()
      public:
        TransferUtilityPair(MemLabelId label, ObjectCreationMode mode) : NamedObject(label, mode) {}
        int32_t m_First = 0;
        int32_t m_Second = 0;
    };
    template <class TransferFunction> void TransferUtilityPair::Transfer(TransferFunction& transfer)
    {
        Super::Transfer(transfer);
        TRANSFER(m_First);
        TRANSFER(m_Second);
    }
    IMPLEMENT_REGISTER_CLASS(TransferUtilityPair, "TransferUtilityPair", 29031)
    IMPLEMENT_OBJECT_SERIALIZE(TransferUtilityPair)

    std::vector<std::string> s_TransferUtilityLog;
    void RecordTransferUtilityLog(const LogEntry& entry, LogType, bool)
    {
        s_TransferUtilityLog.push_back(entry.message);
    }

    struct ReadCase
    {
        const char* name;
        int extraBytes; // negative: the array is cut short
        std::vector<std::string> errors;
        int32_t first;
    };

    TEST(TransferUtilityBytes, ReadingBackReportsOnlyAShortArray)
    {
        RegisterObjectModelClasses();
        RegisterClass_TransferUtilityPair();
        const ReadCase cases[] = {
            {"exact", 0, {}, 7},
            {"longer", 16, {}, 7},
            // No file is read: the reader's damaged-file message would tell the user to remove one.
            {"short", -2, {"Error while reading serialized data."}, 7},
            {"empty", -1000, {"Error while reading serialized data."}, 0},
        };
        for (const ReadCase& c : cases)
        {
            SCOPED_TRACE(c.name);
            TransferUtilityPair* source = Object::Produce<TransferUtilityPair>();
            source->SetName("pair");
            source->m_First = 7;
            source->m_Second = 9;
            std::vector<uint8_t> bytes;
            WriteObjectToVector(*source, bytes);
            if (c.extraBytes >= 0)
                bytes.resize(bytes.size() + size_t(c.extraBytes), 0xEE);
            else
                bytes.resize(size_t(std::max<int>(0, int(bytes.size()) + c.extraBytes)));

            TransferUtilityPair* copy = Object::Produce<TransferUtilityPair>();
            s_TransferUtilityLog.clear();
            {
                ScopedLogCallback capture(&RecordTransferUtilityLog);
                ReadObjectFromVector(*copy, bytes);
            }
            EXPECT_EQ(s_TransferUtilityLog, c.errors);
            EXPECT_EQ(copy->m_First, c.first);
            if (c.errors.empty())
            {
                EXPECT_EQ(copy->m_Second, 9);
            }
            Object::DestroyAndFree(source);
            Object::DestroyAndFree(copy);
        }
    }
} // namespace
