# Scripts, calibration, streams, the open-session registry and the second family.
# Included from this folder's CMakeLists.txt after the main plug-in target.

target_sources(tovar_simcore PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/Script.cpp)
target_sources(tovar_simcore PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/Calibration.cpp
  ${CMAKE_CURRENT_LIST_DIR}/OpenSessions.cpp)

if(TARGET TovarPAL)
  target_sources(TovarPAL PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/SessionExtras.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ExportsMore.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ExportsCal.cpp)
endif()

target_sources(tovar_simcore PRIVATE ${CMAKE_CURRENT_LIST_DIR}/Family.cpp)

# Each library links its own family definition, outside the objects both share.
if(TARGET TovarPAL)
  tovar_static_library(tovar_sim_family_main SOURCES ${CMAKE_CURRENT_LIST_DIR}/FamilyMain.cpp)
  tovar_static_library(tovar_sim_family_harbor SOURCES ${CMAKE_CURRENT_LIST_DIR}/FamilyHarbor.cpp)
  target_include_directories(tovar_sim_family_main PRIVATE ${CMAKE_CURRENT_LIST_DIR})
  target_include_directories(tovar_sim_family_harbor PRIVATE ${CMAKE_CURRENT_LIST_DIR})
  target_link_libraries(tovar_sim_family_main PRIVATE tovar_models_header)
  target_link_libraries(tovar_sim_family_harbor PRIVATE tovar_models_header)
  target_link_libraries(TovarPAL PRIVATE tovar_sim_family_main)

  # libzu7314TovarPlugin.so: the objects of libTovarPAL.so joined into one relocatable
  # object, its exports renamed to the TovarHarbor_ / FD_TovarHarbor_ prefixes, linked with
  # a version script that exports only what the second family offers.
  find_package(Python3 REQUIRED COMPONENTS Interpreter)
  set(harbor_dir ${CMAKE_CURRENT_BINARY_DIR}/harbor)
  set(harbor_entries ${CMAKE_BINARY_DIR}/objects/codegen/Tovar/dvlgen/TovarPluginEntries.h)
  add_custom_command(
    OUTPUT ${harbor_dir}/harbor.syms ${harbor_dir}/harbor.map
    COMMAND Python3::Interpreter ${CMAKE_CURRENT_LIST_DIR}/harbor_symbols.py ${harbor_entries} ${harbor_dir}
    DEPENDS ${CMAKE_CURRENT_LIST_DIR}/harbor_symbols.py tovar_codegen
    COMMENT "Symbol lists of the second-family back-end"
    VERBATIM)
  set(harbor_libs tovar_simcore tovar_sim_family_harbor tovar_api_generated zuivi zusysapi)
  if(NOT WIN32)
    add_custom_command(
      OUTPUT ${harbor_dir}/harbor_objects.o
      COMMAND ${CMAKE_LINKER} -r -o ${harbor_dir}/joined.o $<TARGET_OBJECTS:TovarPAL>
      COMMAND ${CMAKE_OBJCOPY} --redefine-syms=${harbor_dir}/harbor.syms ${harbor_dir}/joined.o
              ${harbor_dir}/harbor_objects.o
      DEPENDS TovarPAL ${harbor_dir}/harbor.syms
      COMMENT "Renaming the back-end's exports for the second family"
      COMMAND_EXPAND_LISTS VERBATIM)
    set_source_files_properties(${harbor_dir}/harbor_objects.o PROPERTIES EXTERNAL_OBJECT TRUE GENERATED TRUE)
    tovar_shared_library(zu7314TovarPlugin OUTPUT_NAME zu7314TovarPlugin PLUGIN
      SOURCES ${harbor_dir}/harbor_objects.o ${harbor_dir}/harbor.map
      LIBS ${harbor_libs})
    set_target_properties(zu7314TovarPlugin PROPERTIES LINKER_LANGUAGE CXX LINK_DEPENDS ${harbor_dir}/harbor.map)
    target_link_options(zu7314TovarPlugin PRIVATE -Wl,--version-script=${harbor_dir}/harbor.map)
  else()
    # ld -r breaks the unwind tables of COMDAT code in PE objects, so each object is
    # renamed on its own and the copies linked whole from an archive. The exports a PE
    # object names in its .drectve section are renamed and chosen by the script, from
    # the same lists (the version script means nothing to PE).
    set(harbor_archive ${harbor_dir}/harbor_objects.a)
    add_custom_command(
      OUTPUT ${harbor_archive}
      COMMAND Python3::Interpreter ${CMAKE_CURRENT_LIST_DIR}/harbor_symbols.py --objects
              ${CMAKE_OBJCOPY} ${CMAKE_AR} ${harbor_dir} $<TARGET_OBJECTS:TovarPAL>
      DEPENDS TovarPAL ${harbor_dir}/harbor.syms ${harbor_dir}/harbor.map
              ${CMAKE_CURRENT_LIST_DIR}/harbor_symbols.py
      COMMENT "Renaming the back-end's exports for the second family"
      COMMAND_EXPAND_LISTS VERBATIM)
    add_custom_target(zu7314TovarPlugin_objects DEPENDS ${harbor_archive})
    tovar_shared_library(zu7314TovarPlugin OUTPUT_NAME zu7314TovarPlugin PLUGIN
      SOURCES ${harbor_dir}/harbor.map LIBS ${harbor_libs})
    add_dependencies(zu7314TovarPlugin zu7314TovarPlugin_objects)
    set_target_properties(zu7314TovarPlugin PROPERTIES LINKER_LANGUAGE CXX LINK_DEPENDS ${harbor_archive})
    target_link_options(zu7314TovarPlugin PRIVATE
      "SHELL:-Wl,--whole-archive ${harbor_archive} -Wl,--no-whole-archive")
  endif()
  install(TARGETS zu7314TovarPlugin LIBRARY DESTINATION lib)
endif()

# Status descriptions in the session's language.
if(TARGET TovarPAL AND TARGET tovar_errors)
  target_sources(TovarPAL PRIVATE ${CMAKE_CURRENT_LIST_DIR}/ErrorLanguage.cpp)
  target_link_libraries(TovarPAL PRIVATE tovar_errors)
  target_link_libraries(zu7314TovarPlugin PRIVATE tovar_errors)
endif()
