# The version the program reports: `git describe` of the checkout it is built from (a tag
# like v0.2.0, or the project's version and the commit when there is no tag yet), else the
# project's version. CMake reads it again whenever the checked-out commit changes.
#   In: VELMORA_BASE_VERSION (optional, defaults to PROJECT_VERSION).  Out: VELMORA_VERSION_STRING.
if(NOT VELMORA_BASE_VERSION)
  set(VELMORA_BASE_VERSION "${PROJECT_VERSION}")
endif()
if(NOT VELMORA_BASE_VERSION)
  set(VELMORA_BASE_VERSION "0.1.0")
endif()
set(VELMORA_VERSION_STRING "${VELMORA_BASE_VERSION}")
get_filename_component(_velmora_top "${CMAKE_CURRENT_LIST_DIR}/.." ABSOLUTE)
find_package(Git QUIET)
if(GIT_FOUND)
  execute_process(COMMAND "${GIT_EXECUTABLE}" -C "${_velmora_top}" describe --tags --match "v[0-9]*" --dirty
                  OUTPUT_VARIABLE _described OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET RESULT_VARIABLE _rc)
  if(_rc EQUAL 0 AND _described)
    string(REGEX REPLACE "^v" "" VELMORA_VERSION_STRING "${_described}")
  else()
    execute_process(COMMAND "${GIT_EXECUTABLE}" -C "${_velmora_top}" describe --always --dirty --abbrev=10
                    OUTPUT_VARIABLE _described OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET RESULT_VARIABLE _rc)
    if(_rc EQUAL 0 AND _described)
      set(VELMORA_VERSION_STRING "${VELMORA_BASE_VERSION}-g${_described}")
    endif()
  endif()
  foreach(_what HEAD packed-refs)
    execute_process(COMMAND "${GIT_EXECUTABLE}" -C "${_velmora_top}" rev-parse --path-format=absolute --git-path ${_what}
                    OUTPUT_VARIABLE _file OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
    if(_file AND EXISTS "${_file}")
      set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${_file}")
    endif()
  endforeach()
  execute_process(COMMAND "${GIT_EXECUTABLE}" -C "${_velmora_top}" symbolic-ref -q HEAD
                  OUTPUT_VARIABLE _ref OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
  if(_ref)
    execute_process(COMMAND "${GIT_EXECUTABLE}" -C "${_velmora_top}" rev-parse --path-format=absolute --git-path "${_ref}"
                    OUTPUT_VARIABLE _file OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
    if(_file AND EXISTS "${_file}")
      set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${_file}")
    endif()
  endif()
endif()
