/*
 * Turns instance IDs into live objects and converts them to and from stored file and path IDs.
 * Both lookups try the instance-ID map first and fall back on PersistentObjectLoadService, so an
 * object already in memory is handed back without a load. The conversions forward to the
 * persistent manager's converters and answer for the null reference themselves.
 */
#include "Runtime/BaseClasses/PPtr.h"

#include "Runtime/Serialize/SerializeTraits.h"

Object* ReadObjectFromPersistentManager(int32_t instanceID)
{
    if (instanceID <= 0)
        return nullptr;
    // A live object is never read a second time (that would make a duplicate).
    if (Object* live = FindObjectByInstanceID(instanceID))
        return live;
    return PersistentObjectLoadService::Get().ReadObject(instanceID);
}

int32_t PersistentIDToInstanceID(const PersistentReference& reference)
{
    if (reference.pathID == 0)
        return 0;
    SerializedPPtrID id;
    id.fileID = reference.fileID;
    id.pathID = reference.pathID;
    return ConvertPersistentToInstanceID(id);
}

PersistentReference InstanceIDToPersistentID(int32_t instanceID)
{
    PersistentReference reference;
    if (instanceID == 0)
        return reference;
    SerializedPPtrID id = ConvertInstanceToPersistentID(instanceID);
    reference.fileID = id.fileID;
    reference.pathID = id.pathID;
    return reference;
}

Object* DereferenceObjectByInstanceID(int32_t instanceID)
{
    if (instanceID == 0)
        return nullptr;
    if (Object* object = FindObjectByInstanceID(instanceID))
        return object;
    // A negative ID can be found live above but is never loaded: the read refuses 0 and below.
    return ReadObjectFromPersistentManager(instanceID);
}

KOLVI_SERVICE(PersistentObjectLoadService, NullPersistentObjectLoadService, Subsystem::kAssetLoading)
