#pragma once
// Managed objects through the JSON back ends. The managed-field transfer builds, once per
// managed class, one command list per back end (the JSON reader is back end 9, the writer
// back end 8); these entries run a class's list against a reader's current node or a
// writer's current value, one member per serialized field, in the list's order.
//
// Serialize-by-reference fields hold only an id in the text; the objects they refer to are
// written once each, with their class, in a member "references" after the top-level
// fields (ids in order of first appearance, entries named by 8 uppercase hexadecimal
// digits, closed by an "EndOfObjectListMarker" entry). Reading creates each referenced
// object without running a constructor, fills it from its "data" and stores it into every
// field and array slot that named its id.
//
// Threading: the thread that owns the reader or writer; managed code runs there.
// Failure: what the reader and writer do for every field (missing members keep their
// values, wrong kinds convert or log "Unexpected node type."); a referenced object whose
// class no longer exists reads as null.

#include "Runtime/ScriptingBackend/ScriptingTypes.h"

class JSONRead;
class JSONWrite;
struct TransferFunctionScriptingTraits;

// Fills the object's serialized fields from the reader's current node, then the
// referenced objects of its serialize-by-reference fields.
void ReadManagedObjectFromJSON(JSONRead& reader, ScriptingObjectPtr object, ScriptingClassPtr klass);
// Adds the object's serialized fields to the writer's current value, then "references"
// when any serialize-by-reference field was met.
void WriteManagedObjectToJSON(JSONWrite& writer, ScriptingObjectPtr object, ScriptingClassPtr klass);

// The JSON back ends' traits tables (allocated under the Serialization label).
TransferFunctionScriptingTraits* BuildJSONReadTraits();
TransferFunctionScriptingTraits* BuildJSONWriteTraits();
