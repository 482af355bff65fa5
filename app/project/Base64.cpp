/*
 * Turns bytes into base64 text and back. Both directions go through a 24-bit group: encoding packs
 * three bytes and cuts out four 6-bit indexes into kAlphabet, while decoding gets the indexes back
 * from ValueOf, packs four and cuts out up to three bytes. The ranges in ValueOf must therefore
 * stay in step with the order of kAlphabet.
 */
#include "app/project/Base64.h"

namespace studio
{
    namespace
    {
        constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

        // Gives -1 outside the alphabet, '=' included, so DecodeBase64 deals with padding before
        // it calls this.
        int ValueOf(char c)
        {
            if (c >= 'A' && c <= 'Z')
                return c - 'A';
            if (c >= 'a' && c <= 'z')
                return c - 'a' + 26;
            if (c >= '0' && c <= '9')
                return c - '0' + 52;
            if (c == '+')
                return 62;
            if (c == '/')
                return 63;
            return -1;
        }
    } // namespace

    std::string EncodeBase64(const void* bytes, size_t size)
    {
        const uint8_t* p = static_cast<const uint8_t*>(bytes);
        std::string out;
        // Rounds up to whole groups: 4 bytes give (4 + 2) / 3 * 4 = 8 characters. The loop and the
        // tail fill exactly this room through `o`, which has no bounds check.
        out.resize((size + 2) / 3 * 4);
        char* o = out.data();
        size_t i = 0;
        for (; i + 3 <= size; i += 3)
        {
            const uint32_t v = uint32_t(p[i]) << 16 | uint32_t(p[i + 1]) << 8 | p[i + 2];
            *o++ = kAlphabet[v >> 18];
            *o++ = kAlphabet[(v >> 12) & 63];
            *o++ = kAlphabet[(v >> 6) & 63];
            *o++ = kAlphabet[v & 63];
        }
        if (size - i == 1)
        {
            // "f" is 0x66: 0x660000 >> 18 is 25 ('Z') and the next six bits are 32 ('g'), giving
            // "Zg==".
            const uint32_t v = uint32_t(p[i]) << 16;
            *o++ = kAlphabet[v >> 18];
            *o++ = kAlphabet[(v >> 12) & 63];
            *o++ = '=';
            *o++ = '=';
        }
        else if (size - i == 2)
        {
            const uint32_t v = uint32_t(p[i]) << 16 | uint32_t(p[i + 1]) << 8;
            *o++ = kAlphabet[v >> 18];
            *o++ = kAlphabet[(v >> 12) & 63];
            *o++ = kAlphabet[(v >> 6) & 63];
            *o++ = '=';
        }
        return out;
    }

    bool DecodeBase64(std::string_view text, std::vector<uint8_t>& out)
    {
        out.clear();
        if (text.size() % 4 != 0)
            return false;
        out.reserve(text.size() / 4 * 3);
        for (size_t i = 0; i < text.size(); i += 4)
        {
            const bool last = i + 4 == text.size();
            int v[4];
            int pads = 0;
            for (int k = 0; k < 4; ++k)
            {
                const char c = text[i + k];
                // Elsewhere '=' falls through to ValueOf and is refused.
                if (c == '=' && last && k >= 2)
                {
                    ++pads;
                    v[k] = 0;
                    continue;
                }
                if (pads > 0 || (v[k] = ValueOf(c)) < 0)
                {
                    out.clear();
                    return false;
                }
            }
            const uint32_t group = uint32_t(v[0]) << 18 | uint32_t(v[1]) << 12 | uint32_t(v[2]) << 6 | uint32_t(v[3]);
            // In "Zh==" the 'h' is 33, whose low four bits (0001) reach no output byte, so it
            // fails; 'g' (32) leaves them zero.
            if ((pads == 1 && (group & 0xFF) != 0) || (pads == 2 && (group & 0xFFFF) != 0))
            {
                out.clear();
                return false;
            }
            out.push_back(uint8_t(group >> 16));
            if (pads < 2)
                out.push_back(uint8_t(group >> 8));
            if (pads < 1)
                out.push_back(uint8_t(group));
        }
        return true;
    }
} // namespace studio
