# The control daemon's app side, and the command-line tool staged where the
# installer's build-tree candidate (<app folder>/binaries/<tool file name>)
# finds it. The app folder compiled in is this build directory, so presets
# never overwrite each other's tool and the source tree stays clean; the tool
# itself lands in bin/ beside the app, its resource directory.
target_sources(app_lib PRIVATE ${CMAKE_CURRENT_LIST_DIR}/daemon_control.cpp)
target_link_libraries(app_lib PUBLIC orvane_cmd)
target_compile_definitions(app_lib PRIVATE ORVANE_APP_SOURCE_DIR="${CMAKE_CURRENT_BINARY_DIR}")

if(TARGET orvane)
  set(orvane_staged_tool ${CMAKE_CURRENT_BINARY_DIR}/binaries/orvane-${CMAKE_SYSTEM_PROCESSOR}-unknown-linux-gnu)
  add_custom_command(OUTPUT ${orvane_staged_tool}
    COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE:orvane> ${orvane_staged_tool}
    DEPENDS orvane
    COMMENT "Staging the command-line tool for the installer"
    VERBATIM)
  add_custom_target(orvane_cli_staged DEPENDS ${orvane_staged_tool})
  add_dependencies(orvane-quilora-console orvane orvane_cli_staged)
endif()

if(ORVANE_BUILD_TESTS)
  orvane_add_test(daemon_control_test
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/daemon_control_test.cpp
    LIBS app_lib orvane_cmd_test_support)
  # The installer's first candidate is the tool beside the test binary.
  orvane_add_test(app_setup_test
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/setup_test.cpp
    LIBS app_lib webview_app_testing orvane_session_test_support)
  if(TARGET orvane)
    add_dependencies(app_setup_test orvane)
  endif()
endif()
