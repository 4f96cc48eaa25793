# mv_folder_library(<folder> <deps>...): the library morvelle_<folder> from every .cpp
# in that folder (main.cpp excluded: it belongs to the folder's program).
function(mv_folder_library folder)
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${folder}/*.cpp)
  list(FILTER srcs EXCLUDE REGEX "/main\\.cpp$")
  file(GLOB hdrs CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${folder}/*.h)
  set(target morvelle_${folder})
  if(srcs)
    add_library(${target} STATIC ${srcs} ${hdrs})
    target_include_directories(${target} PUBLIC ${CMAKE_SOURCE_DIR})
    target_link_libraries(${target} PUBLIC ${ARGN})
  else()
    add_library(${target} INTERFACE)
    target_include_directories(${target} INTERFACE ${CMAKE_SOURCE_DIR})
    target_link_libraries(${target} INTERFACE ${ARGN})
  endif()
endfunction()

# The Qt headers nearly every window source includes, precompiled once per target.
set(MV_QT_PCH_HEADERS
  <QAction> <QApplication> <QCheckBox> <QComboBox> <QDialog> <QDir> <QFile> <QFileInfo>
  <QGridLayout> <QHBoxLayout> <QImage> <QLabel> <QLineEdit> <QMenu> <QMouseEvent> <QPainter>
  <QPointer> <QPushButton> <QString> <QStringList> <QTimer> <QVBoxLayout> <QWidget>
  <algorithm> <functional> <memory> <vector>)

# The precompiled header goes through ccache only with -fpch-preprocess (and the sloppiness
# the scripts export, see test.sh).
function(mv_pch_ccache target)
  if(CCACHE_PROGRAM AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    target_compile_options(${target} PRIVATE $<$<COMPILE_LANGUAGE:CXX>:-fpch-preprocess>)
  endif()
endfunction()

# mv_qt_pch(<target>): the Qt headers above precompiled for one library.
function(mv_qt_pch target)
  if(MV_USE_PCH)
    target_precompile_headers(${target} PRIVATE ${MV_QT_PCH_HEADERS})
    mv_pch_ccache(${target})
  endif()
endfunction()

# mv_folder_tests(<folder> <library> [PCH]): one test program per tests/<folder>/*_test.cpp.
# The folder's *_helper.cpp files are compiled once into an object library that every program
# of the folder links; the shared test support (tests/support) is linked into every program.
# PCH: the Qt headers and GoogleTest are precompiled once, with the folder's first program,
# and reused by the others.
function(mv_folder_tests folder lib)
  cmake_parse_arguments(arg "PCH" "" "" ${ARGN})
  file(GLOB tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${folder}/*_test.cpp)
  file(GLOB helpers CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${folder}/*_helper.cpp)
  set(helperlib)
  if(helpers)
    # An object library, so that helpers which only register something at start-up are
    # linked in although no test names them.
    set(helperlib ${folder}_test_helpers)
    add_library(${helperlib} OBJECT ${helpers})
    target_link_libraries(${helperlib} PUBLIC ${lib} morvelle_testsupport GTest::gtest GTest::gmock)
  endif()
  set(pchowner)
  foreach(t ${tests})
    get_filename_component(n ${t} NAME_WE)
    set(exe ${folder}_${n})
    add_executable(${exe} ${t})
    # ENABLE_EXPORTS: compiled user formulas loaded by a test resolve MorvelleFuncDisp in it.
    # No <program>_EXPORTS define: the programs of a folder share one precompiled header.
    set_target_properties(${exe} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests
                          ENABLE_EXPORTS ON DEFINE_SYMBOL "")
    target_link_libraries(${exe} PRIVATE ${helperlib} ${lib} morvelle_testsupport GTest::gtest GTest::gmock)
    if(arg_PCH AND MV_USE_PCH)
      if(NOT pchowner)
        set(pchowner ${exe})
        target_precompile_headers(${exe} PRIVATE ${MV_QT_PCH_HEADERS} <gtest/gtest.h>)
      else()
        target_precompile_headers(${exe} REUSE_FROM ${pchowner})
      endif()
      mv_pch_ccache(${exe})
    endif()
    gtest_discover_tests(${exe}
      PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen;LC_ALL=C.UTF-8" TIMEOUT 120
      DISCOVERY_TIMEOUT 60)
  endforeach()
endfunction()
