# The portable editor toolkit, the reverb's panel layout, and the system
# services only the editor uses. Paths are relative to the repository root.
set(UI_SOURCES
  ui/Control.cpp
  ui/Container.cpp
  ui/PlugEditVST.cpp
  ui/PlugFrame.cpp
  ui/PlugKnobBase.cpp
  ui/PlugKnob.cpp
  ui/PlugSwitch.cpp
  reverb/ReverbEditor.cpp
  platform/WebPage.cpp
)
set(UI_WIN32_SOURCES
  platform/WebPage_win32.cpp
)
set(UI_LINUX_SOURCES
  platform/WebPage_linux.cpp
)
