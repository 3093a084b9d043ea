# Scripts, calibration, streams, the open-session registry and the second family.
# Included from this folder's CMakeLists.txt after the main plug-in target.

target_sources(tovar_simcore PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/Script.cpp)
target_sources(tovar_simcore PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/Sha256.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Calibration.cpp
  ${CMAKE_CURRENT_LIST_DIR}/OpenSessions.cpp)

if(TARGET TovarPAL)
  target_sources(TovarPAL PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/SessionExtras.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ExportsMore.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ExportsCal.cpp)
endif()
