# Checks the built integration library: it exports exactly its three functions,
# and it carries no engine code of its own (the engine is shared with the host; a
# second copy would leave objects behind that point into unloaded code).
#   cmake -DNM=<nm> -DLIBRARY=<path> -P library_symbols.cmake
execute_process(COMMAND ${NM} -D --defined-only ${LIBRARY} OUTPUT_VARIABLE exported RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "nm failed on ${LIBRARY}")
endif()
string(REGEX MATCHALL "[^\n]+" lines "${exported}")
set(names)
foreach(line IN LISTS lines)
  # Functions only: the C++ runtime's shared type data may show as well.
  if(line MATCHES "^[0-9a-fA-F]* +[TtWi] (.+)$")
    list(APPEND names "${CMAKE_MATCH_1}")
  endif()
endforeach()
list(SORT names)
if(NOT names STREQUAL "DBSync;Ex_F_ConsoleIntegracao;LibExit")
  message(FATAL_ERROR "the library exports ${names}, not exactly DBSync, Ex_F_ConsoleIntegracao and LibExit")
endif()

# The engine's entry functions live in its own source files, never in headers: a
# copy of one in the library means the engine's archive was linked in.
execute_process(COMMAND ${NM} -C --defined-only ${LIBRARY} OUTPUT_VARIABLE all RESULT_VARIABLE rc)
string(REGEX MATCHALL "[^\n]* [tT] kdb_[a-z_]+\\([^\n]*|[^\n]* [tT] kdb::Session::execute[^\n]*" engine "${all}")
if(engine)
  list(GET engine 0 first)
  message(FATAL_ERROR "the library carries engine code of its own, e.g. ${first}")
endif()
