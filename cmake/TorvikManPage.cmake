# Makes one gzipped manual page; run at build time as
#   cmake -DPAGE=torvik-keys -DPROGRAM=<torvik-keys> -DSOURCE=<.h2m> -DVERSION=<v> -DOUTPUT=<page.1.gz>
#         -DHELP2MAN=<path> -DGZIP=<path> -P TorvikManPage.cmake
#   cmake -DPAGE=TorvikPrepare -DSOURCE=<.scd> -DVERSION=<v> -DOUTPUT=<page.1.gz>
#         -DSCDOC=<path> -DGZIP=<path> -P TorvikManPage.cmake
# torvik-keys' page comes from its own --help (help2man), with every command's --help as a section of
# its own; TorvikPrepare has no help option (its arguments are the window's), so its page is written
# in scdoc's source format.

get_filename_component(page_dir "${OUTPUT}" DIRECTORY)
string(REGEX REPLACE "\\.gz$" "" page "${OUTPUT}")
file(MAKE_DIRECTORY "${page_dir}")

function(run_checked)
    execute_process(COMMAND ${ARGN} RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE error)
    if(NOT result EQUAL 0)
        message(FATAL_ERROR "${ARGN} failed (${result}): ${error}")
    endif()
    set(output "${output}" PARENT_SCOPE)
endfunction()

# Help text as preformatted troff: backslashes and hyphens escaped, no line taken for a request.
function(troff_verbatim text out)
    string(REPLACE "\\" "\\e" text "${text}")
    string(REPLACE "-" "\\-" text "${text}")
    string(REGEX REPLACE "(^|\n)([.'])" "\\1\\\\&\\2" text "${text}")
    set(${out} ".nf\n${text}.fi\n" PARENT_SCOPE)
endfunction()

if(PAGE STREQUAL "torvik-keys")
    run_checked("${PROGRAM}" --help)
    # The commands are the indented lines of the list after "Команды:", up to its blank line.
    string(REGEX MATCH "Команды:\n(  [^\n]+\n)+" command_list "${output}")
    string(REGEX MATCHALL "\n  [a-z][a-z0-9-]*" commands "${command_list}")
    if(NOT commands)
        message(FATAL_ERROR "${PROGRAM} --help lists no commands")
    endif()
    set(sections "[COMMANDS]\n")
    foreach(command IN LISTS commands)
        string(STRIP "${command}" command)
        run_checked("${PROGRAM}" ${command} --help)
        troff_verbatim("${output}" verbatim)
        string(APPEND sections ".SS ${command}\n${verbatim}")
    endforeach()
    file(WRITE "${page_dir}/torvik-keys-commands.h2m" "${sections}")
    # The C.UTF-8 locale keeps the Russian text intact; help2man's own headings stay English.
    run_checked("${HELP2MAN}" --locale=C.UTF-8 --no-info --version-string=${VERSION}
                "--include=${SOURCE}" "--include=${page_dir}/torvik-keys-commands.h2m"
                "--output=${page}" "${PROGRAM}")
elseif(PAGE STREQUAL "TorvikPrepare")
    file(READ "${SOURCE}" text)
    string(REPLACE "@PROJECT_VERSION@" "${VERSION}" text "${text}")
    file(WRITE "${page}.scd" "${text}")
    execute_process(COMMAND "${SCDOC}" INPUT_FILE "${page}.scd" OUTPUT_FILE "${page}" RESULT_VARIABLE result)
    if(NOT result EQUAL 0)
        message(FATAL_ERROR "scdoc failed on ${SOURCE}")
    endif()
else()
    message(FATAL_ERROR "unknown manual page ${PAGE}")
endif()

run_checked("${GZIP}" -9 -n -f "${page}")
