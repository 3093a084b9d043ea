# Scripts, calibration, streams, the open-session registry and the second family.
# Included from this folder's CMakeLists.txt after the main plug-in target.

target_sources(tovar_simcore PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/Script.cpp)
