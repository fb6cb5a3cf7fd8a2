# The Windows build: icon and version information in both programs, and beside them what they need to run
# (Qt's DLLs and plugins, Qt's translations, the MinGW runtime), in the build folder and in the install tree.
# The runtime DLLs are those the executables and plugins import (cmake/TorvikWindowsDeploy.cmake).

set(TORVIK_WINDOWS_QT "" CACHE PATH "Qt 5.15 for Windows (scripts/windows/toolchain.sh makes it)")
if(NOT TORVIK_WINDOWS_QT)
    get_filename_component(TORVIK_WINDOWS_QT "${Qt5Core_DIR}/../../.." ABSOLUTE)
endif()
set(TORVIK_QT_TRANSLATIONS /usr/share/qt5/translations CACHE PATH
    "Qt's .qm files (Debian's qttranslations5-l10n); the Windows Qt is built without them")
set(windows_share ${PROJECT_SOURCE_DIR}/share/windows)

# The icon, made from the SVG at build time: the sizes Explorer and the Start menu ask for.
find_program(TORVIK_RSVG_CONVERT rsvg-convert REQUIRED)
find_program(TORVIK_ICOTOOL icotool REQUIRED)
set(svg ${PROJECT_SOURCE_DIR}/share/icons/ru.corvane.TorvikPrepare.svg)
set(ico ${CMAKE_BINARY_DIR}/share/windows/TorvikPrepare.ico)
set(ico_pngs)
foreach(size 16 24 32 48 64 256)
    set(png ${CMAKE_BINARY_DIR}/share/windows/icon-${size}.png)
    add_custom_command(OUTPUT ${png} COMMAND ${TORVIK_RSVG_CONVERT} -w ${size} -h ${size} -o ${png} ${svg}
                       DEPENDS ${svg} VERBATIM)
    list(APPEND ico_pngs ${png})
endforeach()
add_custom_command(OUTPUT ${ico} COMMAND ${TORVIK_ICOTOOL} -c -o ${ico} ${ico_pngs} DEPENDS ${ico_pngs} VERBATIM)
add_custom_target(torvik_windows_icon DEPENDS ${ico})

# The four-part version Windows shows ("1.0.0.0"), and the year of the licence's copyright line.
set(version_parts ${PROJECT_VERSION_MAJOR} ${PROJECT_VERSION_MINOR})
foreach(part PATCH TWEAK)
    if("${PROJECT_VERSION_${part}}" STREQUAL "")
        list(APPEND version_parts 0)
    else()
        list(APPEND version_parts ${PROJECT_VERSION_${part}})
    endif()
endforeach()
string(JOIN "." TORVIK_RC_VERSION4 ${version_parts})
string(JOIN "," TORVIK_RC_VERSION_COMMAS ${version_parts})
file(STRINGS ${PROJECT_SOURCE_DIR}/LICENSE copyright_line REGEX "^Copyright \\(c\\) [0-9]+")
string(REGEX MATCH "[0-9][0-9][0-9][0-9]" TORVIK_RC_YEAR "${copyright_line}")

function(torvik_windows_resources target description)
    set(TORVIK_RC_NAME ${target})
    set(TORVIK_RC_DESCRIPTION "${description}")
    set(TORVIK_RC_ICON ${ico})
    set(TORVIK_RC_MANIFEST ${CMAKE_BINARY_DIR}/share/windows/${target}.manifest)
    configure_file(${windows_share}/TorvikPrepare.manifest.in ${TORVIK_RC_MANIFEST} @ONLY)
    set(rc ${CMAKE_BINARY_DIR}/share/windows/${target}.rc)
    configure_file(${windows_share}/TorvikPrepare.rc.in ${rc} @ONLY)
    target_sources(${target} PRIVATE ${rc})
    set_source_files_properties(${rc} TARGET_DIRECTORY ${target} PROPERTIES OBJECT_DEPENDS
                                "${ico};${TORVIK_RC_MANIFEST}")
    add_dependencies(${target} torvik_windows_icon)
endfunction()
torvik_windows_resources(TorvikPrepare "Подготовка данных для УОО Торвик")
torvik_windows_resources(torvik-keys "Подготовка данных для УОО Торвик (консоль)")

# The plugins the programs load: the window system, the native style, the sound output, the icon formats.
set(TORVIK_WINDOWS_PLUGINS platforms/qwindows.dll styles/qwindowsvistastyle.dll audio/qtaudio_windows.dll
                           imageformats/qico.dll)
set(TORVIK_WINDOWS_TRANSLATIONS qtbase_ru.qm qtserialport_ru.qm qtmultimedia_ru.qm)
set(TORVIK_WINDOWS_DLL_DIRS ${TORVIK_WINDOWS_QT}/bin)
foreach(runtime_dir /usr/lib/gcc/x86_64-w64-mingw32/${CMAKE_CXX_COMPILER_VERSION}-posix
                    /usr/lib/gcc/x86_64-w64-mingw32/${CMAKE_CXX_COMPILER_VERSION_MAJOR}-posix
                    /usr/x86_64-w64-mingw32/lib)
    if(IS_DIRECTORY ${runtime_dir})
        list(APPEND TORVIK_WINDOWS_DLL_DIRS ${runtime_dir})
    endif()
endforeach()
file(GLOB gcc_dirs LIST_DIRECTORIES true /usr/lib/gcc/x86_64-w64-mingw32/*-posix)
list(APPEND TORVIK_WINDOWS_DLL_DIRS ${gcc_dirs})
list(REMOVE_DUPLICATES TORVIK_WINDOWS_DLL_DIRS)
find_program(TORVIK_MINGW_OBJDUMP NAMES x86_64-w64-mingw32-objdump REQUIRED)
find_program(TORVIK_MINGW_STRIP NAMES x86_64-w64-mingw32-strip REQUIRED)

# Lists go to the deploy script with "|" between their items: a ";" would split the command's arguments.
set(deploy_script ${PROJECT_SOURCE_DIR}/cmake/TorvikWindowsDeploy.cmake)
string(JOIN "|" plugins ${TORVIK_WINDOWS_PLUGINS})
string(JOIN "|" translations ${TORVIK_WINDOWS_TRANSLATIONS})
string(JOIN "|" dll_dirs ${TORVIK_WINDOWS_DLL_DIRS})
set(deploy_args -DQT=${TORVIK_WINDOWS_QT} -DPLUGINS=${plugins} -DTRANSLATIONS=${translations}
                -DQM_DIR=${TORVIK_QT_TRANSLATIONS} -DDLL_DIRS=${dll_dirs} -DOBJDUMP=${TORVIK_MINGW_OBJDUMP}
                -DSTRIP=${TORVIK_MINGW_STRIP} -DQT_CONF=${windows_share}/qt.conf)

# Beside the programs in the build folder, so that they and the tests run from there (under Wine too).
add_custom_target(torvik_windows_runtime ALL
    COMMAND ${CMAKE_COMMAND} -DDEST=${CMAKE_BINARY_DIR}
            "-DEXECUTABLES=$<TARGET_FILE:TorvikPrepare>|$<TARGET_FILE:torvik-keys>" ${deploy_args}
            -P ${deploy_script}
    DEPENDS ${deploy_script} VERBATIM)
add_dependencies(torvik_windows_runtime TorvikPrepare torvik-keys)

# The test programs beside them too, with what they import besides (Qt Test) and the offscreen platform.
if(BUILD_TESTING)
    get_property(test_targets DIRECTORY ${PROJECT_SOURCE_DIR}/tests PROPERTY BUILDSYSTEM_TARGETS)
    set(test_files)
    foreach(target IN LISTS test_targets)
        get_target_property(type ${target} TYPE)
        if(type STREQUAL "EXECUTABLE")
            list(APPEND test_files $<TARGET_FILE:${target}>)
        endif()
    endforeach()
    string(JOIN "|" test_files ${test_files})
    add_custom_target(torvik_windows_test_runtime ALL
        COMMAND ${CMAKE_COMMAND} -DDEST=${CMAKE_BINARY_DIR} "-DEXECUTABLES=${test_files}" ${deploy_args}
                "-DPLUGINS=${plugins}|platforms/qoffscreen.dll" -P ${deploy_script}
        DEPENDS ${deploy_script} VERBATIM)
    add_dependencies(torvik_windows_test_runtime torvik_windows_runtime ${test_targets})
endif()

# The install tree is the portable folder: everything beside the programs.
include(GNUInstallDirs)
install(TARGETS TorvikPrepare torvik-keys RUNTIME DESTINATION .)
install(CODE "execute_process(COMMAND \"${CMAKE_COMMAND}\" -DDEST=\${CMAKE_INSTALL_PREFIX}
    \"-DEXECUTABLES=\${CMAKE_INSTALL_PREFIX}/TorvikPrepare.exe|\${CMAKE_INSTALL_PREFIX}/torvik-keys.exe\"
    ${deploy_args} -P \"${deploy_script}\" COMMAND_ERROR_IS_FATAL ANY)")
install(FILES ${windows_share}/Qt-LGPL-NOTICE.txt DESTINATION licenses)
install(FILES ${PROJECT_SOURCE_DIR}/LICENSE RENAME LICENSE.txt DESTINATION licenses)
install(FILES /usr/share/common-licenses/LGPL-3 RENAME LGPL-3.txt DESTINATION licenses)
install(FILES /usr/share/common-licenses/GPL-3 RENAME GPL-3.txt DESTINATION licenses)
install(FILES /usr/share/common-licenses/LGPL-2.1 RENAME LGPL-2.1.txt DESTINATION licenses)
install(FILES ${PROJECT_SOURCE_DIR}/examples/keys.csv DESTINATION examples)

# The README as a page, with the pictures it shows, for the Start-menu folder and the zip.
find_program(TORVIK_CMARK cmark REQUIRED)
set(readme_html ${CMAKE_BINARY_DIR}/share/windows/doc/README.html)
add_custom_command(OUTPUT ${readme_html}
    COMMAND ${CMAKE_COMMAND} -DCMARK=${TORVIK_CMARK} -DSOURCE=${PROJECT_SOURCE_DIR}/README.md
            "-DTITLE=Подготовка данных для УОО Торвик" -DOUTPUT=${readme_html}
            -P ${PROJECT_SOURCE_DIR}/cmake/TorvikHtmlPage.cmake
    DEPENDS ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/cmake/TorvikHtmlPage.cmake VERBATIM)
add_custom_target(torvik_windows_readme ALL DEPENDS ${readme_html})
install(FILES ${readme_html} DESTINATION doc)
file(GLOB readme_images ${PROJECT_SOURCE_DIR}/docs/*.png)
install(FILES ${readme_images} DESTINATION doc/docs)
