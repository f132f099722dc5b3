# Helpers shared by every folder's CMakeLists.

# bt_glob_library(NAME DIR [LINK deps...]): a static library of every .cpp in DIR (an interface
# library while DIR has none yet), so new files need no edit here.
function(bt_glob_library name dir)
  cmake_parse_arguments(ARG "" "" "LINK" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS ${dir}/*.cpp ${dir}/*.c)
  if(srcs)
    add_library(${name} STATIC ${srcs})
    target_link_libraries(${name} PUBLIC ${ARG_LINK} PRIVATE bt_warnings)
    target_include_directories(${name} PRIVATE ${dir})
  else()
    add_library(${name} INTERFACE)
    target_link_libraries(${name} INTERFACE ${ARG_LINK})
  endif()
endfunction()

# bt_add_gtest(NAME SOURCES... [LINK deps...]): one test executable, each test case its own
# CTest entry with a timeout, run headless.
function(bt_add_gtest name)
  # SERIAL: the cases run alone, for programs whose windows would meet others' on one X display.
  cmake_parse_arguments(ARG "SERIAL" "TIMEOUT" "LINK;SOURCES" ${ARGN})
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 120)
  endif()
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LINK} bt_test_support GTest::gtest_main GTest::gmock bt_warnings)
  gtest_discover_tests(${name}
    DISCOVERY_TIMEOUT 60
    TEST_LIST ${name}_TESTS
    PROPERTIES TIMEOUT ${ARG_TIMEOUT})
  # The environment is set after discovery from a file of our own: a list given through
  # PROPERTIES is split on its way through the discovery script, and only the first entry arrives.
  # The private homes are made by the test binary itself (tests/support/test_env.cpp), so a direct
  # run is as private as a ctest one; BT_CTEST comes first and BT_SOURCE_DIR last, so a test sees
  # whether the whole list arrived.
  set(env_file ${CMAKE_CURRENT_BINARY_DIR}/${name}_environment.cmake)
  file(WRITE ${env_file}
    "if(${name}_TESTS)\n"
    "  set_tests_properties(\${${name}_TESTS} PROPERTIES ENVIRONMENT\n"
    "    \"BT_CTEST=1;BRINETIDE_HEADLESS=1;SDL_VIDEODRIVER=offscreen;BT_SOURCE_DIR=${CMAKE_SOURCE_DIR}\")\n"
    "endif()\n")
  if(ARG_SERIAL)
    file(APPEND ${env_file}
      "if(${name}_TESTS)\n"
      "  set_tests_properties(\${${name}_TESTS} PROPERTIES RUN_SERIAL TRUE)\n"
      "endif()\n")
  endif()
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${env_file})
endfunction()
