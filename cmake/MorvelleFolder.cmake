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

# mv_folder_tests(<folder> <library>): one test program per tests/<folder>/*_test.cpp.
function(mv_folder_tests folder lib)
  file(GLOB tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${folder}/*_test.cpp)
  file(GLOB helpers CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${folder}/*_helper.cpp)
  foreach(t ${tests})
    get_filename_component(n ${t} NAME_WE)
    set(exe ${folder}_${n})
    add_executable(${exe} ${t} ${helpers})
    # ENABLE_EXPORTS: compiled user formulas loaded by a test resolve MorvelleFuncDisp in it.
    set_target_properties(${exe} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests
                          ENABLE_EXPORTS ON)
    target_compile_definitions(${exe} PRIVATE MV_BIN_DIR="${MV_OUTPUT_DIR}"
                               MV_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
    target_link_libraries(${exe} PRIVATE ${lib} morvelle_testmain GTest::gtest GTest::gmock)
    gtest_discover_tests(${exe}
      PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen;LC_ALL=C.UTF-8" TIMEOUT 120
      DISCOVERY_TIMEOUT 60)
  endforeach()
endfunction()
