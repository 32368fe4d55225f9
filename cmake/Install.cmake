# What `cmake --install` lays out (GNU folders under the prefix), which is
# also what debian/rules packages. The executable finds its recordings from
# its own place: bin/../share/orlobrimvault.

set(APP_ID example.orlobrimvault.OrloBrimvault)
set(DESKTOP_DIR ${PROJECT_SOURCE_DIR}/resources/desktop)

install(TARGETS OrloBrimvault RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# A stripped install also drops the compilers' version notes, as dh_strip
# does for the package.
install(CODE "
    if(CMAKE_INSTALL_DO_STRIP)
        execute_process(COMMAND \"${CMAKE_OBJCOPY}\" --remove-section=.comment
            \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/OrloBrimvault\"
            COMMAND_ERROR_IS_FATAL ANY)
    endif()")
file(GLOB INSTALLED_PROMPTS CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/resources/[0-9][0-9].mp3)
install(FILES ${INSTALLED_PROMPTS} DESTINATION ${BRIMVAULT_PROMPTS_INSTALL_DIR})

install(FILES ${DESKTOP_DIR}/${APP_ID}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${DESKTOP_DIR}/${APP_ID}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
# The menu entry opens only the type this package declares for encrypted
# files (*.enc); the MIME database is rebuilt by the package's trigger, or by
# hand (update-mime-database) after a plain install.
install(FILES ${DESKTOP_DIR}/${APP_ID}.mime.xml
    DESTINATION ${CMAKE_INSTALL_DATADIR}/mime/packages RENAME ${APP_ID}.xml)
# The file managers' context menus call the program with --encrypt or
# --decrypt and the chosen files, encrypt first: Dolphin's service menu and
# Nemo's actions (Dolphin orders actions by id, Nemo by file name: hence the
# 1 and 2 in both), and the file-manager actions PCManFM-Qt and Caja read,
# an action each and the submenu listing them.
install(FILES ${DESKTOP_DIR}/${APP_ID}.servicemenu.desktop
    DESTINATION ${CMAKE_INSTALL_DATADIR}/kio/servicemenus RENAME ${APP_ID}.desktop)
install(FILES ${DESKTOP_DIR}/${APP_ID}.1.encrypt.nemo_action
    ${DESKTOP_DIR}/${APP_ID}.2.decrypt.nemo_action
    DESTINATION ${CMAKE_INSTALL_DATADIR}/nemo/actions)
install(FILES ${DESKTOP_DIR}/${APP_ID}.menu.desktop ${DESKTOP_DIR}/${APP_ID}.encrypt.desktop
    ${DESKTOP_DIR}/${APP_ID}.decrypt.desktop
    DESTINATION ${CMAKE_INSTALL_DATADIR}/file-manager/actions)
foreach(size 16 22 24 32 48 64 128 256)
    install(FILES ${PROJECT_SOURCE_DIR}/resources/icons/${size}.png
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
        RENAME ${APP_ID}.png)
endforeach()
install(FILES ${PROJECT_SOURCE_DIR}/resources/pictures/icon.svg
    DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps RENAME ${APP_ID}.svg)

# The manual page and, where Debian keeps them, the copyright (debian/copyright
# is the one list of every file's licence) and the release notes; both texts
# compressed without a time stamp.
set(DOC_DIR ${CMAKE_INSTALL_DATADIR}/doc/orlobrimvault)
foreach(text changelog OrloBrimvault.1)
    add_custom_command(OUTPUT ${PROJECT_BINARY_DIR}/${text}.gz
        COMMAND gzip -9 -n -c ${DESKTOP_DIR}/${text} > ${PROJECT_BINARY_DIR}/${text}.gz
        DEPENDS ${DESKTOP_DIR}/${text})
endforeach()
add_custom_target(compressed_texts ALL
    DEPENDS ${PROJECT_BINARY_DIR}/changelog.gz ${PROJECT_BINARY_DIR}/OrloBrimvault.1.gz)
install(FILES ${PROJECT_SOURCE_DIR}/debian/copyright ${PROJECT_BINARY_DIR}/changelog.gz DESTINATION ${DOC_DIR})
install(FILES ${PROJECT_BINARY_DIR}/OrloBrimvault.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
