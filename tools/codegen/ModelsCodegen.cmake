# The model table from api/models.json: <build>/objects/models/tovar/ModelTable.h, which
# the simulator and the driver's plug-in resolver both include (target tovar_models_header).
# Included by both; whichever comes first defines the targets.
if(TARGET tovar_models_header)
  return()
endif()
find_package(Python3 REQUIRED COMPONENTS Interpreter)

set(TOVAR_MODELS_DIR ${CMAKE_BINARY_DIR}/objects/models)
set(stamp ${TOVAR_MODELS_DIR}/models_codegen.stamp)
# The generator rewrites the header only when its content changes; the stamp records the run.
add_custom_command(
  OUTPUT ${stamp}
  BYPRODUCTS ${TOVAR_MODELS_DIR}/tovar/ModelTable.h
  COMMAND Python3::Interpreter ${PROJECT_SOURCE_DIR}/tools/codegen/gen_models.py
          ${PROJECT_SOURCE_DIR}/api/models.json
          --header ${TOVAR_MODELS_DIR}/tovar/ModelTable.h
  COMMAND ${CMAKE_COMMAND} -E touch ${stamp}
  DEPENDS ${PROJECT_SOURCE_DIR}/api/models.json ${PROJECT_SOURCE_DIR}/tools/codegen/gen_models.py
  COMMENT "Generating the model table from api/models.json"
  VERBATIM)
add_custom_target(tovar_models_codegen DEPENDS ${stamp})

add_library(tovar_models_header INTERFACE)
target_include_directories(tovar_models_header INTERFACE ${TOVAR_MODELS_DIR})
add_dependencies(tovar_models_header tovar_models_codegen)
