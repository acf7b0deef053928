#pragma once
// Registers the phone's recipe screens with kit::ScreenFactory under the interface-file names the
// other screens open them by (see ui/ScreenSetup.h). The app calls it once at launch; tests that
// open screens by name call it too. Calling it again changes nothing.

void registerPhoneScreens();
