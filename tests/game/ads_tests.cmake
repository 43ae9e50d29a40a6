# The ad manager, banner placements, remote values and analytics, and the
# consent scene that starts them. The game sources these need are compiled in
# directly (with the start-up scene's, whose scene brings the managers), so
# the tests do not depend on other subsystems' work in progress.
set(_game_ads_sources
  ${PROJECT_SOURCE_DIR}/src/game/ads/ads_manager.cpp
  ${PROJECT_SOURCE_DIR}/src/game/ads/banner_ad.cpp
  ${PROJECT_SOURCE_DIR}/src/game/ads/privacy_handler.cpp
  ${PROJECT_SOURCE_DIR}/src/game/services/firebase_manager.cpp
  ${PROJECT_SOURCE_DIR}/src/game/audio/audio_controller.cpp
  ${PROJECT_SOURCE_DIR}/src/game/startup/game_loading.cpp
  ${PROJECT_SOURCE_DIR}/src/game/startup/loading_bar.cpp
  ${PROJECT_SOURCE_DIR}/src/game/startup/privacy_check.cpp
  ${PROJECT_SOURCE_DIR}/src/game/state/game_controller.cpp
  ${PROJECT_SOURCE_DIR}/src/game/state/save_file.cpp
  ${PROJECT_SOURCE_DIR}/src/game/state/truck_game_data.cpp)

tr_test(game_ads_tests
  SOURCES ads_manager_test.cpp ads_banner_test.cpp firebase_manager_test.cpp consent_scene_test.cpp
          ${_game_ads_sources}
  LIBS tr_core tr_input tr_ui tr_render tr_ads tr_services tr_web tr_device tr_prefs tr_serializer tr_audio
       tr_test_http nlohmann_json::nlohmann_json)

# The same through the game executable, driven by a script.
if(TARGET tumbleridge)
  add_test(NAME game_ads_script_flow
    COMMAND ${CMAKE_COMMAND} -DGAME=$<TARGET_FILE:tumbleridge> -DSCRIPT=${CMAKE_CURRENT_SOURCE_DIR}/ads_flow.script
            -DDATA=${CMAKE_CURRENT_BINARY_DIR}/script-data/ads_flow -DSCENE=Consent
            -P ${CMAKE_CURRENT_SOURCE_DIR}/run_script.cmake)
  set_tests_properties(game_ads_script_flow PROPERTIES TIMEOUT 120
    ENVIRONMENT "SDL_VIDEODRIVER=offscreen;SDL_AUDIODRIVER=dummy")
endif()
