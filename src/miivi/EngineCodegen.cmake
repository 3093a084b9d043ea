# Generation of the IVI engine interface from api/engine.json: the engine's public header
# <build>/include/zuivi.h and the driver's binding sources in <build>/objects/codegen/miivi/.
# Included by src/miivi and components/ivi-engine; whichever comes first defines the targets.
if(TARGET tovar_engine_header)
  return()
endif()
find_package(Python3 REQUIRED COMPONENTS Interpreter)
set(TOVAR_PYTHON ${Python3_EXECUTABLE} CACHE INTERNAL "")

set(TOVAR_ENGINE_CATALOGUE ${PROJECT_SOURCE_DIR}/api/engine.json CACHE INTERNAL "")
set(TOVAR_ENGINE_GENERATOR ${PROJECT_SOURCE_DIR}/tools/codegen/gen_engine.py CACHE INTERNAL "")
set(TOVAR_ENGINE_PREAMBLE ${PROJECT_SOURCE_DIR}/components/ivi-engine/zuivi_preamble.h.in CACHE INTERNAL "")
set(TOVAR_ENGINE_INCLUDE_DIR ${CMAKE_BINARY_DIR}/include CACHE INTERNAL "")
set(TOVAR_CODEGEN_DIR ${CMAKE_BINARY_DIR}/objects/codegen CACHE INTERNAL "")
set(TOVAR_MIIVI_GENERATED
  ${TOVAR_CODEGEN_DIR}/miivi/EngineNames_gen.h
  ${TOVAR_CODEGEN_DIR}/miivi/EngineForwarders_gen.h
  ${TOVAR_CODEGEN_DIR}/miivi/EngineBinding_gen.cpp
  ${TOVAR_CODEGEN_DIR}/miivi/IviWrapperInterface_gen.inc
  ${TOVAR_CODEGEN_DIR}/miivi/IviWrapper_gen.inc
  ${TOVAR_CODEGEN_DIR}/miivi/IviWrapper_gen.cpp
  ${TOVAR_CODEGEN_DIR}/miivi/EngineTestSupport_gen.h
  ${TOVAR_CODEGEN_DIR}/miivi/EngineTestSupport_gen.cpp
  CACHE INTERNAL "")
set(stamp ${TOVAR_CODEGEN_DIR}/miivi/engine_codegen.stamp)
file(MAKE_DIRECTORY ${TOVAR_ENGINE_INCLUDE_DIR} ${TOVAR_CODEGEN_DIR}/miivi)

# The generator rewrites a file only when its content changes (restat keeps rebuilds minimal).
add_custom_command(
  OUTPUT ${stamp}
  BYPRODUCTS ${TOVAR_ENGINE_INCLUDE_DIR}/zuivi.h ${TOVAR_MIIVI_GENERATED}
  COMMAND ${TOVAR_PYTHON} ${TOVAR_ENGINE_GENERATOR} ${TOVAR_ENGINE_CATALOGUE}
          --preamble ${TOVAR_ENGINE_PREAMBLE}
          --header ${TOVAR_ENGINE_INCLUDE_DIR}/zuivi.h
          --miivi ${TOVAR_CODEGEN_DIR}
  COMMAND ${CMAKE_COMMAND} -E touch ${stamp}
  DEPENDS ${TOVAR_ENGINE_CATALOGUE} ${TOVAR_ENGINE_GENERATOR} ${TOVAR_ENGINE_PREAMBLE}
  COMMENT "Generating zuivi.h and the IVI engine binding"
  VERBATIM)
add_custom_target(tovar_engine_codegen DEPENDS ${stamp})

add_library(tovar_engine_header INTERFACE)
target_include_directories(tovar_engine_header INTERFACE ${TOVAR_ENGINE_INCLUDE_DIR})
add_dependencies(tovar_engine_header tovar_engine_codegen)

# tovar_engine_stub(<target> OUTPUT_DIR <dir> [OUTPUT_NAME n] [REQUIRED_ONLY] [OMIT name...])
# A stand-in engine generated from the catalogue, for loader tests.
function(tovar_engine_stub target)
  cmake_parse_arguments(A "REQUIRED_ONLY" "OUTPUT_DIR;OUTPUT_NAME" "OMIT" ${ARGN})
  set(src ${CMAKE_CURRENT_BINARY_DIR}/${target}_stub.cpp)
  set(args ${TOVAR_ENGINE_CATALOGUE} --stub ${src})
  if(A_REQUIRED_ONLY)
    list(APPEND args --required-only)
  endif()
  foreach(name IN LISTS A_OMIT)
    list(APPEND args --omit ${name})
  endforeach()
  add_custom_command(OUTPUT ${src}
    COMMAND ${TOVAR_PYTHON} ${TOVAR_ENGINE_GENERATOR} ${args}
    DEPENDS ${TOVAR_ENGINE_CATALOGUE} ${TOVAR_ENGINE_GENERATOR}
    VERBATIM)
  if(NOT A_OUTPUT_NAME)
    set(A_OUTPUT_NAME zuivi)
  endif()
  tovar_test_library(${target} SOURCES ${src} OUTPUT_NAME ${A_OUTPUT_NAME} OUTPUT_DIR ${A_OUTPUT_DIR})
  target_link_libraries(${target} PRIVATE tovar_engine_header)
endfunction()
