# The host's libraries in the Windows build: stand-in DLLs cross-built from
# host/, each a DLL of its own that the controller imports by name, as it
# would import the host's: the base library (with Lua 5.1 built as C++ from
# Debian's source package, and tolua_pushusertype), the GUI library, the
# render engine and the country module. They export every symbol; the
# controller DLL exports only its interface.
if(NOT EXISTS ${CTRL_LUA_SOURCE_DIR}/src/lapi.c)
  message(FATAL_ERROR "no Lua 5.1 source in ${CTRL_LUA_SOURCE_DIR}: run tools/setup.sh")
endif()

# Every DLL and program in one folder, as the host's folder holds them.
set(CMAKE_RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin)
set(CTRL_WIN32_BIN ${CMAKE_BINARY_DIR}/bin)

# tolua++ has no Windows build in Debian: only its header comes along, for
# the declaration of the one function that the base library provides.
set(CTRL_WIN32_INCLUDE ${CMAKE_BINARY_DIR}/win32-include)
file(COPY /usr/include/tolua++.h DESTINATION ${CTRL_WIN32_INCLUDE})

add_library(lua51 INTERFACE)
target_include_directories(lua51 SYSTEM INTERFACE ${CTRL_LUA_SOURCE_DIR}/src ${CTRL_LUA_SOURCE_DIR}/etc
                                                  ${CTRL_WIN32_INCLUDE})

add_library(platform INTERFACE)
target_include_directories(platform INTERFACE ${CMAKE_SOURCE_DIR}/platform)
target_link_libraries(platform INTERFACE lua51)

# Lua's core and standard libraries, compiled as C++ (errors are exceptions,
# as in Debian's C++ build; the API keeps C linkage).
set(CTRL_LUA_FILES lapi lcode ldebug ldo ldump lfunc lgc llex lmem lobject lopcodes lparser lstate lstring
                   ltable ltm lundump lvm lzio lauxlib lbaselib ldblib liolib linit lmathlib loadlib loslib
                   lstrlib ltablib)
set(CTRL_LUA_SRC)
foreach(f IN LISTS CTRL_LUA_FILES)
  list(APPEND CTRL_LUA_SRC ${CTRL_LUA_SOURCE_DIR}/src/${f}.c)
endforeach()
# Its own code, not ours to warn about.
set_source_files_properties(${CTRL_LUA_SRC} PROPERTIES LANGUAGE CXX COMPILE_OPTIONS "-w")

# The stand-in sources that speak POSIX have Windows counterparts in
# host/win32/morvek; the system calls the library makes itself (tick count,
# module loading, window area) are the library's own in this build.
file(GLOB MORVEK_SRC CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/host/morvek/*.cpp)
foreach(posix Module.cpp Text.cpp UdpSocket.cpp WinTime.cpp OsCalls.cpp)
  list(REMOVE_ITEM MORVEK_SRC ${CMAKE_SOURCE_DIR}/host/morvek/${posix})
endforeach()
file(GLOB MORVEK_WIN32_SRC CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/host/win32/morvek/*.cpp)
# The shared host helpers the base library uses: the file writer on the
# Windows file API, the configuration files' text as it is.
list(APPEND MORVEK_WIN32_SRC ${CMAKE_SOURCE_DIR}/host/win32/common/AtomicFileWriter.cpp
                             ${CMAKE_SOURCE_DIR}/common/hostcommon/IniText.cpp)

function(ctrl_standin_dll name)
  set_target_properties(${name} PROPERTIES PREFIX "" IMPORT_PREFIX "")
  target_compile_options(${name} PRIVATE ${CTRL_WARNINGS})
  target_include_directories(${name} PRIVATE ${CTRL_HOST_ROOT})
  target_link_options(${name} PRIVATE -Wl,--export-all-symbols -Wl,--no-undefined)
endfunction()

add_library(morvek SHARED ${MORVEK_SRC} ${MORVEK_WIN32_SRC} ${CTRL_LUA_SRC})
target_link_libraries(morvek PUBLIC platform lua51)
target_include_directories(morvek PRIVATE ${CMAKE_SOURCE_DIR}/common)
ctrl_standin_dll(morvek)

file(GLOB QENGUI_SRC CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/host/qengui/*.cpp)
add_library(qengui SHARED ${QENGUI_SRC})
target_link_libraries(qengui PUBLIC platform PRIVATE morvek)
ctrl_standin_dll(qengui)

file(GLOB LUMETRA_SRC CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/host/lumetra/*.cpp)
add_library(lumetra SHARED ${LUMETRA_SRC})
target_link_libraries(lumetra PUBLIC platform PRIVATE morvek)
ctrl_standin_dll(lumetra)

add_library(dorrant SHARED ${CMAKE_SOURCE_DIR}/host/win32/dorrant/Country.cpp)
target_link_libraries(dorrant PRIVATE platform)
ctrl_standin_dll(dorrant)

# The compiler's run-time DLLs, beside the others: one C++ run time shared by
# every DLL of the process, so that the libraries agree on it.
foreach(runtime libstdc++-6.dll libgcc_s_dw2-1.dll libwinpthread-1.dll)
  execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=${runtime} OUTPUT_VARIABLE path
                  OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(NOT IS_ABSOLUTE "${path}" AND EXISTS /usr/${CTRL_MINGW_TRIPLET}/lib/${runtime})
    set(path /usr/${CTRL_MINGW_TRIPLET}/lib/${runtime})
  endif()
  if(NOT EXISTS "${path}")
    message(FATAL_ERROR "the run-time DLL ${runtime} of ${CMAKE_CXX_COMPILER} is missing")
  endif()
  file(COPY ${path} DESTINATION ${CTRL_WIN32_BIN})
endforeach()
