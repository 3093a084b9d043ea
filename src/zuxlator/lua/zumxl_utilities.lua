-- Conversions between three-letter language codes and language directory names.

local zumxl_utilities = {}

local shortToLong = {
    eng = "English",
    jpn = "Japanese",
    chs = "ChineseS",
    fra = "French",
    deu = "German",
    kor = "Korean",
    zzz = "Zzzzzzz", -- a language that exists nowhere, for tests
}

local longToShort = {
    English = "eng",
    Japanese = "jpn",
    ChineseS = "chs",
    French = "fra",
    German = "deu",
    Korean = "kor",
}

function zumxl_utilities.convertLangShortToLong(shortname)
    return shortToLong[shortname]
end

function zumxl_utilities.convertLangLongToShort(longname)
    return longToShort[longname]
end

return zumxl_utilities
