# Installing the desktop game and packing it as a .deb (`cpack -G DEB` in the build folder):
# the program, its pictures and rendered flags under share/velmora, a menu entry, AppStream
# metadata and icons drawn from assets/app/velmora.svg.
include(GNUInstallDirs)
set(VELMORA_APP_ID app.velmora.Velmora)
set(VELMORA_APP_DIR "${CMAKE_CURRENT_SOURCE_DIR}/assets/app")

install(TARGETS velmora RUNTIME DESTINATION "${CMAKE_INSTALL_BINDIR}")
install(DIRECTORY assets/images assets/settings DESTINATION "${CMAKE_INSTALL_DATADIR}/velmora/assets")
install(DIRECTORY "${CMAKE_BINARY_DIR}/flags/" DESTINATION "${CMAKE_INSTALL_DATADIR}/velmora/flags" OPTIONAL)
install(FILES "${VELMORA_APP_DIR}/${VELMORA_APP_ID}.desktop" DESTINATION "${CMAKE_INSTALL_DATADIR}/applications")
install(FILES "${VELMORA_APP_DIR}/${VELMORA_APP_ID}.metainfo.xml" DESTINATION "${CMAKE_INSTALL_DATADIR}/metainfo")
install(FILES "${VELMORA_APP_DIR}/velmora.svg" DESTINATION "${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps"
        RENAME "${VELMORA_APP_ID}.svg")

find_program(VELMORA_RSVG rsvg-convert)
if(VELMORA_RSVG)
  set(_icons "")
  foreach(size 48 64 128 256 512)
    set(png "${CMAKE_BINARY_DIR}/icons/${size}/${VELMORA_APP_ID}.png")
    add_custom_command(OUTPUT "${png}"
      COMMAND ${CMAKE_COMMAND} -E make_directory "${CMAKE_BINARY_DIR}/icons/${size}"
      COMMAND "${VELMORA_RSVG}" -w ${size} -h ${size} "${VELMORA_APP_DIR}/velmora.svg" -o "${png}"
      DEPENDS "${VELMORA_APP_DIR}/velmora.svg" VERBATIM)
    install(FILES "${png}" DESTINATION "${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps")
    list(APPEND _icons "${png}")
  endforeach()
  add_custom_target(velmora_icons ALL DEPENDS ${_icons})
else()
  message(WARNING "rsvg-convert (librsvg2-bin) is missing: the package gets no PNG icons")
endif()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME velmora)
set(CPACK_PACKAGE_VENDOR "The Velmora developers")
set(CPACK_PACKAGE_CONTACT "The Velmora developers <developers@velmora.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Ludo and Snakes and Ladders on one screen")
set(CPACK_PACKAGE_DESCRIPTION
    "Ludo or Snakes and Ladders against one to three computer players, or passed around among\n"
    "two to four friends, in a window laid out like a phone held upright.")
# A Debian version starts with a digit and keeps '-' for the packaging revision.
string(REGEX REPLACE "^[^0-9]+" "" _debver "${VELMORA_VERSION_STRING}")
string(REPLACE "-" "+" _debver "${_debver}")
set(CPACK_PACKAGE_VERSION "${_debver}")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The sound library is opened by name at run time, so the linker's list does not show it.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-comfortaa | fonts-quicksand, libsdl2-mixer-2.0-0")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "iso-codes, iso-flags-svg")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
include(CPack)
