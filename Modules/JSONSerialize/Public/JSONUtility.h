#pragma once
// Native side of the managed JSON utility: a managed object's serialized fields as JSON
// text and back. Each call makes its own reader or writer and destroys it before it
// returns; nothing is kept between calls except the managed classes' command lists.
//
// Failure: text that does not parse gives "JSON parse error: <message>", a root that is
// not an object "JSON must represent an object type."; nothing is read then. The managed
// caller receives these as argument exceptions (FromJson); the other entries report the
// text through `error`.
//
// Threading: the managed caller's thread; no locks.

#include "Runtime/Core/Containers/String.h"
#include "Runtime/ScriptingBackend/ScriptingTypes.h"

#include <cstdint>

class JSONRead;

namespace JSONUtility
{
    // The JSON text of the object's serialized fields (pretty: four-space indentation);
    // empty for a null object.
    core::string ToJson(ScriptingObjectPtr object, bool prettyPrint);
    void WriteObject(ScriptingObjectPtr object, core::string& result, bool prettyPrint, uint32_t extraOptions);

    // Fills `objectToOverwrite`, or a new object of `klass` made by its parameterless
    // constructor, from the text. On failure returns null and stores an argument exception
    // carrying the message in `exception`.
    ScriptingObjectPtr FromJson(core::string_ref text, ScriptingObjectPtr objectToOverwrite, ScriptingClassPtr klass,
                                ScriptingExceptionPtr* exception);
    // A new object of the class filled from the text, or null (with `error` set).
    ScriptingObjectPtr FromJsonNew(char* text, ScriptingClassPtr klass, core::string& error, uint32_t options);
    // Members present in the text replace the object's field values, the others keep
    // theirs; false (with `error` set) when nothing could be read.
    bool FromJsonOverwrite(char* text, ScriptingObjectPtr object, core::string& error, uint32_t options);

    // A reader parsing `text` in situ (the text must be NUL-terminated, writable and
    // outlive the reader), or null with `error` set. Free with DestroyReader.
    JSONRead* CreateReader(char* text, core::string& error, uint32_t options);
    void DestroyReader(JSONRead* reader);
} // namespace JSONUtility
