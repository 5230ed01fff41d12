# Fails when a tracked file names an absolute path of one machine (the
# checkouts' and shared folders' roots): docs, tools and tests refer to
# ../shared beside the checkout or to an environment variable instead.
# GIT: the git program; SOURCE_DIR: the checkout.
execute_process(COMMAND ${GIT} -C ${SOURCE_DIR} grep -nE "(^|[^.A-Za-z])/(work|farm)/"
  RESULT_VARIABLE rc OUTPUT_VARIABLE found ERROR_VARIABLE err)
if(rc EQUAL 0)
  message(FATAL_ERROR "tracked files name a path of one machine:\n${found}")
elseif(NOT rc EQUAL 1)
  message(FATAL_ERROR "git grep failed (status ${rc}): ${err}")
endif()
message(STATUS "no tracked file names a machine's path")
