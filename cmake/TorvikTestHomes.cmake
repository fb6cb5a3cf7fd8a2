# Empties the tests' homes and makes their per-user folders (tests/CMakeLists.txt, torvik_test_homes).
# cmake "-DHOMES=home;home..." -P TorvikTestHomes.cmake
foreach(home IN LISTS HOMES)
    file(REMOVE_RECURSE ${home})
    file(MAKE_DIRECTORY ${home}/.config ${home}/.local/share ${home}/.cache ${home}/.local/state)
endforeach()
