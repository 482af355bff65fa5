#pragma once
// What the class tables of the text package's .cpp files use: the registration macros, the
// serialized-field attributes and string literals. Included by .cpp files only.

#include "KolviEngine/ComponentAttributes.h"
#include "KolviEngine/SerializationAttributes.h"
#include "xk/attributes.h"
#include "xk/register.h"
#include "xk/string.h"

#include <algorithm>
#include <vector>

using namespace xk::literals;

#define TEXTMESH_SERIALIZED XK_ATTRS(XK_ATTR(KolviEngine::SerializeField))
#define TEXTMESH_FORMERLY(old)                                                                                         \
    XK_ATTRS(XK_ATTR(KolviEngine::SerializeField),                                                                     \
             XK_ATTR(KolviEngine::Serialization::FormerlySerializedAsAttribute, old))
