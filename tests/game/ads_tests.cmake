# The ad manager, banner placements, remote values and analytics, and the
# consent scene that starts them.
tr_test(game_ads_tests
  SOURCES ads_manager_test.cpp ads_banner_test.cpp firebase_manager_test.cpp consent_scene_test.cpp
  LIBS game_ads game_services game_startup tr_test_http nlohmann_json::nlohmann_json)

# The same through the game executable, driven by a script.
if(TARGET tumbleridge)
  add_test(NAME game_ads_script_flow
    COMMAND ${CMAKE_COMMAND} -DGAME=$<TARGET_FILE:tumbleridge> -DSCRIPT=${CMAKE_CURRENT_SOURCE_DIR}/ads_flow.script
            -DDATA=${CMAKE_CURRENT_BINARY_DIR}/script-data/ads_flow -DSCENE=Consent
            -P ${CMAKE_CURRENT_SOURCE_DIR}/run_script.cmake)
  set_tests_properties(game_ads_script_flow PROPERTIES TIMEOUT 120
    ENVIRONMENT "SDL_VIDEODRIVER=offscreen;SDL_AUDIODRIVER=dummy")
endif()
