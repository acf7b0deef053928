#pragma once
// End codes of recognition and synthesis attempts and their texts: a code maps to a category, a
// category to its message. 0 is success, 100-109 are the front end's own codes, the rest the
// engine's.

#include <string>

// Front-end end codes.
enum SpeechEndCode : int {
  kSpeechSuccess = 0,
  kSpeechRecorderFailed = 100,
  kSpeechNoNetwork = 101,
  kSpeechNoResultInTime = 102,
  kSpeechNoResult = 103,
  kSpeechPlaybackFailed = 104,
  kSpeechUploadSucceeded = 105,
  kSpeechUploadFailed = 106,
  kSpeechUploadCancelled = 107,
  kSpeechNoText = 108,
  kSpeechNoAppId = 109,
};

// The category of an engine code, falling back to the front-end table.
int speech_error_category(int code);
// The category of a front-end code: 0 gives -999, unknown codes 24.
int speech_local_error_category(int code);
std::string speech_error_category_text(int category);
// The text a dialog shows for a code.
std::string speech_error_description(int code);
