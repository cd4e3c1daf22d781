# For a build whose root CMakeLists.txt does not add tests/fuzz itself:
# included right after project() through
#   -DCMAKE_PROJECT_quillmar_INCLUDE=<this file>
# it includes tests/fuzz/CMakeLists.txt once the rest of the project is defined. With
# -DQUILLMAR_FUZZ=ON (clang) it also instruments every library for libFuzzer
# and the sanitizers (tests/fuzz/run_fuzzers.sh configures so).
option(QUILLMAR_FUZZ "Build the fuzz targets for libFuzzer (clang)" OFF)
if(QUILLMAR_FUZZ)
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer -g)
  add_link_options(-fsanitize=address,undefined)
endif()
# Deferred arguments are expanded when the call runs: keep the path now.
set(QUILLMAR_FUZZ_LIST "${CMAKE_CURRENT_LIST_DIR}/CMakeLists.txt")
cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL include ${QUILLMAR_FUZZ_LIST})
