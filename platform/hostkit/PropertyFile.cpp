#include "platform/hostkit/PropertyFile.h"
#include "platform/hostkit/Value.h"

#include <rapidjson/document.h>
#include <rapidjson/error/en.h>
#include <rapidjson/writer.h>
#include <rapidjson/stringbuffer.h>

#include <cstdio>
#include <fstream>
#include <sstream>

namespace hk
{
    namespace
    {
        const char kDataKey[] = "$data";

        bool Convert(const rapidjson::Value& j, Value& out, int depth, std::string& error)
        {
            if (depth > kMaxPropertyDepth)
            {
                error = "nesting too deep";
                return false;
            }
            if (j.IsBool())
                out = Value::Bool(j.GetBool());
            else if (j.IsInt64())
                out = Value::Integer(j.GetInt64());
            else if (j.IsNumber())
                out = Value::Real(j.GetDouble());
            else if (j.IsString())
                out = Value::String(std::string(j.GetString(), j.GetStringLength()));
            else if (j.IsArray())
            {
                Value::ArrayType arr;
                arr.reserve(j.Size());
                for (const auto& e : j.GetArray())
                {
                    arr.emplace_back();
                    if (!Convert(e, arr.back(), depth + 1, error))
                        return false;
                }
                out = Value::Array(std::move(arr));
            }
            else if (j.IsObject())
            {
                if (j.MemberCount() == 1)
                {
                    const auto& m = *j.MemberBegin();
                    if (std::string(m.name.GetString(), m.name.GetStringLength()) == kDataKey)
                    {
                        std::string bytes;
                        if (!m.value.IsString() ||
                            !DecodeBase64(std::string(m.value.GetString(), m.value.GetStringLength()), bytes))
                        {
                            error = "bad data value";
                            return false;
                        }
                        out = Value::Data(std::vector<uint8_t>(bytes.begin(), bytes.end()));
                        return true;
                    }
                }
                Value::DictionaryType dict;
                for (const auto& m : j.GetObject())
                {
                    std::string key(m.name.GetString(), m.name.GetStringLength());
                    if (key.size() >= 2 && key[0] == '$' && key[1] == '$')
                        key.erase(0, 1);
                    if (m.value.IsNull())
                        continue;
                    Value v;
                    if (!Convert(m.value, v, depth + 1, error))
                        return false;
                    dict[key] = std::move(v); // a repeated key: the last one wins
                }
                out = Value::Dictionary(std::move(dict));
            }
            else
                out = Value();
            return true;
        }

        using Writer = rapidjson::Writer<rapidjson::StringBuffer, rapidjson::UTF8<>, rapidjson::UTF8<>,
                                               rapidjson::CrtAllocator, rapidjson::kWriteNanAndInfFlag>;

        void Emit(Writer& w, const Value& v)
        {
            switch (v.kind())
            {
                case Value::Kind::Null:
                    w.Null();
                    break;
                case Value::Kind::Bool:
                    w.Bool(v.asBool());
                    break;
                case Value::Kind::Integer:
                    w.Int64(v.asInteger());
                    break;
                case Value::Kind::Real:
                    w.Double(v.asReal());
                    break;
                case Value::Kind::String:
                    w.String(v.asString().data(), rapidjson::SizeType(v.asString().size()));
                    break;
                case Value::Kind::Data:
                {
                    w.StartObject();
                    w.Key(kDataKey);
                    std::string b64 = EncodeBase64(v.asData().data(), v.asData().size());
                    w.String(b64.data(), rapidjson::SizeType(b64.size()));
                    w.EndObject();
                    break;
                }
                case Value::Kind::Array:
                    w.StartArray();
                    for (const auto& e : v.array())
                        Emit(w, e);
                    w.EndArray();
                    break;
                case Value::Kind::Dictionary:
                    w.StartObject();
                    for (const auto& [key, e] : v.dictionary())
                    {
                        if (e.isNull())
                            continue;
                        std::string k = (!key.empty() && key[0] == '$') ? "$" + key : key;
                        w.Key(k.data(), rapidjson::SizeType(k.size()));
                        Emit(w, e);
                    }
                    w.EndObject();
                    break;
            }
        }

        int Base64Index(unsigned char c)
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

    bool ReadPropertyFile(const void* bytes, size_t size, Value& out, std::string* error)
    {
        out = Value();
        std::string err;
        if (size > 0x7fffffffu)
        {
            if (error)
                *error = "file too large";
            return false;
        }
        rapidjson::Document doc;
        constexpr unsigned kFlags =
            rapidjson::kParseIterativeFlag | rapidjson::kParseNanAndInfFlag | rapidjson::kParseValidateEncodingFlag |
            rapidjson::kParseFullPrecisionFlag;
        doc.Parse<kFlags>(static_cast<const char*>(bytes), size);
        if (doc.HasParseError())
        {
            if (error)
            {
                char buf[160];
                std::snprintf(buf, sizeof(buf), "%s (at byte %zu)", rapidjson::GetParseError_En(doc.GetParseError()),
                              doc.GetErrorOffset());
                *error = buf;
            }
            return false;
        }
        Value v;
        if (!Convert(doc, v, 0, err))
        {
            if (error)
                *error = err;
            return false;
        }
        out = std::move(v);
        return true;
    }

    bool ReadPropertyFileAtPath(const std::string& path, Value& out, std::string* error)
    {
        out = Value();
        std::ifstream in(path, std::ios::binary);
        if (!in)
        {
            if (error)
                *error = "cannot open " + path;
            return false;
        }
        std::ostringstream ss;
        ss << in.rdbuf();
        if (in.bad())
        {
            if (error)
                *error = "cannot read " + path;
            return false;
        }
        std::string text = ss.str();
        return ReadPropertyFile(text.data(), text.size(), out, error);
    }

    std::string WritePropertyFile(const Value& value)
    {
        rapidjson::StringBuffer sb;
        Writer w(sb);
        Emit(w, value);
        std::string s(sb.GetString(), sb.GetSize());
        s += '\n';
        return s;
    }

    std::string EncodeBase64(const void* bytes, size_t size)
    {
        static const char kChars[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
        const auto* p = static_cast<const unsigned char*>(bytes);
        std::string out;
        out.reserve((size + 2) / 3 * 4);
        size_t i = 0;
        for (; i + 3 <= size; i += 3)
        {
            unsigned v = (p[i] << 16) | (p[i + 1] << 8) | p[i + 2];
            out += kChars[(v >> 18) & 63];
            out += kChars[(v >> 12) & 63];
            out += kChars[(v >> 6) & 63];
            out += kChars[v & 63];
        }
        if (size - i == 1)
        {
            unsigned v = p[i] << 16;
            out += kChars[(v >> 18) & 63];
            out += kChars[(v >> 12) & 63];
            out += "==";
        }
        else if (size - i == 2)
        {
            unsigned v = (p[i] << 16) | (p[i + 1] << 8);
            out += kChars[(v >> 18) & 63];
            out += kChars[(v >> 12) & 63];
            out += kChars[(v >> 6) & 63];
            out += '=';
        }
        return out;
    }

    bool DecodeBase64(const std::string& text, std::string& out)
    {
        out.clear();
        if (text.size() % 4 != 0)
            return false;
        out.reserve(text.size() / 4 * 3);
        for (size_t i = 0; i < text.size(); i += 4)
        {
            int v[4];
            int pad = 0;
            for (int k = 0; k < 4; ++k)
            {
                unsigned char c = text[i + k];
                if (c == '=' && i + 4 == text.size() && k >= 2)
                {
                    v[k] = 0;
                    ++pad;
                    continue;
                }
                if (pad) // data after padding
                    return false;
                v[k] = Base64Index(c);
                if (v[k] < 0)
                    return false;
            }
            unsigned n = (v[0] << 18) | (v[1] << 12) | (v[2] << 6) | v[3];
            out += char((n >> 16) & 0xff);
            if (pad < 2)
                out += char((n >> 8) & 0xff);
            if (pad < 1)
                out += char(n & 0xff);
        }
        return true;
    }
} // namespace hk
