# The chunk and preset-file formats and the factory table, shared by the
# plug-in and the resource generators.
set(FORMAT_SOURCES
  core/Chunk.cpp
  core/BankFile.cpp
  reverb/FactoryPrograms.cpp
)

# Portable sources of the plug-in core and the platform layer, and each
# system's implementation files.
set(CORE_SOURCES
  vst/AudioEffect.cpp
  vst/AudioEffectX.cpp
  core/Plug.cpp
  core/PlugProcess.cpp
  core/PlugMidi.cpp
  core/PlugChunk.cpp
  core/PlugDefaults.cpp
  core/NullPlug.cpp
  core/Create.cpp
  platform/MessageBox.cpp
  platform/Cpu.cpp
)
set(PLATFORM_WIN32_SOURCES
  platform/Module_win32.cpp
  platform/MessageBox_win32.cpp
  platform/Resources_win32.cpp
  platform/UserFolder_win32.cpp
  platform/Files_win32.cpp
  platform/WheelForward_win32.cpp
)
set(PLATFORM_LINUX_SOURCES
  platform/Module_linux.cpp
  platform/MessageBox_linux.cpp
  platform/Resources_linux.cpp
  platform/UserFolder_linux.cpp
  platform/Files_linux.cpp
  platform/WheelForward_linux.cpp
  platform/XDisplay_x11.cpp
)
