# Shared build helpers: one library per folder, its tests beside it.
set(QUEN_WARNINGS -Wall -Wextra -Wpedantic -Werror)
# GCC 12 at -O3 reports false -Wrestrict overlaps inside std::string's own
# copies (inlined char_traits::copy); the warning is not ours to fix.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_GREATER_EQUAL 12)
  list(APPEND QUEN_WARNINGS -Wno-restrict)
endif()

# quen_library(<name> [DEPS <targets>...] [PARALLEL_TESTS <files>...])
# Builds every *.cpp of the calling folder (except *_test.cpp) into the static
# library quen_<name>, and every *_test.cpp into the test program <name>_test.
# The PARALLEL_TESTS files (tests of code that runs on the work pool) form
# their own program <name>_parallel_test instead, labelled `parallel` as well,
# so that a ThreadSanitizer build can run just them (ctest -L parallel).
function(quen_library name)
  cmake_parse_arguments(ARG "" "" "DEPS;TEST_DEPS;SOURCES;PARALLEL_TESTS" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  file(GLOB tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_test.cpp)
  if(tests)
    list(REMOVE_ITEM srcs ${tests})
  endif()
  set(parallel_tests "")
  foreach(file ${ARG_PARALLEL_TESTS})
    list(APPEND parallel_tests ${CMAKE_CURRENT_SOURCE_DIR}/${file})
  endforeach()
  if(parallel_tests)
    list(REMOVE_ITEM tests ${parallel_tests})
  endif()
  if(NOT QUENMARROW_TESTS)
    set(tests "")
    set(parallel_tests "")
  endif()
  add_library(quen_${name} STATIC ${srcs} ${ARG_SOURCES})
  target_include_directories(quen_${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_compile_options(quen_${name} PRIVATE ${QUEN_WARNINGS})
  target_link_libraries(quen_${name} PUBLIC ${ARG_DEPS})
  if(tests)
    add_executable(${name}_test ${tests})
    target_compile_options(${name}_test PRIVATE ${QUEN_WARNINGS})
    target_compile_definitions(${name}_test PRIVATE
      QUEN_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
      QUEN_FIXTURES_DIR="${PROJECT_SOURCE_DIR}/../shared/fixtures")
    target_link_libraries(${name}_test PRIVATE quen_${name} ${ARG_TEST_DEPS} GTest::gtest GTest::gtest_main GTest::gmock)
    gtest_discover_tests(${name}_test DISCOVERY_TIMEOUT 60 PROPERTIES LABELS ${name})
  endif()
  if(parallel_tests)
    add_executable(${name}_parallel_test ${parallel_tests})
    target_compile_options(${name}_parallel_test PRIVATE ${QUEN_WARNINGS})
    target_compile_definitions(${name}_parallel_test PRIVATE
      QUEN_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
      QUEN_FIXTURES_DIR="${PROJECT_SOURCE_DIR}/../shared/fixtures")
    target_link_libraries(${name}_parallel_test PRIVATE quen_${name} ${ARG_TEST_DEPS} GTest::gtest GTest::gtest_main GTest::gmock)
    gtest_discover_tests(${name}_parallel_test DISCOVERY_TIMEOUT 60 TEST_LIST ${name}_parallel_tests)
    # Both labels, set once the tests are known (a list cannot pass through
    # the discovery's PROPERTIES).
    set(labels ${CMAKE_CURRENT_BINARY_DIR}/${name}_parallel_labels.cmake)
    file(WRITE ${labels} "set_tests_properties(\${${name}_parallel_tests} PROPERTIES LABELS \"${name}\;parallel\")\n")
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${labels})
  endif()
endfunction()

# quen_embed(<target> <symbol> <file>)
# Embeds the bytes of <file> into <target> as
#   extern const unsigned char <symbol>[]; extern const std::size_t <symbol>_size;
function(quen_embed target symbol file)
  set(out ${CMAKE_CURRENT_BINARY_DIR}/embed_${symbol}.cpp)
  add_custom_command(
    OUTPUT ${out}
    COMMAND ${CMAKE_COMMAND} -DIN=${file} -DOUT=${out} -DSYMBOL=${symbol}
            -P ${PROJECT_SOURCE_DIR}/cmake/embed.cmake
    DEPENDS ${file} ${PROJECT_SOURCE_DIR}/cmake/embed.cmake
    VERBATIM)
  target_sources(${target} PRIVATE ${out})
endfunction()
