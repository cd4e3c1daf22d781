# quillmar_add_tests(<module> <sources...> [LIBS <libs...>])
# Adds a module's unit tests to the one test binary `unit_tests`. With
# QUILLMAR_MODULE_TESTS on, the module also gets a test binary of its own,
# `<module>_tests`, for quick work on that module alone.
function(quillmar_add_tests module)
  if(NOT QUILLMAR_TESTS)
    return()
  endif()
  cmake_parse_arguments(ARG "" "" "LIBS" ${ARGN})
  set(lib ${module}_unit_tests)
  add_library(${lib} OBJECT ${ARG_UNPARSED_ARGUMENTS})
  target_link_libraries(${lib} PUBLIC ${ARG_LIBS} GTest::gtest GTest::gmock)
  target_compile_definitions(${lib} PRIVATE
    QUILLMAR_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
  set_property(GLOBAL APPEND PROPERTY QUILLMAR_UNIT_TEST_LIBS ${lib})
  if(QUILLMAR_MODULE_TESTS)
    add_executable(${module}_tests)
    target_link_libraries(${module}_tests PRIVATE ${lib} GTest::gtest_main)
  endif()
endfunction()
