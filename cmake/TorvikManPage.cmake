# Makes one gzipped manual page; run at build time as
#   cmake -DPROGRAM=<torvik-keys> -DSOURCE=<.h2m> -DVERSION=<v> -DEPOCH=<seconds> -DOUTPUT=<page.1.gz>
#         -DHELP2MAN=<path> -DLOCALEDEF=<path> -DGZIP=<path> -P TorvikManPage.cmake
#   cmake -DSOURCE=<.scd> -DVERSION=<v> -DEPOCH=<seconds> -DOUTPUT=<page.1.gz>
#         -DSCDOC=<path> -DGZIP=<path> -P TorvikManPage.cmake
# torvik-keys' Russian page comes from its own --help (help2man), with every command's --help as a
# section of its own; the other pages are written in scdoc's source format. EPOCH, the release day,
# dates the page, whatever day it is built.

get_filename_component(page_dir "${OUTPUT}" DIRECTORY)
string(REGEX REPLACE "\\.gz$" "" page "${OUTPUT}")
file(MAKE_DIRECTORY "${page_dir}")
set(ENV{SOURCE_DATE_EPOCH} "${EPOCH}")

function(run_checked)
    execute_process(COMMAND ${ARGN} RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE error)
    if(NOT result EQUAL 0)
        message(FATAL_ERROR "${ARGN} failed (${result}): ${error}")
    endif()
    set(output "${output}" PARENT_SCOPE)
endfunction()

# A command's help as troff that man fills to the reader's width: prose lines are filled, each option
# ("  --name ARG   what it does", continued on lines indented further) becomes a tagged paragraph, an
# example (another indented line) stays as it is, and a blank line parts paragraphs.
function(troff_help text out)
    string(REPLACE "\\" "\\e" text "${text}")
    string(REPLACE "-" "\\-" text "${text}")
    # The lines as a CMake list: its separator and the brackets that would hold it together are kept aside.
    string(ASCII 1 semicolon)
    string(ASCII 2 open)
    string(ASCII 3 close)
    string(REPLACE ";" "${semicolon}" text "${text}")
    string(REPLACE "[" "${open}" text "${text}")
    string(REPLACE "]" "${close}" text "${text}")
    string(REPLACE "\n" ";" lines "${text}")
    set(troff "")
    set(in_options FALSE) # prose after an option starts a paragraph of its own
    foreach(line IN LISTS lines)
        string(REGEX REPLACE "^([.'])" "\\\\&\\1" line "${line}")
        if(line STREQUAL "")
            string(APPEND troff ".PP\n")
            set(in_options FALSE)
        elseif(line MATCHES "^  (\\\\-[^ ]*( [^ -][^ ]*)?)  +(.*)$")
            string(APPEND troff ".TP\n.B ${CMAKE_MATCH_1}\n${CMAKE_MATCH_3}\n")
            set(in_options TRUE)
        elseif(line MATCHES "^   +(.*)$")
            string(APPEND troff "${CMAKE_MATCH_1}\n")
        elseif(line MATCHES "^  (.*)$")
            string(APPEND troff ".PP\n.nf\n${CMAKE_MATCH_1}\n.fi\n")
            set(in_options FALSE)
        elseif(in_options)
            string(APPEND troff ".PP\n${line}\n")
            set(in_options FALSE)
        else()
            string(APPEND troff "${line}\n")
        endif()
    endforeach()
    string(REPLACE "${semicolon}" ";" troff "${troff}")
    string(REPLACE "${open}" "[" troff "${troff}")
    string(REPLACE "${close}" "]" troff "${troff}")
    set(${out} "${troff}" PARENT_SCOPE)
endfunction()

# help2man writes its headings ("ИМЯ", "ОБЗОР", ...) and the page's title in the language of its
# locale. The Russian one is compiled into the build folder, so that the build machine needs none.
function(use_russian_locale)
    set(locale_dir "${page_dir}/locale")
    if(NOT EXISTS "${locale_dir}/ru_RU.UTF-8/LC_CTYPE")
        file(MAKE_DIRECTORY "${locale_dir}")
        execute_process(COMMAND "${LOCALEDEF}" -i ru_RU -f UTF-8 "${locale_dir}/ru_RU.UTF-8"
                        RESULT_VARIABLE result ERROR_VARIABLE error)
        if(NOT EXISTS "${locale_dir}/ru_RU.UTF-8/LC_CTYPE")
            message(FATAL_ERROR "localedef could not make ru_RU.UTF-8 (${result}): ${error}")
        endif()
    endif()
    set(ENV{LOCPATH} "${locale_dir}")
endfunction()

if(PROGRAM)
    run_checked("${PROGRAM}" --help)
    # The commands are the indented lines of the list after "Команды:", up to its blank line.
    string(REGEX MATCH "Команды:\n(  [^\n]+\n)+" command_list "${output}")
    string(REGEX MATCHALL "\n  [a-z][a-z0-9-]*" commands "${command_list}")
    if(NOT commands)
        message(FATAL_ERROR "${PROGRAM} --help lists no commands")
    endif()
    set(sections "[КОМАНДЫ]\n")
    foreach(command IN LISTS commands)
        string(STRIP "${command}" command)
        run_checked("${PROGRAM}" ${command} --help)
        troff_help("${output}" help)
        string(APPEND sections ".SS ${command}\n${help}")
    endforeach()
    get_filename_component(name "${page}" NAME_WE)
    file(WRITE "${page_dir}/${name}-commands.h2m" "${sections}")
    use_russian_locale()
    run_checked("${HELP2MAN}" --locale=ru_RU.UTF-8 --no-info --version-string=${VERSION}
                "--include=${SOURCE}" "--include=${page_dir}/${name}-commands.h2m"
                "--output=${page}" "${PROGRAM}")
    file(STRINGS "${page}" name_heading ENCODING UTF-8 REGEX "^\\.SH ИМЯ$")
    if(NOT name_heading)
        message(FATAL_ERROR "help2man did not write Russian headings into ${page}")
    endif()
else()
    file(READ "${SOURCE}" text)
    string(REPLACE "@PROJECT_VERSION@" "${VERSION}" text "${text}")
    get_filename_component(name "${page}" NAME)
    file(WRITE "${page_dir}/${name}.scd" "${text}")
    execute_process(COMMAND "${SCDOC}" INPUT_FILE "${page_dir}/${name}.scd" OUTPUT_FILE "${page}"
                    RESULT_VARIABLE result)
    if(NOT result EQUAL 0)
        message(FATAL_ERROR "scdoc failed on ${SOURCE}")
    endif()
endif()

run_checked("${GZIP}" -9 -n -f "${page}")
