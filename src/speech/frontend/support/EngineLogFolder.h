#pragma once
// Where the speech engine writes its log ("msc.log"): the app's log folder, never the process's
// current folder. Any thread.

// Points the engine's log at the app's log folder; called before each engine family starts.
void useAppLogFolderForEngine();
