# The suite of the Windows build, run under Wine (scripts/windows/wine-test.sh). Its few tests that use the
# emulator on a pseudo-terminal skip there (a stand-in emulator lets them build); tst_torvikdvc and
# tst_devicewrite, all emulator, are left out: the device link of the Windows programs is tested through Wine
# COM ports instead (tst_windevice, run by tst_winecom of the Linux build). Left out as well: tst_keyfiles
# and tst_app (fork, mount namespaces, resource limits, file modes), tst_console and tst_history (they keep
# each run's settings and data apart through XDG folders, which Windows has not; tst_winecom compares the
# Windows console tool with the Linux one instead).
target_sources(torvik_test_support PRIVATE windows/TPtyDeviceStub.cpp)
foreach(name tst_keyrecord tst_keydatamodel tst_setupdialog tst_qtdialogs tst_sound
             tst_checkwindow tst_translations tst_keyfindings tst_cmdline tst_mainwindow)
    set(libs)
    if(name MATCHES "tst_(setupdialog|qtdialogs|cmdline)")
        set(libs torvik_ui)
    elseif(name STREQUAL "tst_sound")
        set(libs torvik_sound)
    elseif(name STREQUAL "tst_translations")
        set(libs torvik_app)
    elseif(name MATCHES "tst_(checkwindow|mainwindow)")
        set(libs torvik_window_test_support)
    endif()
    torvik_test(${name} ${libs})
endforeach()
target_compile_definitions(tst_keyfindings PRIVATE TORVIK_FIXTURES="${CMAKE_CURRENT_SOURCE_DIR}/fixtures"
                                                   TORVIK_EXAMPLES="${PROJECT_SOURCE_DIR}/examples")

add_executable(args_echo windows/args_echo.cpp)
set_target_properties(args_echo PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})
target_link_libraries(args_echo PRIVATE torvik_app)
torvik_warnings(args_echo)

add_executable(tst_windows windows/tst_windows.cpp ${PROJECT_SOURCE_DIR}/console/TConsoleOutput.cpp)
target_include_directories(tst_windows PRIVATE ${PROJECT_SOURCE_DIR}/console)
target_link_libraries(tst_windows PRIVATE torvik_test_support)
set_target_properties(tst_windows PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})
add_dependencies(tst_windows torvik-keys args_echo torvik_windows_runtime)
target_compile_definitions(tst_windows PRIVATE TORVIK_KEYS="$<TARGET_FILE:torvik-keys>"
    TORVIK_ARGS_ECHO="$<TARGET_FILE:args_echo>" TORVIK_FIXTURES="${CMAKE_CURRENT_SOURCE_DIR}/fixtures"
    TORVIK_EXAMPLES="${PROJECT_SOURCE_DIR}/examples")
torvik_warnings(tst_windows)
torvik_add_test(tst_windows)
# It changes the registry key and the data folder of the Wine prefix that the others use too.
set_tests_properties(tst_windows PROPERTIES RUN_SERIAL ON TIMEOUT 300)

# Run by tst_winecom of the Linux build, which links the COM ports to its emulated devices.
add_executable(tst_windevice windows/tst_windevice.cpp)
target_link_libraries(tst_windevice PRIVATE torvik_test_support)
set_target_properties(tst_windevice PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})
torvik_warnings(tst_windevice)
