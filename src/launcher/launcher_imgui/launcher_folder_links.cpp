/*
 * Turns a folder path into a "file:" URL and opens it through SDL. `launcher_open_folder` calls
 * `launcher_directory_url`, which makes the path absolute and checks that it is a folder. That
 * function then calls `launcher_directory_path_url`, which normalises the text and percent-escapes
 * it. Each failure comes back as a sentence in the error string.
 */
#include "launcher/launcher_imgui/launcher_folder_links.h"

#include <SDL3/SDL.h>

#include <filesystem>
#include <system_error>
#include <vector>

namespace fs = std::filesystem;

namespace {

bool IsSep(char c) { return c == '/' || c == '\\'; }

// Keeps '/' unescaped. Everything else outside A-Z, a-z, 0-9 and "-._~", including ':' and the
// space, gets escaped.
bool Unreserved(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
         c == '_' || c == '~' || c == '/';
}

// Lexical normalisation over "/" only, so that Windows paths keep their drive
// and share on Linux too: drops "." parts, folds ".." into its parent and
// merges repeated separators (a leading pair stays, it names a share).
std::string Normalise(const std::string &in) {
  std::string t = in;
  for (char &c : t)
    if (c == '\\')
      c = '/';
  size_t lead = 0;
  while (lead < t.size() && t[lead] == '/') lead++;
  // For example, "///srv" has three leading separators and keeps the network prefix "//".
  std::string prefix = lead >= 2 ? "//" : lead == 1 ? "/" : "";
  std::vector<std::string> parts;
  size_t i = lead;
  // `<=` lets the last part after the final separator be handled too; empty parts from doubled
  // separators are dropped.
  while (i <= t.size()) {
    size_t j = t.find('/', i);
    if (j == std::string::npos)
      j = t.size();
    std::string part = t.substr(i, j - i);
    // ".." removes the part before it, so "C:/Games/../Roms" becomes "C:/Roms". At the start of a
    // relative path it is kept, so "../a" stays "../a". Under a root it is dropped, so "/../a"
    // becomes "/a".
    if (part == "..") {
      if (!parts.empty() && parts.back() != "..")
        parts.pop_back();
      else if (prefix.empty())
        parts.push_back(part);
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    i = j + 1;
  }
  std::string out = prefix;
  for (size_t k = 0; k < parts.size(); k++) {
    if (k)
      out += '/';
    out += parts[k];
  }
  // A trailing separator marks a folder; keep it, as lexical normalisation does.
  if (!parts.empty() && t.size() > lead && t.back() == '/')
    out += '/';
  // A path that cancels itself out, such as "a/..", gives "."; empty input stays empty.
  if (out.empty())
    out = in.empty() ? "" : ".";
  return out;
}

}  // namespace

std::string launcher_directory_path_url(const std::string &path) {
  std::string t = Normalise(path);
  bool network = path.size() >= 2 && IsSep(path[0]) && IsSep(path[1]);
  if (network && t.compare(0, 2, "//") != 0)
    t = t.size() && t[0] == '/' ? "/" + t : "//" + t;
  std::string url = t.compare(0, 2, "//") == 0 ? "file:" : !t.empty() && t[0] == '/' ? "file://" : "file:///";
  static const char kHex[] = "0123456789ABCDEF";
  for (size_t i = 0; i < t.size(); i++) {
    unsigned char c = (unsigned char)t[i];
    // The colon stays unescaped only in a drive's "C:/". Anywhere else it becomes "%3A", just as a
    // space becomes "%20".
    bool drive_colon = i == 1 && c == ':' && t.size() > 2 && t[2] == '/';
    if (Unreserved(c) || drive_colon) {
      url += (char)c;
    } else {
      url += '%';
      url += kHex[c >> 4];
      url += kHex[c & 15];
    }
  }
  return url;
}

bool launcher_directory_url(const char *folder, std::string *url, std::string *error) {
  std::string dummy_url, dummy_error;
  std::string &u = url ? *url : dummy_url;
  std::string &e = error ? *error : dummy_error;
  u.clear();
  e.clear();
  if (!folder || !*folder) {
    e = "No folder selected.";
    return false;
  }
  try {
    std::error_code ec;
    // A relative folder is resolved against the working folder.
    fs::path abs = fs::absolute(fs::path(folder), ec);
    if (ec) {
      e = ec.message();
      return false;
    }
    fs::file_status st = fs::status(abs, ec);
    // status follows links. On an error the status is not a directory, so the error text is
    // reported only after the directory test fails.
    if (fs::is_directory(st)) {
      u = launcher_directory_path_url(abs.string());
      return true;
    }
    if (ec) {
      e = ec.message();
      return false;
    }
    e = "The selected folder does not exist.";
    return false;
  } catch (const std::exception &ex) {
    e = std::string("Invalid folder path: ") + ex.what();
    return false;
  }
}

bool launcher_open_folder(const char *folder, std::string *error) {
  std::string url, why;
  if (!launcher_directory_url(folder, &url, &why)) {
    if (error)
      *error = "Could not open folder: " + why;
    return false;
  }
  // Cleared first, so an older failure's text is never shown as this one's.
  SDL_ClearError();
  if (!SDL_OpenURL(url.c_str())) {
    if (error) {
      const char *e = SDL_GetError();
      *error = std::string("Could not open folder: ") + (e && *e ? e : "The system folder opener failed.");
    }
    return false;
  }
  // Success clears any older text in the caller's string.
  if (error)
    error->clear();
  return true;
}
