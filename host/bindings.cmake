# The stand-in host's script layer: tolua++ packages of the library's event
# argument classes and exported script functions, generated at build time and
# compiled into hostsim. standin::openScriptBindings (host/sim/ScriptBindings.cpp)
# opens them in the host's Lua state.

if(NOT TOLUA_EXE)
  message(FATAL_ERROR "tolua++5.1 is needed to generate the host's script bindings")
endif()

set(CTRL_BINDINGS_DIR ${CMAKE_SOURCE_DIR}/host/bindings)
set(CTRL_BINDINGS_OUT ${CMAKE_BINARY_DIR}/host/bindings)
file(MAKE_DIRECTORY ${CTRL_BINDINGS_OUT})

# ctrl_tolua_package(<name> <header the package binds>): <name>.pkg becomes
# <name>_bind.cpp with the entry tolua_<name>_open(lua_State*).
function(ctrl_tolua_package name header)
  set(pkg ${CTRL_BINDINGS_DIR}/${name}.pkg)
  set(raw ${CTRL_BINDINGS_OUT}/${name}_bind.raw.cpp)
  set(out ${CTRL_BINDINGS_OUT}/${name}_bind.cpp)
  add_custom_command(
    OUTPUT ${out}
    COMMAND ${TOLUA_EXE} -L ${CTRL_BINDINGS_DIR}/tolua_hooks.lua -n ${name} -o ${raw} ${pkg}
    COMMAND ${CMAKE_COMMAND} -DIN=${raw} -DOUT=${out} -P ${CTRL_BINDINGS_DIR}/strip_stamp.cmake
    COMMAND ${CMAKE_COMMAND} -E remove ${raw}
    DEPENDS ${pkg} ${CTRL_BINDINGS_DIR}/tolua_hooks.lua ${CTRL_BINDINGS_DIR}/strip_stamp.cmake ${header}
    COMMENT "tolua++ package ${name}"
    VERBATIM)
  target_sources(hostsim PRIVATE ${out})
  # Generated code: the generator's style is not ours to warn about.
  set_source_files_properties(${out} PROPERTIES COMPILE_OPTIONS "-w")
endfunction()

ctrl_tolua_package(EventArgs ${CMAKE_SOURCE_DIR}/include/EventArgs.h)
ctrl_tolua_package(ScriptApi ${CMAKE_SOURCE_DIR}/include/ScriptApi.h)

# The bindings call into the library, as a GUI's binding module links against
# the library's exports. The headless host loads the shared library (the one
# it also opens at run time, so there is one copy in the process); everything
# else that links hostsim (tests, benchmarks) links the library's classes
# statically, and gets them after hostsim on the link line.
target_link_libraries(hostsim INTERFACE
  "$<IF:$<STREQUAL:$<TARGET_PROPERTY:NAME>,headless_host>,controller,controller_static>")
