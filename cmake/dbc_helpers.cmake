# dbc_add_gtest(NAME target SOURCES a.cpp b.cpp LIBS lib1 lib2)
# One GoogleTest program; each TEST becomes its own CTest entry.
function(dbc_add_gtest)
  cmake_parse_arguments(T "" "NAME" "SOURCES;LIBS" ${ARGN})
  if(NOT DBC_BUILD_TESTS)
    return()
  endif()
  add_executable(${T_NAME} ${T_SOURCES})
  target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
  gtest_discover_tests(${T_NAME}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen;DBC_SOURCE_DIR=${PROJECT_SOURCE_DIR};DBC_SHARED_DIR=${PROJECT_SOURCE_DIR}/../shared"
               TIMEOUT 300)
endfunction()

# dbc_add_bench(NAME target SOURCES a.cpp LIBS ...)
function(dbc_add_bench)
  cmake_parse_arguments(B "" "NAME" "SOURCES;LIBS" ${ARGN})
  add_executable(${B_NAME} ${B_SOURCES})
  target_link_libraries(${B_NAME} PRIVATE ${B_LIBS} benchmark::benchmark)
  set_target_properties(${B_NAME} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/bench-bin)
endfunction()

# dbc_add_fuzz(NAME target SOURCES a.cpp LIBS ...)
# With DBC_BUILD_FUZZ a libFuzzer target; otherwise the same sources with a driver that runs
# the committed corpus (fuzz/corpus/<target>/) and a fixed set of random inputs, registered
# as a test, so that fuzz targets never silently rot and found crashes stay fixed.
function(dbc_add_fuzz)
  cmake_parse_arguments(F "" "NAME" "SOURCES;LIBS" ${ARGN})
  if(DBC_BUILD_FUZZ)
    add_executable(${F_NAME} ${F_SOURCES})
    target_compile_options(${F_NAME} PRIVATE -fsanitize=fuzzer,address,undefined)
    target_link_options(${F_NAME} PRIVATE -fsanitize=fuzzer,address,undefined)
    set_target_properties(${F_NAME} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/fuzz-bin)
  else()
    add_executable(${F_NAME} ${F_SOURCES} ${PROJECT_SOURCE_DIR}/fuzz/smoke_driver.cpp)
    add_test(NAME ${F_NAME}.fixed_inputs COMMAND ${F_NAME} ${PROJECT_SOURCE_DIR}/fuzz/corpus/${F_NAME})
    # The replays are among the longest tests under the sanitizers (the folder open's
    # takes two minutes under ThreadSanitizer): started first, they do not run alone at the end.
    set_tests_properties(${F_NAME}.fixed_inputs PROPERTIES COST 1000)
  endif()
  target_link_libraries(${F_NAME} PRIVATE ${F_LIBS})
  add_dependencies(fuzz_targets ${F_NAME})
endfunction()

# Adds every immediate sub-folder of DIR that holds a CMakeLists.txt, in name order.
function(dbc_add_subfolders dir)
  file(GLOB children LIST_DIRECTORIES true RELATIVE ${dir} ${dir}/*)
  list(SORT children)
  foreach(child ${children})
    if(EXISTS ${dir}/${child}/CMakeLists.txt)
      add_subdirectory(${dir}/${child})
    endif()
  endforeach()
endfunction()

# dbc_glob_library(NAME lib DIRS d1 d2 [EXCLUDE files...] INCLUDE dir LIBS ...)
# A static library of every .cpp under the given folders (recursively). While the folders
# hold no sources yet it is an interface library, so that dependants still configure.
function(dbc_glob_library)
  cmake_parse_arguments(L "" "NAME" "DIRS;EXCLUDE;INCLUDE;LIBS" ${ARGN})
  set(sources "")
  foreach(dir ${L_DIRS})
    file(GLOB_RECURSE found CONFIGURE_DEPENDS ${dir}/*.cpp)
    list(APPEND sources ${found})
  endforeach()
  foreach(ex ${L_EXCLUDE})
    list(REMOVE_ITEM sources ${ex})
  endforeach()
  if(sources)
    add_library(${L_NAME} STATIC ${sources})
    target_include_directories(${L_NAME} PUBLIC ${L_INCLUDE})
    target_link_libraries(${L_NAME} PUBLIC ${L_LIBS})
  else()
    add_library(${L_NAME} INTERFACE)
    target_include_directories(${L_NAME} INTERFACE ${L_INCLUDE})
    target_link_libraries(${L_NAME} INTERFACE ${L_LIBS})
  endif()
endfunction()

# One GoogleTest program per sub-folder of DIR that holds .cpp files: PREFIX_<folder>.
function(dbc_glob_tests dir prefix)
  if(NOT DBC_BUILD_TESTS)
    return()
  endif()
  file(GLOB children LIST_DIRECTORIES true RELATIVE ${dir} ${dir}/*)
  foreach(child ${children})
    if(IS_DIRECTORY ${dir}/${child})
      file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${dir}/${child}/*.cpp)
      if(sources)
        dbc_add_gtest(NAME ${prefix}_${child} SOURCES ${sources} LIBS ${ARGN})
        target_include_directories(${prefix}_${child} PRIVATE ${dir})
      endif()
    endif()
  endforeach()
endfunction()
