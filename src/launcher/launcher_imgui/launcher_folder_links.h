// "file:" URLs for opening a folder in the desktop's file manager, and the
// sentence that says why a folder cannot be opened.
#pragma once
#include <string>

// True with `url` filled for an existing folder (made absolute against the
// working folder); false with `error` filled otherwise. Both are cleared
// first.
bool launcher_directory_url(const char *folder, std::string *url, std::string *error);
// The URL of a path as text rules alone (no check on disk): "\" counts as a
// separator, a leading pair of separators is a network path, a drive letter
// gets "file:///", and every byte outside the unreserved set is escaped.
std::string launcher_directory_path_url(const std::string &path);
// Opens the folder through the desktop (SDL_OpenURL). False with `error`
// set to "Could not open folder: ..." when the URL cannot be made or opened.
bool launcher_open_folder(const char *folder, std::string *error);
