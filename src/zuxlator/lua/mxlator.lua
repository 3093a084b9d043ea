-- Translator "mxlator": static descriptions from error files and dynamic
-- descriptions rendered from the "ordered_data" of an error context.

local cjson = require("cjson")
local utilities = require("zumxl_utilities")

-- Bound once: a run reads its globals through two tables (its own, then the shared ones).
local type, tostring, tonumber, ipairs, pcall, require = type, tostring, tonumber, ipairs, pcall, require
local strformat = string.format
local utils = zuxlatorluautils

local mxlator = {}

mxlator.ThreeLetterLngStrings = { "eng", "fra", "deu", "jpn", "kor", "chs" }

-- Usages whose value is an attribute id, shown by the attribute's name.
local attributeUsages = {
    kUsageTypeAttributeId = true,
    kUsageTypeAttributeIdentifier = true,
    kUsageTypeAffectedAttribute = true,
    kUsageTypeConflictingAttr = true,
    kUsageTypeConflictingProperty = true,
}

local function settings()
    return zuxlatorlua_settings or {}
end

local function findInDir(dir, code)
    local ok, desc = pcall(utils.findErrorDescriptionFromDir, dir, code)
    if ok then
        return desc
    end
    return nil
end

function mxlator.getStaticDesc(code, lang, ade)
    local sep = string.sub(package.config, 1, 1)
    local lang3 = mxlator.ThreeLetterLngStrings[lang + 1] or "zzz"
    local languageDir = utilities.convertLangShortToLong(lang3)
    local s = settings()
    local standardErrDir = utils.expandPath(zuxlatorlua_name, s["zuSharedErrorsDir"])

    code = zumxl_unmapErrorCode(code)

    local desc = nil
    local ok, errorsTable = pcall(require, "errors_" .. lang3)
    if not ok and lang3 ~= "eng" then
        ok, errorsTable = pcall(require, "errors_eng")
    end
    if ok and type(errorsTable) == "table" then
        desc = errorsTable.getString(code)
    end

    if desc == nil and s["MIErrorsDir"] ~= nil and s["driverName"] ~= nil then
        local dir = utils.expandPath(zuxlatorlua_name, s["MIErrorsDir"])
            .. sep .. s["driverName"] .. sep
        desc = findInDir(dir .. languageDir, code)
        if desc == nil and languageDir ~= "English" then
            desc = findInDir(dir .. "English", code)
        end
    end

    if desc == nil then
        desc = utils.findErrorDescriptionFromErrorsDir(standardErrDir, code, lang)
        if desc == nil then
            desc = utils.findErrorDescriptionFromErrorsDir(standardErrDir, code, 0)
        end
    end

    if desc == nil then
        desc = "Error description not found"
    end
    return utils.mbsToUtf8(lang, desc)
end

-- require(name) under pcall; a module already loaded is taken without the call.
local function tryRequire(name)
    local loaded = package.loaded[name]
    if type(loaded) == "table" then
        return true, loaded
    end
    return pcall(require, name)
end

-- Only embedded tables are looked for: a name that is not embedded is never
-- searched on the disk (nor in the current directory).
local function requireEmbedded(name)
    if package.loaded[name] == nil and package.preload[name] == nil then
        return false, "not embedded: " .. name
    end
    return tryRequire(name)
end

local function loadTerms(lang3)
    local okTerms, loaded = tryRequire("commonTerms_" .. lang3)
    if not okTerms and lang3 ~= "eng" then
        okTerms, loaded = tryRequire("commonTerms_eng")
    end
    if not okTerms or type(loaded) ~= "table" then
        return nil
    end
    return loaded
end

local function getAttrib(attrTable, num)
    local n = tonumber(num)
    if n == nil then
        return { shortName = tostring(num), enums = {} }
    end
    local id = strformat("%08X", n)
    local record = nil
    if attrTable ~= nil and attrTable.getAttribute ~= nil then
        record = attrTable.getAttribute(id)
    end
    if record == nil then
        record = { shortName = "0x" .. id, enums = {} }
    end
    return record
end

-- convert(x, a, b, c) of value, or of each element of a table value.
local function mapValue(value, convert, a, b, c)
    if type(value) == "table" then
        local out = {}
        for i, element in ipairs(value) do
            out[i] = convert(element, a, b, c)
        end
        return out
    end
    return convert(value, a, b, c)
end

local function attributeName(x, lang, attrTable)
    return utils.mbsToUtf8(lang, getAttrib(attrTable, x).shortName)
end

local function enumName(x, lang, enums)
    local name = enums[tostring(x)]
    if name ~= nil then
        return utils.mbsToUtf8(lang, name)
    end
    return tostring(x)
end

function mxlator.getDynamicDesc(errjson, lang, ade, format)
    if format ~= "json1" then
        return -52029
    end

    -- The native reader builds the same tables as cjson; it leaves to cjson what it
    -- does not take exactly the same way. The order of translator_info's members is
    -- never looked at (the section is dropped before the rest is encoded).
    local errorContext = nil
    if type(errjson) == "string" then
        errorContext = utils.decodeObject(errjson, "translator_info")
    end
    if errorContext == nil then
        errorContext = cjson.decode(errjson)
    end
    local lang3 = mxlator.ThreeLetterLngStrings[lang + 1]
    if lang3 == nil then
        lang3 = "zzz"
        lang = 0
    end
    local s = settings()
    local internal_error_string = ""
    local mbsToUtf8 = utils.mbsToUtf8

    -- Attribute table: the driver's own in this language, else in English,
    -- else the default one.
    local tableName = "zumxl_defaultAttrTable"
    if s["driverName"] ~= nil then
        tableName = s["driverName"] .. "_attributes_" .. lang3
    end
    local ok, attrTable = requireEmbedded(tableName)
    if not ok and lang3 ~= "eng" and s["driverName"] ~= nil then
        tableName = s["driverName"] .. "_attributes_eng"
        ok, attrTable = requireEmbedded(tableName)
    end
    if not ok then
        tableName = "zumxl_defaultAttrTable"
        ok, attrTable = tryRequire(tableName)
    end
    if not ok or type(attrTable) ~= "table" then
        attrTable = nil
        internal_error_string = internal_error_string .. "Cannot load " .. tableName .. "\n"
    end

    -- The dictionary is loaded on the first lookup: a description without
    -- usage items never pays for it.
    local terms = false
    local function term(key)
        if key == nil then
            return ""
        end
        if terms == false then
            terms = loadTerms(lang3)
        end
        if terms ~= nil then
            local text = terms.getString(key)
            if text ~= nil then
                return text
            end
        end
        return tostring(key)
    end

    local items = {}
    local count = 0
    local info = errorContext["translator_info"]
    local orderedData = type(info) == "table" and info["ordered_data"] or nil
    if type(orderedData) == "table" then
        for _, v in ipairs(orderedData) do
            local kind = type(v) == "table" and v["type"] or nil
            local item = nil
            if kind == "usage" then
                local key = mbsToUtf8(lang, term(v.usage))
                local value = nil
                if type(v.value_type) ~= "table" then
                    if v.value ~= nil then
                        if attributeUsages[v.usage] then
                            value = mapValue(v.value, attributeName, lang, attrTable)
                        else
                            value = mapValue(v.value, tostring)
                        end
                    end
                elseif v.value_type.type == "enum" then
                    local enums = getAttrib(attrTable, v.value_type.id).enums or {}
                    if v.value ~= nil then
                        value = mapValue(v.value, enumName, lang, enums)
                    end
                end
                item = { type = "usage", key = key, value = value }
            elseif kind == "elaboration" then
                item = { type = "elaboration", value = mbsToUtf8(lang, term(v.usage)) }
            elseif kind == "header" then
                item = { type = "header", value = mbsToUtf8(lang, term(v.usage)) }
            elseif kind == "empty" then
                item = { type = "empty" }
            end
            if item ~= nil then
                count = count + 1
                items[count] = item
            end
        end
    end

    local debugItems = {}
    local function debugItem(key, value)
        debugItems[#debugItems + 1] = { type = "usage", key = key, value = value }
    end
    if errorContext.component ~= nil then
        debugItem("Component", tostring(errorContext.component))
    end
    if errorContext.file ~= nil then
        debugItem("File", tostring(errorContext.file))
    end
    if errorContext.line ~= nil then
        debugItem("Line", tostring(errorContext.line))
    end
    if internal_error_string ~= "" then
        debugItem("internal_error_string", internal_error_string)
    end
    errorContext["translator_info"] = nil
    errorContext["component"] = nil
    errorContext["file"] = nil
    errorContext["line"] = nil
    debugItem("rest_of_input_json", cjson.encode(errorContext))

    return cjson.encode({ dynamic = items, debug = debugItems })
end

return mxlator
