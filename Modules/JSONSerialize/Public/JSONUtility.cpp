/*
 * Turns a managed object into JSON text, and fills one from text, by handing a JSONWrite or a
 * JSONRead to the managed transfer code. Writing goes from ToJson through WriteObject. Reading
 * goes from FromJson into one of two paths, and both get their reader from CreateReader and give
 * it back to DestroyReader. Failures travel up as a message in a string, which FromJson turns into
 * an exception object.
 */
#include "Modules/JSONSerialize/Public/JSONUtility.h"

#include "Modules/JSONSerialize/ManagedJSONTransfer.h"
#include "Modules/JSONSerialize/Public/JSONRead.h"
#include "Modules/JSONSerialize/Public/JSONWrite.h"
#include "Runtime/Mono/SerializationBackend_DirectMemoryAccess/ManagedTransferConversions.h"
#include "Runtime/Scripting/ScriptingExceptions.h"
#include "Runtime/ScriptingBackend/Xenkap/ScriptingApi_Xenkap.h"
#include "Runtime/Utilities/Word.h"

namespace JSONUtility
{
    void WriteObject(ScriptingObjectPtr object, core::string& result, bool prettyPrint, uint32_t extraOptions)
    {
        // A null object leaves result as it was; ToJson passes a fresh string, so its caller gets
        // an empty one.
        if (object == nullptr)
            return;
        JSONWrite writer(extraOptions | kJSONOptionScriptUtility);
        WriteManagedObjectToJSON(writer, object, ScriptingObjectGetClass(object));
        writer.OutputToString(result, prettyPrint);
    }

    core::string ToJson(ScriptingObjectPtr object, bool prettyPrint)
    {
        core::string result;
        WriteObject(object, result, prettyPrint, 0);
        return result;
    }

    JSONRead* CreateReader(char* text, core::string& error, uint32_t options)
    {
        JSONRead* reader = KOLVI_NEW(JSONRead, kMemTempAlloc)(text, options | kJSONOptionScriptUtility, kMemDefault,
                                                              JSONParseMode::kInSitu);
        if (reader->HasParseError())
        {
            // Both failure paths free the reader here, after the message has been taken, so a
            // caller owns only a reader that was returned.
            error = Format("JSON parse error: %s", JSONRead::GetParseErrorMessage(reader->GetParseErrorCode()));
            DestroyReader(reader);
            return nullptr;
        }
        if (!reader->IsRootObject())
        {
            error = "JSON must represent an object type.";
            DestroyReader(reader);
            return nullptr;
        }
        return reader;
    }

    void DestroyReader(JSONRead* reader)
    {
        // The label has to match the one CreateReader allocates with.
        KOLVI_DELETE(reader, kMemTempAlloc);
    }

    ScriptingObjectPtr FromJsonNew(char* text, ScriptingClassPtr klass, core::string& error, uint32_t options)
    {
        // The text is parsed before the object is made, so text that is refused never runs a
        // constructor of the class.
        JSONRead* reader = CreateReader(text, error, options);
        if (reader == nullptr)
            return nullptr;
        // A constructor that throws is logged; the object is filled all the same.
        ScriptingObjectPtr object = ManagedTransfer::CreateObjectWithDefaultConstructor(klass);
        ReadManagedObjectFromJSON(*reader, object, klass);
        DestroyReader(reader);
        return object;
    }

    bool FromJsonOverwrite(char* text, ScriptingObjectPtr object, core::string& error, uint32_t options)
    {
        // The object's own class decides which fields are read; FromJson's klass argument plays no
        // part on this path.
        ScriptingClassPtr klass = ScriptingObjectGetClass(object);
        JSONRead* reader = CreateReader(text, error, options);
        if (reader == nullptr)
            return false;
        ReadManagedObjectFromJSON(*reader, object, klass);
        DestroyReader(reader);
        return true;
    }

    ScriptingObjectPtr FromJson(core::string_ref text, ScriptingObjectPtr objectToOverwrite, ScriptingClassPtr klass,
                                ScriptingExceptionPtr* exception)
    {
        // The in-situ parse decodes strings inside this copy; the caller's text stays as it is.
        core::string copy(text, kMemTempAlloc);
        core::string error;
        ScriptingObjectPtr result = nullptr;
        if (objectToOverwrite != nullptr)
        {
            if (FromJsonOverwrite(copy.data(), objectToOverwrite, error, 0))
                result = objectToOverwrite;
        }
        else
            result = FromJsonNew(copy.data(), klass, error, 0);
        // Both paths fill error only when CreateReader fails, so an empty string here means that
        // the object was filled.
        if (!error.empty())
        {
            if (exception != nullptr)
                *exception = Scripting::CreateArgumentException("%s", error.c_str());
            return nullptr;
        }
        return result;
    }
} // namespace JSONUtility
