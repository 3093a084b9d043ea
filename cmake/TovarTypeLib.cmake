# Type libraries are compiled by Debian's widl rebuilt with
# scripts/windows/widl-typelib.patch (module constants as VAR_CONST variables,
# entry names of module functions), built once per build tree by
# scripts/windows/build-widl.
set(TOVAR_WIDL ${CMAKE_BINARY_DIR}/tools/widl/widl)
if(NOT TARGET tovar_widl)
  add_custom_command(OUTPUT ${TOVAR_WIDL}
    COMMAND ${PROJECT_SOURCE_DIR}/scripts/windows/build-widl ${CMAKE_BINARY_DIR}/tools/widl
    DEPENDS ${PROJECT_SOURCE_DIR}/scripts/windows/build-widl
            ${PROJECT_SOURCE_DIR}/scripts/windows/widl-typelib.patch
    COMMENT "widl with the type-library patch"
    VERBATIM)
  add_custom_target(tovar_widl DEPENDS ${TOVAR_WIDL})
endif()

# tovar_compile_typelib(<idl> <tlb> [DEPENDS ...]): compiles a type-library
# source, adapted by scripts/windows/idl_for_widl.py, to <tlb>.
function(tovar_compile_typelib idl tlb)
  cmake_parse_arguments(A "" "" "DEPENDS" ${ARGN})
  add_custom_command(OUTPUT ${tlb}
    COMMAND Python3::Interpreter ${PROJECT_SOURCE_DIR}/scripts/windows/idl_for_widl.py
            ${idl} ${tlb}.idl
    COMMAND ${TOVAR_WIDL} -m64 -t -o ${tlb} ${tlb}.idl
    DEPENDS ${idl} ${TOVAR_WIDL} tovar_widl ${A_DEPENDS}
            ${PROJECT_SOURCE_DIR}/scripts/windows/idl_for_widl.py
    COMMENT "Type library ${tlb}"
    VERBATIM)
endfunction()

# tovar_embed_typelib(<target>): compiles the generated type-library source and
# embeds the result in the DLL as resource TYPELIB 1, language 1033.
function(tovar_embed_typelib target)
  set(dir ${CMAKE_CURRENT_BINARY_DIR}/typelib)
  file(MAKE_DIRECTORY ${dir})
  file(WRITE ${dir}/Tovar.rc.in
    "LANGUAGE 0x09, 0x01\n1 TYPELIB \"${dir}/Tovar.tlb\"\n")
  configure_file(${dir}/Tovar.rc.in ${dir}/Tovar.rc COPYONLY)
  tovar_compile_typelib(${TOVAR_GENERATED_IDL} ${dir}/Tovar.tlb DEPENDS tovar_codegen)
  add_custom_target(${target}_typelib DEPENDS ${dir}/Tovar.tlb)
  target_sources(${target} PRIVATE ${dir}/Tovar.rc)
  set_source_files_properties(${dir}/Tovar.rc PROPERTIES OBJECT_DEPENDS ${dir}/Tovar.tlb)
  add_dependencies(${target} ${target}_typelib)
endfunction()
