#include "platform/hostkit/Keys.h"

#include <algorithm>

namespace hk
{
    namespace
    {
        struct Named
        {
            std::string_view name;
            int32_t code;
        };
        constexpr Named kNames[] = {
            {"backspace", 8}, {"tab", 9},     {"return", 13},  {"enter", 13},     {"escape", 27}, {"space", 32},
            {"delete", 127},  {"up", 273},    {"down", 274},   {"right", 275},    {"left", 276},  {"home", 278},
            {"end", 279},     {"shift", 304}, {"ctrl", 306},   {"control", 306},  {"alt", 308},   {"cmd", 310},
            {"command", 310}, {"[", 91},      {"]", 93},       {"-", 45},         {"=", 61},      {",", 44},
            {".", 46},        {"/", 47},      {";", 59},       {"capslock", 301}, {"kp.", 266},   {"kp/", 267},
            {"kp*", 268},     {"kp-", 269},   {"kpplus", 270}, {"kpenter", 271},  {"kp=", 272},
        };

        // X11 key symbols of the keys named above that are not their own ASCII code.
        struct Sym
        {
            unsigned long keysym;
            int32_t code;
        };
        constexpr Sym kSyms[] = {
            {0xff08, 8},   {0xff09, 9},   {0xff0d, 13},  {0xff8d, 13},  {0xff1b, 27},  {0xffff, 127}, {0xff52, 273},
            {0xff54, 274}, {0xff53, 275}, {0xff51, 276}, {0xff50, 278}, {0xff57, 279}, {0xff9f, 127}, {0xffe1, 304},
            {0xffe2, 303}, {0xffe3, 306}, {0xffe4, 305}, {0xffe9, 308}, {0xffea, 307}, {0xffeb, 310}, {0xffec, 309},
            {0xffe5, 301}, {0xffae, 266}, {0xffaf, 267}, {0xffaa, 268}, {0xffad, 269}, {0xffab, 270}, {0xffbd, 272},
        };
    } // namespace

    int32_t KeyCodeFromName(std::string_view name)
    {
        for (const Named& n : kNames)
            if (n.name == name)
                return n.code;
        if (name.size() == 1 && ((name[0] >= 'a' && name[0] <= 'z') || (name[0] >= '0' && name[0] <= '9')))
            return name[0];
        if (name.size() == 3 && name.substr(0, 2) == "kp" && name[2] >= '0' && name[2] <= '9')
            return 256 + (name[2] - '0');
        return 0;
    }

    bool ParseKeyCombo(std::string_view combo, std::vector<int32_t>& codes)
    {
        std::vector<int32_t> out;
        size_t start = 0;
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
        codes = std::move(out);
        return true;
    }

    int32_t KeyCodeFromKeysym(unsigned long keysym)
    {
        if ((keysym >= 'a' && keysym <= 'z') || (keysym >= '0' && keysym <= '9') || keysym == ' ' || keysym == '[' ||
            keysym == ']' || keysym == '-' || keysym == '=' || keysym == ',' || keysym == '.' || keysym == '/' ||
            keysym == ';')
            return static_cast<int32_t>(keysym);
        if (keysym >= 'A' && keysym <= 'Z')
            return static_cast<int32_t>(keysym - 'A' + 'a');
        // Keypad digits; keypad Enter stays Return, which edits and confirms.
        if (keysym >= 0xffb0 && keysym <= 0xffb9)
            return static_cast<int32_t>(256 + (keysym - 0xffb0));
        for (const Sym& s : kSyms)
            if (s.keysym == keysym)
                return s.code;
        return 0;
    }
} // namespace hk
