/*
 * Looks up key codes by script name or by X11 key symbol. Both tables are expanded from the same
 * include file with different macro definitions, so a new row there reaches both lookups. Searches
 * run in table order and the first match wins.
 */
#include "platform/hostkit/Keys.h"

#include <algorithm>

namespace hk
{
    namespace
    {
        struct Named
        {
            const char* name;
            int32_t code;
        };
        constexpr Named kNames[] = {
#define KOLVI_KEY(Name, code, engine, script, keysym) {script, code},
#define KOLVI_KEY_ALIAS(code, script, keysym) {script, code},
#include "platform/hostkit/KeyCodes.inc"
        };

        struct Sym
        {
            unsigned long keysym;
            int32_t code;
        };
        constexpr Sym kSyms[] = {
#define KOLVI_KEY(Name, code, engine, script, keysym) {keysym, code},
#define KOLVI_KEY_ALIAS(code, script, keysym) {keysym, code},
#include "platform/hostkit/KeyCodes.inc"
        };
    } // namespace

    int32_t KeyCodeFromName(std::string_view name)
    {
        // Rows may have a null name, which must be skipped before the comparison.
        for (const Named& n : kNames)
            if (n.name != nullptr && n.name == name)
                return n.code;
        return 0;
    }

    bool ParseKeyCombo(std::string_view combo, std::vector<int32_t>& codes)
    {
        std::vector<int32_t> out;
        size_t start = 0;
        // The bound includes the end position so that the empty part after a trailing '+', as in
        // "ctrl+", is still looked up. The last part sets start to size plus one, which ends the
        // loop.
        while (start <= combo.size())
        {
            // '+' alone names no key here, so a part ends at the next '+'.
            size_t plus = combo.find('+', start);
            if (plus == std::string_view::npos)
                plus = combo.size();
            const int32_t code = KeyCodeFromName(combo.substr(start, plus - start));
            if (code == 0 || std::find(out.begin(), out.end(), code) != out.end())
                return false;
            out.push_back(code);
            start = plus + 1;
        }
        // Written only once every part has passed, so a failed parse leaves the caller's list as
        // it was.
        codes = std::move(out);
        return true;
    }

    int32_t KeyCodeFromKeysym(unsigned long keysym)
    {
        // A letter key reads as its lower-case symbol whichever case it types.
        if (keysym >= 'A' && keysym <= 'Z')
            keysym += 'a' - 'A';
        // Table rows without a key symbol hold 0, so this early return keeps a zero symbol from
        // matching one of them.
        if (keysym == 0)
            return 0;
        for (const Sym& s : kSyms)
            if (s.keysym == keysym)
                return s.code;
        return 0;
    }
} // namespace hk
