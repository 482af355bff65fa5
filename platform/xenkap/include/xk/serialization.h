#pragma once
// The class library's binary object serializer: an object graph as bytes and back, as the
// runtime's field records describe it.
//
// What a graph may hold: null, strings, single-dimension arrays, boxed primitives, enums
// and structs, and objects of classes marked serializable (TA_Serializable on the class and
// on every class it derives from, System.Object aside). Their instance fields are written in
// declaration order, the base class's first; fields marked not serialized are skipped (and
// read back as the class's raw construction leaves them). A reference met twice is written
// once, so shared objects stay shared and cycles close. Refused, with
// System.Runtime.Serialization.SerializationException: a class not marked serializable,
// delegates, pointer-sized integers, classes with a finalizer, and classes that cannot be
// found again by their image and name (generic instantiations, nested classes).
//
// Reading trusts nothing in the bytes: every length is bounded by what is left, every class
// is looked up by name and must be one a writer could have written, every reference must
// fit the field, array slot or box it lands in, bools are 0 or 1, nesting is bounded, and
// any mismatch is a SerializationException (no object of the graph is handed out). Objects
// are raw-constructed (no managed constructor runs) and then filled.
//
// The bytes start with "KXBF" and a version; they are meant for the same build to read back.
// Thread: any attached thread.

#include "xk/exception.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace System::Runtime::Serialization
{
    XK_DECLARE_EXCEPTION(SerializationException, SystemException)
} // namespace System::Runtime::Serialization

namespace xk
{
    // Whether objects of exactly this class can be written (their fields may still hold
    // what cannot).
    bool IsSerializableClass(ClassInfo* klass);
    std::vector<uint8_t> SerializeGraph(Ref<System::Object> root);
    Ref<System::Object> DeserializeGraph(const uint8_t* bytes, size_t size);
    // True when the bytes start as a serialized graph does (a quick look, no parsing).
    bool StartsAsSerializedGraph(const uint8_t* bytes, size_t size);
} // namespace xk
