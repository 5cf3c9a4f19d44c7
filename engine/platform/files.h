#pragma once
// The data folder and safe file writes.
//
// The data folder is where everything the game keeps between runs lives: the preference file,
// the save folder, the build-settings override and the log file. It is, in order of precedence:
// the folder given with `--data-dir`, $XDG_DATA_HOME/<name> (when XDG_DATA_HOME is set to an
// absolute path), ~/.local/share/<name>. The name is the program's: the app sets it at start-up
// (DataFolder::SetName); until then it is the build's default (ENGINE_DEFAULT_DATA_FOLDER_NAME,
// given by the top-level CMakeLists), which is what tools and tests get when they resolve the
// folder without an app. DataFolder::Init resolves it once at start-up and creates it if
// missing; tests point it at a temporary folder with DataFolder::Set, so a test run never
// touches the player's real data.
//
// Files::WriteAtomic is the only way game data is written. It writes a temporary file in the
// target's folder, flushes it to the disk, renames it over the target and flushes the folder,
// so at every moment the target holds either its old content or the complete new content,
// never a mix or a truncated file, whatever happens to the process or the machine. On failure
// it logs one line, removes its temporary file and leaves the old file as it was. A process
// killed in the middle of a write can leave a "<name>.tmp-XXXXXX" file next to the target;
// such files are never read, and start-up removes them (RemoveLeftoverTemporaries) once it
// holds the data folder's lock, so no running write can lose its file.
//
// A file the game cannot use (a save that does not decrypt, a record that does not parse) is
// never written over: Files::MoveAside renames it to a name that says why and when, next to
// where it was, before anything is written in its place.
//
// All functions may be called from any thread.
#include <string>
#include <string_view>

namespace engine {

class DataFolder {
 public:
  // The folder's name under $XDG_DATA_HOME or ~/.local/share (see above). An empty name is
  // ignored.
  static void SetName(const std::string& name);
  static std::string Name();

  // The folder the rules above give, without creating it. `overrideDir` is the --data-dir value
  // (empty when not given). Empty when nothing can be resolved (no override, no XDG_DATA_HOME,
  // no HOME).
  static std::string Resolve(const std::string& overrideDir = "");

  // Resolves the folder, creates it if missing and makes it the current data folder. Returns
  // false (with a log line) when it cannot be resolved or created; the current folder is then
  // left unset.
  static bool Init(const std::string& overrideDir = "");

  // Makes `path` the current data folder (creating it if missing). For tests and tools.
  static bool Set(const std::string& path);

  // Forgets the current data folder (tests); Path() is empty afterwards.
  static void Clear();

  // The current data folder; empty until Init or Set succeeded.
  static std::string Path();

  // The current data folder joined with a relative path ("KT1_0/progression.sav"); empty when
  // no data folder is set.
  static std::string Join(std::string_view relative);
};

enum class ReadResult {
  Ok,        // the whole file was read
  NotFound,  // there is no file at the path
  Error,     // the file exists but could not be read (permissions, a folder, an I/O error)
};

const char* ReadResultName(ReadResult result);

class Files {
 public:
  // Replaces the file at `path` with `bytes` atomically (see above). The folder must exist.
  static bool WriteAtomic(const std::string& path, std::string_view bytes);

  // Reads the whole file into `out` (cleared first). Error results are logged; NotFound is not.
  static ReadResult ReadAll(const std::string& path, std::string& out);

  // True when something (file or folder) exists at `path`.
  static bool Exists(const std::string& path);

  // Creates the folder and its missing parents. True when the folder exists afterwards.
  static bool CreateDirectories(const std::string& path);

  // Joins two path pieces with one '/'.
  static std::string JoinPath(std::string_view a, std::string_view b);

  // Renames the file (or folder) at `path` to "<path>.<why>-YYYYMMDD-HHMMSS" (local time),
  // adding "-2", "-3"... when that name is taken: an earlier copy is never replaced. Returns
  // the new path; empty, with `error` set to the reason, when it could not be renamed.
  static std::string MoveAside(const std::string& path, std::string_view why, std::string* error = nullptr);

  // True for the name of a temporary file of WriteAtomic ("<name>.tmp-" and six letters or
  // digits).
  static bool IsTemporaryName(std::string_view fileName);
  // Removes the temporary files WriteAtomic leaves when a process is killed mid-write, in
  // `folder` and the folders directly inside it. Only while no other process can be writing
  // there (the caller holds the data folder's lock). Returns how many were removed; each one
  // that cannot be removed is logged.
  static int RemoveLeftoverTemporaries(const std::string& folder);
};

}  // namespace engine
