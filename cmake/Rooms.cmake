# Rooms: each directory of the engine and its front ends is one library, and
# a room includes only its own headers and those of the rooms below it.
#
#   quorvex_room(NAME DIR [QT] [BELOW room...])
#
# builds library quorvex_NAME from DIR/*.cpp, linked to the rooms named
# after BELOW (and so to everything those may use in turn). Every build first
# runs cmake/CheckIncludes.cmake over DIR: an include from outside the
# permitted rooms, an include that is not written from the source root
# ("chess/board/Position.hpp"), or a Qt header in a room without QT stops the
# build with the file, the include and the rooms it may use. A room without
# sources yet becomes an interface library, so that rooms above can already
# name it.
function(quorvex_room name dir)
  cmake_parse_arguments(ROOM "QT" "" "BELOW" ${ARGN})
  set(target quorvex_${name})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${dir}/*.cpp)
  file(GLOB headers CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${dir}/*.hpp)

  # The directories this room may include: its own, and all its lower
  # rooms may include.
  set(reach ${dir})
  foreach(below ${ROOM_BELOW})
    get_property(below_reach GLOBAL PROPERTY QUORVEX_ROOM_REACH_${below})
    if(NOT below_reach)
      message(FATAL_ERROR "room ${name}: room ${below} below it is not defined (define the lower rooms first)")
    endif()
    list(APPEND reach ${below_reach})
  endforeach()
  list(REMOVE_DUPLICATES reach)
  set_property(GLOBAL PROPERTY QUORVEX_ROOM_REACH_${name} ${reach})

  set(below_targets)
  foreach(below ${ROOM_BELOW})
    list(APPEND below_targets quorvex_${below})
  endforeach()

  if(sources)
    add_library(${target} STATIC ${sources} ${headers})
    target_include_directories(${target} PUBLIC ${CMAKE_SOURCE_DIR})
    target_link_libraries(${target} PUBLIC ${below_targets})
  else()
    add_library(${target} INTERFACE)
    target_include_directories(${target} INTERFACE ${CMAKE_SOURCE_DIR})
    target_link_libraries(${target} INTERFACE ${below_targets})
  endif()

  if(sources OR headers)
    quorvex_check_includes(${target} ${dir} "${reach}" ${ROOM_QT} "${sources};${headers}")
  endif()
endfunction()

# Runs the include check for dir before target builds (again whenever one of
# the files or the check itself changes).
function(quorvex_check_includes target dir reach qt files)
  string(REPLACE "/" "_" stamp_name ${dir})
  set(stamp ${CMAKE_BINARY_DIR}/rooms/${stamp_name}.checked)
  add_custom_command(
    OUTPUT ${stamp}
    COMMAND ${CMAKE_COMMAND} -DROOT=${CMAKE_SOURCE_DIR} -DDIR=${dir} "-DREACH=${reach}" -DQT=${qt}
            -DSTAMP=${stamp} -P ${CMAKE_SOURCE_DIR}/cmake/CheckIncludes.cmake
    DEPENDS ${files} ${CMAKE_SOURCE_DIR}/cmake/CheckIncludes.cmake
    COMMENT "Checking the includes of ${dir}"
    VERBATIM)
  add_custom_target(${target}_includes DEPENDS ${stamp})
  add_dependencies(${target} ${target}_includes)
endfunction()
