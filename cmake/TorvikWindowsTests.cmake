# The Windows build's own tests, added by tests/CMakeLists.txt after the tests both builds run; the suite
# runs under Wine by scripts/windows/wine-test.sh. Its few tests that use the emulator on a pseudo-terminal
# skip there (a stand-in emulator lets them build); tst_torvikdvc and tst_devicewrite, all emulator, are
# left out: the device link of the Windows programs is tested through Wine COM ports instead
# (tst_windevice, run by tst_winecom of the Linux build). Left out as well: tst_keyfiles and tst_app (fork,
# mount namespaces, resource limits, file modes), tst_console and the tst_history_* programs (they keep
# each run's settings and data apart through XDG folders, which Windows has not; tst_winecom compares the
# Windows console tool with the Linux one instead).

# Not a test: the window program's start-up, writing the arguments it was given (for tst_windows).
add_executable(args_echo windows/args_echo.cpp)
target_link_libraries(args_echo PRIVATE Torvik::App)
torvik_warnings(args_echo)

torvik_test(windows/tst_windows)
target_sources(tst_windows PRIVATE ${PROJECT_SOURCE_DIR}/console/TConsoleOutput.cpp)
target_include_directories(tst_windows PRIVATE ${PROJECT_SOURCE_DIR}/console)
add_dependencies(tst_windows torvik-keys args_echo TorvikPrepare)
target_compile_definitions(tst_windows PRIVATE TORVIK_KEYS="$<TARGET_FILE:torvik-keys>"
    TORVIK_PREPARE="$<TARGET_FILE:TorvikPrepare>"
    TORVIK_ARGS_ECHO="$<TARGET_FILE:args_echo>" TORVIK_FIXTURES="${CMAKE_CURRENT_SOURCE_DIR}/fixtures"
    TORVIK_EXAMPLES="${PROJECT_SOURCE_DIR}/examples")
# It changes the registry key and the data folder of the Wine prefix that the others use too.
set_tests_properties(tst_windows PROPERTIES RUN_SERIAL ON)

# Run by tst_winecom of the Linux build, which links the COM ports to its emulated devices.
add_executable(tst_windevice windows/tst_windevice.cpp)
target_link_libraries(tst_windevice PRIVATE Torvik::TestSupport)
torvik_warnings(tst_windevice)
