# What `cmake --install` puts where: the two programs, the menu entry, the AppStream metadata, the icon,
# the manual pages and the bash completion. Data files are named by the program's application id.
include(GNUInstallDirs)

set(TORVIK_APP_ID ru.corvane.TorvikPrepare)
set(share_dir ${PROJECT_SOURCE_DIR}/share)

# The release day TORVIK_RELEASE_DATE (YYYY-MM-DD) as seconds since 1970 (UTC midnight): it dates the
# manual pages and the package's changelog entry, whatever day they are built.
function(torvik_release_epoch out)
    string(REGEX MATCH "^([0-9][0-9][0-9][0-9])-([0-9][0-9])-([0-9][0-9])$" date "${TORVIK_RELEASE_DATE}")
    if(NOT date)
        message(FATAL_ERROR "TORVIK_RELEASE_DATE \"${TORVIK_RELEASE_DATE}\" is not YYYY-MM-DD")
    endif()
    math(EXPR year "${CMAKE_MATCH_1}")
    math(EXPR month "${CMAKE_MATCH_2}") # math() reads "08" as a number, not as octal
    math(EXPR day "${CMAKE_MATCH_3}")
    # Days from the civil date, counted in years that begin on 1 March (the leap day ends them).
    if(month LESS_EQUAL 2)
        math(EXPR year "${year} - 1")
        math(EXPR month "${month} + 9")
    else()
        math(EXPR month "${month} - 3")
    endif()
    math(EXPR days "${year} * 365 + ${year} / 4 - ${year} / 100 + ${year} / 400 + (153 * ${month} + 2) / 5
                    + ${day} - 1 - 719468")
    math(EXPR seconds "${days} * 86400")
    set(${out} ${seconds} PARENT_SCOPE)
endfunction()

install(TARGETS TorvikPrepare torvik-keys RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

if(UNIX AND NOT APPLE)
    # A stripped install (the package's) also drops the compilers' notes, as Debian's dh_strip does.
    if(CMAKE_OBJCOPY)
        install(CODE "
            if(CMAKE_INSTALL_DO_STRIP)
                foreach(program TorvikPrepare torvik-keys)
                    execute_process(COMMAND \"${CMAKE_OBJCOPY}\" --remove-section=.comment --remove-section=.note
                        \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/\${program}\"
                        COMMAND_ERROR_IS_FATAL ANY)
                endforeach()
            endif()")
    endif()

    install(FILES ${share_dir}/linux/${TORVIK_APP_ID}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)

    configure_file(${share_dir}/linux/${TORVIK_APP_ID}.metainfo.xml.in
                   ${CMAKE_BINARY_DIR}/share/${TORVIK_APP_ID}.metainfo.xml @ONLY)
    install(FILES ${CMAKE_BINARY_DIR}/share/${TORVIK_APP_ID}.metainfo.xml
            DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)

    # Where bash-completion loads a command's completion from when it is first completed (its pkg-config
    # completionsdir, under the install prefix).
    install(FILES ${share_dir}/completion/torvik-keys DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions)

    set(icon ${share_dir}/icons/${TORVIK_APP_ID}.svg)
    install(FILES ${icon} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
    # Bitmap sizes for menus that do not scale SVG themselves.
    find_program(TORVIK_RSVG_CONVERT rsvg-convert)
    if(TORVIK_RSVG_CONVERT)
        set(icon_pngs)
        foreach(size 16 32 48 64 128 256)
            set(png ${CMAKE_BINARY_DIR}/share/icons/${size}/${TORVIK_APP_ID}.png)
            add_custom_command(OUTPUT ${png}
                               COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/share/icons/${size}
                               COMMAND ${TORVIK_RSVG_CONVERT} -w ${size} -h ${size} -o ${png} ${icon}
                               DEPENDS ${icon} VERBATIM)
            list(APPEND icon_pngs ${png})
            install(FILES ${png} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
        endforeach()
        add_custom_target(torvik_icons ALL DEPENDS ${icon_pngs})
    else()
        message(STATUS "rsvg-convert not found: only the SVG icon is installed")
    endif()

    # Sanitizer builds are for tests only and never installed: their programs are not run to make pages.
    # The full pages are Russian, as the programs are, and go where man looks under a Russian locale
    # (man/ru); short English ones that point to them go to the default place.
    find_program(TORVIK_HELP2MAN help2man)
    find_program(TORVIK_SCDOC scdoc)
    find_program(TORVIK_GZIP gzip)
    find_program(TORVIK_LOCALEDEF localedef)
    find_file(TORVIK_RU_LOCALE_SOURCE ru_RU PATHS /usr/share/i18n/locales NO_DEFAULT_PATH) # Debian's "locales"
    if(TORVIK_HELP2MAN AND TORVIK_SCDOC AND TORVIK_GZIP AND TORVIK_LOCALEDEF AND TORVIK_RU_LOCALE_SOURCE
       AND NOT TORVIK_SANITIZE)
        set(man_dir ${CMAKE_BINARY_DIR}/share/man)
        set(man_script ${CMAKE_CURRENT_LIST_DIR}/TorvikManPage.cmake)
        torvik_release_epoch(release_epoch)
        set(page_options -DVERSION=${PROJECT_VERSION} -DEPOCH=${release_epoch} -DGZIP=${TORVIK_GZIP})
        add_custom_command(OUTPUT ${man_dir}/ru/torvik-keys.1.gz
                           COMMAND ${CMAKE_COMMAND} -DPROGRAM=$<TARGET_FILE:torvik-keys>
                                   -DSOURCE=${share_dir}/man/ru/torvik-keys.h2m -DOUTPUT=${man_dir}/ru/torvik-keys.1.gz
                                   -DHELP2MAN=${TORVIK_HELP2MAN} -DLOCALEDEF=${TORVIK_LOCALEDEF}
                                   ${page_options} -P ${man_script}
                           DEPENDS torvik-keys ${share_dir}/man/ru/torvik-keys.h2m ${man_script} VERBATIM)
        set(pages ${man_dir}/ru/torvik-keys.1.gz)
        foreach(scdoc_page ru/TorvikPrepare en/TorvikPrepare en/torvik-keys)
            set(source ${share_dir}/man/${scdoc_page}.1.scd)
            add_custom_command(OUTPUT ${man_dir}/${scdoc_page}.1.gz
                               COMMAND ${CMAKE_COMMAND} -DSOURCE=${source} -DOUTPUT=${man_dir}/${scdoc_page}.1.gz
                                       -DSCDOC=${TORVIK_SCDOC} ${page_options} -P ${man_script}
                               DEPENDS ${source} ${man_script} VERBATIM)
            list(APPEND pages ${man_dir}/${scdoc_page}.1.gz)
        endforeach()
        add_custom_target(torvik_man_pages ALL DEPENDS ${pages})
        install(FILES ${man_dir}/ru/torvik-keys.1.gz ${man_dir}/ru/TorvikPrepare.1.gz
                DESTINATION ${CMAKE_INSTALL_MANDIR}/ru/man1)
        install(FILES ${man_dir}/en/torvik-keys.1.gz ${man_dir}/en/TorvikPrepare.1.gz
                DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
    elseif(NOT TORVIK_SANITIZE)
        message(STATUS "help2man, scdoc, gzip, localedef or the ru_RU locale source not found: no manual pages")
    endif()
endif()
