# Writes OUTPUT: a C++ source holding the files FILES (a ;-list) as byte arrays,
# found by findPanelAsset(name). Run with cmake -P at build time.
set(arrays "")
set(table "")
set(index 0)
foreach(file IN LISTS FILES)
  get_filename_component(name ${file} NAME)
  get_filename_component(ext ${file} EXT)
  if(ext STREQUAL ".html")
    set(type "text/html; charset=utf-8")
  elseif(ext STREQUAL ".js")
    set(type "text/javascript; charset=utf-8")
  elseif(ext STREQUAL ".css")
    set(type "text/css; charset=utf-8")
  else()
    set(type "application/octet-stream")
  endif()
  file(READ ${file} hex HEX)
  string(LENGTH "${hex}" digits)
  math(EXPR size "${digits} / 2")
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
  string(APPEND arrays "const unsigned char kAsset${index}[] = {${bytes}0};\n")
  string(APPEND table "    {\"${name}\", \"${type}\", kAsset${index}, ${size}},\n")
  math(EXPR index "${index} + 1")
endforeach()
file(WRITE ${OUTPUT}.tmp "// Generated from tools/cli/panel/ by embed.cmake.
#include \"panel_assets.h\"

namespace tovarcli {
namespace {
${arrays}
const PanelAsset kAssets[] = {
${table}};
}  // namespace

const PanelAsset* findPanelAsset(const std::string& name) {
    for (const auto& a : kAssets) {
        if (name == a.name) return &a;
    }
    return nullptr;
}

}  // namespace tovarcli
")
execute_process(COMMAND ${CMAKE_COMMAND} -E copy_if_different ${OUTPUT}.tmp ${OUTPUT})
