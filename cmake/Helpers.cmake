# tessaly_add_library(NAME SOURCES... [LIBS ...])
# One library target per src/ folder; include paths are rooted at src/ so
# headers are included as "platform/Dispatch.h", "model/SlideItem.h", ...
function(tessaly_add_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR}/src)
  target_compile_definitions(${name} PUBLIC TESSALY_RESOURCES_DIR="${TESSALY_RESOURCES_DIR}")
  target_link_libraries(${name} PUBLIC ${ARG_LIBS})
endfunction()

# A test's TIMEOUT guards against a hang; it is no speed check. On a loaded
# machine (the whole suite at -j16 beside a compile) the GL and sanitizer
# tests run several times slower than on an idle one, so every limit is
# multiplied by this factor.
set(TESSALY_TEST_TIMEOUT_SCALE 3 CACHE STRING "Multiplier of every test's time limit")

# tessaly_add_test(NAME SOURCES... [LIBS ...] [GUI] [TIMEOUT s] [LABELS ...])
# One test program per unit; GUI tests get a QApplication (they run under Xvfb).
# TIMEOUT is the limit on an idle machine (300 s when not given), scaled by
# TESSALY_TEST_TIMEOUT_SCALE.
function(tessaly_add_test name)
  cmake_parse_arguments(ARG "GUI" "TIMEOUT" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  if(ARG_GUI)
    target_link_libraries(${name} PRIVATE tessaly_test_main_gui)
  else()
    target_link_libraries(${name} PRIVATE tessaly_test_main)
  endif()
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gmock)
  # Through tests/run-test, which repeats a run once when only the leak
  # checker's tracer crashed at exit.
  add_test(NAME ${name} COMMAND ${CMAKE_SOURCE_DIR}/tests/run-test $<TARGET_FILE:${name}>)
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 300)
  endif()
  math(EXPR ARG_TIMEOUT "${ARG_TIMEOUT} * ${TESSALY_TEST_TIMEOUT_SCALE}")
  set_tests_properties(${name} PROPERTIES TIMEOUT ${ARG_TIMEOUT}
    ENVIRONMENT "TESSALY_SOURCE_DIR=${CMAKE_SOURCE_DIR};LSAN_OPTIONS=suppressions=${CMAKE_SOURCE_DIR}/tests/lsan.supp:print_suppressions=0;ASAN_OPTIONS=detect_leaks=1:detect_odr_violation=0;UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1")
  if(ARG_LABELS)
    set_tests_properties(${name} PROPERTIES LABELS "${ARG_LABELS}")
  endif()
endfunction()
