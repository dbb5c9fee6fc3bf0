# The test kit's programs for the tests through a real USB-MIDI stack (scripts/test-real-midi.sh), on
# Linux only: the emulated controller behind a USB MIDI gadget, the simulator's firmware server as
# a process of its own, and the upgrader's window led by the guided tour on the system's MIDI. None is
# installed or packaged.

if(CMAKE_SYSTEM_NAME STREQUAL "Linux")
  torvix_add_layer(torvix_vmkit vmkit)
  target_link_libraries(torvix_vmkit PUBLIC torvix_testkit PRIVATE CLI11::CLI11 nlohmann_json::nlohmann_json)

  add_executable(torvix-usb-controller apps/usb-controller/Main.cpp)
  target_link_libraries(torvix-usb-controller PRIVATE torvix_vmkit juce::juce_recommended_warning_flags)
  add_executable(torvix-firmware-server apps/firmware-server/Main.cpp)
  target_link_libraries(torvix-firmware-server PRIVATE torvix_vmkit juce::juce_recommended_warning_flags)

  torvix_add_layer(torvix_vmtour vmtour)
  target_link_libraries(torvix_vmtour PUBLIC torvix_simulator PRIVATE CLI11::CLI11)
  add_executable(torvix-window-tour apps/window-tour/Main.cpp)
  target_link_libraries(torvix-window-tour PRIVATE torvix_vmtour juce::juce_recommended_warning_flags)
endif()
