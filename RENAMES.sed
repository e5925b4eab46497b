# Renames made on branch naming, in order. Apply with:
#   git ls-files -z -- '*.h' '*.cpp' '*.inc' '*.c' | xargs -0 sed -i -E -f RENAMES.sed
# (GNU sed, extended expressions; each line is safe to apply to the whole tree.)

# 1. Private data members snake_case_ (runtime/gpu, tests)
s/\banyFailure_\b/any_failure_/g
s/\bconstantBuffers_\b/constant_buffers_/g
s/\bcopySample_\b/copy_sample_/g
s/\bemptyVertexArray_\b/empty_vertex_array_/g
s/\binlineBuffer_\b/inline_buffer_/g
s/\binlineCapacity_\b/inline_capacity_/g
s/\binlineCursor_\b/inline_cursor_/g
s/\binlineDraw_\b/inline_draw_/g
s/\binlineOpen_\b/inline_open_/g
s/\binlineScratch_\b/inline_scratch_/g
s/\blastSwapped_\b/last_swapped_/g
s/\blastTexture_\b/last_texture_/g
s/\bnullTextures_\b/null_textures_/g
s/\bopenedPaths_\b/opened_paths_/g
s/\bpendingDestroy_\b/pending_destroy_/g
s/\bprogramCache_\b/program_cache_/g
s/\bquadIndexCapacity_\b/quad_index_capacity_/g
s/\bquadIndices_\b/quad_indices_/g
s/\brecordCalls_\b/record_calls_/g
s/\brecordOnlyCaps_\b/record_only_caps_/g
s/\bregistryMutex_\b/registry_mutex_/g
s/\bresolvePath_\b/resolve_path_/g
s/\bsamplerCache_\b/sampler_cache_/g
s/\bscratchDraw_\b/scratch_draw_/g
s/\bscratchRead_\b/scratch_read_/g
s/\bsentBlendWord_\b/sent_blend_word_/g
s/\bswapCount_\b/swap_count_/g
s/\bswapPacer_\b/swap_pacer_/g
s/\btexturesByAddress_\b/textures_by_address_/g
s/\buploadedPixelLiterals_\b/uploaded_pixel_literals_/g
s/\buploadedVertexLiterals_\b/uploaded_vertex_literals_/g
s/\bvertexArrays_\b/vertex_arrays_/g
s/\bwarnedDraw_\b/warned_draw_/g
# File-scoped (not safe tree-wide; run only on the files named):
#   sed -i -E 's/\bd\b/d_/g' tests/runtime/gpu/gl_fixture.h tests/runtime/gpu/gl_pipeline_test.cpp tests/runtime/gpu/gl_points_test.cpp
#   sed -i -E '1,28!s/\bd\b/d_/g' tests/runtime/gpu/gl_draw_test.cpp   (the fixture's device pointer)

# 2. Runtime macros carry the runtime's prefix
s/\bFWK_CALL\b/LOOM_CALL/g
s/\bFWK_GL\b/LOOM_GL/g
s/\bFWK_RS\b/LOOM_RS/g
s/\bFWK_SS\b/LOOM_SS/g
