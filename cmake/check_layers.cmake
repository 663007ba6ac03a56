# Fails when a file under src/ includes a header of a higher layer. Run as
#   cmake -DSOURCE=<src folder> -P check_layers.cmake
# Layers, lowest first; a folder may include its own layer and every layer below it. The
# platform interfaces and their backends sit below everything and include only each other.
set(KEMU_LAYERS platform core apps ax input notify clipboard capture ocr vision audio host main)

function(kemu_layer_of folder out)
  list(FIND KEMU_LAYERS "${folder}" rank)
  set(${out} ${rank} PARENT_SCOPE)
endfunction()

file(GLOB_RECURSE files RELATIVE "${SOURCE}" "${SOURCE}/*.h" "${SOURCE}/*.cpp" "${SOURCE}/*.mm")
set(violations "")
foreach(file IN LISTS files)
  if(file MATCHES "/")
    string(REGEX REPLACE "/.*" "" folder "${file}")
  else()
    set(folder main)
  endif()
  kemu_layer_of(${folder} own)
  if(own LESS 0)
    list(APPEND violations "${file}: folder ${folder} has no layer")
    continue()
  endif()
  file(STRINGS "${SOURCE}/${file}" includes REGEX "^#include \"[a-z_]+/")
  foreach(line IN LISTS includes)
    string(REGEX REPLACE "^#include \"([a-z_]+)/.*" "\\1" target "${line}")
    kemu_layer_of(${target} rank)
    if(rank LESS 0 OR rank GREATER own)
      list(APPEND violations "${file}: ${line}")
    endif()
  endforeach()
endforeach()

if(violations)
  list(JOIN violations "\n  " text)
  list(JOIN KEMU_LAYERS " < " order)
  message(FATAL_ERROR "Includes that point up the layers (${order}):\n  ${text}")
endif()
