#pragma once
// The ways files from outside the program come in, one function per kind of file, shared by the
// libFuzzer targets (fuzz/*_fuzzer.cpp) and the regression test that replays fuzz/regressions
// (tests/game/fuzz_regressions_test.cpp).
//
// Each function hands one input to the game's own reading of that file, the way the game reads
// it, and returns for every input the game must survive: a refused file is an ordinary outcome.
// A broken promise of the reader (a saved record that does not read back the same, a failure
// that does not come through the reader's error path) aborts with a message naming it, so the
// fuzzer reports it like a crash. Exceptions other than the reader's own errors are not caught.
//
// Start() brings up the engine headless once per process on a temporary data folder (the
// repository's content, the game's types), Stop() takes it down again. Between Start and Stop
// the entry functions may be called any number of times, in any order; each leaves the data
// folder as it found it.
#include <string>
#include <string_view>

namespace fuzz {

// `contentDir`: the content folder (the build's default when empty).
void Start(const std::string& contentDir = "");
void Stop();

// A CSV text through the spreadsheet reader; every record it returns must read back the same
// after quoting its cells again.
void BalanceCsv(std::string_view data);
// The whole balance load: the input holds tab files, each introduced by a line "=== <tab>"
// (the tab's file name without ".csv"); the shipped base data fills every tab the input does not
// hold. The folder is loaded as a balance data asset through the content system and handed to
// the game configuration's Init, with the shipped garage, environments and boosters.
void BalanceLoad(std::string_view data);
// The progression save file: the input is the file's bytes, or, after a first line "plain:",
// the record's text, which is encrypted with the save cipher first. The record is loaded,
// saved and loaded again; the second load must give the record that was saved.
void SaveFile(std::string_view data);
// A template or scene file, built (without its life cycle) and destroyed again.
void Template(std::string_view data);
// An input action map file, read, enabled, updated and disabled.
void InputActions(std::string_view data);
// The build settings: the input as the content settings file, and as the data folder's
// override of the shipped one.
void Settings(std::string_view data);
// The preference file: opened, saved, opened and saved again; both saves must write the same.
void Preferences(std::string_view data);

}  // namespace fuzz
