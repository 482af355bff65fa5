/*
 * Holds the single table of usage names behind the header's accessors. An accessor such as
 * PrimaryAction() calls All() and indexes the result with its slot, so a name's position in the
 * table decides which accessor returns it.
 */
#include "input/Controls/CommonUsages.h"

namespace KolviEngine::InputSystem
{
    const std::array<Utilities::InternedString, CommonUsages::kCount>& CommonUsages::All()
    {
        // The order has to match the header's Slot enum: kModifier is 6, so "Modifier" must be the
        // seventh name. Swapping two names still compiles but makes their accessors return each
        // other's usage. Being local to the function, the table is built on the first call, so
        // static initializers in other source files can use it too.
        static const std::array<Utilities::InternedString, kCount> usages = {
            Utilities::InternedString("Primary2DMotion"),
            Utilities::InternedString("Secondary2DMotion"),
            Utilities::InternedString("PrimaryAction"),
            Utilities::InternedString("SecondaryAction"),
            Utilities::InternedString("PrimaryTrigger"),
            Utilities::InternedString("SecondaryTrigger"),
            Utilities::InternedString("Modifier"),
            Utilities::InternedString("Position"),
            Utilities::InternedString("Orientation"),
            Utilities::InternedString("Hatswitch"),
            Utilities::InternedString("Back"),
            Utilities::InternedString("Forward"),
            Utilities::InternedString("Menu"),
            Utilities::InternedString("Submit"),
            Utilities::InternedString("Cancel"),
            Utilities::InternedString("Horizontal"),
            Utilities::InternedString("Vertical"),
            Utilities::InternedString("Twist"),
            Utilities::InternedString("Point"),
            Utilities::InternedString("Pressure"),
            Utilities::InternedString("Radius"),
            Utilities::InternedString("Tilt"),
            Utilities::InternedString("ScrollHorizontal"),
            Utilities::InternedString("ScrollVertical"),
            Utilities::InternedString("LeftHand"),
            Utilities::InternedString("RightHand"),
            Utilities::InternedString("BatteryStrength"),
        };
        return usages;
    }
} // namespace KolviEngine::InputSystem
