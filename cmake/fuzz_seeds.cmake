# Makes the seed folder of every fuzz target from the built synthetic data (cmake -P, run by the
# fuzz_seeds target): -DGAMEDATA=<built data folder> -DBUILD=<build folder> -DOUT=<seed root>.
# A few files per target, copied, so the corpus follows the synthetic data and nothing binary is
# kept in the sources.

function(fwk_seed target)
  file(REMOVE_RECURSE ${OUT}/${target})
  file(MAKE_DIRECTORY ${OUT}/${target})
  set(count 0)
  foreach(pattern IN LISTS ARGN)
    file(GLOB found ${pattern})
    list(SORT found)
    foreach(file IN LISTS found)
      if(count GREATER_EQUAL 6)
        break()
      endif()
      # Numbered, since files of one name come from several folders.
      get_filename_component(name ${file} NAME)
      file(COPY_FILE ${file} ${OUT}/${target}/${count}_${name})
      math(EXPR count "${count} + 1")
    endforeach()
  endforeach()
  if(count EQUAL 0)
    message(FATAL_ERROR "fuzz_seeds: nothing found for ${target} (${ARGN})")
  endif()
endfunction()

set(A ${GAMEDATA}/assets)
fwk_seed(chart ${A}/Songs/*_easy.txt ${A}/Songs/*_hard.txt)
# The fireworks tool's sample show, a text kept with the tool.
fwk_seed(chart_script ${CMAKE_CURRENT_LIST_DIR}/../tools/fireworks_script/*.txt)
fwk_seed(font_file ${A}/UI/Fonts/*.fnt)
fwk_seed(icon_image ${BUILD}/generated/*.ico ${A}/Songs/group_picture_*.png)
fwk_seed(ini_file ${A}/Fireworks/Fountain.ini ${A}/Fireworks/Crackle.ini ${A}/Songs/Songs.ini)
fwk_seed(key_points ${A}/Camera/*.txt)
fwk_seed(lua_chunk ${BUILD}/script_chunks/*.luac)
fwk_seed(resource_bundle ${A}/Scene/*.xpr ${A}/UI/*.xpr)
fwk_seed(scene_file ${A}/Scene/*.scn)
fwk_seed(shader_container ${A}/Shaders/*.fxo ${A}/Shaders/*.vsu ${A}/Shaders/*.psu ${A}/UI/Shaders/*)
fwk_seed(script_archive ${OUT}/made/scripts.bin)
fwk_seed(song_definitions ${A}/Songs/Songs.ini ${GAMEDATA}/content/*/*/*/*/Songs.ini)
fwk_seed(song_parameters ${A}/Songs/*_set*.txt)
fwk_seed(string_table ${A}/UI/Text/English.ini ${A}/UI/Text/German.ini ${A}/UI/Text/german.ini)
fwk_seed(tab_table ${A}/Songs/*_set*.txt)
fwk_seed(tagged_text ${A}/UI/Text/Credits.txt ${A}/UI/Text/English.ini)
fwk_seed(text_layout ${A}/UI/Text/English.ini ${A}/UI/Text/French.ini)
fwk_seed(xex_loader ${OUT}/made/*.xex ${A}/default.xex)
fwk_seed(xex_normal ${OUT}/made/normal*.xex)
fwk_seed(xma_decoder ${A}/Sounds/sfx_00*.wav)
# The data's sounds are PCM WAVE files; the formats the demuxer probes are reached from them.
fwk_seed(music_decode ${A}/Sounds/sfx_00*.wav)

# Texts the data folder does not hold: a configuration file with a value of every kind and a
# category table, and a save block of its exact size (the target decodes nothing else).
file(MAKE_DIRECTORY ${OUT}/cvar_config ${OUT}/profile_save)
file(WRITE ${OUT}/cvar_config/flags.toml
  "ratio = 0.5\n\n[A]\ntoggle = true\n\n[\"A/B\"]\ncount = -3\nsize = 4096\n\n[C]\n"
  "label = \"text\"\n\n[log_categories]\ncore = \"debug\"\ngpu = \"warn\"\n")
string(REPEAT "Z" 564 block)
file(WRITE ${OUT}/profile_save/block.bin "${block}")
# Any bytes script the online target's writes and reads; two small texts of the data folder do.
fwk_seed(online_results ${A}/Songs/*_easy.txt)

# The auxiliary library's targets read formats and tables from the input: a few formats with their
# arguments, and table bytes of a few kinds.
file(MAKE_DIRECTORY ${OUT}/auxlib_format ${OUT}/auxlib_tables)
file(WRITE ${OUT}/auxlib_format/assertion.txt "assertion failed: %s, file %s, line %d")
file(WRITE ${OUT}/auxlib_format/float.txt "%c%d.%s")
file(WRITE ${OUT}/auxlib_format/mixed.txt "%s %d (%d): %x %u %c %% %q %")
string(REPEAT "ABCD" 64 tables_text)
file(WRITE ${OUT}/auxlib_tables/letters.bin "${tables_text}")
string(REPEAT "0123456789" 300 digits)
file(WRITE ${OUT}/auxlib_tables/digits.bin "${digits}")
file(WRITE ${OUT}/auxlib_tables/short.bin "x")
