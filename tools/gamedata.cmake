# The synthetic game data folder: built by make_gamedata into ${CMAKE_BINARY_DIR}/gamedata, again
# whenever the builder or the module data manifest changes. Tests depend on the `gamedata` target.
#
# Every made file has one target that makes it: a rule that uses a file another target makes
# names that target among its DEPENDS beside the file. Without it the Makefile generators copy
# the file's rule into the using target too, and a parallel build then runs it twice at once over
# the same folder (cmake/check_rule_owners.cmake checks this).
file(GLOB FWK_MODULE_DATA_FILES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/game/module_data/*.inc)
set(FWK_GAMEDATA_DIR ${CMAKE_BINARY_DIR}/gamedata)
set(FWK_GAMEDATA_STAMP ${FWK_GAMEDATA_DIR}/.built)
# The screen scripts are compiled by luac5.1 (a syntax error fails the build); make_gamedata
# converts them to the console's layout and writes the archive into the module.
set(FWK_SCRIPT_SOURCE_DIR ${CMAKE_SOURCE_DIR}/tools/make_gamedata/scripts)
set(FWK_SCRIPT_CHUNK_DIR ${CMAKE_BINARY_DIR}/script_chunks)
file(GLOB_RECURSE FWK_SCRIPT_SOURCES CONFIGURE_DEPENDS ${FWK_SCRIPT_SOURCE_DIR}/*.lua)
set(FWK_SCRIPT_CHUNKS)
foreach(source IN LISTS FWK_SCRIPT_SOURCES)
  file(RELATIVE_PATH rel ${FWK_SCRIPT_SOURCE_DIR} ${source})
  set(chunk ${FWK_SCRIPT_CHUNK_DIR}/${rel}c)
  get_filename_component(chunk_dir ${chunk} DIRECTORY)
  add_custom_command(
    OUTPUT ${chunk}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${chunk_dir}
    COMMAND ${FWK_LUAC} -o ${chunk} ${source}
    DEPENDS ${source}
    COMMENT "Compiling the script ${rel}"
    VERBATIM)
  list(APPEND FWK_SCRIPT_CHUNKS ${chunk})
endforeach()
# make_gamedata takes these chunks when no --scripts is given, so building it builds them.
add_custom_target(script_chunks DEPENDS ${FWK_SCRIPT_CHUNKS})
add_dependencies(make_gamedata script_chunks)
add_custom_command(
  OUTPUT ${FWK_GAMEDATA_STAMP}
  COMMAND make_gamedata --out ${FWK_GAMEDATA_DIR} --scripts ${FWK_SCRIPT_CHUNK_DIR}
  COMMAND ${CMAKE_COMMAND} -E touch ${FWK_GAMEDATA_STAMP}
  DEPENDS make_gamedata ${FWK_MODULE_DATA_FILES} ${FWK_SCRIPT_CHUNKS} ${CMAKE_SOURCE_DIR}/game/module_data.h
  COMMENT "Building the synthetic game data"
  VERBATIM)
add_custom_target(gamedata ALL DEPENDS ${FWK_GAMEDATA_STAMP})

# The portable folder a player gets: the executable beside the game data, in the sub-folder
# "resources" of the portable root (where a launcher would sit), and the song packs installed in
# its user data, where the content service finds them. Game data that the run has rewritten (its
# language files) is copied again only when the synthetic data changes; the user data's saves are
# left as they are.
if(TARGET flarewick)
  set(FWK_PORTABLE_DIR ${CMAKE_BINARY_DIR}/portable/resources)
  add_custom_command(
    OUTPUT ${FWK_PORTABLE_DIR}/assets/.copied
    COMMAND ${CMAKE_COMMAND} -E copy_directory ${FWK_GAMEDATA_DIR}/assets ${FWK_PORTABLE_DIR}/assets
    COMMAND ${CMAKE_COMMAND} -E copy_directory ${FWK_GAMEDATA_DIR}/content
      ${FWK_PORTABLE_DIR}/userdata
    COMMAND ${CMAKE_COMMAND} -E touch ${FWK_PORTABLE_DIR}/assets/.copied
    DEPENDS gamedata ${FWK_GAMEDATA_STAMP}
    COMMENT "Laying out the portable folder"
    VERBATIM)
  add_custom_target(portable ALL
    COMMAND ${CMAKE_COMMAND} -E copy_if_different $<TARGET_FILE:flarewick> ${FWK_PORTABLE_DIR}/
    DEPENDS flarewick ${FWK_PORTABLE_DIR}/assets/.copied
    VERBATIM)
endif()

# The fuzz targets' seeds (builds that have the targets): a folder per target under fuzz_seeds/,
# made from the synthetic data by cmake/fuzz_seeds.cmake, plus the module in each storage form
# (normal plain and encrypted with the key the targets use) and the script archive alone.
if(FWK_FUZZ_INSTRUMENT OR FWK_SANITIZE)
  set(FWK_FUZZ_SEEDS_DIR ${CMAKE_BINARY_DIR}/fuzz_seeds)
  set(made ${FWK_FUZZ_SEEDS_DIR}/made)
  set(FWK_FUZZ_SEEDS_STAMP ${FWK_FUZZ_SEEDS_DIR}/.made)
  add_custom_command(
    OUTPUT ${FWK_FUZZ_SEEDS_STAMP}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${made}
    COMMAND make_gamedata --module ${made}/basic.xex --storage basic
    COMMAND make_gamedata --module ${made}/normal.xex --storage normal
    COMMAND make_gamedata --module ${made}/normal_encrypted.xex --storage normal
      --key 0102030405060708090A0B0C0D0E0F10
    COMMAND make_gamedata --archive ${made}/scripts.bin --scripts ${FWK_SCRIPT_CHUNK_DIR}
    COMMAND ${CMAKE_COMMAND} -DGAMEDATA=${FWK_GAMEDATA_DIR} -DBUILD=${CMAKE_BINARY_DIR}
      -DOUT=${FWK_FUZZ_SEEDS_DIR} -P ${CMAKE_SOURCE_DIR}/cmake/fuzz_seeds.cmake
    COMMAND ${CMAKE_COMMAND} -E touch ${FWK_FUZZ_SEEDS_STAMP}
    DEPENDS make_gamedata gamedata ${FWK_GAMEDATA_STAMP} script_chunks ${FWK_SCRIPT_CHUNKS}
      ${CMAKE_SOURCE_DIR}/cmake/fuzz_seeds.cmake flarewickport
      ${CMAKE_BINARY_DIR}/generated/flarewick.ico
    COMMENT "Making the fuzz seeds"
    VERBATIM)
  # The wave-file target's seeds: small files of every form the sound and song files take.
  set(FWK_WAVE_SEEDS_STAMP ${FWK_FUZZ_SEEDS_DIR}/.wave_file_made)
  add_custom_command(
    OUTPUT ${FWK_WAVE_SEEDS_STAMP}
    COMMAND make_wave_seeds ${FWK_FUZZ_SEEDS_DIR}/wave_file
    COMMAND ${CMAKE_COMMAND} -E touch ${FWK_WAVE_SEEDS_STAMP}
    DEPENDS make_wave_seeds
    COMMENT "Building the wave-file fuzz seeds"
    VERBATIM)
  add_custom_target(fuzz_seeds ALL DEPENDS ${FWK_FUZZ_SEEDS_STAMP} ${FWK_WAVE_SEEDS_STAMP})
endif()
