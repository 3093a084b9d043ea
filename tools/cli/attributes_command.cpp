// `tovar attributes`: the driver's attributes from the API reference, with the
// valid range on a model and, for a resource, the values the driver reads.
#include <algorithm>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <sstream>

#include "cli_args.h"
#include "commands.h"
#include "driver_session.h"
#include "reference.h"

namespace tovarcli {

namespace {

using nlohmann::json;

// Written to out unchanged when --help is given; runAttributes then returns 0 before any other
// check.
const char kHelp[] =
    "Usage: tovar attributes [--resource R [--options O] [--channel C] | --model M]\n"
    "                        [--json] [NAME...]\n"
    "\n"
    "Lists the driver's attributes: name, id, type, access, unit and valid range\n"
    "on the model, and with --resource the value the driver reads from the device.\n"
    "NAMEs (with or without the TOVAR_ATTR_ prefix, any case) select attributes and\n"
    "show their descriptions and enumerated values.\n"
    "\n"
    "Options:\n"
    "  --resource R   read the values of device or resource R; its model gives the\n"
    "                 ranges\n"
    "  --options O    IVI option string for --resource, for example\n"
    "                 \"Simulate=1, DriverSetup=Model:7311\"\n"
    "  --channel C    channel whose values per-channel attributes show [the first]\n"
    "  --model M      give the ranges of model M (7301 .. 7311, or a second-family\n"
    "                 name such as \"7314 (2CH)\")\n"
    "  --json         print JSON instead of text\n"
    "  --help         show this help\n";

// %.9g keeps up to nine significant digits and drops trailing zeros: 0.5 gives "0.5", and
// 1234567890 gives "1.23456789e+09". 32 bytes hold any such result.
std::string num(double v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.9g", v);
    return buf;
}

std::string shortName(const std::string& name, const char* prefix) {
    const std::string p = prefix;
    // rfind(p, 0) == 0 tests for a prefix only. For example, shortName("TOVAR_VAL_X",
    // "TOVAR_VAL_") gives "X", and a name without the prefix comes back unchanged.
    return name.rfind(p, 0) == 0 ? name.substr(p.size()) : name;
}

// Checked in this order: enumerated values, a fixed range, a range that depends on the model. A
// boolean with no range shows "true, false", and any other type with no range shows nothing.
std::string rangeText(const Reference& ref, const AttributeInfo& a, const ModelEntry* model) {
    if (!a.values.empty()) {
        // Long lists show their first names; the details of one attribute show all.
        std::string s;
        for (std::size_t i = 0; i < a.values.size(); ++i) {
            s += (i ? ", " : "") + shortName(a.values[i], "TOVAR_VAL_");
        }
        // A joined list longer than 40 characters is replaced by its count, for example "one of 12
        // values".
        return s.size() <= 40 ? s : "one of " + std::to_string(a.values.size()) + " values";
    }
    if (a.range) return num(a.range->min) + " to " + num(a.range->max);
    if (a.rangeByModel.empty()) return a.type == "ViBoolean" ? "true, false" : "";
    // The range varies by model but none was given or found, so no numbers can be shown.
    if (model == nullptr) return "per model";
    const auto r = ref.range(a, model->name);
    // The reference may have no range for this model, which gives an empty cell.
    return r ? num(r->min) + " to " + num(r->max) : "";
}

// One attribute's value as the driver reads it, as text and as JSON; a failed read
// gives the driver's description.
struct ReadValue {
    // ok stays false until a read succeeds; on failure, text holds the parenthesised error and
    // value is JSON null.
    bool ok = false;
    std::string text;
    json value;
};

ReadValue readValue(ViSession vi, const Reference& ref, const AttributeInfo& a,
                    const std::string& channel) {
    // Only per-channel attributes are read on the chosen channel; the rest use the empty channel
    // name.
    const char* ch = a.perChannel ? channel.c_str() : "";
    const ViAttr id = static_cast<ViAttr>(a.id);
    ReadValue r;
    ViStatus status = 0;
    // The getter is chosen from the reference's type string. Any type not listed, ViString
    // included, is read as a string.
    if (a.type == "ViReal64") {
        ViReal64 v = 0;
        status = Tovar_GetAttributeViReal64(vi, ch, id, &v);
        r.text = num(v);
        r.value = v;
    } else if (a.type == "ViInt32") {
        ViInt32 v = 0;
        status = Tovar_GetAttributeViInt32(vi, ch, id, &v);
        r.text = std::to_string(v);
        r.value = v;
    } else if (a.type == "ViInt64") {
        ViInt64 v = 0;
        status = Tovar_GetAttributeViInt64(vi, ch, id, &v);
        r.text = std::to_string(v);
        r.value = v;
    } else if (a.type == "ViBoolean") {
        ViBoolean v = VI_FALSE;
        status = Tovar_GetAttributeViBoolean(vi, ch, id, &v);
        r.text = v ? "true" : "false";
        r.value = bool(v);
    } else if (a.type == "ViSession") {
        ViSession v = 0;
        status = Tovar_GetAttributeViSession(vi, ch, id, &v);
        r.text = std::to_string(v);
        r.value = v;
    } else {
        // A first call with size 0 and a null buffer returns the length needed, or a negative
        // status. The buffer gets one extra byte for the terminator.
        const ViInt32 needed = Tovar_GetAttributeViString(vi, ch, id, 0, nullptr);
        status = needed;
        if (needed >= 0) {
            std::vector<ViChar> buf(std::size_t(needed) + 1, '\0');
            status = Tovar_GetAttributeViString(vi, ch, id, ViInt32(buf.size()), buf.data());
            r.text = buf.data();
            r.value = r.text;
        }
    }
    // Only the first line of the driver's description is kept and wrapped in parentheses, so it
    // fits in one table cell. The JSON output strips the parentheses again.
    if (status < 0) {
        std::string why = driverErrorText(vi, status);
        const std::size_t line = why.find('\n');
        if (line != std::string::npos) why.resize(line);
        r.text = "(" + why + ")";
        r.value = nullptr;
        return r;
    }
    r.ok = true;
    // For enumerated attributes, a numeric value is mapped back to its value name, so a value 2
    // named TOVAR_VAL_X shows as "2 (X)". String values are never looked up.
    const std::string name =
        a.values.empty() || !r.value.is_number() ? "" : ref.valueName(a, r.value.get<double>());
    if (!name.empty()) r.text += " (" + shortName(name, "TOVAR_VAL_") + ")";
    return r;
}

// What the session reads for the model and the first channel.
std::string sessionText(ViSession vi, ViAttr attribute) {
    // A failed length query and an empty value both give "", as does a failed second read.
    const ViInt32 needed = Tovar_GetAttributeViString(vi, "", attribute, 0, nullptr);
    if (needed <= 0) return "";
    std::vector<ViChar> buf(std::size_t(needed) + 1, '\0');
    if (Tovar_GetAttributeViString(vi, "", attribute, ViInt32(buf.size()), buf.data()) < 0) {
        return "";
    }
    return buf.data();
}

std::vector<std::string> channelNames(ViSession vi) {
    ViInt32 count = 0;
    std::vector<std::string> names;
    if (Tovar_GetAttributeViInt32(vi, "", TOVAR_ATTR_CHANNEL_COUNT, &count) < 0) return names;
    // Channel indices start at 1. A name that cannot be read is skipped rather than failing the
    // whole list, and a failed count read gives an empty list.
    for (ViInt32 i = 1; i <= count; ++i) {
        ViChar name[256] = {0};
        if (Tovar_GetChannelName(vi, i, ViInt32(sizeof name), name) >= 0) names.push_back(name);
    }
    return names;
}

// Appended to an "unknown" message; when there are no close names the message ends unchanged.
std::string suggestion(const std::vector<std::string>& names) {
    if (names.empty()) return "";
    std::string s = "; closest known: ";
    for (std::size_t i = 0; i < names.size(); ++i) s += (i ? ", " : "") + names[i];
    return s;
}

json attributeJson(const Reference& ref, const AttributeInfo& a, const ModelEntry* model) {
    json j = {{"name", a.name},
              {"id", a.id},
              {"type", a.type},
              {"access", a.access},
              {"perChannel", a.perChannel},
              {"unit", a.unit},
              {"group", a.group},
              {"description", a.description}};
    // A fixed range wins. Otherwise the model's range is used, and "range" is null when neither
    // exists.
    std::optional<RangeInfo> r = a.range;
    if (!r && model != nullptr) r = ref.range(a, model->name);
    j["range"] = r ? json{{"min", r->min}, {"max", r->max}} : json(nullptr);
    if (!a.values.empty()) {
        json values = json::array();
        for (const auto& name : a.values) {
            const ValueInfo* v = ref.value(name);
            // A value name unknown to the reference still appears, with an empty description.
            values.push_back({{"name", name}, {"description", v ? v->description : ""}});
        }
        j["values"] = values;
    }
    return j;
}

// Each column is as wide as its longest cell in any row, and rows may have different lengths.
// Every cell but the last is padded to that width plus two spaces. Trailing spaces are then
// trimmed, which cleans up rows that end in empty cells such as a blank RANGE. For example, cells
// "ID" and "1104130" make column 2 seven wide, so "ID" is followed by seven spaces.
void printTable(const std::vector<std::vector<std::string>>& rows, std::ostream& out) {
    std::vector<std::size_t> width;
    for (const auto& row : rows) {
        width.resize(std::max(width.size(), row.size()));
        for (std::size_t i = 0; i < row.size(); ++i) width[i] = std::max(width[i], row[i].size());
    }
    for (const auto& row : rows) {
        std::string line;
        for (std::size_t i = 0; i < row.size(); ++i) {
            line += row[i];
            if (i + 1 < row.size()) line += std::string(width[i] - row[i].size() + 2, ' ');
        }
        while (!line.empty() && line.back() == ' ') line.pop_back();
        out << line << '\n';
    }
}

}  // namespace

// Steps in order: parse, help, option checks, load the reference, resolve names, resolve the
// model, read the device, then print JSON, details or a table. Usage mistakes and unknown names
// return 2. Reference, driver and channel failures return 1.
int runAttributes(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    // Only --json, which takes no value in kHelp, is paired with false.
    const ParsedArgs parsed = parseArgs(args, {{"--resource", true},
                                               {"--options", true},
                                               {"--model", true},
                                               {"--channel", true},
                                               {"--json", false}});
    // Help is answered before parse errors are reported, so --help works even beside a bad option.
    if (parsed.help) {
        out << kHelp;
        return 0;
    }
    auto usageError = [&err](const std::string& text) {
        err << "tovar attributes: " << text << "\nRun 'tovar attributes --help' for the options.\n";
        return 2;
    };
    if (!parsed.error.empty()) return usageError(parsed.error);
    const bool hasResource = parsed.has("--resource");
    if (hasResource && parsed.has("--model")) {
        return usageError(
            "--resource and --model exclude each other (the resource's model "
            "gives the ranges)");
    }
    // When both options are misused, only --channel is named.
    if (!hasResource && (parsed.has("--channel") || parsed.has("--options"))) {
        return usageError(std::string(parsed.has("--channel") ? "--channel" : "--options") +
                          " applies to the values read with --resource");
    }

    Reference ref;
    try {
        ref = loadInstalledReference();
    } catch (const ReferenceError& e) {
        err << "tovar attributes: " << e.what() << '\n';
        return 1;
    }

    std::vector<const AttributeInfo*> selected;
    // The first unknown name stops the command with up to three close matches; any later names are
    // not checked.
    for (const auto& name : parsed.positionals) {
        const AttributeInfo* a = ref.attribute(name);
        if (a == nullptr) {
            err << "tovar attributes: unknown attribute '" << name << "'"
                << suggestion(ref.closestAttributes(name, 3)) << '\n';
            return 2;
        }
        selected.push_back(a);
    }
    // Naming attributes switches to the detailed layout; with no names, every attribute goes into
    // the table.
    const bool detailed = !selected.empty();
    if (!detailed) {
        for (const auto& a : ref.attributes()) selected.push_back(&a);
    }

    const ModelEntry* model = nullptr;
    if (parsed.has("--model")) {
        const std::string name = parsed.get("--model", "");
        model = ref.model(name);
        if (model == nullptr) {
            std::vector<std::string> close = ref.closestModels(name, 3);
            err << "tovar attributes: unknown model '" << name << "'" << suggestion(close) << '\n';
            return 2;
        }
    }

    std::vector<ReadValue> values;
    std::string channel, resource = parsed.get("--resource", "");
    if (hasResource) {
        try {
            DriverSession session(resource, parsed.get("--options", ""));
            const std::string modelName = sessionText(session.vi(), TOVAR_ATTR_INSTRUMENT_MODEL);
            // --model has already been excluded, so the model always comes from the device. An
            // unknown model only prints a warning; ranges then show "per model" or nothing.
            model = ref.model(modelName);
            if (model == nullptr) {
                err << "tovar attributes: the reference knows no model '" << modelName
                    << "'; ranges are not shown\n";
            }
            const std::vector<std::string> channels = channelNames(session.vi());
            // Channel order: an explicit --channel, then the device's first channel, then "0" when
            // the device reports no channels.
            channel = parsed.has("--channel") ? parsed.get("--channel", "")
                      : channels.empty()      ? "0"
                                              : channels[0];
            // The channel can only be checked when the device lists channels. A bad channel
            // returns 1, not 2, because it depends on the device.
            if (!channels.empty() &&
                std::find(channels.begin(), channels.end(), channel) == channels.end()) {
                std::string list;
                for (const auto& c : channels) list += (list.empty() ? "" : ", ") + c;
                err << "tovar attributes: " << resource << " has no channel '" << channel
                    << "'; its channels: " << list << '\n';
                return 1;
            }
            // values[i] must line up with selected[i], because both output paths index them
            // together.
            for (const AttributeInfo* a : selected) {
                values.push_back(readValue(session.vi(), ref, *a, channel));
            }
        } catch (const DriverError& e) {
            err << "tovar attributes: " << e.what() << '\n';
            return 1;
        }
    }

    if (parsed.has("--json")) {
        json doc = {{"model", model ? json(model->name) : json(nullptr)}};
        if (hasResource) {
            doc["resource"] = resource;
            doc["channel"] = channel;
        }
        json list = json::array();
        for (std::size_t i = 0; i < selected.size(); ++i) {
            json j = attributeJson(ref, *selected[i], model);
            if (hasResource) {
                j["value"] = values[i].value;
                // substr(1, size - 2) removes the parentheses that readValue put around the error
                // text.
                if (!values[i].ok) j["error"] = values[i].text.substr(1, values[i].text.size() - 2);
            }
            list.push_back(std::move(j));
        }
        doc["attributes"] = std::move(list);
        out << doc.dump(2) << '\n';
        return 0;
    }

    // The header appears only when a model is known, whether from --model or from the device.
    if (model != nullptr) {
        out << "Model " << model->name << " (" << model->description << ")";
        if (hasResource) out << ", " << resource << ", channel " << channel;
        out << "\n\n";
    }
    if (detailed) {
        for (std::size_t i = 0; i < selected.size(); ++i) {
            const AttributeInfo& a = *selected[i];
            if (i) out << '\n';
            out << a.name << " (" << a.id << ")\n"
                << "  type:     " << a.type << ", " << a.access
                << (a.perChannel ? ", per channel" : "") << '\n'
                << "  unit:     " << a.unit << '\n'
                << "  group:    " << a.group << '\n';
            // Enumerated attributes get no range line, because their values are listed in full
            // below the description.
            const std::string range = a.values.empty() ? rangeText(ref, a, model) : "";
            if (!range.empty()) out << "  range:    " << range << '\n';
            if (hasResource) out << "  value:    " << values[i].text << '\n';
            out << "  " << a.description << '\n';
            for (const auto& v : a.values) {
                const ValueInfo* info = ref.value(v);
                // The colon is printed only when the reference has a non-empty description for the
                // value.
                out << "    " << v << (info && !info->description.empty() ? ": " : "")
                    << (info ? info->description : "") << '\n';
            }
        }
        return 0;
    }
    std::vector<std::vector<std::string>> rows;
    rows.push_back({"NAME", "ID", "TYPE", "ACCESS", "UNIT", "RANGE"});
    // A VALUE column is added only when values were read. Each row's value goes at the same
    // position, so columns stay aligned.
    if (hasResource) rows[0].push_back("VALUE");
    for (std::size_t i = 0; i < selected.size(); ++i) {
        const AttributeInfo& a = *selected[i];
        // Names lose the TOVAR_ATTR_ prefix in the table, but the detailed layout and JSON keep
        // the full name.
        rows.push_back({shortName(a.name, "TOVAR_ATTR_"), std::to_string(a.id), a.type, a.access,
                        a.unit, rangeText(ref, a, model)});
        if (hasResource) rows.back().push_back(values[i].text);
    }
    printTable(rows, out);
    return 0;
}

}  // namespace tovarcli
