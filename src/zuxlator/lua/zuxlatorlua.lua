-- Setup of a Lua translator state: decodes the registration information,
-- restricts module search to the preloaded modules and loads the translator.

zuxlatorlua_name = nil
zuxlatorlua_xlator = nil
zuxlatorlua_settings = {}

function zuxlatorlua_errHandler(errorIn)
    return tostring(errorIn) .. "\n" .. debug.traceback()
end

function zuxlatorlua_setupEnv(name, registrationInfo)
    local json = require("json")
    local reg = json.decode(registrationInfo)
    if type(reg) ~= "table" then
        error("registration information is not a JSON object")
    end
    zuxlatorlua_name = name

    if reg["zuxlatorlua_path"] == nil then
        package.path = ""
    else
        local parts = {}
        for part in string.gmatch(reg["zuxlatorlua_path"], "[^;]+") do
            local dir = zuxlatorluautils.expandPath(name, part)
            dir = string.gsub(dir, "\\", "/")
            if string.sub(dir, -1) ~= "/" then
                dir = dir .. "/"
            end
            table.insert(parts, dir .. "?.lua")
        end
        package.path = table.concat(parts, ";")
    end
    package.cpath = ""

    zuxlatorlua_xlator = require(reg["zuxlatorlua_xlator"])
    if reg["zuxlatorlua_settings"] ~= nil then
        zuxlatorlua_settings = reg["zuxlatorlua_settings"]
    end
end
