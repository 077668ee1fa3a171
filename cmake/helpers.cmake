# hst_add_test(<source>): one test program per `<module>_test.cc`, registered with CTest.
# The program links the host runtime, the plug-in's objects and GoogleTest; it runs from the build's bin/
# folder, where pickattr.so, pickattr.rsc and the fixture libraries are.
function(hst_add_test source)
  get_filename_component(name ${source} NAME_WE)
  get_filename_component(dir ${source} DIRECTORY)
  get_filename_component(group ${dir} NAME)
  set(target ${group}_${name})
  add_executable(${target} ${source} ${ARGN})
  target_link_libraries(${target} PRIVATE hst hst_console pickattr_obj hst_internal GTest::gtest GTest::gtest_main GTest::gmock
                        SQLite::SQLite3)
  target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
  target_compile_definitions(${target} PRIVATE
    HST_TEST_FIXTURES="${PROJECT_SOURCE_DIR}/tests/fixtures"
    HST_TEST_BIN="${CMAKE_BINARY_DIR}/bin"
    HST_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
  add_dependencies(${target} pickattr pickattr_rsc)
  add_test(NAME ${target} COMMAND ${target} WORKING_DIRECTORY ${CMAKE_BINARY_DIR}/bin)
endfunction()
