-- Translator "mxlator": static descriptions from error files and dynamic
-- descriptions rendered from the "ordered_data" of an error context.

local cjson = require("cjson")
local utilities = require("zumxl_utilities")

-- Bound once: a run reads its globals through two tables (its own, then the shared ones).
local type, tostring, tonumber, ipairs, pcall, require = type, tostring, tonumber, ipairs, pcall, require
local strformat, insert = string.format, table.insert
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
    -- Only embedded tables are looked for: a name that is not embedded is never
    -- searched on the disk (nor in the current directory).
    local function requireEmbedded(name)
        if package.loaded[name] == nil and package.preload[name] == nil then
            return false, "not embedded: " .. name
        end
        return pcall(require, name)
    end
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
        ok, attrTable = pcall(require, tableName)
    end
    if not ok or type(attrTable) ~= "table" then
        attrTable = nil
        internal_error_string = internal_error_string .. "Cannot load " .. tableName .. "\n"
    end

    -- The dictionary is loaded on the first lookup: a description without
    -- usage items never pays for it.
    local terms = false
    local function loadTerms()
        local okTerms, loaded = pcall(require, "commonTerms_" .. lang3)
        if not okTerms and lang3 ~= "eng" then
            okTerms, loaded = pcall(require, "commonTerms_eng")
        end
        if not okTerms or type(loaded) ~= "table" then
            return nil
        end
        return loaded
    end

    local function term(key)
        if key == nil then
            return ""
        end
        if terms == false then
            terms = loadTerms()
        end
        if terms ~= nil then
            local text = terms.getString(key)
            if text ~= nil then
                return text
            end
        end
        return tostring(key)
    end

    local function getAttrib(num)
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

    local function mapValue(value, convert)
        if type(value) == "table" then
            local out = {}
            for i, element in ipairs(value) do
                out[i] = convert(element)
            end
            return out
        end
        return convert(value)
    end

    local items = {}
    local info = errorContext["translator_info"]
    local orderedData = type(info) == "table" and info["ordered_data"] or nil
    if type(orderedData) == "table" then
        for _, v in ipairs(orderedData) do
            local kind = type(v) == "table" and v["type"] or nil
            if kind == "usage" then
                local item = { type = "usage", key = mbsToUtf8(lang, term(v.usage)) }
                if type(v.value_type) ~= "table" then
                    if v.value ~= nil then
                        item.value = mapValue(v.value, function(x)
                            if attributeUsages[v.usage] then
                                return mbsToUtf8(lang, getAttrib(x).shortName)
                            end
                            return tostring(x)
                        end)
                    end
                elseif v.value_type.type == "enum" then
                    local enums = getAttrib(v.value_type.id).enums or {}
                    if v.value ~= nil then
                        item.value = mapValue(v.value, function(x)
                            local enumName = enums[tostring(x)]
                            if enumName ~= nil then
                                return mbsToUtf8(lang, enumName)
                            end
                            return tostring(x)
                        end)
                    end
                end
                insert(items, item)
            elseif kind == "elaboration" then
                insert(items, { type = "elaboration", value = mbsToUtf8(lang, term(v.usage)) })
            elseif kind == "header" then
                insert(items, { type = "header", value = mbsToUtf8(lang, term(v.usage)) })
            elseif kind == "empty" then
                insert(items, { type = "empty" })
            end
        end
    end

    local debugItems = {}
    if errorContext.component ~= nil then
        insert(debugItems, { type = "usage", key = "Component", value = tostring(errorContext.component) })
    end
    if errorContext.file ~= nil then
        insert(debugItems, { type = "usage", key = "File", value = tostring(errorContext.file) })
    end
    if errorContext.line ~= nil then
        insert(debugItems, { type = "usage", key = "Line", value = tostring(errorContext.line) })
    end
    if internal_error_string ~= "" then
        insert(debugItems, { type = "usage", key = "internal_error_string", value = internal_error_string })
    end
    errorContext["translator_info"] = nil
    errorContext["component"] = nil
    errorContext["file"] = nil
    errorContext["line"] = nil
    insert(debugItems, { type = "usage", key = "rest_of_input_json", value = cjson.encode(errorContext) })

    return cjson.encode({ dynamic = items, debug = debugItems })
end

return mxlator
