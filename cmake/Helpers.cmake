# tessaly_add_library(NAME SOURCES... [LIBS ...])
# One library target per src/ folder; include paths are rooted at src/ so
# headers are included as "platform/Dispatch.h", "model/SlideItem.h", ...
function(tessaly_add_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR}/src)
  target_link_libraries(${name} PUBLIC ${ARG_LIBS})
endfunction()

# A test's TIMEOUT guards against a hang; it is no speed check. On a loaded
# machine (the whole suite at -j16 beside eight busy loops, pinned to two or
# four processors) the GL and sanitizer tests run up to some fifty times
# slower than on an idle one (the whole suite takes half an hour on two such
# processors, and some programs most of it), so every limit is multiplied by
# this factor. The programs get it in
# their environment too, and multiply every hang guard of their own waits by
# it (tests/common/TestSupport.h, hangGuard()).
set(TESSALY_TEST_TIMEOUT_SCALE 10 CACHE STRING "Multiplier of every test's time limit")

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
    ENVIRONMENT "TESSALY_SOURCE_DIR=${CMAKE_SOURCE_DIR};TESSALY_TEST_TIMEOUT_SCALE=${TESSALY_TEST_TIMEOUT_SCALE};TESSALY_TEST_PROGRAM_LIMIT_S=${ARG_TIMEOUT};LSAN_OPTIONS=suppressions=${CMAKE_SOURCE_DIR}/tests/lsan.supp:print_suppressions=0;ASAN_OPTIONS=detect_leaks=1:detect_odr_violation=0;UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1;TSAN_OPTIONS=suppressions=${CMAKE_SOURCE_DIR}/tests/tsan.supp:die_after_fork=0")
  if(ARG_LABELS)
    set_tests_properties(${name} PROPERTIES LABELS "${ARG_LABELS}")
  endif()
endfunction()

# The LLVM linker, where installed, links the sanitizer builds' large test
# programs several times faster than the default one.
include(CheckLinkerFlag)
check_linker_flag(CXX "-fuse-ld=lld" TESSALY_HAVE_LLD)
if(TESSALY_HAVE_LLD)
  add_link_options(-fuse-ld=lld)
endif()

# Shared precompiled headers. Most files include the same standard, Qt and
# (in tests) GoogleTest headers, whose parsing is most of each compile. Two
# headers are precompiled once per build, one for the libraries and programs,
# one with GoogleTest for the tests, and every other target reuses them
# (every target of a build has the same compile flags, as reuse needs).
# Headers whose meaning depends on a target's own definitions (QtTest reads
# its test-case folders) stay out. TESSALY_PCH=OFF builds without them.
option(TESSALY_PCH "Reuse shared precompiled headers in every target" ON)
set(TESSALY_PCH_HEADERS
  <algorithm> <atomic> <chrono> <cmath> <condition_variable> <cstdint> <cstdio> <cstring> <deque>
  <functional> <future> <limits> <map> <memory> <mutex> <optional> <set> <string> <thread> <utility>
  <vector>
  <QByteArray> <QCoreApplication> <QDateTime> <QDir> <QElapsedTimer> <QFile> <QFileInfo> <QHash> <QList>
  <QMap> <QObject> <QPointer> <QProcess> <QRegularExpression> <QString> <QStringList> <QThread> <QTimer>
  <QUrl> <QVariant> <QVariantMap>
  <QColor> <QImage> <QPainter>
  <QApplication> <QCheckBox> <QDialog> <QHBoxLayout> <QLabel> <QLineEdit> <QMainWindow> <QPushButton>
  <QScrollArea> <QSlider> <QVBoxLayout> <QWidget>)
set(TESSALY_PCH_TEST_HEADERS <gtest/gtest.h> <gmock/gmock.h>)

if(TESSALY_PCH)
  # A precompiled header is used only where the macros defined before it
  # match those it was made with, where it reads them: the threads flag
  # (_REENTRANT) is given to every file alike, and the donors take Qt's
  # header folders but none of its per-module definitions (QT_GUI_LIB, ...),
  # which differ between targets and which these headers do not read.
  add_compile_options(-pthread)
  set(_pch_source "${CMAKE_BINARY_DIR}/tessaly_pch.cpp")
  file(CONFIGURE OUTPUT "${_pch_source}" CONTENT "// The shared precompiled headers' own unit.\n")
  set(_qt_includes)
  foreach(module Core Gui Widgets)
    list(APPEND _qt_includes "$<TARGET_PROPERTY:Qt6::${module},INTERFACE_INCLUDE_DIRECTORIES>")
  endforeach()
  add_library(tessaly_pch OBJECT "${_pch_source}")
  target_include_directories(tessaly_pch SYSTEM PRIVATE ${_qt_includes})
  target_precompile_headers(tessaly_pch PRIVATE ${TESSALY_PCH_HEADERS})
  add_library(tessaly_pch_test OBJECT "${_pch_source}")
  target_include_directories(tessaly_pch_test SYSTEM PRIVATE ${_qt_includes})
  target_link_libraries(tessaly_pch_test PRIVATE GTest::gtest GTest::gmock)
  target_precompile_headers(tessaly_pch_test PRIVATE ${TESSALY_PCH_HEADERS} ${TESSALY_PCH_TEST_HEADERS})
  set_target_properties(tessaly_pch tessaly_pch_test PROPERTIES AUTOMOC OFF)
  # The one Qt definition its headers read, set by Qt outside Debug builds.
  target_compile_definitions(tessaly_pch PRIVATE $<$<NOT:$<CONFIG:Debug>>:QT_NO_DEBUG>)
  target_compile_definitions(tessaly_pch_test PRIVATE $<$<NOT:$<CONFIG:Debug>>:QT_NO_DEBUG>)
endif()

# Every C++ target below `dir` that links the project's or Qt's libraries
# reuses a shared precompiled header: the tests' where it links GoogleTest.
# Called once, after every folder is added, so new folders need nothing.
function(tessaly_reuse_pch dir)
  if(NOT TESSALY_PCH)
    return()
  endif()
  get_property(targets DIRECTORY "${dir}" PROPERTY BUILDSYSTEM_TARGETS)
  foreach(target IN LISTS targets)
    get_target_property(type ${target} TYPE)
    if(NOT type MATCHES "^(EXECUTABLE|STATIC_LIBRARY|SHARED_LIBRARY|MODULE_LIBRARY|OBJECT_LIBRARY)$"
       OR target MATCHES "^tessaly_pch")
      continue()
    endif()
    get_target_property(own ${target} PRECOMPILE_HEADERS)
    get_target_property(reused ${target} PRECOMPILE_HEADERS_REUSE_FROM)
    get_target_property(libs ${target} LINK_LIBRARIES)
    if(own OR reused OR NOT libs)
      continue()
    endif()
    # The shared headers include Qt's: a target that links neither Qt nor a
    # library of ours has not its include folders or definitions (a release
    # build would then reject the header and fail to parse it), so it gets none.
    if(NOT libs MATCHES "(^|;)(Qt6::|tessaly_)")
      continue()
    elseif(libs MATCHES "(^|;)(GTest::|tessaly_test_)")
      target_precompile_headers(${target} REUSE_FROM tessaly_pch_test)
    else()
      target_precompile_headers(${target} REUSE_FROM tessaly_pch)
    endif()
  endforeach()
  get_property(subdirs DIRECTORY "${dir}" PROPERTY SUBDIRECTORIES)
  foreach(subdir IN LISTS subdirs)
    tessaly_reuse_pch("${subdir}")
  endforeach()
endfunction()

# Every header compiles alone. The shared precompiled header and the unity
# batches put other headers before each file, so a header that leaves out an
# include it needs still compiles in the build. Each header of src/, tests/,
# bench/ and tools/ gets a generated file that includes it and nothing else,
# compiled without either, with the usage of the nearest target at or above
# the header's folder (its include folders, definitions and libraries). One
# object library per such target, `<target>_headers`; `tessaly_header_check`
# builds them all, and scripts/test builds it beside the tests. Only parsing is
# wanted: no optimisation, no debug information, no sanitizer flags (a header
# alone generates next to no code, so -fsyntax-only would save nothing
# measurable). Headers added later are found (the folders are globbed at
# configure time) without a list to keep. A folder whose headers serve targets
# that link more than its own first target names the further libraries in its
# TESSALY_HEADER_LIBS directory property.
option(TESSALY_HEADER_CHECK "Add the tessaly_header_check target (every header compiled alone)" ON)

# Records, for each folder that makes targets, the first one it makes.
function(_tessaly_collect_owners dir)
  get_property(targets DIRECTORY "${dir}" PROPERTY BUILDSYSTEM_TARGETS)
  foreach(target IN LISTS targets)
    get_target_property(type ${target} TYPE)
    if(type MATCHES "^(EXECUTABLE|STATIC_LIBRARY|SHARED_LIBRARY|MODULE_LIBRARY|OBJECT_LIBRARY)$"
       AND NOT target MATCHES "^tessaly_pch")
      set_property(GLOBAL PROPERTY _tessaly_owner_${dir} ${target})
      get_property(extra DIRECTORY "${dir}" PROPERTY TESSALY_HEADER_LIBS)
      set_property(GLOBAL PROPERTY _tessaly_header_libs_${target} ${extra})
      break()
    endif()
  endforeach()
  get_property(subdirs DIRECTORY "${dir}" PROPERTY SUBDIRECTORIES)
  foreach(subdir IN LISTS subdirs)
    _tessaly_collect_owners("${subdir}")
  endforeach()
endfunction()

function(tessaly_check_headers top)
  if(NOT TESSALY_HEADER_CHECK)
    return()
  endif()
  _tessaly_collect_owners("${top}")
  file(GLOB_RECURSE headers CONFIGURE_DEPENDS
    "${top}/src/*.h" "${top}/tests/*.h" "${top}/bench/*.h" "${top}/tools/*.h" "${top}/fuzz/*.h")
  set(owners)
  foreach(header IN LISTS headers)
    get_filename_component(dir "${header}" DIRECTORY)
    get_property(owner GLOBAL PROPERTY _tessaly_owner_${dir})
    while(NOT owner AND NOT dir STREQUAL top)
      get_filename_component(dir "${dir}" DIRECTORY)
      get_property(owner GLOBAL PROPERTY _tessaly_owner_${dir})
    endwhile()
    # A header with no target at or above its folder would go unchecked:
    # stop here, naming it, rather than pass it over.
    if(NOT owner)
      file(RELATIVE_PATH rel "${top}" "${header}")
      message(FATAL_ERROR "The header check cannot place ${rel}: no folder at or above it makes a "
                          "target whose usage would compile it. Move it beside the code that uses it, "
                          "or make a target in its folder.")
    endif()
    file(RELATIVE_PATH rel "${top}" "${header}")
    set(unit "${CMAKE_BINARY_DIR}/header_check/${rel}.cpp")
    get_filename_component(unit_dir "${unit}" DIRECTORY)
    file(RELATIVE_PATH include "${unit_dir}" "${header}")
    file(CONFIGURE OUTPUT "${unit}" CONTENT "#include \"${include}\"\n")
    list(APPEND units_${owner} "${unit}")
    list(APPEND owners ${owner})
  endforeach()
  list(REMOVE_DUPLICATES owners)
  add_custom_target(tessaly_header_check)
  foreach(owner IN LISTS owners)
    set(check ${owner}_headers)
    add_library(${check} OBJECT EXCLUDE_FROM_ALL ${units_${owner}})
    get_target_property(libs ${owner} LINK_LIBRARIES)
    if(NOT libs)
      set(libs)
    endif()
    get_property(extra GLOBAL PROPERTY _tessaly_header_libs_${owner})
    list(APPEND libs ${extra})
    foreach(lib IN LISTS libs)
      # An imported target found inside a folder is unseen here.
      if(lib MATCHES "::" AND NOT TARGET ${lib})
        message(WARNING "${lib}, linked by ${owner}, is found inside its folder: find it in "
                        "cmake/Dependencies.cmake so that ${owner}'s headers are checked with it")
        continue()
      endif()
      target_link_libraries(${check} PRIVATE ${lib})
    endforeach()
    target_include_directories(${check} PRIVATE $<TARGET_PROPERTY:${owner},INCLUDE_DIRECTORIES>)
    target_compile_definitions(${check} PRIVATE $<TARGET_PROPERTY:${owner},COMPILE_DEFINITIONS>)
    # Only parsing is wanted: the sanitizers' instrumentation has nothing to
    # instrument here, so their flags go; and the warning unity batches turn
    # off is the one meant for headers.
    get_target_property(options ${check} COMPILE_OPTIONS)
    list(FILTER options EXCLUDE REGEX "^-f(no-)?sanitize|^-fno-omit-frame-pointer$|^-Wno-subobject-linkage$")
    set_property(TARGET ${check} PROPERTY COMPILE_OPTIONS ${options} -O0 -g0)
    set_target_properties(${check} PROPERTIES AUTOMOC OFF AUTOUIC OFF AUTORCC OFF
      UNITY_BUILD OFF DISABLE_PRECOMPILE_HEADERS ON)
    add_dependencies(tessaly_header_check ${check})
  endforeach()
endfunction()
