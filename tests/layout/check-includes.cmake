# Which folder of src/ may include which: the core never reaches the windows
# or the programs, the windows never reach the programs, and the two programs
# never reach each other. Every project include names its folder from src/.
#
#   cmake -DSRC=<checkout>/src -P check-includes.cmake
cmake_minimum_required(VERSION 3.25)
if(NOT SRC)
  message(FATAL_ERROR "SRC is not set")
endif()

set(allowed_core "core")
set(allowed_gui "core;gui")
set(allowed_app "core;gui;app")
set(allowed_cli "core;cli")

set(faults "")
foreach(lib core gui app cli)
  file(GLOB_RECURSE files "${SRC}/${lib}/*.h" "${SRC}/${lib}/*.cpp")
  foreach(f IN LISTS files)
    file(STRINGS "${f}" includes REGEX "^[ \t]*#[ \t]*include[ \t]+\"")
    foreach(line IN LISTS includes)
      string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]+\"([^\"]+)\".*" "\\1" name "${line}")
      if(name MATCHES "^ui_[^/]+\\.h$" OR name MATCHES "\\.moc$")
        continue() # generated next to the unit
      endif()
      string(REGEX MATCH "^[^/]+" folder "${name}")
      if(NOT name MATCHES "/" OR NOT folder IN_LIST allowed_${lib})
        file(RELATIVE_PATH rel "${SRC}" "${f}")
        string(APPEND faults "  ${rel}: #include \"${name}\"\n")
      endif()
    endforeach()
  endforeach()
endforeach()

if(faults)
  message(FATAL_ERROR "Includes that cross the layout (src/core: core only; src/gui: core, gui; "
                      "src/app: core, gui, app; src/cli: core, cli; each naming its folder):\n${faults}")
endif()
message(STATUS "layout: every include stays within what its folder may use")
