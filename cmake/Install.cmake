# What `cmake --install` lays out (GNU folders under the prefix) and the
# Debian package CPack builds from it. The executable finds its recordings
# from its own place: bin/../share/orlobrimvault.

set(APP_ID example.orlobrimvault.OrloBrimvault)
set(DESKTOP_DIR ${PROJECT_SOURCE_DIR}/resources/desktop)

install(TARGETS OrloBrimvault RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# A stripped install (the package's) also drops the compilers' version notes,
# as Debian's own packages do.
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
# is the one list of every file's licence) and the changelog; both texts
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

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME orlobrimvault)
set(CPACK_PACKAGE_VENDOR "Orlo Brimvault")
set(CPACK_PACKAGE_CONTACT "Orlo Brimvault <dev@orlobrimvault.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "file encryption with a key file and spoken prompts")
# Debian shows the long description as it stands: lines under 80 columns.
string(JOIN "\n" CPACK_PACKAGE_DESCRIPTION
    "Orlo Brimvault encrypts a file with a keystream built from the segments"
    "of a key file, masked with a six-part pass phrase, and records how to undo"
    "it in an encrypted log. To decrypt, the user picks the encrypted file: the"
    "program finds it in the log and writes the plain file back where it came"
    "from."
    "."
    "Every step is spoken aloud in Russian, and the window speaks Russian too."
    "A file can be dropped on the Encrypt or Decrypt button, or encrypted and"
    "decrypted from the context menu of Dolphin, Nemo, PCManFM-Qt or Caja;"
    "encrypted files (*.enc) open in the program. The key file and the log are"
    "kept in ~/.local/share/OrloBrimvault.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE https://orlobrimvault.example)
# The libraries come from what the executable links; Qt's window-system
# plugins are loaded at run time and so are named here, and so is the font
# the forms are laid out in (Tahoma from fonts-wine).
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins, fonts-wine")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-translations-l10n")
include(CPack)
