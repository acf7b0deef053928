#pragma once
// Registers the browsing and settings screens with kit::ScreenFactory under the interface-file names
// other screens open them by: "ChefCookbookViewController", "ChefUserViewController",
// "ShakeViewController", "MoreViewController", "IntroductionViewController" and "SetViewController".
// The app calls it once at launch (a static library drops self-registering objects nobody names).

void registerBrowsingScreens();
