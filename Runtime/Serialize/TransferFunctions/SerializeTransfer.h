/*
 * Joins the two halves of the transfer system: a field list written once as a Transfer template,
 * and the five back ends that can run it. TransferForward.h gives class headers the back ends by
 * name only, while a Transfer body calls their members, so the .cpp holding that body needs the
 * complete types pulled in here. Engine objects use the first macro and are reached through
 * virtual calls; plain value types use the second and are reached by direct template calls.
 */
#pragma once
// Include in the .cpp that defines a Transfer template: every back end plus the macros
// that instantiate the template for all of them.

#include "Runtime/Serialize/TransferFunctions/BinaryStreamRead.h"
#include "Runtime/Serialize/TransferFunctions/BinaryStreamWrite.h"
#include "Runtime/Serialize/TransferFunctions/RemapPPtrTransfer.h"
#include "Runtime/Serialize/TransferFunctions/SafeBinaryRead.h"
#include "Runtime/Serialize/TransferFunctions/TransferForward.h"
#include "Runtime/Serialize/TransferFunctions/TypeTreeBuilder.h"

// Defines the five overrides that DECLARE_OBJECT_SERIALIZE or the root macro declares. The bodies
// look the same, but the parameter's static type picks a different Transfer instantiation in each.
// Name lookup finds the Transfer that Class itself declares, so base class fields are visited only
// if that template calls the base's one. Use it in a single .cpp, since the functions are not
// inline.
#define IMPLEMENT_OBJECT_SERIALIZE(Class)                                                                              \
    void Class::VirtualRedirectTransfer(BinaryStreamWrite& transfer)                                                   \
    {                                                                                                                  \
        Transfer(transfer);                                                                                            \
    }                                                                                                                  \
    void Class::VirtualRedirectTransfer(BinaryStreamRead& transfer)                                                    \
    {                                                                                                                  \
        Transfer(transfer);                                                                                            \
    }                                                                                                                  \
    void Class::VirtualRedirectTransfer(RemapPPtrTransfer& transfer)                                                   \
    {                                                                                                                  \
        Transfer(transfer);                                                                                            \
    }                                                                                                                  \
    void Class::VirtualRedirectTransfer(TypeTreeBuilder& transfer)                                                     \
    {                                                                                                                  \
        Transfer(transfer);                                                                                            \
    }                                                                                                                  \
    void Class::VirtualRedirectTransfer(SafeBinaryRead& transfer)                                                      \
    {                                                                                                                  \
        Transfer(transfer);                                                                                            \
    }

// Place it after the Transfer definition: an explicit instantiation needs the body at that point.
// Other .cpp files that see just the declaration then link against these five functions.
#define INSTANTIATE_TEMPLATE_TRANSFER(Type)                                                                            \
    template void Type::Transfer(BinaryStreamWrite&);                                                                  \
    template void Type::Transfer(BinaryStreamRead&);                                                                   \
    template void Type::Transfer(RemapPPtrTransfer&);                                                                  \
    template void Type::Transfer(TypeTreeBuilder&);                                                                    \
    template void Type::Transfer(SafeBinaryRead&);
