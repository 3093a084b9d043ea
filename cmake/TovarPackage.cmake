# Files that let programs find an installed prefix: pkg-config's tovar.pc and
# CMake's find_package(Tovar) (imported target Tovar::Tovar).
include(CMakePackageConfigHelpers)
set(TOVAR_LIBRARY_FILE ${CMAKE_SHARED_LIBRARY_PREFIX}Tovar_64${CMAKE_SHARED_LIBRARY_SUFFIX})
if(WIN32)
  set(TOVAR_INSTALLED_LIBRARY bin/${TOVAR_LIBRARY_FILE})
  set(TOVAR_INSTALLED_IMPLIB lib/${CMAKE_IMPORT_LIBRARY_PREFIX}Tovar_64${CMAKE_IMPORT_LIBRARY_SUFFIX})
else()
  set(TOVAR_INSTALLED_LIBRARY lib/${TOVAR_LIBRARY_FILE})
  set(TOVAR_INSTALLED_IMPLIB "")
endif()
set(pkg ${CMAKE_BINARY_DIR}/objects/package)
configure_file(${CMAKE_CURRENT_LIST_DIR}/tovar.pc.in ${pkg}/tovar.pc @ONLY)
configure_file(${CMAKE_CURRENT_LIST_DIR}/TovarConfig.cmake.in ${pkg}/TovarConfig.cmake @ONLY)
write_basic_package_version_file(${pkg}/TovarConfigVersion.cmake
  VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
install(FILES ${pkg}/tovar.pc DESTINATION lib/pkgconfig)
install(FILES ${pkg}/TovarConfig.cmake ${pkg}/TovarConfigVersion.cmake DESTINATION lib/cmake/Tovar)
