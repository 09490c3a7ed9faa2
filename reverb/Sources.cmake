set(REVERB_SOURCES
  reverb/Reverb.cpp
  reverb/ReverbParams.cpp
  reverb/EnginePaths.cpp
  reverb/FrameLoopSse2.cpp
  reverb/FrameLoopSse41.cpp
  reverb/FrameLoopAvx.cpp
  reverb/FrameLoopAvx2.cpp
  reverb/DelayRegion.cpp
  reverb/NormalizedSection.cpp
  reverb/Shelf.cpp
  reverb/DampingSection.cpp
  reverb/DiffuserJunction.cpp
  reverb/Smoother.cpp
  reverb/DcBlocker.cpp
)

# The instruction set of each compiled form of the frame loop (EnginePaths.h
# chooses among them at run time); everything else stays SSE2. Never FMA: a
# fused operation rounds once where the equations round twice. 128-bit
# vectors only, so that no 32-byte value needs an aligned stack slot, which
# Windows does not give. prefix: the folder that holds reverb/, with a slash,
# or empty for the current source folder.
function(reverb_frame_loop_instruction_sets prefix)
  set_source_files_properties(${prefix}reverb/FrameLoopSse41.cpp PROPERTIES COMPILE_OPTIONS "-msse4.1")
  set_source_files_properties(${prefix}reverb/FrameLoopAvx.cpp PROPERTIES
    COMPILE_OPTIONS "-mavx;-mno-fma;-mprefer-vector-width=128")
  set_source_files_properties(${prefix}reverb/FrameLoopAvx2.cpp PROPERTIES
    COMPILE_OPTIONS "-mavx2;-mno-fma;-mprefer-vector-width=128")
endfunction()
