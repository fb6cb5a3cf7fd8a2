# The Debian package, made from the build folder with `cpack -G DEB`. It holds what `cmake --install`
# installs, under /usr; its library dependencies are computed by dpkg-shlibdeps.
# The Qt 6 build is the package torvikprepare-qt6: it installs the same files, so it conflicts with,
# replaces and provides torvikprepare, and either can be installed in place of the other.

set(TORVIK_PACKAGE_MAINTAINER "Corvane <support@corvane.invalid>"
    CACHE STRING "Maintainer line of the Debian package (name and address)")

if(TORVIK_QT_MAJOR EQUAL 6)
    set(TORVIK_PACKAGE_NAME torvikprepare-qt6)
else()
    set(TORVIK_PACKAGE_NAME torvikprepare)
endif()
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(TORVIK_DEB_VERSION ${PROJECT_VERSION}-${CPACK_DEBIAN_PACKAGE_RELEASE})

# /usr/share/doc/<package>: the licence in Debian's machine-readable form, the changelog, the README;
# and lintian's note on the one tag that does not apply to a package from outside Debian's archive.
if(UNIX AND NOT APPLE)
    set(doc_dir ${CMAKE_BINARY_DIR}/share/doc)
    file(STRINGS ${PROJECT_SOURCE_DIR}/LICENSE copyright_line REGEX "^Copyright \\(c\\) ")
    string(REGEX REPLACE "^Copyright \\(c\\) " "" TORVIK_COPYRIGHT "${copyright_line}")
    file(READ ${PROJECT_SOURCE_DIR}/LICENSE license)
    string(REGEX REPLACE "^.*\n(Permission is hereby granted)" "\\1" license "${license}")
    string(STRIP "${license}" license)
    string(REGEX REPLACE "\n\n" "\n.\n" license "${license}") # an empty line is " ." in the copyright file
    string(REPLACE "\n" "\n " TORVIK_LICENSE_TEXT " ${license}")
    configure_file(${share_dir}/linux/copyright.in ${doc_dir}/copyright @ONLY)

    torvik_release_epoch(release_epoch)
    set(ENV{SOURCE_DATE_EPOCH} ${release_epoch})
    string(TIMESTAMP TORVIK_CHANGELOG_DATE "%a, %d %b %Y %H:%M:%S +0000" UTC)
    unset(ENV{SOURCE_DATE_EPOCH})
    configure_file(${share_dir}/linux/changelog.Debian.in ${doc_dir}/changelog.Debian @ONLY)

    # Compressed as Debian's tools do it: -n leaves out the name and the time.
    add_custom_command(OUTPUT ${doc_dir}/changelog.Debian.gz ${doc_dir}/README.md.gz
                       COMMAND ${TORVIK_GZIP} -9 -n -f -k ${doc_dir}/changelog.Debian
                       COMMAND ${CMAKE_COMMAND} -E copy ${PROJECT_SOURCE_DIR}/README.md ${doc_dir}/README.md
                       COMMAND ${TORVIK_GZIP} -9 -n -f ${doc_dir}/README.md
                       DEPENDS ${doc_dir}/changelog.Debian ${PROJECT_SOURCE_DIR}/README.md VERBATIM)
    add_custom_target(torvik_package_docs ALL DEPENDS ${doc_dir}/changelog.Debian.gz ${doc_dir}/README.md.gz)
    install(FILES ${doc_dir}/copyright ${doc_dir}/changelog.Debian.gz ${doc_dir}/README.md.gz
            DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/${TORVIK_PACKAGE_NAME})
    configure_file(${share_dir}/linux/lintian-overrides.in ${CMAKE_BINARY_DIR}/share/lintian/${TORVIK_PACKAGE_NAME}
                   @ONLY)
    install(FILES ${CMAKE_BINARY_DIR}/share/lintian/${TORVIK_PACKAGE_NAME}
            DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/lintian/overrides)
endif()

set(CPACK_PACKAGE_NAME ${TORVIK_PACKAGE_NAME})
set(CPACK_PACKAGE_VENDOR Corvane)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "key set preparation for the Torvik object terminal device")
set(CPACK_STRIP_FILES ON)
set(CPACK_GENERATOR DEB)

set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${TORVIK_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT) # <package>_<version>-<release>_<arch>.deb
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# What Qt loads at run time, so that the library dependencies do not name it: Qt's own texts (message
# box buttons, file dialogs) in Russian, the SVG plugins that draw the window's icon, and the sound's
# way out: Qt 5 plays through the audio plugins of its multimedia module, Qt 6 (its backend is in
# libqt6multimedia6, a dependency) through a PulseAudio server.
if(TORVIK_QT_MAJOR EQUAL 6)
    set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-translations-l10n, libqt6svg6, pipewire-pulse | pulseaudio")
    set(CPACK_DEBIAN_PACKAGE_CONFLICTS torvikprepare)
    set(CPACK_DEBIAN_PACKAGE_REPLACES torvikprepare)
    set(CPACK_DEBIAN_PACKAGE_PROVIDES "torvikprepare (= ${TORVIK_DEB_VERSION})")
else()
    set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qttranslations5-l10n, libqt5svg5, libqt5multimedia5-plugins")
endif()
# The long description below the summary line; CPack indents it as the control file wants.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "TorvikPrepare reads a CSV table of access keys (1-Wire keys, Wiegand codes,
key fobs and numbers written as digits), shows it, builds the sorted,
duplicate-free key list and delivers it: it writes the key set into the
device over a serial port, which it finds by itself, or saves it as a text
key list or as the key file Torvik.tvk for an FTP upload. The console
companion torvik-keys does the same from scripts and checks key files.

Подготовка набора ключей УОО Торвик: таблица ключей CSV - в устройство,
в текстовый список ключей или в файл Torvik.tvk.")

include(CPack)
