# The Windows packages, made from the build folder with `cpack` (scripts/windows/build.sh):
# TorvikPrepare-<version>-win64.zip, the portable folder, and TorvikPrepare-<version>-win64-setup.exe, an
# installer made with NSIS (Debian's nsis): Start-menu entry, uninstaller in "Programs and Features", silent
# mode /S, and the .csv association as a choice that is not ticked.

set(CPACK_PACKAGE_NAME TorvikPrepare)
set(CPACK_PACKAGE_VENDOR Corvane)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Подготовка данных для УОО Торвик")
set(CPACK_PACKAGE_FILE_NAME TorvikPrepare-${PROJECT_VERSION}-win64)
set(CPACK_PACKAGE_INSTALL_DIRECTORY TorvikPrepare)
set(CPACK_PACKAGE_INSTALL_REGISTRY_KEY TorvikPrepare)
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/share/windows/Qt-LGPL-NOTICE.txt)
set(CPACK_STRIP_FILES ON)
set(CPACK_GENERATOR ZIP NSIS)
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON) # the zip unpacks into one folder

set(ico ${CMAKE_BINARY_DIR}/share/windows/TorvikPrepare.ico)
set(start_menu_name "Подготовка данных для УОО Торвик")
set(CPACK_NSIS_PACKAGE_NAME "TorvikPrepare ${PROJECT_VERSION}")
set(CPACK_NSIS_DISPLAY_NAME "TorvikPrepare ${PROJECT_VERSION}")
set(CPACK_NSIS_MUI_ICON ${ico})
set(CPACK_NSIS_MUI_UNIICON ${ico})
set(CPACK_NSIS_INSTALLED_ICON_NAME TorvikPrepare.exe)
set(CPACK_NSIS_PUBLISHER Corvane)
set(CPACK_NSIS_ENABLE_UNINSTALL_BEFORE_INSTALL ON)
set(CPACK_NSIS_MODIFY_PATH OFF)
set(CPACK_NSIS_EXECUTABLES_DIRECTORY .)
set(CPACK_NSIS_MUI_FINISHPAGE_RUN TorvikPrepare.exe)
set(CPACK_NSIS_MANIFEST_DPI_AWARE ON)
set(CPACK_NSIS_INSTALL_ROOT "$PROGRAMFILES64")
set(CPACK_NSIS_UNINSTALL_NAME Uninstall)
# The Start-menu entry; CPack's own shortcut list would put the uninstaller beside it.
set(CPACK_NSIS_CREATE_ICONS_EXTRA
    "CreateShortCut '$SMPROGRAMS\\\\$STARTMENU_FOLDER\\\\${start_menu_name}.lnk' '$INSTDIR\\\\TorvikPrepare.exe' '' '$INSTDIR\\\\TorvikPrepare.exe' 0")
set(CPACK_NSIS_DELETE_ICONS_EXTRA "Delete '$SMPROGRAMS\\\\$MUI_TEMP\\\\${start_menu_name}.lnk'")
set(CPACK_NSIS_EXTRA_UNINSTALL_COMMANDS "
  ReadRegStr $0 SHCTX 'Software\\\\Classes\\\\.csv' ''
  StrCmp $0 'TorvikPrepare.csv' 0 +2
    DeleteRegValue SHCTX 'Software\\\\Classes\\\\.csv' ''
  DeleteRegValue SHCTX 'Software\\\\Classes\\\\.csv\\\\OpenWithProgids' 'TorvikPrepare.csv'
  DeleteRegKey SHCTX 'Software\\\\Classes\\\\TorvikPrepare.csv'
")

# CPack's own installer script with four changes: FileFunc for the options above, Unicode with Russian first, a components page, and
# the .csv association as a section that is offered but not ticked (/o); it passes the file as a plain
# argument, which opens it whole (a name with "=" too).
set(csv_section [[
Function TorvikAssociateCsv
  WriteRegStr SHCTX "Software\Classes\TorvikPrepare.csv" "" "Таблица ключей CSV"
  WriteRegStr SHCTX "Software\Classes\TorvikPrepare.csv\DefaultIcon" "" "$INSTDIR\TorvikPrepare.exe,0"
  WriteRegStr SHCTX "Software\Classes\TorvikPrepare.csv\shell\open\command" "" '"$INSTDIR\TorvikPrepare.exe" "%1"'
  WriteRegStr SHCTX "Software\Classes\.csv" "" "TorvikPrepare.csv"
  WriteRegStr SHCTX "Software\Classes\.csv\OpenWithProgids" "TorvikPrepare.csv" ""
  System::Call "shell32::SHChangeNotify(i 0x08000000, i 0, p 0, p 0)"
FunctionEnd

Section /o "Открывать таблицы .csv этой программой" SecCsvAssociation
  Call TorvikAssociateCsv
SectionEnd

]])
# A silent install takes the association with /CSV, as the unticked section cannot be ticked from outside.
# FileFunc's macros by name: a ${...} would be read by CPack as its own variable.
set(CPACK_NSIS_EXTRA_INSTALL_COMMANDS "
  !insertmacro GetParametersCall $R1
  ClearErrors
  !insertmacro GetOptionsCall $R1 '/CSV' $R0
  IfErrors +2 0
    Call TorvikAssociateCsv
")
file(READ ${CMAKE_ROOT}/Modules/Internal/CPack/NSIS.template.in template)
function(torvik_template_edit old new)
    string(FIND "${template}" "${old}" found)
    if(found LESS 0)
        message(FATAL_ERROR "CPack's NSIS template has changed: no \"${old}\"")
    endif()
    string(REPLACE "${old}" "${new}" edited "${template}")
    set(template "${edited}" PARENT_SCOPE)
endfunction()
torvik_template_edit("!include \"MUI.nsh\"" "Unicode true\n  !include \"FileFunc.nsh\"\n  !include \"MUI.nsh\"")
torvik_template_edit("  !insertmacro MUI_LANGUAGE \"Russian\"\n" "")
torvik_template_edit("!insertmacro MUI_LANGUAGE \"English\" ;first language is the default language"
                     "!insertmacro MUI_LANGUAGE \"Russian\"\n  !insertmacro MUI_LANGUAGE \"English\"")
torvik_template_edit("@CPACK_NSIS_PAGE_COMPONENTS@" "!insertmacro MUI_PAGE_COMPONENTS")
torvik_template_edit("Section \"-Add to path\"" "${csv_section}Section \"-Add to path\"")
file(WRITE ${CMAKE_BINARY_DIR}/share/windows/nsis/NSIS.template.in "${template}")
set(CPACK_MODULE_PATH ${CMAKE_BINARY_DIR}/share/windows/nsis)

# The installer is named ...-setup.exe, the zip without it; CPack reads this file once per generator.
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_BINARY_DIR}/share/windows/TorvikCPackOptions.cmake)
file(WRITE ${CPACK_PROJECT_CONFIG_FILE} "if(CPACK_GENERATOR STREQUAL \"NSIS\")
    set(CPACK_PACKAGE_FILE_NAME \"\${CPACK_PACKAGE_FILE_NAME}-setup\")
endif()
")

include(CPack)
