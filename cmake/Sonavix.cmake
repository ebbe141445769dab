include(GoogleTest)

# Helpers that keep every folder's CMakeLists.txt a few lines long. Sources are globbed so
# that adding a file needs no edit here.

# sonavix_library(<name> [SOURCES_DIR <dir>] [SUBDIRS <dirs...>] [DEPS <targets...>])
# A static library sonavix_<name> from the *.cpp of the current folder (not recursive) and of
# each named subfolder (a folder split by concern that still builds one library).
# Headers are included from the repository root: #include "library/core/DataInput.h".
function(sonavix_library name)
  cmake_parse_arguments(ARG "" "SOURCES_DIR" "SUBDIRS;DEPS" ${ARGN})
  if(NOT ARG_SOURCES_DIR)
    set(ARG_SOURCES_DIR ${CMAKE_CURRENT_SOURCE_DIR})
  endif()
  file(GLOB sources CONFIGURE_DEPENDS ${ARG_SOURCES_DIR}/*.cpp ${ARG_SOURCES_DIR}/*.c)
  foreach(sub IN LISTS ARG_SUBDIRS)
    file(GLOB sub_sources CONFIGURE_DEPENDS ${ARG_SOURCES_DIR}/${sub}/*.cpp ${ARG_SOURCES_DIR}/${sub}/*.c)
    list(APPEND sources ${sub_sources})
  endforeach()
  if(sources)
    add_library(sonavix_${name} STATIC ${sources})
    target_include_directories(sonavix_${name} PUBLIC ${PROJECT_SOURCE_DIR})
    target_link_libraries(sonavix_${name} PUBLIC ${ARG_DEPS})
  else()
    # A folder with headers only (or not yet any sources) still gives a target to link.
    add_library(sonavix_${name} INTERFACE)
    target_include_directories(sonavix_${name} INTERFACE ${PROJECT_SOURCE_DIR})
    target_link_libraries(sonavix_${name} INTERFACE ${ARG_DEPS})
  endif()
endfunction()

# sonavix_test(<name> [DEPS <targets...>])
# tests/<name>/*_test.cpp and the other *.cpp become test_<name>; interop_*.cpp become
# test_<name>_interop, labelled "interop" (they call independent tools).
function(sonavix_test name)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB all CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  set(unit "")
  set(interop "")
  foreach(f IN LISTS all)
    get_filename_component(base ${f} NAME)
    if(base MATCHES "^interop_")
      list(APPEND interop ${f})
    else()
      list(APPEND unit ${f})
    endif()
  endforeach()
  if(unit)
    add_executable(test_${name} ${unit})
    target_link_libraries(test_${name} PRIVATE ${ARG_DEPS} sonavix_testsupport GTest::gmock)
    gtest_discover_tests(test_${name} DISCOVERY_TIMEOUT 60 PROPERTIES LABELS unit)
  endif()
  if(interop)
    add_executable(test_${name}_interop ${interop})
    target_link_libraries(test_${name}_interop PRIVATE ${ARG_DEPS} sonavix_testsupport GTest::gmock)
    gtest_discover_tests(test_${name}_interop DISCOVERY_TIMEOUT 60 PROPERTIES LABELS interop)
  endif()
endfunction()

# sonavix_fuzz(<name> DEPS <targets...>): fuzz/<name>.cpp as a libFuzzer target fuzz_<name>.
function(sonavix_fuzz name)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  add_executable(fuzz_${name} ${CMAKE_CURRENT_SOURCE_DIR}/${name}.cpp)
  target_link_libraries(fuzz_${name} PRIVATE ${ARG_DEPS})
  target_link_options(fuzz_${name} PRIVATE -fsanitize=fuzzer)
endfunction()

# sonavix_bench(<name> DEPS <targets...>): bench/<name>.cpp as a Google Benchmark program.
function(sonavix_bench name)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  add_executable(bench_${name} ${CMAKE_CURRENT_SOURCE_DIR}/${name}.cpp)
  target_link_libraries(bench_${name} PRIVATE ${ARG_DEPS} benchmark::benchmark)
endfunction()

# sonavix_program(<target>): the program goes into the one folder of programs, bin/ of the build
# tree, so that every program finds the programs it starts (SonavixService) next to itself.
function(sonavix_program target)
  set_target_properties(${target} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/bin)
endfunction()

# sonavix_tool(<name> DEPS <targets...>): tools/<name>.cpp as a developer tool (never installed).
function(sonavix_tool name)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  add_executable(${name} ${CMAKE_CURRENT_SOURCE_DIR}/${name}.cpp)
  target_link_libraries(${name} PRIVATE ${ARG_DEPS})
  sonavix_program(${name})
endfunction()

# sonavix_folder_target(<file name> <out var>): the library a per-file program links, by the
# folder prefix of its name (bench/mix_engine.cpp -> sonavix_mix), or "" when there is none.
function(sonavix_folder_target name outvar)
  string(REGEX REPLACE "_.*$" "" folder ${name})
  if(TARGET sonavix_${folder})
    set(${outvar} sonavix_${folder} PARENT_SCOPE)
  else()
    set(${outvar} "" PARENT_SCOPE)
  endif()
endfunction()

# sonavix_uses_program(<target> <program> <definition>): <target> finds the built <program> by
# the compile definition <definition> (its full path as a string) and is built after it.
function(sonavix_uses_program target program definition)
  if(TARGET ${target} AND TARGET ${program})
    target_compile_definitions(${target} PRIVATE ${definition}="$<TARGET_FILE:${program}>")
    add_dependencies(${target} ${program})
  endif()
endfunction()
