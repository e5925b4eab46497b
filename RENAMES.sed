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

# 3. One namespace per folder. Qualified names move with their folder; code inside the old
#    namespace that named them unqualified needs a qualifier by hand (the compiler finds each).
#    Folder-scoped declaration changes (run once per branch, before this file):
#      for f in runtime/memory/*; do sed -i -E 's/^namespace loom \{$/namespace loom::memory {/; s|^\}  // namespace loom$|}  // namespace loom::memory|' $f; done
#      for f in runtime/logging/*; do sed -i -E 's/^namespace loom \{$/namespace loom::logging {/; s|^\}  // namespace loom$|}  // namespace loom::logging|' $f; done
#      for f in runtime/cpu/*; do sed -i -E 's/^namespace loom \{$/namespace loom::cpu {/; s|^\}  // namespace loom$|}  // namespace loom::cpu|' $f; done
#      for f in runtime/kernel/*; do sed -i -E 's/namespace loom::system\b/namespace loom::kernel/' $f; done
#      for f in runtime/achievements/*; do sed -i -E 's/namespace loom::system\b/namespace loom::achievements/' $f; done
#      for f in runtime/system/function_dispatcher.* runtime/ui/message_box.*; do ...loom -> loom::system / loom::ui... ; done
#      for f in runtime/gpu/gl/*; do sed -i -E 's/namespace loom::gpu\b/namespace loom::gpu::gl/' $f; done
#    runtime/kernel: the waitable objects and the kernel state (loom::system) join loom::kernel;
#    the host thread calls stay nested (loom::kernel::host), as the C run time does (loom::kernel::crt).
s/\b(loom::)?system::host::/\1kernel::host::/g
s/\b(loom::)?system::(KernelState|RetainObject|WaitMultiple|WaitType|XEvent|XObject|XThread|kMaximumWaitObjects|kStatusWait0|object_ref|testing)\b/\1kernel::\2/g
#    runtime/achievements: loom::system -> loom::achievements
s/\b(loom::)?system::(AchievementEvent|AchievementManager|AchievementStorePath|FormatAchievementStore|FormatUtcTime|ParseAchievementStore|ReadAchievementStore|StoreContents|StoreRead|UnlockedAchievement)\b/\1achievements::\2/g
#    runtime/system: the kernel initialiser, the guest heap and the function dispatcher are loom::system
s/\b(loom::)?kernel::crt::(InitHeap|kGuestHeapAddress|kMaxGuestHeapMb)\b/\1system::\2/g
s/\b(loom::)?kernel::InitializeKernel\b/\1system::InitializeKernel/g
s/\bloom::FunctionDispatcher\b/loom::system::FunctionDispatcher/g
#    runtime/memory: loom -> loom::memory
s/\bloom::(ByteSwap|LoadBE|LoadLE|LoadOrdered|Memory|MemoryRegion|Protect|ReadBE16|ReadBE32|ReadBE64|ReadBEDouble|ReadBEFloat|ReadLE16|ReadLE32|StoreBE|StoreLE|StoreOrdered|UnderlyingOf|WriteBE16|WriteBE32|WriteBE64|WriteBEDouble|WriteBEFloat|WriteLE16|WriteLE32|be)\b/loom::memory::\1/g
#    runtime/logging: loom -> loom::logging
s/\bloom::(AddSink|BuildLogConfig|ChangeNotificationBinder|ChooseLogFilePath|FlushLogging|GetLogFilePath|GetLoggerRaw|InitLogging|InitLoggingEarly|LogConfig|MakeLogFileName|ParseCategoryLevelsFromConfig|ParseLogLevel|RegisterLogCategory|RegisterLogLevelCallback|RemoveSink|SetLogLevel|ShutdownLogging)\b/loom::logging::\1/g
#    runtime/cpu: loom -> loom::cpu
s/\bloom::(FunctionTable|PPCContext|PPCFunc|PPCFuncMapping|ReportTrap|SetTrapReporter|TrapReporter)\b/loom::cpu::\1/g
#    runtime/ui/message_box: loom -> loom::ui
s/\bloom::(ScopedMessageBoxHandler|ShowSimpleMessageBox|SimpleMessageBoxType)\b/loom::ui::\1/g
#    runtime/gpu/gl: loom::gpu -> loom::gpu::gl
s/\b(loom::)?gpu::(CreateGlBackend|CreateSurfacelessContext|GlContext|GlContextFactory|GlExecutor|GlFunctions|GlObject)\b/\1gpu::gl::\2/g
