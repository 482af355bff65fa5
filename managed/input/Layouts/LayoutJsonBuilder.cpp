/*
 * Writes the fields of a layout and its controls as one JSON object, through a rapidjson writer
 * over a memory buffer. Two helpers decide what is left out: Text drops an empty string, Number an
 * empty optional. The order of the calls is the nesting of the JSON, so an object or array has to
 * be ended before its parent goes on.
 */
#include "input/Layouts/LayoutJsonBuilder.h"

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

namespace KolviEngine::InputSystem::Layouts
{
    namespace
    {
        using Writer = rapidjson::Writer<rapidjson::StringBuffer>;

        void Text(Writer& writer, const char* key, const std::string& value)
        {
            if (value.empty())
                return;
            writer.Key(key);
            // The length is passed along, so a zero character inside the value does not cut it
            // short.
            writer.String(value.c_str(), rapidjson::SizeType(value.size()));
        }
        // The optional is tested, not the number: an offset or bit of 0 is written as 0.
        void Number(Writer& writer, const char* key, const std::optional<int32_t>& value)
        {
            if (!value)
                return;
            writer.Key(key);
            writer.Int(*value);
        }
    } // namespace

    std::string LayoutJsonBuilder::ToJson() const
    {
        rapidjson::StringBuffer buffer;
        Writer writer(buffer);
        writer.StartObject();
        Text(writer, "name", name);
        Text(writer, "displayName", displayName);
        Text(writer, "type", type);
        Text(writer, "extend", extendsLayout);
        Text(writer, "format", stateFormat);
        if (updateBeforeRender)
            Text(writer, "beforeRender", "update");
        // Unlike the optional keys, the array is written even without controls, as [].
        writer.Key("controls");
        writer.StartArray();
        for (const ControlBuilder& item : controls)
        {
            writer.StartObject();
            Text(writer, "name", item.name);
            Text(writer, "layout", item.layout);
            Text(writer, "displayName", item.displayName);
            Text(writer, "format", item.format);
            Number(writer, "offset", item.offset);
            Number(writer, "bit", item.bit);
            Number(writer, "sizeInBits", item.sizeInBits);
            Text(writer, "parameters", item.parameters);
            Text(writer, "processors", item.processors);
            // Goes out as text, unlike the numbers above: 1 becomes "1".
            if (item.defaultState)
                Text(writer, "defaultState", std::to_string(*item.defaultState));
            if (!item.usages.empty())
            {
                writer.Key("usages");
                writer.StartArray();
                for (const std::string& usage : item.usages)
                    writer.String(usage.c_str(), rapidjson::SizeType(usage.size()));
                writer.EndArray();
            }
            writer.EndObject();
        }
        writer.EndArray();
        writer.EndObject();
        return std::string(buffer.GetString(), buffer.GetSize());
    }
} // namespace KolviEngine::InputSystem::Layouts
