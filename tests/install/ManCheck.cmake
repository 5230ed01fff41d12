# Formats every page in PAGES_DIR with man's warnings on; any warning or
# failure fails the test.
file(GLOB pages ${PAGES_DIR}/*.[1-9])
if(NOT pages)
  message(FATAL_ERROR "no manual pages in ${PAGES_DIR}")
endif()
set(ENV{MANWIDTH} 80)
foreach(page ${pages})
  execute_process(COMMAND ${MAN} --warnings -l ${page}
    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc EQUAL 0 OR NOT err STREQUAL "" OR out STREQUAL "")
    message(FATAL_ERROR "man -l ${page}: status ${rc}\n${err}")
  endif()
  message(STATUS "${page}: formats cleanly")
endforeach()
