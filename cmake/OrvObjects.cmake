# Helpers for the linkable objects delivered as lib/orv/<Name>.o.
#
# orv_linkable_object(Name SOURCE file.cpp) builds one relocatable object
# from one source file. The object defines only its procedure under its
# plain (C) name and must need nothing from the C++ runtime, so it is
# compiled without exceptions and RTTI. Its printf calls stay printf calls:
# a printer makes one printf call per row and a tool may supply its own
# printf, so the compiler may not turn a constant text into puts or putchar.
# The object is installed as lib/orv/Name.o, unless NOT_INSTALLED is given
# (an object that this build cannot link), and its target obj_Name can be
# folded into libraries with $<TARGET_OBJECTS:obj_Name>.
function(orv_linkable_object name)
  cmake_parse_arguments(ARG "NOT_INSTALLED" "SOURCE" "" ${ARGN})
  add_library(obj_${name} OBJECT ${ARG_SOURCE})
  target_compile_options(obj_${name} PRIVATE -fno-exceptions -fno-rtti -fno-builtin-printf)
  if(NOT ARG_NOT_INSTALLED)
    install(FILES $<TARGET_OBJECTS:obj_${name}> DESTINATION lib/orv RENAME ${name}.o)
  endif()
endfunction()
