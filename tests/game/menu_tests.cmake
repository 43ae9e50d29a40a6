# The menu scene "GamePlay" on the game's content, headless. Included from
# tests/game/CMakeLists.txt. It takes the whole game, so that the check of the
# ad manager's reward routes sees every receiver type the game has.
tr_test(game_menu_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/menu_startup_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/menu_garage_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/menu_settings_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/menu_rewards_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/menu_job_setup_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/menu_effects_test.cpp
  LIBS tr_game_all tr_test_http nlohmann_json::nlohmann_json)
target_include_directories(game_menu_tests PRIVATE ${PROJECT_SOURCE_DIR}/tools/nrbf-interop)

# The menu through the game executable, driven by scripts.
if(TARGET tumbleridge)
  foreach(_script menu_first_start menu_garage menu_settings menu_rewards menu_job)
    add_test(NAME game_script_${_script}
      COMMAND ${CMAKE_COMMAND} -DGAME=$<TARGET_FILE:tumbleridge> -DSCRIPT=${CMAKE_CURRENT_LIST_DIR}/scripts/${_script}.txt
              -DDATA=${CMAKE_CURRENT_BINARY_DIR}/script-data/${_script} -DSCENE=GamePlay
              -P ${CMAKE_CURRENT_LIST_DIR}/run_script.cmake)
    set_tests_properties(game_script_${_script} PROPERTIES TIMEOUT 120
      ENVIRONMENT "SDL_VIDEODRIVER=offscreen;SDL_AUDIODRIVER=dummy")
  endforeach()
endif()

# The whole loop, menu to drive and back, with the autopilot driving: long drives, release only.
if(NOT TR_SANITIZE)
  tr_test(game_loop_tests SOURCES ${CMAKE_CURRENT_LIST_DIR}/game_loop_test.cpp LIBS tr_game_all)
endif()
