/*
 * Decides from group, category and mask bits whether two fixtures may collide, and supplies one
 * shared default filter and listener.
 */
#include "Modules/Physics2DSolver/b2WorldCallbacks.h"

#include "Modules/Physics2DSolver/b2Fixture.h"

bool b2ContactFilter::ShouldCollide(b2Fixture* fixtureA, b2Fixture* fixtureB)
{
    const b2Filter& filterA = fixtureA->GetFilterData();
    const b2Filter& filterB = fixtureB->GetFilterData();
    // Two fixtures in group -2 return false here whatever their masks; groups 0 and 0, or 1 and 2,
    // fall through.
    if (filterA.groupIndex == filterB.groupIndex && filterA.groupIndex != 0)
        return filterA.groupIndex > 0;
    return (filterA.maskBits & filterB.categoryBits) != 0 && (filterA.categoryBits & filterB.maskBits) != 0;
}

b2ContactFilter* b2GetDefaultContactFilter()
{
    static b2ContactFilter filter;
    return &filter;
}

b2ContactListener* b2GetDefaultContactListener()
{
    static b2ContactListener listener;
    return &listener;
}
