# The synthetic game data folder: built by make_gamedata into ${CMAKE_BINARY_DIR}/gamedata, again
# whenever the builder or the module data manifest changes. Tests depend on the `gamedata` target.
file(GLOB FWK_MODULE_DATA_FILES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/game/module_data/*.inc)
set(FWK_GAMEDATA_DIR ${CMAKE_BINARY_DIR}/gamedata)
set(FWK_GAMEDATA_STAMP ${FWK_GAMEDATA_DIR}/.built)
add_custom_command(
  OUTPUT ${FWK_GAMEDATA_STAMP}
  COMMAND make_gamedata --out ${FWK_GAMEDATA_DIR}
  COMMAND ${CMAKE_COMMAND} -E touch ${FWK_GAMEDATA_STAMP}
  DEPENDS make_gamedata ${FWK_MODULE_DATA_FILES} ${CMAKE_SOURCE_DIR}/game/module_data.h
  COMMENT "Building the synthetic game data"
  VERBATIM)
add_custom_target(gamedata ALL DEPENDS ${FWK_GAMEDATA_STAMP})

# Seeds of the fuzz targets of normal-compressed modules (fuzz builds): the synthetic module with
# normal storage, plain and encrypted with the key the targets use.
if(FWK_FUZZ_INSTRUMENT)
  set(FWK_FUZZ_SEEDS_DIR ${CMAKE_BINARY_DIR}/fuzz_seeds/xex)
  set(FWK_FUZZ_SEEDS ${FWK_FUZZ_SEEDS_DIR}/normal.xex ${FWK_FUZZ_SEEDS_DIR}/normal_encrypted.xex)
  add_custom_command(
    OUTPUT ${FWK_FUZZ_SEEDS}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${FWK_FUZZ_SEEDS_DIR}
    COMMAND make_gamedata --module ${FWK_FUZZ_SEEDS_DIR}/normal.xex --storage normal
    COMMAND make_gamedata --module ${FWK_FUZZ_SEEDS_DIR}/normal_encrypted.xex --storage normal
      --key 0102030405060708090A0B0C0D0E0F10
    DEPENDS make_gamedata ${FWK_MODULE_DATA_FILES} ${CMAKE_SOURCE_DIR}/game/module_data.h
    COMMENT "Building the fuzz seeds"
    VERBATIM)
  add_custom_target(fuzz_seeds ALL DEPENDS ${FWK_FUZZ_SEEDS})
endif()
