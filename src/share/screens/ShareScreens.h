#pragma once
// Registers the share screens with kit::ScreenFactory, so that the phone screens, which cannot reach
// the partner clients, open them by name: "SendViewController" (the share screen) and
// "ShareViewController" (share settings). The app delegate calls it at launch, tests before they
// open them.

void registerShareScreens();
