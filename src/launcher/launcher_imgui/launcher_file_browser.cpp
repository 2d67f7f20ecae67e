/*
 * Runs the one built-in file browser from the single state `g_picker`. `open_builtin_picker` fills
 * that state from a request and picks a starting folder. `draw_builtin_rom_picker_contents` lists
 * the folder again every frame and sends clicks and typing to the small handlers below.
 * `builtin_picker_confirm` checks the input according to the request kind (folder, save or open)
 * and either writes a message or ends the browser through `builtin_picker_finish`. That call
 * resets the state before it runs the completion. All paths live in fixed 1024-byte buffers, and
 * longer text is cut short by snprintf.
 */
#include "launcher/launcher_imgui/launcher_file_browser.h"

#include <imgui.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "launcher/launcher_model.h"
#include "launcher/launcher_services.h"
#include "platform/switches.h"

namespace fs = std::filesystem;

namespace {
// The only browser state. Every function here reads or writes it, and Reset swaps in a fresh
// value, which also drops the patterns and the completion.
BuiltinPickerState g_picker;

// Indices into `LauncherTheme::colors`; ThemeColor does not check them against the array size.
enum { kAccent = 7, kTextDim = 12, kWarn = 14 };

// With no theme, the ImGui style colour passed in as the fallback is used.
ImVec4 ThemeColor(const LauncherTheme *t, int index, ImVec4 fallback) {
  if (!t)
    return fallback;
  const LauncherColor &c = t->colors[index];
  return ImVec4(c.r, c.g, c.b, c.a);
}

// snprintf cuts the text to size-1 bytes and always NUL-terminates it, so an overlong path is
// stored truncated.
void CopyText(char *dst, size_t size, const std::string &src) { snprintf(dst, size, "%s", src.c_str()); }

// stat follows symbolic links, so a link to a folder counts as a folder. An empty path is rejected
// before stat is called.
bool IsDir(const std::string &p) {
  struct stat st;
  return !p.empty() && stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}
bool IsFile(const std::string &p) {
  struct stat st;
  return !p.empty() && stat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// If getcwd fails (for example, a path longer than 1024 bytes), the result is ".".
std::string WorkingDir() {
  char buf[1024];
  return getcwd(buf, sizeof(buf)) ? std::string(buf) : std::string(".");
}

// ASCII-only case folding: adding 32 turns 'A' into 'a'. Bytes outside A-Z, including UTF-8
// sequences, are left as they are.
std::string Lower(std::string s) {
  for (char &c : s)
    if (c >= 'A' && c <= 'Z')
      c = (char)(c + 32);
  return s;
}

// Returns the text after the last '/' or '\', so "C:\roms/Game.SFC" gives "Game.SFC". A path with
// no separator is returned whole.
std::string FileName(const std::string &path) {
  size_t cut = path.find_last_of("/\\");
  return cut == std::string::npos ? path : path.substr(cut + 1);
}

void Reset() { g_picker = BuiltinPickerState{}; }

void SetMessage(const char *text) { snprintf(g_picker.message, sizeof(g_picker.message), "%s", text); }
}  // namespace

BuiltinPickerState &builtin_picker_state(void) { return g_picker; }

// The start is the first usable candidate in this order: the request's own path, the model's game
// file, the AppImage's folder, HOME, then the working folder. For example, with no start path and
// an existing game at "/p/roms/a.sfc", the file field gets that path and the folder becomes
// "/p/roms".
void open_builtin_picker(LauncherModel *model, PickRequest request) {
  Reset();
  BuiltinPickerState &s = g_picker;
  s.open = true;
  s.kind = request.kind;
  s.in_wizard = request.in_wizard;
  s.patterns = std::move(request.patterns);
  s.filter_text = std::move(request.filter_text);
  s.completion = std::move(request.completion);
  const char *title = !request.title.empty()      ? request.title.c_str()
                      : request.kind == kPickFolder ? "Select folder"
                      : request.kind == kPickSave   ? "Save file"
                                                    : "Select file";
  snprintf(s.title, sizeof(s.title), "%s", title);

  std::string candidate;
  // The model may be null; the game-file candidate is then skipped.
  const char *game = model ? launcher_model_rom_path(model) : nullptr;
  const char *appimage = switch_get(Switch::RECOMP_APPIMAGE_PATH);
  const char *home = switch_get(Switch::HOME);
  if (IsFile(request.start_path) || IsDir(request.start_path)) {
    candidate = request.start_path;
  } else if (game && IsFile(game)) {
    candidate = game;
  } else if (appimage && *appimage && IsDir(fs::path(appimage).parent_path().string())) {
    candidate = fs::path(appimage).parent_path().string();
  } else if (home) {
    candidate = home;
  } else {
    candidate = WorkingDir();
  }
  // A file candidate pre-fills the file field, except in folder mode, and then gives way to its
  // parent folder.
  if (IsFile(candidate)) {
    if (s.kind != kPickFolder)
      CopyText(s.file, sizeof(s.file), candidate);
    candidate = fs::path(candidate).parent_path().string();
  }
  // If HOME or the parent folder is not a real folder, the working folder is used, so the listing
  // always starts somewhere.
  CopyText(s.folder, sizeof(s.folder), IsDir(candidate) ? candidate : WorkingDir());
  // Consumed by the next draw, which focuses the file field once.
  s.focus_file_field = true;
}

// With no patterns every name passes, and so do the patterns "", "*" and "*.*". A leading '*'
// matches by suffix: "*.SFC" becomes the tail ".sfc", which "game.sfc" passes. Any other pattern
// must equal the whole lower-cased name; a '*' in any other position is compared as a literal
// character.
bool builtin_picker_matches(const char *path) {
  const BuiltinPickerState &s = g_picker;
  if (s.patterns.empty())
    return true;
  std::string name = Lower(FileName(path ? path : ""));
  for (const std::string &raw : s.patterns) {
    std::string p = Lower(raw);
    if (p.empty() || p == "*" || p == "*.*")
      return true;
    if (p[0] == '*') {
      std::string tail = p.substr(1);
      if (name.size() >= tail.size() && name.compare(name.size() - tail.size(), tail.size(), tail) == 0)
        return true;
    } else if (name == p) {
      return true;
    }
  }
  return false;
}

void builtin_picker_finish(const char *path) {
  // The completion is moved out before Reset destroys it, and it runs after the reset, so it sees
  // a closed browser.
  PickCompletion completion = std::move(g_picker.completion);
  // The answer may point into the state that is about to be reset.
  std::string answer = path ? path : "";
  Reset();
  if (completion)
    completion(path ? answer.c_str() : nullptr);
}

bool builtin_picker_list(std::vector<PickerEntry> *entries) {
  entries->clear();
  BuiltinPickerState &s = g_picker;
  std::error_code ec;
  // Folders that cannot be entered are skipped instead of failing. Any other failure sets `ec`,
  // which is checked next.
  fs::directory_iterator it(fs::path(s.folder), fs::directory_options::skip_permission_denied, ec);
  if (ec) {
    // A message that is already showing, such as the one from `builtin_picker_folder_entered`, is
    // kept rather than overwritten.
    if (!s.message[0])
      SetMessage("Unable to open this folder.");
    return false;
  }
  // An error while stepping ends the loop, and the entries gathered so far are still returned with
  // true.
  for (fs::directory_iterator end; it != end; it.increment(ec)) {
    if (ec)
      break;
    std::error_code sec;
    fs::file_status st = it->status(sec);  // follows links
    // Broken links (not_found) and entries whose type cannot be read are left out of the list.
    if (sec || st.type() == fs::file_type::not_found || st.type() == fs::file_type::none ||
        st.type() == fs::file_type::unknown)
      continue;
    bool folder = st.type() == fs::file_type::directory;
    std::string path = it->path().string();
    // Folder mode lists only folders. The other modes always list folders and list files only when
    // they pass the patterns.
    if (s.kind == kPickFolder ? !folder : !folder && !builtin_picker_matches(path.c_str()))
      continue;
    entries->push_back({path, folder});
  }
  // Folders come before files, and each group is sorted by case-folded name. std::sort is not
  // stable, so equal keys may appear in any order.
  std::sort(entries->begin(), entries->end(), [](const PickerEntry &a, const PickerEntry &b) {
    if (a.folder != b.folder)
      return a.folder;
    return Lower(FileName(a.path)) < Lower(FileName(b.path));
  });
  return true;
}

const char *builtin_picker_confirm_label(void) {
  switch (g_picker.kind) {
    case kPickFolder:
      return "Use this folder";
    case kPickSave:
      // The label changes once a first confirm has found that the target exists.
      return g_picker.overwrite_armed ? "Overwrite" : "Save here";
    default:
      return "Use selected file";
  }
}

bool builtin_picker_confirm(void) {
  BuiltinPickerState &s = g_picker;
  if (s.kind == kPickFolder) {
    if (IsDir(s.folder)) {
      builtin_picker_finish(s.folder);
      return true;
    }
    SetMessage("Open an existing folder first.");
    return false;
  }
  if (s.kind == kPickSave) {
    // The typed name may be a bare name, a relative path or an absolute path.
    std::string name = s.file;
    if (name.empty() || name.back() == '/' || name.back() == '\\') {
      SetMessage("Type a file name to save as.");
      return false;
    }
    // An absolute name replaces the folder, as the platform's join does.
    fs::path target = fs::path(s.folder) / fs::path(name);
    // The parent is empty only for a bare name joined to an empty folder, in which case the folder
    // field itself is checked.
    std::string parent = target.parent_path().string();
    if (!IsDir(parent.empty() ? std::string(s.folder) : parent)) {
      SetMessage("That folder does not exist.");
      return false;
    }
    std::error_code ec;
    // When the existence check itself fails, `exists` is false and the save goes ahead.
    bool exists = fs::exists(target, ec);
    if (!exists || s.overwrite_armed) {
      builtin_picker_finish(target.string().c_str());
      return true;
    }
    // Two steps: the first confirm on an existing file arms the overwrite, and the second
    // finishes. Editing the file field disarms it through `builtin_picker_file_edited`.
    s.overwrite_armed = true;
    SetMessage("That file already exists. Press Overwrite to replace it.");
    return false;
  }
  // Open mode needs the file field to name an existing regular file that also passes the patterns.
  if (IsFile(s.file) && builtin_picker_matches(s.file)) {
    builtin_picker_finish(s.file);
    return true;
  }
  if (!s.filter_text.empty())
    snprintf(s.message, sizeof(s.message), "Select an existing file matching: %s", s.filter_text.c_str());
  else
    SetMessage("Select an existing file of the right type.");
  return false;
}

// For example, "/a/b/" loses its trailing slash first and becomes "/a/b", whose parent is "/a". At
// the root "/", the parent equals the path, so nothing changes.
void builtin_picker_go_up(void) {
  BuiltinPickerState &s = g_picker;
  fs::path p(s.folder);
  // "/a/b/" has the parent "/a/b" by path rules; drop the trailing slash first.
  if (p.has_relative_path() && !p.has_filename())
    p = p.parent_path();
  fs::path parent = p.parent_path();
  // Stops at the root, where the parent equals the path, or at a single relative part, where the
  // parent is empty.
  if (parent.empty() || parent == p)
    return;
  CopyText(s.folder, sizeof(s.folder), parent.string());
  // The file and the message belonged to the old folder, so both are cleared.
  s.file[0] = '\0';
  s.message[0] = '\0';
}

void builtin_picker_go_home(void) {
  const char *home = switch_get(Switch::HOME);
  // Without HOME the button does nothing.
  if (!home)
    return;
  BuiltinPickerState &s = g_picker;
  snprintf(s.folder, sizeof(s.folder), "%s", home);
  s.file[0] = '\0';
  s.message[0] = '\0';
}

// Only checks the folder and sets the message; the listing already follows the folder field on
// every frame.
void builtin_picker_folder_entered(void) {
  BuiltinPickerState &s = g_picker;
  if (IsDir(s.folder))
    s.message[0] = '\0';
  else
    SetMessage("That folder does not exist or cannot be opened.");
}

void builtin_picker_choose(const PickerEntry &entry) {
  BuiltinPickerState &s = g_picker;
  // A folder entry opens that folder and clears the chosen file; a file entry only fills the file
  // field.
  if (entry.folder) {
    CopyText(s.folder, sizeof(s.folder), entry.path);
    s.file[0] = '\0';
  } else {
    CopyText(s.file, sizeof(s.file), entry.path);
  }
  s.message[0] = '\0';
}

// Called on every edit of the file field, so a changed name must be confirmed twice again before
// it overwrites.
void builtin_picker_file_edited(void) { g_picker.overwrite_armed = false; }

void draw_builtin_rom_picker_contents(const LauncherTheme *theme, bool in_popup) {
  BuiltinPickerState &s = g_picker;
  if (!s.open)
    return;
  const ImVec4 dim = ThemeColor(theme, kTextDim, ImGui::GetStyleColorVec4(ImGuiCol_TextDisabled));
  ImGui::TextColored(ThemeColor(theme, kAccent, ImGui::GetStyleColorVec4(ImGuiCol_Text)), "%s", s.title);
  ImGui::TextColored(dim, "Built-in browser (no desktop file-picker service required)");
  if (!s.filter_text.empty())
    ImGui::TextColored(dim, "Showing: %s", s.filter_text.c_str());
  ImGui::Dummy(ImVec2(0.0f, 6.0f));

  ImGui::AlignTextToFramePadding();
  ImGui::TextUnformatted(launcher_i18n_text("Folder"));
  ImGui::SameLine();
  ImGui::SetNextItemWidth(500.0f);
  // Typing changes `s.folder` at once, and the next listing follows it; Enter only adds the check
  // from `builtin_picker_folder_entered`.
  if (ImGui::InputText("##builtin_picker_directory", s.folder, sizeof(s.folder),
                       ImGuiInputTextFlags_EnterReturnsTrue))
    builtin_picker_folder_entered();
  if (ImGui::Button("Up", ImVec2(82.0f, 30.0f)))
    builtin_picker_go_up();
  ImGui::SameLine();
  if (ImGui::Button("Home", ImVec2(82.0f, 30.0f)))
    builtin_picker_go_home();

  std::vector<PickerEntry> entries;
  // The result is not used: a folder that cannot be read shows an empty list along with the
  // message.
  builtin_picker_list(&entries);
  // The click is applied only after the list is drawn, so every row of this frame belongs to one
  // folder.
  const PickerEntry *clicked = nullptr;
  if (ImGui::BeginChild("##builtin_picker_entries", ImVec2(-1.0f, 300.0f), ImGuiChildFlags_Borders)) {
    for (const PickerEntry &e : entries) {
      std::string label = (e.folder ? "[Folder] " : "") + FileName(e.path);
      // The full path makes each row's ID unique.
      ImGui::PushID(e.path.c_str());
      // Only file rows can show as selected, by equality with the file field.
      bool selected = !e.folder && e.path == s.file;
      if (ImGui::Selectable(label.c_str(), selected))
        clicked = &e;
      ImGui::PopID();
    }
  }
  ImGui::EndChild();
  if (clicked)
    builtin_picker_choose(*clicked);

  if (s.kind != kPickFolder) {
    ImGui::TextUnformatted(s.kind == kPickSave ? "Save as" : "File");
    // One-shot focus that `open_builtin_picker` requests.
    if (s.focus_file_field) {
      ImGui::SetKeyboardFocusHere();
      s.focus_file_field = false;
    }
    ImGui::SetNextItemWidth(-1.0f);
    if (ImGui::InputText("##builtin_picker_selected", s.file, sizeof(s.file)))
      builtin_picker_file_edited();
  }
  if (s.message[0])
    ImGui::TextColored(ThemeColor(theme, kWarn, ImVec4(0.96f, 0.7f, 0.24f, 1.0f)), "%s", s.message);
  ImGui::Dummy(ImVec2(0.0f, 6.0f));

  bool finished = false;
  // `finished` becomes true only when the confirm actually ended the browser.
  if (ImGui::Button(builtin_picker_confirm_label(), ImVec2(180.0f, 34.0f)))
    finished = builtin_picker_confirm();
  ImGui::SameLine();
  if (ImGui::Button(launcher_i18n_text("Cancel"), ImVec2(110.0f, 34.0f))) {
    builtin_picker_finish(nullptr);
    finished = true;
  }
  // Only a popup host is closed here; the wizard host draws the browser inline.
  if (finished && in_popup)
    ImGui::CloseCurrentPopup();
}
