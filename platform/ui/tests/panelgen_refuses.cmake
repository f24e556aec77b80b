# Runs panelgen on a panel file it must refuse. The file's first line says
# where and why: "# refused: <line>: <message>"; the check passes when panelgen
# fails and names the file, that line and that message.
#   cmake -DPANELGEN=<panelgen> -DPANEL=<file.panel> -DOUT=<folder> -P panelgen_refuses.cmake
file(STRINGS ${PANEL} first LIMIT_COUNT 1)
if(NOT first MATCHES "^# refused: ([0-9]+): (.+)$")
  message(FATAL_ERROR "${PANEL}: the first line does not say where the file is refused")
endif()
set(expected "${CMAKE_MATCH_1}: ${CMAKE_MATCH_2}")
get_filename_component(stem ${PANEL} NAME_WE)
file(MAKE_DIRECTORY ${OUT})
execute_process(COMMAND ${PANELGEN} ${PANEL} ${OUT}/${stem}.h ${OUT}/${stem}.cpp
                RESULT_VARIABLE result ERROR_VARIABLE error OUTPUT_VARIABLE output)
if(result EQUAL 0)
  message(FATAL_ERROR "panelgen accepted ${PANEL}")
endif()
string(FIND "${error}" "${stem}.panel:${expected}" at)
if(at LESS 0)
  message(FATAL_ERROR "panelgen refused ${PANEL} for another reason:\n${error}\nexpected: ${stem}.panel:${expected}")
endif()
