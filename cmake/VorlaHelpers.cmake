# Warning flags shared by every target of the project.
# -Wno-missing-field-initializers: records are aggregates built with designated
#   initialisers that leave defaulted fields out on purpose.
# -Wno-restrict: g++ 12 reports false positives in std::string concatenation at -O2
#   (GCC bug 105651).
# -Wshadow=local and -Wno-restrict are GCC's: clang (the fuzz build) knows neither.
add_library(vorla_warnings INTERFACE)
target_compile_options(vorla_warnings INTERFACE
  $<$<COMPILE_LANGUAGE:CXX>:-Wall -Wextra -Wpedantic -Wnon-virtual-dtor
    -Wimplicit-fallthrough -Wno-missing-field-initializers
    $<$<BOOL:${VORLA_WERROR}>:-Werror>>
  $<$<COMPILE_LANG_AND_ID:CXX,GNU>:-Wshadow=local -Wno-restrict>)

# vorla_add_library(<name> SOURCES ... [PUBLIC_DEPS ...] [PRIVATE_DEPS ...])
# One library per deliverable; its link line says which layers it may use.
function(vorla_add_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;PUBLIC_DEPS;PRIVATE_DEPS" ${ARGN})
  add_library(${name} ${ARG_SOURCES})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(${name} PUBLIC ${ARG_PUBLIC_DEPS} PRIVATE vorla_warnings ${ARG_PRIVATE_DEPS})
endfunction()

# Built into every executable: what LeakSanitizer is to ignore (see the file).
set(VORLA_LSAN_SUPPRESSIONS ${CMAKE_CURRENT_LIST_DIR}/lsan_suppressions.cpp)

# Where the tests find the locales the fixture comma_decimal_locale builds (tests/support).
set(VORLA_TEST_LOCALE_DIR ${PROJECT_BINARY_DIR}/tests/locales)

# vorla_add_test(<name> SOURCES ... DEPS ... [LABELS ...] [ENVIRONMENT ...])
function(vorla_add_test name)
  cmake_parse_arguments(ARG "" "TIMEOUT" "SOURCES;DEPS;LABELS;ENVIRONMENT" ${ARGN})
  add_executable(${name} ${ARG_SOURCES} ${VORLA_LSAN_SUPPRESSIONS})
  target_link_libraries(${name} PRIVATE vorla_warnings ${ARG_DEPS} GTest::gtest GTest::gtest_main GTest::gmock)
  target_compile_definitions(${name} PRIVATE VORLA_TEST_DATA_DIR="${PROJECT_SOURCE_DIR}/tests/data"
                                             VORLA_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
                                             VORLA_TEST_LOCALE_DIR="${VORLA_TEST_LOCALE_DIR}")
  add_test(NAME ${name} COMMAND ${name})
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 600)
  endif()
  set_tests_properties(${name} PROPERTIES TIMEOUT ${ARG_TIMEOUT})
  if(ARG_LABELS)
    set_tests_properties(${name} PROPERTIES LABELS "${ARG_LABELS}")
  endif()
  if(ARG_ENVIRONMENT)
    set_tests_properties(${name} PROPERTIES ENVIRONMENT "${ARG_ENVIRONMENT}")
  endif()
endfunction()

# Adds the CMakeLists.txt of each listed subdirectory that exists, except those named
# (relative to the source root) in VORLA_SKIP_DIRS, a developer's switch for building
# part of the tree.
set(VORLA_SKIP_DIRS "" CACHE STRING "Subdirectories (relative to the source root) left out of the build")
macro(vorla_add_subdirectories)
  foreach(dir ${ARGN})
    file(RELATIVE_PATH _vorla_rel ${PROJECT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR}/${dir})
    if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/CMakeLists.txt AND NOT _vorla_rel IN_LIST VORLA_SKIP_DIRS)
      add_subdirectory(${dir})
    endif()
  endforeach()
endmacro()
