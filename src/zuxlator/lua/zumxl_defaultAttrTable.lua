-- Attribute table used when no driver-specific table exists: knows no attribute.

local zumxl_defaultAttrTable = {}

function zumxl_defaultAttrTable.getAttribute(attrID)
    return nil
end

return zumxl_defaultAttrTable
