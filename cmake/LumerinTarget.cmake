# One warning list for every target of the project, and -Werror when CI asks for it.
option(LUMERIN_WERROR "Treat compiler warnings as errors" OFF)

function(lumerin_target_options target)
  target_compile_features(${target} PUBLIC cxx_std_20)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wshadow -Wconversion
                                           -Wno-sign-conversion)
  if(LUMERIN_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()

# The folder of the test PostgreSQL of this build tree (testsupport/postgres).
set(LUMERIN_TEST_POSTGRES_DIR ${CMAKE_BINARY_DIR}/test-postgres)

# lumerin_add_test(NAME [SERIAL] [POSTGRES] SOURCES... LIBS lib...) builds a GoogleTest binary and
# registers its cases. SERIAL makes ctest run each case alone, for cases that watch how promptly
# the program reacts and would otherwise share the two cores with other tests. POSTGRES runs the
# cases with the test PostgreSQL started (LUMERIN_TEST_POSTGRES names its folder).
function(lumerin_add_test name)
  cmake_parse_arguments(ARG "SERIAL;POSTGRES" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  lumerin_target_options(${name})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gmock GTest::gtest_main)
  set(serial FALSE)
  if(ARG_SERIAL)
    set(serial TRUE)
  endif()
  if(ARG_POSTGRES)
    target_link_libraries(${name} PRIVATE lumerin_testsupport_postgres)
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES
                         ENVIRONMENT "LUMERIN_TEST_POSTGRES=${LUMERIN_TEST_POSTGRES_DIR}"
                         FIXTURES_REQUIRED postgres RUN_SERIAL ${serial})
  else()
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES ENVIRONMENT
                         "QT_QPA_PLATFORM=offscreen" RUN_SERIAL ${serial})
  endif()
endfunction()
