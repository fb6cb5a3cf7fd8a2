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
# The licence page: the program's MIT licence with a Russian note on the Qt libraries around it, each
# paragraph one line, as the page wraps them itself; UTF-8 with its mark, as NSIS reads it.
file(READ ${PROJECT_SOURCE_DIR}/LICENSE TORVIK_MIT_LICENSE)
string(REGEX REPLACE "([^\n])\n([^\n])" "\\1 \\2" TORVIK_MIT_LICENSE "${TORVIK_MIT_LICENSE}")
string(STRIP "${TORVIK_MIT_LICENSE}" TORVIK_MIT_LICENSE)
set(license_page ${CMAKE_BINARY_DIR}/share/windows/License-page.txt)
configure_file(${PROJECT_SOURCE_DIR}/share/windows/License-page.txt.in ${license_page}.body @ONLY)
file(READ ${license_page}.body license_body)
string(ASCII 239 187 191 utf8_mark)
file(WRITE ${license_page} "${utf8_mark}${license_body}")
set(CPACK_RESOURCE_FILE_LICENSE ${license_page})
set(CPACK_STRIP_FILES ON)
set(CPACK_GENERATOR ZIP NSIS)
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON) # the zip unpacks into one folder

set(ico ${CMAKE_BINARY_DIR}/share/windows/TorvikPrepare.ico)
set(start_menu_name "Подготовка данных для УОО Торвик")
# The installer's title and the Start-menu folder: the program's menu entry, without the version.
set(CPACK_NSIS_PACKAGE_NAME "${start_menu_name}")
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
# The Start-menu folder: the program, its manual (the README as a page) and its uninstaller, in Russian.
set(manual_name "Руководство")
set(uninstall_name "Удалить программу")
set(CPACK_NSIS_CREATE_ICONS_EXTRA
    "CreateShortCut '$SMPROGRAMS\\\\$STARTMENU_FOLDER\\\\${start_menu_name}.lnk' '$INSTDIR\\\\TorvikPrepare.exe' '' '$INSTDIR\\\\TorvikPrepare.exe' 0
  CreateShortCut '$SMPROGRAMS\\\\$STARTMENU_FOLDER\\\\${manual_name}.lnk' '$INSTDIR\\\\doc\\\\README.html'")
set(CPACK_NSIS_DELETE_ICONS_EXTRA "Delete '$SMPROGRAMS\\\\$MUI_TEMP\\\\${start_menu_name}.lnk'
  Delete '$SMPROGRAMS\\\\$MUI_TEMP\\\\${manual_name}.lnk'")
set(CPACK_NSIS_EXTRA_UNINSTALL_COMMANDS "
  Call un.TorvikRestoreCsv
")

# The .csv association as Windows 10 and 11 expect it: a ProgID of its own, the program in "Open with"
# (OpenWithProgids, Applications\TorvikPrepare.exe) and the default of the machine (or of a per-user
# install) and of the installing user, each default that was there before kept beside it
# ("TorvikPrepare.Previous") and put back on uninstall, unless the user chose another one since. A choice
# the user made in Explorer ("UserChoice") is left alone and still wins. The section is offered but not
# ticked (/o); the program gets the file as a plain argument, which opens it whole (a name with "=" too).
set(csv_section [[
!macro TorvikTakeCsvDefault ROOT
  ReadRegStr $0 ${ROOT} "Software\Classes\.csv" ""
  StrCmp $0 "TorvikPrepare.csv" torvik_taken_${ROOT}
  StrCmp $0 "" torvik_take_${ROOT}
    WriteRegStr ${ROOT} "Software\Classes\.csv" "TorvikPrepare.Previous" $0
  torvik_take_${ROOT}:
  WriteRegStr ${ROOT} "Software\Classes\.csv" "" "TorvikPrepare.csv"
  torvik_taken_${ROOT}:
  WriteRegStr ${ROOT} "Software\Classes\.csv\OpenWithProgids" "TorvikPrepare.csv" ""
!macroend

!macro TorvikGiveBackCsvDefault ROOT
  ReadRegStr $0 ${ROOT} "Software\Classes\.csv" ""
  ReadRegStr $1 ${ROOT} "Software\Classes\.csv" "TorvikPrepare.Previous"
  StrCmp $0 "TorvikPrepare.csv" 0 torvik_given_back_${ROOT}
  StrCmp $1 "" torvik_no_previous_${ROOT}
    WriteRegStr ${ROOT} "Software\Classes\.csv" "" $1
    Goto torvik_given_back_${ROOT}
  torvik_no_previous_${ROOT}:
    DeleteRegValue ${ROOT} "Software\Classes\.csv" ""
  torvik_given_back_${ROOT}:
  DeleteRegValue ${ROOT} "Software\Classes\.csv" "TorvikPrepare.Previous"
  DeleteRegValue ${ROOT} "Software\Classes\.csv\OpenWithProgids" "TorvikPrepare.csv"
  DeleteRegKey /ifempty ${ROOT} "Software\Classes\.csv\OpenWithProgids"
  DeleteRegKey /ifempty ${ROOT} "Software\Classes\.csv"
  DeleteRegKey ${ROOT} "Software\Classes\TorvikPrepare.csv"
  DeleteRegKey ${ROOT} "Software\Classes\Applications\TorvikPrepare.exe"
!macroend

Function TorvikAssociateCsv
  WriteRegStr SHCTX "Software\Classes\TorvikPrepare.csv" "" "Таблица ключей CSV"
  WriteRegStr SHCTX "Software\Classes\TorvikPrepare.csv\DefaultIcon" "" "$INSTDIR\TorvikPrepare.exe,0"
  WriteRegStr SHCTX "Software\Classes\TorvikPrepare.csv\shell\open\command" "" '"$INSTDIR\TorvikPrepare.exe" "%1"'
  WriteRegStr SHCTX "Software\Classes\Applications\TorvikPrepare.exe\shell\open\command" "" '"$INSTDIR\TorvikPrepare.exe" "%1"'
  WriteRegStr SHCTX "Software\Classes\Applications\TorvikPrepare.exe\SupportedTypes" ".csv" ""
  !insertmacro TorvikTakeCsvDefault SHCTX
  !insertmacro TorvikTakeCsvDefault HKCU
  System::Call "shell32::SHChangeNotify(i 0x08000000, i 0, p 0, p 0)"
FunctionEnd

Function un.TorvikRestoreCsv
  !insertmacro TorvikGiveBackCsvDefault SHCTX
  !insertmacro TorvikGiveBackCsvDefault HKCU
  System::Call "shell32::SHChangeNotify(i 0x08000000, i 0, p 0, p 0)"
FunctionEnd

Section /o "Открывать файлы .csv" SecCsvAssociation
  Call TorvikAssociateCsv
SectionEnd

!insertmacro MUI_FUNCTION_DESCRIPTION_BEGIN
  !insertmacro MUI_DESCRIPTION_TEXT ${SecCsvAssociation} "Таблицы .csv открываются в этой программе двойным щелчком. Программа, выбранная для них прежде, вернётся при удалении."
!insertmacro MUI_FUNCTION_DESCRIPTION_END

]])
# A silent install takes the association with /CSV, as the unticked section cannot be ticked from outside.
# Then the uninstall entry's size and folder. FileFunc's macros by name: a ${...} would be read by CPack as
# its own variable.
set(uninstall_key "Software\\\\Microsoft\\\\Windows\\\\CurrentVersion\\\\Uninstall\\\\TorvikPrepare")
set(CPACK_NSIS_EXTRA_INSTALL_COMMANDS "
  !insertmacro GetParametersCall $R1
  ClearErrors
  !insertmacro GetOptionsCall $R1 '/CSV' $R0
  IfErrors +2 0
    Call TorvikAssociateCsv
  !insertmacro GetSizeCall '$INSTDIR' '/S=0K' $0 $1 $2
  IntFmt $0 '0x%08X' $0
  WriteRegDWORD SHCTX '${uninstall_key}' 'EstimatedSize' $0
  WriteRegStr SHCTX '${uninstall_key}' 'InstallLocation' '$INSTDIR'
")

# CPack's own installer script, changed: Unicode, Russian as its only language (the program speaks Russian
# whatever the Windows), its own texts in Russian, version information in setup.exe, a components page
# with a description field, the association above, a Russian uninstaller entry in the Start menu, and an
# upgrade that removes the old folder's uninstaller (it stays in place to be waited for) and the folder.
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
string(REGEX REPLACE "  !insertmacro MUI_LANGUAGE \"[A-Za-z]+\"[^\n]*\n" "" template "${template}")
string(CONCAT version_info "  !insertmacro MUI_LANGUAGE \"Russian\"\n"
    "  VIProductVersion \"${TORVIK_RC_VERSION4}\"\n"
    "  VIFileVersion \"${TORVIK_RC_VERSION4}\"\n"
    "  VIAddVersionKey /LANG=\${LANG_RUSSIAN} \"ProductName\" \"TorvikPrepare\"\n"
    "  VIAddVersionKey /LANG=\${LANG_RUSSIAN} \"CompanyName\" \"Corvane\"\n"
    "  VIAddVersionKey /LANG=\${LANG_RUSSIAN} \"FileDescription\" \"Установка: ${start_menu_name}\"\n"
    "  VIAddVersionKey /LANG=\${LANG_RUSSIAN} \"FileVersion\" \"${TORVIK_RC_VERSION4}\"\n"
    "  VIAddVersionKey /LANG=\${LANG_RUSSIAN} \"ProductVersion\" \"${TORVIK_RC_VERSION4}\"\n"
    "  VIAddVersionKey /LANG=\${LANG_RUSSIAN} \"LegalCopyright\" \"© ${TORVIK_RC_YEAR} Corvane, лицензия MIT\"\n")
torvik_template_edit(";Reserve Files" "${version_info}\n;Reserve Files")
torvik_template_edit("@CPACK_NSIS_PAGE_COMPONENTS@"
                     "!define MUI_COMPONENTSPAGE_SMALLDESC\n  !insertmacro MUI_PAGE_COMPONENTS")
torvik_template_edit("Section \"-Add to path\"" "${csv_section}Section \"-Add to path\"")
torvik_template_edit("\"Install Options\" \"Choose options for installing @CPACK_NSIS_PACKAGE_NAME@\""
                     "\"Параметры установки\" \"Выберите параметры установки\"")
torvik_template_edit("\"@CPACK_NSIS_PACKAGE_NAME@ is already installed. $\\n$\\nDo you want to uninstall the old version before installing the new one?\""
                     "\"Программа «@CPACK_NSIS_PACKAGE_NAME@» уже установлена.$\\n$\\nУдалить прежнюю версию перед установкой новой?\"")
torvik_template_edit("\"Uninstall failed.\"" "\"Не удалось удалить прежнюю версию.\"")
torvik_template_edit("\"Download failed: $1\"" "\"Не удалось загрузить: $1\"")
torvik_template_edit("ExecWait '\"$0\" /S _?=$3' ;Do not copy the uninstaller to a temp file\n\n  IfErrors uninst_failed inst"
                     "ExecWait '\"$0\" /S _?=$3' ;Do not copy the uninstaller to a temp file\n\n  IfErrors uninst_failed 0\n  Delete \"$0\"\n  RMDir \"$3\"\n  Goto inst")
string(REPLACE "\\Uninstall.lnk" "\\${uninstall_name}.lnk" template "${template}")
file(WRITE ${CMAKE_BINARY_DIR}/share/windows/nsis/NSIS.template.in "${template}")
set(CPACK_MODULE_PATH ${CMAKE_BINARY_DIR}/share/windows/nsis)

# The installer is named ...-setup.exe, the zip without it; CPack reads this file once per generator.
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_BINARY_DIR}/share/windows/TorvikCPackOptions.cmake)
file(WRITE ${CPACK_PROJECT_CONFIG_FILE} "if(CPACK_GENERATOR STREQUAL \"NSIS\")
    set(CPACK_PACKAGE_FILE_NAME \"\${CPACK_PACKAGE_FILE_NAME}-setup\")
endif()
")

include(CPack)
