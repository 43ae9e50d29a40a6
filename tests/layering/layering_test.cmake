# Checks tr_layering_violations on small source trees written under WORK
# (cmake -DWORK=<scratch folder> -P layering_test.cmake).
include("${CMAKE_CURRENT_LIST_DIR}/layering.cmake")

if(NOT DEFINED WORK)
  message(FATAL_ERROR "pass -DWORK=<scratch folder>")
endif()

set(failures 0)
# One case: a tree holding <file> with <text>; expects <want> violations.
function(layering_case name file text want)
  set(root "${WORK}/${name}")
  file(REMOVE_RECURSE "${root}")
  file(WRITE "${root}/${file}" "${text}")
  tr_layering_violations("${root}" got)
  list(LENGTH got n)
  if(NOT n EQUAL want)
    message(SEND_ERROR "${name}: ${n} violations, expected ${want}: ${got}")
  endif()
endfunction()

layering_case(platform_engine_quoted "platform/a.h" "#include \"engine/render/renderer.h\"\n" 1)
layering_case(platform_engine_angle "platform/a.h" "#include <engine/render/renderer.h>\n" 1)
layering_case(platform_engine_relative "platform/core/a.h" "#include \"../../engine/x.h\"\n" 1)
layering_case(platform_engine_spaced "platform/a.h" "  #  include   \"engine/x.h\"\n" 1)
layering_case(platform_engine_src_prefixed "platform/a.h" "#include \"src/engine/x.h\"\n" 1)
layering_case(platform_game "platform/a.h" "#include \"game/state/save_file.h\"\n" 1)
layering_case(platform_bare_name "platform/sky/a.h" "#include \"b.h\"\n" 1)
layering_case(platform_two_bad "platform/a.h" "#include \"engine/x.h\"\n#include <vector>\n#include \"engine/y.h\"\n" 2)
layering_case(game_engine "game/state/a.cpp" "#include \"engine/core/engine.h\"\n" 1)
layering_case(game_engine_header "game/state/a.h" "#include <engine/core/engine.h>\n" 1)
layering_case(platform_ok "platform/a.h"
              "#include <vector>\n#include <glm/glm.hpp>\n#include \"platform/core/types.h\"\n// #include \"engine/x.h\"\n" 0)
layering_case(game_ok "game/state/a.cpp"
              "#include \"game/state/a.h\"\n#include \"a.h\"\n#include \"platform/sky.h\"\n#include <vector>\n" 0)
layering_case(engine_not_checked "engine/sky/a.cpp" "#include \"engine/sky/sky_model.h\"\n" 0)
layering_case(other_files_not_checked "platform/notes.txt" "#include \"engine/x.h\"\n" 0)
