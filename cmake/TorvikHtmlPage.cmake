# Makes the README into a page a Windows user opens from the Start menu; run at build time as
#   cmake -DCMARK=<path> -DSOURCE=<README.md> -DTITLE=<title> -DOUTPUT=<README.html> -P TorvikHtmlPage.cmake
# The images it names stay beside it under the same relative paths.
execute_process(COMMAND ${CMARK} --to html ${SOURCE} RESULT_VARIABLE result OUTPUT_VARIABLE body
                ERROR_VARIABLE error)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "${CMARK} failed (${result}): ${error}")
endif()
file(WRITE ${OUTPUT} "<!DOCTYPE html>
<html lang=\"ru\">
<head>
<meta charset=\"utf-8\">
<title>${TITLE}</title>
<style>body { max-width: 60em; margin: 1em auto; padding: 0 1em; font-family: sans-serif; line-height: 1.4 }
pre, code { background: #f4f4f4 } pre { padding: .5em; overflow-x: auto } img { max-width: 100% }
table { border-collapse: collapse } td, th { border: 1px solid #ccc; padding: .2em .4em }</style>
</head>
<body>
${body}</body>
</html>
")
