# What `cmake --install` puts where: the two programs, the menu entry, the AppStream metadata, the icon
# and the manual pages. Data files are named by the program's application id.
include(GNUInstallDirs)

set(TORVIK_APP_ID ru.corvane.TorvikPrepare)
set(share_dir ${PROJECT_SOURCE_DIR}/share)

install(TARGETS TorvikPrepare torvik-keys RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

if(UNIX AND NOT APPLE)
    install(FILES ${share_dir}/linux/${TORVIK_APP_ID}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)

    configure_file(${share_dir}/linux/${TORVIK_APP_ID}.metainfo.xml.in
                   ${CMAKE_BINARY_DIR}/share/${TORVIK_APP_ID}.metainfo.xml @ONLY)
    install(FILES ${CMAKE_BINARY_DIR}/share/${TORVIK_APP_ID}.metainfo.xml
            DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)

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
    find_program(TORVIK_HELP2MAN help2man)
    find_program(TORVIK_SCDOC scdoc)
    find_program(TORVIK_GZIP gzip)
    if(TORVIK_HELP2MAN AND TORVIK_SCDOC AND TORVIK_GZIP AND NOT TORVIK_SANITIZE)
        set(man_dir ${CMAKE_BINARY_DIR}/share/man)
        set(man_script ${CMAKE_CURRENT_LIST_DIR}/TorvikManPage.cmake)
        add_custom_command(OUTPUT ${man_dir}/torvik-keys.1.gz
                           COMMAND ${CMAKE_COMMAND} -DPAGE=torvik-keys -DPROGRAM=$<TARGET_FILE:torvik-keys>
                                   -DSOURCE=${share_dir}/man/torvik-keys.h2m -DVERSION=${PROJECT_VERSION}
                                   -DOUTPUT=${man_dir}/torvik-keys.1.gz -DHELP2MAN=${TORVIK_HELP2MAN}
                                   -DGZIP=${TORVIK_GZIP} -P ${man_script}
                           DEPENDS torvik-keys ${share_dir}/man/torvik-keys.h2m ${man_script} VERBATIM)
        add_custom_command(OUTPUT ${man_dir}/TorvikPrepare.1.gz
                           COMMAND ${CMAKE_COMMAND} -DPAGE=TorvikPrepare
                                   -DSOURCE=${share_dir}/man/TorvikPrepare.1.scd -DVERSION=${PROJECT_VERSION}
                                   -DOUTPUT=${man_dir}/TorvikPrepare.1.gz -DSCDOC=${TORVIK_SCDOC}
                                   -DGZIP=${TORVIK_GZIP} -P ${man_script}
                           DEPENDS ${share_dir}/man/TorvikPrepare.1.scd ${man_script} VERBATIM)
        add_custom_target(torvik_man_pages ALL DEPENDS ${man_dir}/torvik-keys.1.gz ${man_dir}/TorvikPrepare.1.gz)
        install(FILES ${man_dir}/torvik-keys.1.gz ${man_dir}/TorvikPrepare.1.gz
                DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
    elseif(NOT TORVIK_SANITIZE)
        message(STATUS "help2man, scdoc or gzip not found: no manual pages")
    endif()
endif()
