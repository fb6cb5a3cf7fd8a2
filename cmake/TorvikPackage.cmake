# The Debian package, made from the build folder with `cpack -G DEB`. It holds what `cmake --install`
# installs, under /usr; its library dependencies are computed by dpkg-shlibdeps.

set(TORVIK_PACKAGE_MAINTAINER "Corvane <support@corvane.invalid>"
    CACHE STRING "Maintainer line of the Debian package (name and address)")

set(CPACK_PACKAGE_NAME torvikprepare)
set(CPACK_PACKAGE_VENDOR Corvane)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "key set preparation for the Torvik object terminal device")
set(CPACK_STRIP_FILES ON)
set(CPACK_GENERATOR DEB)

set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${TORVIK_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT) # torvikprepare_<version>-<release>_<arch>.deb
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Qt's own texts (message box buttons, file dialogs) in Russian.
if(TORVIK_QT_MAJOR EQUAL 6)
    set(CPACK_DEBIAN_PACKAGE_RECOMMENDS qt6-translations-l10n)
else()
    set(CPACK_DEBIAN_PACKAGE_RECOMMENDS qttranslations5-l10n)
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
