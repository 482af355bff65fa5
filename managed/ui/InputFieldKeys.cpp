/*
 * Turns one key press into one Decoded value, keeping nothing between calls. Modifiers are read
 * first, then the key code is matched against the edit keys; a press that no edit key claims drops
 * out of the switch and is handled as a typed character. InputFieldEditor's KeyPressed acts on the
 * result.
 */
#include "ui/InputFieldKeys.h"

namespace KolviEngine::UI::InputFieldKeys
{
    Decoded Decode(int32_t keyCode, char16_t character, int32_t modifiers, bool commandFamily, bool singleLine,
                   bool newlineOnReturn, bool pageKeys)
    {
        Decoded d;
        d.shift = (modifiers & 1) != 0;
        // Modifiers 8 count as control only on the command family, modifiers 2 only elsewhere.
        d.control = commandFamily ? (modifiers & 8) != 0 : (modifiers & 2) != 0;
        const bool alt = (modifiers & 4) != 0;
        // Extra shift or alt disables the letter shortcuts: modifiers 3 with key 97 is no
        // SelectAll.
        const bool controlOnly = d.control && !alt && !d.shift;
        // Captures by reference, so every result carries the shift and control flags set above.
        auto action = [&](Action a)
        {
            d.action = a;
            return d;
        };
        switch (keyCode)
        {
        case 8:
            return action(Action::Backspace);
        case 127:
            return action(Action::ForwardDelete);
        case 278:
            return action(Action::TextStart);
        case 279:
            return action(Action::TextEnd);
        case 97:
            if (controlOnly)
                return action(Action::SelectAll);
            break;
        case 99:
            if (controlOnly)
                return action(Action::Copy);
            break;
        case 118:
            if (controlOnly)
                return action(Action::Paste);
            break;
        case 120:
            if (controlOnly)
                return action(Action::Cut);
            break;
        case 276:
            return action(Action::Left);
        case 275:
            return action(Action::Right);
        case 273:
            return action(Action::Up);
        case 274:
            return action(Action::Down);
        case 280:
            if (pageKeys)
                return action(Action::PageUp);
            break;
        case 281:
            if (pageKeys)
                return action(Action::PageDown);
            break;
        case 13:
        case 271:
            if (!newlineOnReturn)
                return action(Action::Submit);
            // Return goes on as a character; outside a single line its carriage return becomes a
            // line feed below.
            break;
        case 27:
            return action(Action::Cancel);
        default:
            break;
        }
        char16_t c = character;
        if (singleLine && (c == u'\t' || c == u'\n' || c == u'\r'))
            return action(Action::Ignore);
        if (c == 3 || (c == u'\r' && !singleLine))
            c = u'\n';
        // May be 0 for a key without a character; KeyPressed then refreshes the label if a
        // composition is open.
        d.character = c;
        return action(Action::Character);
    }
} // namespace KolviEngine::UI::InputFieldKeys
