# Shared build settings for every target of the project.

add_library(tovar_warnings INTERFACE)
target_compile_options(tovar_warnings INTERFACE
  -Wall -Wextra -Werror -Wno-unused-parameter)

if(TOVAR_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()
if(TOVAR_TSAN)
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
endif()

# tovar_shared_library(<target> OUTPUT_NAME <name> SOURCES ... [LIBS ...] [PLUGIN])
# A shared library in <build>/lib with RUNPATH $ORIGIN and hidden symbols.
# PLUGIN links with -Bsymbolic-functions so that calls inside a back-end
# bind to its own definitions, never to the driver's same-named exports.
function(tovar_shared_library target)
  cmake_parse_arguments(A "PLUGIN" "OUTPUT_NAME" "SOURCES;LIBS" ${ARGN})
  add_library(${target} SHARED ${A_SOURCES})
  if(A_OUTPUT_NAME)
    set_target_properties(${target} PROPERTIES OUTPUT_NAME ${A_OUTPUT_NAME})
  endif()
  set_target_properties(${target} PROPERTIES
    LIBRARY_OUTPUT_DIRECTORY ${TOVAR_LIB_DIR}
    BUILD_RPATH "$ORIGIN"
    INSTALL_RPATH "$ORIGIN"
    BUILD_WITH_INSTALL_RPATH OFF)
  target_link_libraries(${target} PRIVATE tovar_warnings ${A_LIBS})
  if(WIN32)
    # X.dll, not libX.dll, beside the other DLLs; a PE image binds its own calls
    # internally, so plug-ins need no extra option.
    set_target_properties(${target} PROPERTIES PREFIX "" RUNTIME_OUTPUT_DIRECTORY ${TOVAR_LIB_DIR})
    target_link_options(${target} PRIVATE -Wl,--no-undefined)
    return()
  endif()
  target_link_options(${target} PRIVATE -Wl,--enable-new-dtags -Wl,--no-undefined)
  if(A_PLUGIN)
    target_link_options(${target} PRIVATE -Wl,-Bsymbolic-functions)
  endif()
endfunction()

# tovar_static_library(<target> SOURCES ... [LIBS ...] [PUBLIC_LIBS ...])
# An internal library compiled position-independent, include root src/.
function(tovar_static_library target)
  cmake_parse_arguments(A "" "" "SOURCES;LIBS;PUBLIC_LIBS" ${ARGN})
  add_library(${target} STATIC ${A_SOURCES})
  target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(${target} PRIVATE tovar_warnings ${A_LIBS} PUBLIC ${A_PUBLIC_LIBS})
endfunction()

# tovar_test(<name> SOURCES ... [LIBS ...] [ENV k=v ...] [LABELS ...])
# A GoogleTest executable registered with CTest. Tests run with
# LD_LIBRARY_PATH unset so that the RUNPATH of the build tree applies.
function(tovar_test name)
  cmake_parse_arguments(A "" "" "SOURCES;LIBS;ENV;LABELS" ${ARGN})
  add_executable(${name} ${A_SOURCES})
  set_target_properties(${name} PROPERTIES
    RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests
    BUILD_RPATH "${TOVAR_LIB_DIR}")
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/src ${PROJECT_SOURCE_DIR}/tests)
  target_link_libraries(${name} PRIVATE tovar_warnings GTest::gtest GTest::gtest_main ${A_LIBS})
  add_test(NAME ${name} COMMAND ${name})
  # Each test keeps its own open-session registry, so parallel tests never see
  # each other's sessions.
  set(env "TOVAR_SYSTEM_DIR=${TOVAR_LIB_DIR}" "TOVAR_REGISTRY=${TOVAR_ETC_DIR}/registry.ini"
      "TOVAR_SESSION_DIR=${CMAKE_BINARY_DIR}/sessions/${name}" ${A_ENV})
  if(WIN32)
    # Under Wine the DLLs of the build tree are found through WINEPATH; the few
    # POSIX calls of the test programs come from a small compatibility header.
    list(APPEND env "WINEPATH=${TOVAR_LIB_DIR}")
    target_compile_options(${name} PRIVATE
      -include ${PROJECT_SOURCE_DIR}/tests/support/win32/PosixTestCompat.h)
    target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests/support/win32/testcompat)
    # Once the folder's CMakeLists is done (after its set_tests_properties and
    # plain add_test calls), every test of the folder gets its Windows environment.
    get_property(deferred DIRECTORY PROPERTY TOVAR_WINDOWS_TEST_ENV)
    if(NOT deferred)
      set_property(DIRECTORY PROPERTY TOVAR_WINDOWS_TEST_ENV ON)
      cmake_language(DEFER CALL _tovar_windows_test_envs)
    endif()
  endif()
  set_tests_properties(${name} PROPERTIES ENVIRONMENT "${env}" TIMEOUT 300)
  if(TOVAR_SANITIZE OR TOVAR_TSAN)
    # The sanitizers' dlopen interceptor makes the runtime the caller, which has no
    # RUNPATH: name the library directory after whatever the test itself puts first.
    set_tests_properties(${name} PROPERTIES
      ENVIRONMENT_MODIFICATION "LD_LIBRARY_PATH=path_list_append:${TOVAR_LIB_DIR}")
  endif()
  if(A_LABELS)
    set_tests_properties(${name} PROPERTIES LABELS "${A_LABELS}")
  endif()
endfunction()

# On Windows a test's LD_LIBRARY_PATH becomes WINEPATH (the loader's PATH under
# Wine), with the library directory last, as the RUNPATH comes after it on Linux.
function(_tovar_windows_test_envs)
  get_property(tests DIRECTORY PROPERTY TESTS)
  foreach(test IN LISTS tests)
    _tovar_windows_test_env(${test})
  endforeach()
endfunction()

function(_tovar_windows_test_env name)
  get_test_property(${name} ENVIRONMENT env)
  set(out)
  set(dirs)
  set(isolated OFF)
  foreach(entry IN LISTS env)
    if(entry MATCHES "^LD_LIBRARY_PATH=(.*)$")
      string(REPLACE ":" ";" parts "${CMAKE_MATCH_1}")
      list(APPEND dirs ${parts})
      if(NOT parts)
        set(isolated ON)  # an empty path: only what the loaded modules find themselves
      endif()
    elseif(NOT entry MATCHES "^WINEPATH=")
      list(APPEND out "${entry}")
    endif()
  endforeach()
  # A test built without the build tree's run path on Linux finds only what its
  # own LD_LIBRARY_PATH names.
  get_test_property(${name} TOVAR_ISOLATED marked)
  if(marked)
    set(isolated ON)  # a plain add_test of a program with its own run path
  endif()
  if(TARGET ${name})
    # The program's own run path comes after LD_LIBRARY_PATH, as on Linux.
    get_target_property(skip_rpath ${name} SKIP_BUILD_RPATH)
    get_target_property(rpath ${name} BUILD_RPATH)
    if(skip_rpath AND dirs)
      set(isolated ON)
    elseif(rpath AND NOT rpath STREQUAL TOVAR_LIB_DIR)
      list(APPEND dirs ${rpath})
      set(isolated ON)
    endif()
    # A program that exports its symbols on Linux exports all of them here.
    get_target_property(exports ${name} ENABLE_EXPORTS)
    if(exports)
      target_link_options(${name} PRIVATE -Wl,--export-all-symbols)
    endif()
  endif()
  if(NOT isolated)
    list(APPEND dirs ${TOVAR_LIB_DIR})
  endif()
  list(REMOVE_DUPLICATES dirs)
  list(JOIN dirs "\\;" winepath)
  list(APPEND out "WINEPATH=${winepath}")
  set_tests_properties(${name} PROPERTIES ENVIRONMENT "${out}")
endfunction()

# tovar_test_library(<target> SOURCES ... [LIBS ...] [DEFINES ...] [OUTPUT_DIR d])
# A purpose-built back-end (test plug-in, test engine, test trace service),
# placed in its own directory so that a test selects it explicitly.
function(tovar_test_library target)
  cmake_parse_arguments(A "" "OUTPUT_NAME;OUTPUT_DIR" "SOURCES;LIBS;DEFINES" ${ARGN})
  add_library(${target} SHARED ${A_SOURCES})
  if(NOT A_OUTPUT_DIR)
    set(A_OUTPUT_DIR ${CMAKE_BINARY_DIR}/testlibs/${target})
  endif()
  set_target_properties(${target} PROPERTIES LIBRARY_OUTPUT_DIRECTORY ${A_OUTPUT_DIR})
  if(A_OUTPUT_NAME)
    set_target_properties(${target} PROPERTIES OUTPUT_NAME ${A_OUTPUT_NAME})
  endif()
  target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR}/src ${PROJECT_SOURCE_DIR}/tests)
  target_compile_definitions(${target} PRIVATE ${A_DEFINES})
  target_link_libraries(${target} PRIVATE tovar_warnings ${A_LIBS})
  if(WIN32)
    # Import libraries beside the DLL: stand-ins of one name live in several folders.
    set_target_properties(${target} PROPERTIES PREFIX "" RUNTIME_OUTPUT_DIRECTORY ${A_OUTPUT_DIR}
      ARCHIVE_OUTPUT_DIRECTORY ${A_OUTPUT_DIR})
    # Stand-ins mark their entries the ELF way; PE exports need saying so.
    target_link_options(${target} PRIVATE -Wl,--export-all-symbols)
    return()
  endif()
  target_link_options(${target} PRIVATE -Wl,-Bsymbolic-functions)
endfunction()
