# Country flags that SDL_image's SVG loader cannot draw (they use <use>, filters or <text>) are
# rasterized at build time with rsvg-convert into <build>/flags/<code>.png; the app looks for
# that folder beside itself and one folder up, and draws every other flag from its SVG.
set(VELMORA_FLAG_SVG_DIR "/usr/share/iso-flags-svg/country-4x3")
find_program(VELMORA_RSVG_CONVERT rsvg-convert)
if(NOT VELMORA_RSVG_CONVERT OR NOT IS_DIRECTORY "${VELMORA_FLAG_SVG_DIR}")
  message(WARNING "Country flags: rsvg-convert (librsvg2-bin) or the flag pictures (iso-flags-svg) are missing; "
                  "13 flags will not show. tools/install-deps.sh installs both.")
  return()
endif()

set(VELMORA_FLAG_PNG_DIR "${CMAKE_BINARY_DIR}/flags")
file(GLOB VELMORA_FLAG_SVGS "${VELMORA_FLAG_SVG_DIR}/*.svg")
set(VELMORA_FLAG_PNGS "")
foreach(svg IN LISTS VELMORA_FLAG_SVGS)
  get_filename_component(code "${svg}" NAME_WE)
  if(NOT code MATCHES "^[a-z][a-z]$")
    continue()
  endif()
  file(READ "${svg}" content)
  if(NOT content MATCHES "<use|<filter|filter=|<text")
    continue()
  endif()
  set(png "${VELMORA_FLAG_PNG_DIR}/${code}.png")
  add_custom_command(
    OUTPUT "${png}"
    COMMAND ${CMAKE_COMMAND} -E make_directory "${VELMORA_FLAG_PNG_DIR}"
    COMMAND "${VELMORA_RSVG_CONVERT}" -w 240 -h 180 "${svg}" -o "${png}"
    DEPENDS "${svg}"
    COMMENT "Rendering the flag ${code}"
    VERBATIM)
  list(APPEND VELMORA_FLAG_PNGS "${png}")
endforeach()
add_custom_target(velmora_flags ALL DEPENDS ${VELMORA_FLAG_PNGS})
