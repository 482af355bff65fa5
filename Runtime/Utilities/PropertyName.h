#pragma once
// A name held as its 32-bit identifier (0 = none). Serialized as "id"; the
// text behind an identifier is not stored.

#include <cstdint>

struct PropertyName
{
    int32_t id = 0;

    PropertyName() = default;
    explicit PropertyName(int32_t inId) : id(inId) {}

    bool operator==(const PropertyName& o) const { return id == o.id; }
    bool operator!=(const PropertyName& o) const { return !(*this == o); }
};
