# Checks the includes of one room (see cmake/Rooms.cmake); run as
#   cmake -DROOT=<source root> -DDIR=<room directory> -DREACH=<dir;dir...>
#         -DQT=<TRUE|FALSE> -DSTAMP=<file written on success> -P CheckIncludes.cmake
#
# A quoted include must name a file by its path from the source root, in a
# directory of REACH; an angle-bracket include must not be a Qt header
# unless QT is true. Every offence is listed, then the build stops.
cmake_minimum_required(VERSION 3.20)
file(GLOB files ${ROOT}/${DIR}/*.cpp ${ROOT}/${DIR}/*.hpp)
list(SORT files)
string(REPLACE ";" ", " reach_text "${REACH}")
set(errors "")
foreach(file ${files})
  file(RELATIVE_PATH rel ${ROOT} ${file})
  file(STRINGS ${file} lines REGEX "^[ \t]*#[ \t]*include")
  foreach(line ${lines})
    if(line MATCHES "#[ \t]*include[ \t]*\"([^\"]+)\"")
      set(inc ${CMAKE_MATCH_1})
      get_filename_component(inc_dir ${inc} DIRECTORY)
      if(NOT EXISTS ${ROOT}/${inc} OR inc_dir STREQUAL "" OR inc MATCHES "(^|/)\\.\\.?/")
        string(APPEND errors "  ${rel}: #include \"${inc}\" is not a path from the source root "
                             "(write it as \"<directory>/<file>\", e.g. \"chess/board/Position.hpp\")\n")
      elseif(NOT inc_dir IN_LIST REACH)
        string(APPEND errors "  ${rel}: #include \"${inc}\" reaches into ${inc_dir}, "
                             "but ${DIR} may include only from: ${reach_text}\n")
      endif()
    elseif(NOT QT AND line MATCHES "#[ \t]*include[ \t]*<(Q[A-Za-z0-9_]*)[/>]")
      string(APPEND errors "  ${rel}: includes the Qt header <${CMAKE_MATCH_1}...>, "
                           "but ${DIR} is built without Qt (only gui/ may use it)\n")
    endif()
  endforeach()
endforeach()
if(errors)
  file(REMOVE ${STAMP})
  message(FATAL_ERROR "Wrong includes in ${DIR}:\n${errors}")
endif()
file(WRITE ${STAMP} "")
