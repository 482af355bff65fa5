#pragma once
// Which classes can take a message at all, asked by the senders before they look up the
// objects of a class.
//
// Threading: main thread, as message delivery.

#include <cstdint>

// False only when neither the class with this runtime type index nor any of its bases has a
// native handler or a class dispatch: then no object of the class takes the message. True for
// an index that names no class, so that the caller delivers as usual.
bool ClassMayTakeMessage(uint32_t runtimeTypeIndex, int32_t messageID);
