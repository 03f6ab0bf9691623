# The Windows build's tests: the unit tests that need no Linux-only part, run under Wine by ctest
# (the toolchain's emulator). GoogleTest is built from Debian's sources with the same compiler,
# as there is no MinGW package of it.
set(CORVALINK_GTEST_SOURCE /usr/src/googletest CACHE PATH "GoogleTest's sources, built for Windows")
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
add_subdirectory(${CORVALINK_GTEST_SOURCE} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
include(GoogleTest)

# Left out: tests that reach the POSIX calls directly (allocator, telemetry_loop, ws_hub), those on
# the test support library, which starts Linux processes (the bridge built for Windows is tested
# end to end from the Linux suite instead), and qr_code_test, whose references (zbar and
# libqrencode) have no MinGW build.
set(WINDOWS_UNIT_TESTS
  access_test child_windows_test cleanup_scan_test command_line_test connection_limits_test
  delayed_tasks_test http_head_test
  jam_decision_test json_object_test json_test lan_ip_test learn_test midi_messages_test midi_port_test
  number_overflow_test peaks_test pin_throttle_test platform_socket_test qr_svg_test query_int_test query_test reply_framer_test
  sim_framer_test sim_options_test sim_push_test sim_table_test snapshot_build_test snapshot_flight_test
  snapshot_members_test telemetry_push_test telemetry_state_test utf8_test volume_curve_test
  worker_pool_test ws_frame_reader_test ws_idle_timer_test)
list(TRANSFORM WINDOWS_UNIT_TESTS PREPEND ${CMAKE_CURRENT_SOURCE_DIR}/unit/)
list(TRANSFORM WINDOWS_UNIT_TESTS APPEND .cpp)
add_executable(unit_tests ${WINDOWS_UNIT_TESTS})
target_link_libraries(unit_tests PRIVATE corvalink_sim gtest_main)
# The child that child_windows_test starts, beside unit_tests.exe: it reports the arguments it got.
add_executable(argv_dump ${CMAKE_CURRENT_SOURCE_DIR}/windows/argv_dump.cpp)
target_link_libraries(argv_dump PRIVATE shell32)
add_dependencies(unit_tests argv_dump)
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
  target_compile_options(unit_tests PRIVATE -Wno-restrict -Wno-maybe-uninitialized)
endif()
# Each start under Wine takes a second or two, more than the default 5 s allow for listing.
gtest_discover_tests(unit_tests DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 60)
