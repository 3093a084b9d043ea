# tovar_embed_typelib(<target>): compiles the generated type-library source with
# widl and embeds the result in the DLL as resource TYPELIB 1, language 1033.
function(tovar_embed_typelib target)
  find_program(TOVAR_WIDL NAMES x86_64-w64-mingw32-widl widl REQUIRED)
  set(dir ${CMAKE_CURRENT_BINARY_DIR}/typelib)
  file(MAKE_DIRECTORY ${dir})
  file(WRITE ${dir}/Tovar.rc.in
    "LANGUAGE 0x09, 0x01\n1 TYPELIB \"${dir}/Tovar.tlb\"\n")
  configure_file(${dir}/Tovar.rc.in ${dir}/Tovar.rc COPYONLY)
  add_custom_command(OUTPUT ${dir}/Tovar.tlb
    COMMAND Python3::Interpreter ${PROJECT_SOURCE_DIR}/scripts/windows/idl_for_widl.py
            ${TOVAR_GENERATED_IDL} ${dir}/Tovar.widl.idl
    COMMAND ${TOVAR_WIDL} -m64 -t -o ${dir}/Tovar.tlb ${dir}/Tovar.widl.idl
    DEPENDS ${TOVAR_GENERATED_IDL} tovar_codegen
            ${PROJECT_SOURCE_DIR}/scripts/windows/idl_for_widl.py
    COMMENT "Type library Tovar.tlb"
    VERBATIM)
  add_custom_target(${target}_typelib DEPENDS ${dir}/Tovar.tlb)
  target_sources(${target} PRIVATE ${dir}/Tovar.rc)
  set_source_files_properties(${dir}/Tovar.rc PROPERTIES OBJECT_DEPENDS ${dir}/Tovar.tlb)
  add_dependencies(${target} ${target}_typelib)
endfunction()
